// Root's runs raced by another user who swaps names between a run's
// steps, where the old rules trusted a name for the rule that happened
// to apply to it:
// - the report's output: a web directory of nobody's holds root's link
//   callers.html; nobody keeps exchanging it with a link of its own to a
//   file of root's (renameat2 RENAME_EXCHANGE);
// - activity.log and NODES.SL2 in a node directory that every user may
//   write, flipped between a second name of a file of root's and a plain
//   file, so that the file's link count drops again between a run's open
//   and its look at it.
// The file of root's must stay as it was. Each race runs for
// STAMP_RACE_SECONDS (3 when unset). On the programs before the owner's
// rights and the trusted paths, in six trials each of 8 loops, the file
// of root's changed after 2 to 38 runs of the first race and 1 to 72 of
// the second; 3 s make thousands of runs, over a hundred times that.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "testing/runners/host_run.h"
#include "testing/fixtures/test_board.h"
#include "testing/fixtures/test_files.h"

namespace {

using test_support::ReadText;
using test_support::TempDir;
using test_support::WriteText;

constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;
constexpr int kRootLoops = 8;

std::chrono::seconds RaceTime() {
  const char* text = std::getenv("STAMP_RACE_SECONDS");
  const long seconds = text != nullptr ? std::atol(text) : 0;
  return std::chrono::seconds(seconds > 0 ? seconds : 3);
}

bool BecomeNobody() {
  return setgroups(0, nullptr) == 0 && setgid(kNogroup) == 0 &&
         setuid(kNobody) == 0;
}

// Whether nobody may search the directory.
bool NobodyReaches(const std::string& dir) {
  const pid_t pid = fork();
  if (pid == 0) {
    _exit(BecomeNobody() && access(dir.c_str(), X_OK) == 0 ? 0 : 1);
  }
  int status = 0;
  return waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

// The other side's loop in a child process, until it is killed; as
// nobody unless `as_root`.
pid_t StartOtherSide(bool as_root, const std::function<void()>& round) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  if (!as_root && !BecomeNobody()) _exit(3);
  for (;;) round();
}

struct Victim {
  std::string path;
  std::string bytes;
  long long modified = 0;
};

long long ModifiedOf(const std::string& path) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return -1;
  return static_cast<long long>(info.st_mtim.tv_sec) * 1000000000 +
         info.st_mtim.tv_nsec;
}

Victim MakeVictim(const TempDir& top) {
  Victim victim;
  EXPECT_TRUE(test_support::MakeDir(top.File("secret")));
  EXPECT_EQ(chmod(top.File("secret").c_str(), 0700), 0);
  victim.path = top.File("secret/root-only");
  victim.bytes = "root's own bytes\n";
  EXPECT_TRUE(WriteText(victim.path, victim.bytes));
  EXPECT_EQ(chmod(victim.path.c_str(), 0600), 0);
  victim.modified = ModifiedOf(victim.path);
  return victim;
}

bool Unchanged(const Victim& victim) {
  return ModifiedOf(victim.path) == victim.modified &&
         ReadText(victim.path) == victim.bytes;
}

struct RaceResult {
  int runs = 0;
  int first_change = 0;  // the run after which the victim changed, or 0
  int signalled = 0;
};

// Root's loops of `launch` until the race's time is up or the victim has
// changed.
RaceResult RaceRoot(const std::function<test_support::Launch(int)>& launch,
                    const Victim& victim) {
  std::atomic<int> runs{0};
  std::atomic<int> first_change{0};
  std::atomic<int> signalled{0};
  const auto end = std::chrono::steady_clock::now() + RaceTime();
  std::vector<std::thread> loops;
  for (int i = 0; i < kRootLoops; ++i) {
    loops.emplace_back([&, i] {
      while (std::chrono::steady_clock::now() < end && first_change == 0) {
        const test_support::Outcome outcome = test_support::Run(launch(i));
        const int run = ++runs;
        if (outcome.signal != 0) ++signalled;
        if (!Unchanged(victim)) {
          int none = 0;
          first_change.compare_exchange_strong(none, run);
        }
      }
    });
  }
  for (std::thread& loop : loops) loop.join();
  return {runs.load(), first_change.load(), signalled.load()};
}

class OwnerRaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "the race needs root and nobody";
    ASSERT_TRUE(test_support::FileExists(test_support::ProgramPath("stampin")))
        << "STAMP_BIN_DIR must name the build directory";
    ASSERT_EQ(chmod(top_.path().c_str(), 0755), 0);
    if (!NobodyReaches(top_.path())) {
      GTEST_SKIP() << "user nobody cannot reach " << top_.path();
    }
  }
  void Report(const char* what, const RaceResult& result) {
    std::printf("%s: %d runs as root in %lld s\n", what, result.runs,
                static_cast<long long>(RaceTime().count()));
    EXPECT_EQ(result.first_change, 0)
        << "the file of root's changed after " << result.first_change
        << " runs";
    EXPECT_EQ(result.signalled, 0) << "runs ended by a signal";
    EXPECT_GE(result.runs, kRootLoops);
  }

  TempDir top_{test_support::Where::kOnDisk};
};

// Case 1: root's own link callers.html in nobody's web directory, which
// nobody keeps exchanging with its own link to the file of root's.
TEST_F(OwnerRaceTest, TheReportsOutputLinkRacedByItsDirectorysOwner) {
  const Victim victim = MakeVictim(top_);
  ASSERT_TRUE(test_support::MakeDir(top_.File("pages")));
  ASSERT_TRUE(test_support::MakeDir(top_.File("web")));
  ASSERT_EQ(chown(top_.File("web").c_str(), kNobody, kNogroup), 0);
  ASSERT_EQ(symlink("../pages/callers.html",
                    top_.File("web/callers.html").c_str()),
            0);
  ASSERT_TRUE(WriteText(top_.File("NODE1.LOG"),
                        "A 950601 1226 14 - Sue Smith\r\n  950601 1257\r\n"));
  const std::string web = top_.File("web");
  const std::string target = victim.path;
  const pid_t other = StartOtherSide(false, [web, target] {
    static bool made = false;
    if (!made) made = symlink(target.c_str(), (web + "/x").c_str()) == 0;
    renameat2(AT_FDCWD, (web + "/x").c_str(), AT_FDCWD,
              (web + "/callers.html").c_str(), RENAME_EXCHANGE);
  });
  ASSERT_GT(other, 0);
  const std::string dir = top_.path();
  const RaceResult result = RaceRoot(
      [&](int) {
        test_support::Launch launch;
        launch.program = "stamp-report";
        launch.dir = dir;
        launch.arguments = {"--month-first",
                            "--output=" + web + "/callers.html", "NODE1.LOG"};
        launch.alarm_seconds = 30;
        return launch;
      },
      victim);
  kill(other, SIGKILL);
  waitpid(other, nullptr, 0);
  Report("the output link", result);
}

// Case 2: activity.log and NODES.SL2 of a node directory that every user
// may write, each in turn a second name of the file of root's and a
// plain file. Making a hard link to another user's file takes
// fs.protected_hardlinks=0; where it is 1 root's helper makes the links
// in nobody's place, as nobody could on such a system.
TEST_F(OwnerRaceTest, AHardLinkRacedInADirectoryEveryoneMayWrite) {
  const Victim victim = MakeVictim(top_);
  const std::string node = top_.File("node");
  ASSERT_TRUE(test_support::WriteBoardIn(node, test_support::TestBoard({})));
  ASSERT_TRUE(WriteText(node + "/activity.log", ""));
  ASSERT_EQ(chmod(node.c_str(), 0777), 0);
  const bool protected_links =
      ReadText("/proc/sys/fs/protected_hardlinks").substr(0, 1) != "0";
  const std::string target = victim.path;
  const pid_t other = StartOtherSide(protected_links, [node, target] {
    static int round = 0;
    const char* name = ++round % 2 == 0 ? "activity.log" : "NODES.SL2";
    const std::string spare = node + "/.spare";
    const std::string path = node + "/" + name;
    unlink(spare.c_str());
    if (link(target.c_str(), spare.c_str()) == 0) {
      rename(spare.c_str(), path.c_str());
    }
    const int fd = open(spare.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
    if (fd >= 0) {
      close(fd);
      rename(spare.c_str(), path.c_str());  // the second name goes
    }
  });
  ASSERT_GT(other, 0);
  const RaceResult result = RaceRoot(
      [&](int i) {
        test_support::Launch launch;
        launch.program = i % 2 == 0 ? "stampin" : "stampout";
        launch.dir = node;
        launch.alarm_seconds = 90;
        return launch;
      },
      victim);
  kill(other, SIGKILL);
  waitpid(other, nullptr, 0);
  Report("the hard link", result);
}

}  // namespace
