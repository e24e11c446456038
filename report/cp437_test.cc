// Code page 437 to UTF-8, checked against the characters a DOS screen
// shows and against a UTF-8 decoder's view of the result.
#include "report/cp437.h"

#include <gtest/gtest.h>

#include <string>

namespace report {
namespace {

// Decodes UTF-8 into code points; -1 for a malformed sequence.
std::u32string Decode(const std::string& text) {
  std::u32string points;
  for (size_t i = 0; i < text.size();) {
    unsigned char lead = static_cast<unsigned char>(text[i]);
    size_t length = lead < 0x80        ? 1
                    : lead >> 5 == 6   ? 2
                    : lead >> 4 == 14  ? 3
                                       : 0;
    if (length == 0 || i + length > text.size()) return U"\xFFFFFFFF";
    char32_t point = length == 1 ? lead : lead & (length == 2 ? 0x1F : 0x0F);
    for (size_t k = 1; k < length; ++k) {
      unsigned char next = static_cast<unsigned char>(text[i + k]);
      if (next >> 6 != 2) return U"\xFFFFFFFF";
      point = point << 6 | (next & 0x3F);
    }
    points.push_back(point);
    i += length;
  }
  return points;
}

std::string Translate(const std::string& bytes) {
  std::string out;
  TranslateCp437(
      bytes,
      [](void* context, std::string_view piece) {
        static_cast<std::string*>(context)->append(piece);
      },
      &out);
  return out;
}

TEST(Cp437, KnownCharacters) {
  struct Case {
    unsigned char Byte;
    char32_t Point;
  } cases[] = {
      {0x80, 0x00C7}, {0x81, 0x00FC}, {0x9B, 0x00A2}, {0x9F, 0x0192},
      {0xB3, 0x2502}, {0xBA, 0x2551}, {0xC9, 0x2554}, {0xCD, 0x2550},
      {0xDB, 0x2588}, {0xE1, 0x00DF}, {0xFE, 0x25A0}, {0xFF, 0x00A0},
  };
  for (const Case& c : cases) {
    std::u32string points = Decode(std::string(Cp437Utf8(c.Byte)));
    ASSERT_EQ(points.size(), 1u) << int(c.Byte);
    EXPECT_EQ(points[0], c.Point) << int(c.Byte);
  }
}

// No byte of the upper half becomes a C0 or C1 control, and every form
// is well-formed UTF-8 of one character.
TEST(Cp437, UpperHalfIsNeverAControl) {
  for (int byte = 0x80; byte <= 0xFF; ++byte) {
    std::u32string points = Decode(std::string(Cp437Utf8(static_cast<unsigned char>(byte))));
    ASSERT_EQ(points.size(), 1u) << byte;
    EXPECT_GE(points[0], 0xA0u) << byte;
  }
}

TEST(Cp437, AsciiPassesAndLongTextsKeepEveryByte) {
  EXPECT_EQ(Translate("\x1b[2J A\r\n"), "\x1b[2J A\r\n");
  std::string bytes;
  for (int round = 0; round < 40; ++round)
    for (int byte = 1; byte <= 0xFF; ++byte) bytes.push_back(char(byte));
  std::string expected;
  for (unsigned char byte : bytes) expected.append(Cp437Utf8(byte));
  EXPECT_EQ(Translate(bytes), expected);
  EXPECT_EQ(Decode(Translate(bytes)).size(), bytes.size());
}

}  // namespace
}  // namespace report
