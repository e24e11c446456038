// Text and date helpers shared by the board's files and the system log.
#ifndef BBSFILES_TEXT_HELPERS_H_
#define BBSFILES_TEXT_HELPERS_H_

#include <cstddef>
#include <cstdint>

#include "platform/text.h"

namespace bbsfiles {

// A date in three bytes: two-digit year (since 1900, or since 2000 from
// 2000 on), month, day.
struct BbsDate {
  uint8_t Year = 0;
  uint8_t Month = 0;
  uint8_t Day = 0;
};

// Removes leading and trailing blanks (byte 32 only).
template <size_t N>
void TrimSpaces(platform::Text<N>& s) {
  size_t first = 0;
  while (first < s.size() && s[first] == ' ') ++first;
  s.EraseFront(first);
  size_t length = s.size();
  while (length > 0 && s[length - 1] == ' ') --length;
  s.Truncate(length);
}

// Every blank becomes the digit 0.
template <size_t N>
void SpacesToZeros(platform::Text<N>& s) {
  s.MapEach([](char c) { return c == ' ' ? '0' : c; });
}

// Every control character (00h-1Fh) and DEL (7Fh) becomes '?'; the
// characters 80h-FFh of the board's code page stay. Text that a caller
// can fill (a name in USER.SL2, a note in the system log) goes through
// this before it reaches activity.log, so that no byte of it can end a
// line, cut the log at a Ctrl-Z or act on the terminal that shows it.
template <size_t N>
void MaskControls(platform::Text<N>& s) {
  s.MapEach([](char c) {
    const unsigned char byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F ? '?' : c;
  });
}

// MM-DD-YY (DayFirstDates 0) or DD/MM/YY; the first part keeps a leading
// blank below 10, the others are filled with zeros.
platform::Text<255> FormatDate(const BbsDate& d);

}  // namespace bbsfiles

#endif  // BBSFILES_TEXT_HELPERS_H_
