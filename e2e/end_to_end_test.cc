// stampin and stampout as the sysop runs them: the built programs started
// as processes, standard output a pipe, on boards in temporary
// directories. Output and activity.log are compared byte for byte.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <set>
#include <ostream>
#include <string>
#include <vector>

#include "testing/fixtures/test_board.h"
#include "testing/runners/host_run.h"
#include "testing/fixtures/test_files.h"
#include "sampleboard/sample_board.h"

namespace {

// The number serves as both owner and group in the chown calls of the diagnostics cases, which
// give a directory or file to the user that the program then runs as.
constexpr uid_t kNobody = 65534;

using test_support::TestBoard;
using test_support::WriteBoardIn;
using test_support::kBannerText;
using test_support::kNoBoardText;
using test_support::kStampInDoneText;
using test_support::kStampOutDoneText;
using test_support::FileExists;
using test_support::MakeReadOnly;
using test_support::ReadText;
using test_support::TempDir;
using test_support::WriteText;

using test_support::Child;
using test_support::ClockNow;
using test_support::Environment;
using test_support::Finish;
using test_support::Outcome;
using test_support::ProgramPath;

// Returns as soon as the process is launched, so that many can be under way together. The outcome,
// with the exit code, comes only from Finish on the returned Child.
Child Start(const std::string& program, const std::string& dir,
            const Environment& extra) {
  test_support::Launch launch;
  launch.program = program;
  launch.dir = dir;
  launch.env = extra;
  return test_support::Start(launch);
}

// With as_other_user (only for root) the program at `path` (a copy that
// nobody reaches) runs as user nobody, for whom the board's files are
// another user's.
Outcome RunProgram(const std::string& program, const std::string& dir,
                   const Environment& extra = {},
                   bool as_other_user = false,
                   const std::string& path = "") {
  test_support::Launch launch;
  launch.program = program;
  launch.dir = dir;
  launch.env = extra;
  launch.as_other_user = as_other_user;
  launch.path = path;
  return test_support::Run(launch);
}

// Every test gets a new object from googletest and so a new temporary directory. The board is
// written there and the programs run there, so the log of one test is never seen by another; a
// test that runs several boards in turn must remove activity.log itself.
class EndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps googletest from running the test body, so an unbuilt program
    // gives this one message instead of a failure for each comparison.
    ASSERT_TRUE(FileExists(ProgramPath("stampin")))
        << "STAMP_BIN_DIR must name the build directory";
  }
  void WriteBoard(const sampleboard::BoardSpec& spec) {
    // ASSERT_TRUE returns from this helper only. The failure is recorded, but the calling test
    // goes on with its next line.
    ASSERT_TRUE(WriteBoardIn(dir_.path(), spec));
  }
  std::string Log() const { return ReadText(dir_.File("activity.log")); }
  // Runs stampout and checks its line against the clock read before and
  // after the run (the minute may turn over while it runs).
  void ExpectStampOutLine(const std::string& before_log,
                          const std::string& stamp) {
    // stampout writes the time of day itself, so the expected line is built from the clock on both
    // sides of the run. With 1259 before and 1300 after, either ending is accepted. A run that
    // crossed two minute changes could match neither.
    const std::string before = ClockNow();
    Outcome out = RunProgram("stampout", dir_.path());
    const std::string after = ClockNow();
    EXPECT_EQ(out.exit_code, 0);
    EXPECT_EQ(out.output, std::string(kBannerText) + kStampOutDoneText);
    EXPECT_EQ(out.errors, "");
    // The comparison covers the whole log: the text from before the run must still stand unchanged
    // in front, with exactly one line added to it.
    const std::string log = Log();
    EXPECT_TRUE(log == before_log + "  " + stamp + " " + before + "\r\n" ||
                log == before_log + "  " + stamp + " " + after + "\r\n")
        << "log: " << log << " clock " << before << " to " << after;
  }

  TempDir dir_;
};

// The order matters: stampin writes the first line and stampout completes the entry below it. Only
// the time in the second line comes from the clock; the date 950614 is fixed by the board, so the
// expected text does not depend on the day the test runs.
TEST_F(EndToEndTest, OneEntryOfTwoLines) {
  WriteBoard(TestBoard({"A 1244"}));
  Outcome in = RunProgram("stampin", dir_.path());
  EXPECT_EQ(in.exit_code, 0);
  EXPECT_EQ(in.output, std::string(kBannerText) + kStampInDoneText);
  EXPECT_EQ(in.errors, "");
  ASSERT_EQ(Log(), "A 950614 0905 14 - Test User\r\n");
  ExpectStampOutLine("A 950614 0905 14 - Test User\r\n", "950614");
}

TEST_F(EndToEndTest, TheDemoBoardWorksAsMadeByItsTool) {
  WriteBoard(sampleboard::DemoBoard());
  Outcome in = RunProgram("stampin", dir_.path());
  EXPECT_EQ(in.exit_code, 0);
  EXPECT_EQ(in.output, std::string(kBannerText) + kStampInDoneText);
  EXPECT_EQ(Log(), "A 950614 0905 14 - Test User\r\n");
}

