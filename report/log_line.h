// The lines of activity.log as the report reads them: the first line of
// an entry (stampin's), the second (stampout's), or neither.
#ifndef REPORT_LOG_LINE_H_
#define REPORT_LOG_LINE_H_

#include <cstddef>
#include <cstdint>

namespace report {

// How the board writes its dates, and so how a six-digit stamp reads:
// year, month, day (month-first boards) or year, day, month.
enum class DateOrder : uint8_t { kMonthFirst, kDayFirst };

// A call's date; known is false for the stamp "------".
struct CallDate {
  bool known = false;
  uint16_t year = 0;  // four digits: a two-digit year below 80 is 20xx
  uint8_t month = 0;
  uint8_t day = 0;
};

constexpr size_t kNameChars = 25;

enum class LineKind : uint8_t { kFirst, kSecond, kOdd };

struct LogLine {
  LineKind kind = LineKind::kOdd;
  CallDate date;
  uint8_t hour = 0;
  uint8_t minute = 0;
  // The first line only: the note's lead (0 when there is none), its code
  // (1 or 2 characters) and the caller's name.
  char lead = 0;
  char code[2] = {};
  uint8_t code_length = 0;
  char name[kNameChars] = {};
  uint8_t name_length = 0;
  // Why an odd line is odd, for the diagnostic.
  const char* reason = "";
};

// Reads one line, without its line end.
LogLine ParseLogLine(const char* text, size_t length, DateOrder order);

// Days since 1 January 1970 of a known date.
int32_t DayNumber(const CallDate& date);
// The date of a day number.
CallDate DateOfDay(int32_t day);

}  // namespace report

#endif  // REPORT_LOG_LINE_H_
