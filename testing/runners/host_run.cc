#include "testing/runners/host_run.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <thread>
#include <vector>

extern char** environ;

namespace test_support {
namespace {

// The user that a run as another user runs as (nobody).
constexpr uid_t kOtherUser = 65534;
constexpr gid_t kOtherGroup = 65534;

// The test's own environment without the variables that steer the
// programs, plus the given ones.
std::vector<std::string> ChildEnvironment(const Environment& extra) {
  std::vector<std::string> result;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    if (name == "NO_COLOR" || name == "SLBBS" || name == "NO_LOCKS_ERRNO" ||
        name.rfind("DOS_DRIVE_", 0) == 0) {
      continue;
    }
    result.push_back(entry);
  }
  for (const auto& [name, value] : extra) result.push_back(name + "=" + value);
  return result;
}

// Drops this (child) process's rights to those of the other user.
bool BecomeOtherUser() {
  return setgroups(0, nullptr) == 0 && setgid(kOtherGroup) == 0 &&
         setuid(kOtherUser) == 0;
}

void CloseBoth(int ends[2]) {
  close(ends[0]);
  close(ends[1]);
}

}  // namespace

std::string BinDir() {
  const char* dir = std::getenv("STAMP_BIN_DIR");
  return dir != nullptr ? dir : ".";
}

std::string ProgramPath(const std::string& name, bool without_locks,
                        bool held_opens) {
  // Each program is built in its source folder: stamp-report's is
  // stampreport.
  const std::string folder = name == "stamp-report" ? "stampreport" : name;
  const std::string dir = without_locks ? "/e2e/nolocks/"
                          : held_opens  ? "/e2e/heldopen/"
                                        : "/" + folder + "/";
  return BinDir() + dir + name;
}

bool CopyForOtherUser(const std::string& from, const std::string& dir,
                      std::string* path, std::string* why) {
  *path = dir + from.substr(from.rfind('/'));
  {
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(*path, std::ios::binary | std::ios::trunc);
    out << in.rdbuf();
    if (!in || !out) {
      *why = "could not copy " + from + " to " + *path;
      return false;
    }
  }
  if (chmod(dir.c_str(), 0755) != 0 || chmod(path->c_str(), 0755) != 0) {
    *why = "could not open " + *path + " to other users";
    return false;
  }
  // Asked as nobody: every directory on the way must let others search.
  const pid_t pid = fork();
  if (pid == 0) {
    if (!BecomeOtherUser()) _exit(2);
    _exit(access(path->c_str(), X_OK) == 0 ? 0 : 1);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0) {
    *why = "user nobody cannot run " + *path +
           ": a directory on the way is closed to other users (TMPDIR "
           "inside a private directory?)";
    return false;
  }
  return true;
}

