// The report: the entries of the activity logs, taken one at a time in
// the order of their calls, and what is shown of them: the newest callers
// and the call statistics, as lines of at most kLineChars characters.
//
// Memory is fixed: the newest kMaxLast entries, and a table of
// kCallerTableSize callers for the statistics; the calls of callers that
// come after the table is full are counted as "others".
#ifndef REPORT_REPORT_H_
#define REPORT_REPORT_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "report/log_line.h"

namespace report {

constexpr uint8_t kMaxLast = 99;
constexpr uint8_t kDefaultLast = 10;
constexpr uint16_t kCallerTableSize = 200;
constexpr uint8_t kTopCallers = 5;
constexpr uint8_t kDays = 14;
constexpr size_t kLineChars = 75;

// One call: its first line and, when it came, its second.
struct Entry {
  uint8_t Node = 0;  // the log's place among the logs read, from 1
  char Lead = 0;
  char Code[2] = {};
  uint8_t CodeLength = 0;
  char Name[kNameChars] = {};
  uint8_t NameLength = 0;
  CallDate Date;
  uint8_t OnHour = 0;
  uint8_t OnMinute = 0;
  bool Complete = false;  // false: in progress, or the second line lost
  uint8_t OffHour = 0;
  uint8_t OffMinute = 0;
  uint16_t Minutes = 0;  // online; a logoff before the logon is past midnight
  uint32_t Number = 0;  // the call's number in the logs read, from 1
};

// The entry of a first line and its second (null when there is none).
Entry MakeEntry(uint8_t node, const LogLine& first, const LogLine* second);
// The same into *entry, every field of it set.
void MakeEntry(uint8_t node, const LogLine& first, const LogLine* second,
               Entry* entry);

// Forgets everything; the newest `last` entries (1 to kMaxLast) are kept.
void StartReport(uint8_t last, DateOrder order);
void AddEntry(const Entry& entry);
// The same for the entry of a first line and its second (null when there
// is none), made where it is kept.
void AddEntry(uint8_t node, const LogLine& first, const LogLine* second);
// A line that is no part of an entry.
void CountSkippedLine();

// The board's name as the sysop gives it, at most kBoardChars.
constexpr size_t kBoardChars = 50;

// When the report is made, from the clock.
struct ReportTime {
  bool Known = false;
  CallDate Date;
  uint8_t Hour = 0;
  uint8_t Minute = 0;
};

// What a report may say besides the logs: the board's name (empty when
// none is given; cut to kBoardChars), the time the report is made and
// the logs read. After StartReport and before the entries, so that the
// calls of now's date are counted as today's. The built-in layouts name
// the board, the time and the calls today only when a name is given, so
// that without one the same logs give the same report at any time.
void SetReportFacts(std::string_view board, const ReportTime& now,
                    uint8_t nodes);

struct ReportFacts {
  const char* Board = "";
  uint8_t BoardLength = 0;
  ReportTime Now;
  uint8_t Nodes = 0;
  uint32_t CallsToday = 0;
};
void GetReportFacts(ReportFacts* facts);

// What the lines are, for a form that shows them differently.
enum class LineStyle : uint8_t {
  kBoard,   // the board's name and the time: the ANSI frame's top
  kTitle,
  kHeading,
  kRule,    // '-' marks a rule
  kRow,
  kBars,    // '#' marks a bar
  kLabels,
  kFooter,
};

// Receives the lines of a report, without line ends.
using LineSink = void (*)(void* context, LineStyle style,
                          std::string_view text);

// The newest entries, newest first, then the footer.
void LayOutLastCallers(LineSink sink, void* context);
// The statistics.
void LayOutStatistics(LineSink sink, void* context);

// ---- The report's figures, for a form that lays them out itself ----------

// The entries kept; the index-th newest (0 the newest, below the count).
uint8_t NewestCount();
const Entry& NewestEntry(uint8_t index);

struct Totals {
  uint32_t Calls = 0;
  uint32_t CallsToday = 0;  // of the report time's date
  uint32_t CompleteCalls = 0;
  uint32_t InProgress = 0;
  uint32_t Undated = 0;
  uint32_t SkippedLines = 0;
  uint32_t OtherCalls = 0;  // by callers past the table
  uint32_t AverageMinutes = 0;  // over the complete calls, rounded
  uint16_t Longest = 0;
  bool AnyDate = false;
  CallDate FirstDate;
  CallDate LastDate;
  // The 14 days up to LastDate, oldest first (when AnyDate).
  CallDate Days[kDays];
  uint32_t PerDay[kDays] = {};
  uint32_t PerHour[24] = {};
};
void GetTotals(Totals* totals);

struct RankedCaller {
  const char* Name = "";
  uint8_t NameLength = 0;
  uint32_t Calls = 0;
  uint32_t Minutes = 0;
};
// The top callers by calls or by minutes, in the statistics' order; the
// count. The names stay valid until the next StartReport.
uint8_t RankCallers(bool by_calls, RankedCaller (&ranked)[kTopCallers]);

// A date as the report writes it: MM-DD-YY, DD/MM/YY day first, or
// dashes when it is not known.
constexpr size_t kDateChars = 8;
void ShowDate(const CallDate& date, char (&text)[kDateChars]);
// The same with the year's four digits (MM-DD-YYYY, DD/MM/YYYY), for the
// web page, where the columns are not counted.
constexpr size_t kLongDateChars = 10;
void ShowLongDate(const CallDate& date, char (&text)[kLongDateChars]);
// The day of the week of a known date, 0 for Sunday.
uint8_t Weekday(const CallDate& date);

// A time as the report writes it: HH:MM.
constexpr size_t kTimeChars = 5;
void ShowTime(uint8_t hour, uint8_t minute, char (&text)[kTimeChars]);

// A byte of a name or a note as the report shows it: a control character
// becomes '?', every other byte stays.
char ShownChar(char c);

}  // namespace report

#endif  // REPORT_REPORT_H_
