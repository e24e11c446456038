// The host for POSIX systems: DOS services made of files, OFD locks, the
// local clock and standard output.
//
// Handles are a table from DOS handle to file descriptor with the facts
// DOS keeps per handle (access, host path, file identity). DOS sharing
// modes are accepted but not emulated: the board's files are opened
// deny-none, and what keeps nodes apart are the region locks.
#include "platform/posix/host_posix.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/emulation/dos_clock.h"
#include "platform/posix/output_posix.h"

namespace platform {

namespace posix {

void OpenStandardHandles() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int flags = (fd == STDIN_FILENO ? O_RDONLY : O_WRONLY) | O_NOCTTY;
    int opened;
    do {
      opened = open("/dev/null", flags);
    } while (opened < 0 && errno == EINTR);
    // The lowest free descriptor is the closed one; dup2 only in case.
    if (opened >= 0 && opened != fd) {
      dup2(opened, fd);
      close(opened);
    }
  }
}

void PrepareProcess() {
  OpenStandardHandles();
  // A reader that has gone makes a console write fail, not the process;
  // a write past the file-size limit stores what fits and then fails
  // with EFBIG, which the writes take for a full disk.
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
}

bool ColourWanted(bool stdout_is_terminal, bool no_color_set,
                  const char* term) {
  const bool dumb = term != nullptr && std::strcmp(term, "dumb") == 0;
  return stdout_is_terminal && !no_color_set && !dumb;
}

std::string AnsiSequenceFor(uint8_t attribute) {
  // PC colour order (blue before red) to ANSI order (red before blue).
  static const int kAnsiOf[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  const int foreground = attribute & 0x07;
  const bool bright = (attribute & 0x08) != 0;
  const int background = (attribute >> 4) & 0x07;
  std::string sequence = "\x1b[0;";
  sequence += std::to_string((bright ? 90 : 30) + kAnsiOf[foreground]);
  if (background != 0) {
    sequence += ';';
    sequence += std::to_string(40 + kAnsiOf[background]);
  }
  sequence += 'm';
  return sequence;
}

}  // namespace posix

namespace {

// What main() handed over through KeepArguments().
int kept_argc = 0;
const char* const* kept_argv = nullptr;

// Before main and before any file of the board is opened: the standard
// descriptors, the signals, and the user the program acts as.
struct ProcessStart {
  ProcessStart() {
    posix::PrepareProcess();
    posix::ActAsOwnerOfWorkingDirectory();
  }
} process_start;

using posix::DosErrorFromErrno;
using posix::HostOp;

constexpr Handle kFirstHandle = 5;  // 0-4 are DOS's standard devices
constexpr int kMaxHandles = 250;
constexpr uint8_t kStartupAttribute = 0x07;
// Names tried by CreateTemporary before it gives up.
constexpr int kTemporaryAttempts = 100;

volatile sig_atomic_t break_pending = 0;

extern "C" void OnInterrupt(int) { break_pending = 1; }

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

// Whether a regular file counts as read-only: its owner-write bit is
// clear. Checked here because root would be let through anyway.
bool IsReadOnly(const struct stat& info) {
  return S_ISREG(info.st_mode) && (info.st_mode & S_IWUSR) == 0;
}

// An open file. Its position is kept here and every transfer is a
// positioned one, so that a seek from the start, the look for other
// processes' locks and the transfer cost the kernel no call of their own.
struct OpenFile {
  bool InUse = false;
  int Fd = -1;
  off_t Position = 0;
  uint8_t Access = kAccessRead;
  dev_t Device = 0;
  ino_t Inode = 0;
  std::string HostPath;
  bool Append = false;  // O_APPEND: every write goes to the end
};

// A region that this process has locked through one of its handles.
struct OwnLock {
  dev_t Device;
  ino_t Inode;
  platform::Handle Handle;
  uint64_t Start;
  uint64_t End;  // one past the last byte
};

class PosixHost : public Host {
 public:
  IoResult Open(const char* dos_path, uint8_t open_mode,
                Handle* handle) override {
    *handle = kNoHandle;
    const uint8_t access = open_mode & 0x07;
    if (access > kAccessReadWrite) return kInvalidAccessCode;
    posix::DosWalk walk;
    IoResult result = WalkToFile(dos_path, &walk);
    if (result != kOk) return result;
    if (!walk.Exists()) return kFileNotFound;
    const struct stat& info = walk.Entry();
    if (S_ISDIR(info.st_mode)) return kAccessDenied;
    // A FIFO or a device is never opened at all: the open could wait,
    // or do something of its own.
    if (!posix::FileRefusal(info).empty()) return kAccessDenied;
    if (access != kAccessRead && IsReadOnly(info)) return kAccessDenied;
    const int flags = access == kAccessRead    ? O_RDONLY
                      : access == kAccessWrite ? O_WRONLY
                                               : O_RDWR;
    return OpenDescriptor(walk, flags, access, handle, &info, false);
  }

