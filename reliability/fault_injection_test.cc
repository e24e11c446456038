// Every platform call of a whole stampin and stampout run fails in turn,
// with each result that matters for it: the DOS codes 2, 3, 4, 5, 6 and
// 33, once, twice and for good, and a short read or write (a full disk).
// Each run must end as the system defines, leave every file unchanged or
// changed only as allowed, and leave activity.log with the whole new
// line or none of it. The calls of a clean run are counted first, kind
// by kind, so that every one of them is hit; a kind that a clean run
// never calls has no case.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <iostream>
#include <map>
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
using test_support::ProgramName;
using test_support::ReadFiles;
using test_support::ReplaceFiles;
using test_support::RunInProcess;
using test_support::RunOutcome;
using test_support::SyncFiles;
using test_support::TwoNotesBoard;

namespace {

using test_support::FakeHost;
using test_support::HostCall;
using test_support::TempDir;

// A board to run on: its files and what the FakeHost shows of them.
struct Board {
  const char* name;
  std::function<Files()> files;
  std::function<void(FakeHost&)> prepare;
};

// Everything in one directory; the log ends with a Ctrl-Z; the system
// log is one byte longer than its count says, so every record read takes
// the header lock, and the first reads see a stale length, so that the
// size refresh copies the tail.
Files SettledBoard() {
  Files files = FilesOfBoard(TwoNotesBoard());
  files["SYSLOG.DBF"] += "x";
  files["activity.log"] = "A 950613 2247 14 - Old Caller\r\n\x1a";
  return files;
}

void StaleSysLog(FakeHost& host) {
  host.ReportStaleSize("SYSLOG.DBF", 385 + 2 * 128, 3);
}

// Data files in DATA\: a short NODES.SL2 that the run extends, no
// SYSLOG.DBF there (the run creates it), no activity.log yet.
Files FreshBoard() {
  sampleboard::BoardSpec spec = TwoNotesBoard();
  spec.DataPath = "DATA\\";
  Files files = FilesOfBoard(spec, "DATA", true);
  files["DATA/NODES.SL2"].resize(128 + 50);
  files.erase("DATA/SYSLOG.DBF");
  return files;
}

const Board kBoards[] = {
    {"Settled", SettledBoard, StaleSysLog},
    {"Fresh", FreshBoard, [](FakeHost&) {}},
};

const char* const kKindNames[] = {
    "Open",          "Create",    "CreateNew",       "Close",
    "Read",          "Write",     "Seek",            "Size",
    "GetAttributes", "FindFirst", "Delete",          "Rename",
    "Replace",       "CreateTemporary", "LockRegion", "UnlockRegion",
    "ConsoleWrite",  "MakeDirectory", "RemoveDirectory", "CreateWhole",
    "SameFile",      "OpenOutput",    "WriteOutput",     "CloseOutput",
    "LockRegionWaiting"};
static_assert(sizeof kKindNames / sizeof kKindNames[0] ==
                  static_cast<size_t>(HostCall::kCount),
              "a name for every kind of call");

// One fault: a DOS code for `times` calls (< 0: for good) from the nth
// call of the kind on, or a transfer cut to `short_bytes`.
struct Fault {
  int nth;
  int code;          // 0: a short transfer
  int times;
  uint16_t short_bytes;

  std::string Describe(HostCall kind) const {
    std::string text = std::string(kKindNames[static_cast<int>(kind)]) +
                       " #" + std::to_string(nth);
    if (code == 0) return text + " short to " + std::to_string(short_bytes);
    return text + " code " + std::to_string(code) + " x" +
           std::to_string(times);
  }
};

std::vector<Fault> FaultsFor(HostCall kind, int nth) {
  std::vector<Fault> faults;
  for (int code : {2, 3, 4, 5, 6, 33}) {
    for (int times : {1, 2, -1}) faults.push_back({nth, code, times, 0});
  }
  if (kind == HostCall::kRead || kind == HostCall::kWrite) {
    faults.push_back({nth, 0, 0, 0});
    faults.push_back({nth, 0, 0, 5});
  }
  return faults;
}

// The lines a run may append: the clean run's, or the same without the
// caller's details (the snapshot took nothing) or without the note (the
// system log could not be opened), both of which the system allows.
bool LineAllowed(Program program, const std::string& line,
                 const std::string& clean) {
  if (program == Program::kStampOut) {
    return line.size() == clean.size() &&
           (line.compare(2, 6, clean, 2, 6) == 0 ||
            line.compare(2, 6, "------") == 0);
  }
  if (line == clean) return true;
  // The note is trimmed, so a line with a note lead never begins with a
  // blank.
  const size_t dash = clean.find(" - ");
  const std::string lead = clean[0] == ' ' ? "" : clean.substr(0, 1);
  const std::string code = clean.substr(dash - 2, 2);
  const std::string caller = clean.substr(lead.size(), 13);  // " 950614 0905 "
  const std::string name = clean.substr(dash + 3);
  for (bool note : {true, false}) {
    for (bool snapshot : {true, false}) {
      std::string want = (note ? lead : "") +
                         (snapshot ? caller : " ------ 0000 ") +
                         (note ? code : "14") + " - " +
                         (snapshot ? name : "\r\n");
      if (line == want) return true;
    }
  }
  return false;
}

struct FaultCase {
  const Board* board;
  Program program;
  HostCall kind;
};

std::string CaseName(const FaultCase& c) {
  return std::string(c.board->name) + ProgramName(c.program) +
         kKindNames[static_cast<int>(c.kind)];
}

void PrintTo(const FaultCase& c, std::ostream* os) { *os << CaseName(c); }

class FaultInjectionTest : public ::testing::TestWithParam<FaultCase> {
 protected:
  void SetUp() override {
    dir_.Enter();
    ASSERT_TRUE(ReplaceFiles(dir_.path(), {}));
  }

