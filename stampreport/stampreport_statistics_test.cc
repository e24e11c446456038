// The report program's statistics: days, hours, time on line and
// callers, in the text form, on a web page and on an ANSI screen.
#include "stampreport/stampreport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "stampreport/stampreport_fixture.h"

namespace stampreport {
namespace {


// Night Owl's calls are spread over both logs and must be added up: 20 minutes across midnight and
// 30 more make 50. The call without a date has an empty name, and the line "bad" is the one odd
// line.
const Files kStatisticsLogs = {
    {"NODE1.LOG",
     "A 950601 0905 14 - Test User\r\n  950601 1042\r\n"
     "A 950614 2350 14 - Night Owl\r\n  950614 0010\r\n"
     "A ------ 0000 14 - \r\n  ------ 0030\r\n"
     "B 950614 2355  L - Test User\r\n"
     "bad\r\n"},
    {"NODE2.LOG",
     "A 950613 2130 14 - Night Owl\r\n  950613 2200\r\n"
     "A 950614 2130 14 - Sue\r\n  950614 2131\r\n"}};

// Six calls: 14 June has three, 1 and 13 June one each, one has no date;
// logons at 0, 9, 21 (two) and 23 (two) o'clock; five with a logoff, of
// 97 + 20 + 30 + 30 + 1 minutes; Test User's second call is in progress.
const char kStatisticsText[] =
    "Call statistics: 6 calls, 06-01-95 to 06-14-95\n"
    "Calls per day, the 14 days to 06-14-95\n"
    "   01   02   03   04   05   06   07   08   09   10   11   12   13   14\n"
    "    1    0    0    0    0    0    0    0    0    0    0    0    1    3\n"
    "Calls per hour of the day (the tallest bar: 2 calls)\n"
    "                                                               ##    ##\n"
    "                                                               ##    ##\n"
    "                                                               ##    ##\n"
    "##                         ##                                  ##    ##\n"
    "##                         ##                                  ##    ##\n"
    "##                         ##                                  ##    ##\n"
    "00 01 02 03 04 05 06 07 08 09 10 11 12 13 14 15 16 17 18 19 20 21 22 23\n"
    "Time online: average 36 min over 5 calls, longest 97 min\n"
    "Most calls                          Most time online (min)\n"
    "Test User                       2   Test User                       97\n"
    "Night Owl                       2   Night Owl                       50\n"
    "                                1                                   30\n"
    "Sue                             1   Sue                              1\n"
    "1 call in progress or without a logoff; 1 call without a date\n"
    "1 odd line skipped\n";

TEST(Statistics, CountDaysHoursTimeAndCallers) {
  ReportRun run;
  EXPECT_EQ(run.Run(kStatisticsLogs,
                    {"--stats", "--month-first", "NODE1.LOG", "NODE2.LOG"}),
            0);
  // The average is 178 / 5 = 35.6, shown as 36. The tallest bar has six rows for 2 calls, so 1
  // call gets three. The undated call counts in the hours and the time but not in the days, which
  // add up to 5 of the 6 calls. Test User's call in progress counts among the calls and adds no
  // minutes.
  EXPECT_EQ(run.Output(), Crlf(kStatisticsText));
}

TEST(Statistics, OfAnEmptyLog) {
  ReportRun run;
  EXPECT_EQ(run.Run({{"activity.log", ""}}, {"--stats", "--month-first"}), 0);
  // Without a call there is no average to divide out and no tallest bar to scale by, so each part
  // is a single line and the caller lists are left out.
  EXPECT_EQ(run.Output(), Crlf("Call statistics: 0 calls\n"
                               "Calls per day: no call with a date\n"
                               "Calls per hour of the day\n"
                               "Time online: no call with its logoff\n"));
}

TEST(Statistics, OnAWebPageHoldTheSameFigures) {
  ReportRun run;
  // A failed run ends the test here, since every comparison below reads its page.
  ASSERT_EQ(run.Run(kStatisticsLogs, {"--stats", "--format=html",
                                      "--month-first", "NODE1.LOG",
                                      "NODE2.LOG"}),
            0);
  const std::string& page = run.Output();
  using Rows = std::vector<std::vector<std::string>>;
  Rows days;
  // All 14 days need a row, those without a call with "0". Dates on the page have a four-digit
  // year, unlike the 06-01-95 of the text form.
  for (int day = 1; day <= 14; ++day) {
    const std::string date = (day < 10 ? "06-0" : "06-") +
                             std::to_string(day) + "-1995";
    days.push_back({date, day == 1 || day == 13 ? "1"
                          : day == 14           ? "3"
                                                : "0"});
  }
  EXPECT_EQ(TableRows(page, "<caption>Calls per day</caption>"), days);
  Rows hours;
  for (int hour = 0; hour < 24; ++hour) {
    const std::string two = (hour < 10 ? "0" : "") + std::to_string(hour);
    // A row names its whole hour, such as 09:00–09:59 with an en dash, and the hours without a
    // call are listed too.
    hours.push_back({two + ":00\u2013" + two + ":59",
                     hour == 0 || hour == 9 ? "1"
                     : hour == 21 || hour == 23 ? "2"
                                                : "0"});
  }
  EXPECT_EQ(TableRows(page, "<caption>Calls per hour of the logon</caption>"),
            hours);
  // The first cell is the place in the list. Equal counts do not share one: Test User and Night
  // Owl have 2 calls each and stand at 1 and 2. The caller without a name keeps a row with an
  // empty cell.
  EXPECT_EQ(TableRows(page, "<caption>Most calls</caption>"),
            (Rows{{"1", "Test User", "2"}, {"2", "Night Owl", "2"},
                  {"3", "", "1"}, {"4", "Sue", "1"}}));
  EXPECT_EQ(TableRows(page, "<caption>Most time online</caption>"),
            (Rows{{"1", "Test User", "97"}, {"2", "Night Owl", "50"},
                  {"3", "", "30"}, {"4", "Sue", "1"}}));
  EXPECT_EQ(ElementTexts(page, "p", "<section", "</section>"),
            (std::vector<std::string>{
                "6 calls, 06-01-1995 to 06-14-1995",
                "Time online: average 36 min over 5 calls, longest 97 min",
                "1 call in progress or without a logoff; 1 call without a "
                "date",
                "1 odd line skipped"}));
  // With --stats and no --last, the page must have no section of callers.
  EXPECT_EQ(page.find("id=\"callers\""), std::string::npos);
  // The pictures' texts: each day's count over its bar, its month and day
  // and its weekday below (1 June 1995 was a Thursday); each hour's count
  // over its bar, then every third hour.
  const char* const weekdays[] = {"Thu", "Fri", "Sat", "Sun",
                                  "Mon", "Tue", "Wed"};
  std::vector<std::string> day_texts;
  for (int day = 1; day <= 14; ++day) {
    // Only days with calls have a count over the bar; a day without any gives just its date and
    // weekday.
    if (day == 1 || day == 13) day_texts.push_back("1");
    if (day == 14) day_texts.push_back("3");
    day_texts.push_back((day < 10 ? "06-0" : "06-") + std::to_string(day));
    // Day 1 takes index 0, Thu, and the names repeat after seven: day 8 is Thu again, and day 14
    // gives 13 % 7 = 6, Wed.
    day_texts.push_back(weekdays[(day - 1) % 7]);
  }
  EXPECT_EQ(ElementTexts(page, "text", "per-day-title", "</svg>"), day_texts);
  // Here all the counts come before the labels, while the days' picture has each count beside its
  // own date. The counts belong to 00, 09, 21 and 23 o'clock; the last of these has no label of
  // its own.
  EXPECT_EQ(ElementTexts(page, "text", "per-hour-title", "</svg>"),
            (std::vector<std::string>{"1", "1", "2", "2", "00", "03", "06",
                                      "09", "12", "15", "18", "21"}));
}

TEST(Statistics, OnAnAnsiScreenAfterTheLastCallers) {
  ReportRun text_run;
  // This run has no --last, so its text holds the statistics alone and can be compared with the
  // second screen by itself.
  ASSERT_EQ(text_run.Run(kStatisticsLogs,
                         {"--stats", "--month-first", "NODE1.LOG",
                          "NODE2.LOG"}),
            0);
  ReportRun ansi_run;
  ASSERT_EQ(ansi_run.Run(kStatisticsLogs,
                         {"--last=3", "--stats", "--format=ansi",
                          "--month-first", "NODE1.LOG", "NODE2.LOG"}),
            0);
  // Two screens: the callers', then the statistics'.
  const std::string& both = ansi_run.Output();
  // The search starts at 1 to pass over a match at position 0, where the first screen may open
  // with the same sequence.
  const size_t second = both.find("\x1b[0m\x1b[2J", 1);
  // This has to stop the test: substr throws when it is given npos as its start.
  ASSERT_NE(second, std::string::npos);
  ExpectAnsiScreenOf(both.substr(second), text_run.Output());
  // Finding the title before the second screen proves the order, callers first, and not just that
  // both are there.
  EXPECT_NE(both.substr(0, second).find("Last callers"), std::string::npos);
}

}  // namespace
}  // namespace stampreport
