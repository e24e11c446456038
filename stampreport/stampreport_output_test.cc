// The report program's output file, its character set and its command
// line.
#include "stampreport/stampreport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "stamp_version.h"
#include "stampreport/stampreport_fixture.h"

namespace stampreport {
namespace {

using test_support::FileExists;
using test_support::ReadText;
using test_support::WriteText;

// GoogleTest builds a new fixture for each test, so every test here has its own run_ and starts
// with a directory that no other test has written to.
class OutputFileTest : public ::testing::Test {
 protected:
  // Lists the run's directory by name, so that a leftover temporary file shows up as an extra
  // entry. The expected lists put LASTCALL.TXT before activity.log, as upper-case letters come
  // before lower-case ones in ASCII.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& [name, bytes] :
         test_support::ReadTree(run_.dir().path())) {
      names.push_back(name);
    }
    return names;
  }
  ReportRun run_;
};

// One finished call, 09:05 to 10:42, which the report must show as 97 minutes: 60 to 10:05 and 37
// more.
const Files kOneCall = {
    {"activity.log", "A 950614 0905 14 - Test User\r\n  950614 1042\r\n"}};

TEST_F(OutputFileTest, ReplacesTheFileWithTheWholeReport) {
  ASSERT_TRUE(WriteText(run_.dir().File("LASTCALL.TXT"), "old bulletin\r\n"));
  EXPECT_EQ(run_.Run(kOneCall, {"--month-first", "--output=LASTCALL.TXT"}),
            0);
  EXPECT_EQ(run_.Output(), "");
  // The whole file is compared, so a remnant of the old bulletin, or a report added after it,
  // would fail here.
  EXPECT_EQ(ReadText(run_.dir().File("LASTCALL.TXT")),
            Crlf(HEAD "      1    1  Test User                  06-14-95  "
                      "09:05  10:42    97  A 14\n1 call in the logs\n"));
  EXPECT_EQ(Names(),
            (std::vector<std::string>{"LASTCALL.TXT", "activity.log"}));
}

TEST_F(OutputFileTest, AFailedWriteLeavesTheOldFileAndNoTemporaryFile) {
  ASSERT_TRUE(WriteText(run_.dir().File("LASTCALL.TXT"), "old bulletin\r\n"));
  // The close that fails is the output's: the log's comes first.
  const std::pair<test_support::HostCall, int> failures[] = {
      {test_support::HostCall::kWrite, 1},
      {test_support::HostCall::kClose, 2},
      {test_support::HostCall::kReplace, 1},
      {test_support::HostCall::kCreateTemporary, 1}};
  // The old bulletin is written once, before the loop. Each pass therefore also depends on the
  // passes before it having left the file alone.
  for (const auto& [call, nth] : failures) {
    run_.host().FailCall(call, nth, platform::kAccessDenied);
    EXPECT_EQ(run_.Run(kOneCall, {"--month-first", "--output=LASTCALL.TXT"}),
              kExitOutputUnwritable)
        << static_cast<int>(call);
    EXPECT_EQ(ReadText(run_.dir().File("LASTCALL.TXT")), "old bulletin\r\n");
    EXPECT_EQ(Names(),
              (std::vector<std::string>{"LASTCALL.TXT", "activity.log"}));
    // DOS error 5 is access denied, the code given to FailCall above, so the message must carry
    // the host's own error through.
    EXPECT_NE(run_.Errors().find("stamp-report: cannot write LASTCALL.TXT "
                                 "(DOS error 5)\r\n"),
              std::string::npos);
  }
}

