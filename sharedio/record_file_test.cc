/*
 * Checks opening, position arithmetic, reading and closing of record files, using files in a
 * temporary directory and a FakeHost that counts host calls, captures console text and can refuse
 * a call. A typical test writes an image built by RecordFileBytes, opens it through file_, then
 * compares records, LastIoResult and call counts with values worked out from the header. Fatal
 * paths run inside RunUntilExit, which hands back the exit code so that the state left behind can
 * still be examined. LastIoResult and the open mode are process-wide, so the fixture sets both
 * first.
 */
#include "sharedio/record_file.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "testing/doubles/fake_host.h"
#include "testing/fixtures/test_files.h"
#include "sharedio/shared_file.h"
#include "testing/fixtures/sharedio_support.h"

namespace sharedio {
namespace {

using test_support::FakeHost;
using test_support::HostCall;
using test_support::Pattern;
using test_support::Bytes;
using test_support::TempDir;
using test_support::WriteBytes;

// A record file: the 12-byte header with record size and the offset of
// record 1, followed by patterned bytes.
Bytes RecordFileBytes(uint16_t record_size, int32_t first_offset,
                      size_t total) {
  Bytes bytes = Pattern(total, 77);
  if (total < kRecordHeaderSize) return bytes;
  uint32_t offset = static_cast<uint32_t>(first_offset);
  bytes[0] = 0xAA;
  bytes[1] = 0xBB;
  // Low byte first in both fields: size 200 becomes C8 00, and offset 400 (0x190) becomes 90 01 00
  // 00.
  bytes[2] = static_cast<uint8_t>(record_size & 0xFF);
  bytes[3] = static_cast<uint8_t>(record_size >> 8);
  for (int i = 0; i < 4; ++i) {
    bytes[4 + i] = static_cast<uint8_t>(offset >> (8 * i));
  }
  return bytes;
}

class RecordFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.ok());
    SetLastIoResult(0);
    SetFileOpenMode(kBoardOpenMode);
    file_.File.Path = path_;
    Init(file_);
  }

  std::string ErrorLine(int code) const {
    return "READ Error " + std::to_string(code) + " on file " + path_ +
           "\r\n";
  }

  // Where record n starts; -1 when it does not fit 32 bits.
  int32_t PositionOf(int32_t n) const {
    int32_t position = 0;
    // The -1 is ambiguous for one position: 0xFFFFFFFF fits and has the same bits. The boundary
    // table therefore calls RecordPos itself.
    return RecordPos(file_, n, &position) ? position : -1;
  }

  std::unique_ptr<FakeHost> host_ = std::make_unique<FakeHost>();
  TempDir dir_;
  std::string path_ = dir_.File("USER.SL2");
  SharedRecordFile file_;
};

TEST_F(RecordFileTest, InitKeepsThePathAndMarksClosed) {
  file_.IsOpen = true;
  file_.File.IsOpen = true;
  file_.RecordSize = 5;
  file_.FirstRecordOffset = 9;
  Init(file_);
  EXPECT_FALSE(file_.IsOpen);
  EXPECT_FALSE(file_.File.IsOpen);
  EXPECT_EQ(file_.RecordSize, 0);
  EXPECT_EQ(file_.FirstRecordOffset, 0);
  EXPECT_EQ(file_.File.Path, path_);
}

struct MissingCase {
  const char* name;
  bool inject;  // else the file is simply not there
  platform::IoResult code;
};

class OpenFailureTest : public RecordFileTest,
                        public ::testing::WithParamInterface<MissingCase> {};

TEST_P(OpenFailureTest, ReturnsFalseSilentlyWithTheCodeKept) {
  const MissingCase& c = GetParam();
  if (c.inject) {
    WriteBytes(path_, RecordFileBytes(200, 400, 1000));
    host_->FailCall(HostCall::kOpen, 1, c.code);
  }
  EXPECT_FALSE(Open(file_));
  EXPECT_FALSE(file_.IsOpen);
  EXPECT_EQ(LastIoResult(), c.code);
  EXPECT_EQ(host_->Console(), "");
  // A failed open leaves nothing to close: both calls must stay away from the host and leave the
  // open's code in place.
  Close(file_);
  Close(file_);
  EXPECT_EQ(host_->CallCount(HostCall::kClose), 0);
  EXPECT_EQ(LastIoResult(), c.code);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OpenFailureTest,
    ::testing::Values(MissingCase{"Missing", false, 2},
                      MissingCase{"TooManyFiles", true, 4},
                      MissingCase{"AccessDenied", true, 5}),
    test_support::CaseName());

