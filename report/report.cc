// The report's state and its two layouts.
#include "report/report.h"

#include "platform/text.h"

namespace report {

namespace {

using Line = platform::Text<kLineChars>;

constexpr uint8_t kNoCaller = 0xFF;
constexpr uint16_t kSlots = 256;  // the callers' hash table
constexpr uint8_t kBarRows = 6;
constexpr uint32_t kMaxCount = 0x7FFFFFFFu;

struct Caller {
  char name[kNameChars];
  uint8_t name_length;
  uint32_t calls;
  uint32_t minutes;
};

struct State {
  DateOrder order = DateOrder::kMonthFirst;
  uint8_t last = kDefaultLast;
  // The newest entries: a ring, `newest` the slot of the latest.
  Entry newest_entries[kMaxLast];
  uint8_t kept = 0;
  uint8_t newest = 0;

  uint32_t calls = 0;
  uint32_t complete_calls = 0;
  uint32_t in_progress = 0;
  uint32_t undated = 0;
  uint32_t skipped_lines = 0;
  uint32_t minutes = 0;
  uint16_t longest = 0;
  bool any_date = false;
  int32_t first_day = 0;
  int32_t last_day = 0;
  // Calls of the 14 days up to last_day: day d in slot d % kDays.
  uint32_t per_day[kDays] = {};
  uint32_t per_hour[24] = {};

