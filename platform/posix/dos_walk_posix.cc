// DOS paths walked on descriptors: each name is looked up once, in the
// directory that the walk holds open, so that another user who renames
// and replaces entries between two steps can make a step fail but never
// send it somewhere else.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/emulation/dos_names.h"
#include "platform/posix/host_posix.h"

namespace platform {
namespace posix {

Descriptor::~Descriptor() { Reset(); }

Descriptor& Descriptor::operator=(Descriptor&& other) noexcept {
  if (this != &other) {
    Reset();
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

void Descriptor::Reset(int fd) {
  if (fd_ >= 0) close(fd_);
  fd_ = fd;
}

int Descriptor::Release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

namespace {

// Links met on one path before the walk stops, as the kernel counts them.
constexpr int kMostLinks = 40;

int OpenPath(int dir, const char* name) {
  return OpenAt(dir, name, O_PATH | O_NOFOLLOW | O_CLOEXEC);
}

std::string JoinText(const std::string& dir, const std::string& name) {
  if (name == ".") return dir;
  if (dir.empty()) return name;
  if (name == "..") {
    const size_t slash = dir.find_last_of('/');
    const std::string last =
        slash == std::string::npos ? dir : dir.substr(slash + 1);
    if (last != ".." && last != "." && dir != "/") {
      return slash == std::string::npos ? "."
             : slash == 0               ? "/"
                                        : dir.substr(0, slash);
    }
  }
  return dir.back() == '/' ? dir + name : dir + "/" + name;
}

// The names of the working directory below the drive's root, when the
// program works inside the drive.
bool WorkingInside(const std::string& root, std::vector<std::string>* names) {
  char* real = realpath(root.c_str(), nullptr);
  if (real == nullptr) return false;
  const std::string drive = real;
  free(real);
  char cwd[PATH_MAX];
  if (getcwd(cwd, sizeof cwd) == nullptr) return false;
  const std::string here = cwd;
  if (here == drive) return true;
  const std::string prefix = drive == "/" ? drive : drive + "/";
  if (here.compare(0, prefix.size(), prefix) != 0) return false;
  *names = PathNames(here.substr(prefix.size()));
  return true;
}

}  // namespace

std::vector<std::string> PathNames(const std::string& path) {
  std::vector<std::string> names;
  size_t start = 0;
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    if (slash > start) names.push_back(path.substr(start, slash - start));
    start = slash + 1;
  }
  return names;
}

std::string LinkRefusal(const struct stat& link, const std::string& text) {
  const uid_t user = geteuid();
  if (link.st_uid == user || link.st_uid == 0) return "";
  return "the symbolic link " + text + " belongs to user " +
         std::to_string(link.st_uid) + ", not to user " +
         std::to_string(user) +
         " that this program runs as, nor to root, so it is not "
         "followed (another user could point it at any file): run the "
         "node as the user who owns the board's files, or replace the "
         "link with one of that user's own";
}

std::string HardLinkRefusal(const struct stat& file,
                            const struct stat& directory,
                            const std::string& text) {
  if (!S_ISREG(file.st_mode) || file.st_nlink <= 1) return "";
  const uid_t user = geteuid();
  const bool owner_alone =
      (directory.st_uid == user || directory.st_uid == 0) &&
      (directory.st_mode & (S_IWGRP | S_IWOTH)) == 0;
  if (owner_alone) return "";
  return text + " has " + std::to_string(file.st_nlink) +
         " names (hard links) in a directory that users other than " +
         std::to_string(user) +
         " may write, so it is not opened (another user could have "
         "linked any file here): give the file a single name, or keep "
         "the directory writable by the user the node runs as alone";
}

DosWalk::DosWalk() = default;

// A refusal of the trust rule, with the owner kept when that alone was
// the reason.
static IoResult Refuse(std::string* refusal, std::string text,
                       const struct stat& directory, uid_t* owner,
                       gid_t* group) {
  *refusal = std::move(text);
  if (!TrustedOwner(directory.st_uid)) {
    *owner = directory.st_uid;
    *group = directory.st_gid;
  }
  return kAccessDenied;
}

IoResult DosWalk::OpenFailed(int error) {
  if (error == EMFILE || error == ENFILE) {
    why_ = std::strerror(error);
    return kTooManyOpenFiles;
  }
  return error == EACCES ? kAccessDenied : kPathNotFound;
}

IoResult DosWalk::Enter(const std::string& first) {
  std::string name = first;
  for (;;) {
    Descriptor entry(OpenPath(directory_.Get(), name.c_str()));
    if (entry.Get() < 0) return OpenFailed(errno);
    struct stat info;
    if (fstat(entry.Get(), &info) != 0) return kPathNotFound;
    const std::string text = JoinText(text_, name);
    // The entry as its directory holds it, then the directory entered.
    std::string refused = EntryRefusal(held_, directory_.Get(), &info, text_);
    if (!refused.empty()) {
      refusal_ = refused;
      return kAccessDenied;
    }
    if (S_ISDIR(info.st_mode)) {
      refused = DirectoryRefusal(info, entry.Get(), text);
      if (!refused.empty()) {
        return Refuse(&refusal_, refused, info, &refused_owner_,
                      &refused_group_);
      }
      directory_ = std::move(entry);
      held_ = info;
      text_ = text;
      return kOk;
    }
    if (!S_ISLNK(info.st_mode)) {
      errno = ENOTDIR;
      return kPathNotFound;
    }
    // The link is read from its own descriptor, the one just decided on;
    // its last name is then entered where the link leads.
    std::string last;
    const IoResult followed = FollowLink(entry.Get(), info, text, &last);
    if (followed != kOk || last.empty()) return followed;
    name = last;
  }
}

IoResult DosWalk::HoldRoot() {
  directory_.Reset(open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
  text_ = "/";
  if (directory_.Get() < 0) return OpenFailed(errno);
  if (fstat(directory_.Get(), &held_) != 0) return kPathNotFound;
  const std::string refused = DirectoryRefusal(held_, directory_.Get(), "/");
  if (refused.empty()) return kOk;
  return Refuse(&refusal_, refused, held_, &refused_owner_, &refused_group_);
}

// A drive's directory (or another start from the host's root) that a
// walk has reached and found trusted, kept for the process: a later walk
// from the same text by the same user starts on a copy of its descriptor
// while the text still leads to that directory, instead of walking every
// name from the root again.
struct KnownStart {
  std::string Path;
  uid_t User;
  Descriptor Directory;
  struct stat Held;
  int Links;
};

std::vector<KnownStart>& KnownStarts() {
  static std::vector<KnownStart> known;
  return known;
}

constexpr size_t kMostKnownStarts = 8;

IoResult DosWalk::StartAt(const std::string& host_path) {
  const bool from_root = !host_path.empty() && host_path[0] == '/';
  if (from_root && host_path != "/") {
    struct stat now;
    for (const KnownStart& known : KnownStarts()) {
      if (known.Path != host_path || known.User != geteuid()) continue;
      if (stat(host_path.c_str(), &now) != 0 ||
          now.st_dev != known.Held.st_dev || now.st_ino != known.Held.st_ino) {
        break;  // moved or gone since: walked again
      }
      directory_.Reset(fcntl(known.Directory.Get(), F_DUPFD_CLOEXEC, 3));
      if (directory_.Get() < 0) return OpenFailed(errno);
      held_ = known.Held;
      links_ = known.Links;
      return kOk;
    }
  }
  if (from_root) {
    const IoResult held = HoldRoot();
    if (held != kOk) return held;
  } else {
    directory_.Reset(open(".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    text_ = "";
    if (directory_.Get() < 0) return OpenFailed(errno);
    if (fstat(directory_.Get(), &held_) != 0) return kPathNotFound;
    // Its parents are checked once for each working directory and each
    // user the process acts as (the report may change users before its
    // output).
    static bool checked = false;
    static uid_t checked_for = 0;
    static dev_t checked_device = 0;
    static ino_t checked_inode = 0;
    static std::string refused;
    if (!checked || checked_for != geteuid() ||
        checked_device != held_.st_dev || checked_inode != held_.st_ino) {
      const int error = AncestryRefusal(directory_.Get(), &refused);
      if (error == EMFILE || error == ENFILE) {
        directory_.Reset();
        return OpenFailed(error);
      }
      if (error != 0) {
        refused = "the directories above " +
                  DescriptorPath(directory_.Get(), ".") +
                  " cannot be looked at as user " +
                  std::to_string(geteuid()) + " (" + std::strerror(error) +
                  "), so the working directory is not trusted: run the "
                  "program where that user may reach every directory "
                  "from /";
      }
      checked = true;
      checked_for = geteuid();
      checked_device = held_.st_dev;
      checked_inode = held_.st_ino;
    }
    if (!refused.empty()) {
      return Refuse(&refusal_, refused, held_, &refused_owner_,
                    &refused_group_);
    }
  }
  for (const std::string& name : PathNames(host_path)) {
    const IoResult entered = Enter(name);
    if (entered != kOk) return entered;
  }
  std::vector<KnownStart>& known = KnownStarts();
  if (from_root && host_path != "/" && known.size() < kMostKnownStarts) {
    Descriptor copy(fcntl(directory_.Get(), F_DUPFD_CLOEXEC, 3));
    if (copy.Get() >= 0) {
      known.push_back(
          KnownStart{host_path, geteuid(), std::move(copy), held_, links_});
    }
  }
  return kOk;
}

IoResult DosWalk::FinalRefusal() {
  const bool passes_through =
      exists_ && (S_ISDIR(entry_.st_mode) || S_ISLNK(entry_.st_mode));
  const std::string refused = EntryRefusal(
      held_, directory_.Get(), passes_through ? &entry_ : nullptr, text_);
  if (refused.empty()) return kOk;
  refusal_ = refused;
  return kAccessDenied;
}

IoResult DosWalk::FollowLink(int link, const struct stat& info,
                             const std::string& text, std::string* last) {
  refusal_ = LinkRefusal(info, text);
  if (!refusal_.empty()) return kAccessDenied;
  if (++links_ > kMostLinks) return kPathNotFound;
  std::vector<char> buffer(static_cast<size_t>(info.st_size) + 256);
  const ssize_t length = readlinkat(link, "", buffer.data(), buffer.size());
  if (length <= 0 || static_cast<size_t>(length) >= buffer.size()) {
    return kPathNotFound;
  }
  const std::string target(buffer.data(), static_cast<size_t>(length));
  if (target[0] == '/') {
    const IoResult held = HoldRoot();
    if (held != kOk) return held;
  }  // else from the link's own directory, where the walk stands
  std::vector<std::string> names = PathNames(target);
  last->clear();
  if (names.empty()) return kOk;
  *last = names.back();
  names.pop_back();
  for (const std::string& name : names) {
    const IoResult entered = Enter(name);
    if (entered != kOk) return entered;
  }
  return kOk;
}

IoResult DosWalk::Start(const char* dos_path) {
  dos_names::DosPath parsed;
  const IoResult result = dos_names::ParseDosPath(
      dos_path,
      [](const std::string& name, std::string* value) {
        const char* text = std::getenv(name.c_str());
        if (text == nullptr) return false;
        *value = text;
        return true;
      },
      WorkingInside, &parsed);
  const bool on_drive = parsed.Drive != '\0';
  // A path from the host's root, or one the sysop typed on this
  // program's command line, names host files: its names are the host's.
  host_path_ = (parsed.FromRoot && !on_drive) || FromCommandLine(dos_path);
  started_in_ = parsed.StartedIn;
  if (result != kOk) {
    why_ = parsed.Why;
    return result;
  }
  const std::string start = on_drive          ? parsed.DriveRoot
                            : parsed.FromRoot ? std::string("/")
                                              : std::string(".");
  const IoResult held = StartAt(start);
  if (held != kOk) {
    if (!refusal_.empty()) return held;
    const int error = errno;
    directory_.Reset();  // no host path
    errno = error;
    const std::string reason =
        held == kTooManyOpenFiles ? ": " + why_
        : errno == ENOTDIR        ? std::string(" is not a directory")
                                  : ": " + std::string(std::strerror(errno));
    why_ = on_drive ? dos_names::DriveVariable(parsed.Drive) + "=" +
                          parsed.DriveRoot + reason
                    : start + reason;
    return held == kTooManyOpenFiles ? held : kPathNotFound;
  }
  text_ = on_drive ? parsed.DriveRoot : parsed.FromRoot ? "/" : "";
  names_ = std::move(parsed.Names);
  return kOk;
}

IoResult DosWalk::FindName(const dos_names::PathName& given, bool last,
                           std::string* actual, struct stat* found) {
  // A name of the working directory, or ".." kept in front of a path
  // without a drive, is the host's own.
  if (given.HostName || given.Text == "..") {
    *actual = given.Text;
    return fstatat(directory_.Get(), actual->c_str(), found,
                   AT_SYMLINK_NOFOLLOW) == 0
               ? kOk
               : last ? kFileNotFound : kPathNotFound;
  }
  const IoResult missing = last ? kFileNotFound : kPathNotFound;
  std::string folded;
  const bool dos_name = dos_names::FoldName(given.Text, &folded);
  // A path from the host's root is a host path: its exact names come
  // first. Elsewhere a name is a DOS name, and only an 8.3 name can be
  // the entry's own.
  const bool exact_first =
      host_path_ || (dos_name && dos_names::MatchesFolded(given.Text, folded));
  if (exact_first && fstatat(directory_.Get(), given.Text.c_str(), found,
                             AT_SYMLINK_NOFOLLOW) == 0) {
    *actual = given.Text;
    return kOk;
  }
  if (exact_first && errno != ENOENT) lookup_errno_ = errno;
  if (!dos_name) {
    *actual = given.Text;
    return missing;
  }
  // The name in capitals, as DOS stores names, is the first in byte order
  // of all the spellings that differ only in case: when it exists, no
  // listing of the directory is needed.
  if (fstatat(directory_.Get(), folded.c_str(), found,
              AT_SYMLINK_NOFOLLOW) == 0) {
    *actual = folded;
    return kOk;
  }
  if (errno != ENOENT) lookup_errno_ = errno;
  const int listing_fd =
      openat(directory_.Get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* listing = listing_fd >= 0 ? fdopendir(listing_fd) : nullptr;
  if (listing == nullptr) {
    const int error = errno;
    if (listing_fd >= 0) close(listing_fd);
    if (error == EMFILE || error == ENFILE) return OpenFailed(error);
    *actual = host_path_ ? given.Text : dos_names::CreatedName(given.Text);
    return missing;
  }
  bool matched = false;
  while (const dirent* entry = readdir(listing)) {
    if (!dos_names::MatchesFolded(entry->d_name, folded)) continue;
    if (!matched || std::strcmp(entry->d_name, actual->c_str()) < 0) {
      *actual = entry->d_name;
      matched = true;
    }
  }
  closedir(listing);
  if (!matched) {
    *actual = host_path_ ? given.Text : dos_names::CreatedName(given.Text);
    return missing;
  }
  // The entry the listing named, looked at in the same directory.
  if (fstatat(directory_.Get(), actual->c_str(), found,
              AT_SYMLINK_NOFOLLOW) != 0) {
    return missing;  // gone meanwhile
  }
  return kOk;
}

IoResult DosWalk::Walk(const char* dos_path) {
  const IoResult started = Start(dos_path);
  if (started != kOk) return started;
  if (names_.empty()) {  // the directory itself
    last_.clear();
    exists_ = true;
    return fstat(directory_.Get(), &entry_) == 0 ? kOk : kPathNotFound;
  }
  for (size_t i = 0; i + 1 < names_.size(); ++i) {
    std::string actual;
    struct stat info;
    const IoResult found = FindName(names_[i], false, &actual, &info);
    if (found != kOk) {
      text_ = JoinText(text_, actual);
      why_ = "directory on the way: " + std::string(std::strerror(ENOENT));
      return found;
    }
    const IoResult entered = Enter(actual);
    if (entered != kOk) {
      if (entered == kTooManyOpenFiles) {
        text_ = JoinText(text_, actual);
        why_ = "directory on the way: " + why_;
      } else if (why_.empty() && refusal_.empty()) {
        why_ = "on the way, but not a directory";
        text_ = JoinText(text_, actual);
      }
      return entered;
    }
  }
  const IoResult found = FindName(names_.back(), true, &last_, &entry_);
  if (found == kFileNotFound) {
    // Not there: *Name is what a create would make.
    exists_ = false;
    std::string folded;
    if (!names_.back().HostName && !host_path_ &&
        !dos_names::FoldName(names_.back().Text, &folded)) {
      why_ = "not a name DOS allows";
      return kFileNotFound;  // DOS makes no such name either
    }
    return FinalRefusal();
  }
  if (found != kOk) return found;
  exists_ = true;
  return FinalRefusal();
}

IoResult DosWalk::FollowLast() {
  while (exists_ && S_ISLNK(entry_.st_mode)) {
    Descriptor link(OpenPath(directory_.Get(), last_.c_str()));
    if (link.Get() < 0 && (errno == EMFILE || errno == ENFILE)) {
      return OpenFailed(errno);
    }
    if (link.Get() < 0 || fstat(link.Get(), &entry_) != 0) {
      exists_ = false;
      return kFileNotFound;
    }
    if (!S_ISLNK(entry_.st_mode)) break;  // replaced meanwhile: look at it
    std::string last;
    const IoResult followed =
        FollowLink(link.Get(), entry_, HostPath(), &last);
    if (followed != kOk) return followed;
    if (last.empty()) {
      last_ = ".";
    } else {
      last_ = last;
    }
    if (fstatat(directory_.Get(), last_.c_str(), &entry_,
                AT_SYMLINK_NOFOLLOW) != 0) {
      exists_ = false;
      return FinalRefusal();
    }
    const IoResult refused = FinalRefusal();
    if (refused != kOk) return refused;
  }
  return exists_ ? FinalRefusal() : kOk;
}

IoResult ResolveDosPath(const char* dos_path, std::string* host_path,
                        bool* exists) {
  DosWalk walk;
  const IoResult result = walk.Walk(dos_path);
  *exists = result == kOk && walk.Exists();
  host_path->clear();
  if (result != kOk) return result;
  *host_path = walk.HostPath();
  return kOk;
}

std::string DosWalk::HostPath() const {
  // After a link the text may name another directory than the one held
  // (a ".." in a link is its directory's parent, not the text's): the
  // descriptor's own path then.
  const std::string directory =
      links_ > 0 ? DescriptorPath(directory_.Get(), text_) : text_;
  return last_.empty() ? directory : JoinText(directory, last_);
}

}  // namespace posix
}  // namespace platform
