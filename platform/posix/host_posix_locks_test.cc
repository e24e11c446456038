// Tests of the POSIX host's region locks: held by other open file
// descriptions and by child processes, the waiting lock and its time.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/posix/host_posix_fixture.h"

namespace platform {
namespace {

// Holds a lock from outside the host: another open file description of
// this process, or a child process.
int LockFromNewDescription(const std::string& path, short type, off_t start,
                           off_t length, bool ofd) {
  int fd = open(path.c_str(), O_RDWR);
  if (fd < 0) return -1;
  struct flock request {};
  request.l_type = type;
  request.l_whence = SEEK_SET;
  request.l_start = start;
  request.l_len = length;
  if (fcntl(fd, ofd ? F_OFD_SETLK : F_SETLK, &request) != 0) {
    close(fd);
    return -2;
  }
  return fd;
}

// A child process that locks a range and keeps it until Release().
class ChildLock {
 public:
  ChildLock(const std::string& path, off_t start, off_t length, bool ofd) {
    int ready[2];
    int go[2];
    if (pipe(ready) != 0 || pipe(go) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(ready[0]);
      close(go[1]);
      int fd = LockFromNewDescription(path, F_WRLCK, start, length, ofd);
      char answer = fd >= 0 ? 'L' : 'F';
      if (write(ready[1], &answer, 1) != 1) _exit(2);
      char wait_for = 0;
      while (read(go[0], &wait_for, 1) < 0 && errno == EINTR) {
      }
      _exit(0);
    }
    close(ready[1]);
    close(go[0]);
    go_ = go[1];
    char answer = 0;
    locked_ = read(ready[0], &answer, 1) == 1 && answer == 'L';
    close(ready[0]);
  }
  ~ChildLock() { Release(); }

  bool locked() const { return locked_; }

  void Release() {
    if (pid_ <= 0) return;
    close(go_);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = 0;
  }

 private:
  pid_t pid_ = 0;
  int go_ = -1;
  bool locked_ = false;
};

// A child's lock attempt on the file: true when it was refused.
bool ChildFindsLocked(const std::string& path, off_t start, off_t length) {
  return RunInChild([&] {
           int fd = LockFromNewDescription(path, F_WRLCK, start, length, true);
           return fd == -2 ? 1 : fd >= 0 ? 0 : 2;
         }) == 1;
}

class HostLocksTest : public HostFilesTest {
 protected:
  void SetUp() override {
    HostFilesTest::SetUp();
    MakeFile("SYSLOG.DBF", std::string(1000, 'x'));
    path_ = HostPath("SYSLOG.DBF");
    ASSERT_EQ(Open("C:\\SYSLOG.DBF", kBoardMode, &handle_), kOk);
  }

  // Whether a read and a write of the range are refused for another
  // process's lock. Both must agree; a refused transfer moves nothing and
  // leaves the position where it was. The file holds only 'x' bytes, so a
  // write that goes ahead changes nothing.
  bool Foreign(Handle handle, uint32_t offset, uint16_t length) {
    std::vector<char> buffer(length, 'x');
    bool refused[2] = {};
    for (int write = 0; write < 2; ++write) {
      uint32_t position = 0;
      uint16_t done = 7;
      EXPECT_EQ(host_.Seek(handle, static_cast<int32_t>(offset),
                           SeekFrom::kStart, &position),
                kOk);
      const IoResult result =
          write ? host_.Write(handle, buffer.data(), length, &done)
                : host_.Read(handle, buffer.data(), length, &done);
      refused[write] = result == kLockViolation;
      if (refused[write]) {
        EXPECT_EQ(done, 0);
        EXPECT_EQ(host_.Seek(handle, 0, SeekFrom::kCurrent, &position), kOk);
        EXPECT_EQ(position, offset);
      } else {
        EXPECT_EQ(result, kOk);
        EXPECT_EQ(done, length);
      }
    }
    EXPECT_EQ(refused[0], refused[1]) << "read and write disagree";
    EXPECT_EQ(std::string(buffer.begin(), buffer.end()),
              std::string(length, 'x'));
    return refused[0];
  }

