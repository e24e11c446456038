/*
 * Builds the child's environment and forks the program with its output on a pipe, then reads that
 * pipe to its end before collecting the exit status.
 */
#include "e2e/host_run.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

extern char** environ;

namespace host_run {

std::string ProgramPath(const std::string& name) {
  const char* dir = std::getenv("STAMP_BIN_DIR");
  // With STAMP_BIN_DIR=out, stampin gives out/stampin/stampin.
  return std::string(dir != nullptr ? dir : ".") + "/" + name + "/" + name;
}

Outcome Run(const std::string& program, const std::string& dir,
            const Environment& extra) {
  const std::string path = ProgramPath(program);
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    if (name == "NO_COLOR" || name == "SLBBS" ||
        name.rfind("DOS_DRIVE_", 0) == 0) {
      continue;
    }
    env.push_back(entry);
  }
  // Added after the filter, so an SLBBS in extra survives.
  for (const auto& [name, value] : extra) env.push_back(name + "=" + value);
  std::vector<char*> envp;
  // These pointers reach into env's strings, so env must not change from here on.
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  Outcome outcome;
  int fds[2];
  if (pipe(fds) != 0) return outcome;
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], STDOUT_FILENO);
    close(fds[0]);
    close(fds[1]);
    // Exit code 126 means dir could not be entered, 127 that execve failed.
    if (chdir(dir.c_str()) != 0) _exit(126);
    char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
    execve(path.c_str(), argv, envp.data());
    _exit(127);
  }
  // While this write end stays open, the read loop never sees end of file.
  close(fds[1]);
  char buffer[4096];
  ssize_t n;
  while ((n = read(fds[0], buffer, sizeof buffer)) > 0) {
    outcome.output.append(buffer, static_cast<size_t>(n));
  }
  close(fds[0]);
  int status = 0;
  // A failed fork or a death by signal leaves exit_code at -1.
  if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
    outcome.exit_code = WEXITSTATUS(status);
  }
  return outcome;
}

}  // namespace host_run
