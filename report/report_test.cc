// The report's state and layouts, fed entries directly.
#include "report/report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace report {
namespace {

// Feeds made-up calls to the report and compares the laid out lines with exact text, so a moved
// column fails as surely as a wrong count. The report is state shared by all the tests, reached
// through free functions, so each test calls StartReport before its first AddEntry. Call turns a
// name, a start and a length in minutes into an entry by way of MakeEntry. Lines then runs a
// layout and gathers what it sends, the vector travelling through the sink's void* context.
std::vector<std::string> Lines(void (*layout)(LineSink, void*)) {
  std::vector<std::string> lines;
  layout(
      [](void* context, LineStyle, std::string_view text) {
        // A string is built from the view, so the line outlives whatever buffer the layout wrote
        // it in.
        static_cast<std::vector<std::string>*>(context)->emplace_back(text);
      },
      &lines);
  return lines;
}

Entry Call(const std::string& name, uint16_t year, uint8_t month, uint8_t day,
           uint8_t hour, uint16_t minutes) {
  LogLine first;
  first.Kind = LineKind::kFirst;
  first.Date.Known = true;
  first.Date.Year = year;
  first.Date.Month = month;
  first.Date.Day = day;
  first.Hour = hour;
  first.Code[0] = '1';
  first.Code[1] = '4';
  first.CodeLength = 2;
  first.NameLength = static_cast<uint8_t>(name.size());
  // Copied without a length check, so a test's name must fit LogLine's Name.
  for (size_t i = 0; i < name.size(); ++i) first.Name[i] = name[i];
  LogLine second = first;
  second.Kind = LineKind::kSecond;
  // The end is counted in minutes from midnight and wraps past it: 23:00 and 90 minutes give 1470,
  // so hour 24 % 24 = 0 and minute 30. The date stays that of the first line.
  second.Hour = static_cast<uint8_t>((hour * 60 + minutes) / 60 % 24);
  second.Minute = static_cast<uint8_t>((hour * 60 + minutes) % 60);
  return MakeEntry(1, first, &second);
}

TEST(Report, CallersPastTheTableAreCountedAsOthers) {
  StartReport(1, DateOrder::kMonthFirst);
  // With a table of 200, callers 0 to 199 fill it and 200 to 202 find no room. Those three and the
  // repeated call below make the 204 calls expected.
  for (int i = 0; i < kCallerTableSize + 3; ++i) {
    AddEntry(Call("Caller " + std::to_string(i), 1995, 6, 14, 9, 1));
  }
  // One of the callers in the table calls again: still in the table.
  AddEntry(Call("Caller 7", 1995, 6, 14, 10, 50));
  const std::vector<std::string> lines = Lines(LayOutStatistics);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines.back(), "3 calls by others (past 200 callers)");
  EXPECT_EQ(lines[0], "Call statistics: 204 calls, 06-14-95 to 06-14-95");
  bool found = false;
  for (const std::string& line : lines) {
    // The blank after the 7 keeps "Caller 70" to "Caller 79" from matching. Two calls and 1 + 50
    // minutes put Caller 7 first on both sides of the row.
    if (line.rfind("Caller 7 ", 0) == 0) {
      found = true;
      // Name in 25 columns, calls in 8; three blanks; name, minutes in 9.
      EXPECT_EQ(line, "Caller 7" + std::string(24, ' ') + "2" + "   " +
                          "Caller 7" + std::string(24, ' ') + "51");
    }
  }
  // Without this the test would pass when the row is missing, since the loop would compare
  // nothing.
  EXPECT_TRUE(found);
}

