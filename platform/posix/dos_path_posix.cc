// DOS paths on the host: drives from DOS_DRIVE_<letter>, backslashes, and
// names matched without regard to case as DOS matches them.
#include <dirent.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/posix/host_posix.h"

namespace platform {
namespace posix {

namespace {

bool SameNameIgnoringCase(const char* a, const std::string& b) {
  size_t i = 0;
  for (; a[i] != '\0' && i < b.size(); ++i) {
    if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  }
  return a[i] == '\0' && i == b.size();
}

std::string Join(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  if (dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

// The entry of dir called name: the exact name when it exists, otherwise
// the first entry in byte order whose name differs only in case. *info
// is the entry's lstat when *known comes back true.
bool FindEntry(const std::string& dir, const std::string& name,
               std::string* actual, struct stat* info, bool* known) {
  *known = false;
  if (lstat(Join(dir, name).c_str(), info) == 0) {
    *actual = name;
    *known = true;
    return true;
  }
  // The name in capitals, as DOS stores names, is the first in byte order
  // of all the spellings that differ only in case: when it exists, no
  // listing of the directory is needed.
  std::string upper = name;
  for (char& c : upper) c = AsciiUpper(c);
  if (upper != name && lstat(Join(dir, upper).c_str(), info) == 0) {
    *actual = upper;
    *known = true;
    return true;
  }
  DIR* listing = opendir(dir.empty() ? "." : dir.c_str());
  if (listing == nullptr) return false;
  bool found = false;
  while (const dirent* entry = readdir(listing)) {
    if (!SameNameIgnoringCase(entry->d_name, name)) continue;
    if (!found || std::strcmp(entry->d_name, actual->c_str()) < 0) {
      *actual = entry->d_name;
      found = true;
    }
  }
  closedir(listing);
  return found;
}

bool IsDirectory(const std::string& path) {
  struct stat info;
  return stat(path.empty() ? "." : path.c_str(), &info) == 0 &&
         S_ISDIR(info.st_mode);
}

}  // namespace

IoResult ResolveDosPath(const char* dos_path, std::string* host_path,
                        bool* exists) {
  struct stat entry;
  bool known = false;
  return ResolveDosPath(dos_path, host_path, exists, &entry, &known);
}

IoResult SplitDosPath(const char* dos_path, char* drive, std::string* base,
                      std::vector<std::string>* names) {
  *drive = '\0';
  base->clear();
  names->clear();
  const char* rest = dos_path;
  const char letter = AsciiUpper(dos_path[0]);
  if (letter >= 'A' && letter <= 'Z' && dos_path[1] == ':') {
    *drive = letter;
    const char name[] = {'D', 'O', 'S', '_', 'D', 'R', 'I', 'V', 'E', '_',
                         letter, '\0'};
    const char* root = std::getenv(name);
    if (root == nullptr || root[0] == '\0') return kPathNotFound;
    *base = root;
    if (!IsDirectory(*base)) return kPathNotFound;
    rest = dos_path + 2;  // "X:NAME" and "X:\NAME" both start at the root
  } else if (IsPathSeparator(dos_path[0])) {
    *base = "/";
  } else if (dos_path[0] == '\0') {
    return kPathNotFound;
  }

  // On a drive "." and ".." are taken out of the text first, as DOS does
  // before it looks anything up: ".." drops the name before it, whether
  // or not that exists. A ".." at the drive's root is "path not found",
  // as MS-DOS answers it, so a drive path never leaves its host
  // directory.
  const bool on_drive = *drive != '\0';
  const char* text = nullptr;
  size_t length = 0;
  for (const char* p = NextPathName(rest, &text, &length); length != 0;
       p = NextPathName(p, &text, &length)) {
    std::string name(text, length);
    if (on_drive && name == ".") continue;
    if (on_drive && name == "..") {
      if (names->empty()) return kPathNotFound;
      names->pop_back();
      continue;
    }
    names->push_back(std::move(name));
  }
  return kOk;
}

IoResult ResolveDosPath(const char* dos_path, std::string* host_path,
                        bool* exists, struct stat* entry, bool* known) {
  *exists = false;
  *known = false;
  host_path->clear();
  char drive = '\0';
  std::string base;
  std::vector<std::string> names;
  const IoResult split = SplitDosPath(dos_path, &drive, &base, &names);
  if (split != kOk) return split;

  // Walk the components; every one before the last must be a directory.
  std::string current = base;
  if (names.empty()) {  // the drive's root or "/" itself
    *host_path = current;
    *exists = IsDirectory(current);
    return *exists ? kOk : kPathNotFound;
  }
  for (size_t i = 0;; ++i) {
    const std::string& name = names[i];
    const bool last = i + 1 == names.size();
    std::string actual;
    bool looked = false;
    const bool found = FindEntry(current, name, &actual, entry, &looked);
    if (last) {
      *host_path = Join(current, found ? actual : name);
      *exists = found;
      *known = found && looked && !S_ISLNK(entry->st_mode);
      return kOk;
    }
    if (!found) return kPathNotFound;
    current = Join(current, actual);
    // What the lookup saw of a real directory needs no second look.
    const bool directory = looked && !S_ISLNK(entry->st_mode)
                               ? S_ISDIR(entry->st_mode)
                               : IsDirectory(current);
    if (!directory) return kPathNotFound;
  }
}

}  // namespace posix
}  // namespace platform