  std::string path_;
  Handle handle_ = kNoHandle;
};

TEST_F(HostLocksTest, LockOfAnotherOpenFileDescriptionIsSeen) {
  int fd = LockFromNewDescription(path_, F_WRLCK, 100, 100, true);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(host_.LockRegion(handle_, 150, 10), kLockViolation);
  EXPECT_EQ(host_.LockRegion(handle_, 0, 101), kLockViolation);
  EXPECT_TRUE(Foreign(handle_, 199, 1));
  EXPECT_TRUE(Foreign(handle_, 0, 385));
  EXPECT_FALSE(Foreign(handle_, 200, 50));
  EXPECT_FALSE(Foreign(handle_, 0, 100));
  EXPECT_EQ(host_.LockRegion(handle_, 0, 100), kOk);  // adjacent only
  close(fd);  // released
  EXPECT_FALSE(Foreign(handle_, 100, 100));
  EXPECT_EQ(host_.LockRegion(handle_, 150, 10), kOk);
}

// The waiting lock waits the real time it is given, however the clocks
// go, then gives up; a lock that goes meanwhile is taken at once.
TEST_F(HostLocksTest, AWaitingLockWaitsItsTimeAndTakesAFreedLock) {
  using Clock = std::chrono::steady_clock;
  int fd = LockFromNewDescription(path_, F_WRLCK, 100, 100, true);
  ASSERT_GE(fd, 0);
  auto started = Clock::now();
  EXPECT_EQ(host_.LockRegionWaiting(handle_, 150, 10, 300), kLockViolation);
  double waited =
      std::chrono::duration<double>(Clock::now() - started).count();
  EXPECT_GE(waited, 0.3);
  EXPECT_LT(waited, 1.5);
  std::thread release([fd] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    close(fd);
  });
  started = Clock::now();
  EXPECT_EQ(host_.LockRegionWaiting(handle_, 150, 10, 20000), kOk);
  waited = std::chrono::duration<double>(Clock::now() - started).count();
  release.join();
  EXPECT_GE(waited, 0.15);
  EXPECT_LT(waited, 2.0);
  // Held now by this handle: no second lock of it, waiting or not, and
  // the region unlocks as any other.
  EXPECT_EQ(host_.LockRegionWaiting(handle_, 150, 10, 100), kLockViolation);
  EXPECT_EQ(host_.UnlockRegion(handle_, 150, 10), kOk);
}

// The wait takes no timer: an alarm the process had set before runs on
// untouched, less the time the wait took.
TEST_F(HostLocksTest, AWaitingLockGivesBackTheProcesssAlarm) {
  int fd = LockFromNewDescription(path_, F_WRLCK, 100, 100, true);
  ASSERT_GE(fd, 0);
  const itimerval alarm_in_100_s{{0, 0}, {100, 0}};
  ASSERT_EQ(setitimer(ITIMER_REAL, &alarm_in_100_s, nullptr), 0);
  EXPECT_EQ(host_.LockRegionWaiting(handle_, 150, 10, 300), kLockViolation);
  itimerval after{};
  const itimerval off{};
  ASSERT_EQ(setitimer(ITIMER_REAL, &off, &after), 0);
  close(fd);
  EXPECT_EQ(after.it_value.tv_sec, 99) << after.it_value.tv_usec;
  EXPECT_EQ(after.it_interval.tv_sec, 0);
}

// A signal mask that blocks SIGALRM (one inherited through exec) does
// not make the wait outlast its time.
TEST_F(HostLocksTest, AWaitingLockKeepsItsTimeWithTheAlarmSignalBlocked) {
  using Clock = std::chrono::steady_clock;
  int fd = LockFromNewDescription(path_, F_WRLCK, 100, 100, true);
  ASSERT_GE(fd, 0);
  sigset_t alarm_only;
  sigset_t before;
  sigemptyset(&alarm_only);
  sigaddset(&alarm_only, SIGALRM);
  ASSERT_EQ(sigprocmask(SIG_BLOCK, &alarm_only, &before), 0);
  const auto started = Clock::now();
  EXPECT_EQ(host_.LockRegionWaiting(handle_, 150, 10, 300), kLockViolation);
  const double waited =
      std::chrono::duration<double>(Clock::now() - started).count();
  sigprocmask(SIG_SETMASK, &before, nullptr);
  close(fd);
  EXPECT_GE(waited, 0.3);
  EXPECT_LT(waited, 3.0);
}

TEST_F(HostLocksTest, SharedLockOfAnotherDescriptionAlsoConflicts) {
  int fd = LockFromNewDescription(path_, F_RDLCK, 0, 385, true);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(host_.LockRegion(handle_, 0, 385), kLockViolation);
  EXPECT_TRUE(Foreign(handle_, 384, 1));
  close(fd);
}

TEST_F(HostLocksTest, LockOfAChildProcessIsSeenUntilReleased) {
  for (bool ofd : {true, false}) {
    SCOPED_TRACE(ofd ? "OFD lock" : "classic POSIX lock");
    ChildLock child(path_, 10, 10, ofd);
    ASSERT_TRUE(child.locked());
    EXPECT_EQ(host_.LockRegion(handle_, 15, 1), kLockViolation);
    EXPECT_TRUE(Foreign(handle_, 0, 11));
    EXPECT_FALSE(Foreign(handle_, 20, 10));
    child.Release();
    EXPECT_FALSE(Foreign(handle_, 0, 100));
    ASSERT_EQ(host_.LockRegion(handle_, 15, 1), kOk);
    ASSERT_EQ(host_.UnlockRegion(handle_, 15, 1), kOk);
  }
}

TEST_F(HostLocksTest, HostLockKeepsOthersOut) {
  ASSERT_EQ(host_.LockRegion(handle_, 0, 385), kOk);
  EXPECT_TRUE(ChildFindsLocked(path_, 384, 1));
  EXPECT_FALSE(ChildFindsLocked(path_, 385, 10));
  ASSERT_EQ(host_.UnlockRegion(handle_, 0, 385), kOk);
  EXPECT_FALSE(ChildFindsLocked(path_, 0, 385));
}

TEST_F(HostLocksTest, OwnLocksAreNeverForeign) {
  Handle other = kNoHandle;
  ASSERT_EQ(Open("c:\\syslog.dbf", kBoardMode, &other), kOk);
  ASSERT_EQ(host_.LockRegion(handle_, 0, 10), kOk);
  ASSERT_EQ(host_.LockRegion(other, 20, 10), kOk);
  EXPECT_FALSE(Foreign(handle_, 0, 100));
  EXPECT_FALSE(Foreign(other, 0, 100));
  EXPECT_FALSE(Foreign(other, 5, 1));
  // Overlapping own locks are refused, through either handle.
  EXPECT_EQ(host_.LockRegion(handle_, 5, 1), kLockViolation);
  EXPECT_EQ(host_.LockRegion(other, 5, 1), kLockViolation);
  EXPECT_EQ(host_.LockRegion(handle_, 25, 10), kLockViolation);
  // A foreign lock in the gap between them is still seen.
  int fd = LockFromNewDescription(path_, F_WRLCK, 12, 3, true);
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(Foreign(handle_, 0, 100));
  EXPECT_TRUE(Foreign(other, 0, 100));
  EXPECT_FALSE(Foreign(handle_, 0, 12));
  EXPECT_FALSE(Foreign(handle_, 15, 15));
  close(fd);
  EXPECT_FALSE(Foreign(handle_, 0, 100));
}

TEST_F(HostLocksTest, ClosingAnotherHandleKeepsTheLock) {
  Handle other = kNoHandle;
  ASSERT_EQ(Open("C:\\SYSLOG.DBF", kBoardMode, &other), kOk);
  ASSERT_EQ(host_.LockRegion(handle_, 0, 10), kOk);
  ASSERT_EQ(host_.LockRegion(other, 50, 10), kOk);
  CloseHandle(other);
  EXPECT_TRUE(ChildFindsLocked(path_, 0, 10));
  EXPECT_FALSE(ChildFindsLocked(path_, 50, 10));  // the closed one's lock
  EXPECT_FALSE(Foreign(handle_, 0, 100));
  // The closed handle's lock is forgotten: its range is free again.
  EXPECT_EQ(host_.LockRegion(handle_, 50, 10), kOk);
  EXPECT_EQ(host_.UnlockRegion(handle_, 0, 10), kOk);
  EXPECT_EQ(host_.UnlockRegion(handle_, 50, 10), kOk);
  EXPECT_FALSE(ChildFindsLocked(path_, 0, 100));
}

TEST_F(HostLocksTest, UnlockOnlyExactlyWhatThisHandleLocked) {
  Handle other = kNoHandle;
  ASSERT_EQ(Open("C:\\SYSLOG.DBF", kBoardMode, &other), kOk);
  ASSERT_EQ(host_.LockRegion(handle_, 100, 50), kOk);
  EXPECT_EQ(host_.UnlockRegion(handle_, 0, 10), kLockViolation);
  EXPECT_EQ(host_.UnlockRegion(handle_, 100, 10), kLockViolation);
  EXPECT_EQ(host_.UnlockRegion(handle_, 100, 60), kLockViolation);
  EXPECT_EQ(host_.UnlockRegion(other, 100, 50), kLockViolation);
  EXPECT_TRUE(ChildFindsLocked(path_, 100, 50));
  EXPECT_EQ(host_.UnlockRegion(handle_, 100, 50), kOk);
  EXPECT_EQ(host_.UnlockRegion(handle_, 100, 50), kLockViolation);
  EXPECT_FALSE(ChildFindsLocked(path_, 100, 50));
  EXPECT_EQ(host_.LockRegion(other, 100, 50), kOk);
}

TEST_F(HostLocksTest, EmptyRangeLocksNothing) {
  EXPECT_EQ(host_.LockRegion(handle_, 10, 0), kOk);
  EXPECT_FALSE(ChildFindsLocked(path_, 0, 1000));
  EXPECT_EQ(host_.UnlockRegion(handle_, 10, 0), kOk);
  int fd = LockFromNewDescription(path_, F_WRLCK, 0, 100, true);
  ASSERT_GE(fd, 0);
  EXPECT_FALSE(Foreign(handle_, 10, 0));
  // A write of 0 bytes, the cut, is never refused for a lock.
  uint32_t position = 0;
  uint16_t done = 0;
  ASSERT_EQ(host_.Seek(handle_, 10, SeekFrom::kStart, &position), kOk);
  EXPECT_EQ(host_.Write(handle_, "", 0, &done), kOk);
  EXPECT_EQ(Content("SYSLOG.DBF"), std::string(10, 'x'));
  close(fd);
}

TEST_F(HostLocksTest, ClosedHandleLockIsGoneForOthers) {
  ASSERT_EQ(host_.LockRegion(handle_, 0, 10), kOk);
  CloseHandle(handle_);
  EXPECT_FALSE(ChildFindsLocked(path_, 0, 10));
  Handle again = kNoHandle;
  ASSERT_EQ(Open("C:\\SYSLOG.DBF", kBoardMode, &again), kOk);
  EXPECT_EQ(host_.LockRegion(again, 0, 10), kOk);
}

TEST_F(HostLocksTest, ReadOnlyHandleLocksToo) {
  Handle reader = kNoHandle;
  ASSERT_EQ(Open("C:\\SYSLOG.DBF", kReadDenyNone, &reader), kOk);
  ASSERT_EQ(host_.LockRegion(reader, 0, 10), kOk);
  EXPECT_TRUE(ChildFindsLocked(path_, 0, 10));
  EXPECT_FALSE(Foreign(handle_, 0, 10));
  EXPECT_EQ(host_.UnlockRegion(reader, 0, 10), kOk);
  EXPECT_FALSE(ChildFindsLocked(path_, 0, 10));
}

}  // namespace
}  // namespace platform