TEST_F(RecordFileTest, OpenReadsTheHeaderAndRecordsLieWhereItSays) {
  Bytes contents = RecordFileBytes(200, 400, 1100);
  WriteBytes(path_, contents);
  SetLastIoResult(2);
  ASSERT_TRUE(Open(file_));
  EXPECT_TRUE(file_.IsOpen);
  EXPECT_EQ(LastIoResult(), 0);
  EXPECT_EQ(file_.RecordSize, 200);
  EXPECT_EQ(file_.FirstRecordOffset, 400);
  EXPECT_EQ(Bytes(file_.Header, file_.Header + 12),
            Bytes(contents.begin(), contents.begin() + 12));

  EXPECT_EQ(PositionOf(1), 400);
  EXPECT_EQ(PositionOf(3), 800);
  // Record 0 is no real record, yet its position is computed: (0 - 1) * 200 + 400 = 200. RecordPos
  // rejects positions, not record numbers.
  EXPECT_EQ(PositionOf(0), 200);
  for (int32_t n : {1, 3}) {
    Bytes record(200);
    ReadRecord(file_, n, record.data(), record.size());
    size_t at = static_cast<size_t>(PositionOf(n));
    EXPECT_EQ(record, Bytes(contents.begin() + at, contents.begin() + at + 200))
        << "record " << n;
  }
  // A smaller buffer takes the front of the record only.
  Bytes front(50, 0);
  // Record 2 starts at 1 * 200 + 400 = 600, so 50 bytes of capacity end at 650 although the record
  // runs to 800.
  ReadRecord(file_, 2, front.data(), front.size());
  EXPECT_EQ(front, Bytes(contents.begin() + 600, contents.begin() + 650));
  EXPECT_EQ(host_->Console(), "");
}

