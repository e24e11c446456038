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

int TwoDigitsAt(const char* s) { return (s[0] - '0') * 10 + (s[1] - '0'); }

// Whether the count bytes at s are all digits: any byte that is no digit
// makes its difference from '0' pass 9.
bool AllDigits(const char* s, int count) {
  unsigned past_nine = 0;
  for (int i = 0; i < count; ++i) {
    past_nine |= static_cast<uint8_t>(s[i] - '0') > 9 ? 1u : 0u;
  }
  return past_nine == 0;
}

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
  if (!AllDigits(s, 6)) {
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

// The time at s (4 digits).
bool ReadTime(const char* s, LogLine* line) {
  if (!AllDigits(s, 4)) {
    line->Reason = "no time";
    return false;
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

// Where the first line's fields lie: the stamp at `at`, the code (1 or 2
// characters) and the name after it. False with a reason, or none, when
// the line has another shape.
bool FindFirstLineFields(const char* s, size_t length, size_t* at,
                         size_t* code_length, const char** reason) {
  // The stamp begins after the lead and its blank, or at 1 when the line
  // begins with the blank (no lead).
  if (length >= 2 && s[0] == ' ' && s[1] != ' ') {
    *at = 1;
  } else if (length >= 2 && s[1] == ' ') {
    *at = 2;
  } else {
    return false;
  }
  // Stamp, blank, time, blank, then the shortest code: "C - " or "CC - ".
  const size_t code = *at + 12;
  *code_length = 0;
  if (length >= *at + 6 + 1 + 4 + 1 + 1 + 3 && s[*at + 6] == ' ' &&
      s[*at + 11] == ' ') {
    if (Dash(s + code + 1)) {
      *code_length = 1;
    } else if (length >= code + 5 && Dash(s + code + 2)) {
      *code_length = 2;
    }
  }
  if (*code_length == 0) return false;
  if (length - (code + *code_length + 3) > kNameChars) {
    *reason = "name too long";
    return false;
  }
  return true;
}

}  // namespace

void ParseLogLine(const char* s, size_t length, DateOrder order,
                  LogLine* out, StampMemo* memo) {
  // Every field is set one by one: a whole new LogLine assigned would be
  // built aside and copied in, a stall on every line.
  LogLine& line = *out;
  line.Kind = LineKind::kOdd;
  line.Hour = 0;
  line.Minute = 0;
  line.Lead = 0;
  line.Code[0] = 0;
  line.Code[1] = 0;
  line.CodeLength = 0;
  std::memset(line.Name, 0, sizeof line.Name);
  line.NameLength = 0;
  line.Reason = "not a line of an entry";
  // "  YYMMDD HHMM" is the second line; the first has its stamp after
  // its lead.
  const bool second = length == 13 && s[0] == ' ' && s[1] == ' ' &&
                      s[8] == ' ';
  size_t at = 2;
  size_t code_length = 0;
  if (!second &&
      !FindFirstLineFields(s, length, &at, &code_length, &line.Reason)) {
    line.Date = CallDate();
    return;
  }
  if (!ReadStampOnce(s + at, order, memo, &line.Date, &line.Reason) ||
      !ReadTime(s + at + 7, &line)) {
    line.Date = CallDate();
    line.Hour = 0;
    line.Minute = 0;
    return;
  }
  if (second) {
    line.Kind = LineKind::kSecond;
    return;
  }
  if (at == 2) line.Lead = s[0];
  const size_t code = at + 12;
  const size_t name = code + code_length + 3;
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