TEST_F(OutputFileTest, AMissingLogWritesNothing) {
  // No log is put into the directory, so NODE9.LOG cannot be opened. The --month-first option
  // keeps the notice about a missing CONFIG.SL2 out of the errors, which are compared whole below.
  EXPECT_EQ(run_.Run({}, {"--month-first", "--output=LASTCALL.TXT",
                          "NODE9.LOG"}),
            kExitLogUnreadable);
  EXPECT_EQ(run_.Output(), "");
  EXPECT_EQ(run_.Errors(),
            "stamp-report: cannot open NODE9.LOG (DOS error 2)\r\n");
  // An empty directory shows that neither the output nor a temporary file was left behind.
  EXPECT_TRUE(Names().empty());
}

// An output that is a log read, by any spelling of its name, is refused
// before anything is made: the log keeps its calls.
TEST_F(OutputFileTest, AnOutputThatIsALogIsRefused) {
  const Files two = {
      {"activity.log", "A 950614 0905 14 - Test User\r\n  950614 1042\r\n"},
      {"NODE2.LOG", "A 950614 1100 14 - Other\r\n  950614 1130\r\n"}};
  // The first two rows name no log, so the default activity.log is the one read; they differ from
  // it in case and by a leading directory. In the third the output is the second of two named
  // logs, so a check against the first log alone would not pass.
  const std::vector<std::string> outputs[] = {
      {"--output=ACTIVITY.LOG"},
      {"--output=.\\activity.log"},
      {"--output=node2.log", "activity.log", "NODE2.LOG"},
  };
  for (const std::vector<std::string>& words : outputs) {
    ReportRun run;
    std::vector<std::string> all = {"--month-first"};
    all.insert(all.end(), words.begin(), words.end());
    EXPECT_EQ(run.Run(two, all), kExitOutputUnwritable) << words[0];
    EXPECT_EQ(run.Output(), "");
    EXPECT_NE(run.Errors().find(": it is the log "), std::string::npos)
        << run.Errors();
    for (const auto& [name, text] : two) {
      EXPECT_EQ(ReadText(run.dir().File(name)), text) << words[0];
    }
    // Unchanged logs alone would not prove an early refusal, since a temporary file could have
    // been made and removed again. The count of zero does.
    EXPECT_EQ(
        run.host().CallCount(test_support::HostCall::kCreateTemporary), 0);
  }
}

// On a terminal the code page's letters go out as UTF-8, one character
// for each byte, so that no byte of a name is a control there; the option
// chooses otherwise, and a file stays the board's bytes.
TEST(Charset, UnicodeOnATerminalTheBoardsBytesElsewhere) {
  // Byte 9Bh is the one-byte form of ESC [, and C2h 9Bh is the same control in UTF-8. The literals
  // are split because a hex escape would otherwise take the following digit as its own.
  const Files hostile = {
      {"activity.log",
       "A 950614 0905 14 - Eve\x9b" "2J\xc2\x9b" "7m\r\n  950614 1042\r\n"}};
  struct Case {
    bool terminal;
    std::vector<std::string> words;
    const char* name;  // as the row shows it
  };
  // The first two rows let the console decide, the last two set the option against it. In code
  // page 437, 9Bh is the cent sign, C2 A2 in UTF-8, and C2h is a line-drawing character, E2 94 AC.
  // So the pair C2 9B goes out as E2 94 AC C2 A2 and no longer forms a control.
  const Case cases[] = {
      {true, {}, "Eve\xc2\xa2" "2J\xe2\x94\xac\xc2\xa2" "7m"},
      {false, {}, "Eve\x9b" "2J\xc2\x9b" "7m"},
      {true, {"--charset=cp437"}, "Eve\x9b" "2J\xc2\x9b" "7m"},
      {false, {"--charset=utf-8"}, "Eve\xc2\xa2" "2J\xe2\x94\xac\xc2\xa2" "7m"},
  };
  for (const Case& c : cases) {
    ReportRun run;
    run.host().SetConsoleIsTerminal(c.terminal);
    std::vector<std::string> words = {"--month-first", "--format=ansi"};
    words.insert(words.end(), c.words.begin(), c.words.end());
    EXPECT_EQ(run.Run(hostile, words), 0);
    EXPECT_NE(run.Output().find(std::string("    1  ") + c.name + "      "),
              std::string::npos)
        << c.terminal << run.Output();
    // The frame: the board's byte, or the same line in UTF-8.
    const bool utf8 = std::string(c.name).find('\xe2') != std::string::npos;
    // E2h occurs only in the converted names, so it tells which corner to look for. ESC [ H takes
    // 3 bytes, and the corner must come 9 bytes after them in either character set.
    EXPECT_EQ(run.Output().find(utf8 ? "\xe2\x95\x94" : "\xc9"),
              run.Output().find("\x1b[H") + 3 + 9);
  }
  ReportRun file;
  // The console is a terminal here, yet the file must hold the unconverted bytes: the terminal's
  // default does not reach --output.
  file.host().SetConsoleIsTerminal(true);
  EXPECT_EQ(file.Run(hostile, {"--month-first", "--output=LAST.TXT"}), 0);
  EXPECT_NE(ReadText(file.dir().File("LAST.TXT"))
                .find("Eve\x9b" "2J\xc2\x9b" "7m"),
            std::string::npos);
}

