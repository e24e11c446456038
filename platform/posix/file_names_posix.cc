// Renames that never replace, and the names of temporary files.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/posix/host_posix.h"

namespace platform {
namespace posix {

namespace {

// Answers of a file system that lacks the call or its flag.
bool Unsupported(int error) {
  switch (error) {
    case EINVAL:
    case ENOSYS:
    case ENOTSUP:
#if EOPNOTSUPP != ENOTSUP
    case EOPNOTSUPP:
#endif
      return true;
    default:
      return false;
  }
}

}  // namespace

IoResult RenameNoReplace(int from_dir, const char* from, int to_dir,
                         const char* to) {
  if (renameat2(from_dir, from, to_dir, to, RENAME_NOREPLACE) == 0) {
    return kOk;
  }
  const int error = errno;
  if (error == EEXIST) return kAccessDenied;
  if (!Unsupported(error)) {
    return DosErrorFromErrno(error, HostOp::kRename, to);
  }
  IoResult result = RenameByLink(from_dir, from, to_dir, to);
  if (result != kInvalidFunction) return result;
  return RenameIfFree(from_dir, from, to_dir, to);
}

IoResult RenameByLink(int from_dir, const char* from, int to_dir,
                      const char* to) {
  if (linkat(from_dir, from, to_dir, to, 0) != 0) {
    const int error = errno;
    if (error == EEXIST) return kAccessDenied;
    // No hard links (FAT, many network and FUSE mounts): EPERM is how
    // Linux says so.
    if (Unsupported(error) || error == EPERM) return kInvalidFunction;
    return DosErrorFromErrno(error, HostOp::kRename, to);
  }
  // Both names now lead to the file; the old one goes.
  if (unlinkat(from_dir, from, 0) != 0 && errno != ENOENT) {
    const int error = errno;
    unlinkat(to_dir, to, 0);
    return DosErrorFromErrno(error, HostOp::kRename, from);
  }
  return kOk;
}

IoResult RenameIfFree(int from_dir, const char* from, int to_dir,
                      const char* to) {
  struct stat info;
  if (fstatat(to_dir, to, &info, AT_SYMLINK_NOFOLLOW) == 0) {
    return kAccessDenied;
  }
  if (renameat(from_dir, from, to_dir, to) != 0) {
    return DosErrorFromErrno(errno, HostOp::kRename, to);
  }
  return kOk;
}

IoResult LinkUnnamed(int fd, int to_dir, const char* to) {
  // Through /proc, which any user may use; AT_EMPTY_PATH would need
  // CAP_DAC_READ_SEARCH.
  const std::string proc = "/proc/self/fd/" + std::to_string(fd);
  int linked = linkat(AT_FDCWD, proc.c_str(), to_dir, to, AT_SYMLINK_FOLLOW);
  if (linked != 0 && errno == ENOENT) {
    linked = linkat(fd, "", to_dir, to, AT_EMPTY_PATH);  // no /proc
    // Neither way is open to this process: the caller takes a name.
    if (linked != 0 && (errno == ENOENT || errno == EPERM)) {
      return kInvalidFunction;
    }
  }
  if (linked == 0) return kOk;
  if (errno == EEXIST) return kFileExists;
  return DosErrorFromErrno(errno, HostOp::kCreate, to);
}

bool EndsInSeparator(const char* directory) {
  const size_t length = std::strlen(directory);
  return length > 0 && EndsDirectory(directory[length - 1]);
}

std::string TemporaryName(uint32_t seed) {
  // "STMP" tells what the file is, should a killed run leave it behind.
  static const char kDigits[] = "0123456789ABCDEF";
  std::string name = "STMP0000.TMP";
  for (int i = 7; i >= 4; --i) {
    name[static_cast<size_t>(i)] = kDigits[seed & 0x0F];
    seed >>= 4;
  }
  return name;
}

}  // namespace posix
}  // namespace platform
