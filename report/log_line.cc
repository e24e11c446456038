// The two line shapes of activity.log:
//   first:  [lead] YYMMDD HHMM CC - name   (lead: one character or none;
//           CC: one or two characters; name: up to 25 characters)
//   second: "  YYMMDD HHMM"
// where YYMMDD is YYDDMM on a day-first board and "------" when the
// writer had no date.
#include "report/log_line.h"

#include <cstring>

namespace report {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int TwoDigitsAt(const char* s) { return (s[0] - '0') * 10 + (s[1] - '0'); }

bool LeapYear(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int year, int month) {
  static const uint8_t kDays[12] = {31, 28, 31, 30, 31, 30,
                                    31, 31, 30, 31, 30, 31};
  if (month == 2 && LeapYear(year)) return 29;
  return kDays[month - 1];
}

// The stamp at s (6 characters); false with a reason when it is no date.
bool ReadStamp(const char* s, DateOrder order, CallDate* date,
               const char** reason) {
  *date = CallDate();
  // Any byte that is no digit makes its difference from '0' pass 9.
  unsigned past_nine = 0;
  for (int i = 0; i < 6; ++i) {
    past_nine |= static_cast<uint8_t>(s[i] - '0') > 9 ? 1u : 0u;
  }
  if (past_nine != 0) {
    bool dashes = true;
    for (int i = 0; i < 6; ++i) dashes = dashes && s[i] == '-';
    if (dashes) return true;
    *reason = "no date";
    return false;
  }
  const int yy = TwoDigitsAt(s);
  const int first = TwoDigitsAt(s + 2);
  const int second = TwoDigitsAt(s + 4);
  const int month = order == DateOrder::kMonthFirst ? first : second;
  const int day = order == DateOrder::kMonthFirst ? second : first;
  const int year = yy < 80 ? 2000 + yy : 1900 + yy;
  if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)) {
    *reason = "no such date";
    return false;
  }
  date->Known = true;
  date->Year = static_cast<uint16_t>(year);
  date->Month = static_cast<uint8_t>(month);
  date->Day = static_cast<uint8_t>(day);
  return true;
}

// The time at s (4 digits).
bool ReadTime(const char* s, LogLine* line) {
  for (int i = 0; i < 4; ++i) {
    if (!IsDigit(s[i])) {
      line->Reason = "no time";
      return false;
    }
  }
  const int hour = TwoDigitsAt(s);
  const int minute = TwoDigitsAt(s + 2);
  if (hour > 23 || minute > 59) {
    line->Reason = "no such time";
    return false;
  }
  line->Hour = static_cast<uint8_t>(hour);
  line->Minute = static_cast<uint8_t>(minute);
  return true;
}

bool Dash(const char* s) { return s[0] == ' ' && s[1] == '-' && s[2] == ' '; }

// ReadStamp through the memo: the same bytes read in the same order
// give the same date.
bool ReadStampOnce(const char* s, DateOrder order, StampMemo* memo,
                   CallDate* date, const char** reason) {
  if (memo->Filled && memo->Order == order &&
      std::memcmp(memo->Stamp, s, sizeof memo->Stamp) == 0) {
    *date = memo->Date;
    return true;
  }
  if (!ReadStamp(s, order, date, reason)) return false;
  memo->Filled = true;
  memo->Order = order;
  std::memcpy(memo->Stamp, s, sizeof memo->Stamp);
  memo->Date = *date;
  return true;
}

// Marks the line odd.
void MarkOdd(LogLine* line, const char* reason) {
  line->Kind = LineKind::kOdd;
  if (reason != nullptr) line->Reason = reason;
}

}  // namespace

void ParseLogLine(const char* s, size_t length, DateOrder order,
                  LogLine* out, StampMemo* memo) {
  // Every field is set one by one: a whole new LogLine assigned would be
  // built aside and copied in, a stall on every line.
  LogLine& line = *out;
  line.Kind = LineKind::kOdd;
  line.Date = CallDate();
  line.Hour = 0;
  line.Minute = 0;
  line.Lead = 0;
  line.Code[0] = 0;
  line.Code[1] = 0;
  line.CodeLength = 0;
  std::memset(line.Name, 0, sizeof line.Name);
  line.NameLength = 0;
  line.Reason = "not a line of an entry";
  // "  YYMMDD HHMM": the second line.
  if (length == 13 && s[0] == ' ' && s[1] == ' ' && s[8] == ' ') {
    if (!ReadStampOnce(s + 2, order, memo, &line.Date, &line.Reason) ||
        !ReadTime(s + 9, &line)) {
      MarkOdd(&line, nullptr);
      return;
    }
    line.Kind = LineKind::kSecond;
    return;
  }
  // The first line: the stamp begins after the lead and its blank, or at
  // 1 when the line begins with the blank (no lead).
  size_t at = 0;
  if (length >= 2 && s[0] == ' ' && s[1] != ' ') {
    at = 1;
  } else if (length >= 2 && s[1] == ' ') {
    line.Lead = s[0];
    at = 2;
  } else {
    MarkOdd(&line, nullptr);
    return;
  }
  // Stamp, blank, time, blank, then the shortest code: "C - " or "CC - ".
  size_t code_length = 0;
  const size_t code = at + 12;
  if (length >= at + 6 + 1 + 4 + 1 + 1 + 3 && s[at + 6] == ' ' &&
      s[at + 11] == ' ') {
    if (Dash(s + code + 1)) {
      code_length = 1;
    } else if (length >= code + 5 && Dash(s + code + 2)) {
      code_length = 2;
    }
  }
  if (code_length == 0) {
    MarkOdd(&line, nullptr);
    return;
  }
  const size_t name = code + code_length + 3;
  if (length - name > kNameChars) {
    MarkOdd(&line, "name too long");
    return;
  }
  if (!ReadStampOnce(s + at, order, memo, &line.Date, &line.Reason) ||
      !ReadTime(s + at + 7, &line)) {
    MarkOdd(&line, nullptr);
    return;
  }
  line.CodeLength = static_cast<uint8_t>(code_length);
  line.Code[0] = s[code];
  if (code_length == 2) line.Code[1] = s[code + 1];
  line.NameLength = static_cast<uint8_t>(length - name);
  std::memcpy(line.Name, s + name, line.NameLength);
  line.Kind = LineKind::kFirst;
}

LogLine ParseLogLine(const char* text, size_t length, DateOrder order) {
  LogLine line;
  StampMemo memo;
  ParseLogLine(text, length, order, &line, &memo);
  return line;
}

// The civil calendar's day count (proleptic Gregorian).
int32_t DayNumber(const CallDate& date) {
  const int32_t y = date.Year - (date.Month <= 2 ? 1 : 0);
  const int32_t era = y / 400;
  const int32_t yoe = y - era * 400;
  const int32_t m = date.Month;
  const int32_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + date.Day - 1;
  const int32_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

CallDate DateOfDay(int32_t day) {
  const int32_t z = day + 719468;
  const int32_t era = z / 146097;
  const int32_t doe = z - era * 146097;
  const int32_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int32_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int32_t mp = (5 * doy + 2) / 153;
  const int32_t d = doy - (153 * mp + 2) / 5 + 1;
  const int32_t m = mp + (mp < 10 ? 3 : -9);
  CallDate date;
  date.Known = true;
  date.Year = static_cast<uint16_t>(yoe + era * 400 + (m <= 2 ? 1 : 0));
  date.Month = static_cast<uint8_t>(m);
  date.Day = static_cast<uint8_t>(d);
  return date;
}

}  // namespace report