TEST_F(RecordFileTest, RecordPosReachesEvery32BitPositionAndNoFurther) {
  struct Case {
    uint16_t size;
    int32_t first;
    int32_t n;
    bool fits;
    uint32_t position;
  };
  // Refusal depends on the final sum, not on n alone. With size 1 and first -100 the offset counts
  // as 4294967196, so record 1 fits, while record 101 adds 100 and lands on 4294967296, one past
  // the last position.
  const Case cases[] = {
      {65535, 12, 2, true, 65547},
      {65535, 12, 30000, true, 29999u * 65535u + 12u},
      {65535, 12, 40001, true, 40000u * 65535u + 12u},  // above 2 GiB
      {65535, 0, 65538, true, 0xFFFFFFFFu},  // 65537 * 65535: 4 GiB - 1
      {65535, 1, 65538, false, 0},           // one byte further
      {256, 12, 16777217, false, 0},  // 2^24 * 256: 4 GiB, was record 1
      {256, 12, INT32_MAX, false, 0},
      {256, 268, 0, true, 12},        // record 0 ends where record 1 begins
      {256, 12, 0, false, 0},         // would start before the file
      {256, 12, INT32_MIN, false, 0},
      {1, -100, 1, true, 0xFFFFFF9Cu},  // the offset read as unsigned
      {1, -100, 101, false, 0},
      {0, 30, INT32_MAX, true, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("size " + std::to_string(c.size) + ", first " +
                 std::to_string(c.first) + ", n " + std::to_string(c.n));
    file_.RecordSize = c.size;
    file_.FirstRecordOffset = c.first;
    int32_t position = -1;
    EXPECT_EQ(RecordPos(file_, c.n, &position), c.fits);
    // Positions from 2 GiB up are negative as int32_t; the cast compares them by their bits.
    EXPECT_EQ(static_cast<uint32_t>(position), c.position);
  }
}

// A record number whose position wraps past 4 GiB reads nothing nearer
// the start: it ends the run as a missing record does.
TEST_F(RecordFileTest, ARecordPast32BitsEndsWithRead100) {
  // (16777217 - 1) * 256 + 12 is 4294967308, which cut to 32 bits is 12, the start of record 1.
  // That record exists in this file, so a wrapped position would read real data instead of
  // failing.
  WriteBytes(path_, RecordFileBytes(256, 12, 12 + 256 * 2));
  ASSERT_TRUE(Open(file_));
  const int reads = host_->CallCount(HostCall::kRead);
  Bytes record(256, 0xEE);
  EXPECT_EQ(host_->RunUntilExit([&] {
              ReadRecord(file_, 16777217, record.data(), record.size());
            }),
            2);
  EXPECT_EQ(host_->Console(), ErrorLine(100));
  EXPECT_EQ(LastIoResult(), 100);
  EXPECT_EQ(host_->CallCount(HostCall::kRead), reads);
  EXPECT_EQ(record, Bytes(256, 0xEE));
}

TEST_F(RecordFileTest, RecordSizeZeroTransfersNothing) {
  WriteBytes(path_, RecordFileBytes(0, 30, 40));
  ASSERT_TRUE(Open(file_));
  EXPECT_EQ(PositionOf(1), 30);
  EXPECT_EQ(PositionOf(1000), 30);
  int reads = host_->CallCount(HostCall::kRead);
  uint8_t buffer[4] = {1, 2, 3, 4};
  ReadRecord(file_, 7, buffer, sizeof buffer);
  EXPECT_EQ(host_->CallCount(HostCall::kRead), reads);
  EXPECT_EQ(buffer[0], 1);
  EXPECT_EQ(LastIoResult(), 0);
}

TEST_F(RecordFileTest, AFileShorterThanTheHeaderEndsWithRead100) {
  WriteBytes(path_, Pattern(11, 5));
  // The first read yields 11 of 12 bytes, so TransferAt refreshes the size by opening the path a
  // second time. Both sizes are 11, nothing is copied, and the one extra read is short again; that
  // gives two opens, two reads and code 100.
  EXPECT_EQ(host_->RunUntilExit([&] { Open(file_); }), 2);
  EXPECT_EQ(host_->Console(), ErrorLine(100));
  EXPECT_EQ(host_->CallCount(HostCall::kOpen), 2);  // the open, the refresh
  EXPECT_EQ(host_->CallCount(HostCall::kRead), 2);
  // The exit comes during the header read, after the object was already marked open.
  EXPECT_TRUE(file_.IsOpen);
}

TEST_F(RecordFileTest, ARecordBeyondTheEndEndsWithRead100) {
  WriteBytes(path_, RecordFileBytes(100, 12, 500));
  ASSERT_TRUE(Open(file_));
  int opens = host_->CallCount(HostCall::kOpen);
  // Record 5 starts at 4 * 100 + 12 = 412 and needs bytes up to 512, but the file ends at 500. A
  // partly present record counts as missing too, after one refresh.
  Bytes record(100);
  EXPECT_EQ(host_->RunUntilExit(
                [&] { ReadRecord(file_, 5, record.data(), record.size()); }),
            2);
  EXPECT_EQ(host_->Console(), ErrorLine(100));
  EXPECT_EQ(host_->CallCount(HostCall::kOpen), opens + 1);
}

TEST_F(RecordFileTest, OpenUsesFileOpenMode) {
  WriteBytes(path_, RecordFileBytes(10, 12, 40));
  SetFileOpenMode(platform::kAccessRead | platform::kShareDenyNone);
  ASSERT_TRUE(Open(file_));
  // The write is the probe for the mode: on a handle opened for reading it must end the run and
  // leave the file as it was.
  uint8_t byte = 0;
  EXPECT_EQ(host_->RunUntilExit([&] { WriteAt(file_.File, &byte, 0, 1); }),
            2);
  EXPECT_EQ(test_support::ReadBytes(path_), RecordFileBytes(10, 12, 40));
}

TEST_F(RecordFileTest, CloseClosesOnceAndKeepsLastIoResult) {
  WriteBytes(path_, RecordFileBytes(10, 12, 40));
  ASSERT_TRUE(Open(file_));
  // The 4 is a marker: storing the failed close's result would overwrite it. The object still
  // becomes closed, so the second Close makes no host call.
  SetLastIoResult(4);
  host_->FailCall(HostCall::kClose, 1, platform::kInvalidHandle);
  Close(file_);
  EXPECT_FALSE(file_.IsOpen);
  Close(file_);
  EXPECT_EQ(host_->CallCount(HostCall::kClose), 1);
  EXPECT_EQ(LastIoResult(), 4);
  EXPECT_EQ(host_->Console(), "");
  // Open again after a close.
  ASSERT_TRUE(Open(file_));
  EXPECT_EQ(file_.RecordSize, 10);
  Close(file_);
  EXPECT_EQ(host_->CallCount(HostCall::kClose), 2);
}

TEST_F(RecordFileTest, TwoRecordFilesOpenAtOnce) {
  std::string alias_path = dir_.File("ALIAS.SL2");
  WriteBytes(path_, RecordFileBytes(20, 12, 100));
  WriteBytes(alias_path, RecordFileBytes(30, 40, 200));
  SharedRecordFile alias;
  alias.File.Path = alias_path;
  Init(alias);
  ASSERT_TRUE(Open(file_));
  ASSERT_TRUE(Open(alias));
  EXPECT_EQ(file_.RecordSize, 20);
  EXPECT_EQ(alias.RecordSize, 30);
  int32_t position = 0;
  // (2 - 1) * 30 + 40 = 70 comes from alias's own header; the header of file_ would give 32.
  EXPECT_TRUE(RecordPos(alias, 2, &position));
  EXPECT_EQ(position, 70);
  Close(alias);
  EXPECT_TRUE(file_.IsOpen);
  Close(file_);
}

}  // namespace
}  // namespace sharedio
