// The formatting of the DOS run time's snprintf: the conversions that the
// programs use (%s, %c, %d, %u, %ld, %lu, %%), in plain C++ so that the host's
// tests check the same code that the DOS programs run.
#ifndef PLATFORM_DOS_TEXT_FORMAT_H_
#define PLATFORM_DOS_TEXT_FORMAT_H_

#include <cstdarg>
#include <cstddef>

namespace platform {
namespace dos {

// Writes the formatted text into buffer (at most size - 1 characters and
// a terminating zero; nothing when size is 0) and returns the length that
// the whole text has, as vsnprintf does. A conversion other than those
// above is copied as it stands.
int FormatText(char* buffer, size_t size, const char* format, va_list args);

}  // namespace dos
}  // namespace platform

#endif  // PLATFORM_DOS_TEXT_FORMAT_H_
