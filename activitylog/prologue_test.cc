/*
 * Runs the start-up steps against a fake host in a fresh temporary directory and judges them by
 * exit code, console text and the files left behind. A step that may end the run goes through
 * RunUntilExit, which gives -1 when the step returns and the exit code when it ends the run. The
 * scan cases run the whole prologue on a written board and read the result through ActionNote.
 * That note outlives a run, so start-up has to empty it.
 */
#include "activitylog/prologue.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "testing/fixtures/test_board.h"
#include "platform/console.h"
#include "platform/process.h"
#include "testing/doubles/fake_host.h"
#include "testing/fixtures/test_files.h"

namespace activitylog {
namespace {

using test_support::LogonRecord;
using test_support::SetSysLogCount;
using test_support::TestBoard;
using test_support::WriteBoardIn;
using test_support::kBannerText;
using test_support::kNoBoardText;
using test_support::FileExists;
using test_support::MakeReadOnly;
using test_support::ReadText;
using test_support::TempDir;
using test_support::WriteText;

class PrologueTest : public ::testing::Test {
 protected:
  void SetUp() override { dir_.Enter(); }

  void WriteBoard(const sampleboard::BoardSpec& spec) {
    ASSERT_TRUE(WriteBoardIn(dir_.path(), spec));
  }

