// The host build's programs run as processes, standard output a pipe,
// in a given directory with a given environment.
#ifndef E2E_HOST_RUN_H_
#define E2E_HOST_RUN_H_

#include <map>
#include <string>

namespace host_run {

using Environment = std::map<std::string, std::string>;

struct Outcome {
  int exit_code = -1;  // -1: did not exit normally
  std::string output;
};

// The host program `name` (stampin or stampout) of the build directory
// that STAMP_BIN_DIR names.
std::string ProgramPath(const std::string& name);

// Runs the program in dir. The environment is the test's own without the
// variables that steer the programs (SLBBS, NO_COLOR, DOS_DRIVE_*), plus
// extra.
Outcome Run(const std::string& program, const std::string& dir,
            const Environment& extra);

}  // namespace host_run

#endif  // E2E_HOST_RUN_H_
