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
  platform::Handle handle = platform::kNoHandle;
  LogName name;
  char block[platform::kLogReadBytes];
  uint16_t filled = 0;
  uint16_t at = 0;
  bool at_end = false;
  uint32_t line_number = 0;
  char line[kLineBytes];
  uint16_t line_length = 0;
  bool too_long = false;
  // A first line waiting for its second.
  bool has_first = false;
  LogLine first;
  // The next entry, and when its call was: undated entries take the time
  // of the entry before them in the same log.
  bool has_entry = false;
  Entry entry;
  int32_t day = 0;
  uint16_t minute = 0;
};

LogStream streams[kMaxLogs];
uint8_t stream_count = 0;
DateOrder date_order = DateOrder::kMonthFirst;
const char* program_name = "";

void TellSkipped(const LogStream& stream, const char* reason) {
  platform::Text<160> message(program_name);
  message.Append(": ");
  message.Append(stream.name);
  message.Append(" line ");
  message.AppendDecimal(static_cast<int32_t>(stream.line_number));
  message.Append(": ");
  message.Append(reason);
  message.Append(", skipped\r\n");
  platform::CurrentHost().ErrorWrite(message.data(), message.size());
  CountSkippedLine();
}

// The next line of the stream into stream.line; false at the end of the
// file (or at a Ctrl-Z) when no line is left, or on a read error.
bool NextLine(LogStream& s, platform::IoResult* code) {
  s.line_length = 0;
  s.too_long = false;
  bool any = false;
  for (;;) {
    if (s.at == s.filled) {
      if (s.at_end) break;
      uint16_t got = 0;
      *code = platform::CurrentHost().Read(s.handle, s.block,
                                           sizeof(s.block), &got);
      if (*code != platform::kOk) return false;
      s.filled = got;
      s.at = 0;
      if (got == 0) {
        s.at_end = true;
        break;
      }
    }
    const char c = s.block[s.at++];
    if (c == kCtrlZ) {
      s.at_end = true;
      s.at = s.filled;
      break;
    }
    any = true;
    if (c == '\n') break;
    if (s.line_length < kLineBytes) {
      s.line[s.line_length++] = c;
    } else {
      s.too_long = true;
    }
  }
  if (!any) return false;
  if (s.line_length > 0 && s.line[s.line_length - 1] == '\r') --s.line_length;
  ++s.line_number;
  return true;
}

bool SameDate(const CallDate& a, const CallDate& b) {
  if (a.known != b.known) return false;
  return !a.known ||
         (a.year == b.year && a.month == b.month && a.day == b.day);
}

void SetEntry(LogStream& s, uint8_t node, const LogLine* second) {
  s.entry = MakeEntry(node, s.first, second);
  s.has_first = false;
  s.has_entry = true;
  if (s.entry.date.known) {
    s.day = DayNumber(s.entry.date);
    s.minute = static_cast<uint16_t>(s.entry.on_hour * 60 +
                                     s.entry.on_minute);
  }
}

// Fills s.entry with the log's next entry; false at its end.
bool Advance(LogStream& s, uint8_t node, platform::IoResult* code) {
  s.has_entry = false;
  *code = platform::kOk;
  for (;;) {
    if (!NextLine(s, code)) {
      if (*code != platform::kOk) return false;
      if (s.has_first) SetEntry(s, node, nullptr);
      return s.has_entry;
    }
    if (s.too_long) {
      TellSkipped(s, "line too long");
      continue;
    }
    const LogLine line = ParseLogLine(s.line, s.line_length, date_order);
    switch (line.kind) {
      case LineKind::kFirst:
        if (s.has_first) {
          // The waiting call never got its second line.
          SetEntry(s, node, nullptr);
          s.first = line;
          s.has_first = true;
          return true;
        }
        s.first = line;
        s.has_first = true;
        break;
      case LineKind::kSecond:
        if (s.has_first && SameDate(s.first.date, line.date)) {
          SetEntry(s, node, &line);
          return true;
        }
        TellSkipped(s, "logoff line without its logon line");
        if (s.has_first) {
          SetEntry(s, node, nullptr);
          return true;
        }
        break;
      case LineKind::kOdd:
        TellSkipped(s, line.reason);
        break;
    }
  }
}

bool Earlier(const LogStream& a, const LogStream& b) {
  if (a.day != b.day) return a.day < b.day;
  return a.minute < b.minute;
}

}  // namespace

bool OpenLogs(const LogName* names, uint8_t count, LogFailure* failure) {
  CloseLogs();
  if (count > kMaxLogs) count = kMaxLogs;
  for (uint8_t i = 0; i < count; ++i) {
    LogStream& s = streams[i];
    s.name = names[i];
    s.filled = s.at = 0;
    s.at_end = false;
    s.line_number = 0;
    s.has_first = s.has_entry = false;
    s.day = 0;
    s.minute = 0;
    const platform::IoResult code = platform::CurrentHost().Open(
        s.name.c_str(), platform::kAccessRead | platform::kShareDenyNone,
        &s.handle);
    if (code != platform::kOk) {
      s.handle = platform::kNoHandle;
      failure->log = i;
      failure->code = code;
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
      failure->log = i;
      failure->code = code;
      CloseLogs();
      return false;
    }
  }
  for (;;) {
    int earliest = -1;
    for (uint8_t i = 0; i < stream_count; ++i) {
      if (!streams[i].has_entry) continue;
      if (earliest < 0 || Earlier(streams[i], streams[earliest])) earliest = i;
    }
    if (earliest < 0) break;
    LogStream& s = streams[earliest];
    AddEntry(s.entry);
    if (!Advance(s, static_cast<uint8_t>(earliest + 1), &code) &&
        code != platform::kOk) {
      failure->log = static_cast<uint8_t>(earliest);
      failure->code = code;
      CloseLogs();
      return false;
    }
  }
  CloseLogs();
  return true;
}

void CloseLogs() {
  for (uint8_t i = 0; i < stream_count; ++i) {
    if (streams[i].handle != platform::kNoHandle) {
      platform::CurrentHost().Close(streams[i].handle);
      streams[i].handle = platform::kNoHandle;
    }
  }
  stream_count = 0;
}

}  // namespace report
