// The report program as a whole, run in this process through the fake
// host on logs in a temporary directory: a table of logs with the text
// they give, the ANSI form of the same reports, and the output file.
#include "stampreport/stampreport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "report/cp437.h"
#include "testing/doubles/fake_host.h"
#include "testing/fixtures/test_files.h"
#include "sampleboard/sample_board.h"
#include "stamp_version.h"

namespace stampreport {
namespace {

using test_support::FileExists;
using test_support::ReadText;
using test_support::TempDir;
using test_support::WriteText;

using Files = std::vector<std::pair<std::string, std::string>>;

struct LogCase {
  const char* name;
  Files files;                     // written into the current directory
  std::vector<std::string> words;  // the command line
  const char* output;              // standard output, CR LF as "\n"
  const char* errors = "";         // standard error, likewise
  bool day_first_board = false;    // a CONFIG.SL2 with DayFirstDates 1
};

void PrintTo(const LogCase& c, std::ostream* os) { *os << c.name; }

std::string Crlf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// A 25-character name in code page 437: u-umlaut is 81h, e-acute 82h.
const std::string kLongName =
    "J\x81rgen Fr\x82" "d\x82ric M\x81ller-Lu";

class ReportRun {
 public:
  ReportRun() { dir_.Enter(); }
  int Run(const Files& files, const std::vector<std::string>& words,
          bool day_first_board = false) {
    for (const auto& [name, text] : files) {
      EXPECT_TRUE(WriteText(dir_.File(name), text)) << name;
    }
    if (day_first_board) {
      sampleboard::BoardSpec spec;
      spec.DayFirstDates = 1;
      EXPECT_TRUE(test_support::WriteBytes(dir_.File("CONFIG.SL2"),
                                           sampleboard::ConfigFileBytes(spec)));
    }
    host_.SetArguments(words);
    return host_.RunUntilExit([] { RunStampReport(); });
  }
  const std::string& Output() const { return host_.Console(); }
  const std::string& Errors() const { return host_.Errors(); }
  const TempDir& dir() const { return dir_; }
  test_support::FakeHost& host() { return host_; }

 private:
  TempDir dir_;
  test_support::FakeHost host_;
};

class LogCaseTest : public ::testing::TestWithParam<LogCase> {};

TEST_P(LogCaseTest, GivesItsText) {
  const LogCase& c = GetParam();
  ReportRun run;
  EXPECT_EQ(run.Run(c.files, c.words, c.day_first_board), 0);
  EXPECT_EQ(run.Output(), Crlf(c.output));
  EXPECT_EQ(run.Errors(), Crlf(c.errors));
}

#define HEAD                                                          \
  "Last callers\n"                                                    \
  "   Call Node  Name                       Date      On     Off     " \
  "Min  Note\n"                                                       \
  "------- ----  -------------------------  --------  -----  -----  " \
  "----  ----\n"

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

INSTANTIATE_TEST_SUITE_P(Logs, LogCaseTest, ::testing::ValuesIn(kLogCases),
                         [](const ::testing::TestParamInfo<LogCase>& param) {
                           return std::string(param.param.name);
                         });

// The ANSI form of a report against its text form: the same lines, each
// in a frame of double lines 79 columns wide, rules and bars drawn with
// CP437 characters, the whole screen at most 23 lines so that its last
// line end leaves all of it on a 24-row screen.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find("\r\n", start)) != std::string::npos;
       start = end + 2) {
    lines.push_back(text.substr(start, end - start));
  }
  EXPECT_EQ(start, text.size()) << "text after the last line end";
  return lines;
}

std::string WithoutColours(const std::string& line) {
  std::string out;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '\x1b' && i + 1 < line.size() && line[i + 1] == '[') {
      i += 2;
      while (i < line.size() && !(line[i] >= '@' && line[i] <= '~')) ++i;
      continue;
    }
    out += line[i];
  }
  return out;
}

