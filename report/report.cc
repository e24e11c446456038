// The report's state and its two layouts.
#include "report/report.h"

#include <cstring>

#include "platform/text.h"

namespace report {

namespace {

using Line = platform::Text<kLineChars>;

constexpr uint8_t kNoCaller = 0xFF;
// The callers' hash table: a power of two, at least five times the
// callers it holds, so that a lookup of a caller who is not in a full
// table ends after one or two probes.
constexpr uint16_t kSlots = 1024;
static_assert((kSlots & (kSlots - 1)) == 0, "kSlots is a power of two");
static_assert(kSlots >= 5 * kCallerTableSize, "kSlots leaves room");
constexpr uint8_t kBarRows = 6;
constexpr uint32_t kMaxCount = 0x7FFFFFFFu;

struct Caller {
  char Name[kNameChars];
  uint8_t NameLength;
  uint16_t Hash;  // of the name: compared before the name is
  uint32_t Calls;
  uint32_t Minutes;
};

struct State {
  DateOrder Order = DateOrder::kMonthFirst;
  uint8_t Last = kDefaultLast;
  // The newest entries: a ring, `Newest` the slot of the latest.
  Entry NewestEntries[kMaxLast];
  uint8_t Kept = 0;
  uint8_t Newest = 0;

  uint32_t Calls = 0;
  uint32_t CompleteCalls = 0;
  uint32_t InProgress = 0;
  uint32_t Undated = 0;
  uint32_t SkippedLines = 0;
  uint32_t Minutes = 0;
  uint16_t Longest = 0;
  bool AnyDate = false;
  int32_t FirstDay = 0;
  int32_t LastDay = 0;
  // Calls of the 14 days up to last_day: day d in slot d % kDays.
  uint32_t PerDay[kDays] = {};
  uint32_t PerHour[24] = {};
  // The date of the last dated call counted, and its day number.
  CallDate CountedDate;
  int32_t CountedDay = 0;

  // Besides the logs: the board, the time of the report, today's calls.
  platform::Text<kBoardChars> Board;
  ReportTime Now;
  uint8_t Nodes = 0;
  uint32_t CallsToday = 0;

