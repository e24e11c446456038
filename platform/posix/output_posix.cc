// A program's output file on POSIX. The name is walked once, one
// component at a time from a directory descriptor, so that what is
// checked is what is written: a link is followed only by the board's
// rule, and every later step works relative to the directory found.
#include "platform/posix/output_posix.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/posix/host_posix.h"

namespace platform {
namespace posix {

namespace {

constexpr int kMostLinks = 40;  // as the kernel counts them
constexpr int kTemporaryAttempts = 100;
constexpr int kDirectoryFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;

// The components of a path, last first, ready to be taken from the back.
void PushComponents(const std::string& path, std::vector<std::string>* stack) {
  const std::vector<std::string> names = PathNames(path);
  stack->insert(stack->end(), names.rbegin(), names.rend());
}

int OpenDirectory(int at, const char* name) {
  return OpenAt(at, name, kDirectoryFlags | O_NOFOLLOW);
}

// Moves *directory to the descriptor `next` (closing the old one).
void MoveTo(int* directory, int next) {
  close(*directory);
  *directory = next;
}

IoResult Refused(int* directory, IoResult code) {
  close(*directory);
  *directory = -1;
  return code;
}

uint32_t TemporarySeed(uint32_t attempt) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<uint32_t>(getpid()) * 2654435761u ^
         static_cast<uint32_t>(now.tv_nsec) ^ attempt * 0x9E3779B9u;
}

// A name for the new file in the directory: the unnamed file is linked
// there, or the fallback's file is made there.
IoResult LinkUnder(int fd, OutputState* state) {
  const std::string proc = "/proc/self/fd/" + std::to_string(fd);
  for (uint32_t attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
    const std::string name = TemporaryName(TemporarySeed(attempt));
    int linked = linkat(AT_FDCWD, proc.c_str(), state->Place.Directory,
                        name.c_str(), AT_SYMLINK_FOLLOW);
    if (linked != 0 && errno == ENOENT) {  // no /proc
      linked = linkat(fd, "", state->Place.Directory, name.c_str(),
                      AT_EMPTY_PATH);
    }
    if (linked == 0) {
      state->Temporary = name;
      return kOk;
    }
    if (errno != EEXIST) return DosErrorFromErrno(errno, HostOp::kCreate);
  }
  return kFileExists;
}

IoResult CreateNamed(OutputState* state) {
  for (uint32_t attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
    const std::string name = TemporaryName(TemporarySeed(attempt));
    const int fd = OpenAt(
        state->Place.Directory, name.c_str(),
        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) {
      state->Fd = fd;
      state->Temporary = name;
      return kOk;
    }
    if (errno != EEXIST) return DosErrorFromErrno(errno, HostOp::kCreate);
  }
  return kFileExists;
}

// The new file: unnamed where the file system has O_TMPFILE, else under
// a temporary name of its own.
IoResult CreateNewFile(OutputState* state) {
  const int fd = OpenUnnamed(state->Place.Directory, O_WRONLY);
  if (fd >= 0) {
    state->Fd = fd;
    state->Unnamed = true;
    return kOk;
  }
  if (errno != EOPNOTSUPP) return DosErrorFromErrno(errno, HostOp::kCreate);
  return CreateNamed(state);
}

// A character device or a FIFO, opened where it is. The open never
// waits: a FIFO without a reader answers ENXIO at once.
IoResult OpenInPlace(OutputState* state) {
  const OutputPlace& place = state->Place;
  const int fd =
      OpenAt(place.Directory, place.Name.c_str(),
             O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    return errno == ENXIO ? kAccessDenied
                          : DosErrorFromErrno(errno, HostOp::kOpen);
  }
  struct stat info;
  if (fstat(fd, &info) != 0 || info.st_dev != place.Info.st_dev ||
      info.st_ino != place.Info.st_ino ||
      (info.st_mode & S_IFMT) != (place.Info.st_mode & S_IFMT) ||
      fcntl(fd, F_SETFL, 0) != 0) {  // the writes may wait for the reader
    close(fd);
    return kAccessDenied;
  }
  state->Fd = fd;
  state->InPlace = true;
  return kOk;
}

// The old file's owner, group and permissions, as far as this process
// may give them; what it may not set stays the new file's own.
void TakeOwnership(int fd, const struct stat& old) {
  if (fchown(fd, old.st_uid, old.st_gid) != 0) {
    if (fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0) {
      // Neither: the new file keeps this user's group.
    }
  }
  if (fchmod(fd, old.st_mode & 0777) != 0) {
    // The process owns the new file, so this only fails on a file
    // system without modes, which keeps its own.
  }
}

void SyncDirectory(int directory) {
  const int fd = OpenAt(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;  // a directory this user may not read: not synced
  if (fsync(fd) != 0) {
    // The rename is made; a directory that cannot be synced keeps it as
    // the file system keeps any rename.
  }
  close(fd);
}

}  // namespace

void ClosePlace(OutputPlace* place) {
  if (place->Directory >= 0) close(place->Directory);
  place->Directory = -1;
}

IoResult FindOutputPlace(const std::string& host_path, OutputPlace* place) {
  ClosePlace(place);
  *place = OutputPlace();
  const bool absolute = !host_path.empty() && host_path[0] == '/';
  int directory = open(absolute ? "/" : ".", kDirectoryFlags);
  if (directory < 0) return DosErrorFromErrno(errno, HostOp::kOpen);
  std::vector<std::string> pending;
  PushComponents(host_path, &pending);
  int links = 0;
  while (!pending.empty()) {
    const std::string name = pending.back();
    pending.pop_back();
    const bool last = pending.empty();
    if (name == "." || name == "..") {
      if (last) return Refused(&directory, kAccessDenied);  // a directory
      if (name == ".") continue;
      const int parent = OpenDirectory(directory, "..");
      if (parent < 0) return Refused(&directory, kPathNotFound);
      MoveTo(&directory, parent);
      continue;
    }
    struct stat info;
    if (fstatat(directory, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
      const int error = errno;
      if (error == ENOENT && last) {
        place->Directory = directory;
        place->Name = name;
        return kOk;
      }
      return Refused(&directory, error == ENOENT
                                     ? kPathNotFound
                                     : DosErrorFromErrno(error,
                                                         HostOp::kOpen));
    }
    if (S_ISLNK(info.st_mode)) {
      // Followed as a board file's link is: only when it is this user's
      // or root's, since another user could point it at any file.
      if (!LinkRefusal(info, name).empty()) {
        return Refused(&directory, kAccessDenied);
      }
      if (++links > kMostLinks) return Refused(&directory, kPathNotFound);
      std::vector<char> text(static_cast<size_t>(info.st_size) + 256);
      const ssize_t length =
          readlinkat(directory, name.c_str(), text.data(), text.size());
      if (length <= 0 || static_cast<size_t>(length) >= text.size()) {
        return Refused(&directory, kPathNotFound);
      }
      if (text[0] == '/') {
        const int root = open("/", kDirectoryFlags);
        if (root < 0) return Refused(&directory, kPathNotFound);
        MoveTo(&directory, root);
      }
      PushComponents(std::string(text.data(), static_cast<size_t>(length)),
                     &pending);
      continue;
    }
    if (last) {
      place->Directory = directory;
      place->Name = name;
      place->Exists = true;
      place->Info = info;
      return kOk;
    }
    if (!S_ISDIR(info.st_mode)) return Refused(&directory, kPathNotFound);
    const int next = OpenDirectory(directory, name.c_str());
    if (next < 0) return Refused(&directory, kPathNotFound);
    MoveTo(&directory, next);
  }
  return Refused(&directory, kAccessDenied);  // the path names a directory
}

IoResult OpenOutputAt(OutputPlace* place, OutputState* state) {
  *state = OutputState();
  state->Place = *place;
  place->Directory = -1;  // the state's now
  IoResult result = kAccessDenied;
  const mode_t type = state->Place.Info.st_mode & S_IFMT;
  if (!state->Place.Exists) {
    result = CreateNewFile(state);
  } else if (type == S_IFREG) {
    // A file without its owner's write bit is read-only, as DOS keeps
    // such a file: it is not replaced.
    result = (state->Place.Info.st_mode & S_IWUSR) == 0
                 ? kAccessDenied
                 : CreateNewFile(state);
  } else if (type == S_IFCHR || type == S_IFIFO) {
    result = OpenInPlace(state);
  }
  if (result != kOk) ClosePlace(&state->Place);
  return result;
}

IoResult FinishOutput(OutputState* state, bool keep) {
  IoResult result = kOk;
  const int fd = state->Fd;
  state->Fd = -1;
  if (!state->InPlace && keep) {
    if (state->Place.Exists) TakeOwnership(fd, state->Place.Info);
    if (fsync(fd) != 0) result = DosErrorFromErrno(errno, HostOp::kWrite);
    if (result == kOk && state->Unnamed) result = LinkUnder(fd, state);
  }
  if (close(fd) != 0 && errno != EINTR && result == kOk) {
    result = DosErrorFromErrno(errno, HostOp::kClose);
  }
  const int directory = state->Place.Directory;
  if (!state->InPlace && keep && result == kOk) {
    if (renameat(directory, state->Temporary.c_str(), directory,
                 state->Place.Name.c_str()) == 0) {
      state->Temporary.clear();
      SyncDirectory(directory);
    } else {
      result = DosErrorFromErrno(errno, HostOp::kRename);
    }
  }
  if (!state->Temporary.empty()) {
    unlinkat(directory, state->Temporary.c_str(), 0);
    state->Temporary.clear();
  }
  ClosePlace(&state->Place);
  return result;
}

}  // namespace posix
}  // namespace platform
