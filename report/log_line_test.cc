// The line shapes of activity.log as the report reads them.
#include "report/log_line.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace report {
namespace {

// Checks the parser against a table of lines, then checks that a stamp memo changes no result,
// then checks day numbers in both directions. The table test uses the ParseLogLine that returns a
// line and starts with an empty memo on each call. The memo test runs that one beside the version
// that fills a line in place, with one memo kept through all its steps. Dates are compared as text
// through DateText, which makes an undated line an ordinary value to compare.
struct LineCase {
  const char* text;
  DateOrder order;
  LineKind kind;
  const char* date;  // "YYYY-MM-DD", "none" for ------, "" for odd lines
  int hour;
  int minute;
  char lead;
  const char* code;
  const char* name;
};

std::string DateText(const CallDate& d) {
  if (!d.Known) return "none";
  // Sixteen bytes are enough for any field values: at most 5 + 1 + 3 + 1 + 3 characters and the
  // terminator.
  char text[16];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u", d.Year, d.Month, d.Day);
  return text;
}

TEST(ParseLogLine, ReadsBothShapesAndRefusesEveryOther) {
  constexpr DateOrder kM = DateOrder::kMonthFirst;
  constexpr DateOrder kD = DateOrder::kDayFirst;
  constexpr LineKind kF = LineKind::kFirst;
  constexpr LineKind kS = LineKind::kSecond;
  constexpr LineKind kO = LineKind::kOdd;
  // Shape is decided by position and length. Two leading blanks make a second line only at exactly
  // 13 characters; otherwise the first blank is the lead. The code's dash is looked for at fixed
  // places, so a later " - " belongs to the name, and "144" leaves no dash where one may be. The
  // stamp 950614 read day first would be month 14, so it is refused.
  const LineCase cases[] = {
      {"A 950614 0905 14 - Test User", kM, kF, "1995-06-14", 9, 5, 'A', "14",
       "Test User"},
      // No lead: the line begins with the blank.
      {" 950614 0905 14 - Test User", kM, kF, "1995-06-14", 9, 5, 0, "14",
       "Test User"},
      // A blank lead, so two blanks, still a first line.
      {"  950614 0905 14 - X", kM, kF, "1995-06-14", 9, 5, ' ', "14", "X"},
      // The code " L" and a one-character code.
      {"B 950614 0905  L - Test User", kM, kF, "1995-06-14", 9, 5, 'B', " L",
       "Test User"},
      {"C 950614 0905 9 - Test User", kM, kF, "1995-06-14", 9, 5, 'C', "9",
       "Test User"},
      // A name that itself holds " - ".
      {"A 950614 0905 14 - A - B", kM, kF, "1995-06-14", 9, 5, 'A', "14",
       "A - B"},
      {"A 950614 0905 14 - ", kM, kF, "1995-06-14", 9, 5, 'A', "14", ""},
      {"A ------ 0000 14 - ", kM, kF, "none", 0, 0, 'A', "14", ""},
      // Years below 80 are 20xx; the day-first stamp reads YYDDMM.
      {"A 050614 2359 14 - Y", kM, kF, "2005-06-14", 23, 59, 'A', "14", "Y"},
      {"A 951406 0905 14 - Y", kD, kF, "1995-06-14", 9, 5, 'A', "14", "Y"},
      {"A 790101 0905 14 - Y", kM, kF, "2079-01-01", 9, 5, 'A', "14", "Y"},
      {"A 800101 0905 14 - Y", kM, kF, "1980-01-01", 9, 5, 'A', "14", "Y"},
      {"A 000229 0905 14 - Y", kM, kF, "2000-02-29", 9, 5, 'A', "14", "Y"},
      {"  950614 1042", kM, kS, "1995-06-14", 10, 42, 0, "", ""},
      {"  951406 1042", kD, kS, "1995-06-14", 10, 42, 0, "", ""},
      {"  ------ 0005", kM, kS, "none", 0, 5, 0, "", ""},
      // Odd: a month-first stamp read day first, no such day, no time.
      {"A 950614 0905 14 - Y", kD, kO, "", 0, 0, 0, "", ""},
      {"A 950230 0905 14 - Y", kM, kO, "", 0, 0, 0, "", ""},
      {"A 970229 0905 14 - Y", kM, kO, "", 0, 0, 0, "", ""},
      {"A 950614 2400 14 - Y", kM, kO, "", 0, 0, 0, "", ""},
      {"A 950614 0960 14 - Y", kM, kO, "", 0, 0, 0, "", ""},
      {"A 95061X 0905 14 - Y", kM, kO, "", 0, 0, 0, "", ""},
      {"A 950614 0905 14 -Y", kM, kO, "", 0, 0, 0, "", ""},
      {"A 950614 0905 144 - Y", kM, kO, "", 0, 0, 0, "", ""},
      {"A 950614 0905 14 - 12345678901234567890123456", kM, kO, "", 0, 0, 0,
       "", ""},
      {"  950614 104", kM, kO, "", 0, 0, 0, "", ""},
      {"  950614 10422", kM, kO, "", 0, 0, 0, "", ""},
      {"  950614 2500", kM, kO, "", 0, 0, 0, "", ""},
      {"", kM, kO, "", 0, 0, 0, "", ""},
      {"hello", kM, kO, "", 0, 0, 0, "", ""},
  };
  for (const LineCase& c : cases) {
    const std::string text(c.text);
    const LogLine line = ParseLogLine(text.data(), text.size(), c.order);
    SCOPED_TRACE("'" + text + "'");
    ASSERT_EQ(line.Kind, c.kind);
    if (c.kind == kO) {
      // The other fields are not compared, since a refused line may be partly filled: with the
      // time 2400, the date has already been read.
      EXPECT_STRNE(line.Reason, "");
      continue;
    }
    EXPECT_EQ(DateText(line.Date), c.date);
    EXPECT_EQ(line.Hour, c.hour);
    EXPECT_EQ(line.Minute, c.minute);
    if (c.kind == kF) {
      EXPECT_EQ(line.Lead, c.lead);
      // Code and Name carry no terminator when full, so their lengths must bound the text.
      EXPECT_EQ(std::string(line.Code, line.CodeLength), c.code);
      EXPECT_EQ(std::string(line.Name, line.NameLength), c.name);
    }
  }
}

// A memo kept across lines gives what each line gives alone: the same
// stamp in the other order, a stamp that is no date after one that is,
// and dashes between dates.
TEST(ParseLogLine, MemoOfTheLastStampChangesNoLine) {
  constexpr DateOrder kM = DateOrder::kMonthFirst;
  constexpr DateOrder kD = DateOrder::kDayFirst;
  struct Step {
    const char* text;
    DateOrder order;
  };
  // The order of the steps matters. After 950614 is kept month first, the same bytes day first
  // must miss the memo and fail, and the failure must leave the kept date usable for the fifth
  // step. Repeating 950230 shows that a refused stamp is refused again, and dashes, which are
  // kept, must not leak into the next date.
  const Step steps[] = {
      {"A 950614 0905 14 - Test User", kM}, {"  950614 0910", kM},
      {"A 950614 0905 14 - Test User", kD}, {"  950614 0910", kD},
      {"  950614 0910", kM},                {"A 950230 0905 14 - Y", kM},
      {"A 950230 0905 14 - Y", kM},         {"  ------ 0910", kM},
      {"A 950614 0905 14 - Y", kM},         {"  95061X 0910", kM},
      {"A 951406 0905 14 - Y", kD},         {"  951406 0910", kD},
      {"  951406 0910", kM},                {"A 000229 0905 14 - Y", kM},
  };
  StampMemo memo;
  for (const Step& step : steps) {
    const std::string text(step.text);
    SCOPED_TRACE("'" + text + "'");
    const LogLine alone = ParseLogLine(text.data(), text.size(), step.order);
    LogLine line;
    ParseLogLine(text.data(), text.size(), step.order, &line, &memo);
    ASSERT_EQ(line.Kind, alone.Kind);
    // Odd lines are compared in full too, so the memo may change neither the reason nor what was
    // read before the refusal.
    EXPECT_STREQ(line.Reason, alone.Reason);
    EXPECT_EQ(DateText(line.Date), DateText(alone.Date));
    EXPECT_EQ(line.Hour, alone.Hour);
    EXPECT_EQ(line.Minute, alone.Minute);
  }
}

TEST(DayNumber, CountsDaysAcrossMonthsYearsAndLeapDays) {
  struct Case {
    uint16_t year;
    uint8_t month;
    uint8_t day;
    int32_t number;
  };
  // 1 January 1980 is 10 * 365 days plus the leap days of 1972 and 1976, so 3652. The pair in 2000
  // straddles a leap day in a century year divisible by 400, and 2079 is the last year a two-digit
  // stamp can give.
  const Case cases[] = {
      {1970, 1, 1, 0},      {1980, 1, 1, 3652},  {1995, 6, 14, 9295},
      {2000, 2, 29, 11016}, {2000, 3, 1, 11017}, {2079, 12, 31, 40176},
  };
  for (const Case& c : cases) {
    CallDate date;
    date.Known = true;
    date.Year = c.year;
    date.Month = c.month;
    date.Day = c.day;
    EXPECT_EQ(DayNumber(date), c.number) << c.year << "-" << int(c.month);
    // Converts the table's number, not DayNumber's result, so matching errors in the two functions
    // cannot cancel out.
    const CallDate back = DateOfDay(c.number);
    EXPECT_EQ(back.Year, c.year);
    EXPECT_EQ(back.Month, c.month);
    EXPECT_EQ(back.Day, c.day);
  }
}

}  // namespace
}  // namespace report
