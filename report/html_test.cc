// The web page's text and pictures, from entries fed to the report
// directly.
#include "report/html.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace report {
namespace {

// Serves as the page's ByteSink: context is the std::string to add to, and the bytes are copied
// into it during the call.
void Append(void* context, std::string_view bytes) {
  static_cast<std::string*>(context)->append(bytes);
}

std::string Page(bool callers, bool statistics) {
  std::string page;
  WriteWebPage(callers, statistics, Append, &page);
  return page;
}

// Builds a finished call from its two log lines, with the logon on the hour and the logoff the
// given minutes later. Hour 21 and 1 minute give 21 * 60 + 1 = 1261, that is 21:01.
Entry Call(const std::string& name, uint8_t day, uint8_t hour,
           uint16_t minutes) {
  LogLine first;
  first.Kind = LineKind::kFirst;
  first.Date.Known = true;
  first.Date.Year = 1995;
  first.Date.Month = 6;
  first.Date.Day = day;
  first.Hour = hour;
  first.Lead = 'A';
  first.Code[0] = '1';
  first.Code[1] = '4';
  first.CodeLength = 2;
  EXPECT_LE(name.size(), kNameChars) << name;
  first.NameLength = static_cast<uint8_t>(name.size());
  for (size_t i = 0; i < name.size(); ++i) first.Name[i] = name[i];
  // The second line starts as a copy, so name, date and code agree with the first; just the kind
  // and the time are changed.
  LogLine second = first;
  second.Kind = LineKind::kSecond;
  // The % 24 wraps a logoff past midnight: from 23:00, 90 minutes give hour 24, which becomes 0,
  // and minute 30.
  second.Hour = static_cast<uint8_t>((hour * 60 + minutes) / 60 % 24);
  second.Minute = static_cast<uint8_t>((hour * 60 + minutes) % 60);
  return MakeEntry(1, first, &second);
}

// The part of the page from `start` to the first `end` after it.
std::string Between(const std::string& page, const std::string& start,
                    const std::string& end) {
  // A missing start gives an empty string, so a picture that was not written fails the later
  // expectations; a missing end gives the rest of the page. The result includes start but not end.
  const size_t from = page.find(start);
  if (from == std::string::npos) return "";
  const size_t to = page.find(end, from);
  return page.substr(from, to == std::string::npos ? to : to - from);
}

// bytes is a std::string and not a char pointer because the controls case contains a zero byte,
// which would end a C string early; that case gives its length of 7 for the same reason.
struct EscapeCase {
  const char* name;
  std::string bytes;
  const char* text;
};

TEST(WebPageText, EveryMarkupControlAndCodePageByteComesOutAsText) {
  const EscapeCase cases[] = {
      {"tag", "<img src=x onerror=alert(1)>",
       "&lt;img src=x onerror=alert(1)&gt;"},
      {"tag's end", "a>b", "a&gt;b"},
      {"ampersand", "A&B &amp;", "A&amp;B &amp;amp;"},
      {"quotes", "\"Q\" 'R'", "&quot;Q&quot; &#39;R&#39;"},
      {"controls", std::string("\x1b[2J\x7f\x07\x00", 7), "?[2J???"},
      {"letters", "J\x81rgen \x82t\xE1", "J\xC3\xBCrgen \xC3\xA9t\xC3\x9F"},
      {"blocks", "\xDB\xB0\xC9", "\xE2\x96\x88\xE2\x96\x91\xE2\x95\x94"},
      {"no-break space", "\xFF", "\xC2\xA0"},
  };
  for (const EscapeCase& c : cases) {
    std::string text;
    WriteHtmlText(c.bytes.data(), c.bytes.size(), Append, &text);
    EXPECT_EQ(text, c.text) << c.name;
  }
}

// Two names that are markup, one opening an element and one closing the table around it. Both must
// reach the page as references.
TEST(WebPage, AHostileNameIsTextInBothTables) {
  StartReport(10, DateOrder::kMonthFirst);
  // As long as a log's name may be: 25 characters.
  AddEntry(Call("<img src=x onerror=alert>", 14, 9, 5));
  AddEntry(Call("</td></tr></table>", 14, 10, 5));
  const std::string page = Page(true, true);
  EXPECT_EQ(page.find("<img"), std::string::npos);
  // The page itself puts a line break after each row's end, so this run of end tags could come
  // from nowhere but the name.
  EXPECT_EQ(page.find("</td></tr></table>"), std::string::npos);
  const std::string escaped = "&lt;img src=x onerror=alert&gt;";
  // Once among the newest calls, once in each ranking.
  size_t found = 0;
  for (size_t at = page.find(escaped); at != std::string::npos;
       at = page.find(escaped, at + 1)) {
    ++found;
  }
  EXPECT_EQ(found, 3u);
  EXPECT_NE(page.find("<td class=\"name\">&lt;/td&gt;&lt;/tr&gt;&lt;/table"
                      "&gt;</td>"),
            std::string::npos);
}

size_t Count(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos;
       at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

// The height attributes of the bars of one picture, in order.
std::vector<std::string> Bars(const std::string& picture) {
  // Each string holds the x, y, width and height of one bar as written. Hours or days without
  // calls have no bar and so no string here.
  std::vector<std::string> bars;
  const std::string rect = "<rect class=\"bar\" ";
  for (size_t at = picture.find(rect); at != std::string::npos;
       at = picture.find(rect, at + 1)) {
    const size_t end = picture.find("/>", at);
    bars.push_back(picture.substr(at + rect.size(), end - at - rect.size()));
  }
  return bars;
}

// Hours 21, 1 and 0 get 12, 6 and 1 calls, so the lengths are 100, 50 and 111 / 12 = 9, and the y
// values are 118 minus these: 18, 68 and 109.
TEST(WebPage, HourBarsScaleToTheTallestAndShowEveryHourWithACall) {
  StartReport(1, DateOrder::kMonthFirst);
  for (int i = 0; i < 12; ++i) AddEntry(Call("A", 14, 21, 1));
  for (int i = 0; i < 6; ++i) AddEntry(Call("A", 14, 1, 1));
  AddEntry(Call("A", 14, 0, 1));
  // Width 480 is 24 slots of 20 and picks out the hours' picture; the days' picture is 560 wide.
  const std::string hours =
      Between(Page(false, true), "<svg role=\"img\" viewBox=\"0 0 480 ",
              "</svg>");
  // 100 units for the tallest; 1 call in 12 still rounds up to 9.
  EXPECT_EQ(Bars(hours),
            (std::vector<std::string>{
                "x=\"3\" y=\"109\" width=\"14\" height=\"9\"",
                "x=\"23\" y=\"68\" width=\"14\" height=\"50\"",
                "x=\"423\" y=\"18\" width=\"14\" height=\"100\""}));
  // Each bar with a call carries its count just above it.
  EXPECT_NE(hours.find("<text class=\"count\" x=\"10\" y=\"105\">1</text>"),
            std::string::npos);
  EXPECT_NE(hours.find("<text class=\"count\" x=\"30\" y=\"64\">6</text>"),
            std::string::npos);
  EXPECT_NE(hours.find("<text class=\"count\" x=\"430\" y=\"14\">12</text>"),
            std::string::npos);
  // Three hours have calls; the other 21 must have no count label.
  EXPECT_EQ(Count(hours, "class=\"count\""), 3u);
  EXPECT_NE(hours.find("(the tallest bar: 12 calls)</title>"),
            std::string::npos);
  EXPECT_NE(hours.find("00:00: 1, 01:00: 6, 02:00: 0,"), std::string::npos);
  EXPECT_NE(hours.find(", 21:00: 12, 22:00: 0, 23:00: 0</desc>"),
            std::string::npos);
}

// The window ends on the 15th and so starts on the 2nd. One call against 1000 rounds up to 1 unit
// and is raised to 2, hence y = 116; the 15th is slot 13, with its bar at 13 * 40 + 5 = 525.
TEST(WebPage, DayBarsCoverTheFourteenDaysAndATinyCountStillShows) {
  StartReport(1, DateOrder::kDayFirst);
  AddEntry(Call("A", 1, 9, 1));  // 14 days before the 15th: left out
  AddEntry(Call("A", 2, 9, 1));
  for (int i = 0; i < 1000; ++i) AddEntry(Call("A", 15, 9, 1));
  const std::string page = Page(false, true);
  const std::string days =
      Between(page, "<svg role=\"img\" viewBox=\"0 0 560 ", "</svg>");
  EXPECT_EQ(Bars(days), (std::vector<std::string>{
                            "x=\"5\" y=\"116\" width=\"30\" height=\"2\"",
                            "x=\"525\" y=\"18\" width=\"30\" height=\"100\""}));
  EXPECT_NE(days.find("the 14 days to 15/06/1995</title>"), std::string::npos);
  EXPECT_NE(
      days.find("<desc id=\"per-day-text\">02/06/1995: 1, 03/06/1995: 0,"),
      std::string::npos);
  EXPECT_NE(days.find(", 15/06/1995: 1000</desc>"), std::string::npos);
  // Each day labelled with its day and month in the board's order, and
  // its weekday.
  EXPECT_NE(days.find("<text x=\"20\" y=\"134\">02/06</text>"
                      "<text x=\"20\" y=\"148\">Fri</text>"),
            std::string::npos);
  EXPECT_NE(days.find("<text x=\"540\" y=\"134\">15/06</text>"
                      "<text x=\"540\" y=\"148\">Thu</text>"),
            std::string::npos);
  // The table beside it: each day with its machine-readable date.
  EXPECT_NE(page.find("<tr><th scope=\"row\"><time datetime=\"1995-06-15\">"
                      "15/06/1995</time></th><td class=\"n\">1000</td></tr>"),
            std::string::npos);
  // The overall count and the first date still take in the call of the 1st that the picture leaves
  // out: 1 + 1 + 1000 = 1002.
  EXPECT_NE(page.find("1002 calls, <time datetime=\"1995-06-01\">01/06/1995"
                      "</time> to <time datetime=\"1995-06-15\">15/06/1995"
                      "</time>"),
            std::string::npos);
}

TEST(WebPage, OfAnEmptyLogSaysSoWithoutTablesOrPictures) {
  StartReport(10, DateOrder::kMonthFirst);
  const std::string page = Page(true, true);
  // A reverse search from position 0 can match only at the start, so this tests the page's first
  // bytes.
  EXPECT_EQ(page.rfind("<!DOCTYPE html>\n", 0), 0u);
  EXPECT_EQ(page.substr(page.size() - 8), "</html>\n");
  EXPECT_NE(page.find("<p>No calls in the log.</p>"), std::string::npos);
  EXPECT_NE(page.find("<p>0 calls</p>"), std::string::npos);
  EXPECT_NE(page.find("<p>No call with a date.</p>"), std::string::npos);
  EXPECT_NE(page.find("<p>Time online: no call with its logoff</p>"),
            std::string::npos);
  EXPECT_EQ(page.find("<table"), std::string::npos);
  EXPECT_EQ(page.find("<svg"), std::string::npos);
  EXPECT_EQ(page.find("Top callers"), std::string::npos);
}

TEST(WebPage, TitleAndSectionsFollowTheChoice) {
  StartReport(10, DateOrder::kMonthFirst);
  // One call is enough for tables and pictures to be written. Its plain name matters: a name with
  // src= in it would stay in the page as text and be found by the search below.
  AddEntry(Call("A", 14, 9, 1));
  struct Choice {
    bool callers;
    bool statistics;
    const char* title;
  };
  for (const Choice& c : {Choice{true, false, "Last callers"},
                          Choice{false, true, "Call statistics"},
                          Choice{true, true,
                                 "Last callers and call statistics"}}) {
    const std::string page = Page(c.callers, c.statistics);
    // An exact match: a board name would stand before the title, so this holds for a report
    // without one.
    EXPECT_NE(page.find(std::string("<title>") + c.title + "</title>"),
              std::string::npos);
    EXPECT_EQ(page.find("id=\"callers\"") != std::string::npos, c.callers);
    EXPECT_EQ(page.find("id=\"statistics\"") != std::string::npos,
              c.statistics);
    // Nothing that runs or is fetched.
    EXPECT_EQ(page.find("<script"), std::string::npos);
    EXPECT_EQ(page.find("src="), std::string::npos);
    EXPECT_EQ(page.find("href="), std::string::npos);
    EXPECT_EQ(page.find("url("), std::string::npos);
  }
}

}  // namespace
}  // namespace report
