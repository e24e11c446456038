/*
 * Checks the bytes of the sample board's files: a test fills a BoardSpec or SysLogFields, builds
 * the file or record in memory and compares chosen offsets with literal numbers, so a field that
 * moves or changes width fails here. The last test writes the demo board to a temporary directory
 * instead. Numbers are stored low byte first.
 */
#include "sampleboard/sample_board.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/fixtures/test_files.h"

namespace sampleboard {
namespace {

// The casts to unsigned come before the shifts, so a top byte of 0x80 or more never lands in a
// sign bit. at + 3 must lie inside b, as operator[] does not check.
uint32_t Get32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 |
         uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

std::string Field(const SysLogRecordBytes& r, size_t pos, size_t len) {
  return std::string(reinterpret_cast<const char*>(r.data()) + pos, len);
}

TEST(SampleBoardTest, ConfigFieldsAtTheirOffsets) {
  BoardSpec spec;
  spec.NodeNumber = 3;
  // A negative count shows sign and byte order at once: -2 becomes 0xFE, 0xFF in bytes 59 and 60.
  spec.NodeCount = -2;
  spec.ConfigVersion = 201;
  spec.DataPath = "C:\\SLBBS\\DATA\\";
  spec.CallerUserNumber = 70000;
  spec.DayFirstDates = 1;
  spec.WaitMethod = 7;
  std::vector<uint8_t> b = ConfigFileBytes(spec);
  ASSERT_EQ(b.size(), 6858u);
  EXPECT_EQ(b[57], 3);
  EXPECT_EQ(b[58], 0);
  EXPECT_EQ(b[59], 0xFE);
  EXPECT_EQ(b[60], 0xFF);
  EXPECT_EQ(b[61], 201);
  EXPECT_EQ(b[155], 14);
  EXPECT_EQ(std::string(b.begin() + 156, b.begin() + 170),
            "C:\\SLBBS\\DATA\\");
  EXPECT_EQ(Get32(b, 616), 70000u);
  EXPECT_EQ(b[811], 1);
  EXPECT_EQ(b[816], 7);
}

TEST(SampleBoardTest, DataPathCutToItsField) {
  BoardSpec spec;
  spec.DataPath = std::string(60, 'X');
  std::vector<uint8_t> b = ConfigFileBytes(spec);
  // Of the 60 characters 46 are kept: the length byte says 46, the text fills bytes 156 to 201,
  // and byte 202 stays 0.
  EXPECT_EQ(b[155], 46);
  EXPECT_EQ(b[156 + 45], 'X');
  EXPECT_EQ(b[156 + 46], 0);
}

TEST(SampleBoardTest, UserRecordsLaidOutFromRecordOne) {
  BoardSpec spec;
  spec.UserRecordSize = 100;
  spec.Users = {{"Ann", 95, 4, 6, 13, 59},
                {std::string(30, 'L'), 3, 12, 25, 0, 1}};
  std::vector<uint8_t> b = UserFileBytes(spec);
  // Records follow the 12-byte header without a gap: at 100 bytes each, record 1 starts at 12 and
  // record 2 at 112.
  ASSERT_EQ(b.size(), 12u + 200u);
  EXPECT_EQ(b[2], 100);
  EXPECT_EQ(b[3], 0);
  EXPECT_EQ(Get32(b, 4), 12u);
  EXPECT_EQ(b[12 + 17], 3);
  EXPECT_EQ(std::string(b.begin() + 12 + 18, b.begin() + 12 + 21), "Ann");
  EXPECT_EQ(b[12 + 77], 95);
  EXPECT_EQ(b[12 + 80], 13);
  EXPECT_EQ(b[12 + 81], 59);
  EXPECT_EQ(b[112 + 17], 25);  // the name is cut to 25 characters
  EXPECT_EQ(b[112 + 79], 25);
}

TEST(SampleBoardTest, ShortUserRecordKeepsOnlyWhatFits) {
  BoardSpec spec;
  spec.UserRecordSize = 80;
  spec.Users = {{"Ann", 95, 4, 6, 13, 59}};
  // An 80-byte record ends at offset 79, the day of the call. The hour and minute belong at 80 and
  // 81 and are left out, not written past the record.
  std::vector<uint8_t> b = UserFileBytes(spec);
  ASSERT_EQ(b.size(), 92u);
  EXPECT_EQ(b[12 + 79], 6);
}

TEST(SampleBoardTest, SysLogHeaderBytes) {
  std::vector<uint8_t> b = SysLogFileBytes({});
  ASSERT_EQ(b.size(), 385u);
  // Bytes 4 to 7 count the records; then come the header length, 129 + 1 * 256 = 385, and the
  // record length, 128.
  const std::vector<uint8_t> start = {3, 95, 4, 6, 0, 0, 0, 0, 129, 1, 128, 0};
  EXPECT_EQ(std::vector<uint8_t>(b.begin(), b.begin() + 12), start);
  EXPECT_EQ(std::string(b.begin() + 32, b.begin() + 38), "PROGID");
  EXPECT_EQ(b[43], 'C');
  // Field offsets start at 1 because byte 0 of a record is the deletion flag.
  EXPECT_EQ(Get32(b, 44), 1u);
  EXPECT_EQ(b[48], 8);
  // MSG, the eleventh descriptor.
  EXPECT_EQ(b[32 + 10 * 32 + 11], 'C');
  EXPECT_EQ(Get32(b, 32 + 10 * 32 + 12), 68u);
  EXPECT_EQ(b[32 + 10 * 32 + 16], 60);
  EXPECT_EQ(b[384], 13);

  SysLogRecordBytes r = MakeSysLogRecord({});
  std::vector<uint8_t> two = SysLogFileBytes({r, r});
  EXPECT_EQ(two.size(), 385u + 256u);
  EXPECT_EQ(Get32(two, 4), 2u);
}

TEST(SampleBoardTest, SysLogRecordFieldsInFixedWidths) {
  SysLogFields f;
  f.DeletionFlag = '*';
  f.ProgId = "TOOLONGPROGID";
  f.User = "Test User";
  f.Node = "12";
  f.Date = "20030102";
  f.Time = " 9x05";
  f.Action = ' ';
  f.Msg = "A 1244 logged on";
  SysLogRecordBytes r = MakeSysLogRecord(f);
  EXPECT_EQ(r[0], '*');
  EXPECT_EQ(Field(r, 1, 8), "TOOLONGP");
  EXPECT_EQ(Field(r, 9, 25), "Test User" + std::string(16, ' '));
  EXPECT_EQ(Field(r, 34, 4), "  12");
  EXPECT_EQ(Field(r, 38, 8), "20030102");
  EXPECT_EQ(Field(r, 46, 5), " 9x05");
  // These 16 bytes between the time and the action have no member in SysLogFields and stay blank.
  EXPECT_EQ(Field(r, 51, 16), std::string(16, ' '));
  EXPECT_EQ(r[67], ' ');
  EXPECT_EQ(Field(r, 68, 60), "A 1244 logged on" + std::string(44, ' '));
}

TEST(SampleBoardTest, DemoBoardWritesEveryFile) {
  test_support::TempDir dir;
  const std::string& root = dir.path();
  BoardSpec spec = DemoBoard();
  EXPECT_EQ(spec.NodeCount, 2);
  ASSERT_FALSE(spec.Users.empty());
  EXPECT_EQ(spec.Users[0].Name, "Test User");
  ASSERT_TRUE(WriteBoard(root + "/board", root + "/data/deep", spec));
  const char* names[] = {"board/CONFIG.SL2", "data/deep/NODES.SL2",
                         "data/deep/USER.SL2", "data/deep/ALIAS.SL2",
                         "data/deep/SYSLOG.DBF"};
  for (const char* name : names) {
    EXPECT_FALSE(test_support::ReadBytes(root + "/" + name).empty()) << name;
  }
  // WriteBoard made its nested directories above; WriteFileBytes makes none, so a missing parent
  // is a failure.
  EXPECT_FALSE(WriteFileBytes(root + "/missing/dir/X", {1}));
}

}  // namespace
}  // namespace sampleboard
