// The report program as a whole, run in this process through the fake
// host on logs in a temporary directory: a table of logs with the text
// they give, and the ANSI and web forms of the same reports.
#include "stampreport/stampreport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "stampreport/stampreport_fixture.h"

namespace stampreport {
namespace {


// One row of kLogCases drives three tests: the exact text form, then the ANSI screen and the web
// page, each compared with the text form. So a row has to suit all three: the program ends with
// exit code 0, and the output is at most 21 lines, since the frame adds two and the screen may
// have 23.
struct LogCase {
  const char* name;
  Files files;                     // written into the current directory
  // The ANSI and web tests append their own --format word to these, so the words here leave the
  // report in its text form.
  std::vector<std::string> words;  // the command line
  const char* output;              // standard output, CR LF as "\n"
  const char* errors = "";         // standard error, likewise
  bool day_first_board = false;    // a CONFIG.SL2 with DayFirstDates 1
};

void PrintTo(const LogCase& c, std::ostream* os) { *os << c.name; }
// A 25-character name in code page 437: u-umlaut is 81h, e-acute 82h.
const std::string kLongName =
    "J\x81rgen Fr\x82" "d\x82ric M\x81ller-Lu";
class LogCaseTest : public ::testing::TestWithParam<LogCase> {};

TEST_P(LogCaseTest, GivesItsText) {
  const LogCase& c = GetParam();
  ReportRun run;
  EXPECT_EQ(run.Run(c.files, c.words, c.day_first_board), 0);
  EXPECT_EQ(run.Output(), Crlf(c.output));
  EXPECT_EQ(run.Errors(), Crlf(c.errors));
}

const LogCase kLogCases[] = {
    // On equal times the earlier log's entry comes first, so it is the
    // older of the two.
    {"TwoNodesMergedByTime",
     {{"NODE1.LOG",
       "A 950614 0905 14 - Test User\r\n  950614 1042\r\n"
       "A 950614 1100 14 - Third Caller\r\n  950614 1130\r\n"},
      {"NODE2.LOG",
       "B 950614 0930 12 - Second Caller\r\n  950614 0945\r\n"
       "B 950614 1100 12 - Same Minute\r\n  950614 1101\r\n"}},
     {"--month-first", "NODE1.LOG", "NODE2.LOG"},
     HEAD
     "      4    2  Same Minute                06-14-95  "
     "11:00  11:01     1  B 12\n"
     "      3    1  Third Caller               06-14-95  "
     "11:00  11:30    30  A 14\n"
     "      2    2  Second Caller              06-14-95  "
     "09:30  09:45    15  B 12\n"
     "      1    1  Test User                  06-14-95  "
     "09:05  10:42    97  A 14\n"
     "4 calls in the logs\n"},
    // A logoff before the logon is past midnight: 23:50 to 0:10 is 20
    // minutes, 23:59 to 23:58 a minute short of a day.
    {"PastMidnight",
     {{"activity.log",
       "A 950614 2350 14 - Night Owl\r\n  950614 0010\r\n"
       "A 950615 0000 14 - At Midnight\r\n  950615 0000\r\n"
       "A 950615 2359 14 - All Day\r\n  950615 2358\r\n"}},
     {"--month-first"},
     HEAD
     "      3    1  All Day                    06-15-95  "
     "23:59  23:58  1439  A 14\n"
     "      2    1  At Midnight                06-15-95  "
     "00:00  00:00     0  A 14\n"
     "      1    1  Night Owl                  06-14-95  "
     "23:50  00:10    20  A 14\n"
     "3 calls in the logs\n"},
    // A first line followed by another first line, and one at the end.
    {"CallsInProgress",
     {{"activity.log",
       "A 950614 0905 14 - Lost Line\r\n"
       "A 950614 1000 14 - Done\r\n  950614 1010\r\n"
       "B 950614 1100  L - On Line\r\n"}},
     {"--month-first"},
     HEAD
     "      3    1  On Line                    06-14-95  "
     "11:00  --:--     -  B  L\n"
     "      2    1  Done                       06-14-95  "
     "10:00  10:10    10  A 14\n"
     "      1    1  Lost Line                  06-14-95  "
     "09:05  --:--     -  A 14\n"
     "3 calls in the logs\n"},
    // Every odd line is told and skipped; a logoff line whose date is not
    // its logon's leaves the logon without its logoff.
    {"OddLinesSkipped",
     {{"activity.log",
       "garbage\r\n"
       "  950614 0800\r\n"
       "A 950614 0905 14 - Test User\r\n"
       "\r\n"
       "  950614 0950\r\n"
       "A 951340 1000 14 - Bad Date\r\n"
       "A 950614 1000 14 - Wrong Day\r\n  950615 1010\r\n"
       "A 950614 1100 14 - 12345678901234567890123456\r\n"
       "A 950614 1200 14 - Last\r\n  950614 1230\r\n\x1a"}},
     {"--month-first"},
     HEAD
     "      3    1  Last                       06-14-95  "
     "12:00  12:30    30  A 14\n"
     "      2    1  Wrong Day                  06-14-95  "
     "10:00  --:--     -  A 14\n"
     "      1    1  Test User                  06-14-95  "
     "09:05  09:50    45  A 14\n"
     "3 calls in the logs; 6 odd lines skipped\n",
     "stamp-report: activity.log line 1: not a line of an entry, skipped\n"
     "stamp-report: activity.log line 2: logoff line without its logon "
     "line, skipped\n"
     "stamp-report: activity.log line 4: not a line of an entry, skipped\n"
     "stamp-report: activity.log line 6: no such date, skipped\n"
     "stamp-report: activity.log line 8: logoff line without its logon "
     "line, skipped\n"
     "stamp-report: activity.log line 9: name too long, skipped\n"},
    {"DayFirstByOption",
     {{"activity.log",
       "A 951406 0905 14 - Test User\r\n  951406 1042\r\n"}},
     {"--day-first"},
     HEAD
     "      1    1  Test User                  14/06/95  "
     "09:05  10:42    97  A 14\n"
     "1 call in the logs\n"},
    {"DayFirstFromTheBoard",
     {{"activity.log",
       "A 951406 0905 14 - Test User\r\n  951406 1042\r\n"}},
     {},
     HEAD
     "      1    1  Test User                  14/06/95  "
     "09:05  10:42    97  A 14\n"
     "1 call in the logs\n",
     "",
     true},
    // The option wins over the board.
    {"MonthFirstOverTheBoard",
     {{"activity.log",
       "A 950614 0905 14 - Test User\r\n  950614 1042\r\n"}},
     {"--month-first"},
     HEAD
     "      1    1  Test User                  06-14-95  "
     "09:05  10:42    97  A 14\n"
     "1 call in the logs\n",
     "",
     true},
    // Year 05 is 2005, after 1995 whatever the order of the logs.
    {"Years95And05",
     {{"NODE1.LOG", "A 050614 0905 14 - Later\r\n  050614 0910\r\n"},
      {"NODE2.LOG", "A 951231 2300 14 - Earlier\r\n  951231 2310\r\n"}},
     {"--month-first", "NODE1.LOG", "NODE2.LOG"},
     HEAD
     "      2    1  Later                      06-14-05  "
     "09:05  09:10     5  A 14\n"
     "      1    2  Earlier                    12-31-95  "
     "23:00  23:10    10  A 14\n"
     "2 calls in the logs\n"},
    {"EmptyLog",
     {{"activity.log", ""}},
     {"--month-first"},
     HEAD "No calls in the log.\n"},
    // A name of 25 characters with code-page characters fills its column.
    {"LongNameWithCodePage",
     {{"activity.log", " 950614 0905 14 - " + kLongName + "\r\n  950614 1000\r\n"}},
     {"--month-first"},
     HEAD
     "      1    1  J\x81rgen Fr\x82" "d\x82ric M\x81ller-Lu  06-14-95  09:05  "
     "10:00    55    14\n"
     "1 call in the logs\n"},
    // Control characters of a name or note are shown as '?': an ESC would
    // start a sequence of its own on the callers' ANSI screens.
    {"ControlCharactersShownAsQuestionMarks",
     {{"activity.log",
       "\x1b 950614 0905 1\x07 - Evil\x1b[2J\x7fName\r\n  950614 0910\r\n"}},
     {"--month-first"},
     HEAD
     "      1    1  Evil?[2J?Name              06-14-95  "
     "09:05  09:10     5  ? 1?\n"
     "1 call in the logs\n"},
    // Entries without a date stay where their log has them.
    {"WithoutADate",
     {{"NODE1.LOG",
       "A 950614 0900 14 - Dated\r\n  950614 0910\r\n"
       "A ------ 0000 14 - \r\n  ------ 1000\r\n"},
      {"NODE2.LOG", "A 950614 0930 14 - Other\r\n  950614 0940\r\n"}},
     {"--month-first", "--last=3", "NODE1.LOG", "NODE2.LOG"},
     HEAD
     "      3    2  Other                      06-14-95  "
     "09:30  09:40    10  A 14\n"
     "      2    1                             --------  "
     "00:00  10:00   600  A 14\n"
     "      1    1  Dated                      06-14-95  "
     "09:00  09:10    10  A 14\n"
     "3 calls in the logs\n"},
    // Markup in a name is only text, in every form.
    {"MarkupInNames",
     {{"activity.log",
       "A 950614 0900 14 - <img src=x onerror=alert>\r\n  950614 0901\r\n"
       "A 950614 1000 14 - Tom & \"Jerry\" 'Q'\r\n  950614 1002\r\n"}},
     {"--month-first"},
     HEAD
     "      2    1  Tom & \"Jerry\" 'Q'          06-14-95  "
     "10:00  10:02     2  A 14\n"
     "      1    1  <img src=x onerror=alert>  06-14-95  "
     "09:00  09:01     1  A 14\n"
     "2 calls in the logs\n"},
    {"LastTwo",
     {{"activity.log",
       "A 950614 0900 14 - One\r\n  950614 0901\r\n"
       "A 950614 1000 14 - Two\r\n  950614 1002\r\n"
       "A 950614 1100 14 - Three\r\n  950614 1103\r\n"}},
     {"--last=2", "--month-first"},
     HEAD
     "      3    1  Three                      06-14-95  "
     "11:00  11:03     3  A 14\n"
     "      2    1  Two                        06-14-95  "
     "10:00  10:02     2  A 14\n"
     "3 calls in the logs\n"},
};

// The case's name becomes the end of the test's name, as in
// Logs/LogCaseTest.GivesItsText/PastMidnight. GoogleTest therefore needs the names to be unique
// and made of letters, digits and underscores only.
INSTANTIATE_TEST_SUITE_P(Logs, LogCaseTest, ::testing::ValuesIn(kLogCases),
                         [](const ::testing::TestParamInfo<LogCase>& param) {
                           return std::string(param.param.name);
                         });

// The text run is the measure here; GivesItsText holds the same run to its written text. The
// messages on standard error have to be the same too, as the format changes only the report.
TEST_P(LogCaseTest, GivesTheSameLinesOnAnAnsiScreen) {
  const LogCase& c = GetParam();
  ReportRun text_run;
  ASSERT_EQ(text_run.Run(c.files, c.words, c.day_first_board), 0);
  ReportRun ansi_run;
  std::vector<std::string> words = c.words;
  words.push_back("--format=ansi");
  ASSERT_EQ(ansi_run.Run(c.files, words, c.day_first_board), 0);
  ExpectAnsiScreenOf(ansi_run.Output(), text_run.Output());
  EXPECT_EQ(ansi_run.Errors(), text_run.Errors());
}

TEST_P(LogCaseTest, GivesTheSameRowsOnAWebPage) {
  const LogCase& c = GetParam();
  ReportRun text_run;
  ASSERT_EQ(text_run.Run(c.files, c.words, c.day_first_board), 0);
  ReportRun html_run;
  std::vector<std::string> words = c.words;
  words.push_back("--format=html");
  ASSERT_EQ(html_run.Run(c.files, words, c.day_first_board), 0);
  EXPECT_EQ(html_run.Errors(), text_run.Errors());
  const std::string& page = html_run.Output();
  const std::string section = "<section aria-labelledby=\"callers\">";
  std::vector<std::vector<std::string>> text_rows;
  std::vector<std::string> text_notes;
  const std::vector<std::string> lines = SplitLines(text_run.Output());
  // The first three lines are the title, the heading and the rule. Each later line is either a
  // caller's row, expected in the table, or a note, expected as a paragraph of the same section.
  for (size_t i = 3; i < lines.size(); ++i) {
    if (IsCallerRow(lines[i])) {
      text_rows.push_back(CellsOfTextRow(lines[i]));
    } else {
      text_notes.push_back(lines[i]);
    }
  }
  EXPECT_EQ(TableRows(page, section), text_rows);
  EXPECT_EQ(ElementTexts(page, "p", section, "</section>"), text_notes);
}

}  // namespace
}  // namespace stampreport
