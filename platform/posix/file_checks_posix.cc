// Files that the host will not open as a board file, and diagnostics
// made safe for a terminal.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/posix/host_posix.h"

namespace platform {
namespace posix {

namespace {

// Links met on one path before the walk stops (the open then says
// ELOOP), as the kernel counts them.
constexpr int kMostLinks = 40;

// The components of a path, last first, ready to be taken from the back.
void PushComponents(const std::string& path, std::vector<std::string>* stack) {
  std::vector<std::string> names;
  size_t start = 0;
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    if (slash > start) names.push_back(path.substr(start, slash - start));
    start = slash + 1;
  }
  stack->insert(stack->end(), names.rbegin(), names.rend());
}

std::string JoinPath(const std::string& dir, const std::string& name) {
  return dir == "/" ? "/" + name : dir + "/" + name;
}

// The directory above dir, which holds no link: its text without the
// last name, unless that name is "." or ".." (a relative start).
std::string ParentOf(const std::string& dir) {
  if (dir == "/") return dir;
  const size_t slash = dir.find_last_of('/');
  const std::string last = dir.substr(slash + 1);
  if (last == "." || last == "..") return dir + "/..";
  return slash == 0 ? "/" : dir.substr(0, slash);
}

std::string Hex(unsigned char c) {
  static const char kDigits[] = "0123456789abcdef";
  return std::string("\\x") + kDigits[c >> 4] + kDigits[c & 0x0F];
}

// The length of the well-formed UTF-8 character at text[i] that is no
// control character, or 0.
size_t PrintableUtf8At(const std::string& text, size_t i) {
  const unsigned char lead = static_cast<unsigned char>(text[i]);
  size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                  : lead >= 0xE0 && lead <= 0xEF ? 3
                  : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                 : 0;
  if (length == 0 || i + length > text.size()) return 0;
  for (size_t k = 1; k < length; ++k) {
    const unsigned char c = static_cast<unsigned char>(text[i + k]);
    if ((c & 0xC0) != 0x80) return 0;
  }
  // U+0080 to U+009F are the C1 controls.
  if (lead == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0) {
    return 0;
  }
  return length;
}

}  // namespace

std::string FileRefusal(const struct stat& info) {
  if (S_ISDIR(info.st_mode)) return "";  // refused as DOS refuses it
  if (!S_ISREG(info.st_mode)) {
    return "is not a regular file (a FIFO, device or socket could block "
           "the run or swallow what is written), so it is not opened";
  }
  if (static_cast<uint64_t>(info.st_size) > 0xFFFFFFFFu) {
    return "is " + std::to_string(info.st_size) +
           " bytes long: 4 GiB or more, beyond the 32-bit positions of "
           "the programs, so it is not opened";
  }
  return "";
}

std::string OpenRefusal(const std::string& host_path, struct stat* target,
                        bool* exists) {
  *exists = false;
  // A relative path is walked from "." itself, without asking where
  // that is.
  std::string dir = !host_path.empty() && host_path[0] == '/' ? "/" : ".";
  std::vector<std::string> pending;
  PushComponents(host_path, &pending);
  int links = 0;
  const uid_t user = geteuid();
  while (!pending.empty()) {
    const std::string name = pending.back();
    pending.pop_back();
    if (name == ".") continue;
    if (name == "..") {
      dir = ParentOf(dir);  // dir holds no link: its parent is its text's
      continue;
    }
    const std::string next = JoinPath(dir, name);
    struct stat info;
    if (lstat(next.c_str(), &info) != 0) return "";  // the open says why
    if (S_ISLNK(info.st_mode)) {
      // The kernel's protected_symlinks rule, in every directory: a link
      // is followed when it is this user's or the directory owner's.
      struct stat holder;
      if (stat(dir.c_str(), &holder) != 0) return "";
      if (info.st_uid != user && info.st_uid != holder.st_uid) {
        return "the symbolic link " + next + " belongs to user " +
               std::to_string(info.st_uid) +
               ", neither this user nor the owner of its directory, so "
               "it is not followed";
      }
      if (++links > kMostLinks) return "";
      std::vector<char> buffer(static_cast<size_t>(info.st_size) + 256);
      const ssize_t length = readlink(next.c_str(), buffer.data(),
                                      buffer.size());
      if (length <= 0 || static_cast<size_t>(length) >= buffer.size()) {
        return "";
      }
      const std::string link_text(buffer.data(), static_cast<size_t>(length));
      if (link_text[0] == '/') dir = "/";
      PushComponents(link_text, &pending);
      continue;
    }
    dir = next;
    if (pending.empty()) {
      *target = info;
      *exists = true;
      return FileRefusal(info);
    }
    if (!S_ISDIR(info.st_mode)) return "";  // the open says ENOTDIR
  }
  return "";
}

std::string EscapeForTerminal(const std::string& text) {
  std::string shown;
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c < 0x7F) {
      shown += static_cast<char>(c);
      ++i;
      continue;
    }
    const size_t length = c >= 0x80 ? PrintableUtf8At(text, i) : 0;
    if (length > 0) {
      shown.append(text, i, length);
      i += length;
      continue;
    }
    shown += Hex(c);
    ++i;
  }
  return shown;
}

}  // namespace posix
}  // namespace platform
