/*
 * Checks the loader's node step through OpenBbsFiles: where NODES.SL2 is looked for, how a short
 * file is completed and which record ends up in NodeRecord. A test sets NodeCount and NodeNumber
 * in the board's CONFIG.SL2, arranges the node files and loads the board. Records are 128 bytes,
 * so byte b of record n lies at 128 * n + b, the sum the indexes here spell out. Files are closed
 * before their bytes are read back from the disk.
 */
#include "bbsfiles/node_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/fixtures/test_board.h"
#include "testing/fixtures/board_files_fixture.h"
#include "bbsfiles/config.h"
#include "platform/process.h"
#include "testing/doubles/fake_host.h"
#include "testing/fixtures/test_files.h"
#include "sampleboard/sample_board.h"
#include "sharedio/exit_report.h"

namespace bbsfiles {
namespace {

using test_support::FakeHost;
using test_support::HostCall;

class NodeFileTest : public test_support::BoardFilesTest {
 protected:
  void SetUp() override {
    BoardFilesTest::SetUp();
    // Keeps WriteTheBoard from making a NODES.SL2, so a test decides which of the two places has
    // one.
    spec_.WriteNodes = false;
  }
  void TearDown() override { CloseBbsFiles(); }

  void WriteTheBoard() { WriteBoardInItsDirectory(); }
  // DataNodes and BoardNodes are the two places in the order OpenNodeFile tries them.
  std::string DataNodes() const { return dir_.File("data/NODES.SL2"); }
  std::string BoardNodes() const { return dir_.File("board/NODES.SL2"); }

};

// The two files differ in byte 5 of record 1, this node's record, so the value read tells which
// one was opened. Two opens in all show that the board's directory is not tried after a success.
TEST_F(NodeFileTest, OpenedInTheDataPathFirst) {
  spec_.NodeNumber = 1;
  WriteTheBoard();
  std::vector<uint8_t> data_nodes = sampleboard::NodeFileBytes(spec_);
  data_nodes[128 + 5] = 0xD1;
  std::vector<uint8_t> board_nodes = sampleboard::NodeFileBytes(spec_);
  board_nodes[128 + 5] = 0xB0;
  ASSERT_TRUE(test_support::WriteBytes(DataNodes(), data_nodes));
  ASSERT_TRUE(test_support::WriteBytes(BoardNodes(), board_nodes));

  ASSERT_TRUE(OpenBbsFiles(kOpenConfig | kOpenNodes));
  EXPECT_TRUE(NodeFileOpen());
  EXPECT_EQ(NodeFile().Path.str(), spec_.DataPath + "NODES.SL2");
  EXPECT_EQ(host_.CallCount(HostCall::kOpen), 2);  // CONFIG.SL2, NODES.SL2
  EXPECT_EQ(NodeRecord()[5], 0xD1);
  EXPECT_EQ(NodeRecordCount(), 3);
}

TEST_F(NodeFileTest, OpenedInTheBoardDirectoryWhenNotInTheDataPath) {
  spec_.NodeNumber = 2;
  WriteTheBoard();
  std::vector<uint8_t> board_nodes = sampleboard::NodeFileBytes(spec_);
  // Byte 9 of record 2, the record NodeNumber selects.
  board_nodes[256 + 9] = 0xB2;
  ASSERT_TRUE(test_support::WriteBytes(BoardNodes(), board_nodes));

  ASSERT_TRUE(OpenBbsFiles(kOpenConfig | kOpenNodes));
  EXPECT_EQ(NodeFile().Path.str(), BbsDir().str() + "NODES.SL2");
  EXPECT_EQ(NodeRecord()[9], 0xB2);
  EXPECT_FALSE(test_support::FileExists(DataNodes()));
}

TEST_F(NodeFileTest, MissingInBothPlacesIsNotCreated) {
  WriteTheBoard();
  EXPECT_FALSE(OpenBbsFiles(kOpenConfig | kOpenNodes));
  EXPECT_FALSE(NodeFileOpen());
  EXPECT_FALSE(ConfigFile().IsOpen);
  EXPECT_FALSE(test_support::FileExists(DataNodes()));
  EXPECT_FALSE(test_support::FileExists(BoardNodes()));
  EXPECT_EQ(host_.Console(), "");
}

TEST_F(NodeFileTest, AShortFileIsCompletedWithZeroRecords) {
  struct Case {
    size_t initial_size;
    int16_t node_count;
    int16_t node_number;
    size_t final_size;
    size_t kept;  // leading bytes of the old file that stay
  };
  // Take 300 bytes with NodeCount 2: 300 / 128 gives 2 whole records, so record 2 is written at
  // byte 256, over the loose bytes, and the file ends at 3 * 128 = 384.
  const std::vector<Case> cases = {
      {0, 4, 3, 640, 0},      // five zero records, 0 to 4
      {300, 2, 1, 384, 256},  // the 44 bytes past byte 256 become zeros
      {127, 0, 0, 128, 0},    // a partial record 0 is replaced
      {128, 1, 0, 256, 128},
  };
  for (const Case& c : cases) {
    spec_.NodeCount = c.node_count;
    spec_.NodeNumber = c.node_number;
    WriteTheBoard();
    // Nonzero filler, so old bytes can be told from the zeros written.
    std::vector<uint8_t> initial(c.initial_size, 0xAB);
    ASSERT_TRUE(test_support::WriteBytes(DataNodes(), initial));

    ASSERT_TRUE(OpenBbsFiles(kOpenConfig | kOpenNodes)) << c.initial_size;
    CloseBbsFiles();
    std::vector<uint8_t> after = test_support::ReadBytes(DataNodes());
    ASSERT_EQ(after.size(), c.final_size) << c.initial_size;
    for (size_t i = 0; i < after.size(); ++i) {
      ASSERT_EQ(after[i], i < c.kept ? 0xAB : 0) << c.initial_size << " @" << i;
    }
    // The record read is this node's, as the file now holds it.
    size_t start = size_t(c.node_number) * kNodeRecordSize;
    for (size_t i = 0; i < kNodeRecordSize; ++i) {
      ASSERT_EQ(NodeRecord()[i], after[start + i]) << c.initial_size;
    }
  }
}

TEST_F(NodeFileTest, ACompleteFileIsNotWritten) {
  spec_.NodeCount = 2;
  spec_.NodeNumber = 2;
  WriteTheBoard();
  std::vector<uint8_t> nodes = sampleboard::NodeFileBytes(spec_);
  // Makes 584 bytes: 4 whole records and 72 bytes over. Records 0 to 2 are there, so even the
  // partial tail is left alone.
  nodes.resize(nodes.size() + 200, 0x77);  // more than needed
  ASSERT_TRUE(test_support::WriteBytes(DataNodes(), nodes));

  for (int call = 0; call < 2; ++call) {
    ASSERT_TRUE(OpenBbsFiles(kOpenConfig | kOpenNodes));
    CloseBbsFiles();
  }
  EXPECT_EQ(host_.CallCount(HostCall::kWrite), 0);
  EXPECT_EQ(test_support::ReadBytes(DataNodes()), nodes);
  EXPECT_EQ(NodeRecord()[0], 2);
}

// A file of 32,768 records or more holds a record for every node that a
// 16-bit NodeCount can name: it is never written, however its count
// reads in 16 bits (32,768 reads as -32,768, 65,536 as 0). A file one
// record short of NodeCount 32,767 gets that record, once.
TEST_F(NodeFileTest, AFileOf32768RecordsOrMoreIsNeverWritten) {
  struct Case {
    uint32_t records;
    int16_t node_count;
    uint32_t final_records;
  };
  // NodeCount 32767 needs records 0 to 32767, which is 32768 of them: a file of that many is
  // complete, one of 32767 lacks just the last.
  const Case cases[] = {
      {32768, 2, 32768},     {40000, 2, 40000},
      {65536, 2, 65536},     {65537, 32767, 65537},
      {32768, 32767, 32768}, {32767, 32767, 32768},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.records) + " records, NodeCount " +
                 std::to_string(c.node_count));
    spec_.NodeCount = c.node_count;
    spec_.NodeNumber = 1;
    WriteTheBoard();
    const uint64_t size = uint64_t{c.records} * kNodeRecordSize;
    // A mark in records 0, 1 and the last: a wiping write clears them.
    ASSERT_TRUE(test_support::MakeSparse(
        DataNodes(), size,
        {{0, 0xA0}, {kNodeRecordSize, 0xA1}, {size - 1, 0xAF}}));
    const int writes_before = host_.CallCount(HostCall::kWrite);
    for (int run = 0; run < 2; ++run) {
      ASSERT_TRUE(OpenBbsFiles(kOpenConfig | kOpenNodes));
      // The mark at the start of record 1; a zero record written over it would read 0.
      EXPECT_EQ(NodeRecord()[0], 0xA1);
      CloseBbsFiles();
    }
    // Counted over both runs: the first adds the missing record, the second finds the file
    // complete.
    EXPECT_EQ(host_.CallCount(HostCall::kWrite) - writes_before,
              c.final_records == c.records ? 0 : 1);
    EXPECT_EQ(test_support::FileSize(DataNodes()),
              uint64_t{c.final_records} * kNodeRecordSize);
    EXPECT_EQ(test_support::ByteAt(DataNodes(), 0), 0xA0);
    // size is the length before the load, so this is the old last record even when one was
    // appended after it.
    EXPECT_EQ(test_support::ByteAt(DataNodes(), size - 1), 0xAF);
  }
}