  // Declared before host_, so the directory is removed only after the host is gone. The code under
  // test reaches host_ through platform::CurrentHost(), so no test hands it over.
  TempDir dir_;
  test_support::FakeHost host_;
};

// The start attribute has a background of its own, so that losing it would show: foreground 4 over
// 0x17 must give 0x14, not 0x04. NormalTextAttribute then brings back 0x17.
TEST_F(PrologueTest, BannerIsShownInRedAndTheColourRestored) {
  WriteBoard(TestBoard({}));
  host_.SetStartupAttribute(0x17);  // grey on blue
  ASSERT_EQ(host_.RunUntilExit([] { StartServices(); }), -1);
  EXPECT_EQ(host_.Console(), kBannerText);
  ASSERT_GE(host_.AttributesSet().size(), 2u);
  EXPECT_EQ(host_.AttributesSet().front(), 0x14);  // red on blue
  EXPECT_EQ(host_.AttributesSet().back(), 0x17);
}

// ExitProgram(0) comes before the colour is restored, so the last attribute stays red, 0x04 on
// black. It also comes before EnsureActivityLog, which is why no log may appear.
TEST_F(PrologueTest, NoBoardGivesTheThreeLinesAndEndsInRed) {
  int code = host_.RunUntilExit([] { RunCommonPrologue(); });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(host_.Console(), kNoBoardText);
  ASSERT_FALSE(host_.AttributesSet().empty());
  EXPECT_EQ(host_.AttributesSet().back(), 0x04);
  EXPECT_FALSE(FileExists(dir_.File("activity.log")));
  EXPECT_FALSE(FileExists(dir_.File("SYSLOG.DBF")));
}

// The current directory holds no board, so only the environment variable can lead to it.
// StartServices runs alone because RequireSysLog would look for syslog.dbf in the current
// directory and end the run.
TEST_F(PrologueTest, BoardFoundThroughSlbbs) {
  TempDir board;
  ASSERT_TRUE(WriteBoardIn(board.path(), TestBoard({})));
  host_.SetEnvironment("SLBBS", board.path());
  ASSERT_EQ(host_.RunUntilExit([] { StartServices(); }), -1);
  EXPECT_EQ(host_.Console(), kBannerText);
}

// Code 1 tells this apart from a board that is not found, which ends with 0.
TEST_F(PrologueTest, VersionMismatchEndsWithCodeOne) {
  sampleboard::BoardSpec spec = TestBoard({});
  spec.ConfigVersion = 199;
  WriteBoard(spec);
  EXPECT_EQ(host_.RunUntilExit([] { RunCommonPrologue(); }), 1);
  EXPECT_EQ(host_.Console(),
            "Version mismatch -- Please run CONFIG program\r\n");
  EXPECT_FALSE(FileExists(dir_.File("activity.log")));
}

TEST_F(PrologueTest, FilePresentCountsFilesNotDirectories) {
  ASSERT_TRUE(WriteText(dir_.File("plain.txt"), "x"));
  ASSERT_TRUE(WriteText(dir_.File("locked.txt"), "x"));
  ASSERT_TRUE(MakeReadOnly(dir_.File("locked.txt")));
  ASSERT_TRUE(test_support::MakeDir(dir_.File("folder")));
  EXPECT_TRUE(FilePresent("plain.txt"));
  EXPECT_TRUE(FilePresent("PLAIN.TXT"));  // names match without case
  EXPECT_TRUE(FilePresent("locked.txt"));
  EXPECT_FALSE(FilePresent("folder"));
  EXPECT_FALSE(FilePresent("missing.txt"));
}

TEST_F(PrologueTest, MissingActivityLogIsCreatedEmpty) {
  EnsureActivityLog();
  ASSERT_TRUE(FileExists(dir_.File("activity.log")));
  EXPECT_EQ(ReadText(dir_.File("activity.log")), "");
}

TEST_F(PrologueTest, ExistingActivityLogIsLeftAlone) {
  ASSERT_TRUE(WriteText(dir_.File("activity.log"), "old line\r\n"));
  // Presence alone makes EnsureActivityLog return, before it takes the lock or opens anything, so
  // a read-only log is no obstacle.
  ASSERT_TRUE(MakeReadOnly(dir_.File("activity.log")));
  EnsureActivityLog();
  EXPECT_EQ(ReadText(dir_.File("activity.log")), "old line\r\n");
}

TEST_F(PrologueTest, LogMadeByAnotherNodeMeanwhileIsNotCut) {
  // The create finds that a file appeared since the presence test.
  host_.FailCall(test_support::HostCall::kCreateNew, 1, platform::kFileExists);
  // There is no log in the directory, so both presence tests fail and CreateNew is reached. Its
  // kFileExists counts as success: the lock goes back, and the plain Create, which would cut the
  // other node's line, is not called.
  EXPECT_EQ(host_.RunUntilExit([] { EnsureActivityLog(); }), -1);
  EXPECT_EQ(host_.Console(), "");
}

// A DOS before 3.0 has no create-new (1): the plain create makes the
// empty log, and its failures are the same run-time errors.
TEST_F(PrologueTest, WithoutCreateNewThePlainCreateMakesTheLog) {
  host_.FailCall(test_support::HostCall::kCreateNew, 1,
                 platform::kInvalidFunction);
  EXPECT_EQ(host_.RunUntilExit([] { EnsureActivityLog(); }), -1);
  EXPECT_EQ(host_.Console(), "");
  ASSERT_TRUE(FileExists(dir_.File("activity.log")));
  EXPECT_EQ(ReadText(dir_.File("activity.log")), "");
  EXPECT_EQ(host_.CallCount(test_support::HostCall::kCreate), 1);

  // Without this removal the first presence test would return and neither create would be reached.
  // Now the fallback itself is refused, and its code 5 becomes the exit code.
  ASSERT_TRUE(test_support::RemoveFile(dir_.File("activity.log")));
  host_.FailCall(test_support::HostCall::kCreateNew, 1,
                 platform::kInvalidFunction);
  host_.FailCall(test_support::HostCall::kCreate, 1, platform::kAccessDenied);
  EXPECT_EQ(host_.RunUntilExit([] { EnsureActivityLog(); }), 5);
  EXPECT_EQ(host_.Console(), "Runtime error 5 at create activity.log.\r\n");
  EXPECT_FALSE(FileExists(dir_.File("activity.log")));
}

TEST_F(PrologueTest, RefusedCreateAndCloseAreRuntimeErrors) {
  struct Case {
    test_support::HostCall call;
    platform::IoResult code;
    std::string message;
  };
  const std::vector<Case> cases = {
      {test_support::HostCall::kCreateNew, platform::kAccessDenied,
       "Runtime error 5 at create activity.log.\r\n"},
      {test_support::HostCall::kCreateNew, platform::kPathNotFound,
       "Runtime error 3 at create activity.log.\r\n"},
      {test_support::HostCall::kClose, platform::kInvalidHandle,
       "Runtime error 6 at close activity.log.\r\n"},
  };
  for (const Case& c : cases) {
    // The result is not checked, as the first pass has no log to remove. A failed close leaves a
    // log that CreateNew had already made, and it would stop a further case at the presence test.
    test_support::RemoveFile(dir_.File("activity.log"));
    host_.ClearConsole();
    host_.FailCall(c.call, 1, c.code);
    EXPECT_EQ(host_.RunUntilExit([] { EnsureActivityLog(); }), c.code);
    EXPECT_EQ(host_.Console(), c.message);
  }
}

TEST_F(PrologueTest, MissingSysLogInTheCurrentDirectoryEndsTheRun) {
  EXPECT_EQ(host_.RunUntilExit([] { RequireSysLog(); }), 0);
  EXPECT_EQ(host_.Console(),
            "I could not find SYSLOG.DBF are you in the slbbs directory?\r\n");
  // An empty file is enough, because RequireSysLog tests presence and never reads.
  ASSERT_TRUE(WriteText(dir_.File("syslog.dbf"), ""));
  host_.ClearConsole();
  EXPECT_EQ(host_.RunUntilExit([] { RequireSysLog(); }), -1);
  EXPECT_EQ(host_.Console(), "");
}

// ---- The system-log scan -------------------------------------------------

struct ScanCase {
  const char* name;
  std::vector<sampleboard::SysLogRecordBytes> records;
  // Wider than the header's 32 bits, so that -1 cannot be mistaken for a count: 0xFFFF0001 stays
  // 4294901761 here.
  int64_t count;  // header count to set; -1 keeps the true one
  std::string note;
};

// Tests are listed under the case's name.
void PrintTo(const ScanCase& c, std::ostream* os) { *os << c.name; }

class ScanSysLogTest : public PrologueTest,
                       public ::testing::WithParamInterface<ScanCase> {};

TEST_P(ScanSysLogTest, FindsTheLastLogonNote) {
  const ScanCase& c = GetParam();
  sampleboard::BoardSpec spec = TestBoard({});
  spec.SysLogRecords = c.records;
  WriteBoard(spec);
  if (c.count >= 0) {
    ASSERT_TRUE(SetSysLogCount(dir_.File("SYSLOG.DBF"),
                               static_cast<uint32_t>(c.count)));
  }
  ASSERT_EQ(host_.RunUntilExit([] { RunCommonPrologue(); }), -1)
      << host_.Console();
  EXPECT_EQ(ActionNote().str(), c.note);
}

sampleboard::SysLogRecordBytes Note(const std::string& msg) {
  return LogonRecord("Test User", msg);
}

// The search runs from the end: in OnlyTheFirstRecordMatches it passes a record without a user,
// then one with action M, and stops at the first. The odd counts guard the width and sign of the
// count. In sixteen bits 0x0000FFFF would be -1, and 0x00010001 would be 1 and find A 1244 instead
// of C 129. In 32 signed bits 0xFFFF0001 is -65535, so nothing is searched.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScanSysLogTest,
    ::testing::Values(
        ScanCase{"Empty", {}, -1, ""},
        ScanCase{"OnlyTheFirstRecordMatches",
                 {Note("A 1244"), LogonRecord("Jane", "Read mail", 'M'),
                  LogonRecord("", "Node 1 started", 'O')},
                 -1,
                 "A 1244"},
        ScanCase{"TheLastMatchWins",
                 {Note("A 1244"), Note("C 129")}, -1, "C 129"},
        ScanCase{"LaterMatchWithEmptyMsgKeepsTheNote",
                 {Note("B 12oc"), Note("")}, -1, "B 12oc"},
        ScanCase{"LowerCaseActionIsNoLogon",
                 {LogonRecord("Test User", "A 1244", 'o')}, -1, ""},
        ScanCase{"BlankUserIsNoLogon",
                 {LogonRecord("   ", "A 1244")}, -1, ""},
        ScanCase{"TenCharacterMsgGivesItsFirstSix",
                 {Note("ABCDEFGHIJ")}, -1, "ABCDEF"},
        ScanCase{"LeadingBlanksOfMsgAreTrimmed",
                 {Note("   Z 1234")}, -1, "Z 1234"},
        ScanCase{"CountWithNegativeLowSixteenBitsIsTakenWhole",
                 {Note("A 1244")}, 0x0000FFFF, "A 1244"},
        ScanCase{"CountBeyondSixteenBitsIsTakenWhole",
                 {Note("A 1244"), Note("C 129")}, 0x00010001, "C 129"},
        ScanCase{"DamagedCountFindsTheLastRecordHeld",
                 {Note("A 1244"), Note("B 12oc"), Note("C 129")}, 2000000000,
                 "C 129"},
        ScanCase{"NegativeCountScansNothing",
                 {Note("A 1244")}, 0xFFFF0001, ""},
        ScanCase{"CountBeyondTheRecordsReadsZeroEntries",
                 {Note("A 1244")}, 5, "A 1244"}),
    [](const ::testing::TestParamInfo<ScanCase>& param) {
      return std::string(param.param.name);
    });

TEST_F(PrologueTest, SysLogMissingInDataPathIsCreatedAndNoNoteTaken) {
  TempDir data;
  sampleboard::BoardSpec spec = TestBoard({"A 1244"});
  spec.DataPath = data.path() + "/";
  ASSERT_TRUE(test_support::WriteBoard(dir_.path(), data.path(), spec));
  ASSERT_TRUE(test_support::RemoveFile(data.File("SYSLOG.DBF")));
  // RequireSysLog looks in the current directory, while the scan opens the system log in DataPath.
  // This empty file satisfies the first, so the run gets as far as making a new log in the second.
  ASSERT_TRUE(WriteText(dir_.File("syslog.dbf"), ""));
  ASSERT_EQ(host_.RunUntilExit([] { RunCommonPrologue(); }), -1)
      << host_.Console();
  EXPECT_EQ(ActionNote().str(), "");
  EXPECT_EQ(ReadText(data.File("SYSLOG.DBF")).size(), 385u);
}

TEST_F(PrologueTest, StartUpEmptiesTheNoteOfAnEarlierRun) {
  WriteBoard(TestBoard({"A 1244"}));
  ASSERT_EQ(host_.RunUntilExit([] { RunCommonPrologue(); }), -1);
  ASSERT_EQ(ActionNote().str(), "A 1244");
  // Only StartServices runs this time: a full prologue would scan the log again and put the same
  // note back.
  ASSERT_EQ(host_.RunUntilExit([] { StartServices(); }), -1);
  EXPECT_EQ(ActionNote().str(), "");
}

TEST_F(PrologueTest, StartUpForgetsTheExitHandlersOfAnEarlierRun) {
  WriteBoard(TestBoard({}));
  // Registered before the run starts, so StartServices has to drop it; otherwise ExitProgram would
  // call it and "stale" would follow the banner.
  platform::RegisterExitHandler([] { platform::ConsoleWriteLine("stale"); });
  ASSERT_EQ(host_.RunUntilExit([] {
    StartServices();
    platform::ExitProgram(0);
  }),
            0);
  EXPECT_EQ(host_.Console(), kBannerText);
}

}  // namespace
}  // namespace activitylog
