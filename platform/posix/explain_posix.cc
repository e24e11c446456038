// Why a board file failed on the host: the DOS name walked again, part by
// part, to find where it stops resolving, and what the host finds at the
// end of it now. Called right after the failure, so what it sees is what
// the failed call saw.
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

// The system's reason why lstat of path fails, or "" when it does not.
std::string LookupError(const std::string& path) {
  struct stat info;
  if (lstat(path.c_str(), &info) == 0) return "";
  return std::strerror(errno);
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

// The reason for a name that resolved to an existing host entry.
std::string ReasonAt(const std::string& host, IoResult code,
                     int last_errno) {
  struct stat info;
  bool leads_somewhere = false;
  const std::string refusal = OpenRefusal(host, &info, &leads_somewhere);
  if (!refusal.empty() && code != kOk) return refusal;
  if (stat(host.c_str(), &info) != 0) return std::strerror(errno);
  if (code == kOk) return "";
  if (S_ISDIR(info.st_mode)) return "is a directory, not a file";
  if (!S_ISREG(info.st_mode)) return "is not a regular file";
  if (code == kAccessDenied && (info.st_mode & S_IWUSR) == 0) {
    return "read-only: its owner-write permission bit is clear (the "
           "programs open the board's files for reading and writing)";
  }
  if (code == kAccessDenied &&
      faccessat(AT_FDCWD, host.c_str(), R_OK | W_OK, AT_EACCESS) != 0) {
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
  char drive = '\0';
  std::string base;
  std::vector<std::string> names;
  if (SplitDosPath(dos_path, &drive, &base, &names) != kOk) {
    where = "no host path";
    std::string variable = "DOS_DRIVE_";
    variable += drive;
    const char* root = drive != '\0' ? std::getenv(variable.c_str())
                                     : nullptr;
    struct stat info;
    if (drive == '\0') {
      reason = "the name is empty";
    } else if (root == nullptr || root[0] == '\0') {
      reason = variable + " is not set";
    } else if (stat(root, &info) != 0) {
      reason = variable + "=" + root + ": " + std::strerror(errno);
    } else {
      reason = variable + "=" + root + " is not a directory";
    }
  } else {
    // The components as the lookup walks them, each prefix in turn: the
    // first that does not resolve is where the name stops.
    std::string prefix;
    if (drive != '\0') {
      prefix = {drive, ':', '\\'};
    } else if (!base.empty()) {
      prefix = "\\";
    }
    for (size_t count = 0;;) {
      if (count < names.size()) {
        if (count > 0) prefix += '\\';
        prefix += names[count++];
      }
      const bool last = count >= names.size();
      std::string host;
      bool exists = false;
      IoResult result = ResolveDosPath(prefix.c_str(), &host, &exists);
      if (result != kOk) {  // not expected after the walk so far
        where = "no host path";
        reason = CodeMeaning(result);
        break;
      }
      where = Absolute(host);
      if (!exists) {
        const std::string error = LookupError(host);
        reason = error.empty() ? "not found" : error;
        // A name that is not there yet, refused for a reason of its own:
        // a create that its directory did not allow.
        if (last && last_errno != 0 && last_errno != ENOENT &&
            error == std::strerror(ENOENT)) {
          reason = std::string(std::strerror(last_errno)) +
                   " (creating it in its directory, as user " +
                   std::to_string(geteuid()) + ")";
        }
        if (!last) reason = "directory on the way: " + reason;
        break;
      }
      if (last) {
        reason = ReasonAt(host, code, last_errno);
        break;
      }
      struct stat info;
      if (stat(host.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        reason = "on the way, but not a directory";
        break;
      }
    }
  }
  if (detail != nullptr && detail[0] != '\0') {
    reason = reason.empty() ? detail : reason + "; " + detail;
  }
  return reason.empty() ? where : where + ": " + reason;
}

}  // namespace posix
}  // namespace platform
