// The built programs at the edges of the host, as a node script meets
// them: standard handles closed, a console that takes nothing, board
// paths that climb with "..", many first runs at once on a board without
// a system log, a file system without byte-range locks, and a mount that
// refuses the open of an activity.log that another client holds.
#include <errno.h>
#include <sys/wait.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "testing/fixtures/test_board.h"
#include "testing/runners/host_run.h"
#include "testing/fixtures/test_files.h"
#include "sampleboard/sample_board.h"

namespace {

using test_support::kBannerText;
using test_support::kNoBoardText;
using test_support::kStampInDoneText;
using test_support::kStampOutDoneText;
using test_support::TestBoard;
using test_support::WriteBoardIn;
using test_support::FileExists;
using test_support::ReadText;
using test_support::TempDir;
using test_support::WriteText;

using Files = std::map<std::string, std::string>;

const char kInLine[] = "A 950614 0905 14 - Test User\r\n";

using test_support::Child;
using test_support::Console;
using test_support::Finish;
using test_support::Launch;
using test_support::Outcome;
using test_support::ProgramPath;
using test_support::Start;

Outcome RunProgram(const Launch& launch) { return test_support::Run(launch); }

// Every file under dir with its bytes, by path relative to dir, but
// activity.log, which the runs are there to write.
Files FilesUnder(const std::string& dir) {
  Files files;
  for (const auto& entry :
       std::filesystem::recursive_directory_iterator(dir)) {
    if (!entry.is_regular_file()) continue;
    const std::string relative =
        std::filesystem::relative(entry.path(), dir).string();
    if (relative == "activity.log") continue;
    files[relative] = ReadText(entry.path().string());
  }
  return files;
}

// The names of the files that differ between two listings ("" when
// none), so that a failure names them without printing their bytes.
std::string Changed(const Files& before, const Files& after) {
  std::string names;
  for (const auto& [name, bytes] : after) {
    auto old = before.find(name);
    if (old == before.end() || old->second != bytes) names += name + " ";
  }
  for (const auto& entry : before) {
    if (after.count(entry.first) == 0) names += entry.first + "(gone) ";
  }
  return names;
}

std::string Bytes(const std::vector<uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

class HostEdgesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(FileExists(ProgramPath("stampin", false)))
        << "STAMP_BIN_DIR must name the build directory";
  }
  std::string Log() const { return ReadText(dir_.File("activity.log")); }

  TempDir dir_;
};

// ---- Standard handles --------------------------------------------------

struct ClosedCase {
  const char* program;
  bool input;
  bool errors;  // standard output is closed in every case
};

// A closed standard handle is never taken by a board file: the banner
// cannot land in CONFIG.SL2 or NODES.SL2, every board file stays as it
// was, and the run ends normally with its line written.
TEST_F(HostEdgesTest, ClosedStandardHandlesNeverBecomeABoardFile) {
  const ClosedCase cases[] = {
      {"stampin", false, false}, {"stampin", true, false},
      {"stampin", true, true},   {"stampout", false, false},
      {"stampout", true, false}, {"stampout", true, true},
  };
  for (const ClosedCase& c : cases) {
    SCOPED_TRACE(std::string(c.program) + (c.input ? " stdin" : "") +
                 " stdout" + (c.errors ? " stderr" : "") + " closed");
    TempDir dir;
    ASSERT_TRUE(WriteBoardIn(dir.path(), TestBoard({"A 1244"})));
    const Files before = FilesUnder(dir.path());
    Launch launch;
    launch.program = c.program;
    launch.dir = dir.path();
    launch.console = Console::kClosed;
    launch.close_input = c.input;
    launch.close_errors = c.errors;
    const Outcome outcome = RunProgram(launch);
    EXPECT_EQ(outcome.exit_code, 0);
    EXPECT_EQ(Changed(before, FilesUnder(dir.path())), "");
    const std::string log = ReadText(dir.File("activity.log"));
    if (std::string(c.program) == "stampin") {
      EXPECT_EQ(log, kInLine);
    } else {
      EXPECT_EQ(log.substr(0, 9), "  950614 ");
    }
    // The board still works: no version mismatch on the next run.
    launch.console = Console::kPipe;
    launch.close_input = launch.close_errors = false;
    const Outcome next = RunProgram(launch);
    EXPECT_EQ(next.exit_code, 0);
    EXPECT_EQ(next.output.substr(0, sizeof kBannerText - 1), kBannerText);
  }
}