// The file is extended to NodeCount, not to NodeNumber, so record 300 at byte 38400 lies beyond
// the 384 bytes there. The failed read ends the run with code 2 instead of making OpenBbsFiles
// return false.
TEST_F(NodeFileTest, ANodeNumberBeyondTheEndEndsTheRun) {
  spec_.NodeCount = 2;
  spec_.NodeNumber = 300;
  spec_.WriteNodes = true;
  WriteTheBoard();
  int code = host_.RunUntilExit([] { OpenBbsFiles(kOpenConfig | kOpenNodes); });
  EXPECT_EQ(code, 2);
  std::string line =
      "READ Error 100 on file " + spec_.DataPath + "NODES.SL2\r\n";
  EXPECT_EQ(host_.Console().substr(0, line.size()), line);
}

TEST_F(NodeFileTest, RecordsAreReadAndWrittenWhole) {
  spec_.NodeCount = 3;
  spec_.WriteNodes = true;
  WriteTheBoard();
  ASSERT_TRUE(OpenBbsFiles(kOpenConfig | kOpenNodes));
  uint8_t record[kNodeRecordSize];
  for (size_t i = 0; i < kNodeRecordSize; ++i) {
    record[i] = static_cast<uint8_t>(i);
  }
  // Record 3 starts at byte 384 and exists already, so it is overwritten in place: the count stays
  // 4 and the file 512 bytes.
  WriteNodeRecord(record, 3);
  uint8_t back[kNodeRecordSize] = {};
  ReadNodeRecord(back, 3);
  EXPECT_EQ(std::vector<uint8_t>(back, back + kNodeRecordSize),
            std::vector<uint8_t>(record, record + kNodeRecordSize));
  // Goes back to an earlier record: the position comes from n, not from where the last transfer
  // ended.
  ReadNodeRecord(back, 1);
  EXPECT_EQ(back[0], 1);
  EXPECT_EQ(NodeRecordCount(), 4);
  CloseBbsFiles();
  std::vector<uint8_t> file = test_support::ReadBytes(DataNodes());
  ASSERT_EQ(file.size(), 512u);
  EXPECT_EQ(file[384 + 127], 127);
}

}  // namespace
}  // namespace bbsfiles
