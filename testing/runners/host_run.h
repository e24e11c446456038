// The host build's programs run as processes: in a given directory, with
// the test's environment less the variables that steer the programs plus
// the run's own, standard output and standard error pipes that the test
// reads (or a console that fails), optionally as another user or as the
// copy that finds no byte-range locks.
#ifndef TESTING_RUNNERS_HOST_RUN_H_
#define TESTING_RUNNERS_HOST_RUN_H_

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

namespace test_support {

using Environment = std::map<std::string, std::string>;

// What the child's standard output is.
enum class Console { kPipe, kClosed, kReaderGone, kFullDisk };

struct Launch {
  std::string program;  // "stampin", "stampout" or "stamp-report"
  std::string dir;      // the current directory of the run
  std::vector<std::string> arguments;  // after the program's name
  Environment env;      // added to the test's own
  Console console = Console::kPipe;
  bool close_input = false;
  bool close_errors = false;  // otherwise standard error is a pipe
  bool without_locks = false;
  // The copy whose opens of a file that another client holds are
  // refused (HELD_OPEN_NAME, HELD_OPENS); not with without_locks.
  bool held_opens = false;
  // A test copy of the program from e2e/<variant>/ of the build (such as
  // "killnaming"); empty for the program itself.
  std::string variant;
  // Only for root: the run is user nobody's, for whom the board's files
  // are another user's. nobody must reach the program: see
  // CopyForOtherUser.
  bool as_other_user = false;
  // The program's file; empty: the build's (ProgramPath).
  std::string path;
  // The run's file-size limit in bytes (RLIMIT_FSIZE, as prlimit --fsize
  // sets it); 0 leaves the test's own.
  unsigned long file_size_limit = 0;
  // Seconds after which SIGALRM ends a run that hangs; 0 for none.
  unsigned alarm_seconds = 0;
  // The run's limit of open descriptors (RLIMIT_NOFILE); 0 leaves the
  // test's own.
  unsigned long open_files_limit = 0;
  // SIGALRM blocked in the run's signal mask, as a parent may leave it.
  bool alarm_blocked = false;
};

// A started run: its process and the read ends of its standard output
// and standard error (-1 where there is none).
struct Child {
  pid_t pid = -1;
  int output = -1;
  int errors = -1;
};

struct Outcome {
  int exit_code = -1;  // -1: did not exit normally
  int signal = 0;      // the signal that ended it, if any
  std::string output;
  std::string errors;  // standard error
};

// The build directory that STAMP_BIN_DIR names, "." without it.
std::string BinDir();
// The host program `name` (stampin, stampout or stamp-report) of that
// build, or its copy that finds no lock support, or the one whose opens
// are held.
std::string ProgramPath(const std::string& name, bool without_locks = false,
                        bool held_opens = false);

// A copy of the program file `from` (a host program, or a DOS program
// for an emulator) in `dir`, both made reachable (mode 0755), for a run
// as user nobody, who may not reach the build directory (a checkout
// inside a private directory). False, with the reason in *why, when it
// cannot be made or nobody cannot reach it there either.
bool CopyForOtherUser(const std::string& from, const std::string& dir,
                      std::string* path, std::string* why);

// Starts the run; pid -1 when no pipe could be made.
Child Start(const Launch& launch);
// The rest of what fd delivers, read to its end; fd is closed.
std::string ReadToEnd(int fd);
// Both pipes read to their ends (the programs write little enough to
// standard error that it never fills while standard output is read),
// then the process waited for.
Outcome Finish(const Child& child);

Outcome Run(const Launch& launch);
Outcome Run(const std::string& program, const std::string& dir,
            const Environment& extra = {},
            const std::vector<std::string>& arguments = {});

// "HHMM" of the local time now, as stampout writes it into its line; a
// test reads it before and after a run, since the minute may turn over.
std::string ClockNow();

// Whether the minute has turned since `before` (a ClockNow() reading),
// or is about to: an emulated DOS reads the machine's clock at its boot
// and may run some seconds ahead, so that its stampout writes the next
// minute while the host's clock is still on this one. Near a minute's
// end it waits until the minute has turned, so that the next try has a
// whole minute.
bool MinuteTurnedSince(const std::string& before);

}  // namespace test_support

#endif  // TESTING_RUNNERS_HOST_RUN_H_