  IoResult Create(const char* dos_path, Handle* handle) override {
    return CreateFile(dos_path, false, handle);
  }

  IoResult CreateNew(const char* dos_path, Handle* handle) override {
    return CreateFile(dos_path, true, handle);
  }

  IoResult Close(Handle handle) override {
    OpenFile* file = Find(handle);
    if (file == nullptr) return kInvalidHandle;
    ForgetLocksOf(handle);
    const int fd = file->Fd;
    *file = OpenFile();
    // The descriptor is gone even when close reports an error (Linux).
    if (close(fd) != 0 && errno != EINTR) {
      return DosErrorFromErrno(errno, HostOp::kClose);
    }
    return kOk;
  }

  IoResult Read(Handle handle, void* buffer, uint16_t count,
                uint16_t* transferred) override {
    *transferred = 0;
    OpenFile* file = Find(handle);
    if (file == nullptr) return kInvalidHandle;
    if (file->Access == kAccessWrite) return kAccessDenied;
    if (count > 0 && ForeignLockAhead(*file, count)) return kLockViolation;
    size_t done = 0;
    IoResult result =
        posix::ReadFully(file->Fd, buffer, count, &done, file->Position);
    file->Position += static_cast<off_t>(done);
    *transferred = static_cast<uint16_t>(done);
    return result;
  }

  IoResult Write(Handle handle, const void* buffer, uint16_t count,
                 uint16_t* transferred) override {
    *transferred = 0;
    OpenFile* file = Find(handle);
    if (file == nullptr) return kInvalidHandle;
    if (file->Access == kAccessRead) return kAccessDenied;
    if (count == 0) {  // DOS cuts (or extends) the file at the position
      while (ftruncate(file->Fd, file->Position) != 0) {
        if (errno != EINTR) return DosErrorFromErrno(errno, HostOp::kWrite);
      }
      return kOk;
    }
    if (ForeignLockAhead(*file, count)) return kLockViolation;
    size_t done = 0;
    IoResult result = posix::WriteFully(
        file->Fd, buffer, count, &done, HostOp::kWrite,
        file->Append ? posix::kAtDescriptorOffset : file->Position);
    if (file->Append) {
      // The kernel put the bytes at the end of that moment.
      const off_t end = lseek(file->Fd, 0, SEEK_CUR);
      if (end >= 0) file->Position = end - static_cast<off_t>(done);
    }
    file->Position += static_cast<off_t>(done);
    *transferred = static_cast<uint16_t>(done);
    return result;
  }

  IoResult Seek(Handle handle, int32_t offset, SeekFrom from,
                uint32_t* position) override {
    *position = 0;
    OpenFile* file = Find(handle);
    if (file == nullptr) return kInvalidHandle;
    off_t reached = 0;
    if (from == SeekFrom::kStart) {
      reached = static_cast<off_t>(static_cast<uint32_t>(offset));
    } else if (from == SeekFrom::kCurrent) {
      reached = file->Position + offset;
      // Before the start of the file, as lseek(2) refuses it.
      if (reached < 0) return DosErrorFromErrno(EINVAL, HostOp::kSeek);
    } else {
      reached = lseek(file->Fd, offset, SEEK_END);
      if (reached < 0) return DosErrorFromErrno(errno, HostOp::kSeek);
    }
    if (static_cast<uint64_t>(reached) > 0xFFFFFFFFu) {
      // Only the end of a file grown past 4 GiB since its open lies
      // there: no 32-bit position names it.
      return kAccessDenied;
    }
    file->Position = reached;
    *position = static_cast<uint32_t>(reached);
    return kOk;
  }

