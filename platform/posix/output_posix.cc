// A program's output file on POSIX. The name is walked once, one
// component at a time from a directory descriptor, so that what is
// checked is what is written: a link is followed only by the board's
// rule, and every later step works relative to the directory found.
#include "platform/posix/output_posix.h"

#include <fcntl.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/posix/host_posix.h"

namespace platform {
namespace posix {

namespace {

constexpr int kTemporaryAttempts = 100;
// The longest that a write to a FIFO or a device in place may wait for
// room before the output fails: a reader that never reads cannot hold
// the program.
constexpr int kStallMilliseconds = 5000;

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

// A character device or a FIFO of this user or root, opened where it
// is; another user's could be a reader that never reads, or a device
// that user chose. The open never waits (a FIFO without a reader answers
// ENXIO at once), and the descriptor stays non-blocking: WriteInPlace
// waits for room a bounded time.
IoResult OpenInPlace(OutputState* state) {
  const OutputPlace& place = state->Place;
  if (!TrustedOwner(place.Info.st_uid)) return kAccessDenied;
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
      (info.st_mode & S_IFMT) != (place.Info.st_mode & S_IFMT)) {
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

IoResult WriteOutputBytes(OutputState* state, const void* bytes, size_t count,
                          size_t* written) {
  *written = 0;
  if (!state->InPlace) {
    return WriteFully(state->Fd, bytes, count, written, HostOp::kWrite);
  }
  const char* next = static_cast<const char*>(bytes);
  while (*written < count) {
    const ssize_t done = write(state->Fd, next + *written, count - *written);
    if (done > 0) {
      *written += static_cast<size_t>(done);
      continue;
    }
    if (done < 0 && errno == EINTR) continue;
    if (done < 0 && errno != EAGAIN) {
      const int error = errno;
      // A reader that has gone stores nothing more, as a full disk.
      if (error == EPIPE || error == ENOSPC) return kOk;
      return DosErrorFromErrno(error, HostOp::kWrite);
    }
    pollfd room{state->Fd, POLLOUT, 0};
    int ready;
    do {
      ready = poll(&room, 1, kStallMilliseconds);
    } while (ready < 0 && errno == EINTR);
    if (ready <= 0) return kOk;  // no room in time: a short write
  }
  return kOk;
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