// ---- A console that takes nothing ----------------------------------------

// A pipe whose reader has gone and a full disk are the same failure: the
// first console output stores fewer bytes than asked, and the run ends
// with the run-time error report's code 101 instead of dying of SIGPIPE.
TEST_F(HostEdgesTest, AFailedConsoleWriteEndsWithCode101) {
  for (const char* program : {"stampin", "stampout"}) {
    for (Console console : {Console::kReaderGone, Console::kFullDisk}) {
      SCOPED_TRACE(std::string(program) +
                   (console == Console::kFullDisk ? " /dev/full"
                                                  : " closed pipe"));
      TempDir dir;
      ASSERT_TRUE(WriteBoardIn(dir.path(), TestBoard({"A 1244"})));
      const Files before = FilesUnder(dir.path());
      Launch launch;
      launch.program = program;
      launch.dir = dir.path();
      launch.console = console;
      const Outcome outcome = RunProgram(launch);
      EXPECT_EQ(outcome.signal, 0);
      EXPECT_EQ(outcome.exit_code, 101);
      EXPECT_EQ(Changed(before, FilesUnder(dir.path())), "");
    }
  }
}

// ---- ".." in a board path ------------------------------------------------

// DataPath C:\SLBBS\..\..\OUTSIDE\ climbs above the root of C:, which
// MS-DOS answers with "path not found": the board's data is not found,
// and neither the directory beside the drive's host directory, with a
// whole data set of another board, nor the drive is touched.
TEST_F(HostEdgesTest, DotDotInDataPathNeverLeavesItsDrive) {
  TempDir root;
  const std::string drive = root.File("c");
  sampleboard::BoardSpec spec = TestBoard({});
  spec.DataPath = "C:\\SLBBS\\..\\..\\OUTSIDE\\";
  spec.WriteSysLog = false;
  ASSERT_TRUE(
      sampleboard::WriteBoard(drive + "/SLBBS", drive + "/OUTSIDE", spec));
  // Beside the drive: a whole data set of another board, and a short
  // NODES.SL2 that a run there would extend.
  sampleboard::BoardSpec outside = TestBoard({});
  outside.Users = {{"Outside User", 95, 6, 14, 9, 5}};
  outside.WriteSysLog = false;
  ASSERT_TRUE(sampleboard::WriteBoard(root.File("junk"),
                                      root.File("OUTSIDE"), outside));
  ASSERT_TRUE(WriteText(root.File("OUTSIDE/NODES.SL2"), "short"));
  const Files beside = FilesUnder(root.File("OUTSIDE"));
  const Files on_drive = FilesUnder(drive);
  ASSERT_TRUE(WriteText(dir_.File("syslog.dbf"), ""));

  Launch launch;
  launch.program = "stampin";
  launch.dir = dir_.path();
  launch.env = {{"SLBBS", "C:\\SLBBS"}, {"DOS_DRIVE_C", drive}};
  const Outcome outcome = RunProgram(launch);
  EXPECT_EQ(outcome.exit_code, 0) << outcome.output;
  EXPECT_EQ(outcome.output, kNoBoardText);
  EXPECT_EQ(Changed(beside, FilesUnder(root.File("OUTSIDE"))), "");
  EXPECT_EQ(Changed(on_drive, FilesUnder(drive)), "");
}

// ---- First runs at once --------------------------------------------------

