// Files that the host will not open as a board file, and diagnostics
// made safe for a terminal.
#include <sys/stat.h>

#include <cstdint>
#include <string>

#include "platform/posix/host_posix.h"

namespace platform {
namespace posix {

namespace {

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
