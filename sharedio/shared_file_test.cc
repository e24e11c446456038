/*
 * Drives the positioned transfers, the size refresh, the error line and the OrDie helpers against
 * a FakeHost that can refuse, shorten or count host calls. A typical test writes a patterned file
 * with OpenWith, arms a lock or failure on the host, makes the transfer, and then compares call
 * counts, waits, console text and file contents. Transfers that end the process run inside
 * RunUntilExit, which hands back the exit code, or -1 when the body returns normally. Waits are
 * derived from clock readings, so OpenWith must run before Waits means anything.
 */
#include "sharedio/shared_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "testing/doubles/fake_host.h"
#include "testing/fixtures/test_files.h"
#include "platform/waits.h"
#include "platform/platform_limits.h"
#include "testing/fixtures/sharedio_support.h"

namespace sharedio {
namespace {

using test_support::FakeHost;
using test_support::HostCall;
using test_support::ClockReadsPerWait;
using test_support::Pattern;
using test_support::Bytes;
using test_support::ReadBytes;
using test_support::TempDir;
using test_support::WriteBytes;

// The bare file name is what the host's lock and stale-size settings are keyed by, while opens and
// error lines use the full path_.
constexpr char kName[] = "USER.SL2";

// A board file with known contents, opened through this layer on a
// FakeHost whose waits are instant.
class SharedFileTest : public ::testing::Test {
 protected:
  // The last result, the open mode and the wait method are process-wide, so they are set afresh
  // here and one test cannot leak them into the next. The cost of a 9-tick wait is measured by
  // making one; it must be above zero because Waits divides by it.
  void SetUp() override {
    ASSERT_TRUE(dir_.ok());
    SetLastIoResult(0);
    SetFileOpenMode(kBoardOpenMode);
    platform::SetWaitMethod(platform::kWaitTickCounter);
    reads_per_wait_ = ClockReadsPerWait(*host_, 9);
    ASSERT_GT(reads_per_wait_, 0);
  }

  // Writes the file and opens it; the clock readings start from here.
  void OpenWith(const Bytes& contents) {
    WriteBytes(path_, contents);
    ASSERT_EQ(OpenSharedFile(file_, path_.c_str()), platform::kOk);
    clock_reads_at_open_ = host_->ClockReads();
  }

  // The 9-tick waits made since OpenWith.
  int Waits() const {
    // The remainder must be 0, or the clock was also read outside a 9-tick wait and the quotient
    // would be misleading. With 5 readings per wait, for example, 15 readings are 3 waits, while
    // 17 fail the check.
    int reads = host_->ClockReads() - clock_reads_at_open_;
    EXPECT_EQ(reads % reads_per_wait_, 0);
    return reads / reads_per_wait_;
  }

  // Gives the exact console text, line end included, such as "READ Error 33 on file ", the full
  // path and "\r\n". Comparing the whole console with it also proves that nothing else was
  // printed.
  std::string ErrorLine(const char* word, int code) const {
    return std::string(word) + " Error " + std::to_string(code) +
           " on file " + path_ + "\r\n";
  }