std::string TextOfFramedLine(std::string line) {
  for (char& c : line) {
    if (c == '\xC4') c = '-';
    if (c == '\xDB') c = '#';
  }
  line = line.substr(2, line.size() - 4);
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

void ExpectAnsiScreenOf(const std::string& ansi, const std::string& text) {
  const std::string clear = "\x1b[0m\x1b[2J\x1b[H";
  ASSERT_EQ(ansi.substr(0, clear.size()), clear);
  const std::vector<std::string> screen =
      SplitLines(ansi.substr(clear.size()));
  const std::vector<std::string> lines = SplitLines(text);
  ASSERT_EQ(screen.size(), lines.size() + 2);
  EXPECT_LE(screen.size(), 23u);
  const std::string top = WithoutColours(screen.front());
  const std::string bottom = WithoutColours(screen.back());
  EXPECT_EQ(top, "\xC9" + std::string(77, '\xCD') + "\xBB");
  EXPECT_EQ(bottom, "\xC8" + std::string(77, '\xCD') + "\xBC");
  EXPECT_EQ(screen.back().substr(screen.back().size() - 4), "\x1b[0m");
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string plain = WithoutColours(screen[i + 1]);
    ASSERT_EQ(plain.size(), 79u) << i;
    EXPECT_EQ(plain.substr(0, 2), "\xBA ");
    EXPECT_EQ(plain.substr(77), " \xBA");
    EXPECT_EQ(TextOfFramedLine(plain), lines[i]) << i;
  }
  // The title in yellow, the heading in light cyan, the frame in blue.
  EXPECT_EQ(screen[1].substr(0, 24),
            "\x1b[0;1;34m\xBA\x1b[0;1;33m " + lines[0].substr(0, 4));
  EXPECT_EQ(screen[2].substr(10, 10), "\x1b[0;1;36m ");
}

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

// The web page against the text form: the same rows of the same cells
// in the newest callers' table, the same notes below it.
std::string TextOfHtml(const std::string& html) {
  static const std::pair<const char*, char> kReferences[] = {
      {"&lt;", '<'}, {"&gt;", '>'}, {"&amp;", '&'}, {"&quot;", '"'},
      {"&#39;", '\''}};
  std::string text;
  for (size_t i = 0; i < html.size(); ++i) {
    if (html[i] == '<') {
      i = html.find('>', i);
      if (i == std::string::npos) break;
    } else if (html[i] == '&') {
      const size_t end = html.find(';', i);
      const std::string reference = html.substr(i, end - i + 1);
      bool known = false;
      for (const auto& [name, c] : kReferences) {
        if (reference == name) {
          text += c;
          known = true;
        }
      }
      EXPECT_TRUE(known) << reference;
      i = end;
    } else {
      text += html[i];
    }
  }
  return text;
}

// The elements `tag` between `from` and the next `to`, as text.
std::vector<std::string> ElementTexts(const std::string& html,
                                      const std::string& tag,
                                      const std::string& from,
                                      const std::string& to) {
  std::vector<std::string> texts;
  const size_t start = html.find(from);
  if (start == std::string::npos) return texts;
  const size_t end = html.find(to, start);
  const std::string open = "<" + tag;
  const std::string close = "</" + tag + ">";
  for (size_t at = html.find(open, start); at < end;
       at = html.find(open, at + 1)) {
    const size_t inner = html.find('>', at) + 1;
    texts.push_back(TextOfHtml(html.substr(inner, html.find(close, at) - inner)));
  }
  return texts;
}

// The body rows of the first table after `from`, each as its cells'
// texts (headers and data alike).
std::vector<std::vector<std::string>> TableRows(const std::string& html,
                                                const std::string& from) {
  std::vector<std::vector<std::string>> rows;
  const size_t start = html.find(from);
  if (start == std::string::npos) return rows;
  const size_t body = html.find("<tbody>", start);
  const size_t body_end = html.find("</tbody>", body);
  for (size_t at = html.find("<tr>", body); at < body_end;
       at = html.find("<tr>", at + 1)) {
    const std::string row = html.substr(at, html.find("</tr>", at) - at);
    std::vector<std::string> cells;
    for (size_t cell = row.find("<t"); cell != std::string::npos;
         cell = row.find("<t", cell + 1)) {
      const size_t inner = row.find('>', cell) + 1;
      const size_t end = row.find("</t", inner);
      // Only the cells' own openings: <td and <th, not <time.
      if (row.compare(cell, 3, "<td") != 0 &&
          row.compare(cell, 3, "<th") != 0) {
        continue;
      }
      cells.push_back(TextOfHtml(row.substr(inner, end - inner)));
      cell = end;
    }
    rows.push_back(cells);
  }
  return rows;
}

