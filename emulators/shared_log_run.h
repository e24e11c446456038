// Many nodes of one board appending to one activity.log at the same
// moment: DOSBox 0.74 instances, each running the DOS programs in a loop
// from a batch file, beside host nodes looping on the host programs, all
// in the board's data directory (each node's CONFIG.SL2 named by SLBBS),
// and optionally a node killed (SIGKILL) now and then while it holds the
// log. The log is then read line by line: each line must be one that a
// node writes, whole, and every run that ended well must have its line.
#ifndef EMULATORS_SHARED_LOG_RUN_H_
#define EMULATORS_SHARED_LOG_RUN_H_

#include <string>

namespace shared_log {

struct Setup {
  int dos_nodes = 4;
  int host_nodes = 2;
  // Calls (a STAMPIN and a STAMPOUT) each DOSBox node makes; the host
  // nodes loop until the last DOSBox session has ended (without DOSBox
  // nodes, each makes as many calls).
  int calls = 50;
  // Kill a node inside the log this many times (every few seconds), at
  // most `dos_kills` of them DOSBox instances.
  int kills = 0;
  int dos_kills = 0;
  // Where the programs are: the host build and the DOS programs; empty
  // for the build's own (STAMP_BIN_DIR, STAMP_DOS_DIR).
  std::string bin_dir;
  std::string dos_dir;
  int timeout_seconds = 240;
};

struct Figures {
  bool ok = false;     // every session ran and was read
  std::string error;   // why not, when not ok
  long expected = 0;   // lines of runs that ended with exit code 0
  long found = 0;      // whole lines in the log
  long lost = 0;       // runs that ended well without a line
  long torn = 0;       // lines that no node writes
  long extra = 0;      // whole lines of killed runs (allowed: one a kill)
  long failed_runs = 0;  // runs that ended with another exit code
  long killed_runs = 0;
  int kills_inside = 0;  // kills that left the lock behind
  int dos_kills_inside = 0;  // of them, DOSBox instances killed
  int split_logs = 0;    // 1 when the log was found in two spellings
  double longest_recovery_seconds = 0;  // a left lock until it went
  double seconds = 0;
  std::string first_torn;  // the first torn line, for the failure
};

Figures Run(const Setup& setup);

// One line for a report: "expected 1234, lost 0, torn 0, ...".
std::string Describe(const Figures& figures);

}  // namespace shared_log

#endif  // EMULATORS_SHARED_LOG_RUN_H_