  Caller Callers[kCallerTableSize];
  uint16_t CallerCount = 0;
  uint8_t Slots[kSlots];
  uint32_t OtherCalls = 0;
};

State state;

uint32_t Add(uint32_t a, uint32_t b) {
  return a > kMaxCount - b ? kMaxCount : a + b;
}

// Two bytes of the name as one 16-bit number.
uint16_t Pair(const char* bytes) {
  return static_cast<uint16_t>(static_cast<uint8_t>(bytes[0]) |
                               static_cast<uint8_t>(bytes[1]) << 8);
}

// A 16-bit multiplicative hash of the name (16-bit products, cheap on
// a DOS machine too), two bytes at a time in two lanes, so that the two
// chains of products overlap; the high bits are folded in at the end
// since only the low bits pick a slot.
uint16_t Hash(const char* name, uint8_t length) {
  uint16_t first = 0x9DC5;
  uint16_t second = static_cast<uint16_t>(0x2F1B ^ length);
  uint8_t i = 0;
  for (; i + 3 < length; i = static_cast<uint8_t>(i + 4)) {
    first = static_cast<uint16_t>((first ^ Pair(name + i)) * 0x6F4Du);
    second = static_cast<uint16_t>((second ^ Pair(name + i + 2)) * 0x5BD1u);
  }
  for (; i < length; ++i) {
    first = static_cast<uint16_t>((first ^ static_cast<uint8_t>(name[i])) *
                                  0x6F4Du);
  }
  const uint16_t hash = static_cast<uint16_t>(first ^ (second * 0x0301u));
  return static_cast<uint16_t>(hash ^ (hash >> 9));
}

bool SameName(const Caller& caller, const Entry& entry, uint16_t hash) {
  return caller.Hash == hash && caller.NameLength == entry.NameLength &&
         std::memcmp(caller.Name, entry.Name, entry.NameLength) == 0;
}

// The caller's row in the table, made when there is room; null when the
// table is full and the caller is not in it.
Caller* FindCaller(const Entry& entry) {
  const uint16_t hash = Hash(entry.Name, entry.NameLength);
  uint16_t slot = static_cast<uint16_t>(hash & (kSlots - 1));
  for (;;) {
    const uint8_t index = state.Slots[slot];
    if (index == kNoCaller) break;
    Caller& caller = state.Callers[index];
    if (SameName(caller, entry, hash)) return &caller;
    slot = static_cast<uint16_t>((slot + 1) & (kSlots - 1));
  }
  if (state.CallerCount >= kCallerTableSize) return nullptr;
  Caller& caller = state.Callers[state.CallerCount];
  std::memcpy(caller.Name, entry.Name, entry.NameLength);
  caller.NameLength = entry.NameLength;
  caller.Hash = hash;
  caller.Calls = 0;
  caller.Minutes = 0;
  state.Slots[slot] = static_cast<uint8_t>(state.CallerCount++);
  return &caller;
}

bool SameDay(const CallDate& a, const CallDate& b) {
  return a.Known == b.Known && a.Year == b.Year && a.Month == b.Month &&
         a.Day == b.Day;
}

void CountDay(int32_t day) {
  if (!state.AnyDate) {
    state.AnyDate = true;
    state.FirstDay = day;
    state.LastDay = day;
  }
  if (day < state.FirstDay) state.FirstDay = day;
  // A later day moves the window on, emptying the days it passes.
  while (state.LastDay < day) {
    ++state.LastDay;
    state.PerDay[state.LastDay % kDays] = 0;
  }
  if (day > state.LastDay - kDays) {
    state.PerDay[day % kDays] = Add(state.PerDay[day % kDays], 1);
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

// The date as the board writes it: MM-DD-YY, or DD/MM/YY day first; with
// the four digits of the year when `long_year`.
void AppendDate(Line& line, const CallDate& date, bool long_year = false) {
  if (!date.Known) {
    line.Append(long_year ? "----------" : "--------");
    return;
  }
  const bool day_first = state.Order == DateOrder::kDayFirst;
  const char separator = day_first ? '/' : '-';
  AppendTwo(line, day_first ? date.Day : date.Month);
  line.Append(separator);
  AppendTwo(line, day_first ? date.Month : date.Day);
  line.Append(separator);
  if (long_year) AppendTwo(line, date.Year / 100u);
  AppendTwo(line, date.Year % 100u);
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

// The note as the last callers show it: its lead, a blank, its code.
void AppendNote(Line& line, const Entry& entry) {
  line.Append(entry.Lead != 0 ? Shown(entry.Lead) : ' ');
  line.Append(' ');
  AppendShown(line, entry.Code, entry.CodeLength);
}

// The board's name and the time of the report, when a name is given.
void EmitBoard(LineSink sink, void* context) {
  if (state.Board.empty()) return;
  Line line;
  AppendShown(line, state.Board.data(),
              static_cast<uint8_t>(state.Board.size()));
  if (state.Now.Known) {
    line.Append(", ");
    AppendDate(line, state.Now.Date);
    line.Append(' ');
    AppendTime(line, state.Now.Hour, state.Now.Minute);
  }
  Emit(sink, context, LineStyle::kBoard, line);
}

// The callers' table in order: more of the key first, then more of the
// other count, then the name's bytes. The index of the rank-th.
bool Before(const Caller& a, const Caller& b, bool by_calls) {
  const uint32_t a1 = by_calls ? a.Calls : a.Minutes;
  const uint32_t b1 = by_calls ? b.Calls : b.Minutes;
  if (a1 != b1) return a1 > b1;
  const uint32_t a2 = by_calls ? a.Minutes : a.Calls;
  const uint32_t b2 = by_calls ? b.Minutes : b.Calls;
  if (a2 != b2) return a2 > b2;
  const uint8_t common =
      a.NameLength < b.NameLength ? a.NameLength : b.NameLength;
  for (uint8_t i = 0; i < common; ++i) {
    const uint8_t ca = static_cast<uint8_t>(a.Name[i]);
    const uint8_t cb = static_cast<uint8_t>(b.Name[i]);
    if (ca != cb) return ca < cb;
  }
  return a.NameLength < b.NameLength;
}

// The top kTopCallers by calls or by minutes, as indexes; the count.
uint8_t TopCallers(bool by_calls, uint16_t (&top)[kTopCallers]) {
  uint8_t count = 0;
  for (uint16_t i = 0; i < state.CallerCount; ++i) {
    const Caller& caller = state.Callers[i];
    uint8_t at = count;
    while (at > 0 && Before(caller, state.Callers[top[at - 1]], by_calls)) {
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
  const Caller& caller = state.Callers[index];
  const size_t start = line.size();
  AppendShown(line, caller.Name, caller.NameLength);
  PadTo(line, start + kNameChars);
  AppendRight(line, by_calls ? caller.Calls : caller.Minutes, width);
}

}  // namespace

Entry MakeEntry(uint8_t node, const LogLine& first, const LogLine* second) {
  Entry entry;
  MakeEntry(node, first, second, &entry);
  return entry;
}

// Every field is set one by one: a whole new Entry assigned would be
// built aside and copied in.
void MakeEntry(uint8_t node, const LogLine& first, const LogLine* second,
               Entry* entry) {
  entry->Node = node;
  entry->Lead = first.Lead;
  entry->CodeLength = first.CodeLength;
  // Whole arrays: the bytes past the lengths are 0 in both.
  std::memcpy(entry->Code, first.Code, sizeof entry->Code);
  entry->NameLength = first.NameLength;
  std::memcpy(entry->Name, first.Name, sizeof entry->Name);
  entry->Date = first.Date;
  entry->OnHour = first.Hour;
  entry->OnMinute = first.Minute;
  entry->Complete = second != nullptr;
  entry->OffHour = 0;
  entry->OffMinute = 0;
  entry->Minutes = 0;
  entry->Number = 0;
  if (second != nullptr) {
    entry->OffHour = second->Hour;
    entry->OffMinute = second->Minute;
    const int on = first.Hour * 60 + first.Minute;
    int off = second->Hour * 60 + second->Minute;
    if (off < on) off += 24 * 60;
    entry->Minutes = static_cast<uint16_t>(off - on);
  }
}

void StartReport(uint8_t last, DateOrder order) {
  state.Order = order;
  state.Last = last < 1 ? 1 : last > kMaxLast ? kMaxLast : last;
  state.Kept = 0;
  state.Newest = 0;
  state.Calls = state.CompleteCalls = state.InProgress = 0;
  state.Undated = state.SkippedLines = state.Minutes = 0;
  state.Longest = 0;
  state.AnyDate = false;
  state.FirstDay = state.LastDay = 0;
  state.CountedDate = CallDate();
  state.CountedDay = 0;
  for (uint32_t& count : state.PerDay) count = 0;
  for (uint32_t& count : state.PerHour) count = 0;
  state.CallerCount = 0;
  for (uint8_t& slot : state.Slots) slot = kNoCaller;
  state.OtherCalls = 0;
  state.Board.Clear();
  state.Now = ReportTime();
  state.Nodes = 0;
  state.CallsToday = 0;
}

void SetReportFacts(std::string_view board, const ReportTime& now,
                    uint8_t nodes) {
  state.Board = board;
  state.Now = now;
  state.Now.Date.Known = now.Known;
  state.Nodes = nodes;
}

void GetReportFacts(ReportFacts* facts) {
  facts->Board = state.Board.data();
  facts->BoardLength = static_cast<uint8_t>(state.Board.size());
  facts->Now = state.Now;
  facts->Nodes = state.Nodes;
  facts->CallsToday = state.CallsToday;
}

namespace {

// The slot of the newest entries that the next entry takes.
Entry& NextNewestSlot() {
  state.Newest = static_cast<uint8_t>(state.Newest + 1);
  if (state.Newest >= state.Last) state.Newest = 0;
  if (state.Kept < state.Last) ++state.Kept;
  return state.NewestEntries[state.Newest];
}

// Counts the entry in the statistics.
void CountEntry(const Entry& entry) {
  state.Calls = Add(state.Calls, 1);
  state.PerHour[entry.OnHour] = Add(state.PerHour[entry.OnHour], 1);
  if (entry.Date.Known) {
    // Calls come in runs of the same day: its number is worked out once.
    if (!SameDay(entry.Date, state.CountedDate)) {
      state.CountedDate = entry.Date;
      state.CountedDay = DayNumber(entry.Date);
    }
    CountDay(state.CountedDay);
    if (state.Now.Known && SameDay(entry.Date, state.Now.Date)) {
      state.CallsToday = Add(state.CallsToday, 1);
    }
  } else {
    state.Undated = Add(state.Undated, 1);
  }
  if (entry.Complete) {
    state.CompleteCalls = Add(state.CompleteCalls, 1);
    state.Minutes = Add(state.Minutes, entry.Minutes);
    if (entry.Minutes > state.Longest) state.Longest = entry.Minutes;
  } else {
    state.InProgress = Add(state.InProgress, 1);
  }
  Caller* caller = FindCaller(entry);
  if (caller != nullptr) {
    caller->Calls = Add(caller->Calls, 1);
    caller->Minutes = Add(caller->Minutes, entry.Minutes);
  } else {
    state.OtherCalls = Add(state.OtherCalls, 1);
  }
}

}  // namespace

void AddEntry(const Entry& entry) {
  Entry& kept = NextNewestSlot();
  kept = entry;
  CountEntry(kept);
  kept.Number = state.Calls;
}

void AddEntry(uint8_t node, const LogLine& first, const LogLine* second) {
  Entry& kept = NextNewestSlot();
  MakeEntry(node, first, second, &kept);
  CountEntry(kept);
  kept.Number = state.Calls;
}

void CountSkippedLine() { state.SkippedLines = Add(state.SkippedLines, 1); }

void LayOutLastCallers(LineSink sink, void* context) {
  EmitBoard(sink, context);
  Line line("Last callers");
  Emit(sink, context, LineStyle::kTitle, line);
  // Columns: call 0-6, node 8-11, name 14-38, date 41-48, logon 51-55,
  // logoff 58-62, minutes 65-68, note 71-74.
  line = "   Call Node  Name";
  PadTo(line, 41);
  line.Append("Date      On     Off     Min  Note");
  Emit(sink, context, LineStyle::kHeading, line);
  line = "------- ----  ";
  for (size_t i = 0; i < kNameChars; ++i) line.Append('-');
  line.Append("  --------  -----  -----  ----  ----");
  Emit(sink, context, LineStyle::kRule, line);
  for (uint8_t i = 0; i < state.Kept; ++i) {
    const Entry& entry = NewestEntry(i);
    line.Clear();
    AppendRight(line, entry.Number, 7);
    line.Append(' ');
    AppendRight(line, entry.Node, 4);
    line.Append("  ");
    AppendShown(line, entry.Name, entry.NameLength);
    PadTo(line, 41);
    AppendDate(line, entry.Date);
    line.Append("  ");
    AppendTime(line, entry.OnHour, entry.OnMinute);
    line.Append("  ");
    if (entry.Complete) {
      AppendTime(line, entry.OffHour, entry.OffMinute);
      line.Append("  ");
      AppendRight(line, entry.Minutes, 4);
    } else {
      line.Append("--:--     -");
    }
    line.Append("  ");
    AppendNote(line, entry);
    Emit(sink, context, LineStyle::kRow, line);
  }
  // One footer line, so that 17 callers still fit a screen of 24 rows.
  if (state.Kept == 0) {
    line = "No calls in the log.";
    Emit(sink, context, LineStyle::kFooter, line);
    line.Clear();
  } else {
    line.Clear();
    AppendPlural(line, state.Calls, "call", "calls");
    line.Append(" in the logs");
    if (!state.Board.empty() && state.Now.Known) {
      line.Append(", ");
      AppendUnsigned(line, state.CallsToday);
      line.Append(" today");
    }
  }
  AppendFootnote(line, state.SkippedLines, "odd line", "odd lines",
                 " skipped");
  if (!line.empty()) Emit(sink, context, LineStyle::kFooter, line);
}

void LayOutStatistics(LineSink sink, void* context) {
  EmitBoard(sink, context);
  Line line("Call statistics: ");
  AppendPlural(line, state.Calls, "call", "calls");
  if (!state.Board.empty() && state.Now.Known) {
    line.Append(" (");
    AppendUnsigned(line, state.CallsToday);
    line.Append(" today)");
  }
  if (state.AnyDate) {
    line.Append(", ");
    AppendDate(line, DateOfDay(state.FirstDay));
    line.Append(" to ");
    AppendDate(line, DateOfDay(state.LastDay));
  }
  Emit(sink, context, LineStyle::kTitle, line);

  // Calls per day: the 14 days up to the newest call's date.
  if (state.AnyDate) {
    line = "Calls per day, the 14 days to ";
    AppendDate(line, DateOfDay(state.LastDay));
    Emit(sink, context, LineStyle::kHeading, line);
    line.Clear();
    for (int32_t day = state.LastDay - kDays + 1; day <= state.LastDay;
         ++day) {
      line.Append("   ");
      AppendTwo(line, DateOfDay(day).Day);
    }
    Emit(sink, context, LineStyle::kLabels, line);
    line.Clear();
    for (int32_t day = state.LastDay - kDays + 1; day <= state.LastDay;
         ++day) {
      AppendDayCount(line, state.PerDay[day % kDays]);
    }
    Emit(sink, context, LineStyle::kRow, line);
  } else {
    line = "Calls per day: no call with a date";
    Emit(sink, context, LineStyle::kHeading, line);
  }

  // Calls per hour of the logon, as bars six rows high.
  uint32_t most = 0;
  for (uint32_t count : state.PerHour) {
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
        const uint32_t count = state.PerHour[hour];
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
  if (state.CompleteCalls > 0) {
    line.Append("average ");
    AppendUnsigned(line, (state.Minutes + state.CompleteCalls / 2) /
                             state.CompleteCalls);
    line.Append(" min over ");
    AppendPlural(line, state.CompleteCalls, "call", "calls");
    line.Append(", longest ");
    AppendUnsigned(line, state.Longest);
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
  AppendFootnote(line, state.InProgress, "call", "calls",
                 " in progress or without a logoff");
  AppendFootnote(line, state.Undated, "call", "calls", " without a date");
  if (!line.empty()) Emit(sink, context, LineStyle::kFooter, line);
  line.Clear();
  AppendFootnote(line, state.SkippedLines, "odd line", "odd lines",
                 " skipped");
  AppendFootnote(line, state.OtherCalls, "call", "calls",
                 " by others (past 200 callers)");
  static_assert(kCallerTableSize == 200, "the footer names the table size");
  if (!line.empty()) Emit(sink, context, LineStyle::kFooter, line);
}

uint8_t NewestCount() { return state.Kept; }

const Entry& NewestEntry(uint8_t index) {
  return state.NewestEntries[(state.Newest + state.Last - index) %
                             state.Last];
}

void GetTotals(Totals* totals) {
  *totals = Totals();
  totals->Calls = state.Calls;
  totals->CallsToday = state.CallsToday;
  totals->CompleteCalls = state.CompleteCalls;
  totals->InProgress = state.InProgress;
  totals->Undated = state.Undated;
  totals->SkippedLines = state.SkippedLines;
  totals->OtherCalls = state.OtherCalls;
  if (state.CompleteCalls > 0) {
    totals->AverageMinutes =
        (state.Minutes + state.CompleteCalls / 2) / state.CompleteCalls;
  }
  totals->Longest = state.Longest;
  totals->AnyDate = state.AnyDate;
  for (uint8_t hour = 0; hour < 24; ++hour) {
    totals->PerHour[hour] = state.PerHour[hour];
  }
  if (!state.AnyDate) return;
  totals->FirstDate = DateOfDay(state.FirstDay);
  totals->LastDate = DateOfDay(state.LastDay);
  for (uint8_t i = 0; i < kDays; ++i) {
    const int32_t day = state.LastDay - kDays + 1 + i;
    totals->Days[i] = DateOfDay(day);
    totals->PerDay[i] = state.PerDay[day % kDays];
  }
}

uint8_t RankCallers(bool by_calls, RankedCaller (&ranked)[kTopCallers]) {
  uint16_t top[kTopCallers];
  const uint8_t count = TopCallers(by_calls, top);
  for (uint8_t i = 0; i < count; ++i) {
    const Caller& caller = state.Callers[top[i]];
    ranked[i].Name = caller.Name;
    ranked[i].NameLength = caller.NameLength;
    ranked[i].Calls = caller.Calls;
    ranked[i].Minutes = caller.Minutes;
  }
  return count;
}

void ShowDate(const CallDate& date, char (&text)[kDateChars]) {
  Line line;
  AppendDate(line, date);
  for (size_t i = 0; i < kDateChars; ++i) {
    text[i] = i < line.size() ? line[i] : ' ';
  }
}

void ShowLongDate(const CallDate& date, char (&text)[kLongDateChars]) {
  Line line;
  AppendDate(line, date, true);
  for (size_t i = 0; i < kLongDateChars; ++i) {
    text[i] = i < line.size() ? line[i] : ' ';
  }
}

uint8_t Weekday(const CallDate& date) {
  // 1 January 1970 was a Thursday.
  const int32_t day = DayNumber(date) % 7;
  return static_cast<uint8_t>((day + 4 + 7) % 7);
}

void ShowTime(uint8_t hour, uint8_t minute, char (&text)[kTimeChars]) {
  Line line;
  AppendTime(line, hour, minute);
  for (size_t i = 0; i < kTimeChars; ++i) text[i] = line[i];
}

char ShownChar(char c) { return Shown(c); }

}  // namespace report