  IoResult Size(Handle handle, uint32_t* size) override {
    *size = 0;
    OpenFile* file = Find(handle);
    if (file == nullptr) return kInvalidHandle;
    // The end of the file, from lseek(2): cheaper than fstat(2), and the
    // descriptor's own offset that it moves is not used.
    const off_t end = lseek(file->Fd, 0, SEEK_END);
    if (end < 0) return DosErrorFromErrno(errno, HostOp::kSize);
    // A file that has grown to 4 GiB or more since it was opened has no
    // size that DOS could give.
    if (static_cast<uint64_t>(end) > 0xFFFFFFFFu) return kAccessDenied;
    *size = static_cast<uint32_t>(end);
    return kOk;
  }

  IoResult GetAttributes(const char* dos_path,
                         uint8_t* attributes) override {
    *attributes = 0;
    posix::DosWalk walk;
    IoResult result = StatDosPath(dos_path, &walk);
    if (result != kOk) return result;
    *attributes = AttributesOf(walk.Entry());
    return kOk;
  }

  IoResult FindFirst(const char* dos_path, uint8_t attribute_mask,
                     FoundFile* found) override {
    *found = FoundFile();
    posix::DosWalk walk;
    IoResult result = StatDosPath(dos_path, &walk);
    if (result != kOk) return result;
    const struct stat& info = walk.Entry();
    const uint8_t attributes = AttributesOf(info);
    if ((attributes & kAttrDirectory) != 0 &&
        (attribute_mask & kAttrDirectory) == 0) {
      return kNoMoreFiles;
    }
    if (!S_ISDIR(info.st_mode) && !S_ISREG(info.st_mode)) {
      return kNoMoreFiles;  // devices, sockets and pipes are not files
    }
    const std::string path = walk.HostPath();
    const size_t slash = path.find_last_of('/');
    found->Name = slash == std::string::npos ? path : path.substr(slash + 1);
    found->Size = S_ISDIR(info.st_mode) ? 0 : ClampedSize(info.st_size);
    found->Attributes = attributes;
    return kOk;
  }

  IoResult Delete(const char* dos_path) override {
    posix::DosWalk walk;
    IoResult result = walk.Walk(dos_path);
    if (result != kOk) return result;
    if (!walk.Exists()) return kFileNotFound;
    // The entry itself goes: a link, never what it leads to.
    const struct stat& info = walk.Entry();
    if (S_ISDIR(info.st_mode) || IsReadOnly(info) || walk.Name().empty()) {
      return kAccessDenied;
    }
    if (unlinkat(walk.Directory(), walk.Name().c_str(), 0) != 0) {
      return DosErrorFromErrno(errno, HostOp::kDelete,
                               walk.HostPath().c_str());
    }
    return kOk;
  }

  // The two names of a rename, each walked once: `from` must be there;
  // `to` is refused when it is there too, unless `replacing`, and then
  // only when it is a directory or read-only.
  IoResult RenameWalks(const char* from, const char* to, bool replacing,
                       posix::DosWalk* old_walk, posix::DosWalk* new_walk) {
    IoResult result = old_walk->Walk(from);
    if (result != kOk) return result;
    if (!old_walk->Exists()) return kFileNotFound;
    if (old_walk->Name().empty()) return kAccessDenied;
    result = new_walk->Walk(to);
    if (result != kOk) return result;
    if (new_walk->Name().empty()) return kAccessDenied;
    if (new_walk->Exists()) {
      const struct stat& target = new_walk->Entry();
      if (!replacing || S_ISDIR(target.st_mode) || IsReadOnly(target)) {
        return kAccessDenied;
      }
    }
    return kOk;
  }

  IoResult Rename(const char* from, const char* to) override {
    posix::DosWalk old_walk;
    posix::DosWalk new_walk;
    IoResult result = RenameWalks(from, to, false, &old_walk, &new_walk);
    if (result != kOk) return result;
    return posix::RenameNoReplace(old_walk.Directory(),
                                  old_walk.Name().c_str(),
                                  new_walk.Directory(),
                                  new_walk.Name().c_str());
  }

  IoResult CreateTemporary(const char* directory, Text<79>* path,
                           Handle* handle) override {
    *handle = kNoHandle;
    path->Clear();
    const size_t length = std::strlen(directory);
    if (length > 0 && !posix::EndsInSeparator(directory)) {
      return kPathNotFound;
    }
    if (length + 12 > Text<79>::kCapacity) return kPathNotFound;
    IoResult result = kFileExists;
    for (int attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
      Text<79> candidate(directory);
      candidate.Append(posix::TemporaryName(NextTemporarySeed()).c_str());
      result = CreateFile(candidate.c_str(), true, handle);
      if (result == kOk) {
        *path = candidate;
        return kOk;
      }
      if (result != kFileExists) return result;
    }
    return result;
  }

