// The decimal formatter of the system (see text.h).
#include "platform/text.h"

namespace platform {

size_t FormatDecimal(uint32_t value, char (&digits)[kMostDecimalDigits]) {
  char reversed[kMostDecimalDigits];
  size_t count = 0;
  do {
    reversed[count++] = static_cast<char>('0' + value % 10u);
    value /= 10u;
  } while (value != 0);
  for (size_t i = 0; i < count; ++i) digits[i] = reversed[count - 1 - i];
  return count;
}

}  // namespace platform