// One variation of the board and the whole log that stampin must leave for it. The log can be
// compared in full because each case starts in an empty directory.
struct LineCase {
  const char* name;
  // Applied to a test board that has no notes, before the board is written. A case that needs a
  // note must therefore add it here.
  std::function<void(sampleboard::BoardSpec&)> change;
  std::string line;
};

// Tests are listed under the case's name.
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class StampInLineTest : public EndToEndTest,
                        public ::testing::WithParamInterface<LineCase> {};

TEST_P(StampInLineTest, WritesTheLine) {
  sampleboard::BoardSpec spec = TestBoard({});
  GetParam().change(spec);
  WriteBoard(spec);
  Outcome in = RunProgram("stampin", dir_.path());
  EXPECT_EQ(in.exit_code, 0);
  EXPECT_EQ(in.output, std::string(kBannerText) + kStampInDoneText);
  EXPECT_EQ(Log(), GetParam().line);
}

// Gives a change that replaces all the records of the system log with a single logon record of
// Test User. The note is captured by copy, so the function stays valid after the argument is gone.
// Cases that alter more than the note call the result at once, as in WithNote("A 1244")(spec), and
// then make their other changes.
std::function<void(sampleboard::BoardSpec&)> WithNote(std::string note) {
  return [note](sampleboard::BoardSpec& spec) {
    spec.SysLogRecords = {test_support::LogonRecord("Test User",
                                                            note)};
  };
}

// In these cases the note's first character leads the line, and what stands from its fifth
// character on decides the field before the dash. "C 129" gives 9 and "B 12OC" gives OC as they
// are, while 44 comes out as 14 and oc as L after a space. A note too short to have a fifth
// character, or no note at all, gives 14.
INSTANTIATE_TEST_SUITE_P(
    Cases, StampInLineTest,
    ::testing::Values(
        LineCase{"Note44", WithNote("A 1244"),
                 "A 950614 0905 14 - Test User\r\n"},
        LineCase{"NoNote", [](sampleboard::BoardSpec&) {},
                 " 950614 0905 14 - Test User\r\n"},
        LineCase{"NoteOc", WithNote("B 12oc"),
                 "B 950614 0905  L - Test User\r\n"},
        LineCase{"NoteOC", WithNote("B 12OC"),
                 "B 950614 0905 OC - Test User\r\n"},
        LineCase{"FiveCharacterNote", WithNote("C 129"),
                 "C 950614 0905 9 - Test User\r\n"},
        LineCase{"ThreeCharacterNote", WithNote("C 1"),
                 "C 950614 0905 14 - Test User\r\n"},
        LineCase{"DayFirstDates",
                 [](sampleboard::BoardSpec& spec) {
                   WithNote("A 1244")(spec);
                   // Only month and day change places; the year stays in front. June 14 of 95 is
                   // written 950614 without this setting and 951406 with it.
                   spec.DayFirstDates = 1;
                 },
                 "A 951406 0905 14 - Test User\r\n"},
        LineCase{"MonthFirstLateInTheYear",
                 [](sampleboard::BoardSpec& spec) {
                   WithNote("A 1244")(spec);
                   // The numbers after the name are year, month, day, hour and minute. Year 3 must
                   // come out padded as 03, which gives 031225 2359.
                   spec.Users[0] = {"Test User", 3, 12, 25, 23, 59};
                 },
                 "A 031225 2359 14 - Test User\r\n"},
        LineCase{"EmptyName",
                 [](sampleboard::BoardSpec& spec) {
                   WithNote("A 1244")(spec);
                   spec.Users[0].Name = "";
                 },
                 "A 950614 0905 14 - \r\n"},
        LineCase{"NoNodes",
                 [](sampleboard::BoardSpec& spec) {
                   WithNote("A 1244")(spec);
                   // With no nodes the date turns into dashes and the time into zeros, while the
                   // note and the name are still written. Compare the missing user file further
                   // down, where the name is lost as well.
                   spec.NodeCount = 0;
                   spec.NodeNumber = 0;
                 },
                 "A ------ 0000 14 - Test User\r\n"}),
    [](const ::testing::TestParamInfo<LineCase>& param) {
      // googletest builds the test's name from this text, so each name must be unique within the
      // suite and hold only letters, digits and underscores.
      return std::string(param.param.name);
    });

// ---- Long system logs ------------------------------------------------------

// A system log of `records` records: other callers' activity, older notes
// of this caller at record 10 and at record 32,767 (when there is one),
// and the newest record the note "C 129".
std::vector<sampleboard::SysLogRecordBytes> LongLog(int records) {
  using test_support::LogonRecord;
  // Every record starts as Jane's, and the caller's few notes are then set over them. The index 10
  // below needs a log of at least 11 records.
  std::vector<sampleboard::SysLogRecordBytes> log(
      static_cast<size_t>(records), LogonRecord("Jane", "Read mail", 'M'));
  log[10] = LogonRecord("Test User", "A 1244");
  // Indexes count from 0, so in a log of exactly 32,768 records index 32,767 is the newest record
  // itself and gets its note from the line below. In the longer logs this is an older note: a
  // search that stopped at the 16-bit limit would find it and write a line that begins with B.
  if (records > 32768) log[32767] = LogonRecord("Test User", "B 12oc");
  log.back() = LogonRecord("Test User", "C 129");
  return log;
}

