// What a run of stampin or stampout may leave behind, whatever happened
// to the board's files, the disk or the other nodes: one of the system's
// defined endings on the console with its exit code, board files that
// changed only in the ways the programs change them, and an activity.log
// that holds the new line whole or not at all.
//
// Each check returns an empty text when the rule holds, otherwise a
// description of what broke it. The checks know nothing of a test
// framework, so the fuzz targets use them too.
#ifndef TESTING_RUNNERS_RUN_CHECK_H_
#define TESTING_RUNNERS_RUN_CHECK_H_

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace test_support {

enum class Program { kStampIn, kStampOut };
const char* ProgramName(Program program);

// The files of a board directory: the path below it ('/' between the
// parts) to the bytes.
using Files = std::map<std::string, std::string>;

// The console lines of the system (without their line ends).
extern const std::vector<std::string> kBannerLines;
extern const std::vector<std::string> kNoBoardLines;
extern const std::string kStampInDone;
extern const std::string kStampOutDone;
extern const char kNoSysLog[];
extern const char kVersionMismatch[];

// How a run ended: the exit code and everything it wrote to the console.
struct RunOutcome {
  int exit_code = -1;
  std::string console;
};

// The ending on the console is one the system defines for this exit code:
// [banner] [message] [I/O error report] [run-time error line]. With
// console_failed (a console write was made to fail) only the exit code is
// checked: it must be the code of that failure.
std::string CheckConsole(Program program, const RunOutcome& outcome,
                         bool console_failed = false,
                         int console_failure_code = 0);

// True when the run ended normally with the program's final message.
bool EndedWithFinalMessage(Program program, const RunOutcome& outcome);

// The line the program appends has its shape: stampin's fields
// (lead, stamp, time, code, " - ", name) or stampout's 15 bytes.
bool IsWholeLine(Program program, const std::string& line);

// activity.log afterwards is what it was (less a Ctrl-Z among its last
// 128 bytes and what followed it) plus nothing or one whole line; a
// missing log may have been created. *appended receives the line (empty
// when none was added).
std::string CheckActivityLog(Program program,
                             const std::optional<std::string>& before,
                             const std::optional<std::string>& after,
                             std::string* appended);

// Every other board file is unchanged, except that NODES.SL2 may have
// been extended with zero records up to record NodeCount (a short or
// failed extension leaves a part of that), and a SYSLOG.DBF that was
// missing may have been created with the empty header (or a part of it
// after a failed write). No other file appears. activity.log in the
// top directory is left to CheckActivityLog.
std::string CheckBoardFiles(const Files& before, const Files& after);

// All three, with the rule that ties them together: a normal end with
// the final message has appended exactly one line. *appended (when
// given) receives the line the run added to activity.log.
std::string CheckRun(Program program, const RunOutcome& outcome,
                     const Files& before, const Files& after,
                     std::string* appended = nullptr,
                     bool console_failed = false,
                     int console_failure_code = 0);

// ---- Board directories ----------------------------------------------------

// Every regular file below dir, recursively.
Files ReadFiles(const std::string& dir);
// Removes everything below dir and writes the files (making the
// directories on the way); false on failure.
bool ReplaceFiles(const std::string& dir, const Files& files);

// Brings dir from the files it holds (current, as ReadFiles gave them) to
// wanted, writing and removing only what differs; false on failure.
bool SyncFiles(const std::string& dir, const Files& current,
               const Files& wanted);

// The 385 bytes of an empty SYSLOG.DBF as the board's layout gives them.
std::string EmptySysLog();

}  // namespace test_support

#endif  // TESTING_RUNNERS_RUN_CHECK_H_
