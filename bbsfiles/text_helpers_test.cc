/*
 * Checks the date formatting and the in-place text edits against tables of inputs and expected
 * results. FormatDate takes the date order from global state loaded out of CONFIG.SL2, so
 * LoadDateOrder writes and loads such a file before dates are formatted. The text tests need no
 * board: they copy a row's input into a fixed-capacity Text, edit it and compare the whole result.
 */
#include "bbsfiles/text_helpers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bbsfiles/config.h"
#include "testing/doubles/fake_host.h"
#include "testing/fixtures/test_files.h"
#include "sampleboard/sample_board.h"

namespace bbsfiles {
namespace {

using platform::Text;

// Loads a CONFIG.SL2 whose DayFirstDates byte is the given one.
void LoadDateOrder(const test_support::TempDir& dir, uint8_t day_first) {
  sampleboard::BoardSpec spec;
  spec.DayFirstDates = day_first;
  ASSERT_TRUE(test_support::WriteBytes(dir.File("CONFIG.SL2"),
                                          sampleboard::ConfigFileBytes(spec)));
  // InitBbsFiles sets the defaults, so the directory goes in after it and before the open.
  // DayFirstDates keeps the loaded byte once the file is closed.
  InitBbsFiles();
  BbsDir() = dir.path() + "/";
  ASSERT_TRUE(OpenBbsFiles(kOpenConfig));
  CloseBbsFiles();
  ASSERT_EQ(DayFirstDates(), day_first);
}

struct DateCase {
  uint8_t year, month, day;
  const char* month_first;
  const char* day_first;
};

TEST(FormatDateTest, BothDateOrders) {
  // No part is range-checked. 95, 4, 6 gives " 4-06-95", with the blank kept only in the first
  // part; a year of 100 keeps its three digits.
  const std::vector<DateCase> cases = {
      {95, 4, 6, " 4-06-95", " 6/04/95"},
      {3, 12, 25, "12-25-03", "25/12/03"},
      {0, 0, 0, " 0-00-00", " 0/00/00"},
      {100, 1, 2, " 1-02-100", " 2/01/100"},
      {5, 10, 7, "10-07-05", " 7/10/05"},
      {255, 255, 255, "255-255-255", "255/255/255"},
      {99, 13, 40, "13-40-99", "40/13/99"},
  };
  test_support::FakeHost host;
  test_support::TempDir dir;
  // Any byte but 0 selects day first.
  for (uint8_t order : {uint8_t{0}, uint8_t{1}, uint8_t{0xFF}}) {
    LoadDateOrder(dir, order);
    for (const DateCase& c : cases) {
      BbsDate date;
      date.Year = c.year;
      date.Month = c.month;
      date.Day = c.day;
      const char* expected = order == 0 ? c.month_first : c.day_first;
      EXPECT_EQ(FormatDate(date).str(), expected)
          << "order " << int(order) << " date " << int(c.year) << "/"
          << int(c.month) << "/" << int(c.day);
    }
  }
}

struct TextCase {
  std::string input;
  std::string expected;
};

TEST(TrimSpacesTest, OnlyBlanksAreRemovedFromBothEnds) {
  // Rows with NUL bytes state their length, since a plain literal would end at the first one. The
  // last row loses its two outer blanks, seven bytes becoming five.
  const std::vector<TextCase> cases = {
      {"", ""},
      {"    ", ""},
      {" a ", "a"},
      {"  a b  ", "a b"},
      {"\ta\t", "\ta\t"},
      {std::string("\0a\0", 3), std::string("\0a\0", 3)},
      {std::string(" Ann\0\0 ", 7), std::string("Ann\0\0", 5)},
  };
  for (const TextCase& c : cases) {
    Text<60> text(c.input);
    TrimSpaces(text);
    EXPECT_EQ(text.str(), c.expected) << "[" << c.input << "]";
  }
}

TEST(SpacesToZerosTest, EveryBlankBecomesZero) {
  const std::vector<TextCase> cases = {
      {"", ""},
      {" 4", "04"},
      {"a b ", "a0b0"},
      {"   ", "000"},
      {"\t-", "\t-"},
  };
  for (const TextCase& c : cases) {
    Text<60> text(c.input);
    SpacesToZeros(text);
    EXPECT_EQ(text.str(), c.expected) << "[" << c.input << "]";
  }
}

TEST(MaskControlsTest, ControlCharactersAndDelBecomeQuestionMarks) {
  // Bytes from 80h up must pass; compared as signed chars they would be negative, so below 20h,
  // and would be masked.
  const std::vector<TextCase> cases = {
      {"", ""},
      {"Test User", "Test User"},
      {"a\r\nb", "a??b"},
      {std::string("\0\x01\x1a\x1b[2J", 7), "????[2J"},
      {"\x1f \x7e\x7f", "? ~?"},
      {"M\x81ller \xe9\xff\x80\xa0", "M\x81ller \xe9\xff\x80\xa0"},
  };
  for (const TextCase& c : cases) {
    Text<60> text(std::string_view(c.input));
    MaskControls(text);
    EXPECT_EQ(text.str(), c.expected) << "[" << c.input << "]";
  }
}

TEST(AddBackslashTest, AddsOneUnlessEmptyOrEndingInColonOrBackslash) {
  // A '/' does not count as an ending, so "/srv/bbs/" still gets a backslash.
  const std::vector<TextCase> cases = {
      {"", ""},
      {"C:", "C:"},
      {"d:", "d:"},
      {"C:\\SLBBS", "C:\\SLBBS\\"},
      {"C:\\SLBBS\\", "C:\\SLBBS\\"},
      {"SLBBS", "SLBBS\\"},
      {"/srv/bbs/", "/srv/bbs/\\"},
  };
  for (const TextCase& c : cases) {
    Text<61> text(c.input);
    AddBackslash(text);
    EXPECT_EQ(text.str(), c.expected) << "[" << c.input << "]";
  }
  // A full text has no room: it stays as it is.
  Text<3> full("abc");
  AddBackslash(full);
  EXPECT_EQ(full.str(), "abc");
}

}  // namespace
}  // namespace bbsfiles
