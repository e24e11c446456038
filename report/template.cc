// The template read whole, checked once (its sections, its unknown
// codes), then written with its codes filled in.
#include "report/template.h"

#include <cstring>

#include "platform/platform_limits.h"
#include "report/report.h"

namespace report {

namespace {

// Fills a text layout with the report's facts in two passes over one static buffer. Loading puts
// the bytes there, cuts them at a Ctrl-Z, then walks the lines to refuse misplaced sections and
// tell unknown codes. Writing walks the same lines again: plain bytes go to the sink as they are,
// known codes go through Fill and PutValue, and a section's body is repeated for each of its rows.
// Both passes find markers and codes with the same helpers, so they agree on what each is. A load
// overwrites the buffer even when it returns false, so writing belongs after one that returned
// true.
constexpr char kCtrlZ = 0x1A;
// '@', up to eight letters, ':' and three digits, '@'.
constexpr uint8_t kMostNameChars = 8;
// The longest code ReadCode accepts, 1 + 8 + 1 + 3 + 1 = 14 bytes. TellUnknown copies codes into
// slots of this size without a check, so a change to ReadCode's limits must be made here too.
constexpr uint8_t kMostCodeChars = 1 + kMostNameChars + 1 + 3 + 1;
// The unknown codes told so far, so that each is told once.
constexpr uint8_t kToldCodes = 16;

// Only the first Length bytes count and no NUL follows them, so every search must be bounded by
// Length.
struct Loaded {
  char Bytes[kTemplateBytes];
  uint16_t Length = 0;
};

STAMP_FILLED_BEFORE_USE Loaded loaded;

// Where a code stands: outside the sections, in a call's row or in a top
// caller's row.
enum Place : uint8_t { kAnywhere = 1, kCallRow = 2, kTopRow = 4 };

// A new code needs a value here, a row in kCodes and a case in Fill.
enum class Id : uint8_t {
  kNode, kName, kDate, kOn, kOff, kMin, kNote, kCall, kRank, kCalls,
  kBoard, kUpdated, kToday, kNodes,
};

struct CodeName {
  const char* Name;
  Id Code;
  uint8_t Places;
};

constexpr uint8_t kBothRows = kCallRow | kTopRow;
constexpr uint8_t kEverywhere = kAnywhere | kBothRows;

// Places also guards Fill's pointers: a code that reads row.Call unchecked, such as NODE, must be
// allowed in kCallRow only, and RANK in kTopRow only.
const CodeName kCodes[] = {
    {"NODE", Id::kNode, kCallRow},       {"NAME", Id::kName, kBothRows},
    {"DATE", Id::kDate, kCallRow},       {"ON", Id::kOn, kCallRow},
    {"OFF", Id::kOff, kCallRow},         {"MIN", Id::kMin, kBothRows},
    {"NOTE", Id::kNote, kCallRow},       {"CALL", Id::kCall, kCallRow},
    {"RANK", Id::kRank, kTopRow},        {"CALLS", Id::kCalls, kEverywhere},
    {"BOARD", Id::kBoard, kEverywhere},  {"UPDATED", Id::kUpdated, kEverywhere},
    {"TODAY", Id::kToday, kEverywhere},  {"NODES", Id::kNodes, kEverywhere},
};

// A code as it stands in the template: its length, '@' to '@', its name
// and its width (0: none).
struct CodeText {
  uint8_t Length = 0;
  // A view into the template's bytes, not a copy; it holds until the next load.
  std::string_view Name;
  uint16_t Width = 0;
};

bool IsLetter(char c) { return c >= 'A' && c <= 'Z'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Whether the bytes at `at` have the shape of a code: '@', letters, an
// optional ':' with digits, '@'. Anything else is plain text.
bool ReadCode(const char* at, uint16_t left, CodeText* code) {
  // The shortest code is three bytes, as in "@A@", so at[0] is read only when there is a byte to
  // read. For "@NAME:10@" the letters end at i = 5, the width becomes 10 and the closing '@' at 8
  // gives a length of 9.
  if (left < 3 || at[0] != '@') return false;
  uint16_t i = 1;
  while (i < left && i <= kMostNameChars && IsLetter(at[i])) ++i;
  if (i == 1 || i >= left) return false;
  code->Name = std::string_view(at + 1, i - 1);
  code->Width = 0;
  if (at[i] == ':') {
    const uint16_t digits = static_cast<uint16_t>(i + 1);
    ++i;
    // Three digits at most, so the width stays within 999 and cannot overflow. A fourth digit is
    // left standing where the '@' must be, and the text is then no code.
    while (i < left && i < digits + 3 && IsDigit(at[i])) {
      code->Width = static_cast<uint16_t>(code->Width * 10 + (at[i] - '0'));
      ++i;
    }
    if (i == digits || i >= left) return false;
    // A width of 0 or past the widest keeps the shape of a code but
    // names no known one.
    if (code->Width == 0 || code->Width > kMostCodeWidth) {
      // No name in kCodes is empty, so FindCode returns null: "@NAME:300@" is told as unknown and
      // written as it stands.
      code->Name = std::string_view();
    }
  }
  if (at[i] != '@') return false;
  code->Length = static_cast<uint8_t>(i + 1);
  return true;
}

// The known code of that name at that place; null when there is none.
const CodeName* FindCode(const CodeText& code, uint8_t place) {
  for (const CodeName& known : kCodes) {
    // Whole names are compared, so CALL does not match CALLS. A code known elsewhere but not at
    // this place counts as unknown.
    if ((known.Places & place) != 0 && code.Name == known.Name) return &known;
  }
  return nullptr;
}

// ---- Lines and sections -------------------------------------------------

enum class Marker : uint8_t { kNone, kRows, kTop, kEnd };

struct LineSpan {
  uint16_t Start = 0;
  uint16_t End = 0;   // before its line end
  uint16_t Next = 0;  // the next line's start
};

// The start may equal loaded.Length: the search then covers no bytes and Next comes back equal to
// start, which PutSection uses to stop. From any earlier start Next is larger, so the loops over
// lines always move on. For "ab\ncd", start 0 gives End 2 and Next 3; start 3 gives 5 for both.
LineSpan LineAt(uint16_t start) {
  LineSpan line;
  line.Start = start;
  const void* end =
      std::memchr(loaded.Bytes + start, '\n', loaded.Length - start);
  if (end == nullptr) {
    line.End = line.Next = loaded.Length;
  } else {
    line.End = static_cast<uint16_t>(static_cast<const char*>(end) -
                                     loaded.Bytes);
    line.Next = static_cast<uint16_t>(line.End + 1);
  }
  return line;
}

// A line holding only a marker (blanks and a CR after it aside).
Marker MarkerOf(const LineSpan& line) {
  uint16_t end = line.End;
  // Only the end is trimmed; a blank before the marker makes the line ordinary text.
  while (end > line.Start && (loaded.Bytes[end - 1] == '\r' ||
                              loaded.Bytes[end - 1] == ' ' ||
                              loaded.Bytes[end - 1] == '\t')) {
    --end;
  }
  const std::string_view text(loaded.Bytes + line.Start, end - line.Start);
  if (text == "@ROWS@") return Marker::kRows;
  if (text == "@TOP@") return Marker::kTop;
  if (text == "@END@") return Marker::kEnd;
  return Marker::kNone;
}

// ---- The check ----------------------------------------------------------

struct Checker {
  UnknownCode Unknown = nullptr;
  void* Context = nullptr;
  // Copies of the codes told; only the first ToldCount slots of this and of ToldLength are filled.
  char Told[kToldCodes][kMostCodeChars];
  uint8_t ToldLength[kToldCodes];
  uint8_t ToldCount = 0;
  bool ToldMore = false;
};

void TellUnknown(Checker& checker, const char* at, uint8_t length,
                 uint16_t line) {
  for (uint8_t i = 0; i < checker.ToldCount; ++i) {
    // The text alone is compared, width included and place left out: "@FOO@" and "@FOO:5@" are
    // told separately, but "@FOO@" in two sections only once, with its first line.
    if (checker.ToldLength[i] == length &&
        std::memcmp(checker.Told[i], at, length) == 0) {
      return;
    }
  }
  // The seventeenth different code is told as "@MORE@" with its own line, and ToldMore silences
  // the ones after it.
  if (checker.ToldCount == kToldCodes) {
    if (!checker.ToldMore && checker.Unknown != nullptr) {
      checker.Unknown(checker.Context, "@MORE@", line);
    }
    checker.ToldMore = true;
    return;
  }
  std::memcpy(checker.Told[checker.ToldCount], at, length);
  checker.ToldLength[checker.ToldCount++] = length;
  if (checker.Unknown != nullptr) {
    checker.Unknown(checker.Context, std::string_view(at, length), line);
  }
}

void CheckCodes(Checker& checker, const LineSpan& line, uint8_t place,
                uint16_t number) {
  for (uint16_t at = line.Start; at < line.End; ++at) {
    CodeText code;
    if (!ReadCode(loaded.Bytes + at, static_cast<uint16_t>(line.End - at),
                  &code)) {
      continue;
    }
    if (FindCode(code, place) == nullptr) {
      TellUnknown(checker, loaded.Bytes + at, code.Length, number);
    }
    // Leaves at on the closing '@' for the loop to step over, so that '@' cannot open another
    // code: in "@FOO@NAME@" only FOO is read. An '@' that opens no code is passed alone, so
    // "@@NAME@" still yields NAME.
    at = static_cast<uint16_t>(at + code.Length - 1);
  }
}

// Stops at the first misplaced marker; unknown codes met before it have been told by then. An
// empty template passes.
bool CheckSections(TemplateFailure* failure, Checker& checker) {
  uint8_t place = kAnywhere;
  uint16_t section_line = 0;
  uint16_t number = 0;
  for (uint16_t at = 0; at < loaded.Length;) {
    const LineSpan line = LineAt(at);
    at = line.Next;
    ++number;
    const Marker marker = MarkerOf(line);
    if (marker == Marker::kRows || marker == Marker::kTop) {
      // Sections do not nest, so one place and one starting line are all the state needed. Line is
      // the inner marker and SectionLine the section still open.
      if (place != kAnywhere) {
        failure->Problem = TemplateProblem::kNested;
        failure->Line = number;
        failure->SectionLine = section_line;
        return false;
      }
      place = marker == Marker::kRows ? kCallRow : kTopRow;
      section_line = number;
    } else if (marker == Marker::kEnd) {
      if (place == kAnywhere) {
        failure->Problem = TemplateProblem::kStrayEnd;
        failure->Line = number;
        return false;
      }
      place = kAnywhere;
    } else {
      CheckCodes(checker, line, place, number);
    }
  }
  if (place != kAnywhere) {
    failure->Problem = TemplateProblem::kNoEnd;
    // The fault is reported at the section's start, as the template's end says nothing about which
    // marker lacks its @END@.
    failure->Line = section_line;
    return false;
  }
  return true;
}

// ---- The writing --------------------------------------------------------

// What a row's codes are filled from.
struct Row {
  // Place must agree with the pointers: kCallRow with Call set, kTopRow with Caller set, kAnywhere
  // with both null. FindCode filters by Place, and Fill relies on that.
  uint8_t Place = kAnywhere;
  const Entry* Call = nullptr;
  const RankedCaller* Caller = nullptr;
  uint8_t Rank = 0;
};

constexpr uint8_t kValueChars = kBoardChars + 16;

struct Value {
  char Text[kValueChars];
  uint8_t Length = 0;
  // Chooses the side PutValue pads on and whether the value may be cut.
  bool Number = false;
};

void Add(Value& value, char c) {
  // Characters past the buffer are dropped, so Length never exceeds kValueChars.
  if (value.Length < kValueChars) value.Text[value.Length++] = c;
}

void AddShown(Value& value, const char* text, uint8_t length) {
  // Text from the logs goes through ShownChar, unlike the template's own bytes: an ESC in a name
  // comes out as '?' and cannot start an ANSI sequence on the screen.
  for (uint8_t i = 0; i < length; ++i) Add(value, ShownChar(text[i]));
}

void AddNumber(Value& value, uint32_t number) {
  char digits[platform::kMostDecimalDigits];
  const size_t count = platform::FormatDecimal(number, digits);
  for (size_t i = 0; i < count; ++i) Add(value, digits[i]);
  value.Number = true;
}

void AddDate(Value& value, const CallDate& date) {
  char text[kDateChars];
  ShowDate(date, text);
  for (char c : text) Add(value, c);
}

void AddTime(Value& value, uint8_t hour, uint8_t minute) {
  char text[kTimeChars];
  ShowTime(hour, minute, text);
  for (char c : text) Add(value, c);
}

void AddText(Value& value, const char* text) {
  for (; *text != '\0'; ++text) Add(value, *text);
}

// The value of a known code in the row.
void Fill(Id code, const Row& row, Value& value) {
  ReportFacts facts;
  GetReportFacts(&facts);
  const Entry* call = row.Call;
  const RankedCaller* caller = row.Caller;
  switch (code) {
    case Id::kNode:
      // No null check is needed, because kCodes allows this code only where Call is set.
      AddNumber(value, call->Node);
      break;
    case Id::kName:
      if (call != nullptr) {
        AddShown(value, call->Name, call->NameLength);
      } else {
        AddShown(value, caller->Name, caller->NameLength);
      }
      break;
    case Id::kDate:
      AddDate(value, call->Date);
      break;
    case Id::kOn:
      AddTime(value, call->OnHour, call->OnMinute);
      break;
    case Id::kOff:
      if (call->Complete) {
        AddTime(value, call->OffHour, call->OffMinute);
      } else {
        AddText(value, "--:--");
      }
      break;
    case Id::kMin:
      if (caller != nullptr) {
        AddNumber(value, caller->Minutes);
      } else if (call->Complete) {
        AddNumber(value, call->Minutes);
      } else {
        AddText(value, "-");
        // The dash stands for a number, so it is padded on the left and lines up with the minutes
        // of the other rows.
        value.Number = true;
      }
      break;
    case Id::kNote:
      // The lead's column is filled even when there is none, so codes line up: code 14 without a
      // lead gives two blanks and "14".
      Add(value, call->Lead != 0 ? ShownChar(call->Lead) : ' ');
      Add(value, ' ');
      AddShown(value, call->Code, call->CodeLength);
      break;
    case Id::kCall:
      AddNumber(value, call->Number);
      break;
    case Id::kRank:
      AddNumber(value, row.Rank);
      break;
    case Id::kCalls:
      // The same code means this caller's calls in a top caller's row and the report's total
      // anywhere else, a call's row included.
      if (caller != nullptr) {
        AddNumber(value, caller->Calls);
      } else {
        Totals totals;
        GetTotals(&totals);
        AddNumber(value, totals.Calls);
      }
      break;
    case Id::kBoard:
      AddShown(value, facts.Board, facts.BoardLength);
      break;
    case Id::kUpdated:
      if (facts.Now.Known) {
        AddDate(value, facts.Now.Date);
        Add(value, ' ');
        AddTime(value, facts.Now.Hour, facts.Now.Minute);
      } else {
        // As wide as a date, a blank and a time, 8 + 1 + 5, so a layout keeps its shape when the
        // clock is not known.
        AddText(value, "-------- --:--");
      }
      break;
    case Id::kToday:
      AddNumber(value, facts.CallsToday);
      break;
    case Id::kNodes:
      AddNumber(value, facts.Nodes);
      break;
  }
}

void PutBlanks(ByteSink sink, void* context, uint16_t count) {
  constexpr char kBlanks[] = "                ";
  constexpr uint16_t kRun = sizeof kBlanks - 1;
  while (count > 0) {
    const uint16_t run = count < kRun ? count : kRun;
    sink(context, std::string_view(kBlanks, run));
    count = static_cast<uint16_t>(count - run);
  }
}

// A value in its width: text cut or padded on the right, a number padded
// on the left and never cut (a cut number would tell a wrong count).
void PutValue(ByteSink sink, void* context, const Value& value,
              uint16_t width) {
  uint16_t length = value.Length;
  // No width means the value's own length, with neither cut nor padding. In a width of 3, the text
  // "Amy B" becomes "Amy", the number 7 gets two blanks before it, and 1234 is written in full.
  if (width == 0) width = length;
  if (!value.Number && length > width) length = width;
  const uint16_t pad = length < width ? width - length : 0;
  if (value.Number) PutBlanks(sink, context, pad);
  sink(context, std::string_view(value.Text, length));
  if (!value.Number) PutBlanks(sink, context, pad);
}

// The bytes from..to with the row's codes filled in; an unknown code
// stands as it is.
void PutSpan(ByteSink sink, void* context, uint16_t from, uint16_t to,
             const Row& row) {
  // The first byte not yet sent. Plain text and unknown codes leave it where it is and go out
  // together before the next known code: "a@FOO@b@NODE@" sends "a@FOO@b", then the node. The span
  // may hold many lines, yet finds the same codes as the line by line check, since a code cannot
  // contain a line end.
  uint16_t plain = from;
  for (uint16_t at = from; at < to; ++at) {
    if (loaded.Bytes[at] != '@') continue;
    CodeText code;
    if (!ReadCode(loaded.Bytes + at, static_cast<uint16_t>(to - at), &code)) {
      continue;
    }
    const CodeName* known = FindCode(code, row.Place);
    if (known == nullptr) {
      // Steps over the unknown code as CheckCodes does; otherwise its closing '@' could open a
      // code that the check never saw.
      at = static_cast<uint16_t>(at + code.Length - 1);
      continue;
    }
    if (at > plain) {
      sink(context, std::string_view(loaded.Bytes + plain, at - plain));
    }
    Value value;
    Fill(known->Code, row, value);
    PutValue(sink, context, value, code.Width);
    at = static_cast<uint16_t>(at + code.Length - 1);
    // Plain text resumes after the code's closing '@', so the code itself is not sent.
    plain = static_cast<uint16_t>(at + 1);
  }
  if (to > plain) {
    sink(context, std::string_view(loaded.Bytes + plain, to - plain));
  }
}

// The section whose start marker ends at `body`: its lines, once for each
// of its rows; the line after its @END@.
uint16_t PutSection(ByteSink sink, void* context, Marker marker,
                    uint16_t body) {
  uint16_t end = body;
  LineSpan line;
  // The check found the @END@; the template's end stops the search all
  // the same.
  for (;;) {
    line = LineAt(end);
    // At the template's end LineAt returns Next equal to its start, and the loop would otherwise
    // never finish. Here end stands at the start of the @END@ line, so the marker is not part of
    // the body.
    if (MarkerOf(line) == Marker::kEnd || line.Next == end) break;
    end = line.Next;
  }
  Row row;
  if (marker == Marker::kRows) {
    row.Place = kCallRow;
    // With no calls the body is not written at all, and the section leaves no trace in the output.
    for (uint8_t i = 0; i < NewestCount(); ++i) {
      row.Call = &NewestEntry(i);
      PutSpan(sink, context, body, end, row);
    }
  } else {
    row.Place = kTopRow;
    RankedCaller ranked[kTopCallers];
    const uint8_t count = RankCallers(true, ranked);
    for (uint8_t i = 0; i < count; ++i) {
      row.Caller = &ranked[i];
      // Ranks are shown from 1, the array is indexed from 0.
      row.Rank = static_cast<uint8_t>(i + 1);
      PutSpan(sink, context, body, end, row);
    }
  }
  // Past the @END@ line, so WriteTemplate does not meet that marker and print it as text.
  return line.Next;
}

}  // namespace

bool UseTemplate(std::string_view bytes, TemplateFailure* failure,
                 UnknownCode unknown, void* context) {
  *failure = TemplateFailure();
  uint16_t length = 0;
  // LoadTemplate passes a view of loaded.Bytes itself; each byte is then stored back in its own
  // place, so the overlap does no harm. Bytes past kTemplateBytes are left out without a failure
  // here, which is why LoadTemplate tests the size before this call.
  while (length < bytes.size() && length < kTemplateBytes &&
         bytes[length] != kCtrlZ) {
    loaded.Bytes[length] = bytes[length];
    ++length;
  }
  loaded.Length = length;
  // Made anew for each load, so a code told for one template is told again for the next.
  Checker checker;
  checker.Unknown = unknown;
  checker.Context = context;
  return CheckSections(failure, checker);
}

bool LoadTemplate(const char* dos_name, TemplateFailure* failure,
                  UnknownCode unknown, void* context) {
  *failure = TemplateFailure();
  platform::Host& host = platform::CurrentHost();
  platform::Handle handle = platform::kNoHandle;
  platform::IoResult code = host.Open(
      dos_name, platform::kAccessRead | platform::kShareDenyNone, &handle);
  if (code != platform::kOk) {
    failure->Problem = TemplateProblem::kCannotOpen;
    failure->Code = code;
    return false;
  }
  // Read to a Ctrl-Z, the end, or one byte past the buffer.
  uint16_t length = 0;
  bool ended = false;
  while (!ended) {
    char past = 0;
    // A full buffer alone does not show whether the file ends there, so one more byte is read into
    // past. At 8192 bytes exactly that read gets 0 and the template loads; a further byte refuses
    // it, unless it is a Ctrl-Z.
    const bool full = length == kTemplateBytes;
    char* into = full ? &past : loaded.Bytes + length;
    const uint16_t want =
        full ? 1 : static_cast<uint16_t>(kTemplateBytes - length);
    uint16_t got = 0;
    code = host.Read(handle, into, want, &got);
    if (code != platform::kOk) {
      // Every return after the open closes the handle first; a new way out must do the same.
      host.Close(handle);
      failure->Problem = TemplateProblem::kCannotRead;
      failure->Code = code;
      return false;
    }
    const void* ctrl_z = std::memchr(into, kCtrlZ, got);
    if (full && got > 0 && ctrl_z == nullptr) {
      host.Close(handle);
      failure->Problem = TemplateProblem::kTooLarge;
      return false;
    }
    if (ctrl_z != nullptr) {
      // Keeps only the bytes before the Ctrl-Z; a Ctrl-Z as the first byte read leaves 0.
      got = static_cast<uint16_t>(static_cast<const char*>(ctrl_z) - into);
      ended = true;
    }
    // Only a read of nothing means the end of the file. A short read just goes round again and
    // continues at the new length.
    if (got == 0) ended = true;
    // The probe's byte never joins the template, so length stays within kTemplateBytes.
    if (!full) length = static_cast<uint16_t>(length + got);
  }
  host.Close(handle);
  return UseTemplate(std::string_view(loaded.Bytes, length), failure,
                     unknown, context);
}

void WriteTemplate(ByteSink sink, void* context) {
  // Place kAnywhere and no pointers, so outside the sections only the codes allowed everywhere are
  // filled in.
  const Row anywhere;
  for (uint16_t at = 0; at < loaded.Length;) {
    const LineSpan line = LineAt(at);
    const Marker marker = MarkerOf(line);
    if (marker == Marker::kRows || marker == Marker::kTop) {
      at = PutSection(sink, context, marker, line.Next);
      continue;
    }
    // Runs to Next and not End, so the line end is written just as the template has it, CR LF or
    // LF.
    PutSpan(sink, context, line.Start, line.Next, anywhere);
    at = line.Next;
  }
}

}  // namespace report
