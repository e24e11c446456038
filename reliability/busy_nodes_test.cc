// Busy nodes: many processes of both built programs on one multi-node
// board at once, while other processes keep taking and releasing the
// header lock of SYSLOG.DBF and a lock on the caller's user record. No
// line may be lost or garbled, no board file may change beyond what the
// programs may change, every run must end as the system defines, and
// none may wait longer than the retry limits allow.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <iostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "testing/fixtures/test_board.h"
#include "testing/runners/host_run.h"
#include "testing/fixtures/test_files.h"
#include "testing/runners/board_runs.h"
#include "testing/runners/run_check.h"

namespace reliability {

using test_support::CheckBoardFiles;
using test_support::CheckConsole;
using test_support::EndedWithFinalMessage;
using test_support::Files;
using test_support::FilesOfBoard;
using test_support::IsWholeLine;
using test_support::Program;
using test_support::ProgramName;
using test_support::ReadFiles;
using test_support::ReplaceFiles;
using test_support::RunOutcome;
using test_support::TwoNotesBoard;

namespace {

using test_support::TempDir;
using Clock = std::chrono::steady_clock;

constexpr int kRunsPerProgram = 20;
// The longest a single retried call may wait: 121 attempts of 9 ticks.
constexpr double kTransferLimitSeconds = 121 * 9 / 18.2;
// Beyond this a run counts as hung and is killed.
constexpr double kWatchdogSeconds = 90;

// A process that takes and releases an exclusive lock on a range of a
// file, holding it and leaving it free for short random spells, until it
// is told to stop (or, at the latest, after a minute).
pid_t StartLocker(const std::string& path, off_t start, off_t length,
                  bool open_file_description, unsigned seed) {
  pid_t pid = fork();
  if (pid != 0) return pid;
  int fd = open(path.c_str(), O_RDWR);
  if (fd < 0) _exit(1);
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> hold_ms(5, 40);
  std::uniform_int_distribution<int> free_ms(30, 90);
  const int command = open_file_description ? F_OFD_SETLK : F_SETLK;
  const auto end = Clock::now() + std::chrono::seconds(60);
  while (Clock::now() < end) {
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = start;
    lock.l_len = length;
    if (fcntl(fd, command, &lock) == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(hold_ms(random)));
      lock.l_type = F_UNLCK;
      fcntl(fd, command, &lock);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(free_ms(random)));
  }
  _exit(0);
}

struct NodeRun {
  Program program = Program::kStampIn;
  test_support::Child child;
  Clock::time_point started;
  double seconds = 0;
  RunOutcome outcome;
  std::string errors;  // standard error
};

void Start(NodeRun& run, const std::string& dir) {
  test_support::Launch launch;
  launch.program = ProgramName(run.program);
  launch.dir = dir;
  run.started = Clock::now();
  run.child = test_support::Start(launch);
  ASSERT_GT(run.child.pid, 0);
  // The output of a run is a few lines; the pipes hold it until the end.
}

// Waits for every run, killing those that outlive the watchdog.
void FinishAll(std::vector<NodeRun>& runs) {
  size_t left = runs.size();
  while (left > 0) {
    for (NodeRun& run : runs) {
      const pid_t pid = run.child.pid;
      if (pid <= 0) continue;
      int status = 0;
      pid_t done = waitpid(pid, &status, WNOHANG);
      double age =
          std::chrono::duration<double>(Clock::now() - run.started).count();
      if (done == 0 && age > kWatchdogSeconds) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        done = pid;
      }
      if (done != pid) continue;
      run.seconds = age;
      run.outcome.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      run.outcome.console = test_support::ReadToEnd(run.child.output);
      run.errors = test_support::ReadToEnd(run.child.errors);
      run.child.pid = -1;
      --left;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

std::vector<std::string> Lines(const std::string& log) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < log.size()) {
    size_t end = log.find("\r\n", at);
    if (end == std::string::npos) {
      lines.push_back(log.substr(at));  // an unfinished line
      break;
    }
    lines.push_back(log.substr(at, end + 2 - at));
    at = end + 2;
  }
  return lines;
}

TEST(BusyNodesTest, ManyRunsBetweenForeignLocksLoseNoLine) {
  // Real processes on real files: on disk, not in the model.
  TempDir dir(test_support::Where::kOnDisk);
  sampleboard::BoardSpec spec = TwoNotesBoard();
  spec.NodeCount = 4;
  spec.NodeNumber = 2;
  Files before = FilesOfBoard(spec);
  // One byte more than the count says: every record read of every run
  // looks again under the header lock.
  before["SYSLOG.DBF"] += "x";
  ASSERT_TRUE(ReplaceFiles(dir.path(), before));

  std::vector<pid_t> lockers = {
      StartLocker(dir.File("SYSLOG.DBF"), 0, 385, true, 1),
      StartLocker(dir.File("SYSLOG.DBF"), 0, 385, false, 2),
      StartLocker(dir.File("USER.SL2"), 12, 256, false, 3),
      StartLocker(dir.File("USER.SL2"), 12, 256, true, 4)};

  std::vector<NodeRun> runs;
  for (int i = 0; i < kRunsPerProgram; ++i) {
    for (Program program : {Program::kStampIn, Program::kStampOut}) {
      NodeRun run;
      run.program = program;
      runs.push_back(run);
    }
  }
  const auto started = Clock::now();
  for (NodeRun& run : runs) Start(run, dir.path());
  FinishAll(runs);
  const double total =
      std::chrono::duration<double>(Clock::now() - started).count();
  for (pid_t locker : lockers) {
    kill(locker, SIGTERM);
    waitpid(locker, nullptr, 0);
  }

  int ended_well[2] = {0, 0};
  int failed[2] = {0, 0};
  double longest = 0;
  for (const NodeRun& run : runs) {
    const int p = run.program == Program::kStampIn ? 0 : 1;
    EXPECT_EQ(CheckConsole(run.program, run.outcome), "");
    EXPECT_LT(run.seconds, kTransferLimitSeconds);
    if (run.seconds > longest) longest = run.seconds;
    if (EndedWithFinalMessage(run.program, run.outcome)) {
      ++ended_well[p];
    } else {
      ++failed[p];
    }
    // The locks are held for moments only: every run gets through.
    EXPECT_EQ(run.outcome.exit_code, 0)
        << run.outcome.console << run.errors;
  }

  const Files after = ReadFiles(dir.path());
  EXPECT_EQ(CheckBoardFiles(before, after), "");
  ASSERT_EQ(after.count("activity.log"), 1u);
  int lines[2] = {0, 0};
  for (const std::string& line : Lines(after.at("activity.log"))) {
    if (IsWholeLine(Program::kStampIn, line)) {
      EXPECT_EQ(line, "B 950614 0905  L - Test User\r\n");
      ++lines[0];
    } else if (IsWholeLine(Program::kStampOut, line)) {
      EXPECT_EQ(line.substr(0, 8), "  950614");
      ++lines[1];
    } else {
      ADD_FAILURE() << "not a whole line: \"" << line << "\"";
    }
  }
  for (int p = 0; p < 2; ++p) {
    // A run that failed after its line was written would have said so.
    EXPECT_GE(lines[p], ended_well[p]);
    EXPECT_LE(lines[p], ended_well[p] + failed[p]);
  }
  std::cout << "  " << runs.size() << " runs in " << total
            << " s, the longest " << longest << " s\n";
}

// Fifty nodes that start at the same moment, round after round: each
// appends its line while the others wait for the append lock, for as long
// in real time whatever the wait method makes of the retries (7 waits not
// at all, 2 counts ticks). Not one line may be lost and no run may wait
// beyond the minute.
class BurstOfNodesTest : public ::testing::TestWithParam<uint8_t> {};

constexpr int kNodesAtOnce = 50;
constexpr int kRounds = 100;

TEST_P(BurstOfNodesTest, NodesStartedAtOnceLoseNoLine) {
  TempDir dir(test_support::Where::kOnDisk);
  sampleboard::BoardSpec spec;
  spec.NodeCount = 2;
  spec.NodeNumber = 1;
  spec.WaitMethod = GetParam();
  spec.Users = {{"Test User", 95, 6, 14, 9, 5}};
  ASSERT_TRUE(ReplaceFiles(dir.path(), FilesOfBoard(spec)));
  double longest = 0;
  int failed = 0;
  int made = 0;
  const auto started = Clock::now();
  for (int round = 0; round < kRounds && failed == 0; ++round) {
    std::vector<NodeRun> runs(kNodesAtOnce);
    made += kNodesAtOnce;
    for (NodeRun& run : runs) Start(run, dir.path());
    FinishAll(runs);
    for (const NodeRun& run : runs) {
      if (run.seconds > longest) longest = run.seconds;
      if (run.outcome.exit_code != 0) {
        ++failed;
        ADD_FAILURE() << "round " << round << ": exit "
                      << run.outcome.exit_code << " "
                      << run.outcome.console << run.errors;
      }
    }
  }
  EXPECT_LT(longest, kTransferLimitSeconds);
  const Files after = ReadFiles(dir.path());
  ASSERT_EQ(after.count("activity.log"), 1u);
  const std::vector<std::string> lines = Lines(after.at("activity.log"));
  EXPECT_EQ(static_cast<int>(lines.size()), made);
  for (const std::string& line : lines) {
    // Every node's line is the same whole line.
    EXPECT_EQ(line, lines.front());
    EXPECT_TRUE(IsWholeLine(Program::kStampIn, line)) << line;
  }
  std::cout << "  wait method " << int{GetParam()} << ": " << lines.size()
            << " lines in "
            << std::chrono::duration<double>(Clock::now() - started).count()
            << " s, the longest run " << longest << " s\n";
}

INSTANTIATE_TEST_SUITE_P(WaitMethods, BurstOfNodesTest,
                         ::testing::Values(uint8_t{7}, uint8_t{2}));

}  // namespace
}  // namespace reliability
