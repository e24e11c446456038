// The one place where errno becomes a DOS result code, and the opens and
// transfer loops that hide EINTR and short transfers from the rest of
// the host.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/posix/host_posix.h"

namespace platform {
namespace posix {

namespace {

constexpr IoResult kInsufficientMemory = 8;

// Whether the directory that would hold host_path exists.
bool ParentExists(const char* host_path) {
  std::string path(host_path);
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return true;  // the current directory
  std::string parent = slash == 0 ? "/" : path.substr(0, slash);
  struct stat info;
  return stat(parent.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The errno behind the last code made here, and that code, for the
// diagnostics.
int g_last_errno = 0;
IoResult g_last_errno_code = kOk;

IoResult MapErrno(int error, HostOp op, const char* host_path) {
  const bool lock = op == HostOp::kLock;
  switch (error) {
    case 0:
      return kOk;
    case ENOENT:
      if (host_path != nullptr && !ParentExists(host_path)) {
        return kPathNotFound;
      }
      return kFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return kPathNotFound;
    case EMFILE:
    case ENFILE:
      return kTooManyOpenFiles;
    case EACCES:
    case EAGAIN:
      return lock ? kLockViolation : kAccessDenied;
    case EPERM:
    case EISDIR:
    case EROFS:
    case ETXTBSY:
      return kAccessDenied;
    case EBUSY:
      // An SMB mount's answer to a sharing violation: another client
      // has the file open in a mode that excludes this open.
      return op == HostOp::kOpen ? kSharingViolation : kGeneralFailure;
    case EBADF:
      return kInvalidHandle;
    case EEXIST:
      return kFileExists;
    case ENOLCK:
      // Linux keeps no lock table that fills: ENOLCK comes from a file
      // system whose lock service is missing or unreachable (NFS without
      // its lock manager, some FUSE and SMB mounts). For a lock that is
      // DOS's "no SHARE"; for anything else a general failure.
      return lock ? kInvalidFunction : kGeneralFailure;
    case EINVAL:
    case ENOTSUP:
#if EOPNOTSUPP != ENOTSUP
    case EOPNOTSUPP:
#endif
    case ENOSYS:
      return kInvalidFunction;
    case ENOMEM:
      return kInsufficientMemory;
    case ENOSPC:
    case EFBIG:
    case EDQUOT:
    case EPIPE:
      return kWriteFault;
    case EIO:
      return op == HostOp::kRead ? kReadFault
             : op == HostOp::kWrite || op == HostOp::kConsole
                 ? kWriteFault
                 : kGeneralFailure;
    default:
      return kGeneralFailure;
  }
}

}  // namespace

IoResult DosErrorFromErrno(int error, HostOp op, const char* host_path) {
  const IoResult code = MapErrno(error, op, host_path);
  g_last_errno = error;
  g_last_errno_code = code;
  return code;
}

int LastMappedErrno(IoResult* code) {
  *code = g_last_errno_code;
  return g_last_errno;
}

int OpenAt(int dir, const char* name, int flags, mode_t mode) {
  int fd;
  do {
    fd = openat(dir, name, flags, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

int OpenUnnamed(int dir, int flags, mode_t mode) {
  const int fd = OpenAt(dir, ".", O_TMPFILE | flags | O_CLOEXEC, mode);
  // Older kernels and some file systems answer EISDIR or EINVAL.
  if (fd < 0 && (errno == EISDIR || errno == EINVAL)) errno = EOPNOTSUPP;
  return fd;
}

IoResult ReadFully(int fd, void* buffer, size_t count, size_t* transferred,
                   off_t at) {
  char* bytes = static_cast<char*>(buffer);
  size_t done = 0;
  while (done < count) {
    ssize_t n =
        at == kAtDescriptorOffset
            ? read(fd, bytes + done, count - done)
            : pread(fd, bytes + done, count - done,
                    at + static_cast<off_t>(done));
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n == 0) break;  // end of the file
    if (errno == EINTR) continue;
    if (done > 0) break;  // what arrived is reported as a short count
    *transferred = 0;
    return DosErrorFromErrno(errno, HostOp::kRead);
  }
  *transferred = done;
  return kOk;
}

IoResult WriteFully(int fd, const void* buffer, size_t count,
                    size_t* transferred, HostOp op, off_t at) {
  const char* bytes = static_cast<const char*>(buffer);
  size_t done = 0;
  while (done < count) {
    ssize_t n =
        at == kAtDescriptorOffset
            ? write(fd, bytes + done, count - done)
            : pwrite(fd, bytes + done, count - done,
                     at + static_cast<off_t>(done));
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    int error = n < 0 ? errno : ENOSPC;  // 0 stored: nothing more fits
    if (error == ENOSPC || error == EFBIG || error == EDQUOT ||
        error == EPIPE) {
      break;
    }
    if (done > 0) break;
    *transferred = 0;
    return DosErrorFromErrno(error, op);
  }
  *transferred = done;
  return kOk;
}

}  // namespace posix
}  // namespace platform