// Twelve nodes start at once on a board whose data directory has no
// SYSLOG.DBF, round after round, each node in a directory of its own:
// every run finds a whole log (no run ends with a short read of a
// half-made one), exactly one log is made per round, and no temporary
// file stays behind.
TEST_F(HostEdgesTest, FirstRunsAtOnceNeverSeeAHalfMadeLog) {
  constexpr int kNodes = 12;
  constexpr int kRounds = 80;
  const std::string data = dir_.File("DATA");
  sampleboard::BoardSpec spec = TestBoard({});
  spec.DataPath = data + "/";
  spec.WriteSysLog = false;
  ASSERT_TRUE(sampleboard::WriteBoard(dir_.File("BBS"), data, spec));
  for (int node = 0; node < kNodes; ++node) {
    const std::string home = dir_.File("NODE" + std::to_string(node));
    ASSERT_TRUE(test_support::MakeDir(home));
    ASSERT_TRUE(WriteText(home + "/syslog.dbf", ""));
  }
  const std::string header = Bytes(sampleboard::SysLogFileBytes({}));
  const Files data_before = FilesUnder(data);
  int failures = 0;
  for (int round = 0; round < kRounds && failures == 0; ++round) {
    std::filesystem::remove(data + "/SYSLOG.DBF");
    std::vector<Child> children;
    for (int node = 0; node < kNodes; ++node) {
      Launch launch;
      launch.program = node % 2 == 0 ? "stampin" : "stampout";
      launch.dir = dir_.File("NODE" + std::to_string(node));
      launch.env = {{"SLBBS", dir_.File("BBS")}};
      children.push_back(Start(launch));
    }
    for (size_t i = 0; i < children.size(); ++i) {
      ASSERT_GT(children[i].pid, 0);
      const Outcome outcome = Finish(children[i]);
      const std::string expected =
          std::string(kBannerText) +
          (i % 2 == 0 ? kStampInDoneText : kStampOutDoneText);
      if (outcome.exit_code != 0 || outcome.output != expected) {
        ++failures;
        ADD_FAILURE() << "round " << round << ": exit "
                      << outcome.exit_code << "\n"
                      << outcome.output;
      }
    }
    Files files = FilesUnder(data);
    EXPECT_TRUE(files["SYSLOG.DBF"] == header) << "round " << round;
    files.erase("SYSLOG.DBF");
    EXPECT_EQ(Changed(data_before, files), "") << "round " << round;
  }
}

// ---- No byte-range locks -------------------------------------------------

// Every lock request of the file system fails (EINVAL, EOPNOTSUPP or
// ENOLCK, as on some network and FUSE mounts). A single-node board takes
// no lock and runs; so does a multi-node board whose log needs no second
// look, its append going ahead without the append lock. Where the
// header lock is needed, the board is told that sharing is missing.
TEST_F(HostEdgesTest, WithoutByteRangeLocksABoardStillRuns) {
  for (int error : {EINVAL, EOPNOTSUPP, ENOLCK}) {
    for (int16_t nodes : {int16_t{1}, int16_t{2}}) {
      SCOPED_TRACE("errno " + std::to_string(error) + ", " +
                   std::to_string(nodes) + " node(s)");
      TempDir dir;
      sampleboard::BoardSpec spec = TestBoard({"A 1244"});
      spec.NodeCount = nodes;
      ASSERT_TRUE(WriteBoardIn(dir.path(), spec));
      const Files before = FilesUnder(dir.path());
      Launch launch;
      launch.dir = dir.path();
      launch.without_locks = true;
      launch.env = {{"NO_LOCKS_ERRNO", std::to_string(error)}};
      launch.program = "stampin";
      const Outcome in = RunProgram(launch);
      EXPECT_EQ(in.exit_code, 0) << in.output;
      EXPECT_EQ(in.output, std::string(kBannerText) + kStampInDoneText);
      launch.program = "stampout";
      const Outcome out = RunProgram(launch);
      EXPECT_EQ(out.exit_code, 0) << out.output;
      EXPECT_EQ(out.output, std::string(kBannerText) + kStampOutDoneText);
      const std::string log = ReadText(dir.File("activity.log"));
      EXPECT_EQ(log.substr(0, sizeof kInLine - 1), kInLine);
      EXPECT_EQ(log.substr(sizeof kInLine - 1, 9), "  950614 ");
      EXPECT_EQ(Changed(before, FilesUnder(dir.path())), "");

      // A log one byte longer than its count: the header lock is taken
      // on a multi-node board only.
      test_support::AppendBytes(dir.File("SYSLOG.DBF"), {'x'});
      launch.program = "stampin";
      const Outcome unsettled = RunProgram(launch);
      if (nodes == 1) {
        EXPECT_EQ(unsettled.exit_code, 0) << unsettled.output;
      } else {
        EXPECT_EQ(unsettled.exit_code, 2);
        EXPECT_EQ(unsettled.output,
                  std::string(kBannerText) +
                      "\r\nShare not detected.  Load SHARE.EXE or "
                      "equivalent.\r\n");
      }
    }
  }
}

