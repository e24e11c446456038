// stamp-sample-board as the sysop runs it: its command line, the boards
// it lays out, and the calls of its callers, which began a few minutes
// before it ran unless a date and time are asked for.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "testing/runners/host_run.h"
#include "testing/fixtures/test_files.h"

namespace {

using test_support::Environment;
using test_support::FileExists;
using test_support::Outcome;
using test_support::ReadText;
using test_support::TempDir;

// Runs stamp-sample-board with the arguments in dir.
Outcome RunTool(const std::vector<std::string>& args, const std::string& dir) {
  test_support::Launch launch;
  launch.path = test_support::BinDir() + "/sampleboard/stamp-sample-board";
  launch.program = "stamp-sample-board";
  launch.dir = dir;
  launch.arguments = args;
  return test_support::Run(launch);
}

Outcome RunProgram(const std::string& program, const std::string& dir,
                   const Environment& extra = {},
                   const std::vector<std::string>& arguments = {}) {
  return test_support::Run(program, dir, extra, arguments);
}

TEST(SampleBoardToolTest, HelpAndWrongCommandLinesWriteNothing) {
  struct ToolCase {
    std::vector<std::string> args;
    int exit_code;
    const char* output_start;
  };
  const std::vector<ToolCase> cases = {
      {{"--help"}, 0, "Usage: stamp-sample-board"},
      {{"--help", "board"}, 0, "Usage: stamp-sample-board"},
      {{}, 2, "stamp-sample-board: give exactly one directory"},
      {{"--bogus", "board"}, 2, "stamp-sample-board: unknown option"},
      {{"--nodes=0", "board"}, 2, "stamp-sample-board: --nodes takes"},
      {{"--records=x", "board"}, 2, "stamp-sample-board: --records takes"},
      {{"--data-path=DATA\\", "board"}, 2,
       "stamp-sample-board: --data-path takes"},
      {{"--data-path=C:\\", "board"}, 2,
       "stamp-sample-board: --data-path takes"},
      {{"--data-path=..\\A\\B\\", "board"}, 2,
       "stamp-sample-board: --data-path takes"},
      {{"--data-path=..\\..\\", "board"}, 2,
       "stamp-sample-board: --data-path takes"},
      {{"--call-time=0905", "board"}, 2,
       "stamp-sample-board: --call-time takes HH:MM"},
      {{"--call-time=24:00", "board"}, 2,
       "stamp-sample-board: --call-time (hour) takes"},
      {{"--call-time=9:60", "board"}, 2,
       "stamp-sample-board: --call-time (minute) takes"},
      {{"--call-date=950614", "board"}, 2,
       "stamp-sample-board: --call-date takes YYYY-MM-DD"},
      {{"--call-date=1979-12-31", "board"}, 2,
       "stamp-sample-board: --call-date (year) takes"},
      {{"--call-date=2080-01-01", "board"}, 2,
       "stamp-sample-board: --call-date (year) takes"},
      {{"--call-date=1995-13-01", "board"}, 2,
       "stamp-sample-board: --call-date (month) takes"},
      {{"--call-date=1995-06-00", "board"}, 2,
       "stamp-sample-board: --call-date (day) takes"},
  };
  TempDir dir;
  for (const ToolCase& c : cases) {
    Outcome out = RunTool(c.args, dir.path());
    const std::string args = ::testing::PrintToString(c.args);
    const std::string said = out.output + out.errors;
    EXPECT_EQ(out.exit_code, c.exit_code) << args;
    EXPECT_EQ(said.rfind(c.output_start, 0), 0u) << args << ": " << said;
    EXPECT_FALSE(FileExists(dir.File("board"))) << args;
    EXPECT_FALSE(FileExists(dir.File("--help"))) << args;
  }
}

TEST(SampleBoardToolTest, LaysOutNodesLogAndTheDateAskedFor) {
  TempDir dir;
  Outcome made = RunTool({"--data-path", "C:\\BBS\\FILES\\DATA\\",
                          "--nodes=3", "--day-first", "--records=1000",
                          "--call-date=2003-06-14", "--call-time", "09:05",
                          "drive"},
                         dir.path());
  ASSERT_EQ(made.exit_code, 0) << made.output << made.errors;
  const std::string drive = dir.File("drive");
  const std::string data = drive + "/BBS/FILES/DATA";
  EXPECT_EQ(test_support::ReadBytes(data + "/SYSLOG.DBF").size(),
            385u + 1000u * 128u);
  const std::vector<std::string> lines = {
      "A 031406 0905 14 - Test User\r\n",
      "A 031406 0905 14 - Jane Caller\r\n",
      "A 031406 0905 14 - Caller 4\r\n",
  };
  for (int node = 1; node <= 3; ++node) {
    const std::string node_dir =
        drive + "/BBS/FILES/NODE" + std::to_string(node);
    const std::vector<uint8_t> config =
        test_support::ReadBytes(node_dir + "/CONFIG.SL2");
    ASSERT_EQ(config.size(), 6858u);
    EXPECT_EQ(config[57], node);  // NodeNumber
    EXPECT_EQ(config[59], 3);     // NodeCount
    Outcome in = RunProgram("stampin", node_dir, {{"DOS_DRIVE_C", drive}});
    EXPECT_EQ(in.exit_code, 0) << node;
    EXPECT_EQ(in.errors, "") << node;
    EXPECT_EQ(ReadText(node_dir + "/activity.log"), lines[node - 1]) << node;
  }
  // The log of a flat board: without a logon note when it has none.
  Outcome flat = RunTool({"--records=0", "--call-date=1995-06-14",
                          "--call-time=23:59", "flat"},
                         dir.path());
  ASSERT_EQ(flat.exit_code, 0) << flat.output << flat.errors;
  Outcome in = RunProgram("stampin", dir.File("flat"));
  EXPECT_EQ(in.exit_code, 0);
  EXPECT_EQ(ReadText(dir.File("flat/activity.log")),
            " 950614 2359 14 - Test User\r\n");
}

// A board whose data directory sits beside the nodes' ones runs wherever
// it is put, with no drive named; every caller then called at one time.
TEST(SampleBoardToolTest, DataBesideTheNodesAndOneCallTime) {
  TempDir dir;
  Outcome made = RunTool({"--data-path=..\\DATA\\", "--call-time", "00:07",
                          "--call-date", "2079-12-31", "board"},
                         dir.path());
  ASSERT_EQ(made.exit_code, 0) << made.output << made.errors;
  for (const char* node : {"1", "2"}) {
    const std::string node_dir = dir.File(std::string("board/NODE") + node);
    Outcome in = RunProgram("stampin", node_dir);
    EXPECT_EQ(in.exit_code, 0) << node;
    EXPECT_EQ(in.errors, "") << node;
    EXPECT_EQ(ReadText(node_dir + "/activity.log"),
              std::string("A 791231 0007 14 - ") +
                  (node[0] == '1' ? "Test User" : "Jane Caller") + "\r\n")
        << node;
  }
  EXPECT_TRUE(FileExists(dir.File("board/DATA/USER.SL2")));
}

// "YYMMDD HHMM" of the local time `minutes` before `when`, in the
// board's date order, as stampin writes a call's date and time.
std::string CallStamp(std::time_t when, int minutes, bool day_first) {
  const std::time_t began = when - minutes * 60;
  std::tm local{};
  localtime_r(&began, &local);
  char text[16];
  std::snprintf(text, sizeof text, "%02d%02d%02d %02d%02d",
                local.tm_year % 100,
                day_first ? local.tm_mday : local.tm_mon + 1,
                day_first ? local.tm_mon + 1 : local.tm_mday, local.tm_hour,
                local.tm_min);
  return text;
}

// Without a date or time asked for, each call began a few minutes before
// the tool ran (Test User 5, Jane Caller 9), dated in the board's order,
// so that a call logged off now is a call of minutes; the report shows
// the minutes.
TEST(SampleBoardToolTest, CallsBeganMinutesBeforeTheRun) {
  struct OrderCase {
    const char* name;
    bool day_first;
  };
  for (const OrderCase& order :
       {OrderCase{"month first", false}, OrderCase{"day first", true}}) {
    TempDir dir;
    std::vector<std::string> args = {"--data-path=C:\\SLBBS\\DATA\\",
                                     "drive"};
    if (order.day_first) args.insert(args.begin(), "--day-first");
    const std::time_t before = std::time(nullptr);
    Outcome made = RunTool(args, dir.path());
    const std::time_t after = std::time(nullptr);
    ASSERT_EQ(made.exit_code, 0) << order.name << made.errors;
    const Environment env = {{"DOS_DRIVE_C", dir.File("drive")}};
    const std::string board = dir.File("drive/SLBBS");
    const struct {
      const char* node;
      int minutes;
      const char* name;
    } callers[] = {{"NODE1", 5, "Test User"}, {"NODE2", 9, "Jane Caller"}};
    for (const auto& caller : callers) {
      const std::string node_dir = board + "/" + caller.node;
      ASSERT_EQ(RunProgram("stampin", node_dir, env).exit_code, 0);
      ASSERT_EQ(RunProgram("stampout", node_dir, env).exit_code, 0);
      const std::string log = ReadText(node_dir + "/activity.log");
      const std::string first = log.substr(0, log.find("\r\n"));
      const std::string tail = std::string(" 14 - ") + caller.name;
      EXPECT_TRUE(
          first == "A " + CallStamp(before, caller.minutes, order.day_first) +
                       tail ||
          first == "A " + CallStamp(after, caller.minutes, order.day_first) +
                       tail)
          << order.name << ": " << first << " is not a call of "
          << caller.minutes << " minutes before the run";
    }
    // The bulletin, run where a node's CONFIG.SL2 gives the date order:
    // both calls of their minutes (one more when a minute turned over).
    Outcome report = RunProgram("stamp-report", board + "/NODE1", env,
                                {"activity.log", "../NODE2/activity.log"});
    EXPECT_EQ(report.exit_code, 0) << report.errors;
    EXPECT_EQ(report.errors, "") << order.name;
    for (const auto& caller : callers) {
      const size_t row = report.output.find(caller.name);
      ASSERT_NE(row, std::string::npos) << report.output;
      const std::string line =
          report.output.substr(row, report.output.find("\r\n", row) - row);
      const std::string minutes = line.substr(line.size() - 10, 5);
      EXPECT_TRUE(std::stoi(minutes) == caller.minutes ||
                  std::stoi(minutes) == caller.minutes + 1)
          << order.name << ": " << line;
      EXPECT_EQ(line.find(order.day_first ? '-' : '/'), std::string::npos)
          << order.name << ": " << line;
    }
  }
}

}  // namespace
