// The command line of the report program, in the two conventions that its
// two builds follow: GNU long options on the host, DOS switches on DOS.
#ifndef STAMPREPORT_OPTIONS_H_
#define STAMPREPORT_OPTIONS_H_

#include <cstdint>
#include <string_view>

#include "platform/text.h"
#include "report/logs.h"
#include "report/render.h"
#include "report/report.h"

namespace stampreport {

// The most callers that an ANSI screen of 24 rows holds.
constexpr uint8_t kMaxAnsiLast = 17;

enum class DateChoice : uint8_t { kBoard, kDayFirst, kMonthFirst };

// The characters of the output: code page 437 as the board's files and
// terminals hold it, or UTF-8 for a Linux terminal; auto is UTF-8 when
// standard output is a terminal, code page 437 otherwise.
enum class Charset : uint8_t { kAuto, kCp437, kUtf8 };

struct Options {
  bool Help = false;
  bool Version = false;
  bool LastGiven = false;
  uint8_t Last = report::kDefaultLast;
  bool Stats = false;
  report::Form Format = report::Form::kText;
  bool OutputGiven = false;
  report::LogName Output;
  DateChoice Dates = DateChoice::kBoard;
  Charset Characters = Charset::kAuto;
  // The sysop's own layout (report/template.h) instead of the built-in.
  bool TemplateGiven = false;
  report::LogName Template;
  // The board's name: the built-in layouts then name the board and the
  // time of the report; a template's @BOARD@.
  platform::Text<report::kBoardChars> Title;
  // DOS: a /N:"... whose closing quote is in a later word.
  bool TitleOpen = false;
  report::LogName Logs[report::kMaxLogs];
  uint8_t LogCount = 0;
  bool OptionsEnded = false;  // after "--": every word is a log
  // A long option given without "=VALUE": the next word is its value.
  const char* Awaiting = nullptr;
};

using ErrorLine = platform::Text<120>;

// Takes one word of the command line; false with the error's line
// (without the program's name) when it is no option of the convention.
bool TakeGnuWord(std::string_view word, Options* options, ErrorLine* error);
bool TakeDosWord(std::string_view word, Options* options, ErrorLine* error);

// What the words together must satisfy; false with the error's line.
bool CheckOptions(const Options& options, bool dos_style, ErrorLine* error);

}  // namespace stampreport

#endif  // STAMPREPORT_OPTIONS_H_