std::string Utf8(const std::string& cp437) {
  std::string utf8;
  report::TranslateCp437(
      cp437,
      [](void* context, std::string_view piece) {
        static_cast<std::string*>(context)->append(piece);
      },
      &utf8);
  return utf8;
}

std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// A row of the text form in its eight columns.
bool IsCallerRow(const std::string& line) {
  if (line.size() < 69 || line[7] != ' ') return false;
  for (size_t i = 0; i < 7; ++i) {
    if (line[i] != ' ' && (line[i] < '0' || line[i] > '9')) return false;
  }
  return true;
}

// The web page writes a date's year with its four digits: 95 is 1995,
// 05 is 2005.
std::string LongYear(const std::string& date) {
  if (date == "--------") return "----------";
  if (date.size() != 8) return date;
  const std::string century = date.substr(6) < "80" ? "20" : "19";
  return date.substr(0, 6) + century + date.substr(6);
}

std::vector<std::string> CellsOfTextRow(const std::string& line) {
  const size_t starts[] = {0, 8, 14, 41, 51, 58, 65, 71};
  constexpr size_t kColumns = std::size(starts);
  std::vector<std::string> cells;
  for (size_t i = 0; i < kColumns; ++i) {
    const size_t end = i + 1 < kColumns ? starts[i + 1] - 1 : line.size();
    cells.push_back(Utf8(Trimmed(line.substr(starts[i], end - starts[i]))));
  }
  cells[3] = LongYear(cells[3]);
  return cells;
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
  EXPECT_EQ(run.Output(), Crlf(kStatisticsText));
}

TEST(Statistics, OfAnEmptyLog) {
  ReportRun run;
  EXPECT_EQ(run.Run({{"activity.log", ""}}, {"--stats", "--month-first"}), 0);
  EXPECT_EQ(run.Output(), Crlf("Call statistics: 0 calls\n"
                               "Calls per day: no call with a date\n"
                               "Calls per hour of the day\n"
                               "Time online: no call with its logoff\n"));
}

TEST(Statistics, OnAWebPageHoldTheSameFigures) {
  ReportRun run;
  ASSERT_EQ(run.Run(kStatisticsLogs, {"--stats", "--format=html",
                                      "--month-first", "NODE1.LOG",
                                      "NODE2.LOG"}),
            0);
  const std::string& page = run.Output();
  using Rows = std::vector<std::vector<std::string>>;
  Rows days;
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
    hours.push_back({two + ":00\u2013" + two + ":59",
                     hour == 0 || hour == 9 ? "1"
                     : hour == 21 || hour == 23 ? "2"
                                                : "0"});
  }
  EXPECT_EQ(TableRows(page, "<caption>Calls per hour of the logon</caption>"),
            hours);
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
  EXPECT_EQ(page.find("id=\"callers\""), std::string::npos);
  // The pictures' texts: each day's count over its bar, its month and day
  // and its weekday below (1 June 1995 was a Thursday); each hour's count
  // over its bar, then every third hour.
  const char* const weekdays[] = {"Thu", "Fri", "Sat", "Sun",
                                  "Mon", "Tue", "Wed"};
  std::vector<std::string> day_texts;
  for (int day = 1; day <= 14; ++day) {
    if (day == 1 || day == 13) day_texts.push_back("1");
    if (day == 14) day_texts.push_back("3");
    day_texts.push_back((day < 10 ? "06-0" : "06-") + std::to_string(day));
    day_texts.push_back(weekdays[(day - 1) % 7]);
  }
  EXPECT_EQ(ElementTexts(page, "text", "per-day-title", "</svg>"), day_texts);
  EXPECT_EQ(ElementTexts(page, "text", "per-hour-title", "</svg>"),
            (std::vector<std::string>{"1", "1", "2", "2", "00", "03", "06",
                                      "09", "12", "15", "18", "21"}));
}

TEST(Statistics, OnAnAnsiScreenAfterTheLastCallers) {
  ReportRun text_run;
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
  const size_t second = both.find("\x1b[0m\x1b[2J", 1);
  ASSERT_NE(second, std::string::npos);
  ExpectAnsiScreenOf(both.substr(second), text_run.Output());
  EXPECT_NE(both.substr(0, second).find("Last callers"), std::string::npos);
}

// ---- The output file ------------------------------------------------------