TEST_F(EndToEndTest, LogsPast32767RecordsGiveTheNoteOfTheNewestRecord) {
  const std::string line = "C 950614 0905 9 - Test User\r\n";
  // The sizes are picked for what a count kept in 16 bits would make of them: 32,768 and 40,000
  // turn negative, 65,536 becomes 0 and 70,000 becomes 4,464. The first three would find no note,
  // and the last would find the old one at record 10, so each mistake shows in the line.
  for (int records : {32768, 40000, 65536, 70000}) {
    // The elements are spelt as int16_t so that the list's type, and with it the type of nodes, is
    // int16_t rather than int.
    for (int16_t nodes : {int16_t{1}, int16_t{2}}) {
      SCOPED_TRACE(std::to_string(records) + " records, " +
                   std::to_string(nodes) + " nodes");
      // The programs append, so a log left from the previous pass would put its lines in front of
      // the expected one. On the first pass there is nothing to remove and remove fails; the
      // second half of the condition accepts that, while a file that could not be deleted still
      // stops the test.
      ASSERT_TRUE(std::remove(dir_.File("activity.log").c_str()) == 0 ||
                  !FileExists(dir_.File("activity.log")));
      sampleboard::BoardSpec spec = TestBoard({});
      spec.NodeCount = nodes;
      spec.SysLogRecords = LongLog(records);
      WriteBoard(spec);
      // Taken after the board is written and before either program runs, so that the comparison at
      // the end of the pass shows that neither of them changed the system log.
      const std::string syslog = ReadText(dir_.File("SYSLOG.DBF"));
      Outcome in = RunProgram("stampin", dir_.path());
      EXPECT_EQ(in.exit_code, 0);
      EXPECT_EQ(in.output, std::string(kBannerText) + kStampInDoneText);
      EXPECT_EQ(Log(), line);
      ExpectStampOutLine(line, "950614");
      EXPECT_EQ(ReadText(dir_.File("SYSLOG.DBF")), syslog);
    }
  }
}

TEST_F(EndToEndTest, DamagedAndNegativeCountsOfTheSystemLog) {
  struct CountCase {
    uint32_t count;
    const char* line;
  };
  // The count field is read as a signed 32-bit number: 0xFFFFFFFF is -1, and 0x80010002 is
  // negative because its top bit is set. The low 16 bits of the latter are 2, so a reader that
  // dropped the upper half would search two records and answer with the note "B 12oc".
  const CountCase cases[] = {
      // Far beyond the three records: the last of them, at once.
      {2000000000u, "C 950614 0905 9 - Test User\r\n"},
      {70000u, "C 950614 0905 9 - Test User\r\n"},
      // Negative: no record is searched, no note.
      {0xFFFFFFFFu, " 950614 0905 14 - Test User\r\n"},
      {0x80010002u, " 950614 0905 14 - Test User\r\n"},
  };
  for (const CountCase& c : cases) {
    SCOPED_TRACE("count " + std::to_string(c.count));
    ASSERT_TRUE(std::remove(dir_.File("activity.log").c_str()) == 0 ||
                !FileExists(dir_.File("activity.log")));
    // The board is written first, with three real records, and the count is then overwritten in
    // the finished file. In the other order the board would bring back a matching count.
    WriteBoard(TestBoard({"A 1244", "B 12oc", "C 129"}));
    ASSERT_TRUE(test_support::SetSysLogCount(dir_.File("SYSLOG.DBF"),
                                             c.count));
    Outcome in = RunProgram("stampin", dir_.path());
    EXPECT_EQ(in.exit_code, 0);
    EXPECT_EQ(in.output, std::string(kBannerText) + kStampInDoneText);
    EXPECT_EQ(Log(), c.line);
  }
}

TEST_F(EndToEndTest, CtrlZAtTheEndIsReplacedAndAnEarlierOneStays) {
  WriteBoard(TestBoard({"A 1244"}));
  const std::string line = "A 950614 0905 14 - Test User\r\n";
  // The Ctrl-Z is the last byte here. It must disappear and the new line must take its place
  // directly after the old text.
  ASSERT_TRUE(WriteText(dir_.File("activity.log"), "old\r\n\x1A"));
  EXPECT_EQ(RunProgram("stampin", dir_.path()).exit_code, 0);
  EXPECT_EQ(Log(), "old\r\n" + line);

  // Now the Ctrl-Z is the 200th byte from the end, with text behind it. It must not be taken for
  // the end of the file: all 205 bytes stay, and the new line follows the last x without a line
  // break between them.
  const std::string early = "old\r\n\x1A" + std::string(199, 'x');
  ASSERT_TRUE(WriteText(dir_.File("activity.log"), early));
  EXPECT_EQ(RunProgram("stampin", dir_.path()).exit_code, 0);
  EXPECT_EQ(Log(), early + line);
}

TEST_F(EndToEndTest, ReadOnlyLogEndsWithRuntimeError5) {
  WriteBoard(TestBoard({"A 1244"}));
  ASSERT_TRUE(WriteText(dir_.File("activity.log"), "old\r\n"));
  // The programs go by the owner-write permission bit, as the ConfigReadOnly diagnostics case
  // shows, so the run is refused even for root, whom the system itself would let write.
  ASSERT_TRUE(MakeReadOnly(dir_.File("activity.log")));
  for (const char* program : {"stampin", "stampout"}) {
    Outcome out = RunProgram(program, dir_.path());
    EXPECT_EQ(out.exit_code, 5) << program;
    EXPECT_EQ(out.output, std::string(kBannerText) +
                              "Runtime error 5 at open activity.log.\r\n")
        << program;
  }
  // Read once after both programs, which shows that neither added to the log before it gave up.
  EXPECT_EQ(Log(), "old\r\n");
}