TEST(Report, TopCallersTieOnTheOtherCountThenOnTheName) {
  StartReport(1, DateOrder::kMonthFirst);
  AddEntry(Call("Bob", 1995, 6, 14, 9, 10));
  AddEntry(Call("Amy", 1995, 6, 14, 9, 10));
  AddEntry(Call("Cid", 1995, 6, 14, 9, 5));
  AddEntry(Call("Cid", 1995, 6, 14, 9, 5));
  AddEntry(Call("Dan", 1995, 6, 14, 9, 30));
  const std::vector<std::string> lines = Lines(LayOutStatistics);
  std::vector<std::string> rows;
  bool in_rows = false;
  for (const std::string& line : lines) {
    // Gathered before the flag is set, so the heading line itself is not taken as a row.
    if (in_rows) rows.push_back(line);
    if (line.rfind("Most calls", 0) == 0) in_rows = true;
  }
  ASSERT_EQ(rows.size(), 4u);
  // By calls: Cid 2; then 1 each, more minutes first (Dan), then names.
  // By minutes: Dan 30, then Amy and Bob 10 (names), Cid 10 with 2 calls
  // before them.
  EXPECT_EQ(rows[0].substr(0, 33), "Cid" + std::string(29, ' ') + "2");
  EXPECT_EQ(rows[1].substr(0, 33), "Dan" + std::string(29, ' ') + "1");
  EXPECT_EQ(rows[2].substr(0, 33), "Amy" + std::string(29, ' ') + "1");
  EXPECT_EQ(rows[3].substr(0, 33), "Bob" + std::string(29, ' ') + "1");
  // The right half starts at column 36: 25 for the name, 8 for the calls and three blanks.
  EXPECT_EQ(rows[0].substr(36), "Dan" + std::string(29, ' ') + "30");
  EXPECT_EQ(rows[1].substr(36), "Cid" + std::string(29, ' ') + "10");
  EXPECT_EQ(rows[2].substr(36), "Amy" + std::string(29, ' ') + "10");
  EXPECT_EQ(rows[3].substr(36), "Bob" + std::string(29, ' ') + "10");
}

TEST(Report, TheFourteenDaysEndAtTheNewestDateAndDropOlderOnes) {
  StartReport(1, DateOrder::kMonthFirst);
  AddEntry(Call("A", 1995, 5, 31, 9, 1));  // 15 days before 14 June
  // The oldest of the 14 days while 14 June is the newest; the entry of 15 June pushes it out, so
  // the row starts at 02.
  AddEntry(Call("A", 1995, 6, 1, 9, 1));
  AddEntry(Call("A", 1995, 6, 14, 9, 1));
  AddEntry(Call("A", 1995, 6, 14, 9, 1));
  // An older entry after the newest still counts in its day.
  AddEntry(Call("A", 1995, 6, 2, 9, 1));
  // And a day later moves the window on.
  AddEntry(Call("A", 1995, 6, 15, 9, 1));
  const std::vector<std::string> lines = Lines(LayOutStatistics);
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[1], "Calls per day, the 14 days to 06-15-95");
  EXPECT_EQ(lines[2],
            "   02   03   04   05   06   07   08   09   10   11   12   13"
            "   14   15");
  EXPECT_EQ(lines[3],
            "    1    0    0    0    0    0    0    0    0    0    0    0"
            "    2    1");
}

TEST(Report, HourBarsScaleToTheTallestAndShowEveryHourWithACall) {
  StartReport(1, DateOrder::kMonthFirst);
  for (int i = 0; i < 12; ++i) AddEntry(Call("A", 1995, 6, 14, 21, 1));
  // Half of the tallest bar, so three of the six rows; the single call at hour 0 is worth half a
  // row and still gets the bottom one.
  for (int i = 0; i < 6; ++i) AddEntry(Call("A", 1995, 6, 14, 1, 1));
  AddEntry(Call("A", 1995, 6, 14, 0, 1));
  const std::vector<std::string> lines = Lines(LayOutStatistics);
  ASSERT_GE(lines.size(), 12u);
  EXPECT_EQ(lines[4], "Calls per hour of the day (the tallest bar: 12 calls)");
  // Three columns an hour: hour 21 at column 63.
  for (int row = 0; row < 3; ++row) {
    EXPECT_EQ(lines[5 + row], std::string(63, ' ') + "##") << row;
  }
  for (int row = 3; row < 5; ++row) {
    EXPECT_EQ(lines[5 + row], "   ##" + std::string(58, ' ') + "##") << row;
  }
  EXPECT_EQ(lines[10], "## ##" + std::string(58, ' ') + "##");
}

TEST(Report, KeepsOnlyTheNewestEntriesNewestFirst) {
  StartReport(2, DateOrder::kDayFirst);
  AddEntry(Call("First", 1995, 6, 14, 9, 1));
  AddEntry(Call("Second", 1995, 6, 14, 10, 1));
  AddEntry(Call("Third", 2005, 6, 14, 11, 1));
  const std::vector<std::string> lines = Lines(LayOutLastCallers);
  // Three lines of heading, the two entries kept and the total, which still counts the dropped
  // first call.
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[3],
            "      3    1  Third                      14/06/05  11:00  11:01"
            "     1    14");
  EXPECT_EQ(lines[4],
            "      2    1  Second                     14/06/95  10:00  10:01"
            "     1    14");
  EXPECT_EQ(lines[5], "3 calls in the logs");
}

}  // namespace
}  // namespace report