  IoResult Replace(const char* from, const char* to) override {
    posix::DosWalk old_walk;
    posix::DosWalk new_walk;
    IoResult result = RenameWalks(from, to, true, &old_walk, &new_walk);
    if (result != kOk) return result;
    if (renameat(old_walk.Directory(), old_walk.Name().c_str(),
                 new_walk.Directory(), new_walk.Name().c_str()) == 0) {
      return kOk;
    }
    return posix::DosErrorFromErrno(errno, HostOp::kRename, to);
  }

  bool CommandArgument(int index, Text<127>* argument) override {
    const char* word =
        index >= 1 && index < kept_argc ? kept_argv[index] : nullptr;
    if (word == nullptr) {
      argument->Clear();
      return false;
    }
    *argument = word;
    return true;
  }

  // An unnamed file in the directory (O_TMPFILE) that linkat names when
  // it is whole; a file system without unnamed files answers
  // kInvalidFunction.
  IoResult CreateWhole(const char* dos_path, const void* bytes,
                       uint16_t count, const char** failed) override {
    *failed = nullptr;
    posix::DosWalk walk;
    IoResult result = walk.Walk(dos_path);
    if (result != kOk) return result;
    if (walk.Exists()) return kFileExists;
    const int fd =
        posix::OpenUnnamed(walk.Directory(), O_RDWR, posix::kBoardFileMode);
    if (fd < 0) {
      if (errno == EOPNOTSUPP) return kInvalidFunction;
      return DosErrorFromErrno(errno, HostOp::kCreate,
                               walk.HostPath().c_str());
    }
    size_t done = 0;
    *failed = "write";
    result = posix::WriteFully(fd, bytes, count, &done);
    if (result == kOk && done < count) result = kShortWrite;
    if (result == kOk) {
      *failed = nullptr;  // the name is what is made now
      result = posix::LinkUnnamed(fd, walk.Directory(), walk.Name().c_str());
    }
    // The unnamed file goes with its descriptor whatever the result.
    if (close(fd) != 0 && errno != EINTR && result == kOk) {
      *failed = "close";
      result = DosErrorFromErrno(errno, HostOp::kClose);
      unlinkat(walk.Directory(), walk.Name().c_str(), 0);
    }
    return result;
  }

  bool GetEnvironment(const char* name, Text<255>* value) override {
    const char* text = std::getenv(name);
    if (text == nullptr) {
      value->Clear();
      return false;
    }
    *value = text;
    return true;
  }

  IoResult LockRegion(Handle handle, uint32_t offset,
                      uint32_t length) override {
    return TakeLock(handle, offset, length, nullptr);
  }

