// Who the programs act as, and which directories that user may trust.
//
// A program started as root acts as the user who owns its working
// directory (the board it works on), as cron and logrotate's "su" do:
// what it then writes, that user could have written by hand. Then every
// directory that a name is looked up in must belong to that user or to
// root and be writable by no one else (OpenSSH's StrictModes): a
// directory of another user, or one that another user may write, could
// hold any name, so nothing is opened through it.
#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <strings.h>
#include <string>

#include "platform/posix/host_posix.h"

namespace platform {
namespace posix {

namespace {

std::string Octal(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

// Whether the acting process is in the group (effective or added).
bool ActingGroup(gid_t group) {
  if (group == getegid()) return true;
  gid_t groups[256];
  const int count = getgroups(256, groups);
  for (int i = 0; i < count; ++i) {
    if (groups[i] == group) return true;
  }
  return false;
}

// Users other than the owner who may make and remove names in the
// directory: every user, or a group the acting user is not in.
const char* OthersWhoWrite(const struct stat& directory) {
  if ((directory.st_mode & S_IWOTH) != 0) return "every user";
  if ((directory.st_mode & S_IWGRP) != 0 && !ActingGroup(directory.st_gid)) {
    return "its group";
  }
  return nullptr;
}

}  // namespace

bool TrustedOwner(uid_t owner) { return owner == 0 || owner == geteuid(); }

std::string DescriptorPath(int fd, const std::string& fallback) {
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char target[4096];
  const ssize_t length = readlink(link, target, sizeof target - 1);
  if (length <= 0 || target[0] != '/') return fallback;
  return std::string(target, static_cast<size_t>(length));
}

std::string DirectoryRefusal(const struct stat& directory, int fd,
                             const std::string& fallback) {
  const char* others = OthersWhoWrite(directory);
  const bool writable = others != nullptr && (directory.st_mode & S_ISVTX) == 0;
  if (TrustedOwner(directory.st_uid) && !writable) return "";
  const std::string user = std::to_string(geteuid());
  const std::string text = DescriptorPath(fd, fallback);
  if (!TrustedOwner(directory.st_uid)) {
    const std::string owner = std::to_string(directory.st_uid);
    return "the directory " + text + " belongs to user " + owner +
           ", not to user " + user +
           " that this program acts as, nor to root, so nothing is "
           "opened through it (user " + owner +
           " could put any file there): run the program as user " + owner +
           ", or give the directory to user " + user + " (chown " + user +
           " " + text + ")";
  }
  const bool everyone = (directory.st_mode & S_IWOTH) != 0;
  return "the directory " + text + " may be written by " + others +
         " (mode " + Octal(directory.st_mode) + "), not only by user " +
         user + " that this program acts as, so nothing is opened through "
         "it (another user could put any file there): chmod " +
         (everyone ? "o-w " : "g-w ") + text +
         ", or give the board a directory of its own";
}

std::string EntryRefusal(const struct stat& directory, int fd,
                         const struct stat* entry,
                         const std::string& fallback) {
  if (OthersWhoWrite(directory) == nullptr) return "";
  // A sticky directory that others may write (/tmp): only a directory or
  // a link of this user or root is taken from it, never a file, whose
  // name another user could have made a second name of any file.
  const bool passes = entry != nullptr &&
                      (S_ISDIR(entry->st_mode) || S_ISLNK(entry->st_mode)) &&
                      TrustedOwner(entry->st_uid);
  if (passes) return "";
  const std::string user = std::to_string(geteuid());
  const std::string text = DescriptorPath(fd, fallback);
  return "the directory " + text + " may be written by " +
         OthersWhoWrite(directory) + " (mode " + Octal(directory.st_mode) +
         "), not only by user " + user +
         " that this program acts as, so no file in it is opened or made "
         "(another user could have put it there): keep the board's files "
         "in a directory that only user " + user + " or root may write";
}

std::string NamingFileRefusal(const struct stat& file, const std::string& name,
                              const std::string& text) {
  if (strcasecmp(name.c_str(), "CONFIG.SL2") != 0) return "";
  const char* others = OthersWhoWrite(file);
  if (TrustedOwner(file.st_uid) && others == nullptr) return "";
  const std::string user = std::to_string(geteuid());
  return text + " names the board's directories, and " +
         (others != nullptr ? std::string(others) + " may write it (mode " +
                                  Octal(file.st_mode) + ")"
                            : "it belongs to user " +
                                  std::to_string(file.st_uid)) +
         ", not only user " + user +
         " that this program acts as or root, so it is not read (another "
         "user could point DataPath at any directory): give it to user " +
         user + " (chown " + user + ") and chmod go-w it";
}

int AncestryRefusal(int directory, std::string* refusal) {
  refusal->clear();
  struct stat held;
  if (fstat(directory, &held) != 0) return errno;
  Descriptor current(OpenAt(directory, ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (current.Get() < 0) return errno;
  *refusal = DirectoryRefusal(held, current.Get(), ".");
  for (int depth = 0; refusal->empty() && depth < 256; ++depth) {
    Descriptor parent(OpenAt(current.Get(), "..",
                             O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat above;
    // A parent that cannot be looked at is not trusted.
    if (parent.Get() < 0 || fstat(parent.Get(), &above) != 0) return errno;
    if (above.st_dev == held.st_dev && above.st_ino == held.st_ino) break;
    *refusal = DirectoryRefusal(above, parent.Get(), "..");
    if (refusal->empty()) {
      *refusal = EntryRefusal(above, parent.Get(), &held, "..");
    }
    held = above;
    current = std::move(parent);
  }
  return 0;
}

bool ActAs(uid_t user, gid_t group) {
  if (geteuid() == user && getegid() == group) return true;
  if (setgroups(1, &group) != 0) return false;
  if (setresgid(group, group, group) != 0) return false;
  if (setresuid(user, user, user) != 0) return false;
  uid_t real = 0, effective = 0, saved = 0;
  return getresuid(&real, &effective, &saved) == 0 && real == user &&
         effective == user && saved == user;
}

void ActAsOwnerOfWorkingDirectory() {
  if (geteuid() != 0) return;
  Descriptor here(open(".", O_PATH | O_DIRECTORY | O_CLOEXEC));
  struct stat info;
  if (here.Get() < 0 || fstat(here.Get(), &info) != 0) return;
  if (info.st_uid == 0) return;  // an all-root board stays root's
  if (!ActAs(info.st_uid, info.st_gid)) {
    // Still root: the directories of the owner are then refused by the
    // rule above, with their names.
    const int error = errno;
    std::string line = std::string(program_invocation_short_name) +
                       ": cannot act as user " +
                       std::to_string(info.st_uid) +
                       ", the owner of the working directory (" +
                       std::strerror(error) + ")\n";
    size_t done = 0;
    WriteFully(STDERR_FILENO, line.data(), line.size(), &done,
               HostOp::kConsole);
  }
}

}  // namespace posix
}  // namespace platform