  // A run on a fresh copy of the board; `inject` scripts the fault.
  RunOutcome Run(const Files& board,
                 const std::function<void(FakeHost&)>& inject,
                 Files* after, int* calls_of_kind = nullptr) {
    EXPECT_TRUE(SyncFiles(dir_.path(), on_disk_, board));
    RunOutcome outcome;
    {
      FakeHost host;
      // The plain lock's faults on a host without the waiting lock, as
      // on DOS, where the append lock is one of the plain ones too.
      if (GetParam().kind == HostCall::kLockRegion) {
        host.SetWholeCreateAndWaitingLock(false);
      }
      GetParam().board->prepare(host);
      inject(host);
      outcome = RunInProcess(GetParam().program, host);
      if (calls_of_kind != nullptr) {
        *calls_of_kind = host.CallCount(GetParam().kind);
      }
    }
    *after = ReadFiles(dir_.path());
    on_disk_ = *after;
    return outcome;
  }

  TempDir dir_;
  Files on_disk_;
};

TEST_P(FaultInjectionTest, EveryCallFailingEndsAsDefined) {
  const FaultCase& c = GetParam();
  const Files board = c.board->files();
  Files after;
  int calls = 0;
  const RunOutcome clean =
      Run(board, [](FakeHost&) {}, &after, &calls);
  std::string clean_line;
  ASSERT_EQ(CheckRun(c.program, clean, board, after, &clean_line), "");
  ASSERT_TRUE(EndedWithFinalMessage(c.program, clean)) << clean.console;
  ASSERT_FALSE(clean_line.empty());
  // The cases are made from the kinds a clean run calls.
  ASSERT_GT(calls, 0) << "a clean run no longer makes this call";

  std::vector<std::string> failures;
  std::map<std::string, int> silent;  // degraded lines without a message
  int injected = 0;
  for (int nth = 1; nth <= calls; ++nth) {
    for (const Fault& fault : FaultsFor(c.kind, nth)) {
      const bool console = c.kind == HostCall::kConsoleWrite;
      const RunOutcome outcome = Run(
          board,
          [&](FakeHost& host) {
            if (fault.code == 0) {
              host.ShortTransfer(c.kind, fault.nth, fault.short_bytes);
            } else {
              host.FailCall(c.kind, fault.nth,
                            static_cast<platform::IoResult>(fault.code),
                            fault.times);
            }
          },
          &after);
      ++injected;
      std::string line;
      std::string problem = CheckRun(c.program, outcome, board, after, &line,
                                     console, fault.code);
      if (problem.empty() && !line.empty() &&
          !LineAllowed(c.program, line, clean_line)) {
        problem = "line \"" + line + "\" instead of \"" + clean_line + "\"";
      }
      if (problem.empty() && !line.empty() && line != clean_line &&
          EndedWithFinalMessage(c.program, outcome) &&
          outcome.console.find("I/O Error Code") == std::string::npos) {
        ++silent[std::string(kKindNames[static_cast<int>(c.kind)]) + " #" +
                 std::to_string(fault.nth)];
      }
      if (!problem.empty()) {
        failures.push_back(fault.Describe(c.kind) + ": " + problem);
      }
    }
  }
  for (size_t i = 0; i < failures.size() && i < 5; ++i) {
    ADD_FAILURE() << failures[i];
  }
  EXPECT_TRUE(failures.empty())
      << failures.size() << " of " << injected << " faults broke a rule";
  // What the system allows but the sysop cannot see: a line without the
  // caller or the note and no message. Listed for the record.
  std::cout << "  " << injected << " faults injected over " << calls
            << " calls";
  if (!silent.empty()) std::cout << "; degraded line, exit 0, no message:";
  for (const auto& [call, count] : silent) {
    std::cout << " " << call << " (" << count << ")";
  }
  std::cout << "\n";
}

// A case for each kind of call that a clean run of each program makes on
// each board.
std::vector<FaultCase> AllCases() {
  std::vector<FaultCase> cases;
  for (const Board& board : kBoards) {
    for (Program program : {Program::kStampIn, Program::kStampOut}) {
      TempDir dir;
      dir.Enter();
      if (!ReplaceFiles(dir.path(), board.files())) {
        std::cerr << "the board " << board.name << " cannot be written\n";
        std::abort();
      }
      FakeHost host;
      board.prepare(host);
      RunInProcess(program, host);
      for (int kind = 0; kind < static_cast<int>(HostCall::kCount); ++kind) {
        if (host.CallCount(static_cast<HostCall>(kind)) == 0) continue;
        cases.push_back({&board, program, static_cast<HostCall>(kind)});
      }
    }
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(
    Calls, FaultInjectionTest, ::testing::ValuesIn(AllCases()),
    [](const ::testing::TestParamInfo<FaultCase>& param_info) {
      return CaseName(param_info.param);
    });

}  // namespace
}  // namespace reliability
