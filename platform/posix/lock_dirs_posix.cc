// Directories as locks, an entry's stamp and the count of a name's
// spellings: each name walked once on descriptors (DosWalk), the call
// made relative to the directory that holds it.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>

#include "platform/emulation/dos_names.h"
#include "platform/posix/host_posix.h"

namespace platform {
namespace posix {

namespace {

// FNV-1a over the bytes of a value.
uint32_t Mix(uint32_t hash, const void* bytes, size_t count) {
  const unsigned char* p = static_cast<const unsigned char*>(bytes);
  for (size_t i = 0; i < count; ++i) {
    hash ^= p[i];
    hash *= 16777619u;
  }
  return hash;
}

}  // namespace

IoResult MakeDirectoryAt(const char* dos_path) {
  DosWalk walk;
  IoResult result = walk.Walk(dos_path);
  if (result != kOk) return result;
  if (walk.Exists() || walk.Name().empty()) return kAccessDenied;
  if (mkdirat(walk.Directory(), walk.Name().c_str(), 0777) == 0) return kOk;
  if (errno == EEXIST) return kAccessDenied;  // made by another meanwhile
  return DosErrorFromErrno(errno, HostOp::kCreate, walk.HostPath().c_str());
}

IoResult RemoveDirectoryAt(const char* dos_path) {
  DosWalk walk;
  IoResult result = walk.Walk(dos_path);
  if (result != kOk) return result;
  if (!walk.Exists()) return kPathNotFound;
  // A link or a file of that name is never followed or removed.
  if (walk.Name().empty() || !S_ISDIR(walk.Entry().st_mode)) {
    return kAccessDenied;
  }
  if (unlinkat(walk.Directory(), walk.Name().c_str(), AT_REMOVEDIR) == 0) {
    return kOk;
  }
  if (errno == ENOENT) return kPathNotFound;
  if (errno == ENOTEMPTY || errno == EEXIST || errno == ENOTDIR ||
      errno == EBUSY) {
    return kAccessDenied;
  }
  return DosErrorFromErrno(errno, HostOp::kDelete, walk.HostPath().c_str());
}

IoResult EntryStampOf(const char* dos_path, uint32_t* stamp) {
  *stamp = 0;
  DosWalk walk;
  IoResult result = walk.Walk(dos_path);
  if (result != kOk) return result;
  if (!walk.Exists()) return kFileNotFound;
  const struct stat& info = walk.Entry();
  uint32_t hash = 2166136261u;
  hash = Mix(hash, &info.st_dev, sizeof info.st_dev);
  hash = Mix(hash, &info.st_ino, sizeof info.st_ino);
  hash = Mix(hash, &info.st_ctim.tv_sec, sizeof info.st_ctim.tv_sec);
  hash = Mix(hash, &info.st_ctim.tv_nsec, sizeof info.st_ctim.tv_nsec);
  *stamp = hash;
  return kOk;
}

IoResult CountSpellingsOf(const char* dos_path, uint16_t* count) {
  *count = 0;
  DosWalk walk;
  IoResult result = walk.Walk(dos_path);
  if (result != kOk) return result;
  std::string folded;
  if (walk.Name().empty() || !dos_names::FoldName(walk.Name(), &folded)) {
    return kOk;
  }
  const int fd = OpenAt(walk.Directory(), ".",
                        O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return DosErrorFromErrno(errno, HostOp::kOpen);
  DIR* directory = fdopendir(fd);
  if (directory == nullptr) {
    const int error = errno;
    close(fd);
    return DosErrorFromErrno(error, HostOp::kOpen);
  }
  while (const dirent* entry = readdir(directory)) {
    if (dos_names::MatchesFolded(entry->d_name, folded) && *count < 0xFFFF) {
      ++*count;
    }
  }
  closedir(directory);
  return kOk;
}

}  // namespace posix
}  // namespace platform
