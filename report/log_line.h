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
  bool Known = false;
  uint16_t Year = 0;  // four digits: a two-digit year below 80 is 20xx
  uint8_t Month = 0;
  uint8_t Day = 0;
};

constexpr size_t kNameChars = 25;

enum class LineKind : uint8_t { kFirst, kSecond, kOdd };

struct LogLine {
  LineKind Kind = LineKind::kOdd;
  CallDate Date;
  uint8_t Hour = 0;
  uint8_t Minute = 0;
  // The first line only: the note's lead (0 when there is none), its code
  // (1 or 2 characters) and the caller's name.
  char Lead = 0;
  char Code[2] = {};
  uint8_t CodeLength = 0;
  char Name[kNameChars] = {};
  uint8_t NameLength = 0;
  // Why an odd line is odd, for the diagnostic.
  const char* Reason = "";
};

// The last stamp that was read and what it gave. The calls of a day
// share their stamp, so a reader that keeps one of these for its log
// reads each stamp's digits once.
struct StampMemo {
  bool Filled = false;
  DateOrder Order = DateOrder::kMonthFirst;
  char Stamp[6] = {};
  CallDate Date;  // a stamp that is no date is not kept
};

// Reads one line, without its line end.
LogLine ParseLogLine(const char* text, size_t length, DateOrder order);
// The same into *line, for a caller that keeps lines in place, with the
// stamp taken from *memo when it holds the same bytes (and kept there).
void ParseLogLine(const char* text, size_t length, DateOrder order,
                  LogLine* line, StampMemo* memo);

// Days since 1 January 1970 of a known date.
int32_t DayNumber(const CallDate& date);
// The date of a day number.
CallDate DateOfDay(int32_t day);

}  // namespace report

#endif  // REPORT_LOG_LINE_H_