  // Declaration order matters: path_ is initialised from dir_, so dir_ has to stand above it. The
  // host is held by pointer so that a test can drop it and install a derived one.
  std::unique_ptr<FakeHost> host_ = std::make_unique<FakeHost>();
  TempDir dir_;
  std::string path_ = dir_.File(kName);
  SharedFile file_;
  int reads_per_wait_ = 0;
  int clock_reads_at_open_ = 0;
};

TEST_F(SharedFileTest, ReadAtAndWriteAtTransferAtThePosition) {
  Bytes contents = Pattern(64, 1);
  OpenWith(contents);
  // A non-zero code is planted before the transfer, so the 0 expected afterwards can only come
  // from ReadAt itself. The same is done with 4 before the write.
  SetLastIoResult(2);  // left by an earlier failed open

  uint8_t buffer[10] = {};
  ReadAt(file_, buffer, 20, sizeof buffer);
  EXPECT_EQ(Bytes(buffer, buffer + 10),
            Bytes(contents.begin() + 20, contents.begin() + 30));
  EXPECT_EQ(LastIoResult(), 0);

  SetLastIoResult(4);
  Bytes news = Pattern(8, 200);
  // Bytes 60-67 are written to a file of 64, so the last four lengthen it to 68. Growing past the
  // end is an ordinary write and needs no refresh or wait.
  WriteAt(file_, news.data(), 60, 8);  // runs past the old end
  EXPECT_EQ(LastIoResult(), 0);
  Bytes expected = contents;
  expected.resize(68);
  std::memcpy(expected.data() + 60, news.data(), 8);
  EXPECT_EQ(ReadBytes(path_), expected);
  EXPECT_EQ(Waits(), 0);
  EXPECT_EQ(host_->Console(), "");
}

TEST_F(SharedFileTest, ZeroCountTransfersNothing) {
  Bytes contents = Pattern(16, 3);
  OpenWith(contents);
  uint8_t buffer[4] = {9, 9, 9, 9};
  int reads = host_->CallCount(HostCall::kRead);
  ReadAt(file_, buffer, 100, 0);  // beyond the end: still no short read
  WriteAt(file_, buffer, 8, 0);   // a DOS write of 0 would cut the file
  EXPECT_EQ(LastIoResult(), 0);
  // Reads are compared with a count taken beforehand, which shows that ReadAt returns without
  // asking the host at all. The untouched 9 in the buffer confirms it from the caller's side.
  EXPECT_EQ(host_->CallCount(HostCall::kRead), reads);
  EXPECT_EQ(host_->CallCount(HostCall::kWrite), 0);
  EXPECT_EQ(ReadBytes(path_), contents);
  EXPECT_EQ(buffer[0], 9);
  EXPECT_EQ(host_->Console(), "");
}

// ---- Retries through other nodes' locks -----------------------------------

struct TransientCase {
  const char* name;
  bool write;
  // How many transfers the host refuses before the lock goes away. It may be at most 120 here,
  // since the 121st attempt is the last one and has to succeed.
  int locked_attempts;
};

class TransientLockTest
    : public SharedFileTest,
      public ::testing::WithParamInterface<TransientCase> {};

TEST_P(TransientLockTest, SucceedsOnTheFirstAttemptAfterTheRelease) {
  const TransientCase& c = GetParam();
  Bytes contents = Pattern(40, 5);
  OpenWith(contents);
  // Another node holds bytes 10-19; the transfer touches 15-24.
  host_->HoldForeignLock(kName, 10, 10, c.locked_attempts);
  uint8_t buffer[10] = {};
  Bytes news = Pattern(10, 99);
  if (c.write) {
    WriteAt(file_, news.data(), 15, 10);
  } else {
    ReadAt(file_, buffer, 15, 10);
  }
  EXPECT_EQ(LastIoResult(), 0);
  // One call per refusal plus the one that succeeds, with a wait after each refusal. For 120
  // refusals that is 121 calls and 120 waits, the very edge of the limit.
  EXPECT_EQ(host_->CallCount(c.write ? HostCall::kWrite : HostCall::kRead),
            c.locked_attempts + 1);
  EXPECT_EQ(Waits(), c.locked_attempts);
  EXPECT_EQ(host_->Console(), "");
  Bytes expected = contents;
  if (c.write) {
    std::memcpy(expected.data() + 15, news.data(), 10);
  } else {
    EXPECT_EQ(Bytes(buffer, buffer + 10),
              Bytes(contents.begin() + 15, contents.begin() + 25));
  }
  // Checked for reads too: expected is then still the original contents, so a read that had to
  // retry must leave the file as it was.
  EXPECT_EQ(ReadBytes(path_), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TransientLockTest,
    ::testing::Values(TransientCase{"ReadOnce", false, 1},
                      TransientCase{"ReadForAWhile", false, 40},
                      TransientCase{"ReadUpToTheLastTry", false, 120},
                      TransientCase{"WriteForAWhile", true, 7}),
    test_support::CaseName());

// The first lock covers bytes 0-9 and the read starts at 10, so a range test that is off by one
// would block here. The second covers the whole read but belongs to another file name. Both are
// held for good, so a wrong match would end in an error instead of a short delay.
TEST_F(SharedFileTest, ALockOutsideTheRangeDoesNotBlock) {
  OpenWith(Pattern(40, 5));
  host_->HoldForeignLock(kName, 0, 10, -1);
  host_->HoldForeignLock("ALIAS.SL2", 0, 40, -1);
  uint8_t buffer[10];
  ReadAt(file_, buffer, 10, 10);
  EXPECT_EQ(Waits(), 0);
  EXPECT_EQ(host_->Console(), "");
}

struct ForGoodCase {
  const char* name;
  bool write;
  // Chooses the source of the refusal: a lock on the range gives 33, while an injected failure
  // gives the code below. Both 33 and 5 have to lead to the same retry loop.
  bool pretended_lock;  // else: the read or write call fails with code
  int code;
};

class HeldForGoodTest : public SharedFileTest,
                        public ::testing::WithParamInterface<ForGoodCase> {
};

TEST_P(HeldForGoodTest, ErrorLineAfter121AttemptsAnd121Waits) {
  const ForGoodCase& c = GetParam();
  Bytes contents = Pattern(40, 7);
  OpenWith(contents);
  HostCall transfer = c.write ? HostCall::kWrite : HostCall::kRead;
  if (c.pretended_lock) {
    host_->HoldForeignLock(kName, 0, 40, -1);
  } else {
    host_->FailCall(transfer, 1, static_cast<platform::IoResult>(c.code),
                    -1);
  }
  uint8_t buffer[8] = {};
  int exit_code = host_->RunUntilExit([&] {
    if (c.write) {
      WriteAt(file_, buffer, 4, 8);
    } else {
      ReadAt(file_, buffer, 4, 8);
    }
  });
  EXPECT_EQ(exit_code, 2);
  EXPECT_EQ(host_->Console(), ErrorLine(c.write ? "WRITE" : "READ", c.code));
  // Seeks are counted as well as transfers because a retry repeats the whole attempt, positioning
  // included, not just the read or write.
  EXPECT_EQ(host_->CallCount(HostCall::kSeek), 121);
  EXPECT_EQ(host_->CallCount(transfer), 121);
  // ReadAt and WriteAt wait after the last failed attempt too, so the waits equal the attempts.
  // The OrDie transfers differ: they stop at 120 waits for 121 attempts.
  EXPECT_EQ(Waits(), 121);
  EXPECT_EQ(LastIoResult(), c.code);
  EXPECT_EQ(ReadBytes(path_), contents);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HeldForGoodTest,
    ::testing::Values(ForGoodCase{"ReadLocked", false, true, 33},
                      ForGoodCase{"ReadAccessDenied", false, false, 5},
                      ForGoodCase{"WriteLocked", true, true, 33},
                      ForGoodCase{"WriteAccessDenied", true, false, 5}),
    test_support::CaseName());

TEST_F(SharedFileTest, ASeekRefusedWithFiveIsRetriedToo) {
  OpenWith(Pattern(40, 7));
  // The first three seeks fail with 5 and the fourth goes through, giving 4 seeks and 3 waits. The
  // retry rule therefore depends on the code, not on which step of the attempt returned it.
  host_->FailCall(HostCall::kSeek, 1, platform::kAccessDenied, 3);
  uint8_t buffer[8];
  ReadAt(file_, buffer, 0, 8);
  EXPECT_EQ(host_->CallCount(HostCall::kSeek), 4);
  EXPECT_EQ(Waits(), 3);
  EXPECT_EQ(host_->Console(), "");
}

// A byte-range lock of another node (a second process of the model)
// that goes away after a number of this node's lock tests.
TEST_F(SharedFileTest, ALockOfAnotherNodeIsWaitedFor) {
  Bytes contents = Pattern(100, 11);
  WriteBytes(path_, contents);
  test_support::ForeignLockHolder holder;
  ASSERT_TRUE(holder.Start(path_, 50, 20));

  host_.reset();  // one FakeHost at a time
  auto releasing = std::make_unique<test_support::ReleasingHost>();
  // The lock is dropped after the third read has already been refused, so the fourth is the first
  // that can succeed. Bytes 50-69 are locked and 40-69 are read, so the overlap is the last 20
  // bytes.
  releasing->ReleaseAfter(&holder, 3);
  platform::SetWaitMethod(platform::kWaitTickCounter);
  // The wait cost is measured again because this host replaces the one SetUp measured. Waits
  // cannot be used here, as it reads the clock through host_, which is now null.
  int per_wait = ClockReadsPerWait(*releasing, 9);
  ASSERT_EQ(OpenSharedFile(file_, path_.c_str()), platform::kOk);
  int reads_before = releasing->ClockReads();

  uint8_t buffer[30] = {};
  ReadAt(file_, buffer, 40, sizeof buffer);
  EXPECT_EQ(Bytes(buffer, buffer + 30),
            Bytes(contents.begin() + 40, contents.begin() + 70));
  EXPECT_EQ(releasing->CallCount(HostCall::kRead), 4);
  EXPECT_EQ(releasing->ClockReads() - reads_before, 3 * per_wait);
  EXPECT_EQ(releasing->Console(), "");
  EXPECT_EQ(LastIoResult(), 0);
}

TEST_F(SharedFileTest, ALockOfAnotherNodeHeldForGoodEndsTheRead) {
  Bytes contents = Pattern(100, 11);
  OpenWith(contents);
  test_support::ForeignLockHolder holder;
  // Only byte 0 is locked, yet the read of bytes 0-29 is refused as a whole: one locked byte in
  // the range is enough.
  ASSERT_TRUE(holder.Start(path_, 0, 1));
  uint8_t buffer[30] = {};
  EXPECT_EQ(host_->RunUntilExit([&] { ReadAt(file_, buffer, 0, 30); }), 2);
  EXPECT_EQ(host_->Console(), ErrorLine("READ", 33));
  EXPECT_EQ(host_->CallCount(HostCall::kRead), 121);
  EXPECT_EQ(Waits(), 121);
}

TEST_F(SharedFileTest, ALockOfThisProcessDoesNotBlockItsTransfers) {
  Bytes contents = Pattern(100, 13);
  OpenWith(contents);
  // The lock is taken directly on the host and covers the whole file. Transfers must pass through
  // the locking handle and also through a second handle of the same process, as only other nodes'
  // locks may hold them up.
  ASSERT_EQ(host_->LockRegion(file_.Handle, 0, 100), platform::kOk);
  SharedFile other;
  ASSERT_EQ(OpenSharedFile(other, path_.c_str()), platform::kOk);
  uint8_t buffer[10] = {};
  ReadAt(file_, buffer, 0, 10);
  ReadAt(other, buffer, 20, 10);
  WriteAt(other, buffer, 90, 10);
  EXPECT_EQ(Waits(), 0);
  EXPECT_EQ(host_->Console(), "");
  EXPECT_EQ(host_->UnlockRegion(file_.Handle, 0, 100), platform::kOk);
}

// ---- Errors reported at once ----------------------------------------------

struct AtOnceCase {
  const char* name;
  bool write;
  HostCall failing;
  // The injected code, with 0 selecting a transfer of 3 bytes out of 8 instead. The expected code
  // is kept apart because a short write has no host code and is reported as 101.
  int code;  // the injected failure; 0: a short transfer instead
  int expected;
};

class AtOnceTest : public SharedFileTest,
                   public ::testing::WithParamInterface<AtOnceCase> {};

TEST_P(AtOnceTest, OtherErrorsEndTheCallWithoutARetry) {
  const AtOnceCase& c = GetParam();
  OpenWith(Pattern(40, 17));
  if (c.code == 0) {
    host_->ShortTransfer(c.failing, 1, 3);
  } else {
    host_->FailCall(c.failing, 1, static_cast<platform::IoResult>(c.code),
                    -1);
  }
  uint8_t buffer[8] = {};
  int exit_code = host_->RunUntilExit([&] {
    if (c.write) {
      WriteAt(file_, buffer, 0, 8);
    } else {
      ReadAt(file_, buffer, 0, 8);
    }
  });
  EXPECT_EQ(exit_code, 2);
  EXPECT_EQ(host_->Console(),
            ErrorLine(c.write ? "WRITE" : "READ", c.expected));
  // A single seek and no wait show that these codes leave the loop on the first attempt. A short
  // read is not among the cases, since it earns one more attempt after a refresh.
  EXPECT_EQ(host_->CallCount(HostCall::kSeek), 1);
  EXPECT_EQ(Waits(), 0);
  EXPECT_EQ(LastIoResult(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AtOnceTest,
    ::testing::Values(
        AtOnceCase{"ReadInvalidHandle", false, HostCall::kRead, 6, 6},
        AtOnceCase{"SeekTooManyFiles", false, HostCall::kSeek, 4, 4},
        AtOnceCase{"ShortWrite", true, HostCall::kWrite, 0, 101},
        AtOnceCase{"WriteFault", true, HostCall::kWrite, 29, 29}),
    test_support::CaseName());

TEST_F(SharedFileTest, ATransferOnAClosedFileIs103) {
  OpenWith(Pattern(8, 1));
  ASSERT_EQ(CloseSharedFile(file_), platform::kOk);
  EXPECT_FALSE(file_.IsOpen);
  // A second close is harmless and reports 103. The path outlives the close, which is why the
  // error line of the read below can still name the file.
  EXPECT_EQ(CloseSharedFile(file_), platform::kFileNotOpen);
  uint8_t buffer[4];
  EXPECT_EQ(host_->RunUntilExit([&] { ReadAt(file_, buffer, 0, 4); }), 2);
  EXPECT_EQ(host_->Console(), ErrorLine("READ", 103));
}

// ---- Short reads and the size refresh -------------------------------------

struct ShortReadCase {
  const char* name;
  size_t file_size;
  int32_t position;
  uint16_t count;
};

class ShortReadTest : public SharedFileTest,
                      public ::testing::WithParamInterface<ShortReadCase> {
};

// Nobody lengthened the file: one refresh finds nothing to copy and the
// second short read is reported.
TEST_P(ShortReadTest, RefreshesOnceThenReports100) {
  const ShortReadCase& c = GetParam();
  Bytes contents = Pattern(c.file_size, 19);
  OpenWith(contents);
  int opens = host_->CallCount(HostCall::kOpen);
  std::vector<uint8_t> buffer(c.count);
  int exit_code = host_->RunUntilExit(
      [&] { ReadAt(file_, buffer.data(), c.position, c.count); });
  EXPECT_EQ(exit_code, 2);
  EXPECT_EQ(host_->Console(), ErrorLine("READ", 100));
  // The refresh is followed by a second attempt without a wait, and that attempt's short read is
  // final. Reading 10 bytes at 45 of a 50-byte file, for instance, gets 5 both times and ends with
  // 100.
  EXPECT_EQ(host_->CallCount(HostCall::kRead), 2);
  EXPECT_EQ(host_->CallCount(HostCall::kOpen), opens + 1);  // the refresh
  EXPECT_EQ(host_->CallCount(HostCall::kClose), 1);  // its second handle
  EXPECT_EQ(host_->CallCount(HostCall::kWrite), 0);
  EXPECT_EQ(Waits(), 0);
  EXPECT_EQ(LastIoResult(), 100);
  EXPECT_EQ(ReadBytes(path_), contents);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ShortReadTest,
    ::testing::Values(ShortReadCase{"EmptyFileFromZero", 0, 0, 12},
                      ShortReadCase{"RangeEndsBeyondTheEnd", 50, 45, 10},
                      ShortReadCase{"StartsBeyondTheEnd", 50, 80, 1}),
    test_support::CaseName());

struct LengthenedCase {
  const char* name;
  size_t old_size;
  // Must be at least 25, because the test reads 20 bytes starting 5 bytes into the appended part.
  size_t appended;
  int expected_writes;  // blocks written back through this handle
};

class LengthenedTest : public SharedFileTest,
                       public ::testing::WithParamInterface<LengthenedCase> {
};

// Another node appended to the file after this handle was opened, and
// this handle still sees the old size: its first read beyond the old end
// comes up empty. The refresh copies the tail through this handle at the
// old end, and the second attempt delivers the bytes.
TEST_P(LengthenedTest, TheRefreshCopiesTheTailAndTheReadDelivers) {
  const LengthenedCase& c = GetParam();
  host_.reset();
  auto recording = std::make_unique<test_support::RecordingHost>();
  // The reference is taken before the move, because host_ is a FakeHost pointer and no longer
  // gives access to Writes.
  const test_support::RecordingHost& writes = *recording;
  host_ = std::move(recording);
  Bytes old_part = Pattern(c.old_size, 23);
  OpenWith(old_part);
  Bytes tail = Pattern(c.appended, 151);
  test_support::AppendBytes(path_, tail);  // the other node
  Bytes whole = old_part;
  whole.insert(whole.end(), tail.begin(), tail.end());

  uint32_t old_size = static_cast<uint32_t>(c.old_size);
  // The old size is reported for one size query only, so this handle's query gets it and the
  // second handle's query gets the real length. The difference is the tail to copy. The empty
  // first read is what sets the refresh off.
  host_->ReportStaleSize(kName, old_size, 1);  // this handle's view
  host_->ShortTransfer(HostCall::kRead, 1, 0);
  int opens = host_->CallCount(HostCall::kOpen);

  uint8_t buffer[20] = {};
  ReadAt(file_, buffer, static_cast<int32_t>(c.old_size) + 5, 20);
  EXPECT_EQ(Bytes(buffer, buffer + 20),
            Bytes(tail.begin() + 5, tail.begin() + 25));
  EXPECT_EQ(LastIoResult(), 0);
  EXPECT_EQ(host_->Console(), "");
  EXPECT_EQ(host_->CallCount(HostCall::kOpen), opens + 1);
  EXPECT_EQ(host_->CallCount(HostCall::kClose), 1);
  // Written back through this handle, from the old end on, in blocks.
  ASSERT_EQ(writes.Writes().size(), static_cast<size_t>(c.expected_writes));
  // Walks the recorded writes with the position where the next one has to start. Gaps, overlaps or
  // a wrong order fail the position check, and ending at the new length proves that the tail was
  // covered completely.
  uint32_t at = old_size;
  for (const auto& write : writes.Writes()) {
    EXPECT_EQ(write.handle, file_.Handle);
    EXPECT_EQ(write.position, at);
    EXPECT_LE(write.bytes.size(), platform::kTailBlockBytes);
    size_t from = at - old_size;
    EXPECT_EQ(write.bytes, Bytes(tail.begin() + from,
                                 tail.begin() + from + write.bytes.size()));
    at += static_cast<uint32_t>(write.bytes.size());
  }
  EXPECT_EQ(at, old_size + tail.size());
  EXPECT_EQ(ReadBytes(path_), whole);
  EXPECT_EQ(Waits(), 0);
}

constexpr size_t kTailBlock = platform::kTailBlockBytes;

INSTANTIATE_TEST_SUITE_P(
    Cases, LengthenedTest,
    ::testing::Values(
        LengthenedCase{"SmallTail", 30, 40, 1},
        LengthenedCase{"EmptyFileLengthened", 0, 25, 1},
        LengthenedCase{"TailOfOneFullBlock", 10, kTailBlock, 1},
        LengthenedCase{"OneByteOverABlock", 10, kTailBlock + 1, 2},
        LengthenedCase{"TailOver64K", 10, 70000,
                       static_cast<int>((70000 + kTailBlock - 1) /
                                        kTailBlock)}),
    test_support::CaseName());

TEST_F(SharedFileTest, ASizeThatIsNotStaleIsNotCopied) {
  OpenWith(Pattern(30, 29));
  test_support::AppendBytes(path_, Pattern(30, 31));
  // The first read is forced to come up empty although the handle already sees all 60 bytes. The
  // refresh finds equal sizes, copies nothing, and the second read delivers bytes 40-49.
  host_->ShortTransfer(HostCall::kRead, 1, 0);
  uint8_t buffer[10];
  ReadAt(file_, buffer, 40, 10);
  EXPECT_EQ(host_->CallCount(HostCall::kWrite), 0);
  EXPECT_EQ(host_->CallCount(HostCall::kRead), 2);
  EXPECT_EQ(host_->Console(), "");
}

TEST_F(SharedFileTest, RefreshLeavesAFailedReopenInLastIoResult) {
  OpenWith(Pattern(30, 29));
  host_->ReportStaleSize(kName, 10, 1);
  host_->FailCall(HostCall::kOpen, 1, platform::kTooManyOpenFiles);
  RefreshFileSize(file_);
  EXPECT_EQ(LastIoResult(), 4);
  EXPECT_EQ(host_->CallCount(HostCall::kWrite), 0);
  // A failed reopen yields no second handle, so there must be nothing to close, and no tail can be
  // copied.
  EXPECT_EQ(host_->CallCount(HostCall::kClose), 0);

  host_->ReportStaleSize(kName, 10, 1);
  RefreshFileSize(file_);
  EXPECT_EQ(LastIoResult(), 0);
  // The stale size of 10 against the real 30 makes a tail of 20 bytes, written back in one block.
  // The bytes are the same ones already there, so the file's contents do not change.
  EXPECT_EQ(host_->CallCount(HostCall::kWrite), 1);
  EXPECT_EQ(host_->CallCount(HostCall::kClose), 1);
  EXPECT_EQ(ReadBytes(path_), Pattern(30, 29));
}

// A reopen refused with 5 counts as a sharing failure of that attempt:
// one wait, then the next attempt.
TEST_F(SharedFileTest, AReopenRefusedWithFiveIsWaitedFor) {
  Bytes contents = Pattern(30, 37);
  OpenWith(contents);
  host_->ShortTransfer(HostCall::kRead, 1, 2);
  // The 1 counts from this call on, not from the start of the test, as OpenWith has already opened
  // the file once. Only this reopen is refused; the next attempt reads in full and needs no
  // refresh.
  host_->FailCall(HostCall::kOpen, 1, platform::kAccessDenied);
  uint8_t buffer[10] = {};
  ReadAt(file_, buffer, 0, 10);
  EXPECT_EQ(Bytes(buffer, buffer + 10),
            Bytes(contents.begin(), contents.begin() + 10));
  EXPECT_EQ(Waits(), 1);
  EXPECT_EQ(LastIoResult(), 0);
  EXPECT_EQ(host_->Console(), "");
}

struct FatalRefreshCase {
  const char* name;
  HostCall failing;
  // Which call of that kind fails, counted from the arming. The first size query is for this
  // handle and the second for the freshly opened one.
  int nth;
  const char* operation;
};

class FatalRefreshTest
    : public SharedFileTest,
      public ::testing::WithParamInterface<FatalRefreshCase> {};

TEST_P(FatalRefreshTest, EndsWithTheRuntimeErrorReport) {
  const FatalRefreshCase& c = GetParam();
  OpenWith(Pattern(30, 41));
  host_->ReportStaleSize(kName, 10, 1);
  host_->FailCall(c.failing, c.nth, platform::kInvalidHandle);
  // The exit code is the run-time error number itself, 6, and not the 2 that ReportFileError uses.
  EXPECT_EQ(host_->RunUntilExit([&] { RefreshFileSize(file_); }), 6);
  EXPECT_EQ(host_->Console(), std::string("Runtime error 6 at ") +
                                  c.operation + " " + path_ + ".\r\n");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FatalRefreshTest,
    ::testing::Values(
        FatalRefreshCase{"OldSize", HostCall::kSize, 1, "size"},
        FatalRefreshCase{"NewSize", HostCall::kSize, 2, "size"},
        FatalRefreshCase{"CloseOfTheSecondHandle", HostCall::kClose, 1,
                         "close"}),
    test_support::CaseName());

// ---- The error line and the file name -------------------------------------

struct ReportCase {
  FileOperation operation;
  uint16_t code;
  const char* line;
  // Lock and unlock errors are only printed and control comes back to the caller, whereas read and
  // write errors end the process.
  int exit_code;  // -1: returns
};

TEST_F(SharedFileTest, ReportFileErrorPrintsOneLine) {
  SharedFile file;
  file.Path = "C:\\SLBBS\\DATA\\USER.SL2";
  const ReportCase cases[] = {
      {FileOperation::kRead, 5,
       "READ Error 5 on file C:\\SLBBS\\DATA\\USER.SL2", 2},
      {FileOperation::kWrite, 101,
       "WRITE Error 101 on file C:\\SLBBS\\DATA\\USER.SL2", 2},
      {FileOperation::kLock, 33,
       "LOCK Error 33 on file C:\\SLBBS\\DATA\\USER.SL2", -1},
      {FileOperation::kUnlock, 65535,
       "UNLOCK Error 65535 on file C:\\SLBBS\\DATA\\USER.SL2", -1},
  };
  for (const ReportCase& c : cases) {
    host_->ClearConsole();
    int exit_code = host_->RunUntilExit(
        [&] { ReportFileError(file, c.operation, c.code); });
    EXPECT_EQ(exit_code, c.exit_code) << c.line;
    EXPECT_EQ(host_->Console(), std::string(c.line) + "\r\n");
  }
}

TEST_F(SharedFileTest, FileNameOfIsThePathAsOpened) {
  SharedFile file;
  // The 18 characters include the zero byte after the name and four more behind it; the name must
  // end at the zero byte.
  file.Path.Assign("DATA\\USER.SL2\0junk", 18);
  EXPECT_EQ(FileNameOf(file), "DATA\\USER.SL2");

  std::string long_path(90, 'A');
  // The path is stored even when the open fails, cut to the 79 characters that Path can hold, so
  // 90 letters become 79.
  EXPECT_EQ(OpenSharedFile(file, long_path.c_str()), platform::kFileNotFound);
  EXPECT_EQ(FileNameOf(file), std::string(79, 'A'));
}

// ---- Opening and creating -------------------------------------------------

TEST_F(SharedFileTest, OpenUsesFileOpenModeAndLeavesLastIoResult) {
  SetLastIoResult(7);
  SharedFile file;
  EXPECT_EQ(OpenSharedFile(file, dir_.File("NONE.SL2").c_str()),
            platform::kFileNotFound);
  EXPECT_FALSE(file.IsOpen);
  EXPECT_EQ(file.Handle, platform::kNoHandle);
  EXPECT_EQ(LastIoResult(), 7);

  // Read-only access, deny none: the handle cannot write.
  WriteBytes(path_, Pattern(8, 1));
  // The mode is changed after the file has been written and applies to the next open. That the
  // write is then refused shows that OpenSharedFile passes this mode on to the host.
  SetFileOpenMode(platform::kAccessRead | platform::kShareDenyNone);
  ASSERT_EQ(OpenSharedFile(file, path_.c_str()), platform::kOk);
  EXPECT_TRUE(file.IsOpen);
  uint8_t byte = 0;
  EXPECT_EQ(host_->RunUntilExit([&] { WriteAt(file, &byte, 0, 1); }), 2);
  EXPECT_EQ(ReadBytes(path_), Pattern(8, 1));
}

// ---- The plain operations that end the run on failure ---------------------

struct OrDieCase {
  // These names may contain spaces because the cases run in a loop and label failures; they are
  // not test names.
  const char* name;
  HostCall failing;
  int code;  // 0: a short transfer of 2 bytes instead
  std::function<void(SharedFile&)> step;
  const char* operation;
  int expected;
};

TEST_F(SharedFileTest, OrDieHelpersEndWithTheRuntimeErrorReport) {
  uint8_t buffer[8] = {};
  const OrDieCase cases[] = {
      {"seek", HostCall::kSeek, 6, [](SharedFile& f) { SeekOrDie(f, 3); },
       "seek", 6},
      {"size", HostCall::kSize, 6, [](SharedFile& f) { SizeOrDie(f); },
       "size", 6},
      {"read", HostCall::kRead, 5,
       [&](SharedFile& f) { ReadOrDie(f, buffer, 8); }, "read", 5},
      {"write", HostCall::kWrite, 6,
       [&](SharedFile& f) { WriteExactOrDie(f, buffer, 8); }, "write", 6},
      {"short read", HostCall::kRead, 0,
       [&](SharedFile& f) { ReadExactOrDie(f, buffer, 8); }, "read", 100},
      {"short write", HostCall::kWrite, 0,
       [&](SharedFile& f) { WriteExactOrDie(f, buffer, 8); }, "write", 101},
      {"close", HostCall::kClose, 6, [](SharedFile& f) { CloseOrDie(f); },
       "close", 6},
  };
  WriteBytes(path_, Pattern(16, 43));
  for (const OrDieCase& c : cases) {
    SharedFile file;
    ASSERT_EQ(OpenSharedFile(file, path_.c_str()), platform::kOk);
    if (c.code == 0) {
      host_->ShortTransfer(c.failing, 1, 2);
    } else {
      host_->FailCall(c.failing, 1, static_cast<platform::IoResult>(c.code));
    }
    host_->ClearConsole();
    EXPECT_EQ(host_->RunUntilExit([&] { c.step(file); }), c.expected)
        << c.name;
    EXPECT_EQ(host_->Console(), "Runtime error " +
                                    std::to_string(c.expected) + " at " +
                                    c.operation + " " + path_ + ".\r\n")
        << c.name;
    CloseSharedFile(file);
  }
}

// Another node's lock on the range is waited through; held for good it
// ends the run with the report after the 121st attempt.
TEST_F(SharedFileTest, OrDieTransfersWaitThroughAnotherNodesLock) {
  struct Case {
    bool write;
    int locked_attempts;  // < 0: for good
  };
  const Case cases[] = {{false, 3}, {true, 3}, {false, -1}, {true, -1}};
  Bytes contents = Pattern(16, 51);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.write ? "write" : "read") + " locked " +
                 std::to_string(c.locked_attempts));
    // Rewrites the file and restarts the wait count for the round. The host lives on across
    // rounds, so its call counts are compared with a value taken before the transfer.
    OpenWith(contents);
    host_->HoldForeignLock(kName, 4, 4, c.locked_attempts);
    host_->ClearConsole();
    HostCall transfer = c.write ? HostCall::kWrite : HostCall::kRead;
    const int calls = host_->CallCount(transfer);
    uint8_t buffer[4] = {};
    const int exit_code = host_->RunUntilExit([&] {
      // Bytes 6-9 overlap the lock on 4-7 in two bytes. The write puts back the bytes already
      // there, so the file must equal contents whether the transfer succeeds or not.
      SeekOrDie(file_, 6);
      if (c.write) {
        WriteExactOrDie(file_, contents.data() + 6, 4);
      } else {
        ReadExactOrDie(file_, buffer, 4);
      }
    });
    const bool for_good = c.locked_attempts < 0;
    EXPECT_EQ(exit_code, for_good ? 33 : -1);
    EXPECT_EQ(host_->CallCount(transfer) - calls,
              for_good ? 121 : c.locked_attempts + 1);
    // No wait follows the last refused attempt, so a lock held for good costs 120 waits for 121
    // attempts.
    EXPECT_EQ(Waits(), for_good ? 120 : c.locked_attempts);
    EXPECT_EQ(host_->Console(),
              for_good ? "Runtime error 33 at " +
                             std::string(c.write ? "write " : "read ") +
                             path_ + ".\r\n"
                       : "");
    if (!for_good && !c.write) {
      EXPECT_EQ(Bytes(buffer, buffer + 4),
                Bytes(contents.begin() + 6, contents.begin() + 10));
    }
    EXPECT_EQ(ReadBytes(path_), contents);
    // Stays at the 0 set in SetUp even after the run ended with 33: these helpers do not leave
    // their code in LastIoResult.
    EXPECT_EQ(LastIoResult(), 0);
    CloseSharedFile(file_);
  }
}

TEST_F(SharedFileTest, OrDieHelpersDoThePlainOperation) {
  Bytes contents = Pattern(16, 47);
  OpenWith(contents);
  EXPECT_EQ(SizeOrDie(file_), 16u);
  SeekOrDie(file_, 10);
  uint8_t buffer[8] = {};
  EXPECT_EQ(ReadOrDie(file_, buffer, 8), 6);  // only 6 left: no error
  EXPECT_EQ(Bytes(buffer, buffer + 6),
            Bytes(contents.begin() + 10, contents.end()));
  SeekOrDie(file_, 2);
  ReadExactOrDie(file_, buffer, 4);
  EXPECT_EQ(Bytes(buffer, buffer + 4),
            Bytes(contents.begin() + 2, contents.begin() + 6));
  SeekOrDie(file_, 4);
  WriteExactOrDie(file_, "xy", 2);
  // After "xy" at 4 the position is 6, so the zero count cuts the file to 6 bytes. WriteAt with a
  // count of 0 leaves the length alone.
  WriteExactOrDie(file_, "", 0);  // cuts the file here
  CloseOrDie(file_);
  EXPECT_FALSE(file_.IsOpen);
  Bytes expected(contents.begin(), contents.begin() + 6);
  expected[4] = 'x';
  expected[5] = 'y';
  EXPECT_EQ(ReadBytes(path_), expected);
  EXPECT_EQ(host_->Console(), "");
}

}  // namespace
}  // namespace sharedio
