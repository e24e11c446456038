// The web page of the report.
#include "report/html.h"

#include <cstdint>

#include "report/cp437.h"

namespace report {

namespace {

// Light by default, dark where the reader asks for it, plain for print.
// Narrow screens get tighter cells and a smaller table font, so that the
// callers' seven columns fit a phone's width; long names wrap.
constexpr std::string_view kStyle =
    ":root{color-scheme:light dark;--fg:#1c2024;--bg:#fbfbfa;"
    "--muted:#596170;--rule:#d3d8de;--head:#edf0f4;--bar:#2e6bb3}\n"
    "@media (prefers-color-scheme:dark){:root{--fg:#e4e7eb;--bg:#15181c;"
    "--muted:#a4acb8;--rule:#3b4149;--head:#22272e;--bar:#72a9ea}}\n"
    "*{box-sizing:border-box}\n"
    "body{margin:0;padding:1rem;background:var(--bg);color:var(--fg);"
    "font:1rem/1.45 system-ui,sans-serif}\n"
    "main{max-width:62rem;margin:0 auto}\n"
    "h1{font-size:1.6rem;margin:0 0 1rem}\n"
    "h2{font-size:1.3rem;margin:2rem 0 .6rem;"
    "border-bottom:1px solid var(--rule)}\n"
    "h3{font-size:1.05rem;margin:1.6rem 0 .5rem}\n"
    "p{margin:.4rem 0}\n"
    ".note{color:var(--muted);font-size:.9rem}\n"
    "table{border-collapse:collapse;font-variant-numeric:tabular-nums}\n"
    "caption{text-align:left;color:var(--muted);font-size:.9rem;"
    "padding-bottom:.3rem}\n"
    "th,td{padding:.2rem .55rem;text-align:left;vertical-align:top;"
    "border-bottom:1px solid var(--rule)}\n"
    "thead th{background:var(--head)}\n"
    "th[scope=row]{font-weight:normal}\n"
    ".n{text-align:right}\n"
    "td,th{white-space:nowrap}\n"
    ".name{white-space:normal;overflow-wrap:anywhere}\n"
    ".calls{width:100%}\n"
    ".chart,.pair{display:flex;flex-wrap:wrap;gap:1rem 2rem;"
    "align-items:flex-start}\n"
    ".chart svg{flex:1 1 18rem;min-width:0;max-width:40rem;height:auto}\n"
    ".chart table{font-size:.85rem}\n"
    ".chart th,.chart td{padding:.05rem .5rem}\n"
    ".bar{fill:var(--bar)}\n"
    ".axis{stroke:var(--muted);stroke-width:1}\n"
    "svg text{fill:var(--muted);font:12px system-ui,sans-serif;"
    "text-anchor:middle}\n"
    "svg text.count{font-size:9px}\n"
    "@media (max-width:32rem){body{padding:.5rem}"
    "th,td{padding:.15rem .25rem}table{font-size:.8rem}"
    ".calls{font-size:.72rem}.calls th,.calls td{padding:.1rem .18rem}}\n"
    "@media print{:root{--fg:#000;--bg:#fff;--muted:#333;--rule:#999;"
    "--head:#fff;--bar:#555}body{padding:0;font-size:10pt}"
    "main{max-width:none}table,figure,.chart,tr{break-inside:avoid}"
    "h2,h3{break-after:avoid}}\n";

// The bars' drawing, in the pictures' own units.
constexpr uint32_t kBarTop = 18;
constexpr uint32_t kBarSpan = 100;  // the tallest bar
// 118 units down. SVG's y grows downward, so a bar of length n begins at y = 118 - n and the
// tallest at kBarTop, which leaves 18 units above it for its count.
constexpr uint32_t kBaseline = kBarTop + kBarSpan;
constexpr uint32_t kPictureHeight = kBaseline + 36;  // two label lines
constexpr uint32_t kDaySlot = 40;  // room for "06-14" under the bar
constexpr uint32_t kHourSlot = 20;

// Where the page being written goes. Both members stay null until WriteWebPage fills them, which
// it does before its first Put.
struct Page {
  ByteSink Sink = nullptr;
  void* Context = nullptr;
};

// One destination shared by the helpers below, which spares them a sink parameter. It also means
// one page at a time: a second WriteWebPage begun before the first ends would draw the rest of the
// first page to its own sink.
Page page;

// Passes bytes on as they are, so markup stays markup. Text that comes from a log goes through
// PutText instead.
void Put(std::string_view bytes) { page.Sink(page.Context, bytes); }

// Fills digits from the back, lowest digit first: 154 lands in places 7 to 9 and the view starts
// at 10 - 3. Ten places hold the largest uint32_t, 4294967295, and the do loop runs once even for
// 0, which gives "0".
void PutNumber(uint32_t value) {
  char digits[10];
  size_t count = 0;
  do {
    digits[sizeof digits - 1 - count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  Put(std::string_view(digits + sizeof digits - count, count));
}

// Two digits with a leading zero: 5 gives "05". Hundreds are dropped (123 gives "23"), so values
// are expected below 100.
void PutTwo(uint32_t value) {
  const char digits[2] = {static_cast<char>('0' + value / 10 % 10),
                          static_cast<char>('0' + value % 10)};
  Put(std::string_view(digits, 2));
}

void PutText(const char* bytes, size_t length) {
  WriteHtmlText(bytes, length, page.Sink, page.Context);
}

// 0 takes the plural, as in "0 calls". The words may carry punctuation that must follow them, as
// PutPerHour's do with a closing parenthesis.
void PutPlural(uint32_t count, std::string_view one, std::string_view many) {
  PutNumber(count);
  Put(" ");
  Put(count == 1 ? one : many);
}

// The date as the board writes it, with the year's four digits.
void PutBoardDate(const CallDate& date) {
  char text[kLongDateChars];
  ShowLongDate(date, text);
  Put(std::string_view(text, kLongDateChars));
}

// Indexed by Weekday's result, so Sunday must stay at 0 and the order must not change.
constexpr std::string_view kWeekdays[] = {"Sun", "Mon", "Tue", "Wed",
                                          "Thu", "Fri", "Sat"};

// A day's label under its bar: its month and day in the board's order.
void PutDayLabel(const CallDate& date) {
  char text[kDateChars];
  ShowDate(date, text);
  Put(std::string_view(text, 5));
}

// A known date also as a machine-readable date.
void PutDate(const CallDate& date) {
  if (!date.Known) {
    PutBoardDate(date);
    return;
  }
  Put("<time datetime=\"");
  // The machine-readable date is year, month, day whatever the board's order: 1995-06-15 beside a
  // shown 15/06/1995. PutNumber does not pad, so the form depends on a year of four digits.
  PutNumber(date.Year);
  Put("-");
  PutTwo(date.Month);
  Put("-");
  PutTwo(date.Day);
  Put("\">");
  PutBoardDate(date);
  Put("</time>");
}

void PutClock(uint8_t hour, uint8_t minute) {
  PutTwo(hour);
  Put(":");
  PutTwo(minute);
}

// An hour of the day as a span: "21:00-21:59".
void PutHourSpan(uint8_t hour) {
  PutTwo(hour);
  Put(":00\xE2\x80\x93");  // en dash
  PutTwo(hour);
  Put(":59");
}

// ---- The newest callers ---------------------------------------------------

void PutCallerRow(const Entry& entry) {
  // The cells must keep the order of the header row in PutLastCallers: call, node, name, date, on,
  // off, minutes, note.
  Put("<tr><td class=\"n\">");
  PutNumber(entry.Number);
  Put("</td><td class=\"n\">");
  PutNumber(entry.Node);
  Put("</td><td class=\"name\">");
  PutText(entry.Name, entry.NameLength);
  Put("</td><td>");
  PutDate(entry.Date);
  Put("</td><td>");
  PutClock(entry.OnHour, entry.OnMinute);
  Put("</td><td>");
  // Both branches finish the Off cell and fill the Min cell, which the line after them closes; a
  // branch with fewer cells would shift the note under the wrong heading.
  if (entry.Complete) {
    PutClock(entry.OffHour, entry.OffMinute);
    Put("</td><td class=\"n\">");
    PutNumber(entry.Minutes);
  } else {
    Put("--:--</td><td class=\"n\">-");
  }
  Put("</td><td>");
  // A zero Lead means there is none. Otherwise it is escaped like other log text and set off by a
  // space: Lead 'A' and code "14" show as "A 14".
  if (entry.Lead != 0) {
    PutText(&entry.Lead, 1);
    Put(" ");
  }
  PutText(entry.Code, entry.CodeLength);
  Put("</td></tr>\n");
}

// The notes below the table, as the text form's footer says them.
void PutCallsNote(const Totals& totals, const ReportFacts& facts) {
  // Says whether the paragraph is open. The first note to appear opens it, a later one adds "; ",
  // and it is closed only if it was opened: 3 calls and 1 odd line give "3 calls in the logs; 1
  // odd line skipped".
  bool any = false;
  if (totals.Calls > 0) {
    Put("<p class=\"note\">");
    PutPlural(totals.Calls, "call", "calls");
    Put(" in the logs");
    if (facts.BoardLength > 0 && facts.Now.Known) {
      Put(", ");
      PutNumber(facts.CallsToday);
      Put(" today");
    }
    any = true;
  }
  if (totals.SkippedLines > 0) {
    Put(any ? "; " : "<p class=\"note\">");
    PutPlural(totals.SkippedLines, "odd line", "odd lines");
    Put(" skipped");
    any = true;
  }
  if (any) Put("</p>\n");
}

// With no call kept, a sentence replaces the table, but the heading and the note are still
// written, so skipped lines are reported even then.
void PutLastCallers(const Totals& totals) {
  Put("<section aria-labelledby=\"callers\">\n"
      "<h2 id=\"callers\">Last callers</h2>\n");
  const uint8_t kept = NewestCount();
  if (kept == 0) {
    Put("<p>No calls in the log.</p>\n");
  } else {
    Put("<table class=\"calls\">\n<caption>");
    if (kept == 1) {
      Put("The newest call");
    } else {
      Put("The newest ");
      PutNumber(kept);
      Put(" calls, newest first");
    }
    Put("</caption>\n<thead><tr><th scope=\"col\" class=\"n\">Call</th>"
        "<th scope=\"col\" class=\"n\">Node</th>"
        "<th scope=\"col\">Name</th><th scope=\"col\">Date</th>"
        "<th scope=\"col\">On</th><th scope=\"col\">Off</th>"
        "<th scope=\"col\" class=\"n\">Min</th>"
        "<th scope=\"col\">Note</th></tr></thead>\n<tbody>\n");
    for (uint8_t i = 0; i < kept; ++i) PutCallerRow(NewestEntry(i));
    Put("</tbody>\n</table>\n");
  }
  ReportFacts facts;
  GetReportFacts(&facts);
  PutCallsNote(totals, facts);
  Put("</section>\n");
}

// ---- The pictures ---------------------------------------------------------

// A bar's height for a count against the largest: every count above 0
// shows, however small.
uint32_t BarLength(uint32_t count, uint32_t most) {
  // Rounds count * 100 / most up, in whole numbers: 6 of 12 gives 50, 1 of 12 gives 111 / 12 = 9,
  // and the largest count gives exactly 100. The test of most also keeps a zero out of the
  // division.
  if (count == 0 || most == 0) return 0;
  // Widened before the multiplication, since a count above 42,949,672 times 100 would overflow 32
  // bits.
  const uint64_t length =
      (static_cast<uint64_t>(count) * kBarSpan + most - 1) / most;
  // 1 of 1000 rounds up to 1 unit and is raised to 2, so that it can still be seen.
  return length < 2 ? 2 : static_cast<uint32_t>(length);
}

// A count in little room: 10,000 and more in thousands ("12k").
void PutShortCount(uint32_t count) {
  if (count < 10000) {
    PutNumber(count);
    return;
  }
  // Cuts rather than rounds: 12,999 becomes "12k".
  PutNumber(count / 1000);
  Put("k");
}

uint32_t Most(const uint32_t* counts, size_t size) {
  uint32_t most = 0;
  for (size_t i = 0; i < size; ++i) {
    if (counts[i] > most) most = counts[i];
  }
  return most;
}

// The opening of a picture, its title and its text equivalent (written
// by the caller, then closed with PutPictureBody).
void PutPictureHead(std::string_view id, uint32_t width) {
  // Stops inside the open title: the caller writes the title's words, closes it and then writes
  // the description, whose id must be this id plus "-text", because the picture refers to it by
  // that name. The viewBox repeats width and height, so the stylesheet can scale the picture
  // without distorting it.
  Put("<svg role=\"img\" viewBox=\"0 0 ");
  PutNumber(width);
  Put(" ");
  PutNumber(kPictureHeight);
  Put("\" width=\"");
  PutNumber(width);
  Put("\" height=\"");
  PutNumber(kPictureHeight);
  Put("\" aria-labelledby=\"");
  Put(id);
  Put("-title\" aria-describedby=\"");
  Put(id);
  Put("-text\">\n<title id=\"");
  Put(id);
  Put("-title\">");
}

// y is the bar's upper edge: for 6 calls against 12 the length is 50 and y is 118 - 50 = 68. A
// count of 0 writes no element.
void PutBar(uint32_t x, uint32_t width, uint32_t count, uint32_t most) {
  const uint32_t length = BarLength(count, most);
  if (length == 0) return;
  Put("<rect class=\"bar\" x=\"");
  PutNumber(x);
  Put("\" y=\"");
  PutNumber(kBaseline - length);
  Put("\" width=\"");
  PutNumber(width);
  Put("\" height=\"");
  PutNumber(length);
  Put("\"/>\n");
}

// Leaves the text element open for the caller to fill and close. x is the middle of the words,
// since the stylesheet centres picture text, and y is the line they stand on.
void PutLabel(uint32_t x, uint32_t y) {
  Put("<text x=\"");
  PutNumber(x);
  Put("\" y=\"");
  PutNumber(y);
  Put("\">");
}

void PutAxis(uint32_t width) {
  Put("<line class=\"axis\" x1=\"0\" y1=\"");
  PutNumber(kBaseline);
  Put("\" x2=\"");
  PutNumber(width);
  Put("\" y2=\"");
  PutNumber(kBaseline);
  Put("\"/>\n");
}

// Writes the same counts as the picture's description, as bars and as a table, so the figures can
// be read without the drawing. With no dated call it stops after a sentence, before Days and
// LastDate are read.
void PutPerDay(const Totals& totals) {
  Put("<h3 id=\"per-day\">Calls per day</h3>\n");
  if (!totals.AnyDate) {
    Put("<p>No call with a date.</p>\n");
    return;
  }
  const uint32_t most = Most(totals.PerDay, kDays);
  const uint32_t width = kDaySlot * kDays;
  Put("<div class=\"chart\">\n");
  PutPictureHead("per-day", width);
  Put("Calls per day, the 14 days to ");
  PutBoardDate(totals.LastDate);
  Put("</title>\n<desc id=\"per-day-text\">");
  for (uint8_t i = 0; i < kDays; ++i) {
    if (i > 0) Put(", ");
    PutBoardDate(totals.Days[i]);
    Put(": ");
    PutNumber(totals.PerDay[i]);
  }
  Put("</desc>\n");
  PutAxis(width);
  for (uint8_t i = 0; i < kDays; ++i) {
    const uint32_t x = i * kDaySlot;
    const uint32_t count = totals.PerDay[i];
    // A 30-unit bar centred in its 40-unit slot. The last day, i = 13, has x = 520 and its bar
    // starts at 525.
    PutBar(x + 5, kDaySlot - 10, count, most);
    if (count > 0) {
      // 4 units above the bar's top. Over the tallest bar that is 118 - 100 - 4 = 14, inside the
      // 18 units kept free above the bars.
      PutLabel(x + kDaySlot / 2, kBaseline - BarLength(count, most) - 4);
      PutShortCount(count);
      Put("</text>");
    }
    PutLabel(x + kDaySlot / 2, kBaseline + 16);
    PutDayLabel(totals.Days[i]);
    Put("</text>");
    PutLabel(x + kDaySlot / 2, kBaseline + 30);
    Put(kWeekdays[Weekday(totals.Days[i])]);
    Put("</text>\n");
  }
  Put("</svg>\n<table>\n<caption>Calls per day</caption>\n"
      "<thead><tr><th scope=\"col\">Date</th>"
      "<th scope=\"col\" class=\"n\">Calls</th></tr></thead>\n<tbody>\n");
  for (uint8_t i = 0; i < kDays; ++i) {
    Put("<tr><th scope=\"row\">");
    PutDate(totals.Days[i]);
    Put("</th><td class=\"n\">");
    PutNumber(totals.PerDay[i]);
    Put("</td></tr>\n");
  }
  Put("</tbody>\n</table>\n</div>\n");
}

void PutPerHour(const Totals& totals) {
  Put("<h3 id=\"per-hour\">Calls per hour of the day</h3>\n");
  const uint32_t most = Most(totals.PerHour, 24);
  // The largest count, not AnyDate as in PutPerDay, decides here whether there is anything to
  // draw.
  if (most == 0) {
    Put("<p>No calls.</p>\n");
    return;
  }
  const uint32_t width = kHourSlot * 24;
  Put("<div class=\"chart\">\n");
  PutPictureHead("per-hour", width);
  Put("Calls per hour of the logon (the tallest bar: ");
  PutPlural(most, "call)", "calls)");
  Put("</title>\n<desc id=\"per-hour-text\">");
  for (uint8_t hour = 0; hour < 24; ++hour) {
    if (hour > 0) Put(", ");
    PutTwo(hour);
    Put(":00: ");
    PutNumber(totals.PerHour[hour]);
  }
  Put("</desc>\n");
  PutAxis(width);
  for (uint8_t hour = 0; hour < 24; ++hour) {
    const uint32_t count = totals.PerHour[hour];
    PutBar(hour * kHourSlot + 3, kHourSlot - 6, count, most);
    if (count > 0) {
      // Written out rather than with PutLabel because it needs the count class, whose 9px type
      // suits the narrower 20-unit slot.
      Put("<text class=\"count\" x=\"");
      PutNumber(hour * kHourSlot + kHourSlot / 2);
      Put("\" y=\"");
      PutNumber(kBaseline - BarLength(count, most) - 4);
      Put("\">");
      PutShortCount(count);
      Put("</text>\n");
    }
  }
  // Every third hour is labelled: 24 labels would not fit a phone.
  for (uint8_t hour = 0; hour < 24; hour += 3) {
    PutLabel(hour * kHourSlot + kHourSlot / 2, kBaseline + 16);
    PutTwo(hour);
    Put("</text>\n");
  }
  Put("</svg>\n<table>\n<caption>Calls per hour of the logon</caption>\n"
      "<thead><tr><th scope=\"col\">Hour</th>"
      "<th scope=\"col\" class=\"n\">Calls</th></tr></thead>\n<tbody>\n");
  for (uint8_t hour = 0; hour < 24; ++hour) {
    Put("<tr><th scope=\"row\">");
    PutHourSpan(hour);
    Put("</th><td class=\"n\">");
    PutNumber(totals.PerHour[hour]);
    Put("</td></tr>\n");
  }
  Put("</tbody>\n</table>\n</div>\n");
}

// ---- The rest of the statistics -------------------------------------------

void PutRanking(bool by_calls) {
  // by_calls picks the ranking and also the caption, the last heading and the value shown, so
  // these have to change together. Entries from count on are not read.
  RankedCaller ranked[kTopCallers];
  const uint8_t count = RankCallers(by_calls, ranked);
  Put(by_calls ? "<table>\n<caption>Most calls</caption>\n"
               : "<table>\n<caption>Most time online</caption>\n");
  Put("<thead><tr><th scope=\"col\" class=\"n\">Rank</th>"
      "<th scope=\"col\">Name</th><th scope=\"col\" class=\"n\">");
  Put(by_calls ? "Calls" : "Minutes");
  Put("</th></tr></thead>\n<tbody>\n");
  for (uint8_t i = 0; i < count; ++i) {
    Put("<tr><td class=\"n\">");
    PutNumber(i + 1u);
    Put("</td><td class=\"name\">");
    PutText(ranked[i].Name, ranked[i].NameLength);
    Put("</td><td class=\"n\">");
    PutNumber(by_calls ? ranked[i].Calls : ranked[i].Minutes);
    Put("</td></tr>\n");
  }
  Put("</tbody>\n</table>\n");
}

// "; " between two notes of one line.
void PutNote(bool* any, uint32_t count, std::string_view one,
             std::string_view many, std::string_view rest) {
  // A count of 0 writes nothing and leaves *any alone, so the next note still knows whether it is
  // the first. The caller starts the flag at false and closes the paragraph if it ends up true.
  if (count == 0) return;
  Put(*any ? "; " : "<p class=\"note\">");
  *any = true;
  PutPlural(count, one, many);
  Put(rest);
}

void PutStatistics(const Totals& totals) {
  Put("<section aria-labelledby=\"statistics\">\n"
      "<h2 id=\"statistics\">Call statistics</h2>\n<p>");
  PutPlural(totals.Calls, "call", "calls");
  if (totals.AnyDate) {
    Put(", ");
    PutDate(totals.FirstDate);
    Put(" to ");
    PutDate(totals.LastDate);
  }
  Put("</p>\n<p>Time online: ");
  if (totals.CompleteCalls > 0) {
    Put("average ");
    PutNumber(totals.AverageMinutes);
    Put(" min over ");
    PutPlural(totals.CompleteCalls, "call", "calls");
    Put(", longest ");
    PutNumber(totals.Longest);
    Put(" min");
  } else {
    Put("no call with its logoff");
  }
  Put("</p>\n");
  PutPerDay(totals);
  PutPerHour(totals);
  // This ranking just answers whether there is a caller to list; PutRanking ranks again for each
  // table, in that table's order.
  RankedCaller ranked[kTopCallers];
  if (RankCallers(true, ranked) > 0) {
    Put("<h3 id=\"top\">Top callers</h3>\n<div class=\"pair\">\n");
    PutRanking(true);
    PutRanking(false);
    Put("</div>\n");
  }
  bool any = false;
  PutNote(&any, totals.InProgress, "call", "calls",
          " in progress or without a logoff");
  PutNote(&any, totals.Undated, "call", "calls", " without a date");
  if (any) Put("</p>\n");
  // The first paragraph, if there was one, is closed by now, so the next note has to open its own.
  any = false;
  PutNote(&any, totals.SkippedLines, "odd line", "odd lines", " skipped");
  // The note spells out 200 in its text. If the table's size changes, the build stops here until
  // the words are changed too.
  static_assert(kCallerTableSize == 200, "the note names the table size");
  PutNote(&any, totals.OtherCalls, "call", "calls",
          " by others (past 200 callers)");
  if (any) Put("</p>\n");
  Put("</section>\n");
}

}  // namespace

// Makes one sink call per byte and takes the sink as a parameter instead of using page, so it also
// works while no page is being written.
void WriteHtmlText(const char* bytes, size_t length, ByteSink sink,
                   void* context) {
  for (size_t i = 0; i < length; ++i) {
    // ShownChar comes first, so the switch and the code page lookup see the character to be shown
    // and not a raw control byte: an escape byte comes out as '?'.
    const char c = ShownChar(bytes[i]);
    switch (c) {
      case '<':
        sink(context, "&lt;");
        break;
      case '>':
        sink(context, "&gt;");
        break;
      case '&':
        sink(context, "&amp;");
        break;
      case '"':
        sink(context, "&quot;");
        break;
      case '\'':
        sink(context, "&#39;");
        break;
      default:
        // The cast gives the byte's value from 80h up even where char is signed: 81h becomes C3h
        // BCh, the UTF-8 form of U+00FC.
        sink(context, Cp437Utf8(static_cast<unsigned char>(c)));
    }
  }
}

// Sets the destination, writes the head, then the chosen sections. Output is streamed in page
// order, so the board's facts are fetched before the title needs them. The totals are fetched
// once, so both sections show the same figures.
void WriteWebPage(bool callers, bool statistics, ByteSink sink,
                  void* context) {
  page.Sink = sink;
  page.Context = context;
  const std::string_view title =
      callers && statistics ? "Last callers and call statistics"
      : statistics          ? "Call statistics"
                            : "Last callers";
  Put("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n"
      "<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, "
      "initial-scale=1\">\n"
      "<meta name=\"color-scheme\" content=\"light dark\">\n"
      // Nothing but the page's own style is ever loaded or run.
      "<meta http-equiv=\"Content-Security-Policy\" "
      "content=\"default-src 'none'; style-src 'unsafe-inline'\">\n"
      "<meta name=\"generator\" content=\"stamp-report\">\n<title>");
  ReportFacts facts;
  GetReportFacts(&facts);
  // With the board's name: the name heads the page, with the time the
  // page was made.
  const bool named = facts.BoardLength > 0;
  if (named) {
    PutText(facts.Board, facts.BoardLength);
    Put(": ");
  }
  Put(title);
  Put("</title>\n<style>\n");
  Put(kStyle);
  Put("</style>\n</head>\n<body>\n<main>\n<h1>");
  if (named) {
    PutText(facts.Board, facts.BoardLength);
  } else {
    Put(title);
  }
  Put("</h1>\n");
  // Without a name the heading already shows the title, so this line, which repeats it, is for
  // named pages. It also needs a known clock.
  if (named && facts.Now.Known) {
    Put("<p class=\"note\">");
    Put(title);
    Put(", updated ");
    PutDate(facts.Now.Date);
    Put(" ");
    PutClock(facts.Now.Hour, facts.Now.Minute);
    Put("</p>\n");
  }
  Totals totals;
  GetTotals(&totals);
  if (callers) PutLastCallers(totals);
  if (statistics) PutStatistics(totals);
  Put("</main>\n</body>\n</html>\n");
}

}  // namespace report
