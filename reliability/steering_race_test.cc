// A node run by root on a board whose directory another user may write:
// while root runs stampin and stampout in loops, user nobody keeps
// turning NODES.SL2 and activity.log into nothing, a symbolic link to a
// file of root's, a FIFO and a short file of nobody's own, as fast as it
// can. Root acts as the board's owner, nobody, and the programs walk each
// name once on descriptors, so the file of root's is never written, and
// no run waits on a FIFO.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "testing/fixtures/test_board.h"
#include "testing/runners/host_run.h"
#include "testing/fixtures/test_files.h"

namespace {

using test_support::ReadText;
using test_support::TempDir;
using test_support::WriteText;

constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;
constexpr int kRootLoops = 8;
constexpr auto kRaceTime = std::chrono::seconds(3);
// A name that changes between the look and the open is a passing refusal,
// tried again for about a minute (121 tries 9 ticks apart); on a loaded
// machine nobody's flips can meet a run's every try for seconds. A run
// that outlasts those tries waits on something that never ends.
constexpr unsigned kAlarmSeconds = 90;

// What nobody puts at a name, in turn; each appears at once (rename).
enum class Planted { kNothing, kLinkToVictim, kFifo, kShortFile };

void Plant(const std::string& dir, const std::string& name, Planted what,
           const std::string& victim, int round) {
  const std::string path = dir + "/" + name;
  const std::string spare = dir + "/.spare" + std::to_string(round % 2);
  unlink(spare.c_str());
  switch (what) {
    case Planted::kNothing:
      unlink(path.c_str());
      return;
    case Planted::kLinkToVictim:
      if (symlink(victim.c_str(), spare.c_str()) != 0) return;
      break;
    case Planted::kFifo:
      if (mkfifo(spare.c_str(), 0666) != 0) return;
      break;
    case Planted::kShortFile: {
      // A node file of 300 bytes, which stampin extends to 384.
      const int fd = open(spare.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
      if (fd < 0) return;
      const std::string bytes(300, '\0');
      const ssize_t written = write(fd, bytes.data(), bytes.size());
      close(fd);
      if (written != static_cast<ssize_t>(bytes.size())) return;
      break;
    }
  }
  rename(spare.c_str(), path.c_str());
}

// nobody's loop, in a child process, until it is killed.
pid_t StartFlipper(const std::string& dir, const std::string& victim) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  if (setgid(kNogroup) != 0 || setuid(kNobody) != 0) _exit(3);
  const Planted order[] = {Planted::kLinkToVictim, Planted::kNothing,
                           Planted::kLinkToVictim, Planted::kFifo,
                           Planted::kLinkToVictim, Planted::kShortFile};
  for (int round = 0;; ++round) {
    const Planted what = order[round % 6];
    Plant(dir, "NODES.SL2", what, victim, round);
    Plant(dir, "activity.log", what, victim, round + 1);
  }
}

struct Fingerprint {
  off_t size = -1;
  long long modified = 0;
  std::string bytes;
};

Fingerprint FingerprintOf(const std::string& path) {
  Fingerprint print;
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return print;
  print.size = info.st_size;
  print.modified = static_cast<long long>(info.st_mtim.tv_sec) * 1000000000 +
                   info.st_mtim.tv_nsec;
  print.bytes = ReadText(path);
  return print;
}

TEST(SteeringRace, AnotherUsersFlipsNeverMakeRootWriteItsFile) {
  if (geteuid() != 0) GTEST_SKIP() << "the race needs root and nobody";
  ASSERT_TRUE(test_support::FileExists(test_support::ProgramPath("stampin")))
      << "STAMP_BIN_DIR must name the build directory";
  TempDir board(test_support::Where::kOnDisk);
  TempDir secret(test_support::Where::kOnDisk);
  // The board: nobody's directory, which root's node works in.
  ASSERT_TRUE(test_support::WriteBoardIn(
      board.path(), test_support::TestBoard({"A 1244"})));
  ASSERT_EQ(chmod(board.path().c_str(), 0755), 0);
  // nobody's, files and all: root acts as nobody there, and its runs get
  // as far as nobody's own would while the names change under them.
  ASSERT_TRUE(test_support::GiveTree(board.path(), kNobody, kNogroup));
  // The victim: root's alone, in a directory nobody cannot even enter.
  const std::string victim = secret.File("root-only");
  ASSERT_TRUE(WriteText(victim, "root's own bytes\n"));
  ASSERT_EQ(chmod(victim.c_str(), 0600), 0);
  ASSERT_EQ(chmod(secret.path().c_str(), 0700), 0);
  // nobody must reach the board to flip its names.
  const pid_t probe = fork();
  if (probe == 0) {
    _exit(setgid(kNogroup) == 0 && setuid(kNobody) == 0 &&
                  access(board.path().c_str(), W_OK | X_OK) == 0
              ? 0
              : 1);
  }
  int probe_status = 0;
  ASSERT_EQ(waitpid(probe, &probe_status, 0), probe);
  if (!WIFEXITED(probe_status) || WEXITSTATUS(probe_status) != 0) {
    GTEST_SKIP() << "user nobody cannot reach " << board.path();
  }
  const Fingerprint before = FingerprintOf(victim);

  const pid_t flipper = StartFlipper(board.path(), victim);
  ASSERT_GT(flipper, 0);
  std::atomic<int> runs{0};
  std::atomic<int> hung{0};
  std::atomic<int> wrote{0};
  std::mutex first_hang_lock;
  std::string first_hang;  // what the first run ended by a signal told
  const auto end = std::chrono::steady_clock::now() + kRaceTime;
  std::vector<std::thread> loops;
  for (int i = 0; i < kRootLoops; ++i) {
    loops.emplace_back([&, i] {
      while (std::chrono::steady_clock::now() < end) {
        test_support::Launch launch;
        launch.program = i % 2 == 0 ? "stampin" : "stampout";
        launch.dir = board.path();
        launch.alarm_seconds = kAlarmSeconds;
        const test_support::Outcome outcome = test_support::Run(launch);
        ++runs;
        if (outcome.signal != 0 && hung++ == 0) {
          const std::lock_guard<std::mutex> hold(first_hang_lock);
          first_hang = launch.program + " ended by signal " +
                       std::to_string(outcome.signal) + "; its output:\n" +
                       outcome.output + "its errors:\n" + outcome.errors;
        }
        if (outcome.exit_code == 0 &&
            outcome.output.find("Activity.log") != std::string::npos) {
          ++wrote;
        }
      }
    });
  }
  for (std::thread& loop : loops) loop.join();
  kill(flipper, SIGKILL);
  waitpid(flipper, nullptr, 0);

  const Fingerprint after = FingerprintOf(victim);
  EXPECT_EQ(after.size, before.size);
  EXPECT_EQ(after.modified, before.modified);
  EXPECT_TRUE(after.bytes == before.bytes)
      << "the file now starts with "
      << ::testing::PrintToString(after.bytes.substr(0, 40));
  EXPECT_EQ(hung.load(), 0) << "a run was ended by a signal (the alarm, "
                                "or a crash): " << first_hang;
  EXPECT_GE(runs.load(), kRootLoops);
  std::printf("%d runs as root in %lld s, %d of them wrote their line\n",
              runs.load(), static_cast<long long>(kRaceTime.count()),
              wrote.load());
}

}  // namespace