TEST_F(EndToEndTest, DirectoryNamedActivityLogEndsWithCode5) {
  WriteBoard(TestBoard({"A 1244"}));
  // Something that is not a file holds the log's name. The message then speaks of create, where
  // the read-only log in the test above gives open.
  ASSERT_EQ(mkdir(dir_.File("activity.log").c_str(), 0755), 0);
  Outcome out = RunProgram("stampin", dir_.path());
  EXPECT_EQ(out.exit_code, 5);
  EXPECT_EQ(out.output, std::string(kBannerText) +
                            "Runtime error 5 at create activity.log.\r\n");
}

TEST_F(EndToEndTest, MissingSysLogInTheCurrentDirectory) {
  TempDir data;
  sampleboard::BoardSpec spec = TestBoard({"A 1244"});
  // The data, and with it the board's SYSLOG.DBF, goes to a directory of its own, while CONFIG.SL2
  // stays where the programs run. The board itself is therefore found, and only the look for
  // syslog.dbf in the current directory fails.
  spec.DataPath = data.path() + "/";
  ASSERT_TRUE(sampleboard::WriteBoard(dir_.path(), data.path(), spec));
  for (const char* program : {"stampin", "stampout"}) {
    Outcome out = RunProgram(program, dir_.path());
    EXPECT_EQ(out.exit_code, 0) << program;
    EXPECT_EQ(out.output,
              std::string(kBannerText) +
                  "I could not find SYSLOG.DBF are you in the slbbs "
                  "directory?\r\n")
        << program;
  }
  // The log is made before the test for syslog.dbf, and stays empty.
  EXPECT_TRUE(FileExists(dir_.File("activity.log")));
  // stampin makes the log and stampout finds it already there; neither may write a line before it
  // gives up.
  EXPECT_EQ(Log(), "");
}

TEST_F(EndToEndTest, MissingBoardGivesTheThreeLines) {
  for (const char* program : {"stampin", "stampout"}) {
    Outcome out = RunProgram(program, dir_.path());
    EXPECT_EQ(out.exit_code, 0) << program;
    EXPECT_EQ(out.output, kNoBoardText) << program;
  }
  // Without a board the programs end before they reach the log, unlike the case of the missing
  // SYSLOG.DBF above, where an empty log is left behind.
  EXPECT_FALSE(FileExists(dir_.File("activity.log")));
}

TEST_F(EndToEndTest, VersionMismatchEndsWithCode1) {
  const std::string message =
      "Version mismatch -- Please run CONFIG program\r\n";
  sampleboard::BoardSpec spec = TestBoard({"A 1244"});
  // One below the lowest version that is accepted, 200.
  spec.ConfigVersion = 199;
  WriteBoard(spec);
  Outcome out = RunProgram("stampin", dir_.path());
  EXPECT_EQ(out.exit_code, 1);
  EXPECT_EQ(out.output, message);

  // This file has a valid version and the wrong length. It replaces the one with version 199, so
  // the second run meets only the length fault and still ends with the same message and code.
  std::vector<uint8_t> config = sampleboard::ConfigFileBytes(TestBoard({}));
  config.push_back(0);  // one byte too long
  ASSERT_TRUE(sampleboard::WriteFileBytes(dir_.File("CONFIG.SL2"), config));
  out = RunProgram("stampout", dir_.path());
  EXPECT_EQ(out.exit_code, 1);
  EXPECT_EQ(out.output, message);
  EXPECT_FALSE(FileExists(dir_.File("activity.log")));
}

TEST_F(EndToEndTest, MissingUserFileEndsNormallyThenReportsCode2) {
  WriteBoard(TestBoard({"A 1244"}));
  // The user file is not needed to find the board, so both programs still write their lines and
  // print their closing text. The error code is added after that, and the exit code stays 0.
  ASSERT_EQ(std::remove(dir_.File("USER.SL2").c_str()), 0);
  Outcome in = RunProgram("stampin", dir_.path());
  EXPECT_EQ(in.exit_code, 0);
  EXPECT_EQ(in.output,
            std::string(kBannerText) + kStampInDoneText +
                "I/O Error Code = 2\r\n");
  Outcome out = RunProgram("stampout", dir_.path());
  EXPECT_EQ(out.exit_code, 0);
  EXPECT_EQ(out.output,
            std::string(kBannerText) + kStampOutDoneText +
                "I/O Error Code = 2\r\n");
  const std::string log = Log();
  // 21 is the length of stampin's line, with dashes for the date and no name, and 15 that of
  // stampout's. This has to be an ASSERT, since substr below throws when the log is shorter than
  // its start position.
  ASSERT_EQ(log.size(), 21u + 15u) << log;
  EXPECT_EQ(log.substr(0, 21), "A ------ 0000 14 - \r\n");
  // The comparison stops after nine characters because the four digits that follow are the time
  // from the clock.
  EXPECT_EQ(log.substr(21, 9), "  ------ ");
}

