// Each log is a stream: a block of bytes, the line being assembled, a
// first line waiting for its second, and the next entry. The merge takes
// the entry with the earliest call from among the logs' next entries.
#include "report/logs.h"

#include <cstring>

#include "platform/platform_limits.h"
#include "report/report.h"

namespace report {

namespace {

// The longest line of an entry is 44 characters; anything longer is odd.
constexpr uint16_t kLineBytes = 80;
constexpr char kCtrlZ = 0x1A;

struct LogStream {
  platform::Handle Handle = platform::kNoHandle;
  LogName Name;
  char Block[platform::kLogReadBytes];
  uint16_t Filled = 0;
  uint16_t At = 0;
  bool AtEnd = false;
  uint32_t LineNumber = 0;
  uint32_t Skipped = 0;  // odd lines met, told or not
  // A line that spans two blocks is gathered here.
  char Line[kLineBytes];
  uint16_t LineLength = 0;
  bool TooLong = false;
  // The line read last.
  const char* Text = nullptr;
  uint16_t TextLength = 0;
  // Two lines in place, neither copied: a first line waiting for its
  // second, Lines[FirstLine], and the line read after it.
  bool HasFirst = false;
  LogLine Lines[2];
  uint8_t FirstLine = 0;
  StampMemo Stamps;
  // The next entry, its lines in place: its first line,
  // Lines[EntryFirst], and its second (null when it has none); and when
  // its call was: undated entries take the time of the entry before them
  // in the same log.
  bool HasEntry = false;
  uint8_t EntryFirst = 0;
  const LogLine* EntrySecond = nullptr;
  int32_t Day = 0;
  uint16_t Minute = 0;
  CallDate DayDate;  // the date whose number Day is
};

LogStream streams[kMaxLogs];
uint8_t stream_count = 0;
DateOrder date_order = DateOrder::kMonthFirst;
const char* program_name = "";

// The odd lines of one log that are told one by one; the rest are
// counted in one line at the log's end, so that a log of millions of odd
// lines does not make millions of lines on standard error (a mail of
// gigabytes from cron).
constexpr uint32_t kSkippedTold = 10;

void TellSkipped(LogStream& stream, const char* reason) {
  CountSkippedLine();
  if (++stream.Skipped > kSkippedTold) return;
  platform::Text<160> message(program_name);
  message.Append(": ");
  message.Append(stream.Name);
  message.Append(" line ");
  message.AppendDecimal(static_cast<int32_t>(stream.LineNumber));
  message.Append(": ");
  message.Append(reason);
  message.Append(", skipped\r\n");
  platform::CurrentHost().ErrorWrite(message.data(), message.size());
}

// At the log's end: how many odd lines were not told.
void TellUntold(LogStream& stream) {
  if (stream.Skipped <= kSkippedTold) return;
  platform::Text<160> message(program_name);
  message.Append(": ");
  message.Append(stream.Name);
  message.Append(": ");
  message.AppendDecimal(static_cast<int32_t>(stream.Skipped - kSkippedTold));
  message.Append(" more odd lines skipped\r\n");
  platform::CurrentHost().ErrorWrite(message.data(), message.size());
  stream.Skipped = 0;
}

// Reads the next block of the stream; a Ctrl-Z in it ends the file
// there. False on a read error.
bool Fill(LogStream& s, platform::IoResult* code) {
  uint16_t got = 0;
  *code = platform::CurrentHost().Read(s.Handle, s.Block, sizeof(s.Block),
                                       &got);
  if (*code != platform::kOk) return false;
  s.At = 0;
  s.Filled = got;
  if (got == 0) s.AtEnd = true;
  const void* ctrl_z = std::memchr(s.Block, kCtrlZ, got);
  if (ctrl_z != nullptr) {
    s.Filled = static_cast<uint16_t>(static_cast<const char*>(ctrl_z) -
                                     s.Block);
    s.AtEnd = true;
  }
  return true;
}

// Adds bytes of a line that spans blocks to stream.Line, as many as fit.
void Gather(LogStream& s, const char* bytes, uint16_t count) {
  uint16_t room = static_cast<uint16_t>(kLineBytes - s.LineLength);
  if (count > room) {
    s.TooLong = true;
    count = room;
  }
  std::memcpy(s.Line + s.LineLength, bytes, count);
  s.LineLength = static_cast<uint16_t>(s.LineLength + count);
}

// The line's end is stripped and the line counted.
void TakeLine(LogStream& s, const char* text, uint16_t length) {
  if (length > 0 && text[length - 1] == '\r') --length;
  s.Text = text;
  s.TextLength = length;
  ++s.LineNumber;
}

// NextLine's way for a line that does not lie whole in the block: its
// bytes are gathered in stream.Line over as many reads as it takes.
bool GatherLine(LogStream& s, platform::IoResult* code) {
  s.LineLength = 0;
  s.TooLong = false;
  bool any = false;
  for (;;) {
    if (s.At == s.Filled) {
      if (s.AtEnd) break;
      if (!Fill(s, code)) return false;
      continue;
    }
    const char* from = s.Block + s.At;
    const uint16_t left = static_cast<uint16_t>(s.Filled - s.At);
    const void* end = std::memchr(from, '\n', left);
    any = true;
    if (end == nullptr) {
      Gather(s, from, left);
      s.At = s.Filled;
      continue;
    }
    const uint16_t length =
        static_cast<uint16_t>(static_cast<const char*>(end) - from);
    s.At = static_cast<uint16_t>(s.At + length + 1);
    Gather(s, from, length);
    break;
  }
  if (!any) return false;
  TakeLine(s, s.Line, s.LineLength);
  return true;
}

// The next line of the stream in stream.Text and stream.TextLength,
// without its line end: in the block when it lies whole in it, else
// gathered in stream.Line; stream.TooLong when it has more than
// kLineBytes bytes. False at the end of the file (or at a Ctrl-Z) when
// no line is left, or on a read error.
bool NextLine(LogStream& s, platform::IoResult* code) {
  const char* from = s.Block + s.At;
  const uint16_t left = static_cast<uint16_t>(s.Filled - s.At);
  const void* end = std::memchr(from, '\n', left);
  if (end == nullptr) return GatherLine(s, code);
  const uint16_t length =
      static_cast<uint16_t>(static_cast<const char*>(end) - from);
  s.At = static_cast<uint16_t>(s.At + length + 1);
  s.TooLong = length > kLineBytes;
  TakeLine(s, from, length);
  return true;
}

bool SameDate(const CallDate& a, const CallDate& b) {
  if (a.Known != b.Known) return false;
  return !a.Known ||
         (a.Year == b.Year && a.Month == b.Month && a.Day == b.Day);
}

// The waiting first line and the given second are the next entry.
void SetEntry(LogStream& s, const LogLine* second) {
  s.EntryFirst = s.FirstLine;
  s.EntrySecond = second;
  s.HasFirst = false;
  s.HasEntry = true;
  const LogLine& first = s.Lines[s.FirstLine];
  if (first.Date.Known) {
    // Most entries fall on the day of the one before them.
    if (!SameDate(first.Date, s.DayDate)) {
      s.DayDate = first.Date;
      s.Day = DayNumber(first.Date);
    }
    s.Minute = static_cast<uint16_t>(first.Hour * 60 + first.Minute);
  }
}

// Finds the log's next entry; false at its end.
bool Advance(LogStream& s, platform::IoResult* code) {
  s.HasEntry = false;
  *code = platform::kOk;
  for (;;) {
    if (!NextLine(s, code)) {
      if (*code != platform::kOk) return false;
      TellUntold(s);
      if (s.HasFirst) SetEntry(s, nullptr);
      return s.HasEntry;
    }
    if (s.TooLong) {
      TellSkipped(s, "line too long");
      continue;
    }
    const uint8_t read = static_cast<uint8_t>(s.FirstLine ^ 1);
    LogLine& line = s.Lines[read];
    ParseLogLine(s.Text, s.TextLength, date_order, &line, &s.Stamps);
    switch (line.Kind) {
      case LineKind::kFirst:
        if (s.HasFirst) {
          // The waiting call never got its second line.
          SetEntry(s, nullptr);
          s.FirstLine = read;
          s.HasFirst = true;
          return true;
        }
        s.FirstLine = read;
        s.HasFirst = true;
        break;
      case LineKind::kSecond:
        if (s.HasFirst && SameDate(s.Lines[s.FirstLine].Date, line.Date)) {
          SetEntry(s, &line);
          return true;
        }
        TellSkipped(s, "logoff line without its logon line");
        if (s.HasFirst) {
          SetEntry(s, nullptr);
          return true;
        }
        break;
      case LineKind::kOdd:
        TellSkipped(s, line.Reason);
        break;
    }
  }
}

bool Earlier(const LogStream& a, const LogStream& b) {
  if (a.Day != b.Day) return a.Day < b.Day;
  return a.Minute < b.Minute;
}

}  // namespace

bool OpenLogs(const LogName* names, uint8_t count, LogFailure* failure) {
  CloseLogs();
  if (count > kMaxLogs) count = kMaxLogs;
  for (uint8_t i = 0; i < count; ++i) {
    LogStream& s = streams[i];
    s.Name = names[i];
    s.Filled = s.At = 0;
    s.AtEnd = false;
    s.LineNumber = 0;
    s.Skipped = 0;
    s.HasFirst = s.HasEntry = false;
    s.Day = 0;
    s.Minute = 0;
    s.DayDate = CallDate();
    s.Stamps = StampMemo();
    const platform::IoResult code = platform::CurrentHost().Open(
        s.Name.c_str(), platform::kAccessRead | platform::kShareDenyNone,
        &s.Handle);
    if (code != platform::kOk) {
      s.Handle = platform::kNoHandle;
      failure->Log = i;
      failure->Code = code;
      CloseLogs();
      return false;
    }
    stream_count = static_cast<uint8_t>(i + 1);
  }
  return true;
}

bool ReadLogs(DateOrder order, const char* program, LogFailure* failure) {
  date_order = order;
  program_name = program;
  platform::IoResult code = platform::kOk;
  for (uint8_t i = 0; i < stream_count; ++i) {
    if (!Advance(streams[i], &code) && code != platform::kOk) {
      failure->Log = i;
      failure->Code = code;
      CloseLogs();
      return false;
    }
  }
  for (;;) {
    int earliest = -1;
    for (uint8_t i = 0; i < stream_count; ++i) {
      if (!streams[i].HasEntry) continue;
      if (earliest < 0 || Earlier(streams[i], streams[earliest])) earliest = i;
    }
    if (earliest < 0) break;
    LogStream& s = streams[earliest];
    AddEntry(static_cast<uint8_t>(earliest + 1), s.Lines[s.EntryFirst],
             s.EntrySecond);
    if (!Advance(s, &code) && code != platform::kOk) {
      failure->Log = static_cast<uint8_t>(earliest);
      failure->Code = code;
      CloseLogs();
      return false;
    }
  }
  CloseLogs();
  return true;
}

void CloseLogs() {
  for (uint8_t i = 0; i < stream_count; ++i) {
    if (streams[i].Handle != platform::kNoHandle) {
      platform::CurrentHost().Close(streams[i].Handle);
      streams[i].Handle = platform::kNoHandle;
    }
  }
  stream_count = 0;
}

}  // namespace report
