// The POSIX host's files: opens and creates, the transfers, names,
// directories and the program's output.
//
// Handles are a table from DOS handle to file descriptor with the facts
// DOS keeps per handle (access, host path, file identity). DOS sharing
// modes are accepted but not emulated: the board's files are opened
// deny-none, and what keeps nodes apart are the region locks.
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/posix/host_posix.h"
#include "platform/posix/host_posix_impl.h"
#include "platform/posix/output_posix.h"

namespace platform {
namespace posix {

namespace {

// Names tried by CreateTemporary before it gives up.
constexpr int kTemporaryAttempts = 100;

// Whether a regular file counts as read-only: its owner-write bit is
// clear. Checked here because root would be let through anyway.
bool IsReadOnly(const struct stat& info) {
  return S_ISREG(info.st_mode) && (info.st_mode & S_IWUSR) == 0;
}

}  // namespace

IoResult PosixHost::Open(const char* dos_path, uint8_t open_mode,
                         Handle* handle) {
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

IoResult PosixHost::Create(const char* dos_path, Handle* handle) {
  return CreateFile(dos_path, false, handle);
}

IoResult PosixHost::CreateNew(const char* dos_path, Handle* handle) {
  return CreateFile(dos_path, true, handle);
}

IoResult PosixHost::Close(Handle handle) {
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

IoResult PosixHost::Read(Handle handle, void* buffer, uint16_t count,
                         uint16_t* transferred) {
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

IoResult PosixHost::Write(Handle handle, const void* buffer, uint16_t count,
                          uint16_t* transferred) {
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

IoResult PosixHost::Seek(Handle handle, int32_t offset, SeekFrom from,
                         uint32_t* position) {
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

IoResult PosixHost::Size(Handle handle, uint32_t* size) {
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

IoResult PosixHost::GetAttributes(const char* dos_path, uint8_t* attributes) {
  *attributes = 0;
  posix::DosWalk walk;
  IoResult result = StatDosPath(dos_path, &walk);
  if (result != kOk) return result;
  *attributes = AttributesOf(walk.Entry());
  return kOk;
}

IoResult PosixHost::FindFirst(const char* dos_path, uint8_t attribute_mask,
                              FoundFile* found) {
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

IoResult PosixHost::Delete(const char* dos_path) {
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
IoResult PosixHost::RenameWalks(const char* from, const char* to,
                                bool replacing, posix::DosWalk* old_walk,
                                posix::DosWalk* new_walk) {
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

IoResult PosixHost::Rename(const char* from, const char* to) {
  posix::DosWalk old_walk;
  posix::DosWalk new_walk;
  IoResult result = RenameWalks(from, to, false, &old_walk, &new_walk);
  if (result != kOk) return result;
  return posix::RenameNoReplace(old_walk.Directory(),
                                old_walk.Name().c_str(),
                                new_walk.Directory(),
                                new_walk.Name().c_str());
}

IoResult PosixHost::CreateTemporary(const char* directory, Text<79>* path,
                                    Handle* handle) {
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

IoResult PosixHost::Replace(const char* from, const char* to) {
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

// An unnamed file in the directory (O_TMPFILE) that linkat names when
// it is whole; a file system without unnamed files answers
// kInvalidFunction.
IoResult PosixHost::CreateWhole(const char* dos_path, const void* bytes,
                                uint16_t count, const char** failed) {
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

IoResult PosixHost::MakeDirectory(const char* dos_path) {
  return posix::MakeDirectoryAt(dos_path);
}

IoResult PosixHost::RemoveDirectory(const char* dos_path) {
  return posix::RemoveDirectoryAt(dos_path);
}

IoResult PosixHost::EntryStamp(const char* dos_path, uint32_t* stamp) {
  return posix::EntryStampOf(dos_path, stamp);
}

IoResult PosixHost::CountSpellings(const char* dos_path, uint16_t* count) {
  return posix::CountSpellingsOf(dos_path, count);
}

IoResult PosixHost::AppendAtEnd(Handle handle) {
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

IoResult PosixHost::SameFile(const char* first, const char* second,
                             bool* same) {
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
IoResult PosixHost::OpenOutput(const char* dos_path, OutputFile* output) {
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

IoResult PosixHost::WriteOutput(OutputFile*, const void* bytes, uint16_t count,
                                uint16_t* written) {
  *written = 0;
  if (output_.Fd < 0) return kInvalidHandle;
  size_t done = 0;
  const IoResult result =
      posix::WriteOutputBytes(&output_, bytes, count, &done);
  *written = static_cast<uint16_t>(done);
  return result;
}

IoResult PosixHost::CloseOutput(OutputFile* output, bool keep) {
  output->Handle = kNoHandle;
  if (output_.Fd < 0) return kInvalidHandle;
  return posix::FinishOutput(&output_, keep);
}

bool PosixHost::OutputIsTerminal(const OutputFile&) {
  return output_.Fd >= 0 && output_.InPlace && isatty(output_.Fd) == 1;
}

uint32_t PosixHost::ClampedSize(off_t size) {
  return size > 0xFFFFFFFF ? 0xFFFFFFFFu : static_cast<uint32_t>(size);
}

uint8_t PosixHost::AttributesOf(const struct stat& info) {
  if (S_ISDIR(info.st_mode)) return kAttrDirectory;
  return IsReadOnly(info) ? kAttrReadOnly : kAttrArchive;
}

// Walks to the file that dos_path names, a last link followed where
// the rules allow it.
IoResult PosixHost::WalkToFile(const char* dos_path, posix::DosWalk* walk) {
  IoResult result = walk->Walk(dos_path);
  if (result != kOk) return result;
  return walk->FollowLast();
}

IoResult PosixHost::StatDosPath(const char* dos_path, posix::DosWalk* walk) {
  IoResult result = WalkToFile(dos_path, walk);
  if (result != kOk) return result;
  return walk->Exists() ? kOk : kFileNotFound;
}

// The file a DOS path leads to, its links followed by the walk's rules;
// false when none.
bool PosixHost::StatFollowing(const char* dos_path, struct stat* info) {
  posix::DosWalk walk;
  if (WalkToFile(dos_path, &walk) != kOk || !walk.Exists()) return false;
  *info = walk.Entry();
  return true;
}

// Whether this run has opened the file for reading (a log, a board
// file): an output must never replace one.
bool PosixHost::WasRead(const struct stat& info) const {
  for (const auto& file : read_) {
    if (file.first == info.st_dev && file.second == info.st_ino) {
      return true;
    }
  }
  return false;
}

IoResult PosixHost::CreateFile(const char* dos_path, bool only_new,
                               Handle* handle) {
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
IoResult PosixHost::OpenDescriptor(const posix::DosWalk& walk, int flags,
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
uint32_t PosixHost::NextTemporarySeed() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  ++temporary_count_;
  return static_cast<uint32_t>(getpid()) * 2654435761u ^
         static_cast<uint32_t>(now.tv_nsec) ^
         static_cast<uint32_t>(now.tv_sec) * 40503u ^
         temporary_count_ * 0x9E3779B9u;
}

OpenFile* PosixHost::Find(Handle handle) {
  if (handle < kFirstHandle || handle >= kFirstHandle + kMaxHandles) {
    return nullptr;
  }
  OpenFile& file = files_[handle - kFirstHandle];
  return file.InUse ? &file : nullptr;
}

}  // namespace posix
}  // namespace platform
