// Why a board file failed on the host: the DOS name walked again as the
// failed call walked it, to find where it stops, and what the host finds
// at the end of it now. Called right after the failure, so what it sees
// is what the failed call saw.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/posix/host_posix.h"

namespace platform {
namespace posix {

namespace {

// A host path as the sysop would type it: relative ones made absolute.
std::string Absolute(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  char cwd[4096];
  if (getcwd(cwd, sizeof cwd) == nullptr) return path;
  std::string dir = cwd;
  if (path.empty() || path == ".") return dir;
  return dir == "/" ? "/" + path : dir + "/" + path;
}

// What a DOS code means, for a failure without a host reason.
std::string CodeMeaning(IoResult code) {
  switch (code) {
    case kFileNotFound:
      return "no such file";
    case kPathNotFound:
      return "no such directory";
    case kTooManyOpenFiles:
      return "too many open files";
    case kAccessDenied:
      return "access denied";
    case kInvalidHandle:
      return "invalid handle";
    case kLockViolation:
      return "another process holds a lock on the bytes asked for";
    case kShortRead:
      return "the file ends before the bytes that were read";
    case kShortWrite:
      return "fewer bytes were stored than written (disk full)";
    case kFileNotOpen:
      return "the file is not open";
    default:
      return "DOS error " + std::to_string(code);
  }
}

// The reason for a name that the walk found: what the host finds there.
std::string ReasonAt(const DosWalk& walk, IoResult code, int last_errno) {
  if (code == kOk) return "";
  const struct stat& info = walk.Entry();
  const std::string host = walk.HostPath();
  if (S_ISDIR(info.st_mode)) return "is a directory, not a file";
  std::string refused = FileRefusal(info);
  if (!refused.empty()) return refused;
  refused = NamingFileRefusal(info, walk.Name(), host);
  if (!refused.empty()) return refused;
  struct stat directory;
  if (fstat(walk.Directory(), &directory) == 0) {
    const std::string linked = HardLinkRefusal(info, directory, host);
    if (!linked.empty()) return linked;
  }
  if (code == kAccessDenied && (info.st_mode & S_IWUSR) == 0) {
    return "read-only: its owner-write permission bit is clear (the "
           "programs open the board's files for reading and writing)";
  }
  if (code == kAccessDenied &&
      faccessat(walk.Directory(), walk.Name().c_str(), R_OK | W_OK,
                AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0) {
    return std::string(std::strerror(errno)) +
           " (for reading and writing, as user " +
           std::to_string(geteuid()) + ")";
  }
  if (code == kShortRead) {
    return "the file ends before the bytes that were read (it is " +
           std::to_string(info.st_size) + " bytes long)";
  }
  if (last_errno != 0) return std::strerror(last_errno);
  return CodeMeaning(code);
}

}  // namespace

std::string ExplainDosPath(const char* dos_path, IoResult code,
                           const char* detail, int last_errno) {
  std::string reason;
  std::string where;
  // The name walked again as the failed call walked it, right after it.
  DosWalk walk;
  IoResult result = walk.Walk(dos_path);
  if (result == kOk) result = walk.FollowLast();
  if (walk.Directory() < 0) {
    where = "no host path";
    reason = walk.Why();
  } else {
    where = Absolute(walk.HostPath());
    if (!walk.Refusal().empty()) {
      reason = walk.Refusal();
    } else if (result != kOk) {
      reason = walk.Why().empty() ? CodeMeaning(result) : walk.Why();
      if (walk.LookupErrno() != 0) {
        reason = "directory on the way: " +
                 std::string(std::strerror(walk.LookupErrno()));
      }
    } else if (!walk.Exists()) {
      reason = std::strerror(walk.LookupErrno() != 0 ? walk.LookupErrno()
                                                      : ENOENT);
      // A name that is not there yet, refused for a reason of its own:
      // a create that its directory did not allow.
      if (last_errno != 0 && last_errno != ENOENT) {
        reason = std::string(std::strerror(last_errno)) +
                 " (creating it in its directory, as user " +
                 std::to_string(geteuid()) + ")";
      }
    } else {
      reason = ReasonAt(walk, code, last_errno);
    }
  }
  // A name on a drive without a backslash after its colon starts in the
  // drive's current directory: said when that is not the root.
  if (walk.StartedIn().size() > 3 && walk.Directory() >= 0) {
    const std::string from = "looked for from " + walk.StartedIn() +
                             ", the current directory of drive " +
                             walk.StartedIn().substr(0, 2);
    reason = reason.empty() ? from : reason + " (" + from + ")";
  }
  if (detail != nullptr && detail[0] != '\0') {
    reason = reason.empty() ? detail : reason + "; " + detail;
  }
  return reason.empty() ? where : where + ": " + reason;
}

}  // namespace posix
}  // namespace platform
