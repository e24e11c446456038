/*
 * Runs the user-file layer against real files of a small board, with a fake host that counts calls
 * and captures the console and the exit code. A test adjusts spec_, writes the board, may then
 * damage single files, and opens the layer, whose files, record buffer and alias table are global
 * state. The cases cover record addressing, records shorter or longer than the 256-byte buffer,
 * missing and cut files, and the closing of both files when a run ends early.
 */
#include "bbsfiles/user_files.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "testing/fixtures/test_board.h"
#include "testing/fixtures/board_files_fixture.h"
#include "bbsfiles/config.h"
#include "testing/doubles/fake_host.h"
#include "platform/process.h"
#include "testing/fixtures/test_files.h"
#include "sampleboard/sample_board.h"
#include "sharedio/exit_report.h"
#include "sharedio/shared_file.h"

namespace bbsfiles {
namespace {

using test_support::FakeHost;
using test_support::HostCall;

class UserFilesTest : public test_support::BoardFilesTest {
 protected:
  void SetUp() override {
    // InitUserFiles registers the layer's exit handler, which has to come after the exit report's
    // registration for the handler to run first.
    BoardFilesTest::SetUp();
    InitUserFiles();
    spec_.Users = {{"Test User", 95, 4, 6, 13, 59},
                   {"Second Caller", 3, 12, 25, 7, 8}};
  }
  // A failed assertion can leave the global files open for the next test. When they are closed
  // already, this does nothing.
  void TearDown() override { CloseUserFiles(); }