// Twelve nodes started at once, round after round, on a file system
// where every lock request fails (ENOLCK, then EINVAL): each run ends
// well and the log holds every run's line, whole. Without a lock that
// they all honour the nodes wrote at the size each had read, over each
// other's lines.
TEST_F(HostEdgesTest, TwelveNodesAtOnceWithoutLocksLoseNoLine) {
  constexpr int kNodes = 12;
  constexpr int kRounds = 20;
  ASSERT_TRUE(WriteBoardIn(dir_.path(), TestBoard({"A 1244"})));
  size_t lines_expected = 0;
  int failed_runs = 0;
  for (int round = 0; round < kRounds; ++round) {
    std::vector<Child> children;
    for (int node = 0; node < kNodes; ++node) {
      Launch launch;
      launch.dir = dir_.path();
      launch.without_locks = true;
      launch.env = {{"NO_LOCKS_ERRNO",
                     std::to_string(round % 2 == 0 ? ENOLCK : EINVAL)}};
      launch.program = node % 2 == 0 ? "stampin" : "stampout";
      children.push_back(Start(launch));
    }
    for (Child& child : children) {
      ASSERT_GT(child.pid, 0);
      const Outcome outcome = Finish(child);
      if (outcome.exit_code == 0) {
        ++lines_expected;
      } else {
        ++failed_runs;
        ADD_FAILURE() << "round " << round << ": exit "
                      << outcome.exit_code << "\n" << outcome.output;
      }
    }
  }
  const std::string log = ReadText(dir_.File("activity.log"));
  size_t whole = 0;
  size_t torn = 0;
  for (size_t start = 0; start < log.size();) {
    size_t end = log.find("\r\n", start);
    end = end == std::string::npos ? log.size() : end + 2;
    const std::string line = log.substr(start, end - start);
    const bool out_line = line.size() == 15 &&
                          line.compare(0, 9, "  950614 ") == 0 &&
                          line.find_first_not_of("0123456789", 9) == 13;
    if (line == kInLine || out_line) {
      ++whole;
    } else {
      ++torn;
    }
    start = end;
  }
  EXPECT_EQ(failed_runs, 0);
  EXPECT_EQ(torn, 0u) << log;
  EXPECT_EQ(whole, lines_expected) << "lost: " << lines_expected - whole;
  EXPECT_FALSE(std::filesystem::exists(dir_.File("ACTIVITY.LCK")));
}

