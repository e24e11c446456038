// The POSIX host's region locks, OFD locks that DOS's rules are kept
// over, and its waits: the pauses, and the answers of a host with no
// multitasker.
#include <fcntl.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/posix/host_posix.h"
#include "platform/posix/host_posix_impl.h"

namespace platform {
namespace posix {

namespace {

// The pause between two tries of a waiting lock: short enough that an
// append behind another node's append waits little longer than that one
// takes, long enough that a wait of a minute costs next to nothing.
constexpr long kLockRetryMilliseconds = 10;

// An OFD lock request, or question, for the bytes [start, end).
struct flock RangeRequest(short type, uint64_t start, uint64_t end) {
  struct flock request {};
  request.l_type = type;
  request.l_whence = SEEK_SET;
  request.l_start = static_cast<off_t>(start);
  request.l_len = static_cast<off_t>(end - start);
  request.l_pid = 0;  // required for OFD locks
  return request;
}

long long MonotonicNanoseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// F_OFD_SETLK tried until the lock is had or `milliseconds` of the
// monotonic clock have passed (kLockViolation), with short sleeps
// between the tries. No timer and no signal is used, so the wait keeps
// its deadline whatever signal mask the program inherited, and a timer
// that the parent set (an alarm before the exec) runs on untouched.
IoResult WaitForLock(int fd, short type, uint64_t start, uint64_t end,
                     uint32_t milliseconds) {
  const long long deadline =
      MonotonicNanoseconds() + static_cast<long long>(milliseconds) * 1000000;
  for (;;) {
    struct flock request = RangeRequest(type, start, end);
    if (fcntl(fd, F_OFD_SETLK, &request) == 0) return kOk;
    if (errno != EINTR && errno != EAGAIN && errno != EACCES) {
      return DosErrorFromErrno(errno, HostOp::kLock);
    }
    const long long left = deadline - MonotonicNanoseconds();
    if (left <= 0) return kLockViolation;
    const long long step = kLockRetryMilliseconds * 1000000LL;
    timespec pause{0, static_cast<long>(left < step ? left : step)};
    nanosleep(&pause, nullptr);
  }
}

// The pauses of the waits. A wait polls its clock; each wake-up costs the
// processor more than the poll itself, so they are as long as the clocks
// allow: a tick is 55 ms and the DOS time steps by 10 ms, and a wait of
// 9 ticks then wakes up some 30 times rather than more than 100.
constexpr long kPauseMilliseconds = 5;  // waiting for the clock to step
constexpr long kIdleMilliseconds = 20;  // a time slice given back

void SleepMilliseconds(long milliseconds) {
  timespec pause{0, milliseconds * 1000000L};
  nanosleep(&pause, nullptr);  // an interruption only shortens the pause
}

}  // namespace

IoResult PosixHost::LockRegion(Handle handle, uint32_t offset,
                               uint32_t length) {
  return TakeLock(handle, offset, length, nullptr);
}

IoResult PosixHost::UnlockRegion(Handle handle, uint32_t offset,
                                 uint32_t length) {
  OpenFile* file = Find(handle);
  if (file == nullptr) return kInvalidHandle;
  if (length == 0) return kOk;
  const uint64_t start = offset;
  const uint64_t end = start + length;
  for (size_t i = 0; i < locks_.size(); ++i) {
    const OwnLock& lock = locks_[i];
    if (lock.Handle != handle || lock.Start != start || lock.End != end) {
      continue;
    }
    IoResult result = SetLock(file->Fd, F_UNLCK, start, end);
    if (result != kOk) return result;
    locks_.erase(locks_.begin() + static_cast<std::ptrdiff_t>(i));
    return kOk;
  }
  return kLockViolation;  // DOS: not a region this handle locked
}

IoResult PosixHost::LockRegionWaiting(Handle handle, uint32_t offset,
                                      uint32_t length, uint32_t milliseconds) {
  return TakeLock(handle, offset, length, &milliseconds);
}

// Both locks: an overlap with one of this process's own locks is
// refused at once (the OFD would merge an overlapping lock of the same
// handle and let one of another handle fail; DOS refuses both, and an
// own lock would never go), then the kernel's lock is taken, waiting up
// to *wait milliseconds for another process's when wait is given.
IoResult PosixHost::TakeLock(Handle handle, uint32_t offset, uint32_t length,
                             const uint32_t* wait) {
  OpenFile* file = Find(handle);
  if (file == nullptr) return kInvalidHandle;
  if (length == 0) return kOk;
  const uint64_t start = offset;
  const uint64_t end = start + length;
  for (const OwnLock& lock : locks_) {
    if (SameFile(lock, *file) && lock.Start < end && start < lock.End) {
      return kLockViolation;
    }
  }
  // F_WRLCK needs a descriptor open for writing; a handle open for
  // reading only takes a shared lock, which still keeps every foreign
  // exclusive lock out.
  const short type = file->Access == kAccessRead ? F_RDLCK : F_WRLCK;
  const IoResult result =
      wait == nullptr ? SetLock(file->Fd, type, start, end)
                      : WaitForLock(file->Fd, type, start, end, *wait);
  if (result != kOk) return result;
  locks_.push_back(
      OwnLock{file->Device, file->Inode, handle, start, end});
  return kOk;
}

void PosixHost::PauseBriefly() {
  SleepMilliseconds(kPauseMilliseconds);
}

// No multitasker is found on the host: each probe gives the answer of
// plain DOS.
uint8_t PosixHost::DesqViewProbe() {
  return 0xFF;
}

uint8_t PosixHost::WindowsEnhancedProbe() {
  return 0x00;
}

uint16_t PosixHost::WindowsStandardProbe() {
  return 0x4680;
}

uint8_t PosixHost::DoubleDosProbe() {
  return 0x00;
}

void PosixHost::DesqViewRelease() {
  SleepMilliseconds(kIdleMilliseconds);
}

void PosixHost::DoubleDosRelease() {
  SleepMilliseconds(kIdleMilliseconds);
}

uint8_t PosixHost::MultiplexRelease() {
  return 0x80;  // refused
}

void PosixHost::DosIdle() {
  SleepMilliseconds(kIdleMilliseconds);
}

bool PosixHost::SameFile(const OwnLock& lock, const OpenFile& file) {
  return lock.Device == file.Device && lock.Inode == file.Inode;
}

void PosixHost::ForgetLocksOf(Handle handle) {
  locks_.erase(std::remove_if(locks_.begin(), locks_.end(),
                              [handle](const OwnLock& lock) {
                                return lock.Handle == handle;
                              }),
               locks_.end());
}

IoResult PosixHost::SetLock(int fd, short type, uint64_t start, uint64_t end) {
  struct flock request = RangeRequest(type, start, end);
  while (fcntl(fd, F_OFD_SETLK, &request) != 0) {
    if (errno != EINTR) return DosErrorFromErrno(errno, HostOp::kLock);
  }
  return kOk;
}

// Whether another process holds a lock on a byte of the count bytes at
// the handle's position, as DOS refuses a transfer there. Own locks are
// exclusive, so no foreign lock overlaps them: the kernel is asked only
// about the gaps between them, where an own lock held through another
// handle cannot be mistaken for a foreign one.
bool PosixHost::ForeignLockAhead(const OpenFile& file, uint16_t count) {
  std::vector<std::pair<uint64_t, uint64_t>> own;
  for (const OwnLock& lock : locks_) {
    if (SameFile(lock, file)) own.emplace_back(lock.Start, lock.End);
  }
  std::sort(own.begin(), own.end());
  uint64_t position = static_cast<uint64_t>(file.Position);
  const uint64_t end = position + count;
  for (const auto& range : own) {
    if (range.second <= position) continue;
    if (range.first >= end) break;
    if (range.first > position &&
        Conflicts(file.Fd, position, range.first)) {
      return true;
    }
    position = std::max(position, range.second);
  }
  return position < end && Conflicts(file.Fd, position, end);
}

// Whether any lock of another open file description would keep an
// exclusive lock of [start, end) out. A file system that cannot answer
// (no lock support, or any other refusal of the question) holds no lock
// that a transfer must honour.
bool PosixHost::Conflicts(int fd, uint64_t start, uint64_t end) {
  struct flock request = RangeRequest(F_WRLCK, start, end);
  while (fcntl(fd, F_OFD_GETLK, &request) != 0) {
    if (errno != EINTR) return false;
  }
  return request.l_type != F_UNLCK;
}

}  // namespace posix
}  // namespace platform