// ---- The command line -----------------------------------------------------

TEST(CommandLine, ABadOptionIsOneLineExitTwoAndNothingWritten) {
  const std::vector<std::vector<std::string>> bad = {
      {"--bogus"},     {"--last=0"},      {"--last=100"},
      {"--last=x"},    {"--format=pdf"},  {"-x"},
      {"--output="},   {"--last"},        {"--format=ansi", "--last=18"},
  };
  for (const std::vector<std::string>& words : bad) {
    ReportRun run;
    std::vector<std::string> with_output = words;
    // A usable output comes last on every command line, so a refused command has a file it could
    // wrongly make. It also follows the empty --output=, which must be refused although a good
    // name comes later.
    with_output.push_back("--output=OUT.TXT");
    EXPECT_EQ(run.Run(kOneCall, with_output), kExitUsage) << words[0];
    EXPECT_EQ(run.Output(), "") << words[0];
    const std::string& errors = run.Errors();
    EXPECT_EQ(errors.rfind("stamp-report: ", 0), 0u) << errors;
    // The first CR LF must be the last two characters, which allows exactly one line.
    EXPECT_EQ(errors.find("\r\n"), errors.size() - 2) << errors;
    EXPECT_FALSE(FileExists(run.dir().File("OUT.TXT"))) << words[0];
  }
}

TEST(CommandLine, HelpAndVersionGoToStandardOutput) {
  ReportRun help;
  EXPECT_EQ(help.Run({}, {"--help"}), 0);
  EXPECT_EQ(help.Output().rfind("Usage: stamp-report [OPTION]... [LOG]..."
                                "\r\n",
                                0),
            0u);
  for (const std::string& line : SplitLines(help.Output())) {
    // A line of 79 characters leaves the last column of an 80-column screen free.
    EXPECT_LE(line.size(), 79u) << line;
  }
  ReportRun version;
  EXPECT_EQ(version.Run({}, {"--version"}), 0);
  EXPECT_EQ(version.Output(),
            std::string("stamp-report ") + STAMP_VERSION_TEXT + "\r\n");
}

TEST(CommandLine, WithoutABoardDatesAreMonthFirstAndSaidSo) {
  ReportRun run;
  // No board is set up, and the date order is then only a notice: the run still ends with 0. Read
  // day first, 950614 would have a month 14, so 06-14-95 shows the order used.
  EXPECT_EQ(run.Run(kOneCall, {}), 0);
  EXPECT_NE(run.Output().find("06-14-95"), std::string::npos);
  EXPECT_NE(run.Errors().find("stamp-report: no CONFIG.SL2: dates read "
                              "month first (--day-first to change)\r\n"),
            std::string::npos);
}

}  // namespace
}  // namespace stampreport