TEST_F(EndToEndTest, BoardOnADosDriveFoundThroughSlbbs) {
  // C: is <tmp>/c; the board is C:\BBS with its data in C:\BBS\DATA\;
  // the host directories are spelt in another case than the paths.
  TempDir drive;
  const std::string board = drive.path() + "/Bbs";
  const std::string data = board + "/data";
  sampleboard::BoardSpec spec = TestBoard({"A 1244"});
  spec.DataPath = "C:\\BBS\\DATA\\";
  ASSERT_TRUE(sampleboard::WriteBoard(board, data, spec));
  // The programs run in a directory of their own with a syslog.dbf.
  ASSERT_TRUE(WriteText(dir_.File("syslog.dbf"), ""));
  const Environment env = {{"SLBBS", "C:\\BBS"},
                           {"DOS_DRIVE_C", drive.path()}};
  Outcome in = RunProgram("stampin", dir_.path(), env);
  EXPECT_EQ(in.exit_code, 0);
  EXPECT_EQ(in.output, std::string(kBannerText) + kStampInDoneText);
  // Not finding CONFIG.SL2 here before SLBBS is no fault.
  EXPECT_EQ(in.errors, "");
  EXPECT_EQ(Log(), "A 950614 0905 14 - Test User\r\n");

  // Without the drive variable C: is not there: no board.
  Outcome no_drive = RunProgram("stampin", dir_.path(), {{"SLBBS", "C:\\BBS"}});
  EXPECT_EQ(no_drive.exit_code, 0);
  EXPECT_EQ(no_drive.output, kNoBoardText);
}

TEST_F(EndToEndTest, BoardInTheCurrentDirectoryWithDataOnADrive) {
  // CONFIG.SL2 is found in the current directory without SLBBS, and only its data path leads to
  // the drive. The syslog.dbf beside it is empty, so the L in the expected line can only come from
  // the log on the drive.
  TempDir drive;
  sampleboard::BoardSpec spec = TestBoard({"B 12oc"});
  spec.DataPath = "C:\\BBS\\DATA\\";
  ASSERT_TRUE(sampleboard::WriteBoard(dir_.path(), drive.path() + "/BBS/DATA",
                                      spec));
  ASSERT_TRUE(WriteText(dir_.File("syslog.dbf"), ""));
  Outcome in =
      RunProgram("stampin", dir_.path(), {{"DOS_DRIVE_C", drive.path()}});
  EXPECT_EQ(in.exit_code, 0);
  EXPECT_EQ(in.output, std::string(kBannerText) + kStampInDoneText);
  EXPECT_EQ(Log(), "B 950614 0905  L - Test User\r\n");
}

TEST_F(EndToEndTest, ManyNodesAtOnceLoseNoLine) {
  WriteBoard(TestBoard({"A 1244"}));
  constexpr int kRunsEach = 40;
  std::vector<Child> children;
  // All 80 processes are started before the first is waited for, so that they compete for the same
  // log. Waiting inside this loop would run them one after another and test nothing about their
  // sharing.
  for (int i = 0; i < kRunsEach; ++i) {
    children.push_back(Start("stampin", dir_.path(), {}));
    children.push_back(Start("stampout", dir_.path(), {}));
  }
  int ended_well = 0;
  std::set<int> codes;
  for (const Child& child : children) {
    ASSERT_GT(child.pid, 0);
    // Waits in the order of starting, which need not be the order in which they end. That is
    // enough, because the log is read only after the last one has finished.
    Outcome outcome = Finish(child);
    codes.insert(outcome.exit_code);
    if (outcome.exit_code == 0) ++ended_well;
  }
  const std::string log = Log();
  const std::string in_line = "A 950614 0905 14 - Test User\r\n";
  int lines = 0;
  int in_lines = 0;
  size_t start = 0;
  // Cuts the log at each line end and accepts only the two complete forms. Two lines mixed into
  // each other match neither, and text without a line end stops the test.
  while (start < log.size()) {
    size_t end = log.find("\r\n", start);
    ASSERT_NE(end, std::string::npos) << "unfinished line at " << start;
    const std::string line = log.substr(start, end + 2 - start);
    const bool whole_in = line == in_line;
    // Only the time may vary in stampout's line. In "  950614 1305\r\n" the digits fill positions
    // 9 to 12, so the first other character from 9 on is the carriage return at 13.
    const bool whole_out = line.size() == 15 &&
                           line.compare(0, 9, "  950614 ") == 0 &&
                           line.find_first_not_of("0123456789", 9) == 13;
    EXPECT_TRUE(whole_in || whole_out) << "broken line: " << line;
    if (whole_in) ++in_lines;
    ++lines;
    start = end + 2;
  }
  // A line written over another one would make this count too small. Together with the two checks
  // below it means 80 lines, 40 from each program.
  EXPECT_EQ(lines, ended_well);
  EXPECT_EQ(codes, std::set<int>{0}) << "every run should get its turn";
  EXPECT_EQ(in_lines, kRunsEach);
}

// ---- Diagnostics on standard error ---------------------------------------

// Where a diagnostics case runs: `run` is the directory the program runs
// in, `drive` a second directory (a drive or a data directory).
struct DiagnosticsBoard {
  std::string run;
  std::string drive;
  Environment env;
  bool as_other_user = false;
};

