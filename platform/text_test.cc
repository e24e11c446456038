// Tests of Text<N>: every way in cuts to the declared maximum.
#include "platform/text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace platform {
namespace {

TEST(Text, ConstructionAndAssignmentCut) {
  Text<5> from_chars("abcdefgh");
  EXPECT_EQ(from_chars, "abcde");
  EXPECT_EQ(from_chars.size(), 5u);
  EXPECT_EQ(std::string(from_chars.c_str()), "abcde");  // terminated
  Text<5> from_view(std::string_view("xyz"));
  EXPECT_EQ(from_view, "xyz");
  Text<10> wide("0123456789");
  Text<4> narrow(wide);
  EXPECT_EQ(narrow, "0123");
  narrow = std::string_view("ABCDEFG");
  EXPECT_EQ(narrow, "ABCD");
  narrow = "pq";
  EXPECT_EQ(narrow, "pq");
  EXPECT_EQ(std::string(narrow.c_str()), "pq");
  narrow = wide;
  EXPECT_EQ(narrow, "0123");
  Text<255> longest(std::string(300, 'z'));
  EXPECT_EQ(longest.size(), 255u);
}

TEST(Text, ZeroBytesAreCharacters) {
  const char bytes[] = {'a', '\0', 'b', 'c'};
  Text<3> text;
  text.Assign(bytes, sizeof bytes);
  EXPECT_EQ(text.size(), 3u);
  EXPECT_EQ(text.view(), std::string_view(bytes, 3));
  EXPECT_EQ(text.at(1), '\0');
  EXPECT_EQ(text.at(7), '\0');
  EXPECT_EQ(text.back(), 'b');
}

TEST(Text, AppendStopsAtTheMaximum) {
  Text<6> text("ab");
  text.Append("cd");
  EXPECT_EQ(text, "abcd");
  text.Append(std::string_view("efgh"));
  EXPECT_EQ(text, "abcdef");
  text.Append('x');
  EXPECT_EQ(text, "abcdef");
  EXPECT_EQ(std::string(text.c_str()), "abcdef");
  Text<3> small("12");
  small.Append(Text<10>("3456"));
  EXPECT_EQ(small, "123");
  Text<3> chars;
  chars.Append('a');
  chars.Append('b');
  EXPECT_EQ(chars, "ab");
}

TEST(Text, AppendDecimalWritesTheWholeNumber) {
  struct DecimalCase {
    int32_t value;
    const char* text;
  };
  const DecimalCase cases[] = {
      {0, "0"},           {7, "7"},
      {10, "10"},         {100, "100"},
      {-1, "-1"},         {-10, "-10"},
      {32767, "32767"},   {-32768, "-32768"},
      {65535, "65535"},   {1000000, "1000000"},
      {INT32_MAX, "2147483647"},
      {INT32_MIN, "-2147483648"},
  };
  for (const DecimalCase& c : cases) {
    Text<20> text("n=");
    text.AppendDecimal(c.value);
    EXPECT_EQ(text, std::string("n=") + c.text) << c.value;
  }
  // Cut at the maximum like any append: the leading digits stay.
  Text<4> narrow("ab");
  narrow.AppendDecimal(-987);
  EXPECT_EQ(narrow, "ab-9");
  Text<3> full("xyz");
  full.AppendDecimal(5);
  EXPECT_EQ(full, "xyz");
}

TEST(Text, AssignPrefixedStaysInsideTheField) {
  struct Case {
    std::vector<uint8_t> field;  // length byte, then the characters
    size_t field_chars;
    const char* expected;
  };
  const std::vector<Case> cases = {
      {{3, 'A', 'B', 'C', 'x', 'x'}, 5, "ABC"},
      {{0, 'A', 'B'}, 2, ""},
      {{2, 'A', 'B'}, 2, "AB"},
      // A length byte above the width is cut to it; the field ends the
      // vector, so reading past it would be caught by the sanitizer.
      {{200, 'A', 'B', 'C'}, 3, "ABC"},
      {{255, 'Q'}, 1, "Q"},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> exact(c.field);  // no byte beyond the field
    Text<255> text("old");
    text.AssignPrefixed(exact.data(), c.field_chars);
    EXPECT_EQ(text, c.expected);
  }
  // The declared maximum of the text cuts as well.
  const uint8_t field[] = {5, 'v', 'w', 'x', 'y', 'z'};
  Text<3> narrow;
  narrow.AssignPrefixed(field, 5);
  EXPECT_EQ(narrow, "vwx");
}

TEST(Text, EraseFrontAndTruncate) {
  Text<10> text("abcdef");
  text.EraseFront(2);
  EXPECT_EQ(text, "cdef");
  EXPECT_EQ(std::string(text.c_str()), "cdef");
  text.EraseFront(0);
  EXPECT_EQ(text, "cdef");
  text.Truncate(3);
  EXPECT_EQ(text, "cde");
  EXPECT_EQ(std::string(text.c_str()), "cde");
  text.Truncate(8);  // longer than the text: unchanged
  EXPECT_EQ(text, "cde");
  text.EraseFront(3);
  EXPECT_TRUE(text.empty());
  text = "xy";
  text.EraseFront(9);
  EXPECT_TRUE(text.empty());
  text = "xy";
  text.Clear();
  EXPECT_EQ(text.size(), 0u);
  EXPECT_EQ(text.c_str()[0], '\0');
}

TEST(Text, Comparisons) {
  Text<8> a("same");
  Text<4> b("same");
  EXPECT_TRUE(a == b);
  EXPECT_TRUE(a == "same");
  EXPECT_TRUE(a != "Same");
  EXPECT_FALSE(a == Text<8>("sam"));
}

}  // namespace
}  // namespace platform
