// What the tests of the report program share: the logs of a run, the
// program run in this process through the fake host in a temporary
// directory, the head of the newest callers' table, and readers of the
// ANSI screen and of the web page that give back their text.
#ifndef STAMPREPORT_STAMPREPORT_FIXTURE_H_
#define STAMPREPORT_STAMPREPORT_FIXTURE_H_

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "report/cp437.h"
#include "sampleboard/sample_board.h"
#include "stampreport/stampreport.h"
#include "testing/doubles/fake_host.h"
#include "testing/fixtures/test_files.h"

namespace stampreport {

using Files = std::vector<std::pair<std::string, std::string>>;

inline std::string Crlf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// A run of the report program in a temporary directory of its own.
class ReportRun {
 public:
  ReportRun() { dir_.Enter(); }
  int Run(const Files& files, const std::vector<std::string>& words,
          bool day_first_board = false) {
    for (const auto& [name, text] : files) {
      EXPECT_TRUE(test_support::WriteText(dir_.File(name), text)) << name;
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
  const test_support::TempDir& dir() const { return dir_; }
  test_support::FakeHost& host() { return host_; }

 private:
  test_support::TempDir dir_;
  test_support::FakeHost host_;
};

#define HEAD                                                          \
  "Last callers\n"                                                    \
  "   Call Node  Name                       Date      On     Off     " \
  "Min  Note\n"                                                       \
  "------- ----  -------------------------  --------  -----  -----  " \
  "----  ----\n"
// The ANSI form of a report against its text form: the same lines, each
// in a frame of double lines 79 columns wide, rules and bars drawn with
// CP437 characters, the whole screen at most 23 lines so that its last
// line end leaves all of it on a 24-row screen.
inline std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find("\r\n", start)) != std::string::npos;
       start = end + 2) {
    lines.push_back(text.substr(start, end - start));
  }
  EXPECT_EQ(start, text.size()) << "text after the last line end";
  return lines;
}

inline std::string WithoutColours(const std::string& line) {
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

inline std::string TextOfFramedLine(std::string line) {
  for (char& c : line) {
    if (c == '\xC4') c = '-';
    if (c == '\xDB') c = '#';
  }
  line = line.substr(2, line.size() - 4);
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

inline void ExpectAnsiScreenOf(const std::string& ansi,
                               const std::string& text) {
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

// The web page against the text form: the same rows of the same cells
// in the newest callers' table, the same notes below it.
inline std::string TextOfHtml(const std::string& html) {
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
inline std::vector<std::string> ElementTexts(const std::string& html,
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
    texts.push_back(
        TextOfHtml(html.substr(inner, html.find(close, at) - inner)));
  }
  return texts;
}

// The body rows of the first table after `from`, each as its cells'
// texts (headers and data alike).
inline std::vector<std::vector<std::string>> TableRows(
    const std::string& html, const std::string& from) {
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

inline std::string Utf8(const std::string& cp437) {
  std::string utf8;
  report::TranslateCp437(
      cp437,
      [](void* context, std::string_view piece) {
        static_cast<std::string*>(context)->append(piece);
      },
      &utf8);
  return utf8;
}

inline std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// A row of the text form in its eight columns.
inline bool IsCallerRow(const std::string& line) {
  if (line.size() < 69 || line[7] != ' ') return false;
  for (size_t i = 0; i < 7; ++i) {
    if (line[i] != ' ' && (line[i] < '0' || line[i] > '9')) return false;
  }
  return true;
}

// The web page writes a date's year with its four digits: 95 is 1995,
// 05 is 2005.
inline std::string LongYear(const std::string& date) {
  if (date == "--------") return "----------";
  if (date.size() != 8) return date;
  const std::string century = date.substr(6) < "80" ? "20" : "19";
  return date.substr(0, 6) + century + date.substr(6);
}

inline std::vector<std::string> CellsOfTextRow(const std::string& line) {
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

}  // namespace stampreport

#endif  // STAMPREPORT_STAMPREPORT_FIXTURE_H_