class OutputFileTest : public ::testing::Test {
 protected:
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& [name, bytes] :
         test_support::ReadTree(run_.dir().path())) {
      names.push_back(name);
    }
    return names;
  }
  ReportRun run_;
};

const Files kOneCall = {
    {"activity.log", "A 950614 0905 14 - Test User\r\n  950614 1042\r\n"}};

TEST_F(OutputFileTest, ReplacesTheFileWithTheWholeReport) {
  ASSERT_TRUE(WriteText(run_.dir().File("LASTCALL.TXT"), "old bulletin\r\n"));
  EXPECT_EQ(run_.Run(kOneCall, {"--month-first", "--output=LASTCALL.TXT"}),
            0);
  EXPECT_EQ(run_.Output(), "");
  EXPECT_EQ(ReadText(run_.dir().File("LASTCALL.TXT")),
            Crlf(HEAD "      1    1  Test User                  06-14-95  "
                      "09:05  10:42    97  A 14\n1 call in the logs\n"));
  EXPECT_EQ(Names(),
            (std::vector<std::string>{"LASTCALL.TXT", "activity.log"}));
}

TEST_F(OutputFileTest, AFailedWriteLeavesTheOldFileAndNoTemporaryFile) {
  ASSERT_TRUE(WriteText(run_.dir().File("LASTCALL.TXT"), "old bulletin\r\n"));
  // The close that fails is the output's: the log's comes first.
  const std::pair<test_support::HostCall, int> failures[] = {
      {test_support::HostCall::kWrite, 1},
      {test_support::HostCall::kClose, 2},
      {test_support::HostCall::kReplace, 1},
      {test_support::HostCall::kCreateTemporary, 1}};
  for (const auto& [call, nth] : failures) {
    run_.host().FailCall(call, nth, platform::kAccessDenied);
    EXPECT_EQ(run_.Run(kOneCall, {"--month-first", "--output=LASTCALL.TXT"}),
              kExitOutputUnwritable)
        << static_cast<int>(call);
    EXPECT_EQ(ReadText(run_.dir().File("LASTCALL.TXT")), "old bulletin\r\n");
    EXPECT_EQ(Names(),
              (std::vector<std::string>{"LASTCALL.TXT", "activity.log"}));
    EXPECT_NE(run_.Errors().find("stamp-report: cannot write LASTCALL.TXT "
                                 "(DOS error 5)\r\n"),
              std::string::npos);
  }
}

TEST_F(OutputFileTest, AMissingLogWritesNothing) {
  EXPECT_EQ(run_.Run({}, {"--month-first", "--output=LASTCALL.TXT",
                          "NODE9.LOG"}),
            kExitLogUnreadable);
  EXPECT_EQ(run_.Output(), "");
  EXPECT_EQ(run_.Errors(),
            "stamp-report: cannot open NODE9.LOG (DOS error 2)\r\n");
  EXPECT_TRUE(Names().empty());
}

// An output that is a log read, by any spelling of its name, is refused
// before anything is made: the log keeps its calls.
TEST_F(OutputFileTest, AnOutputThatIsALogIsRefused) {
  const Files two = {
      {"activity.log", "A 950614 0905 14 - Test User\r\n  950614 1042\r\n"},
      {"NODE2.LOG", "A 950614 1100 14 - Other\r\n  950614 1130\r\n"}};
  const std::vector<std::string> outputs[] = {
      {"--output=ACTIVITY.LOG"},
      {"--output=.\\activity.log"},
      {"--output=node2.log", "activity.log", "NODE2.LOG"},
  };
  for (const std::vector<std::string>& words : outputs) {
    ReportRun run;
    std::vector<std::string> all = {"--month-first"};
    all.insert(all.end(), words.begin(), words.end());
    EXPECT_EQ(run.Run(two, all), kExitOutputUnwritable) << words[0];
    EXPECT_EQ(run.Output(), "");
    EXPECT_NE(run.Errors().find(": it is the log "), std::string::npos)
        << run.Errors();
    for (const auto& [name, text] : two) {
      EXPECT_EQ(ReadText(run.dir().File(name)), text) << words[0];
    }
    EXPECT_EQ(
        run.host().CallCount(test_support::HostCall::kCreateTemporary), 0);
  }
}

