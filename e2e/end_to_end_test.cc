// stampin and stampout as the sysop runs them: the built programs started
// as processes, standard output a pipe, on boards in temporary
// directories. Output and activity.log are compared byte for byte.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <map>
#include <set>
#include <ostream>
#include <string>
#include <vector>

#include "activitylog/test_board.h"
#include "platform/testing/test_files.h"
#include "sampleboard/sample_board.h"

extern char** environ;

namespace {

using activitylog_testing::TestBoard;
using activitylog_testing::WriteBoardIn;
using activitylog_testing::kBannerText;
using activitylog_testing::kNoBoardText;
using activitylog_testing::kStampInDoneText;
using activitylog_testing::kStampOutDoneText;
using test_files::FileExists;
using test_files::MakeReadOnly;
using test_files::ReadText;
using test_files::TempDir;
using test_files::WriteText;

std::string ProgramPath(const std::string& name) {
  const char* dir = std::getenv("STAMP_BIN_DIR");
  return std::string(dir != nullptr ? dir : ".") + "/" + name + "/" + name;
}

using Environment = std::map<std::string, std::string>;

// The test's own environment without the variables that steer the
// programs, plus the given ones.
std::vector<std::string> ChildEnvironment(const Environment& extra) {
  std::vector<std::string> result;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry = *e;
    std::string name = entry.substr(0, entry.find('='));
    if (name == "NO_COLOR" || name == "SLBBS" ||
        name.rfind("DOS_DRIVE_", 0) == 0) {
      continue;
    }
    result.push_back(entry);
  }
  for (const auto& [name, value] : extra) result.push_back(name + "=" + value);
  return result;
}

struct Child {
  pid_t pid = -1;
  int output = -1;  // read end of the child's standard output
};

struct Outcome {
  int exit_code = -1;  // -1: did not exit normally
  std::string output;
};

Child Start(const std::string& program, const std::string& dir,
            const Environment& extra) {
  const std::string path = ProgramPath(program);
  std::vector<std::string> env = ChildEnvironment(extra);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  int fds[2];
  if (pipe(fds) != 0) return {};
  pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], STDOUT_FILENO);
    close(fds[0]);
    close(fds[1]);
    if (chdir(dir.c_str()) != 0) _exit(126);
    char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
    execve(path.c_str(), argv, envp.data());
    _exit(127);
  }
  close(fds[1]);
  return {pid, fds[0]};
}

Outcome Finish(const Child& child) {
  Outcome outcome;
  char buffer[4096];
  ssize_t n;
  while ((n = read(child.output, buffer, sizeof buffer)) > 0) {
    outcome.output.append(buffer, static_cast<size_t>(n));
  }
  close(child.output);
  int status = 0;
  if (waitpid(child.pid, &status, 0) == child.pid && WIFEXITED(status)) {
    outcome.exit_code = WEXITSTATUS(status);
  }
  return outcome;
}

Outcome RunProgram(const std::string& program, const std::string& dir,
            const Environment& extra = {}) {
  return Finish(Start(program, dir, extra));
}

// "HHMM" of the local time now.
std::string ClockNow() {
  std::time_t now = std::time(nullptr);
  std::tm local;
  localtime_r(&now, &local);
  char text[8];
  std::snprintf(text, sizeof text, "%02d%02d", local.tm_hour, local.tm_min);
  return text;
}

class EndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(FileExists(ProgramPath("stampin")))
        << "STAMP_BIN_DIR must name the build directory";
  }
  void WriteBoard(const sampleboard::BoardSpec& spec) {
    ASSERT_TRUE(WriteBoardIn(dir_.path(), spec));
  }
  std::string Log() const { return ReadText(dir_.File("activity.log")); }
  // Runs stampout and checks its line against the clock read before and
  // after the run (the minute may turn over while it runs).
  void ExpectStampOutLine(const std::string& before_log,
                          const std::string& stamp) {
    const std::string before = ClockNow();
    Outcome out = RunProgram("stampout", dir_.path());
    const std::string after = ClockNow();
    EXPECT_EQ(out.exit_code, 0);
    EXPECT_EQ(out.output, std::string(kBannerText) + kStampOutDoneText);
    const std::string log = Log();
    EXPECT_TRUE(log == before_log + "  " + stamp + " " + before + "\r\n" ||
                log == before_log + "  " + stamp + " " + after + "\r\n")
        << "log: " << log << " clock " << before << " to " << after;
  }

  TempDir dir_;
};