  // Writes the board and loads its CONFIG.SL2 for DataPath.
  void WriteTheBoard() {
    // The files are built from spec_, so changes to it come before this call and edits of the
    // written bytes after it. Opening the configuration supplies the data path that OpenUserFiles
    // needs.
    WriteBoardInItsDirectory();
    ASSERT_TRUE(OpenBbsFiles(kOpenConfig));
    CloseBbsFiles();
  }
  std::string HostPath(const char* name) const {
    return dir_.path() + "/data/" + name;
  }

};

TEST_F(UserFilesTest, ReadsTheAliasTableAndUserRecords) {
  WriteTheBoard();
  ASSERT_TRUE(OpenUserFiles());
  EXPECT_TRUE(UserFile().IsOpen);
  EXPECT_TRUE(AliasFile().IsOpen);
  EXPECT_EQ(UserFile().File.Path.str(), spec_.DataPath + "USER.SL2");
  EXPECT_EQ(AliasFile().File.Path.str(), spec_.DataPath + "ALIAS.SL2");
  std::vector<uint8_t> alias = sampleboard::AliasFileBytes(spec_);
  // The table follows a 12-byte header. Equality also requires that exactly 256 bytes remain after
  // it, so the file is 268 bytes long.
  EXPECT_EQ(std::vector<uint8_t>(AliasTable(), AliasTable() + 256),
            std::vector<uint8_t>(alias.begin() + 12, alias.end()));

  // Records count from 1, so 2 is the second entry of spec_.Users. Reading record 1 afterwards
  // shows that the shared buffer is overwritten.
  ReadUserRecord(UserRecordBuffer(), 2);
  UserRecord second = DecodeUserRecord(UserRecordBuffer());
  EXPECT_EQ(second.Name.str(), "Second Caller");
  EXPECT_EQ(second.CallDate.Year, 3);
  EXPECT_EQ(second.CallDate.Month, 12);
  EXPECT_EQ(second.CallDate.Day, 25);
  EXPECT_EQ(second.CallHour, 7);
  EXPECT_EQ(second.CallMinute, 8);
  ReadUserRecord(UserRecordBuffer(), 1);
  EXPECT_EQ(DecodeUserRecord(UserRecordBuffer()).Name.str(), "Test User");

  CloseUserFiles();
  EXPECT_FALSE(UserFile().IsOpen);
  EXPECT_FALSE(AliasFile().IsOpen);
}

TEST_F(UserFilesTest, AMissingAliasFileIsIgnored) {
  spec_.WriteAlias = false;
  WriteTheBoard();
  ASSERT_TRUE(OpenUserFiles());
  EXPECT_FALSE(AliasFile().IsOpen);
  // Without the file the table keeps the zeros from InitUserFiles, and the failed open must leave
  // no error code behind.
  EXPECT_EQ(std::vector<uint8_t>(AliasTable(), AliasTable() + 256),
            std::vector<uint8_t>(256, 0));
  ReadUserRecord(UserRecordBuffer(), 1);
  EXPECT_EQ(DecodeUserRecord(UserRecordBuffer()).Name.str(), "Test User");
  EXPECT_EQ(sharedio::LastIoResult(), 0);
  EXPECT_EQ(host_.Console(), "");
}

TEST_F(UserFilesTest, AShortAliasFileEndsTheRunAndTheFilesAreClosed) {
  WriteTheBoard();
  std::vector<uint8_t> alias = sampleboard::AliasFileBytes(spec_);
  // 100 bytes leave 88 of the table's 256 after the header, so the read comes up short. USER.SL2
  // is open by then, and the exit handler has to close it too.
  alias.resize(100);
  ASSERT_TRUE(test_support::WriteBytes(HostPath("ALIAS.SL2"), alias));
  EXPECT_EQ(host_.RunUntilExit([] { OpenUserFiles(); }), 2);
  std::string line =
      "READ Error 100 on file " + spec_.DataPath + "ALIAS.SL2\r\n";
  EXPECT_EQ(host_.Console().substr(0, line.size()), line);
  EXPECT_FALSE(UserFile().IsOpen);
  EXPECT_FALSE(AliasFile().IsOpen);
}

TEST_F(UserFilesTest, AMissingUserFileLeavesItsCodeForTheExitReport) {
  WriteTheBoard();
  ASSERT_TRUE(test_support::RemoveFile(HostPath("USER.SL2")));
  // Counted after WriteTheBoard, which opens and closes files itself; only the calls of
  // OpenUserFiles and CloseUserFiles are to be compared.
  int opens = host_.CallCount(HostCall::kOpen);
  int closes = host_.CallCount(HostCall::kClose);
  EXPECT_FALSE(OpenUserFiles());
  EXPECT_EQ(sharedio::LastIoResult(), 2);
  EXPECT_EQ(host_.CallCount(HostCall::kOpen), opens + 1);  // no alias try
  EXPECT_FALSE(UserFile().IsOpen);
  EXPECT_FALSE(AliasFile().IsOpen);
  EXPECT_EQ(host_.Console(), "");
  CloseUserFiles();  // nothing to close
  EXPECT_EQ(host_.CallCount(HostCall::kClose), closes);
}

TEST_F(UserFilesTest, AShortRecordLeavesTheRestOfTheBufferZero) {
  // 80 bytes hold the name and the call date but end before the hour and minute, so the 13:59 of
  // the first user decodes as 0 and 0. Record 2 follows directly, and a read of the full 256 bytes
  // would bring its data into the buffer.
  spec_.UserRecordSize = 80;
  WriteTheBoard();
  ASSERT_TRUE(OpenUserFiles());
  ReadUserRecord(UserRecordBuffer(), 1);
  UserRecord user = DecodeUserRecord(UserRecordBuffer());
  EXPECT_EQ(user.Name.str(), "Test User");
  EXPECT_EQ(user.CallDate.Day, 6);
  EXPECT_EQ(user.CallHour, 0);
  EXPECT_EQ(user.CallMinute, 0);
  for (size_t i = 80; i < kUserRecordBufferSize; ++i) {
    ASSERT_EQ(UserRecordBuffer()[i], 0) << i;
  }
}

TEST_F(UserFilesTest, RecordZeroEndsWhereRecordOneBegins) {
  WriteTheBoard();
  // Record size 100, record 1 at 212: record 0 is bytes 112-211.
  std::vector<uint8_t> file(312, 0);
  // The record size and the offset of record 1, each below 256 and so held in one byte with zeros
  // after it. Record 0 then starts at 212 - 100 = 112.
  file[2] = 100;
  file[4] = 212;
  const char name[] = "Before One";
  // A length byte precedes the characters; sizeof counts the closing NUL, hence 10 and not 11.
  file[112 + kUserNameOffset] = sizeof name - 1;
  std::memcpy(&file[112 + kUserNameOffset + 1], name, sizeof name - 1);
  ASSERT_TRUE(test_support::WriteBytes(HostPath("USER.SL2"), file));
  ASSERT_TRUE(OpenUserFiles());
  ReadUserRecord(UserRecordBuffer(), 0);
  EXPECT_EQ(DecodeUserRecord(UserRecordBuffer()).Name.str(), "Before One");
}

TEST_F(UserFilesTest, ARecordAboveTheBufferSizeIsReadOnlyAsFarAsItGoes) {
  spec_.UserRecordSize = 300;
  WriteTheBoard();
  std::vector<uint8_t> file = test_support::ReadBytes(HostPath("USER.SL2"));
  // Record 2 starts at 12 + 300 = 312. Its bytes after the decoded fields become nonzero, so that
  // a read stopping early cannot pass for a full one.
  for (size_t i = 82; i < 300; ++i) file[12 + 300 + i] = 0x5C;
  ASSERT_TRUE(test_support::WriteBytes(HostPath("USER.SL2"), file));
  ASSERT_TRUE(OpenUserFiles());
  // The 16 extra bytes are a guard: a read of the whole 300-byte record would run over them.
  uint8_t buffer[kUserRecordBufferSize + 16];
  std::memset(buffer, 0xEE, sizeof buffer);
  ReadUserRecord(buffer, 2);
  EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + kUserRecordBufferSize),
            std::vector<uint8_t>(file.begin() + 312,
                                 file.begin() + 312 + 256));
  for (size_t i = kUserRecordBufferSize; i < sizeof buffer; ++i) {
    ASSERT_EQ(buffer[i], 0xEE) << i;
  }
  EXPECT_EQ(DecodeUserRecord(buffer).Name.str(), "Second Caller");
}

