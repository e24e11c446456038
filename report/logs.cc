// Each log is a stream: a block of bytes, the line being assembled, a
// first line waiting for its second, and the next entry. The merge takes
// the entry with the earliest call from among the logs' next entries.
#include "report/logs.h"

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
  char Line[kLineBytes];
  uint16_t LineLength = 0;
  bool TooLong = false;
  // A first line waiting for its second.
  bool HasFirst = false;
  LogLine First;
  // The next entry, and when its call was: undated entries take the time
  // of the entry before them in the same log.
  bool HasEntry = false;
  Entry NextEntry;
  int32_t Day = 0;
  uint16_t Minute = 0;
};

LogStream streams[kMaxLogs];
uint8_t stream_count = 0;
DateOrder date_order = DateOrder::kMonthFirst;
const char* program_name = "";

void TellSkipped(const LogStream& stream, const char* reason) {
  platform::Text<160> message(program_name);
  message.Append(": ");
  message.Append(stream.Name);
  message.Append(" line ");
  message.AppendDecimal(static_cast<int32_t>(stream.LineNumber));
  message.Append(": ");
  message.Append(reason);
  message.Append(", skipped\r\n");
  platform::CurrentHost().ErrorWrite(message.data(), message.size());
  CountSkippedLine();
}

// The next line of the stream into stream.line; false at the end of the
// file (or at a Ctrl-Z) when no line is left, or on a read error.
bool NextLine(LogStream& s, platform::IoResult* code) {
  s.LineLength = 0;
  s.TooLong = false;
  bool any = false;
  for (;;) {
    if (s.At == s.Filled) {
      if (s.AtEnd) break;
      uint16_t got = 0;
      *code = platform::CurrentHost().Read(s.Handle, s.Block,
                                           sizeof(s.Block), &got);
      if (*code != platform::kOk) return false;
      s.Filled = got;
      s.At = 0;
      if (got == 0) {
        s.AtEnd = true;
        break;
      }
    }
    const char c = s.Block[s.At++];
    if (c == kCtrlZ) {
      s.AtEnd = true;
      s.At = s.Filled;
      break;
    }
    any = true;
    if (c == '\n') break;
    if (s.LineLength < kLineBytes) {
      s.Line[s.LineLength++] = c;
    } else {
      s.TooLong = true;
    }
  }
  if (!any) return false;
  if (s.LineLength > 0 && s.Line[s.LineLength - 1] == '\r') --s.LineLength;
  ++s.LineNumber;
  return true;
}

bool SameDate(const CallDate& a, const CallDate& b) {
  if (a.Known != b.Known) return false;
  return !a.Known ||
         (a.Year == b.Year && a.Month == b.Month && a.Day == b.Day);
}

void SetEntry(LogStream& s, uint8_t node, const LogLine* second) {
  s.NextEntry = MakeEntry(node, s.First, second);
  s.HasFirst = false;
  s.HasEntry = true;
  if (s.NextEntry.Date.Known) {
    s.Day = DayNumber(s.NextEntry.Date);
    s.Minute = static_cast<uint16_t>(s.NextEntry.OnHour * 60 +
                                     s.NextEntry.OnMinute);
  }
}

// Fills s.entry with the log's next entry; false at its end.
bool Advance(LogStream& s, uint8_t node, platform::IoResult* code) {
  s.HasEntry = false;
  *code = platform::kOk;
  for (;;) {
    if (!NextLine(s, code)) {
      if (*code != platform::kOk) return false;
      if (s.HasFirst) SetEntry(s, node, nullptr);
      return s.HasEntry;
    }
    if (s.TooLong) {
      TellSkipped(s, "line too long");
      continue;
    }
    const LogLine line = ParseLogLine(s.Line, s.LineLength, date_order);
    switch (line.Kind) {
      case LineKind::kFirst:
        if (s.HasFirst) {
          // The waiting call never got its second line.
          SetEntry(s, node, nullptr);
          s.First = line;
          s.HasFirst = true;
          return true;
        }
        s.First = line;
        s.HasFirst = true;
        break;
      case LineKind::kSecond:
        if (s.HasFirst && SameDate(s.First.Date, line.Date)) {
          SetEntry(s, node, &line);
          return true;
        }
        TellSkipped(s, "logoff line without its logon line");
        if (s.HasFirst) {
          SetEntry(s, node, nullptr);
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
    s.HasFirst = s.HasEntry = false;
    s.Day = 0;
    s.Minute = 0;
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
    if (!Advance(streams[i], static_cast<uint8_t>(i + 1), &code) &&
        code != platform::kOk) {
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
    AddEntry(s.NextEntry);
    if (!Advance(s, static_cast<uint8_t>(earliest + 1), &code) &&
        code != platform::kOk) {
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