TEST_F(EndToEndTest, OneEntryOfTwoLines) {
  WriteBoard(TestBoard({"A 1244"}));
  Outcome in = RunProgram("stampin", dir_.path());
  EXPECT_EQ(in.exit_code, 0);
  EXPECT_EQ(in.output, std::string(kBannerText) + kStampInDoneText);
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

struct LineCase {
  const char* name;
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

std::function<void(sampleboard::BoardSpec&)> WithNote(std::string note) {
  return [note](sampleboard::BoardSpec& spec) {
    spec.syslog_records = {activitylog_testing::LogonRecord("Test User",
                                                            note)};
  };
}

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
                   spec.day_first_dates = 1;
                 },
                 "A 951406 0905 14 - Test User\r\n"},
        LineCase{"MonthFirstLateInTheYear",
                 [](sampleboard::BoardSpec& spec) {
                   WithNote("A 1244")(spec);
                   spec.users[0] = {"Test User", 3, 12, 25, 23, 59};
                 },
                 "A 031225 2359 14 - Test User\r\n"},
        LineCase{"EmptyName",
                 [](sampleboard::BoardSpec& spec) {
                   WithNote("A 1244")(spec);
                   spec.users[0].name = "";
                 },
                 "A 950614 0905 14 - \r\n"},
        LineCase{"NoNodes",
                 [](sampleboard::BoardSpec& spec) {
                   WithNote("A 1244")(spec);
                   spec.node_count = 0;
                   spec.node_number = 0;
                 },
                 "A ------ 0000 14 - Test User\r\n"}),
    [](const ::testing::TestParamInfo<LineCase>& param) {
      return std::string(param.param.name);
    });

// ---- Long system logs ------------------------------------------------------

// A system log of `records` records: other callers' activity, older notes
// of this caller at record 10 and at record 32,767 (when there is one),
// and the newest record the note "C 129".
std::vector<sampleboard::SysLogRecordBytes> LongLog(int records) {
  using activitylog_testing::LogonRecord;
  std::vector<sampleboard::SysLogRecordBytes> log(
      static_cast<size_t>(records), LogonRecord("Jane", "Read mail", 'M'));
  log[10] = LogonRecord("Test User", "A 1244");
  if (records > 32768) log[32767] = LogonRecord("Test User", "B 12oc");
  log.back() = LogonRecord("Test User", "C 129");
  return log;
}

