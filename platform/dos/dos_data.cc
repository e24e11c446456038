// Decoding of DOS data structures (see dos_data.h).
#include "platform/dos/dos_data.h"

#include "layout/little_endian.h"

namespace platform {
namespace dos {

// Walks the strings of an environment block, each ended by a zero, with an empty string ending the
// block. Letters must match in case. A variable set to nothing answers true with an empty value,
// which tells it from a missing one.
bool FindEnvironmentValue(EnvironmentReader read, const void* context,
                          const char* name, Text<255>* value) {
  value->Clear();
  uint16_t at = 0;
  while (at < kEnvironmentLimit && read(context, at) != 0) {
    // Compare "NAME=" at the start of this string.
    uint16_t p = at;
    const char* n = name;
    while (*n != '\0' && p < kEnvironmentLimit &&
           read(context, p) == static_cast<uint8_t>(*n)) {
      ++p;
      ++n;
    }
    // Asking for '=' right after the name keeps "PATH" from matching "PATHEXT=".
    if (*n == '\0' && p < kEnvironmentLimit && read(context, p) == '=') {
      for (++p; p < kEnvironmentLimit; ++p) {
        const uint8_t c = read(context, p);
        if (c == 0) break;
        value->Append(static_cast<char>(c));
      }
      return true;
    }
    // On to the next string.
    while (at < kEnvironmentLimit && read(context, at) != 0) ++at;
    // Steps over the string's zero; left there, the outer loop would take it for the end of the
    // block.
    ++at;
  }
  return false;
}

FoundFile DecodeFindData(const uint8_t (&data)[kFindDataBytes]) {
  FoundFile found;
  found.Attributes = data[21];
  found.Size = layout::Get32(data + 26);
  size_t length = 0;
  while (30 + length < kFindDataBytes && data[30 + length] != 0) ++length;
  found.Name.Assign(data + 30, length);
  return found;
}

// The date word goes in the high half and the time word in the low half, so a later stamp is also
// the larger number.
uint32_t FindDataStamp(const uint8_t (&data)[kFindDataBytes]) {
  return static_cast<uint32_t>(layout::Get16(data + 24)) << 16 |
         layout::Get16(data + 22);
}

// Bit 7 tells a device from a file. It has to be tested too, because for a file the low bits hold
// the drive number, and drive C (2) sets bit 1 as well.
bool IsConsoleOutput(uint16_t device_word) {
  return (device_word & 0x0080) != 0 && (device_word & 0x0002) != 0;
}

// Words count from 1 and are split at blanks and tabs; quotes have no meaning. For the tail " /a
// b", index 2 gives "b"; index 0 finds nothing.
bool CommandTailWord(const uint8_t* tail, uint8_t length, int index,
                     Text<127>* word) {
  word->Clear();
  int current = 0;
  uint8_t i = 0;
  while (i < length && tail[i] != '\r') {
    if (tail[i] == ' ' || tail[i] == '\t') {
      ++i;
      continue;
    }
    ++current;
    while (i < length && tail[i] != '\r' && tail[i] != ' ' &&
           tail[i] != '\t') {
      if (current == index) word->Append(static_cast<char>(tail[i]));
      ++i;
    }
    if (current == index) return true;
  }
  return false;
}

namespace {

// One part of a name as DOS stores it: capitals, at most 8 characters
// before the dot and 3 after. `end` is where the part ends.
size_t StoredPart(const char* part, const char* end, char* out) {
  size_t length = 0;
  size_t before_dot = 0;
  size_t after_dot = 0;
  bool dot = false;
  for (const char* p = part; p < end; ++p) {
    // Only the first dot separates; a later one counts as a character of the extension.
    // "longfilename.text" becomes "LONGFILE.TEX", and the result has at most 12 characters, which
    // fits the callers' 13 bytes.
    if (*p == '.' && !dot) {
      dot = true;
      out[length++] = '.';
    } else if (dot ? after_dot++ < 3 : before_dot++ < 8) {
      out[length++] = AsciiUpper(*p);
    }
  }
  if (dot && after_dot == 0) --length;  // "NAME." is "NAME"
  return length;
}

const char* LastPart(const char* name) {
  const char* last = name;
  for (const char* p = name; *p != '\0'; ++p) {
    if (EndsDirectory(*p)) last = p + 1;
  }
  return last;
}

const char* EndOf(const char* text) {
  while (*text != '\0') ++text;
  return text;
}

}  // namespace

// Only `name` is brought to the stored form; `full` is compared as it stands and must already be
// in capitals and cut to 8 and 3.
bool NamesLastPart(const char* name, const char* full) {
  const char* part = LastPart(name);
  const char* end = EndOf(part);
  if (part == end) return false;
  char stored[13];
  if (end - part > 64) return false;
  const size_t length = StoredPart(part, end, stored);
  const char* answer = LastPart(full);
  for (size_t i = 0; i < length; ++i) {
    // A shorter answer differs at its closing zero, so the loop does not read past its end.
    if (answer[i] != stored[i]) return false;
  }
  return length > 0 && answer[length] == '\0';
}

// Drive 'c', current "BBS" and name "..\logs\a.txt" give "C:\LOGS\A.TXT". On false, `full` may
// hold an unfinished name without a closing zero.
bool BuildFullName(char drive, const char* current, const char* name,
                   char* full, size_t size) {
  if (size < 4) return false;
  if (name[0] != '\0' && name[1] == ':') {
    drive = name[0];
    name += 2;
  }
  full[0] = AsciiUpper(drive);
  full[1] = ':';
  full[2] = '\\';
  // From here on the text up to `length` ends with a backslash after each step; the handling of
  // ".." relies on it.
  size_t length = 3;
  // The parts of the current directory unless the name starts at the
  // root, then those of the name.
  for (const char* text : {IsPathSeparator(name[0]) ? "" : current, name}) {
    const char* p = text;
    while (*p != '\0') {
      while (IsPathSeparator(*p)) ++p;
      const char* end = p;
      while (*end != '\0' && !IsPathSeparator(*end)) ++end;
      const size_t part = static_cast<size_t>(end - p);
      if (part == 2 && p[0] == '.' && p[1] == '.') {
        if (length == 3) return false;  // above the root
        // Drops the last part: from "C:\BBS\" (7) this goes to the final S, back to the backslash
        // at 2, then one past it, to 3.
        length -= 2;
        while (full[length] != '\\') --length;
        ++length;
      } else if (part > 0 && !(part == 1 && p[0] == '.')) {
        char stored[13];
        if (part > 64) return false;
        const size_t stored_length = StoredPart(p, end, stored);
        // The extra byte is for the part's backslash, whose place the closing zero takes after the
        // last part.
        if (length + stored_length + 1 > size) return false;
        for (size_t i = 0; i < stored_length; ++i) {
          full[length++] = stored[i];
        }
        full[length++] = '\\';
      }
      p = end;
    }
  }
  // The root "C:\" keeps its backslash.
  if (length > 3) --length;  // the last part's backslash: the end
  full[length] = '\0';
  return true;
}

}  // namespace dos
}  // namespace platform
