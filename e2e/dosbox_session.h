// DOS programs run in DOSBox, headless and unattended: host directories
// mounted as drives, one or more programs run one after the other in one
// session, each with its standard output redirected to a file and its
// ERRORLEVEL written down, under a time limit. Sessions may run side by
// side: each one has a scratch directory and a configuration of its own.
#ifndef E2E_DOSBOX_SESSION_H_
#define E2E_DOSBOX_SESSION_H_

#include <string>
#include <utility>
#include <vector>

namespace dosbox_session {

struct Drive {
  char letter;           // 'C' to 'X'; Y: is the session's scratch drive
  std::string host_dir;  // an existing host directory
};

struct Session {
  std::vector<Drive> drives;
  std::string current_dir = "C:\\";  // a directory of a mounted drive
  // SET in the DOS environment before the first program.
  std::vector<std::pair<std::string, std::string>> environment;
  // DOS command lines, e.g. "X:\\STAMPIN.EXE", run in this order.
  std::vector<std::string> commands;
  int timeout_seconds = 60;
};

struct ProgramResult {
  int exit_code = -1;  // -1: no ERRORLEVEL was written
  std::string output;  // the redirected standard output, byte for byte
};

struct SessionResult {
  bool ok = false;    // DOSBox ran to its end and every result was read
  std::string error;  // what went wrong when not ok
  std::vector<ProgramResult> programs;  // one per command
  double seconds = 0;                   // DOSBox's run time
};

// The DOSBox program to run: $STAMP_DOSBOX when set, else dosbox on the
// PATH. Empty, with *error saying what to install, when there is none.
std::string FindDosBox(std::string* error);

// Runs the session in a fresh DOSBox process.
SessionResult Run(const Session& session);

}  // namespace dosbox_session

#endif  // E2E_DOSBOX_SESSION_H_