TEST_F(EndToEndTest, LogsPast32767RecordsGiveTheNoteOfTheNewestRecord) {
  const std::string line = "C 950614 0905 9 - Test User\r\n";
  for (int records : {32768, 40000, 65536, 70000}) {
    for (int16_t nodes : {int16_t{1}, int16_t{2}}) {
      SCOPED_TRACE(std::to_string(records) + " records, " +
                   std::to_string(nodes) + " nodes");
      ASSERT_TRUE(std::remove(dir_.File("activity.log").c_str()) == 0 ||
                  !FileExists(dir_.File("activity.log")));
      sampleboard::BoardSpec spec = TestBoard({});
      spec.node_count = nodes;
      spec.syslog_records = LongLog(records);
      WriteBoard(spec);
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
    WriteBoard(TestBoard({"A 1244", "B 12oc", "C 129"}));
    ASSERT_TRUE(activitylog_testing::SetSysLogCount(dir_.File("SYSLOG.DBF"),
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
  ASSERT_TRUE(WriteText(dir_.File("activity.log"), "old\r\n\x1A"));
  EXPECT_EQ(RunProgram("stampin", dir_.path()).exit_code, 0);
  EXPECT_EQ(Log(), "old\r\n" + line);

  const std::string early = "old\r\n\x1A" + std::string(199, 'x');
  ASSERT_TRUE(WriteText(dir_.File("activity.log"), early));
  EXPECT_EQ(RunProgram("stampin", dir_.path()).exit_code, 0);
  EXPECT_EQ(Log(), early + line);
}

TEST_F(EndToEndTest, ReadOnlyLogEndsWithRuntimeError5) {
  WriteBoard(TestBoard({"A 1244"}));
  ASSERT_TRUE(WriteText(dir_.File("activity.log"), "old\r\n"));
  ASSERT_TRUE(MakeReadOnly(dir_.File("activity.log")));
  for (const char* program : {"stampin", "stampout"}) {
    Outcome out = RunProgram(program, dir_.path());
    EXPECT_EQ(out.exit_code, 5) << program;
    EXPECT_EQ(out.output, std::string(kBannerText) +
                              "Runtime error 5 at open activity.log.\r\n")
        << program;
  }
  EXPECT_EQ(Log(), "old\r\n");
}

TEST_F(EndToEndTest, DirectoryNamedActivityLogEndsWithCode5) {
  WriteBoard(TestBoard({"A 1244"}));
  ASSERT_EQ(mkdir(dir_.File("activity.log").c_str(), 0755), 0);
  Outcome out = RunProgram("stampin", dir_.path());
  EXPECT_EQ(out.exit_code, 5);
  EXPECT_EQ(out.output, std::string(kBannerText) +
                            "Runtime error 5 at create activity.log.\r\n");
}

TEST_F(EndToEndTest, MissingSysLogInTheCurrentDirectory) {
  TempDir data;
  sampleboard::BoardSpec spec = TestBoard({"A 1244"});
  spec.data_path = data.path() + "/";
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
  EXPECT_EQ(Log(), "");
}

TEST_F(EndToEndTest, MissingBoardGivesTheThreeLines) {
  for (const char* program : {"stampin", "stampout"}) {
    Outcome out = RunProgram(program, dir_.path());
    EXPECT_EQ(out.exit_code, 0) << program;
    EXPECT_EQ(out.output, kNoBoardText) << program;
  }
  EXPECT_FALSE(FileExists(dir_.File("activity.log")));
}

TEST_F(EndToEndTest, VersionMismatchEndsWithCode1) {
  const std::string message =
      "Version mismatch -- Please run CONFIG program\r\n";
  sampleboard::BoardSpec spec = TestBoard({"A 1244"});
  spec.config_version = 199;
  WriteBoard(spec);
  Outcome out = RunProgram("stampin", dir_.path());
  EXPECT_EQ(out.exit_code, 1);
  EXPECT_EQ(out.output, message);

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
  ASSERT_EQ(log.size(), 21u + 15u) << log;
  EXPECT_EQ(log.substr(0, 21), "A ------ 0000 14 - \r\n");
  EXPECT_EQ(log.substr(21, 9), "  ------ ");
}

TEST_F(EndToEndTest, BoardOnADosDriveFoundThroughSlbbs) {
  // C: is <tmp>/c; the board is C:\BBS with its data in C:\BBS\DATA\;
  // the host directories are spelt in another case than the paths.
  TempDir drive;
  const std::string board = drive.path() + "/Bbs";
  const std::string data = board + "/data";
  sampleboard::BoardSpec spec = TestBoard({"A 1244"});
  spec.data_path = "C:\\BBS\\DATA\\";
  ASSERT_TRUE(sampleboard::WriteBoard(board, data, spec));
  // The programs run in a directory of their own with a syslog.dbf.
  ASSERT_TRUE(WriteText(dir_.File("syslog.dbf"), ""));
  const Environment env = {{"SLBBS", "C:\\BBS"},
                           {"DOS_DRIVE_C", drive.path()}};
  Outcome in = RunProgram("stampin", dir_.path(), env);
  EXPECT_EQ(in.exit_code, 0);
  EXPECT_EQ(in.output, std::string(kBannerText) + kStampInDoneText);
  EXPECT_EQ(Log(), "A 950614 0905 14 - Test User\r\n");

  // Without the drive variable C: is not there: no board.
  Outcome no_drive = RunProgram("stampin", dir_.path(), {{"SLBBS", "C:\\BBS"}});
  EXPECT_EQ(no_drive.exit_code, 0);
  EXPECT_EQ(no_drive.output, kNoBoardText);
}

TEST_F(EndToEndTest, BoardInTheCurrentDirectoryWithDataOnADrive) {
  TempDir drive;
  sampleboard::BoardSpec spec = TestBoard({"B 12oc"});
  spec.data_path = "C:\\BBS\\DATA\\";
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
  for (int i = 0; i < kRunsEach; ++i) {
    children.push_back(Start("stampin", dir_.path(), {}));
    children.push_back(Start("stampout", dir_.path(), {}));
  }
  int ended_well = 0;
  std::set<int> codes;
  for (const Child& child : children) {
    ASSERT_GT(child.pid, 0);
    Outcome outcome = Finish(child);
    codes.insert(outcome.exit_code);
    if (outcome.exit_code == 0) ++ended_well;
  }
  const std::string log = Log();
  const std::string in_line = "A 950614 0905 14 - Test User\r\n";
  int lines = 0;
  int in_lines = 0;
  size_t start = 0;
  while (start < log.size()) {
    size_t end = log.find("\r\n", start);
    ASSERT_NE(end, std::string::npos) << "unfinished line at " << start;
    const std::string line = log.substr(start, end + 2 - start);
    const bool whole_in = line == in_line;
    const bool whole_out = line.size() == 15 &&
                           line.compare(0, 9, "  950614 ") == 0 &&
                           line.find_first_not_of("0123456789", 9) == 13;
    EXPECT_TRUE(whole_in || whole_out) << "broken line: " << line;
    if (whole_in) ++in_lines;
    ++lines;
    start = end + 2;
  }
  EXPECT_EQ(lines, ended_well);
  EXPECT_EQ(codes, std::set<int>{0}) << "every run should get its turn";
  EXPECT_EQ(in_lines, kRunsEach);
}

}  // namespace