// The board is prepared by make, which also sets the environment and the user for the run. The
// exit code and standard output must match exactly; of standard error only the number of lines and
// the listed parts are fixed, so the rest of the wording may change.
struct DiagnosticsCase {
  const char* name;
  std::function<void(DiagnosticsBoard&)> make;
  const char* program;
  int exit_code;
  std::string output;
  // Every one of these is in the one line that standard error holds for
  // each entry; "{run}" and "{drive}" stand for the directories.
  std::vector<std::vector<std::string>> lines;
};

void PrintTo(const DiagnosticsCase& c, std::ostream* os) { *os << c.name; }

std::string Expand(std::string text, const DiagnosticsBoard& board) {
  // The type is spelt out for the first pair only, but it cannot be left out there: a list made of
  // nothing but nested braces has no type that the loop could deduce.
  for (const auto& [mark, value] :
       {std::pair<std::string, std::string>{"{run}", board.run},
        {"{drive}", board.drive}}) {
    // The search goes on behind the inserted text, so a path that held the mark itself would not
    // be expanded again without end. With run as /tmp/a, "{run}/CONFIG.SL2" becomes
    // "/tmp/a/CONFIG.SL2" and the search resumes at position 6.
    for (size_t at = text.find(mark); at != std::string::npos;
         at = text.find(mark, at + value.size())) {
      text.replace(at, mark.size(), value);
    }
  }
  return text;
}

class DiagnosticsTest : public EndToEndTest,
                        public ::testing::WithParamInterface<DiagnosticsCase> {
 protected:
  TempDir drive_;
  TempDir programs_;  // the copy of the program that nobody runs
};

// A free function, because the make functions have no fixture at hand. A failed ASSERT leaves only
// this function, and the test body learns of it through HasFatalFailure.
void WriteIn(const std::string& dir, const sampleboard::BoardSpec& spec) {
  ASSERT_TRUE(WriteBoardIn(dir, spec));
}

// A board whose CONFIG.SL2 is in the run directory and whose data is in
// C:\BBS\DATA\ on the drive directory.
void BoardWithDataOnDrive(DiagnosticsBoard& board) {
  // Leaves the environment alone: C: leads nowhere until a case sets DOS_DRIVE_C, and the cases
  // differ in just that. The empty syslog.dbf meets the check made in the run directory.
  sampleboard::BoardSpec spec = TestBoard({"A 1244"});
  spec.DataPath = "C:\\BBS\\DATA\\";
  ASSERT_TRUE(sampleboard::WriteBoard(board.run, board.drive + "/BBS/DATA",
                                      spec));
  ASSERT_TRUE(WriteText(board.run + "/syslog.dbf", ""));
}

// The board's files made another user's: run as nobody when the tests
// run as root (root reads every file), else readable by nobody at all.
void FilesOfAnotherUser(DiagnosticsBoard& board,
                        const std::vector<std::string>& names) {
  // Root's 0600 shuts out nobody, as whom the program then runs. For an ordinary user 0200 takes
  // away reading but keeps the owner-write bit, so the program meets "Permission denied" and not
  // its own read-only refusal.
  for (const std::string& name : names) {
    ASSERT_EQ(chmod((board.run + "/" + name).c_str(),
                    geteuid() == 0 ? 0600 : 0200),
              0);
  }
  if (geteuid() == 0) {
    // nobody's own directory: one that every user may write is refused.
    ASSERT_EQ(chown(board.run.c_str(), kNobody, kNobody), 0);
    board.as_other_user = true;
  }
}

const std::string kReadFailureText =
    std::string(kBannerText) + "READ Error 100 on file USER.SL2\r\n" +
    "I/O Error Code = 100\r\n" +
    "This error usually indicates that a data file is corrupt. If the "
    "error occured\r\n"
    "on a message subboard or file area, use the CONFIG program to repair "
    "the area.\r\n"
    "If it occured on the User or Alias file, run User/Balance. If you "
    "cannot\r\n"
    "resolve the problem, try restoring the affected files from your last "
    "backup.\r\n\r\n";