TEST_F(UserFilesTest, ANameLengthByteAboveTwentyFiveIsCut) {
  uint8_t record[kUserRecordBufferSize] = {};
  // The length byte claims 200 characters, and letters go on past the 25 that a name may hold. The
  // letters start with 'b' at i = 1 and reach 'z' at i = 25, where the decoded name has to end.
  record[kUserNameOffset] = 200;
  for (size_t i = 1; i <= 60; ++i) {
    record[kUserNameOffset + i] = static_cast<uint8_t>('a' + i % 26);
  }
  // Set after the letters, so that they cannot overwrite it.
  record[kCallDateOffset] = 95;
  UserRecord user = DecodeUserRecord(record);
  ASSERT_EQ(user.Name.size(), kUserNameChars);
  EXPECT_EQ(user.Name.str(),
            std::string(reinterpret_cast<const char*>(record) +
                            kUserNameOffset + 1,
                        kUserNameChars));
  EXPECT_EQ(user.CallDate.Year, 95);
}

TEST_F(UserFilesTest, TheExitHandlerClosesBothFiles) {
  WriteTheBoard();
  ASSERT_TRUE(OpenUserFiles());
  int closes = host_.CallCount(HostCall::kClose);
  // The handler has to close both files without changing the exit code 7.
  EXPECT_EQ(host_.RunUntilExit([] { platform::ExitProgram(7); }), 7);
  EXPECT_FALSE(UserFile().IsOpen);
  EXPECT_FALSE(AliasFile().IsOpen);
  EXPECT_EQ(host_.CallCount(HostCall::kClose), closes + 2);
}

TEST_F(UserFilesTest, TheExitHandlerRunsBeforeTheExitReport) {
  WriteTheBoard();
  ASSERT_TRUE(OpenUserFiles());
  // A failed read ends the run; the handler has closed both files by the
  // time the report (registered before it) prints.
  EXPECT_EQ(host_.RunUntilExit([] { ReadUserRecord(UserRecordBuffer(), 9); }),
            2);
  EXPECT_FALSE(UserFile().IsOpen);
  EXPECT_FALSE(AliasFile().IsOpen);
  // Record 9 lies past the two users in the file, so the read gets no data and ends with 100, as
  // the cut ALIAS.SL2 does.
  std::string line =
      "READ Error 100 on file " + spec_.DataPath + "USER.SL2\r\n";
  EXPECT_EQ(host_.Console().substr(0, line.size()), line);
  EXPECT_NE(host_.Console().find("I/O Error Code = 100"), std::string::npos);
}

}  // namespace
}  // namespace bbsfiles