// Whether the child has ended, leaving it for Finish to collect.
bool Exited(const Child& child) {
  siginfo_t info{};
  return waitid(P_PID, static_cast<id_t>(child.pid), &info,
                WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == child.pid;
}

// The append lock's directory left behind by a node killed inside it,
// with the clearing directory of one killed while it cleared: eight
// nodes started at once (on clocks twenty times as fast) wait for their
// two looks, one at a time clears the lock, and every node writes its
// line; nothing of the lock is left.
TEST_F(HostEdgesTest, ALockLeftBehindIsClearedOnceAndEveryNodeWrites) {
  constexpr int kNodes = 8;
  ASSERT_TRUE(WriteBoardIn(dir_.path(), TestBoard({"A 1244"})));
  ASSERT_TRUE(test_support::MakeDir(dir_.File("ACTIVITY.LCK")));
  ASSERT_TRUE(test_support::MakeDir(dir_.File("ACTIVITY.CLR")));
  std::vector<Child> children;
  for (int node = 0; node < kNodes; ++node) {
    Launch launch;
    launch.dir = dir_.path();
    launch.program = "stampin";
    launch.variant = "fastclock";
    children.push_back(Start(launch));
  }
  for (Child& child : children) {
    ASSERT_GT(child.pid, 0);
    const Outcome outcome = Finish(child);
    EXPECT_EQ(outcome.exit_code, 0) << outcome.output;
  }
  std::string expected;
  for (int node = 0; node < kNodes; ++node) expected += kInLine;
  EXPECT_EQ(Log(), expected);
  EXPECT_FALSE(std::filesystem::exists(dir_.File("ACTIVITY.LCK")));
  EXPECT_FALSE(std::filesystem::exists(dir_.File("ACTIVITY.CLR")));
}

// A node that keeps the lock busy, giving it back and taking it anew
// (rename(2) of a fresh directory over it, so that it is never free):
// the others never take it for one left behind. After their minute they
// end with error 33, nothing written.
TEST_F(HostEdgesTest, ALiveLockIsNeverClearedHoweverLongItIsBusy) {
  ASSERT_TRUE(WriteBoardIn(dir_.path(), TestBoard({"A 1244"})));
  ASSERT_TRUE(WriteText(dir_.File("activity.log"), "old\r\n"));
  ASSERT_TRUE(test_support::MakeDir(dir_.File("ACTIVITY.LCK")));
  std::vector<Child> children;
  for (int node = 0; node < 4; ++node) {
    Launch launch;
    launch.dir = dir_.path();
    launch.program = "stampin";
    launch.variant = "fastclock";
    launch.env = {{"FAST_CLOCK_FACTOR", "60"}};
    children.push_back(Start(launch));
  }
  // Until every node has ended (their minute is a few seconds here): a
  // new directory every 50 ms, some seconds of theirs.
  const std::string fresh = dir_.File("ACTIVITY.NEW");
  const auto give_up = std::chrono::steady_clock::now() +
                       std::chrono::seconds(60);
  std::vector<Outcome> outcomes(children.size());
  std::vector<bool> ended(children.size(), false);
  size_t running = children.size();
  while (running > 0 && std::chrono::steady_clock::now() < give_up) {
    ASSERT_TRUE(test_support::MakeDir(fresh));
    ASSERT_EQ(std::rename(fresh.c_str(), dir_.File("ACTIVITY.LCK").c_str()),
              0);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    for (size_t i = 0; i < children.size(); ++i) {
      if (ended[i] || !Exited(children[i])) continue;
      outcomes[i] = Finish(children[i]);
      ended[i] = true;
      --running;
    }
  }
  ASSERT_EQ(running, 0u);
  for (const Outcome& outcome : outcomes) {
    EXPECT_EQ(outcome.exit_code, 33) << outcome.output;
    EXPECT_EQ(outcome.output,
              std::string(kBannerText) +
                  "Runtime error 33 at lock activity.log.\r\n");
  }
  EXPECT_EQ(Log(), "old\r\n");
}

// A directory that holds the log twice, as activity.log and as
// ACTIVITY.LOG (a DOSBox node made the second beside a host node's
// first): each program says so and ends with 80, and neither file is
// touched.
TEST_F(HostEdgesTest, ALogInTwoSpellingsIsRefusedWithAMessage) {
  ASSERT_TRUE(WriteBoardIn(dir_.path(), TestBoard({"A 1244"})));
  ASSERT_TRUE(WriteText(dir_.File("activity.log"), "host\r\n"));
  ASSERT_TRUE(WriteText(dir_.File("ACTIVITY.LOG"), "dos\r\n"));
  const Files before = FilesUnder(dir_.path());
  for (const char* program : {"stampin", "stampout"}) {
    Launch launch;
    launch.dir = dir_.path();
    launch.program = program;
    const Outcome outcome = RunProgram(launch);
    EXPECT_EQ(outcome.exit_code, 80) << program;
    EXPECT_EQ(outcome.output,
              std::string(kBannerText) +
                  "Two files here are activity.log to DOS (such as "
                  "activity.log and\r\nACTIVITY.LOG): join them into one "
                  "and remove the other.\r\nRuntime error 80 at open "
                  "activity.log.\r\n")
        << program;
  }
  EXPECT_EQ(Changed(before, FilesUnder(dir_.path())), "");
}

// ---- activity.log held by another client -----------------------------

struct HeldLogCase {
  const char* name;
  const char* program;
  int refusals;        // opens of activity.log refused (< 0: for good)
  uint8_t wait_method;  // 1: real 9-tick waits; 3: none
  int exit_code;
};

// The mount answers EBUSY (a sharing violation) while another client has
// activity.log open: each open is tried again after a wait, and the run
// ends as it would have without the other client; a hold that outlasts
// the 121 attempts ends with the run-time error report, the log as it
// was. With WaitMethod 3 the waits take no time, so the last attempt is
// reached at once.
TEST_F(HostEdgesTest, AnActivityLogHeldElsewhereIsWaitedFor) {
  const HeldLogCase cases[] = {
      {"stampin waits three times", "stampin", 3, 1, 0},
      {"stampout waits three times", "stampout", 3, 1, 0},
      {"granted on the 121st attempt", "stampin", 120, 3, 0},
      {"refused 121 times", "stampin", 121, 3, 32},
      {"held for good", "stampout", -1, 3, 32},
  };
  for (const HeldLogCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    sampleboard::BoardSpec spec = TestBoard({"A 1244"});
    spec.WaitMethod = c.wait_method;
    ASSERT_TRUE(WriteBoardIn(dir.path(), spec));
    ASSERT_TRUE(WriteText(dir.File("activity.log"), "old\r\n"));
    Launch launch;
    launch.program = c.program;
    launch.dir = dir.path();
    launch.held_opens = true;
    launch.env = {{"HELD_OPEN_NAME", "activity.log"},
                  {"HELD_OPENS", std::to_string(c.refusals)}};
    const auto start = std::chrono::steady_clock::now();
    const Outcome outcome = RunProgram(launch);
    const std::chrono::duration<double> took =
        std::chrono::steady_clock::now() - start;
    EXPECT_EQ(outcome.exit_code, c.exit_code) << outcome.output;
    const std::string log = ReadText(dir.File("activity.log"));
    if (c.exit_code != 0) {
      EXPECT_EQ(outcome.output, std::string(kBannerText) +
                                    "Runtime error 32 at open "
                                    "activity.log.\r\n");
      EXPECT_EQ(log, "old\r\n");
      continue;
    }
    const bool in = std::string(c.program) == "stampin";
    EXPECT_EQ(outcome.output,
              std::string(kBannerText) +
                  (in ? kStampInDoneText : kStampOutDoneText));
    if (in) {
      EXPECT_EQ(log, std::string("old\r\n") + kInLine);
    } else {
      EXPECT_EQ(log.substr(0, 14), "old\r\n  950614 ");
    }
    // Three waits of 9 ticks (49 hundredths by the DOS clock each).
    if (c.wait_method == 1) {
      EXPECT_GE(took.count(), 3 * 0.49 - 0.05);
    }
  }
}

}  // namespace
