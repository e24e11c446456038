// Decoding of DOS data structures (see dos_data.h).
#include "platform/dos/dos_data.h"

#include "layout/little_endian.h"

namespace platform {
namespace dos {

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

uint32_t FindDataStamp(const uint8_t (&data)[kFindDataBytes]) {
  return static_cast<uint32_t>(layout::Get16(data + 24)) << 16 |
         layout::Get16(data + 22);
}

bool IsConsoleOutput(uint16_t device_word) {
  return (device_word & 0x0080) != 0 && (device_word & 0x0002) != 0;
}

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

}  // namespace dos
}  // namespace platform