// On a terminal the code page's letters go out as UTF-8, one character
// for each byte, so that no byte of a name is a control there; the option
// chooses otherwise, and a file stays the board's bytes.
TEST(Charset, UnicodeOnATerminalTheBoardsBytesElsewhere) {
  const Files hostile = {
      {"activity.log",
       "A 950614 0905 14 - Eve\x9b" "2J\xc2\x9b" "7m\r\n  950614 1042\r\n"}};
  struct Case {
    bool terminal;
    std::vector<std::string> words;
    const char* name;  // as the row shows it
  };
  const Case cases[] = {
      {true, {}, "Eve\xc2\xa2" "2J\xe2\x94\xac\xc2\xa2" "7m"},
      {false, {}, "Eve\x9b" "2J\xc2\x9b" "7m"},
      {true, {"--charset=cp437"}, "Eve\x9b" "2J\xc2\x9b" "7m"},
      {false, {"--charset=utf-8"}, "Eve\xc2\xa2" "2J\xe2\x94\xac\xc2\xa2" "7m"},
  };
  for (const Case& c : cases) {
    ReportRun run;
    run.host().SetConsoleIsTerminal(c.terminal);
    std::vector<std::string> words = {"--month-first", "--format=ansi"};
    words.insert(words.end(), c.words.begin(), c.words.end());
    EXPECT_EQ(run.Run(hostile, words), 0);
    EXPECT_NE(run.Output().find(std::string("    1  ") + c.name + "      "),
              std::string::npos)
        << c.terminal << run.Output();
    // The frame: the board's byte, or the same line in UTF-8.
    const bool utf8 = std::string(c.name).find('\xe2') != std::string::npos;
    EXPECT_EQ(run.Output().find(utf8 ? "\xe2\x95\x94" : "\xc9"),
              run.Output().find("\x1b[H") + 3 + 9);
  }
  ReportRun file;
  file.host().SetConsoleIsTerminal(true);
  EXPECT_EQ(file.Run(hostile, {"--month-first", "--output=LAST.TXT"}), 0);
  EXPECT_NE(ReadText(file.dir().File("LAST.TXT"))
                .find("Eve\x9b" "2J\xc2\x9b" "7m"),
            std::string::npos);
}

// ---- The command line -----------------------------------------------------

TEST(CommandLine, ABadOptionIsOneLineExitTwoAndNothingWritten) {
  const std::vector<std::vector<std::string>> bad = {
      {"--bogus"},     {"--last=0"},      {"--last=100"},
      {"--last=x"},    {"--format=pdf"},  {"-x"},
      {"--output="},   {"--last"},        {"--format=ansi", "--last=18"},
  };
  for (const std::vector<std::string>& words : bad) {
    ReportRun run;
    std::vector<std::string> with_output = words;
    with_output.push_back("--output=OUT.TXT");
    EXPECT_EQ(run.Run(kOneCall, with_output), kExitUsage) << words[0];
    EXPECT_EQ(run.Output(), "") << words[0];
    const std::string& errors = run.Errors();
    EXPECT_EQ(errors.rfind("stamp-report: ", 0), 0u) << errors;
    EXPECT_EQ(errors.find("\r\n"), errors.size() - 2) << errors;
    EXPECT_FALSE(FileExists(run.dir().File("OUT.TXT"))) << words[0];
  }
}

TEST(CommandLine, HelpAndVersionGoToStandardOutput) {
  ReportRun help;
  EXPECT_EQ(help.Run({}, {"--help"}), 0);
  EXPECT_EQ(help.Output().rfind("Usage: stamp-report [OPTION]... [LOG]..."
                                "\r\n",
                                0),
            0u);
  for (const std::string& line : SplitLines(help.Output())) {
    EXPECT_LE(line.size(), 79u) << line;
  }
  ReportRun version;
  EXPECT_EQ(version.Run({}, {"--version"}), 0);
  EXPECT_EQ(version.Output(),
            std::string("stamp-report ") + STAMP_VERSION_TEXT + "\r\n");
}

TEST(CommandLine, WithoutABoardDatesAreMonthFirstAndSaidSo) {
  ReportRun run;
  EXPECT_EQ(run.Run(kOneCall, {}), 0);
  EXPECT_NE(run.Output().find("06-14-95"), std::string::npos);
  EXPECT_NE(run.Errors().find("stamp-report: no CONFIG.SL2: dates read "
                              "month first (--day-first to change)\r\n"),
            std::string::npos);
}

}  // namespace
}  // namespace stampreport
