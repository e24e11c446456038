// Text and date helpers.
#include "bbsfiles/text_helpers.h"

#include "bbsfiles/config.h"

namespace bbsfiles {
namespace {

// The decimal text of a byte, right-aligned in at least two characters.
platform::Text<3> TwoWide(uint8_t value) {
  char digits[platform::kMostDecimalDigits];
  const size_t count = platform::FormatDecimal(value, digits);
  platform::Text<3> text;
  if (count < 2) text.Append(' ');
  text.Append(std::string_view(digits, count));
  return text;
}

}  // namespace

platform::Text<255> FormatDate(const BbsDate& d) {
  platform::Text<3> month = TwoWide(d.Month);
  platform::Text<3> day = TwoWide(d.Day);
  platform::Text<255> text;
  if (DayFirstDates() == 0) {
    SpacesToZeros(day);
    text.Append(month);
    text.Append('-');
    text.Append(day);
    text.Append('-');
  } else {
    SpacesToZeros(month);
    text.Append(day);
    text.Append('/');
    text.Append(month);
    text.Append('/');
  }
  platform::Text<3> year = TwoWide(d.Year);
  SpacesToZeros(year);
  text.Append(year);
  return text;
}

}  // namespace bbsfiles