  Caller callers[kCallerTableSize];
  uint16_t caller_count = 0;
  uint8_t slots[kSlots];
  uint32_t other_calls = 0;
};

State state;

uint32_t Add(uint32_t a, uint32_t b) {
  return a > kMaxCount - b ? kMaxCount : a + b;
}

uint8_t Hash(const char* name, uint8_t length) {
  uint8_t hash = 0x5A;
  for (uint8_t i = 0; i < length; ++i) {
    hash = static_cast<uint8_t>((hash * 31u) ^ static_cast<uint8_t>(name[i]));
  }
  return hash;
}

bool SameName(const Caller& caller, const Entry& entry) {
  if (caller.name_length != entry.name_length) return false;
  for (uint8_t i = 0; i < entry.name_length; ++i) {
    if (caller.name[i] != entry.name[i]) return false;
  }
  return true;
}

// The caller's row in the table, made when there is room; null when the
// table is full and the caller is not in it.
Caller* FindCaller(const Entry& entry) {
  uint16_t slot = Hash(entry.name, entry.name_length);
  for (;;) {
    const uint8_t index = state.slots[slot];
    if (index == kNoCaller) break;
    if (SameName(state.callers[index], entry)) return &state.callers[index];
    slot = static_cast<uint16_t>((slot + 1) % kSlots);
  }
  if (state.caller_count >= kCallerTableSize) return nullptr;
  Caller& caller = state.callers[state.caller_count];
  for (uint8_t i = 0; i < entry.name_length; ++i) caller.name[i] = entry.name[i];
  caller.name_length = entry.name_length;
  caller.calls = 0;
  caller.minutes = 0;
  state.slots[slot] = static_cast<uint8_t>(state.caller_count++);
  return &caller;
}

void CountDay(int32_t day) {
  if (!state.any_date) {
    state.any_date = true;
    state.first_day = day;
    state.last_day = day;
  }
  if (day < state.first_day) state.first_day = day;
  // A later day moves the window on, emptying the days it passes.
  while (state.last_day < day) {
    ++state.last_day;
    state.per_day[state.last_day % kDays] = 0;
  }
  if (day > state.last_day - kDays) {
    state.per_day[day % kDays] = Add(state.per_day[day % kDays], 1);
  }
}

// ---- Text forms ----------------------------------------------------------

// Counts stop at the largest that a decimal append takes.
void AppendUnsigned(Line& line, uint32_t value) {
  line.AppendDecimal(static_cast<int32_t>(value));
}

void PadTo(Line& line, size_t column) {
  while (line.size() < column) line.Append(' ');
}

// The number right-aligned in `width` columns.
void AppendRight(Line& line, uint32_t value, size_t width) {
  Line digits;
  AppendUnsigned(digits, value);
  for (size_t i = digits.size(); i < width; ++i) line.Append(' ');
  line.Append(digits);
}

void AppendTwo(Line& line, uint32_t value) {
  line.Append(static_cast<char>('0' + value / 10 % 10));
  line.Append(static_cast<char>('0' + value % 10));
}

// The date as the board writes it: MM-DD-YY, or DD/MM/YY day first.
void AppendDate(Line& line, const CallDate& date) {
  if (!date.known) {
    line.Append("--------");
    return;
  }
  const bool day_first = state.order == DateOrder::kDayFirst;
  const char separator = day_first ? '/' : '-';
  AppendTwo(line, day_first ? date.day : date.month);
  line.Append(separator);
  AppendTwo(line, day_first ? date.month : date.day);
  line.Append(separator);
  AppendTwo(line, date.year % 100u);
}

void AppendTime(Line& line, uint8_t hour, uint8_t minute) {
  AppendTwo(line, hour);
  line.Append(':');
  AppendTwo(line, minute);
}

// A character of the log as the report shows it: a control character
// (a caller's name may hold one, and on an ANSI screen ESC would start a
// sequence of its own) becomes '?'; code-page characters stay.
char Shown(char c) {
  const uint8_t byte = static_cast<uint8_t>(c);
  return byte < 0x20 || byte == 0x7F ? '?' : c;
}

void AppendShown(Line& line, const char* text, uint8_t length) {
  for (uint8_t i = 0; i < length; ++i) line.Append(Shown(text[i]));
}


void AppendPlural(Line& line, uint32_t count, const char* one,
                  const char* many) {
  AppendUnsigned(line, count);
  line.Append(' ');
  line.Append(count == 1 ? one : many);
}

// "<count> <noun><rest>" after a "; " when the line holds something
// already; nothing for a count of 0.
void AppendFootnote(Line& line, uint32_t count, const char* one,
                    const char* many, const char* rest) {
  if (count == 0) return;
  if (!line.empty()) line.Append("; ");
  AppendPlural(line, count, one, many);
  line.Append(rest);
}

void Emit(LineSink sink, void* context, LineStyle style, const Line& line) {
  // No line carries blanks at its end.
  size_t length = line.size();
  while (length > 0 && line[length - 1] == ' ') --length;
  sink(context, style, std::string_view(line.data(), length));
}

// A count in five columns: 10,000 and more in thousands ("12k").
void AppendDayCount(Line& line, uint32_t count) {
  if (count < 10000) {
    AppendRight(line, count, 5);
    return;
  }
  Line thousands;
  AppendUnsigned(thousands, count / 1000);
  thousands.Append('k');
  for (size_t i = thousands.size(); i < 5; ++i) line.Append(' ');
  line.Append(thousands);
}

// The callers' table in order: more of the key first, then more of the
// other count, then the name's bytes. The index of the rank-th.
bool Before(const Caller& a, const Caller& b, bool by_calls) {
  const uint32_t a1 = by_calls ? a.calls : a.minutes;
  const uint32_t b1 = by_calls ? b.calls : b.minutes;
  if (a1 != b1) return a1 > b1;
  const uint32_t a2 = by_calls ? a.minutes : a.calls;
  const uint32_t b2 = by_calls ? b.minutes : b.calls;
  if (a2 != b2) return a2 > b2;
  const uint8_t common =
      a.name_length < b.name_length ? a.name_length : b.name_length;
  for (uint8_t i = 0; i < common; ++i) {
    const uint8_t ca = static_cast<uint8_t>(a.name[i]);
    const uint8_t cb = static_cast<uint8_t>(b.name[i]);
    if (ca != cb) return ca < cb;
  }
  return a.name_length < b.name_length;
}

// The top kTopCallers by calls or by minutes, as indexes; the count.
uint8_t TopCallers(bool by_calls, uint16_t (&top)[kTopCallers]) {
  uint8_t count = 0;
  for (uint16_t i = 0; i < state.caller_count; ++i) {
    const Caller& caller = state.callers[i];
    uint8_t at = count;
    while (at > 0 && Before(caller, state.callers[top[at - 1]], by_calls)) {
      --at;
    }
    if (at >= kTopCallers) continue;
    const uint8_t end = count < kTopCallers ? count : kTopCallers - 1;
    for (uint8_t j = end; j > at; --j) top[j] = top[j - 1];
    top[at] = i;
    if (count < kTopCallers) ++count;
  }
  return count;
}

// Rows of the hour's bar: the tallest kBarRows, every hour with a call
// at least one. Large counts are halved together so that the product
// stays in 32 bits.
uint32_t BarHeight(uint32_t count, uint32_t most) {
  if (count == 0) return 0;
  while (most > kMaxCount / kBarRows) {
    count >>= 1;
    most >>= 1;
  }
  const uint32_t height = (count * kBarRows + most - 1) / most;
  return height == 0 ? 1 : height;
}

void AppendCallerColumn(Line& line, uint16_t index, bool by_calls,
                        size_t width) {
  const Caller& caller = state.callers[index];
  const size_t start = line.size();
  AppendShown(line, caller.name, caller.name_length);
  PadTo(line, start + kNameChars);
  AppendRight(line, by_calls ? caller.calls : caller.minutes, width);
}

}  // namespace

Entry MakeEntry(uint8_t node, const LogLine& first, const LogLine* second) {
  Entry entry;
  entry.node = node;
  entry.lead = first.lead;
  entry.code_length = first.code_length;
  for (uint8_t i = 0; i < first.code_length; ++i) entry.code[i] = first.code[i];
  entry.name_length = first.name_length;
  for (uint8_t i = 0; i < first.name_length; ++i) entry.name[i] = first.name[i];
  entry.date = first.date;
  entry.on_hour = first.hour;
  entry.on_minute = first.minute;
  if (second != nullptr) {
    entry.complete = true;
    entry.off_hour = second->hour;
    entry.off_minute = second->minute;
    const int on = first.hour * 60 + first.minute;
    int off = second->hour * 60 + second->minute;
    if (off < on) off += 24 * 60;
    entry.minutes = static_cast<uint16_t>(off - on);
  }
  return entry;
}

void StartReport(uint8_t last, DateOrder order) {
  state.order = order;
  state.last = last < 1 ? 1 : last > kMaxLast ? kMaxLast : last;
  state.kept = 0;
  state.newest = 0;
  state.calls = state.complete_calls = state.in_progress = 0;
  state.undated = state.skipped_lines = state.minutes = 0;
  state.longest = 0;
  state.any_date = false;
  state.first_day = state.last_day = 0;
  for (uint32_t& count : state.per_day) count = 0;
  for (uint32_t& count : state.per_hour) count = 0;
  state.caller_count = 0;
  for (uint8_t& slot : state.slots) slot = kNoCaller;
  state.other_calls = 0;
}

void AddEntry(const Entry& entry) {
  state.newest = static_cast<uint8_t>((state.newest + 1) % state.last);
  state.newest_entries[state.newest] = entry;
  if (state.kept < state.last) ++state.kept;

  state.calls = Add(state.calls, 1);
  state.per_hour[entry.on_hour] = Add(state.per_hour[entry.on_hour], 1);
  if (entry.date.known) {
    CountDay(DayNumber(entry.date));
  } else {
    state.undated = Add(state.undated, 1);
  }
  if (entry.complete) {
    state.complete_calls = Add(state.complete_calls, 1);
    state.minutes = Add(state.minutes, entry.minutes);
    if (entry.minutes > state.longest) state.longest = entry.minutes;
  } else {
    state.in_progress = Add(state.in_progress, 1);
  }
  Caller* caller = FindCaller(entry);
  if (caller != nullptr) {
    caller->calls = Add(caller->calls, 1);
    caller->minutes = Add(caller->minutes, entry.minutes);
  } else {
    state.other_calls = Add(state.other_calls, 1);
  }
}

void CountSkippedLine() { state.skipped_lines = Add(state.skipped_lines, 1); }

void LayOutLastCallers(LineSink sink, void* context) {
  Line line("Last callers");
  Emit(sink, context, LineStyle::kTitle, line);
  // Columns: node 0-3, name 5-29, date 31-38, logon 40-44, logoff
  // 46-50, minutes 52-55, note 57-60.
  line = "Node Name";
  PadTo(line, 31);
  line.Append("Date     On    Off    Min Note");
  Emit(sink, context, LineStyle::kHeading, line);
  line = "---- ";
  for (size_t i = 0; i < kNameChars; ++i) line.Append('-');
  line.Append(" -------- ----- ----- ---- ----");
  Emit(sink, context, LineStyle::kRule, line);
  for (uint8_t i = 0; i < state.kept; ++i) {
    const Entry& entry =
        state.newest_entries[(state.newest + state.last - i) % state.last];
    line.Clear();
    AppendRight(line, entry.node, 4);
    line.Append(' ');
    AppendShown(line, entry.name, entry.name_length);
    PadTo(line, 31);
    AppendDate(line, entry.date);
    line.Append(' ');
    AppendTime(line, entry.on_hour, entry.on_minute);
    line.Append(' ');
    if (entry.complete) {
      AppendTime(line, entry.off_hour, entry.off_minute);
      line.Append(' ');
      AppendRight(line, entry.minutes, 4);
    } else {
      line.Append("--:--    -");
    }
    line.Append(' ');
    line.Append(entry.lead != 0 ? Shown(entry.lead) : ' ');
    line.Append(' ');
    AppendShown(line, entry.code, entry.code_length);
    Emit(sink, context, LineStyle::kRow, line);
  }
  if (state.kept == 0) {
    line = "No calls in the log.";
    Emit(sink, context, LineStyle::kFooter, line);
  }
  line.Clear();
  AppendFootnote(line, state.skipped_lines, "odd line", "odd lines",
                 " skipped");
  if (!line.empty()) Emit(sink, context, LineStyle::kFooter, line);
}

void LayOutStatistics(LineSink sink, void* context) {
  Line line("Call statistics: ");
  AppendPlural(line, state.calls, "call", "calls");
  if (state.any_date) {
    line.Append(", ");
    AppendDate(line, DateOfDay(state.first_day));
    line.Append(" to ");
    AppendDate(line, DateOfDay(state.last_day));
  }
  Emit(sink, context, LineStyle::kTitle, line);

  // Calls per day: the 14 days up to the newest call's date.
  if (state.any_date) {
    line = "Calls per day, the 14 days to ";
    AppendDate(line, DateOfDay(state.last_day));
    Emit(sink, context, LineStyle::kHeading, line);
    line.Clear();
    for (int32_t day = state.last_day - kDays + 1; day <= state.last_day;
         ++day) {
      line.Append("   ");
      AppendTwo(line, DateOfDay(day).day);
    }
    Emit(sink, context, LineStyle::kLabels, line);
    line.Clear();
    for (int32_t day = state.last_day - kDays + 1; day <= state.last_day;
         ++day) {
      AppendDayCount(line, state.per_day[day % kDays]);
    }
    Emit(sink, context, LineStyle::kRow, line);
  } else {
    line = "Calls per day: no call with a date";
    Emit(sink, context, LineStyle::kHeading, line);
  }

  // Calls per hour of the logon, as bars six rows high.
  uint32_t most = 0;
  for (uint32_t count : state.per_hour) {
    if (count > most) most = count;
  }
  line = "Calls per hour of the day";
  if (most > 0) {
    line.Append(" (the tallest bar: ");
    AppendPlural(line, most, "call)", "calls)");
  }
  Emit(sink, context, LineStyle::kHeading, line);
  if (most > 0) {
    for (uint8_t row = kBarRows; row >= 1; --row) {
      line.Clear();
      for (uint8_t hour = 0; hour < 24; ++hour) {
        const uint32_t count = state.per_hour[hour];
        // Every hour with a call shows at least one row.
        const uint32_t height = BarHeight(count, most);
        line.Append(height >= row ? "## " : "   ");
      }
      Emit(sink, context, LineStyle::kBars, line);
    }
    line.Clear();
    for (uint8_t hour = 0; hour < 24; ++hour) {
      AppendTwo(line, hour);
      line.Append(' ');
    }
    Emit(sink, context, LineStyle::kLabels, line);
  }

  line = "Time online: ";
  if (state.complete_calls > 0) {
    line.Append("average ");
    AppendUnsigned(line, (state.minutes + state.complete_calls / 2) /
                             state.complete_calls);
    line.Append(" min over ");
    AppendPlural(line, state.complete_calls, "call", "calls");
    line.Append(", longest ");
    AppendUnsigned(line, state.longest);
    line.Append(" min");
  } else {
    line.Append("no call with its logoff");
  }
  Emit(sink, context, LineStyle::kRow, line);

  uint16_t by_calls[kTopCallers];
  uint16_t by_minutes[kTopCallers];
  const uint8_t count = TopCallers(true, by_calls);
  TopCallers(false, by_minutes);
  if (count > 0) {
    line = "Most calls";
    PadTo(line, kNameChars + 8 + 3);
    line.Append("Most time online (min)");
    Emit(sink, context, LineStyle::kHeading, line);
  }
  for (uint8_t i = 0; i < count; ++i) {
    line.Clear();
    AppendCallerColumn(line, by_calls[i], true, 8);
    line.Append("   ");
    AppendCallerColumn(line, by_minutes[i], false, 9);
    Emit(sink, context, LineStyle::kRow, line);
  }

  // The footers: what was left out or counted apart.
  line.Clear();
  AppendFootnote(line, state.in_progress, "call", "calls",
                 " in progress or without a logoff");
  AppendFootnote(line, state.undated, "call", "calls", " without a date");
  if (!line.empty()) Emit(sink, context, LineStyle::kFooter, line);
  line.Clear();
  AppendFootnote(line, state.skipped_lines, "odd line", "odd lines",
                 " skipped");
  AppendFootnote(line, state.other_calls, "call", "calls",
                 " by others (past 200 callers)");
  static_assert(kCallerTableSize == 200, "the footer names the table size");
  if (!line.empty()) Emit(sink, context, LineStyle::kFooter, line);
}

}  // namespace report
