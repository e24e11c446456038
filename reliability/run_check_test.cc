// The rules themselves: each accepts the system's defined endings and
// refuses what a broken run would leave.
#include "testing/runners/run_check.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace reliability {

using test_support::CheckActivityLog;
using test_support::CheckBoardFiles;
using test_support::CheckConsole;
using test_support::EmptySysLog;
using test_support::Files;
using test_support::IsWholeLine;
using test_support::Program;
using test_support::kBannerLines;
using test_support::kNoBoardLines;
using test_support::kNoSysLog;
using test_support::kStampInDone;
using test_support::kStampOutDone;
using test_support::kVersionMismatch;

namespace {

// Puts CR LF after the last line too, so Join({""}) is a bare line end. A console that stops in
// mid-line can't be built with it alone, which is why UnfinishedLine adds kStampInDone to the
// banner directly.
std::string Join(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

std::string Banner() { return Join(kBannerLines); }

// One finished run and the verdict on it. exit_code and console are judged together, and defined
// is true where CheckConsole must return an empty string.
struct ConsoleCase {
  const char* name;
  Program program;
  int exit_code;
  std::string console;
  bool defined;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ConsoleCase. Without it a failing case would be shown as the raw bytes of the struct.
void PrintTo(const ConsoleCase& c, std::ostream* os) { *os << c.name; }

class ConsoleRuleTest : public ::testing::TestWithParam<ConsoleCase> {};

TEST_P(ConsoleRuleTest, TellsDefinedEndingsFromOthers) {
  const ConsoleCase& c = GetParam();
  // The result is a description of what is wrong, empty for an accepted ending. It is printed on
  // failure, so a defined ending that gets refused also shows the reason.
  std::string problem = CheckConsole(c.program, {c.exit_code, c.console});
  EXPECT_EQ(problem.empty(), c.defined) << problem;
}

const Program kIn = Program::kStampIn;
const Program kOut = Program::kStampOut;

// Many accepted endings stand beside a near miss. The mismatch text passes with exit code 1 and
// fails with 0, and "Runtime error 5" passes with exit code 5 and fails with 2. The no-board lines
// must come without the banner, while the missing system log is reported after it. No name
// generator is given, so the tests are numbered by position and a case inserted in the middle
// renumbers those after it.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConsoleRuleTest,
    ::testing::Values(
        ConsoleCase{"StampInDone", kIn, 0, Banner() + Join({kStampInDone}),
                    true},
        ConsoleCase{"StampOutDoneWithReport", kOut, 0,
                    Banner() + Join({kStampOutDone, "I/O Error Code = 2"}),
                    true},
        ConsoleCase{"OtherProgramsMessage", kOut, 0,
                    Banner() + Join({kStampInDone}), false},
        ConsoleCase{"DoneWithoutBanner", kIn, 0, Join({kStampInDone}), false},
        ConsoleCase{"NoBoard", kIn, 0, Join(kNoBoardLines), true},
        ConsoleCase{"NoBoardWithBanner", kIn, 0,
                    Banner() + Join(kNoBoardLines), false},
        ConsoleCase{"NoSysLog", kOut, 0, Banner() + Join({kNoSysLog}), true},
        ConsoleCase{"Mismatch", kIn, 1, Join({kVersionMismatch}), true},
        ConsoleCase{"MismatchWithCode0", kIn, 0, Join({kVersionMismatch}),
                    false},
        ConsoleCase{"ReadErrorWithAdvice", kIn, 2,
                    Banner() +
                        Join({"READ Error 100 on file USER.SL2",
                              "I/O Error Code = 100",
                              "This error usually indicates that a data "
                              "file is corrupt. If the error occured",
                              "on a message subboard or file area, use the "
                              "CONFIG program to repair the area.",
                              "If it occured on the User or Alias file, run "
                              "User/Balance. If you cannot",
                              "resolve the problem, try restoring the "
                              "affected files from your last backup.",
                              ""}),
                    true},
        ConsoleCase{"AdviceMissing", kIn, 2,
                    Join({"READ Error 100 on file USER.SL2",
                          "I/O Error Code = 100"}),
                    false},
        ConsoleCase{"WriteError", kIn, 2,
                    Join({"WRITE Error 5 on file NODES.SL2",
                          "I/O Error Code = 5"}),
                    true},
        ConsoleCase{"ReadErrorWithCode0", kIn, 0,
                    Join({"READ Error 5 on file USER.SL2"}), false},
        ConsoleCase{"ShareLine", kIn, 2,
                    Banner() + Join({"", "Invalid file handle"}), true},
        ConsoleCase{"DosTooOld", kIn, 2,
                    Banner() + Join({"DOS 3.3 or higher is required for "
                                     "running multinode systems."}),
                    true},
        ConsoleCase{"RuntimeError", kIn, 5,
                    Banner() + Join({"Runtime error 5 at open activity.log."}),
                    true},
        ConsoleCase{"RuntimeErrorAfterReport", kIn, 101,
                    Banner() + Join({"I/O Error Code = 2",
                                     "Runtime error 101 at write "
                                     "activity.log."}),
                    true},
        ConsoleCase{"RuntimeErrorOtherCode", kIn, 2,
                    Banner() + Join({"Runtime error 5 at open activity.log."}),
                    false},
        ConsoleCase{"RuntimeErrorAfterFinalMessage", kIn, 5,
                    Banner() + Join({kStampInDone,
                                     "Runtime error 5 at close x."}),
                    false},
        ConsoleCase{"Break", kIn, 255, Join({kBannerLines[0], "^C"}), true},
        ConsoleCase{"UnfinishedLine", kIn, 0,
                    Banner() + kStampInDone, false},
        ConsoleCase{"Silent", kIn, 3, "", false}));

// The last two arguments say that the console itself failed, and with which code. The text may
// then be missing altogether, but the exit code must be 5: an empty console with 5 passes, and a
// full banner with 0 does not.
TEST(ConsoleRuleTest, AFailedConsoleNeedsItsCodeAsExitCode) {
  EXPECT_EQ(CheckConsole(kIn, {5, ""}, true, 5), "");
  EXPECT_NE(CheckConsole(kIn, {0, Banner()}, true, 5), "");
}

TEST(LineShapeTest, KnowsBothProgramsLines) {
  EXPECT_TRUE(IsWholeLine(kIn, "A 950614 0905 14 - Test User\r\n"));
  EXPECT_TRUE(IsWholeLine(kIn, " 950614 0905  L - \r\n"));
  EXPECT_TRUE(IsWholeLine(kIn, "C ------ 0000 9 - \r\n"));
  // The accepted line from above without its CR LF: text that is complete but not ended is still
  // not a whole line.
  EXPECT_FALSE(IsWholeLine(kIn, "A 950614 0905 14 - Test User"));
  EXPECT_FALSE(IsWholeLine(kIn, "A 950614 09"));
  // This is stampout's line, accepted for kOut just below. The shape depends on the program, so
  // one program's line must not pass as the other's.
  EXPECT_FALSE(IsWholeLine(kIn, "  950614 1042\r\n"));
  EXPECT_TRUE(IsWholeLine(kOut, "  950614 1042\r\n"));
  EXPECT_FALSE(IsWholeLine(kOut, "  950614 10\r\n"));
  // A control character or DEL anywhere before the line end.
  EXPECT_TRUE(IsWholeLine(kIn, "A 950614 0905 14 - M\x81ller\xff\r\n"));
  // The bytes 0x81 and 0xff passed just above, so a test for control characters has to compare
  // unsigned values: as signed chars they would be negative and fall below 0x20. Here the inner CR
  // LF would make two lines of one.
  EXPECT_FALSE(IsWholeLine(kIn, "A 950614 0905 14 - Eve\r\nX\r\n"));
  EXPECT_FALSE(IsWholeLine(kIn, "A 950614 0905 14 - Eve\x1b[2J\r\n"));
  EXPECT_FALSE(IsWholeLine(kIn, "\x01 950614 0905 14 - Eve\r\n"));
  // The literal is split because a hex escape takes in every hex digit that follows; written
  // together, the 4 would become part of the escape.
  EXPECT_FALSE(IsWholeLine(kIn, "A 950614 0905 \x7f" "4 - Eve\r\n"));
}

// std::nullopt stands for a log that does not exist, which differs from an empty one: going from
// no file to an empty file is allowed, and going from a file to none is not. appended is what the
// check must hand back, and it is empty in every refused case.
struct LogCase {
  const char* name;
  std::optional<std::string> before;
  std::optional<std::string> after;
  bool allowed;
  std::string appended;
};

void PrintTo(const LogCase& c, std::ostream* os) { *os << c.name; }

class ActivityLogRuleTest : public ::testing::TestWithParam<LogCase> {};

TEST_P(ActivityLogRuleTest, AllowsOnlyAWholeLineAtTheEnd) {
  const LogCase& c = GetParam();
  // Compared for refused logs as well, so CheckActivityLog must not leave half a line or a doubled
  // line here when it reports a problem.
  std::string appended;
  std::string problem = CheckActivityLog(kOut, c.before, c.after, &appended);
  EXPECT_EQ(problem.empty(), c.allowed) << problem;
  EXPECT_EQ(appended, c.appended);
}

// In stampout's shape, since the test passes kOut for every case. It is 15 bytes long, so the 7
// bytes HalfALine keeps end inside the date.
const std::string kLine = "  950614 1042\r\n";

// A Ctrl-Z at the end may be cut off, with or without a line put in its place, but a line behind
// it is refused. In EarlyCtrlZStays 202 bytes follow the Ctrl-Z, which puts it outside the last
// 128 bytes of the log, and there it has to be kept.
INSTANTIATE_TEST_SUITE_P(
    Cases, ActivityLogRuleTest,
    ::testing::Values(
        LogCase{"Unchanged", std::string("x\r\n"), std::string("x\r\n"), true,
                ""},
        LogCase{"LineAppended", std::string("x\r\n"), "x\r\n" + kLine, true,
                kLine},
        LogCase{"CreatedEmpty", std::nullopt, std::string(), true, ""},
        LogCase{"CreatedWithLine", std::nullopt, kLine, true, kLine},
        LogCase{"HalfALine", std::string("x\r\n"),
                "x\r\n" + kLine.substr(0, 7), false, ""},
        LogCase{"OldLineLost", std::string("x\r\n"), kLine, false, ""},
        LogCase{"TwoLines", std::string(), kLine + kLine, false, ""},
        LogCase{"CtrlZCut", std::string("x\r\n\x1a"), "x\r\n" + kLine, true,
                kLine},
        LogCase{"CtrlZOnlyRemoved", std::string("x\r\n\x1a"),
                std::string("x\r\n"), true, ""},
        LogCase{"LineBehindCtrlZ", std::string("x\r\n\x1a"),
                "x\r\n\x1a" + kLine, false, ""},
        LogCase{"EarlyCtrlZStays",
                "\x1a" + std::string(200, 'y') + "\r\n",
                "\x1a" + std::string(200, 'y') + "\r\n" + kLine, true, kLine},
        LogCase{"Removed", std::string("x\r\n"), std::nullopt, false, ""}));

// Works through one kind of change at a time. after is set back to before between the groups, so
// that a change refused earlier cannot be the cause of a later refusal.
TEST(BoardRuleTest, AllowsOnlyTheProgramsOwnChanges) {
  // 6858 bytes is the one length of CONFIG.SL2 that the truncation test expects the programs to
  // accept.
  std::string config(6858, '\0');
  config[59] = 2;  // two nodes: NODES.SL2 holds records 0 to 2
  const Files before = {{"CONFIG.SL2", config},
                        {"USER.SL2", "users"},
                        {"NODES.SL2", std::string(130, '\x07')}};
  Files after = before;
  EXPECT_EQ(CheckBoardFiles(before, after), "");

  // The old file has 130 bytes: record 0 and two bytes of record 1. Completing it to 3 * 128 = 384
  // bytes keeps record 0 and may turn those two bytes into zeros along with the rest.
  std::string extended = std::string(128, '\x07') + std::string(256, '\0');
  after["NODES.SL2"] = extended;
  EXPECT_EQ(CheckBoardFiles(before, after), "");
  after["NODES.SL2"] = extended + std::string(128, '\0');  // one too many
  EXPECT_NE(CheckBoardFiles(before, after), "");
  // Record 0 is intact, but 01 00 00 follows it: the file ends at 131 bytes, inside record 1, with
  // a byte that is neither the old one nor zero.
  after["NODES.SL2"] = std::string(128, '\x07') + "\x01" + std::string(2, 0);
  EXPECT_NE(CheckBoardFiles(before, after), "");
  // A file with every node's record: not a byte may change, not even its
  // partial record at the end.
  Files complete = before;
  complete["NODES.SL2"] = std::string(3 * 128 + 5, '\x07');
  after = complete;
  after["NODES.SL2"] = std::string(3 * 128, '\x07') + std::string(5, '\0');
  EXPECT_NE(CheckBoardFiles(complete, after), "");

  after = before;
  // The board had no system log before, so a new file is allowed here, provided it holds the empty
  // log or, as in the next step, only its beginning.
  after["SYSLOG.DBF"] = EmptySysLog();
  EXPECT_EQ(CheckBoardFiles(before, after), "");
  after["SYSLOG.DBF"] = EmptySysLog().substr(0, 100);
  EXPECT_EQ(CheckBoardFiles(before, after), "");
  after["SYSLOG.DBF"] = EmptySysLog() + "x";
  EXPECT_NE(CheckBoardFiles(before, after), "");
  after = before;
  // config is zero apart from the node count and names no such path, so the file has to be
  // recognised by the end of its name.
  after["DATASYSLOG.DBF"] = EmptySysLog();  // DataPath "DATA", no separator
  EXPECT_EQ(CheckBoardFiles(before, after), "");
  after["DATASYSLOG.DBF"] = "not a log";
  EXPECT_NE(CheckBoardFiles(before, after), "");
  after = before;
  // The contents are right but the name is not. At three characters it is also shorter than
  // SYSLOG.DBF, so a comparison of name endings has to check the length before it subtracts.
  after["SL2"] = EmptySysLog();
  EXPECT_NE(CheckBoardFiles(before, after), "");

  after = before;
  // Same length, one letter changed: comparing sizes would not notice it.
  after["USER.SL2"] = "Users";
  EXPECT_NE(CheckBoardFiles(before, after), "");
  after = before;
  // An empty file still counts as a change, because its name is new.
  after["OTHER"] = "";
  EXPECT_NE(CheckBoardFiles(before, after), "");
  after = before;
  // Found only by going through the names in before; a walk over after alone would miss the lost
  // file.
  after.erase("USER.SL2");
  EXPECT_NE(CheckBoardFiles(before, after), "");
}

}  // namespace
}  // namespace reliability
