// Every prefix of each board file, and the file one byte longer: each run
// of both programs ends with its defined exit code and message, and
// leaves the files as the rules allow. Runs in this process through the
// FakeHost.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "testing/fixtures/test_board.h"
#include "testing/fixtures/test_files.h"
#include "testing/runners/board_runs.h"
#include "testing/runners/run_check.h"

namespace reliability {

using test_support::CheckRun;
using test_support::EndedWithFinalMessage;
using test_support::Files;
using test_support::FilesOfBoard;
using test_support::Program;
using test_support::ReadFiles;
using test_support::ReplaceFiles;
using test_support::RunInProcess;
using test_support::RunOutcome;
using test_support::SyncFiles;
using test_support::TwoNotesBoard;
using test_support::kVersionMismatch;

namespace {

using test_support::TempDir;

// The board in one directory (see TwoNotesBoard), and a log that begins
// with a Ctrl-Z (more than 128 bytes before its end) and ends with one.
std::string ValidLog() {
  std::string log = "\x1a";
  for (int i = 0; i < 5; ++i) {
    log += "A 950613 2247 14 - Old Caller\r\n  950613 2301\r\n";
  }
  return log + "\x1a";
}

Files ValidBoard() {
  Files files = FilesOfBoard(TwoNotesBoard());
  files["activity.log"] = ValidLog();
  return files;
}

constexpr size_t kSysLogHeader = 385;
constexpr size_t kSysLogRecord = 128;
constexpr size_t kUserRecordEnd = 12 + 256;  // header and record 1
constexpr size_t kAliasEnd = 12 + 256;       // header and the alias table
constexpr size_t kNodeFileSize = 3 * 128;    // records 0 to 2

// What a run on the board with one file cut to `length` bytes must give,
// beyond the general rules.
struct Expected {
  int exit_code = 0;
  std::string console_has;  // a line the console must hold
  bool line = true;         // the program's line is appended
  std::string note;         // stampin's note lead and code
};

struct TruncationCase {
  const char* name;
  const char* file;
  Program program;
  std::function<Expected(size_t length)> expect;
};

void PrintTo(const TruncationCase& c, std::ostream* os) { *os << c.name; }

Expected ConfigCut(size_t length) {
  Expected e;
  if (length != 6858) {
    e.exit_code = 1;
    e.console_has = kVersionMismatch;
    e.line = false;
  }
  return e;
}

Expected NodesCut(size_t) { return Expected(); }

Expected ReadErrorBelow(size_t length, size_t needed, const char* file) {
  Expected e;
  if (length < needed) {
    e.exit_code = 2;
    e.console_has = std::string("READ Error 100 on file ") + file;
    e.line = false;
  }
  return e;
}

Expected SysLogCut(size_t length) {
  Expected e;
  if (length < 8) {
    e.exit_code = 100;
    e.console_has = "Runtime error 100 at read SYSLOG.DBF.";
    e.line = false;
    return e;
  }
  // The last whole logon record gives the note.
  size_t whole = length < kSysLogHeader
                     ? 0
                     : (length - kSysLogHeader) / kSysLogRecord;
  e.note = whole >= 3 ? "B L" : whole >= 1 ? "A14" : " 14";
  return e;
}

// The note lead and code of a stampin line: its first character and the
// two before " - ".
std::string NoteOf(const std::string& line) {
  size_t dash = line.find(" - ");
  if (dash == std::string::npos || dash < 2) return "";
  return line.substr(0, 1) + line.substr(dash - 2, 2);
}

const Program kIn = Program::kStampIn;
const Program kOut = Program::kStampOut;

class TruncationTest : public ::testing::TestWithParam<TruncationCase> {
 protected:
  void SetUp() override { dir_.Enter(); }
  TempDir dir_;
};

TEST_P(TruncationTest, EveryPrefixEndsAsDefined) {
  const TruncationCase& c = GetParam();
  const Files valid = ValidBoard();
  const std::string& bytes = valid.at(c.file);
  std::vector<std::string> failures;
  int runs = 0;
  ASSERT_TRUE(ReplaceFiles(dir_.path(), {}));
  Files on_disk;
  for (size_t length = 0; length <= bytes.size() + 1; ++length) {
    Files before = valid;
    before[c.file] = length <= bytes.size() ? bytes.substr(0, length)
                                            : bytes + "x";
    ASSERT_TRUE(SyncFiles(dir_.path(), on_disk, before));
    RunOutcome outcome;
    {
      test_support::FakeHost host;
      outcome = RunInProcess(c.program, host);
    }
    ++runs;
    const Files after = ReadFiles(dir_.path());
    on_disk = after;
    const Expected e = c.expect(length);
    std::string line;
    std::string problem = CheckRun(c.program, outcome, before, after, &line);
    if (problem.empty() && outcome.exit_code != e.exit_code) {
      problem = "exit code " + std::to_string(outcome.exit_code);
    }
    if (problem.empty() &&
        outcome.console.find(e.console_has + "\r\n") == std::string::npos) {
      problem = "console lacks \"" + e.console_has + "\"";
    }
    if (problem.empty() &&
        e.line != EndedWithFinalMessage(c.program, outcome)) {
      problem = e.line ? "final message missing" : "final message shown";
    }
    if (problem.empty() && e.line == line.empty()) {
      problem = e.line ? "no line" : "a line was written";
    }
    if (problem.empty() && !e.note.empty() && c.program == kIn &&
        NoteOf(line) != e.note) {
      problem = "note \"" + NoteOf(line) + "\"";
    }
    if (problem.empty() && std::string(c.file) == "NODES.SL2") {
      const std::string& nodes = after.at("NODES.SL2");
      const size_t size = before.at("NODES.SL2").size();
      const size_t want = size > kNodeFileSize ? size : kNodeFileSize;
      if (nodes.size() != want) problem = "NODES.SL2 not completed";
    }
    if (!problem.empty()) {
      failures.push_back("length " + std::to_string(length) + ": " +
                         problem + "\n" + outcome.console);
    }
  }
  EXPECT_EQ(runs, static_cast<int>(bytes.size()) + 2);
  for (size_t i = 0; i < failures.size() && i < 5; ++i) {
    ADD_FAILURE() << failures[i];
  }
  EXPECT_TRUE(failures.empty()) << failures.size() << " lengths failed";
}

Expected UserCut(size_t n) {
  return ReadErrorBelow(n, kUserRecordEnd, "USER.SL2");
}
Expected AliasCut(size_t n) {
  return ReadErrorBelow(n, kAliasEnd, "ALIAS.SL2");
}
Expected LogCut(size_t) { return Expected(); }

INSTANTIATE_TEST_SUITE_P(
    Files, TruncationTest,
    ::testing::Values(
        TruncationCase{"ConfigStampIn", "CONFIG.SL2", kIn, ConfigCut},
        TruncationCase{"ConfigStampOut", "CONFIG.SL2", kOut, ConfigCut},
        TruncationCase{"NodesStampIn", "NODES.SL2", kIn, NodesCut},
        TruncationCase{"NodesStampOut", "NODES.SL2", kOut, NodesCut},
        TruncationCase{"UserStampIn", "USER.SL2", kIn, UserCut},
        TruncationCase{"UserStampOut", "USER.SL2", kOut, UserCut},
        TruncationCase{"AliasStampIn", "ALIAS.SL2", kIn, AliasCut},
        TruncationCase{"AliasStampOut", "ALIAS.SL2", kOut, AliasCut},
        TruncationCase{"SysLogStampIn", "SYSLOG.DBF", kIn, SysLogCut},
        TruncationCase{"SysLogStampOut", "SYSLOG.DBF", kOut, SysLogCut},
        TruncationCase{"ActivityLogStampIn", "activity.log", kIn, LogCut},
        TruncationCase{"ActivityLogStampOut", "activity.log", kOut, LogCut}),
    [](const ::testing::TestParamInfo<TruncationCase>& param_info) {
      return std::string(param_info.param.name);
    });

}  // namespace
}  // namespace reliability