  IoResult UnlockRegion(Handle handle, uint32_t offset,
                        uint32_t length) override {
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

  IoResult LockRegionWaiting(Handle handle, uint32_t offset, uint32_t length,
                             uint32_t milliseconds) override {
    return TakeLock(handle, offset, length, &milliseconds);
  }

  IoResult MakeDirectory(const char* dos_path) override {
    return posix::MakeDirectoryAt(dos_path);
  }
  IoResult RemoveDirectory(const char* dos_path) override {
    return posix::RemoveDirectoryAt(dos_path);
  }
  IoResult EntryStamp(const char* dos_path, uint32_t* stamp) override {
    return posix::EntryStampOf(dos_path, stamp);
  }
  IoResult CountSpellings(const char* dos_path, uint16_t* count) override {
    return posix::CountSpellingsOf(dos_path, count);
  }

  IoResult AppendAtEnd(Handle handle) override {
    OpenFile* file = Find(handle);
    if (file == nullptr) return kInvalidHandle;
    if (file->Access == kAccessRead) return kAccessDenied;
    const int flags = fcntl(file->Fd, F_GETFL);
    if (flags < 0 || fcntl(file->Fd, F_SETFL, flags | O_APPEND) != 0) {
      return DosErrorFromErrno(errno, HostOp::kWrite);
    }
    file->Append = true;
    return kOk;
  }

  // Both locks: an overlap with one of this process's own locks is
  // refused at once (the OFD would merge an overlapping lock of the same
  // handle and let one of another handle fail; DOS refuses both, and an
  // own lock would never go), then the kernel's lock is taken, waiting up
  // to *wait milliseconds for another process's when wait is given.
  IoResult TakeLock(Handle handle, uint32_t offset, uint32_t length,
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

  IoResult SameFile(const char* first, const char* second,
                    bool* same) override {
    *same = false;
    struct stat one;
    struct stat other;
    if (!StatFollowing(first, &one) || !StatFollowing(second, &other)) {
      return kOk;
    }
    *same = one.st_dev == other.st_dev && one.st_ino == other.st_ino;
    return kOk;
  }

  // One output at a time, held in output_. The name is walked once, by
  // the trust rule; the report started as root that meets a directory of
  // another user on the way acts as that user from then on (it has read
  // its logs), so that it writes only what that user could have written.
  // The file found must not be one that this run has read.
  IoResult OpenOutput(const char* dos_path, OutputFile* output) override {
    output->Handle = kNoHandle;
    output->Name = dos_path;
    output->Temporary.Clear();
    if (output_.Fd >= 0) return kTooManyOpenFiles;
    posix::DosWalk walk;
    IoResult result = WalkToFile(dos_path, &walk);
    if (result == kAccessDenied && walk.RefusedOwner() != 0 &&
        geteuid() == 0) {
      if (!posix::ActAs(walk.RefusedOwner(), walk.RefusedGroup())) {
        return kAccessDenied;
      }
      walk = posix::DosWalk();
      result = WalkToFile(dos_path, &walk);
    }
    if (result != kOk) return result;
    if (walk.Name().empty() || walk.Name() == ".") return kAccessDenied;
    if (walk.Exists() && WasRead(walk.Entry())) return kAccessDenied;
    posix::OutputPlace place;
    place.Directory = posix::OpenAt(walk.Directory(), ".",
                                    O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (place.Directory < 0) {
      return DosErrorFromErrno(errno, HostOp::kOpen);
    }
    place.Name = walk.Name();
    place.Exists = walk.Exists();
    if (place.Exists) place.Info = walk.Entry();
    result = posix::OpenOutputAt(&place, &output_);
    posix::ClosePlace(&place);
    return result;
  }

  IoResult WriteOutput(OutputFile*, const void* bytes, uint16_t count,
                       uint16_t* written) override {
    *written = 0;
    if (output_.Fd < 0) return kInvalidHandle;
    size_t done = 0;
    const IoResult result =
        posix::WriteOutputBytes(&output_, bytes, count, &done);
    *written = static_cast<uint16_t>(done);
    return result;
  }

  IoResult CloseOutput(OutputFile* output, bool keep) override {
    output->Handle = kNoHandle;
    if (output_.Fd < 0) return kInvalidHandle;
    return posix::FinishOutput(&output_, keep);
  }

  bool ConsoleIsTerminal() override { return isatty(STDOUT_FILENO) == 1; }

  bool OutputIsTerminal(const OutputFile&) override {
    return output_.Fd >= 0 && output_.InPlace && isatty(output_.Fd) == 1;
  }

  DosVersionNumber GetDosVersion() override { return {5, 0}; }

  DosDate GetDate() override {
    LocalNow now = ReadLocalClock();
    return now.Date;
  }

  uint8_t SetDate(const DosDate& date) override {
    // The host keeps its own clock right; a valid date is only accepted.
    return IsValidDosDate(date) ? 0x00 : 0xFF;
  }

  DosTime GetTime() override {
    LocalNow now = ReadLocalClock();
    DosTime time;
    time.Hour = static_cast<uint8_t>(now.Fields.tm_hour);
    time.Minute = static_cast<uint8_t>(now.Fields.tm_min);
    time.Second = static_cast<uint8_t>(now.Fields.tm_sec);
    time.Hundredths = static_cast<uint8_t>(now.Microseconds / 10000);
    return time;
  }

  BiosClock ReadBiosClock() override {
    LocalNow now = ReadLocalClock();
    BiosClock clock;
    clock.Ticks = TicksOf(now);
    clock.MidnightFlag = midnight_.Observe(now.Date);
    return clock;
  }

  uint32_t ReadTickCounter() override { return TicksOf(ReadLocalClock()); }

  void PauseBriefly() override { SleepMilliseconds(kPauseMilliseconds); }

  // No multitasker is found on the host: each probe gives the answer of
  // plain DOS.
  uint8_t DesqViewProbe() override { return 0xFF; }
  uint8_t WindowsEnhancedProbe() override { return 0x00; }
  uint16_t WindowsStandardProbe() override { return 0x4680; }
  uint8_t DoubleDosProbe() override { return 0x00; }
  void DesqViewRelease() override { SleepMilliseconds(kIdleMilliseconds); }
  void DoubleDosRelease() override { SleepMilliseconds(kIdleMilliseconds); }
  uint8_t MultiplexRelease() override { return 0x80; }  // refused
  void DosIdle() override { SleepMilliseconds(kIdleMilliseconds); }

  // A line for standard error, its names' bytes shown as a terminal may
  // show them (EscapeForTerminal), its own line end kept.
  void ErrorWrite(const char* text, size_t length) override {
    size_t end = length;
    while (end > 0 && (text[end - 1] == '\n' || text[end - 1] == '\r')) --end;
    const std::string line = posix::EscapeForTerminal(std::string(text, end)) +
                             std::string(text + end, length - end);
    size_t done = 0;
    posix::WriteFully(STDERR_FILENO, line.data(), line.size(), &done,
                      HostOp::kConsole);
  }

  IoResult ConsoleWrite(const char* text, size_t length) override {
    size_t done = 0;
    IoResult result = posix::WriteFully(STDOUT_FILENO, text, length, &done,
                                        HostOp::kConsole);
    // A full disk and a reader that has gone both store fewer bytes than
    // asked: 101, as for any short write.
    if (result == kOk && done < length) return kShortWrite;
    return result;
  }

  void SetTextAttribute(uint8_t attribute) override {
    if (!ColourEnabled()) return;
    if (attribute == kStartupAttribute) {
      if (colour_in_effect_) WriteEscape(posix::kAnsiReset);
      colour_in_effect_ = false;
      return;
    }
    WriteEscape(posix::AnsiSequenceFor(attribute));
    colour_in_effect_ = true;
  }

  uint8_t StartupTextAttribute() override { return kStartupAttribute; }

  void EnableBreakCheck() override {
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
  }

  bool TakeBreak() override {
    if (break_pending == 0) return false;
    break_pending = 0;
    return true;
  }

  void ExplainFailure(const char* dos_path, IoResult code,
                      const char* detail) override {
    IoResult errno_code = kOk;
    const int error = posix::LastMappedErrno(&errno_code);
    std::string line = program_invocation_short_name;
    line += ": ";
    line += dos_path;
    line += ": ";
    line += posix::ExplainDosPath(dos_path, code, detail,
                                  errno_code == code ? error : 0);
    line = posix::EscapeForTerminal(line) + '\n';
    // Standard error is never one of the board's files: OpenDescriptor
    // keeps them off the standard descriptors.
    size_t done = 0;
    posix::WriteFully(STDERR_FILENO, line.data(), line.size(), &done,
                      HostOp::kConsole);
  }

  [[noreturn]] void Terminate(int exit_code) override {
    if (colour_in_effect_) WriteEscape(posix::kAnsiReset);
    _exit(exit_code);
  }

 private:
  struct LocalNow {
    struct tm Fields;
    long Microseconds;
    DosDate Date;
  };

  static LocalNow ReadLocalClock() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    LocalNow local{};
    localtime_r(&now.tv_sec, &local.Fields);
    if (local.Fields.tm_sec > 59) local.Fields.tm_sec = 59;  // leap second
    local.Microseconds = now.tv_nsec / 1000;
    local.Date.Year = static_cast<uint16_t>(local.Fields.tm_year + 1900);
    local.Date.Month = static_cast<uint8_t>(local.Fields.tm_mon + 1);
    local.Date.Day = static_cast<uint8_t>(local.Fields.tm_mday);
    return local;
  }

  static uint32_t TicksOf(const LocalNow& now) {
    return BiosTicksAt(now.Fields.tm_hour, now.Fields.tm_min,
                       now.Fields.tm_sec, now.Microseconds);
  }

  static uint32_t ClampedSize(off_t size) {
    return size > 0xFFFFFFFF ? 0xFFFFFFFFu : static_cast<uint32_t>(size);
  }

  static uint8_t AttributesOf(const struct stat& info) {
    if (S_ISDIR(info.st_mode)) return kAttrDirectory;
    return IsReadOnly(info) ? kAttrReadOnly : kAttrArchive;
  }

  // Walks to the file that dos_path names, a last link followed where
  // the rules allow it.
  static IoResult WalkToFile(const char* dos_path, posix::DosWalk* walk) {
    IoResult result = walk->Walk(dos_path);
    if (result != kOk) return result;
    return walk->FollowLast();
  }

  static IoResult StatDosPath(const char* dos_path, posix::DosWalk* walk) {
    IoResult result = WalkToFile(dos_path, walk);
    if (result != kOk) return result;
    return walk->Exists() ? kOk : kFileNotFound;
  }

  // The file a DOS path leads to, its links followed by the walk's rules;
  // false when none.
  static bool StatFollowing(const char* dos_path, struct stat* info) {
    posix::DosWalk walk;
    if (WalkToFile(dos_path, &walk) != kOk || !walk.Exists()) return false;
    *info = walk.Entry();
    return true;
  }

  // Whether this run has opened the file for reading (a log, a board
  // file): an output must never replace one.
  bool WasRead(const struct stat& info) const {
    for (const auto& file : read_) {
      if (file.first == info.st_dev && file.second == info.st_ino) {
        return true;
      }
    }
    return false;
  }

  IoResult CreateFile(const char* dos_path, bool only_new, Handle* handle) {
    *handle = kNoHandle;
    posix::DosWalk walk;
    IoResult result = walk.Walk(dos_path);
    if (result != kOk) return result;
    if (walk.Name().empty()) return kAccessDenied;  // a directory itself
    if (walk.Exists() && only_new) {
      const struct stat& info = walk.Entry();
      if (S_ISDIR(info.st_mode) || IsReadOnly(info)) return kAccessDenied;
      return kFileExists;
    }
    if (walk.Exists()) {
      result = walk.FollowLast();
      if (result != kOk) return result;
    }
    if (walk.Exists()) {
      const struct stat& info = walk.Entry();
      if (S_ISDIR(info.st_mode) || IsReadOnly(info) ||
          !posix::FileRefusal(info).empty()) {
        return kAccessDenied;
      }
      // Opened as it is and checked first; only then cut.
      return OpenDescriptor(walk, O_RDWR, kAccessReadWrite, handle, &info,
                            true);
    }
    result = OpenDescriptor(walk, O_RDWR | O_CREAT | O_EXCL,
                            kAccessReadWrite, handle, nullptr, false);
    // Made by another process meanwhile: a create cuts that file, once
    // it has passed the same checks on its descriptor.
    if (result == kFileExists && !only_new) {
      result = OpenDescriptor(walk, O_RDWR, kAccessReadWrite, handle,
                              nullptr, true);
    }
    return result;
  }

  // Opens the walk's last name in the directory the walk holds, never
  // following a link (one put there since the walk looked is refused)
  // and never waiting (O_NONBLOCK, cleared again for the transfers).
  // What it opened must be a regular file within the 32-bit positions,
  // with one name or in a directory that only this user may write, not
  // read-only when opened for writing; otherwise it is closed again,
  // untouched, and the answer is kAccessDenied. When `expected` is given
  // it must be the very file that the walk looked at; another file there
  // is closed untouched too, with kSharingViolation, since the name's
  // change is passing and worth another try. `cut` empties it after
  // those checks.
  IoResult OpenDescriptor(const posix::DosWalk& walk, int flags,
                          uint8_t access, Handle* handle,
                          const struct stat* expected, bool cut) {
    int slot = 0;
    while (slot < kMaxHandles && files_[slot].InUse) ++slot;
    if (slot == kMaxHandles) return kTooManyOpenFiles;
    const std::string path = walk.HostPath();
    int fd = posix::OpenAt(
        walk.Directory(), walk.Name().c_str(),
        flags | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK,
        posix::kBoardFileMode);
    if (fd < 0) {
      const int error = errno;
      if (error == EEXIST && (flags & O_EXCL) != 0) return kFileExists;
      if (error == ELOOP) return kAccessDenied;  // a link put there since
      const HostOp op =
          (flags & O_CREAT) != 0 ? HostOp::kCreate : HostOp::kOpen;
      return DosErrorFromErrno(error, op, path.c_str());
    }
    if (fd <= STDERR_FILENO) {
      // A standard descriptor that could not be kept open must never
      // become a board file: the console would write into it.
      const int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
      close(fd);
      if (moved < 0) return DosErrorFromErrno(errno, HostOp::kOpen);
      fd = moved;
    }
    struct stat info;
    struct stat directory;
    if (fstat(fd, &info) != 0 || S_ISDIR(info.st_mode) ||
        !posix::FileRefusal(info).empty() ||
        (access != kAccessRead && IsReadOnly(info)) ||
        fstat(walk.Directory(), &directory) != 0 ||
        !posix::HardLinkRefusal(info, directory, path).empty() ||
        !posix::NamingFileRefusal(info, walk.Name(), path).empty() ||
        fcntl(fd, F_SETFL, 0) != 0) {  // O_NONBLOCK off (no other is set)
      close(fd);
      return kAccessDenied;
    }
    if (expected != nullptr && (info.st_dev != expected->st_dev ||
                                info.st_ino != expected->st_ino)) {
      // Another process gave the name to another file meanwhile (a new
      // file named by a rename): a passing refusal, worth another try.
      close(fd);
      return kSharingViolation;
    }
    if (cut) {
      while (ftruncate(fd, 0) != 0) {
        if (errno != EINTR) {
          const int error = errno;
          close(fd);
          return DosErrorFromErrno(error, HostOp::kCreate, path.c_str());
        }
      }
    }
    OpenFile& file = files_[slot];
    file.InUse = true;
    file.Fd = fd;
    file.Position = 0;
    file.Access = access;
    file.Device = info.st_dev;
    file.Inode = info.st_ino;
    file.HostPath = path;
    if (read_.size() < kMaxHandles) read_.emplace_back(info.st_dev, info.st_ino);
    *handle = kFirstHandle + slot;
    return kOk;
  }

  // A seed for the next temporary name: the process, the clock and a
  // count, so that nodes starting at once try different names first.
  uint32_t NextTemporarySeed() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    ++temporary_count_;
    return static_cast<uint32_t>(getpid()) * 2654435761u ^
           static_cast<uint32_t>(now.tv_nsec) ^
           static_cast<uint32_t>(now.tv_sec) * 40503u ^
           temporary_count_ * 0x9E3779B9u;
  }

  OpenFile* Find(Handle handle) {
    if (handle < kFirstHandle || handle >= kFirstHandle + kMaxHandles) {
      return nullptr;
    }
    OpenFile& file = files_[handle - kFirstHandle];
    return file.InUse ? &file : nullptr;
  }

  static bool SameFile(const OwnLock& lock, const OpenFile& file) {
    return lock.Device == file.Device && lock.Inode == file.Inode;
  }

  void ForgetLocksOf(Handle handle) {
    locks_.erase(std::remove_if(locks_.begin(), locks_.end(),
                                [handle](const OwnLock& lock) {
                                  return lock.Handle == handle;
                                }),
                 locks_.end());
  }

  static IoResult SetLock(int fd, short type, uint64_t start, uint64_t end) {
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
  bool ForeignLockAhead(const OpenFile& file, uint16_t count) {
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
  static bool Conflicts(int fd, uint64_t start, uint64_t end) {
    struct flock request = RangeRequest(F_WRLCK, start, end);
    while (fcntl(fd, F_OFD_GETLK, &request) != 0) {
      if (errno != EINTR) return false;
    }
    return request.l_type != F_UNLCK;
  }

  bool ColourEnabled() {
    if (!colour_decided_) {
      colour_enabled_ = posix::ColourWanted(isatty(STDOUT_FILENO) == 1,
                                            std::getenv("NO_COLOR") != nullptr,
                                            std::getenv("TERM"));
      colour_decided_ = true;
    }
    return colour_enabled_;
  }

  static void WriteEscape(const std::string& sequence) {
    size_t done = 0;
    posix::WriteFully(STDOUT_FILENO, sequence.data(), sequence.size(), &done,
                      HostOp::kConsole);
  }

  OpenFile files_[kMaxHandles];
  std::vector<std::pair<dev_t, ino_t>> read_;  // every file opened
  std::vector<OwnLock> locks_;
  posix::OutputState output_;
  MidnightFlagTracker midnight_;
  uint32_t temporary_count_ = 0;
  bool colour_decided_ = false;
  bool colour_enabled_ = false;
  bool colour_in_effect_ = false;
};

}  // namespace

namespace posix {

bool FromCommandLine(const char* path) {
  std::vector<std::string> words;
  for (int i = 1; i < kept_argc; ++i) {
    if (kept_argv[i] != nullptr) words.emplace_back(kept_argv[i]);
  }
  return dos_names::FromCommandLine(path, words);
}

}  // namespace posix

void KeepArguments(int argc, const char* const* argv) {
  kept_argc = argv != nullptr && argc > 0 ? argc : 0;
  kept_argv = argv;
}

Host& NativeHost() {
  static PosixHost host;
  return host;
}

}  // namespace platform