Child Start(const Launch& launch) {
  const std::string path =
      !launch.path.empty()    ? launch.path
      : launch.variant.empty()
          ? ProgramPath(launch.program, launch.without_locks,
                        launch.held_opens)
          : BinDir() + "/e2e/" + launch.variant + "/" + launch.program;
  std::vector<std::string> env = ChildEnvironment(launch.env);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  const std::vector<std::string>& words = launch.arguments;
  envp.push_back(nullptr);
  // Made before the fork: the child of a process with threads may only
  // make async-signal-safe calls until its exec, and an allocation there
  // can wait for ever on a lock another thread held at the fork.
  std::vector<char*> argv = {const_cast<char*>(path.c_str())};
  for (const std::string& word : words) {
    argv.push_back(const_cast<char*>(word.c_str()));
  }
  argv.push_back(nullptr);
  int ends[2] = {-1, -1};
  int error_ends[2] = {-1, -1};
  if (pipe(ends) != 0) return {};
  if (!launch.close_errors && pipe(error_ends) != 0) {
    CloseBoth(ends);
    return {};
  }
  // A reader that has gone before the first write.
  if (launch.console == Console::kReaderGone) {
    close(ends[0]);
    ends[0] = -1;
  }
  const pid_t pid = fork();
  if (pid == 0) {
    if (launch.console == Console::kFullDisk) {
      const int full = open("/dev/full", O_WRONLY);
      if (full < 0) _exit(125);
      dup2(full, STDOUT_FILENO);
      close(full);
    } else if (launch.console == Console::kClosed) {
      close(STDOUT_FILENO);
    } else {
      dup2(ends[1], STDOUT_FILENO);
    }
    if (ends[0] >= 0) close(ends[0]);
    close(ends[1]);
    if (launch.close_errors) {
      close(STDERR_FILENO);
    } else {
      dup2(error_ends[1], STDERR_FILENO);
      CloseBoth(error_ends);
    }
    if (launch.close_input) close(STDIN_FILENO);
    if (launch.as_other_user && !BecomeOtherUser()) _exit(125);
    if (launch.file_size_limit != 0) {
      const rlimit limit{launch.file_size_limit, launch.file_size_limit};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(125);
    }
    if (launch.alarm_blocked) {
      sigset_t alarm_only;
      sigemptyset(&alarm_only);
      sigaddset(&alarm_only, SIGALRM);
      if (sigprocmask(SIG_BLOCK, &alarm_only, nullptr) != 0) _exit(125);
    }
    // A pending alarm outlives the exec.
    if (launch.alarm_seconds != 0) alarm(launch.alarm_seconds);
    if (chdir(launch.dir.c_str()) != 0) _exit(126);
    if (launch.open_files_limit != 0) {
      const rlimit limit{launch.open_files_limit, launch.open_files_limit};
      if (setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(125);
    }
    execve(path.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  if (pid < 0) {
    if (ends[0] >= 0) close(ends[0]);
    close(ends[1]);
    if (error_ends[0] >= 0) CloseBoth(error_ends);
    return {};
  }
  close(ends[1]);
  if (error_ends[1] >= 0) close(error_ends[1]);
  return {pid, ends[0], error_ends[0]};
}

std::string ReadToEnd(int fd) {
  std::string text;
  if (fd < 0) return text;
  char buffer[4096];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) {
    text.append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  return text;
}

Outcome Finish(const Child& child) {
  Outcome outcome;
  outcome.output = ReadToEnd(child.output);
  outcome.errors = ReadToEnd(child.errors);
  int status = 0;
  if (child.pid > 0 && waitpid(child.pid, &status, 0) == child.pid) {
    if (WIFEXITED(status)) outcome.exit_code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) outcome.signal = WTERMSIG(status);
  }
  return outcome;
}

Outcome Run(const Launch& launch) { return Finish(Start(launch)); }

Outcome Run(const std::string& program, const std::string& dir,
            const Environment& extra,
            const std::vector<std::string>& arguments) {
  Launch launch;
  launch.program = program;
  launch.dir = dir;
  launch.env = extra;
  launch.arguments = arguments;
  return Run(launch);
}

namespace {

std::string ClockAt(std::time_t when) {
  std::tm local;
  localtime_r(&when, &local);
  char text[8];
  std::snprintf(text, sizeof text, "%02d%02d", local.tm_hour, local.tm_min);
  return text;
}

// How far an emulated DOS's clock may run ahead of the host's: DOSBox
// and DOS under QEMU were seen more than 10 s ahead on a loaded machine.
constexpr std::time_t kGuestClockLead = 20;

}  // namespace

std::string ClockNow() { return ClockAt(std::time(nullptr)); }

bool MinuteTurnedSince(const std::string& before) {
  const std::time_t now = std::time(nullptr);
  if (ClockAt(now) != before) return true;
  if (ClockAt(now + kGuestClockLead) == before) return false;
  // Near the minute's end: the next try starts once it has turned, so
  // that a whole minute lies ahead of it.
  while (ClockNow() == before) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  return true;
}

}  // namespace test_support
