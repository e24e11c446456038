// The rules a run must keep, checked on its outcome and on the board's
// files before and after it.
#include "testing/runners/run_check.h"


#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "testing/fixtures/test_board.h"
#include "layout/board_files.h"
#include "layout/little_endian.h"
#include "testing/fixtures/test_files.h"
#include "sampleboard/sample_board.h"

namespace test_support {

// Counts as a defined ending only with exit code 0 and behind the banner; CheckConsole compares it
// as the one line that is left.
const char kNoSysLog[] =
    "I could not find SYSLOG.DBF are you in the slbbs directory?";
// Goes with exit code 1 and, unlike the missing-log message, is accepted only when no banner came
// before it.
const char kVersionMismatch[] = "Version mismatch -- Please run CONFIG program";

namespace {

const char kDosTooOld[] =
    "DOS 3.3 or higher is required for running multinode systems.";
// CheckConsole accepts one of these with exit code 2, and only as the second of two lines whose
// first is empty.
const std::vector<std::string> kShareLines = {
    "Share not detected.  Load SHARE.EXE or equivalent.",
    "Invalid file handle",
    "SHARE buffer overflow",
};
// Adjacent literals join, so this is three console lines, the last of them blank. TakeExitReport
// compares the whole list, so a missing or extra comma here would refuse every report with code 4.
const std::vector<std::string> kAdvice4 = {
    "This error may be due to lack of file handles. Increase the FILES= "
    "statement",
    "in your CONFIG.SYS file, reboot your system and try again.",
    "",
};
const std::vector<std::string> kAdvice100 = {
    "This error usually indicates that a data file is corrupt. If the error "
    "occured",
    "on a message subboard or file area, use the CONFIG program to repair "
    "the area.",
    "If it occured on the User or Alias file, run User/Balance. If you "
    "cannot",
    "resolve the problem, try restoring the affected files from your last "
    "backup.",
    "",
};

constexpr char kCtrlZ = 0x1A;
// How far back from its end the old log is searched for a Ctrl-Z; one further forward counts as
// ordinary content that has to stay.
constexpr size_t kCtrlZWindow = 128;
using layout::kNodeRecordSize;

using Lines = std::vector<std::string>;

bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

// A count of 0 passes for any start within the text, so a caller that needs at least one digit has
// to check that itself.
bool AllDigits(const std::string& text, size_t from, size_t count) {
  if (from + count > text.size()) return false;
  for (size_t i = from; i < from + count; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
  }
  return true;
}

// A decimal number without leading zeros or blanks (a minus sign allowed
// when signed_ok).
bool ParseNumber(const std::string& text, bool signed_ok, long* value) {
  size_t digits_from = signed_ok && !text.empty() && text[0] == '-' ? 1 : 0;
  size_t digits = text.size() - digits_from;
  if (digits == 0 || !AllDigits(text, digits_from, digits)) return false;
  // A single "0" passes, "05" does not; callers that need an error code refuse the zero
  // themselves.
  if (digits > 1 && text[digits_from] == '0') return false;
  // Six digits at most keep the value within a long, so strtol below cannot overflow.
  if (digits > 6) return false;
  *value = std::strtol(text.c_str(), nullptr, 10);
  return true;
}

// The size is compared first because the subtraction is unsigned and would wrap for a text shorter
// than the ending.
bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() &&
         text.compare(text.size() - end.size(), end.size(), end) == 0;
}

std::string BaseName(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Lines of the console; false when the output does not end with a line
// end (every message of the system is a whole line).
bool SplitLines(const std::string& console, Lines* lines) {
  lines->clear();
  size_t at = 0;
  // An empty console gives no lines and true; "A\r\n\r\n" gives "A" and an empty line. When the
  // last line has no end, the result is false but the whole lines before it stay in *lines.
  while (at < console.size()) {
    size_t end = console.find("\r\n", at);
    if (end == std::string::npos) return false;
    lines->push_back(console.substr(at, end - at));
    at = end + 2;
  }
  return true;
}

// "Runtime error N at <place>." as the last line; removes it and gives N.
bool TakeRuntimeError(Lines* lines, long* code) {
  if (lines->empty()) return false;
  const std::string& line = lines->back();
  const std::string lead = "Runtime error ";
  if (!StartsWith(line, lead)) return false;
  size_t at = line.find(" at ", lead.size());
  // The 6 is " at " (4), a place of at least one character and the period. "Runtime error 5 at X."
  // has at = 15 and 21 characters, just enough.
  if (at == std::string::npos || line.size() < at + 6 || line.back() != '.') {
    return false;
  }
  if (!ParseNumber(line.substr(lead.size(), at - lead.size()), false, code)) {
    return false;
  }
  // Done last because line refers to this element and is invalid once it is removed. Every earlier
  // return leaves the lines as they were.
  lines->pop_back();
  return true;
}

// The exit report at the end; removes it. Returns "" or what is wrong.
std::string TakeExitReport(Lines* lines) {
  const std::string lead = "I/O Error Code = ";
  // Searches from the back, so the last report line decides. The run-time error line must have
  // been taken off before, or it would count as an unexpected line behind the report.
  for (size_t i = lines->size(); i-- > 0;) {
    if (!StartsWith((*lines)[i], lead)) continue;
    long code = 0;
    if (!ParseNumber((*lines)[i].substr(lead.size()), true, &code) ||
        code == 0) {
      return "bad exit report line: " + (*lines)[i];
    }
    Lines after(lines->begin() + static_cast<long>(i) + 1, lines->end());
    const Lines none;
    // Codes other than 4 and 100 have no advice, so nothing at all may follow their report line.
    const Lines& advice =
        code == 4 ? kAdvice4 : code == 100 ? kAdvice100 : none;
    if (after != advice) return "unexpected lines after the exit report";
    // Drops the report line and its advice together, leaving only what was printed before them.
    lines->resize(i);
    return "";
  }
  // A console without a report is no error, since the report is an optional part of an ending.
  return "";
}

// Matches, for example, "READ Error 5 on file X". The code must be a number other than 0; what
// stands behind " on file " is not examined.
bool IsFileErrorLine(const std::string& line) {
  for (const char* word : {"READ", "WRITE"}) {
    std::string lead = std::string(word) + " Error ";
    if (!StartsWith(line, lead)) continue;
    size_t at = line.find(" on file ", lead.size());
    if (at == std::string::npos) return false;
    long code = 0;
    return ParseNumber(line.substr(lead.size(), at - lead.size()), false,
                       &code) &&
           code != 0;
  }
  return false;
}

std::string Describe(const RunOutcome& outcome) {
  return " (exit code " + std::to_string(outcome.exit_code) + ", console: \"" +
         outcome.console + "\")";
}

// The byte at i of a NODES.SL2 may be: what it was, or a zero of the
// extension (from the last whole record of the old file on).
bool NodeFileAllowed(const std::string& before, const std::string& after,
                     long node_count) {
  if (after == before) return true;
  // A file that holds every node's record already is never written.
  if (node_count >= 0 &&
      before.size() / kNodeRecordSize > static_cast<size_t>(node_count)) {
    return false;
  }
  if (after.size() < before.size()) return false;
  // Rounds down to whole records. These must stay byte for byte, while a partial record at the end
  // may be overwritten by the extension.
  const size_t whole = before.size() / kNodeRecordSize * kNodeRecordSize;
  // An unknown node count gives 0 here, so that the file may then not grow beyond its old size.
  const size_t complete =
      node_count < 0 ? 0 : (static_cast<size_t>(node_count) + 1) *
                               kNodeRecordSize;
  if (after.size() > std::max(before.size(), complete)) return false;
  if (after.compare(0, whole, before, 0, whole) != 0) return false;
  for (size_t i = whole; i < after.size(); ++i) {
    // Old bytes and zeros may be mixed in this part, because a write that failed midway leaves
    // some of the old partial record in place.
    bool old = i < before.size() && after[i] == before[i];
    if (!old && after[i] != '\0') return false;
  }
  return true;
}

// Compares the whole path, so only a CONFIG.SL2 in the top directory counts, in upper or lower
// case. One of another size is passed over, as its count could not be read at a known place.
long NodeCountOf(const Files& files) {
  for (const auto& [name, bytes] : files) {
    if (Upper(name) != "CONFIG.SL2" ||
        bytes.size() != layout::kConfigSize) {
      continue;
    }
    const auto* config = reinterpret_cast<const uint8_t*>(bytes.data());
    // The count is a signed 16-bit value: a stored FFFF hex becomes -1, which NodeFileAllowed
    // treats like a missing configuration.
    return static_cast<int16_t>(
        layout::Get16(config + layout::kNodeCountOffset));
  }
  return -1;
}

// The lines of a console text, without their line ends.
Lines TextLines(const std::string& text) {
  Lines lines;
  SplitLines(text, &lines);
  return lines;
}

}  // namespace

const Lines kBannerLines = TextLines(kBannerText);
const Lines kNoBoardLines = TextLines(kNoBoardText);
// at(0) throws when the text holds no whole line, so a broken text stops the test program at its
// start instead of comparing with nothing.
const std::string kStampInDone =
    TextLines(kStampInDoneText).at(0);
const std::string kStampOutDone =
    TextLines(kStampOutDoneText).at(0);

const char* ProgramName(Program program) {
  return program == Program::kStampIn ? "stampin" : "stampout";
}

std::string CheckConsole(Program program, const RunOutcome& outcome,
                         bool console_failed, int console_failure_code) {
  // After a failed write the console text may break off anywhere, so it is not judged at all.
  if (console_failed) {
    if (outcome.exit_code != console_failure_code) {
      return "a failed console write must end the run with its code" +
             Describe(outcome);
    }
    return "";
  }
  Lines lines;
  if (!SplitLines(outcome.console, &lines)) {
    return "console output does not end with a whole line" +
           Describe(outcome);
  }
  long runtime_code = 0;
  // The console is taken apart from its end: run-time error line, exit report, then the banner
  // from the front. What remains is the body, which must fit the exit code. The order matters
  // because each step expects its part at the very end.
  const bool runtime = TakeRuntimeError(&lines, &runtime_code);
  std::string report = TakeExitReport(&lines);
  if (!report.empty()) return report + Describe(outcome);
  const bool banner =
      lines.size() >= kBannerLines.size() &&
      std::equal(kBannerLines.begin(), kBannerLines.end(), lines.begin());
  Lines body(lines.begin() +
                 static_cast<long>(banner ? kBannerLines.size() : 0),
             lines.end());
  const int code = outcome.exit_code;
  bool ok = false;
  // A run-time error must name the same number as the exit code and leave no other message; the
  // banner and an exit report may still stand before it.
  if (runtime) {
    ok = runtime_code == code && body.empty();
  } else if (code == 0) {
    // Exit code 0 covers three endings: the program's own final message or the missing log, both
    // behind the banner, and the no-board text without it.
    const std::string& done =
        program == Program::kStampIn ? kStampInDone : kStampOutDone;
    ok = (banner && body == Lines{done}) ||
         (banner && body == Lines{kNoSysLog}) ||
         (!banner && body == kNoBoardLines);
  } else if (code == 1) {
    ok = !banner && body == Lines{kVersionMismatch};
  } else if (code == 2) {
    // The banner is not looked at here, so these errors may come before or after it was printed.
    ok = (body.size() == 1 &&
          (IsFileErrorLine(body[0]) || body[0] == kDosTooOld)) ||
         (body.size() == 2 && body[0].empty() &&
          std::find(kShareLines.begin(), kShareLines.end(), body[1]) !=
              kShareLines.end());
  } else if (code == 255) {
    ok = !body.empty() && body.back() == "^C";
  }
  // An exit code with no branch above leaves ok false and is refused, unless a run-time error line
  // explains it.
  if (!ok) return "not a defined ending" + Describe(outcome);
  return "";
}

// Looks only at the last line once the exit report is off; CheckRun calls it after CheckConsole
// has accepted the whole console. A run-time error line is not removed, so such a run gives false.
bool EndedWithFinalMessage(Program program, const RunOutcome& outcome) {
  if (outcome.exit_code != 0) return false;
  Lines lines;
  if (!SplitLines(outcome.console, &lines)) return false;
  if (!TakeExitReport(&lines).empty()) return false;
  const std::string& done =
      program == Program::kStampIn ? kStampInDone : kStampOutDone;
  return !lines.empty() && lines.back() == done;
}

bool IsWholeLine(Program program, const std::string& line) {
  if (line.size() < 2 || line.compare(line.size() - 2, 2, "\r\n") != 0) {
    return false;
  }
  // No control character or DEL but the line end: nothing from the
  // board's files may end, cut or colour the line.
  for (size_t i = 0; i + 2 < line.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(line[i]);
    if (c < 0x20 || c == 0x7F) return false;
  }
  if (program == Program::kStampOut) {
    // Two blanks, six stamp characters (2 to 7), a blank at 8, four digits (9 to 12) and the line
    // end make 15. The stamp is held only to the control character rule above.
    return line.size() == 15 && line.compare(0, 2, "  ") == 0 &&
           line[8] == ' ' && AllDigits(line, 9, 4);
  }
  // Lead (0 or 1), blank, stamp (6), blank, HHMM, blank, code (1 or 2),
  // " - ", name (0 to 25), line end.
  for (size_t lead = 0; lead <= 1; ++lead) {
    for (size_t code = 1; code <= 2; ++code) {
      // Length up to the name. Without a lead and with a one-character code it is 17, so the line
      // may have 19 to 44 bytes with its line end. Both leads and both code lengths are tried,
      // since the line does not say which it uses.
      const size_t fixed = lead + 1 + 6 + 1 + 4 + 1 + code + 3;
      // Must come before the comparisons below, which index the line up to fixed without checking
      // its length.
      if (line.size() < fixed + 2 || line.size() > fixed + 25 + 2) continue;
      if (line[lead] != ' ' || line[lead + 7] != ' ' ||
          !AllDigits(line, lead + 8, 4) || line[lead + 12] != ' ' ||
          line.compare(lead + 13 + code, 3, " - ") != 0) {
        continue;
      }
      return true;
    }
  }
  return false;
}

std::string CheckActivityLog(Program program,
                             const std::optional<std::string>& before,
                             const std::optional<std::string>& after,
                             std::string* appended) {
  // Cleared first, so that *appended stays empty on every path but the one that finds a whole
  // line.
  appended->clear();
  if (!after) {
    if (before) return "activity.log was removed";
    return "";
  }
  const std::string old = before.value_or("");
  // What the append may have kept: the old log, or the old log cut at the
  // first Ctrl-Z among its last 128 bytes. A line goes only where the cut
  // was made: behind a Ctrl-Z a DOS reader would never see it.
  const size_t window_start =
      old.size() > kCtrlZWindow ? old.size() - kCtrlZWindow : 0;
  const size_t ctrl_z = old.find(kCtrlZ, window_start);
  // An untouched log is accepted before the cut is considered; otherwise its own Ctrl-Z and what
  // follows would be taken for an added line.
  if (*after == old) return "";
  const std::string base =
      ctrl_z == std::string::npos ? old : old.substr(0, ctrl_z);
  if (after->compare(0, base.size(), base) == 0) {
    std::string added = after->substr(base.size());
    // The log was cut at the Ctrl-Z but no line followed, as when the write after the cut failed.
    if (added.empty()) return "";
    if (IsWholeLine(program, added)) {
      *appended = added;
      return "";
    }
  }
  return "activity.log holds a lost, partial or garbled line: \"" + *after +
         "\" (before: \"" + old + "\")";
}

std::string CheckBoardFiles(const Files& before, const Files& after) {
  const long node_count = NodeCountOf(before);
  for (const auto& [name, bytes] : after) {
    // The name is the path below the board directory, so a file of this name in a subdirectory is
    // compared like any other.
    if (Upper(name) == "ACTIVITY.LOG") continue;
    const std::string base = Upper(BaseName(name));
    auto old = before.find(name);
    if (old == before.end()) {
      const std::string empty_log = EmptySysLog();
      // The log is created as DataPath + "SYSLOG.DBF", and DataPath is
      // used as stored: without a separator of its own it becomes part of
      // the name.
      if (EndsWith(base, "SYSLOG.DBF") &&
          empty_log.compare(0, bytes.size(), bytes) == 0 &&
          bytes.size() <= empty_log.size()) {
        continue;
      }
      return "a file appeared: " + name;
    }
    if (base == "NODES.SL2") {
      if (!NodeFileAllowed(old->second, bytes, node_count)) {
        return "NODES.SL2 changed beyond its extension: " + name;
      }
      continue;
    }
    if (bytes != old->second) return "a board file changed: " + name;
  }
  // The loop above sees only files that still exist, so removed ones need this second pass. It
  // covers activity.log too.
  for (const auto& [name, bytes] : before) {
    if (after.find(name) == after.end()) return "a file went: " + name;
  }
  return "";
}

std::string CheckRun(Program program, const RunOutcome& outcome,
                     const Files& before, const Files& after,
                     std::string* appended, bool console_failed,
                     int console_failure_code) {
  std::string problem =
      CheckConsole(program, outcome, console_failed, console_failure_code);
  if (!problem.empty()) return problem;
  problem = CheckBoardFiles(before, after);
  if (!problem.empty()) return problem;
  // Keeps a missing log apart from an empty one, which CheckActivityLog needs to tell a removal
  // from a log without lines.
  auto find = [](const Files& files) -> std::optional<std::string> {
    auto it = files.find("activity.log");
    if (it == files.end()) return std::nullopt;
    return it->second;
  };
  std::string line;
  problem = CheckActivityLog(program, find(before), find(after), &line);
  // Reached only when console and board files passed; on an earlier return the caller's text is
  // left as it was.
  if (appended != nullptr) *appended = line;
  if (!problem.empty()) return problem;
  // With a failed console the final message cannot be relied on, so the tie between message and
  // line is dropped.
  if (!console_failed && EndedWithFinalMessage(program, outcome) &&
      line.empty()) {
    return "the final message came without its line" + Describe(outcome);
  }
  return "";
}

// ---- Board directories ----------------------------------------------------

Files ReadFiles(const std::string& dir) { return ReadTree(dir); }

namespace {

// Writes the file, its directories first; one that a run left read-only
// is replaced all the same.
bool PutFile(const std::string& dir, const std::string& name,
             const std::string& bytes) {
  const std::string path = dir + "/" + name;
  const size_t slash = path.find_last_of('/');
  // The result is not looked at, since usually there is no old file to remove.
  RemoveFile(path);
  return MakeDir(path.substr(0, slash)) &&
         WriteText(path, bytes);
}

}  // namespace

bool ReplaceFiles(const std::string& dir, const Files& files) {
  for (const auto& entry : ReadTree(dir, true)) {
    RemovePath(dir + "/" + entry.first);
  }
  // Reading the directory again finds whatever a removal above left behind, so the files are never
  // written among old ones.
  if (!ReadTree(dir, true).empty()) return false;
  for (const auto& [name, bytes] : files) {
    if (!PutFile(dir, name, bytes)) return false;
  }
  return true;
}

// The directory itself is not read: current must match what it holds now, or differences go
// unnoticed.
bool SyncFiles(const std::string& dir, const Files& current,
               const Files& wanted) {
  // Removal comes first, so that an unwanted file "a" is out of the way before "a/b" needs a
  // directory of that name.
  for (const auto& entry : current) {
    if (wanted.count(entry.first) == 0 &&
        !RemoveFile(dir + "/" + entry.first)) {
      return false;
    }
  }
  for (const auto& [name, bytes] : wanted) {
    auto now = current.find(name);
    if (now != current.end() && now->second == bytes) continue;
    if (!PutFile(dir, name, bytes)) return false;
  }
  return true;
}

std::string EmptySysLog() {
  return AsText(sampleboard::SysLogFileBytes({}));
}

}  // namespace test_support
