// Tests of the DOS run time's formatting: each conversion the programs
// use, cutting at the buffer's end, and the length that snprintf gives.
#include "platform/dos/text_format.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <string>

namespace platform {
namespace dos {
namespace {

int Format(char* buffer, size_t size, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int length = FormatText(buffer, size, format, args);
  va_end(args);
  return length;
}

TEST(FormatText, Conversions) {
  char buffer[64];
  const int whole = Format(buffer, sizeof buffer, "Runtime error %u at %s.",
                           101u, "write activity.log");
  EXPECT_STREQ(buffer, "Runtime error 101 at write activity.log.");
  EXPECT_EQ(whole, 40);

  struct Single {
    const char* format;
    int value;
    const char* expected;
  };
  const Single numbers[] = {
      {"%d", 0, "0"},
      {"%d", -1, "-1"},
      {"%d", 2147483647, "2147483647"},
      {"%d", -2147483647 - 1, "-2147483648"},
      {"%u", 65535, "65535"},
      {"[%c]", 'Z', "[Z]"},
      {"100%%", 0, "100%"},
      {"%x", 0, "%x"},  // not one of the programs' conversions: as it is
  };
  for (const Single& s : numbers) {
    const int length = Format(buffer, sizeof buffer, s.format, s.value);
    EXPECT_STREQ(buffer, s.expected) << s.format;
    EXPECT_EQ(length, static_cast<int>(std::string(s.expected).size()));
  }
  Format(buffer, sizeof buffer, "%u", 4294967295u);
  EXPECT_STREQ(buffer, "4294967295");
  // A long, as the size in a CONFIG.SL2 of the wrong length is shown.
  Format(buffer, sizeof buffer, "%lu bytes, %ld", 6859ul, -7l);
  EXPECT_STREQ(buffer, "6859 bytes, -7");
  Format(buffer, sizeof buffer, "%lx", 1ul);
  EXPECT_STREQ(buffer, "%lx");  // not a conversion of the programs'
  Format(buffer, sizeof buffer, "end%");
  EXPECT_STREQ(buffer, "end%");
}

TEST(FormatText, CutsAtTheBufferAndCountsTheWhole) {
  char buffer[8];
  const int length = Format(buffer, sizeof buffer, "I/O %s = %d", "Error", 42);
  EXPECT_STREQ(buffer, "I/O Err");  // 7 characters and the zero
  EXPECT_EQ(length, 14);  // "I/O Error = 42"
  char one[1] = {'x'};
  EXPECT_EQ(Format(one, sizeof one, "%u", 123u), 3);
  EXPECT_EQ(one[0], '\0');
  char untouched[2] = {'a', 'b'};
  EXPECT_EQ(Format(untouched, 0, "%s", "text"), 4);
  EXPECT_EQ(untouched[0], 'a');
}

}  // namespace
}  // namespace dos
}  // namespace platform