TEST_P(DiagnosticsTest, StandardErrorNamesThePathAndTheReason) {
  const DiagnosticsCase& c = GetParam();
  DiagnosticsBoard board{dir_.path(), drive_.path(), {}, false};
  c.make(board);
  // The ASSERTs inside make end only make itself. Without this check the program would run on a
  // half-made board and add misleading failures.
  if (HasFatalFailure()) return;
  std::string program;
  if (board.as_other_user) {
    // nobody must reach the directories on the way, and the program;
    // the run's directory is nobody's own.
    ASSERT_EQ(chown(dir_.path().c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(chmod(dir_.path().c_str(), 0755), 0);
    ASSERT_EQ(chmod(drive_.path().c_str(), 0755), 0);
    std::string why;
    // The copy's path goes into program, which stays empty for the cases that run as the same
    // user. Where no usable copy can be made the case is skipped with the reason, since that says
    // nothing about the program.
    if (!test_support::CopyForOtherUser(ProgramPath(c.program),
                                        programs_.path(), &program, &why)) {
      GTEST_SKIP() << why;
    }
  }
  Outcome out = RunProgram(c.program, board.run, board.env,
                           board.as_other_user, program);
  EXPECT_EQ(out.exit_code, c.exit_code);
  EXPECT_EQ(out.output, c.output);
  std::vector<std::string> lines;
  for (size_t start = 0; start < out.errors.size();) {
    size_t end = out.errors.find('\n', start);
    ASSERT_NE(end, std::string::npos) << "unfinished line: " << out.errors;
    lines.push_back(out.errors.substr(start, end - start));
    start = end + 1;
  }
  // Has to be fatal: the loop below uses the same index for both lists.
  ASSERT_EQ(lines.size(), c.lines.size()) << out.errors;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string prefix = std::string(c.program) + ": ";
    EXPECT_EQ(lines[i].compare(0, prefix.size(), prefix), 0) << lines[i];
    // The parts are looked for one by one, so neither their order nor the text between them is
    // checked.
    for (const std::string& part : c.lines[i]) {
      EXPECT_NE(lines[i].find(Expand(part, board)), std::string::npos)
          << "'" << Expand(part, board) << "' not in: " << lines[i];
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, DiagnosticsTest,
    ::testing::Values(
        DiagnosticsCase{
            "DriveVariableNotSet",
            [](DiagnosticsBoard& b) {
              BoardWithDataOnDrive(b);
              b.env = {{"SLBBS", "C:\\BBS"}};
              // With CONFIG.SL2 gone from the run directory the search moves on to SLBBS, and
              // there C: cannot be turned into a host path. The two lines follow the order of that
              // search.
              ASSERT_EQ(std::remove((b.run + "/CONFIG.SL2").c_str()), 0);
            },
            "stampin", 0, kNoBoardText,
            {{"CONFIG.SL2: {run}/CONFIG.SL2: No such file or directory"},
             {"C:\\BBS\\CONFIG.SL2: no host path: DOS_DRIVE_C is not set"}}},
        DiagnosticsCase{
            "DriveVariableWrong",
            [](DiagnosticsBoard& b) {
              BoardWithDataOnDrive(b);
              b.env = {{"DOS_DRIVE_C", b.drive + "/nowhere"}};
            },
            "stampout", 0, kNoBoardText,
            {{"C:\\BBS\\DATA\\NODES.SL2: no host path: DOS_DRIVE_C=" +
              std::string("{drive}/nowhere: No such file or directory")},
             {"NODES.SL2: {run}/NODES.SL2: No such file or directory"}}},
        DiagnosticsCase{
            "DataDirectoryMissingOnTheDrive",
            [](DiagnosticsBoard& b) {
              BoardWithDataOnDrive(b);
              // The drive is set too deep, so C:\BBS\DATA is looked for below {drive}/BBS/DATA.
              // The message names the first directory that is missing there, the second BBS, and
              // not the file.
              b.env = {{"DOS_DRIVE_C", b.drive + "/BBS/DATA"}};
            },
            "stampin", 0, kNoBoardText,
            {{"C:\\BBS\\DATA\\NODES.SL2: {drive}/BBS/DATA/BBS: ",
              "directory on the way: No such file or directory"},
             {"NODES.SL2: {run}/NODES.SL2: No such file or directory"}}},
        DiagnosticsCase{
            "ConfigReadOnly",
            [](DiagnosticsBoard& b) {
              WriteIn(b.run, TestBoard({"A 1244"}));
              ASSERT_TRUE(MakeReadOnly(b.run + "/CONFIG.SL2"));
            },
            "stampin", 0, kNoBoardText,
            {{"CONFIG.SL2: {run}/CONFIG.SL2: read-only: its owner-write "
              "permission bit is clear"}}},
        DiagnosticsCase{
            "NodesMissing",
            [](DiagnosticsBoard& b) {
              WriteIn(b.run, TestBoard({"A 1244"}));
              ASSERT_EQ(std::remove((b.run + "/NODES.SL2").c_str()), 0);
            },
            "stampout", 0, kNoBoardText,
            {{"NODES.SL2: {run}/NODES.SL2: No such file or directory"}}},
        DiagnosticsCase{
            "FilesOfAnotherUser",
            [](DiagnosticsBoard& b) {
              WriteIn(b.run, TestBoard({"A 1244"}));
              // Both files are closed to the program, yet one line is expected: the run ends at
              // CONFIG.SL2 and never comes to NODES.SL2.
              FilesOfAnotherUser(b, {"CONFIG.SL2", "NODES.SL2"});
            },
            "stampin", 0, kNoBoardText,
            {{"CONFIG.SL2: {run}/CONFIG.SL2: Permission denied"}}},
        DiagnosticsCase{
            "DataDirectoryNotSearchable",
            [](DiagnosticsBoard& b) {
              sampleboard::BoardSpec spec = TestBoard({"A 1244"});
              spec.DataPath = b.drive + "/data/";
              ASSERT_TRUE(
                  sampleboard::WriteBoard(b.run, b.drive + "/data", spec));
              // nobody's own: one that every user may write is not read.
              ASSERT_EQ(chown((b.run + "/CONFIG.SL2").c_str(), kNobody,
                              kNobody),
                        0);
              // Without search permission for the user that runs.
              ASSERT_EQ(chmod((b.drive + "/data").c_str(),
                              geteuid() == 0 ? 0700 : 0600),
                        0);
              // The test body gives nobody the run directory and opens the drive directory to all,
              // which leaves the data directory as the only barrier on the way.
              b.as_other_user = geteuid() == 0;
            },
            "stampin", 0, kNoBoardText,
            {{"{drive}/data/NODES.SL2: {drive}/data/NODES.SL2: "
              "Permission denied"},
             {"NODES.SL2: {run}/NODES.SL2: No such file or directory"}}},
        DiagnosticsCase{
            "SlbbsOf68Characters",
            [](DiagnosticsBoard& b) {
              // A board directory whose name makes SLBBS 68 characters.
              std::string board = b.drive + "/";
              // Fills the name up to exactly 68 characters, whatever the length of the temporary
              // path. The cut to 60 must still leave the five b's that are expected below, so the
              // drive's path may have at most 54 characters.
              board += std::string(68 - board.size(), 'b');
              ASSERT_EQ(board.size(), 68u);
              WriteIn(board, TestBoard({"A 1244"}));
              ASSERT_TRUE(WriteText(b.run + "/syslog.dbf", ""));
              b.env = {{"SLBBS", board}};
            },
            "stampin", 0, kNoBoardText,
            {{"CONFIG.SL2: {run}/CONFIG.SL2: No such file or directory"},
             {"\\CONFIG.SL2: {drive}/bbbbb", "No such file or directory",
              "SLBBS is cut to its first 60 characters"}}},
        DiagnosticsCase{
            "VersionBelow200",
            [](DiagnosticsBoard& b) {
              sampleboard::BoardSpec spec = TestBoard({"A 1244"});
              spec.ConfigVersion = 199;
              WriteIn(b.run, spec);
            },
            "stampin", 1, "Version mismatch -- Please run CONFIG program\r\n",
            {{"CONFIG.SL2: {run}/CONFIG.SL2: version 199; at least 200 is "
              "needed"}}},
        DiagnosticsCase{
            "ConfigOneByteLong",
            [](DiagnosticsBoard& b) {
              WriteIn(b.run, TestBoard({"A 1244"}));
              std::vector<uint8_t> config =
                  sampleboard::ConfigFileBytes(TestBoard({}));
              // Makes 6858 bytes into the 6859 that the message reports.
              config.push_back(0);
              ASSERT_TRUE(sampleboard::WriteFileBytes(
                  b.run + "/CONFIG.SL2", config));
            },
            "stampout", 1, "Version mismatch -- Please run CONFIG program\r\n",
            {{"CONFIG.SL2: {run}/CONFIG.SL2: 6859 bytes long; a CONFIG.SL2 "
              "is 6858 bytes"}}},
        DiagnosticsCase{
            "ReadErrorOnAShortUserFile",
            [](DiagnosticsBoard& b) {
              WriteIn(b.run, TestBoard({"A 1244"}));
              // The file exists but ends inside the data that is read. That ends the run with code
              // 2 and the long text, whereas a missing user file, in the next case, still lets the
              // program finish with 0.
              ASSERT_EQ(truncate((b.run + "/USER.SL2").c_str(), 100), 0);
            },
            "stampin", 2, kReadFailureText,
            {{"USER.SL2: {run}/USER.SL2: the file ends before the bytes "
              "that were read (it is 100 bytes long)"}}},
        DiagnosticsCase{
            "UserFileMissing",
            [](DiagnosticsBoard& b) {
              WriteIn(b.run, TestBoard({"A 1244"}));
              ASSERT_EQ(std::remove((b.run + "/USER.SL2").c_str()), 0);
            },
            "stampout", 0,
            std::string(kBannerText) + kStampOutDoneText +
                "I/O Error Code = 2\r\n",
            {{"USER.SL2: {run}/USER.SL2: No such file or directory"}}},
        DiagnosticsCase{
            "NoSyslogDbfWhereTheProgramRuns",
            [](DiagnosticsBoard& b) {
              sampleboard::BoardSpec spec = TestBoard({"A 1244"});
              // The board's SYSLOG.DBF lies in the data directory and can be found there, but the
              // programs also want one where they run, and the second expected part says so.
              spec.DataPath = b.drive + "/";
              ASSERT_TRUE(sampleboard::WriteBoard(b.run, b.drive, spec));
            },
            "stampin", 0,
            std::string(kBannerText) +
                "I could not find SYSLOG.DBF are you in the slbbs "
                "directory?\r\n",
            {{"syslog.dbf: {run}/syslog.dbf: No such file or directory",
              "it must be in the directory the programs run in"}}},
        DiagnosticsCase{
            "ActivityLogReadOnly",
            [](DiagnosticsBoard& b) {
              WriteIn(b.run, TestBoard({"A 1244"}));
              // The log must exist before it can be made read-only; without it the program would
              // create one and meet no fault.
              ASSERT_TRUE(WriteText(b.run + "/activity.log", ""));
              ASSERT_TRUE(MakeReadOnly(b.run + "/activity.log"));
            },
            "stampin", 5,
            std::string(kBannerText) +
                "Runtime error 5 at open activity.log.\r\n",
            {{"activity.log: {run}/activity.log: read-only"}}}),
    [](const ::testing::TestParamInfo<DiagnosticsCase>& param) {
      return std::string(param.param.name);
    });

}  // namespace
