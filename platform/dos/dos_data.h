// Decoding of the data structures that DOS hands over: the environment
// block, the find-first data area and the IOCTL device word. Plain C++,
// so that the host's tests check the same code that the DOS host runs.
#ifndef PLATFORM_DOS_DOS_DATA_H_
#define PLATFORM_DOS_DOS_DATA_H_

#include <cstdint>

#include "platform/host.h"
#include "platform/text.h"

namespace platform {
namespace dos {

// Reads the byte at an offset of the environment block (on DOS: in the
// segment that the PSP names at 2Ch).
using EnvironmentReader = uint8_t (*)(const void* context, uint16_t offset);

// The largest environment block DOS makes (32 KiB); the search never
// reads past it, even in a block without its final empty string.
constexpr uint16_t kEnvironmentLimit = 0x8000;

// Looks the variable up in the block of "NAME=value" strings, each ended
// by a zero byte, the block by an empty string. Names match exactly (DOS's
// SET stores them in capitals). False, and value cleared, when it is not
// set; a value longer than 255 characters is cut.
bool FindEnvironmentValue(EnvironmentReader read, const void* context,
                          const char* name, Text<255>* value);

// The data area (DTA) that find-first (4Eh) fills in: 43 bytes, the
// attributes at 21, the size at 26 (32 bits), the name at 30 (ASCIIZ).
constexpr uint16_t kFindDataBytes = 43;
FoundFile DecodeFindData(const uint8_t (&data)[kFindDataBytes]);
// The entry's time (bytes 22-23) and date (24-25) as one number, date in
// the high word: two seconds apart at the least.
uint32_t FindDataStamp(const uint8_t (&data)[kFindDataBytes]);

// Whether the IOCTL device word (4400h, DX) of standard output tells of
// the console itself: a character device (bit 7) that is the standard
// output device (bit 1). A file or another device (NUL, a printer, a
// serial port) is not.
bool IsConsoleOutput(uint16_t device_word);

// The command tail of the PSP holds at most 127 characters.
constexpr uint8_t kCommandTailBytes = 127;

// Word `index` (1 for the first) of a command tail: the words are split
// at blanks and tabs, and the tail ends at its length or at a carriage
// return. False, and word cleared, past the last word.
bool CommandTailWord(const uint8_t* tail, uint8_t length, int index,
                     Text<127>* word);

// TRUENAME (60h) gives the full name of a file, its drive and
// directories resolved, in capitals: MS-DOS and FreeDOS do. PC-MOS
// answers 60h with the running program's own name whatever the name
// asked. NamesLastPart tells a true answer: `full` ends with the last
// part of `name` as DOS stores it (capitals, cut to 8.3).
bool NamesLastPart(const char* name, const char* full);

// The full name that TRUENAME gives `name`, made here: on `drive` (the
// name's own, else the current one) from `current`, that drive's current
// directory as 47h gives it (no drive, no backslash first), unless the
// name starts at the root; in capitals, "/" as "\", each "." left out and
// each ".." taking the directory before it away, each part cut to 8.3.
// False when it does not fit in `size` bytes or a ".." goes above the
// root.
bool BuildFullName(char drive, const char* current, const char* name,
                   char* full, size_t size);

}  // namespace dos
}  // namespace platform

#endif  // PLATFORM_DOS_DOS_DATA_H_
