// DOS names and paths as DOS reads them.
#include "platform/emulation/dos_names.h"

#include <cstring>
#include <utility>

namespace platform {
namespace dos_names {

namespace {

// Bytes that DOS keeps out of a name: the control characters, the
// blank and the delimiters of its command lines and file control blocks.
bool IsRefusedByte(unsigned char c) {
  return c <= 0x20 || std::strchr("\"*+,/:;<=>?[\\]|", c) != nullptr;
}

}  // namespace

bool FoldName(const std::string& name, std::string* folded) {
  folded->clear();
  if (name.empty()) return false;
  const size_t dot = name.find('.');
  if (dot == 0) return false;  // no base: ".X", and "." or ".." here
  if (dot != std::string::npos && name.find('.', dot + 1) != std::string::npos) {
    return false;
  }
  for (char c : name) {
    if (IsRefusedByte(static_cast<unsigned char>(c))) return false;
  }
  std::string base = name.substr(0, dot);
  std::string extension =
      dot == std::string::npos ? std::string() : name.substr(dot + 1);
  if (base.size() > 8) base.resize(8);
  if (extension.size() > 3) extension.resize(3);
  *folded = extension.empty() ? base : base + "." + extension;
  for (char& c : *folded) c = AsciiUpper(c);
  return true;
}

std::string CreatedName(const std::string& given) {
  std::string folded;
  if (!FoldName(given, &folded)) return given;
  const size_t dot = given.find('.');
  std::string base = given.substr(0, dot);
  std::string extension =
      dot == std::string::npos ? std::string() : given.substr(dot + 1);
  if (base.size() > 8) base.resize(8);
  if (extension.size() > 3) extension.resize(3);
  return extension.empty() ? base : base + "." + extension;
}

bool MatchesFolded(const std::string& on_disk, const std::string& folded) {
  if (on_disk.size() != folded.size()) return false;
  for (size_t i = 0; i < on_disk.size(); ++i) {
    if (AsciiUpper(on_disk[i]) != folded[i]) return false;
  }
  return true;
}

bool FromCommandLine(const std::string& path,
                     const std::vector<std::string>& words) {
  for (std::string value : words) {
    const size_t equals = value.find('=');
    if (value.rfind("--", 0) == 0 && equals != std::string::npos) {
      value = value.substr(equals + 1);
    }
    if (value.empty()) continue;
    if (path == value) return true;
    size_t directory = 0;
    for (size_t i = 0; i < value.size(); ++i) {
      if (EndsDirectory(value[i])) directory = i + 1;
    }
    if (directory > 0 && path.size() > directory &&
        path.compare(0, directory, value, 0, directory) == 0 &&
        path.find_first_of("\\/", directory) == std::string::npos) {
      return true;
    }
  }
  return false;
}

std::string DriveVariable(char letter) {
  return std::string("DOS_DRIVE_") + AsciiUpper(letter);
}

namespace {

// Adds the names of text to *names, "." and ".." taken out: ".." drops
// the name before it. A ".." with no name of its own before it stays,
// in front, when `keep_above` (a start the host walks up from), and is
// otherwise a path that leaves its drive: false.
bool AddNames(const char* text, size_t floor, bool keep_above,
              std::vector<PathName>* names) {
  const char* start = nullptr;
  size_t length = 0;
  for (const char* p = NextPathName(text, &start, &length); length != 0;
       p = NextPathName(p, &start, &length)) {
    std::string name(start, length);
    if (name == ".") continue;
    if (name == ".." &&
        (names->size() > floor && names->back().Text != "..")) {
      names->pop_back();
      continue;
    }
    if (name == ".." && !keep_above) return false;
    names->push_back(PathName{std::move(name), false});
  }
  return true;
}

}  // namespace

IoResult ParseDosPath(const char* dos_path, const Environment& environment,
                      const CurrentInside& current, DosPath* parsed) {
  *parsed = DosPath();
  if (dos_path == nullptr || dos_path[0] == '\0') {
    parsed->Why = "the name is empty";
    return kPathNotFound;
  }
  const char letter = AsciiUpper(dos_path[0]);
  if (!(letter >= 'A' && letter <= 'Z' && dos_path[1] == ':')) {
    parsed->FromRoot = IsPathSeparator(dos_path[0]);
    if (!AddNames(dos_path, 0, !parsed->FromRoot, &parsed->Names)) {
      parsed->Why = "the path climbs above the root";
      return kPathNotFound;
    }
    return kOk;
  }
  parsed->Drive = letter;
  const std::string variable = DriveVariable(letter);
  std::string root;
  if (!environment(variable, &root) || root.empty()) {
    parsed->Why = variable + " is not set";
    return kPathNotFound;
  }
  parsed->DriveRoot = root;
  const char* rest = dos_path + 2;
  if (!IsPathSeparator(rest[0])) {
    // The drive's current directory: where the program works, when that
    // is on the drive.
    std::vector<std::string> inside;
    parsed->StartedIn = std::string(1, letter) + ":\\";
    if (current && current(root, &inside)) {
      for (size_t i = 0; i < inside.size(); ++i) {
        if (i > 0) parsed->StartedIn += '\\';
        parsed->StartedIn += inside[i];
        parsed->Names.push_back(PathName{inside[i], true});
      }
    }
  }
  if (!AddNames(rest, 0, false, &parsed->Names)) {
    parsed->Why = "the path climbs above the root of drive " +
                  std::string(1, letter) + ": (" + variable + "=" + root +
                  ")";
    if (!parsed->StartedIn.empty()) {
      parsed->Why += " from its current directory " + parsed->StartedIn;
    }
    return kPathNotFound;
  }
  return kOk;
}

}  // namespace dos_names
}  // namespace platform
