/*
 * Turns a session into batch files and a DOSBox configuration in a scratch directory, runs DOSBox
 * on them as a child process and reads the results back from that directory. RUN.BAT sends the
 * output of command n to OUTn.TXT, then calls EL.BAT, which leaves the ERRORLEVEL in RCn.TXT; the
 * writing and the reading side must agree on these names and on counting from 1. The results are
 * read only after DOSBox has ended by itself with status 0 within the time limit.
 */
#include "e2e/dosbox_session.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/testing/test_files.h"

extern char** environ;

namespace dosbox_session {
namespace {

constexpr char kScratchDrive = 'Y';

// Batch files are DOS text: every line ends with CR LF.
std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

std::string ScratchFile(const std::string& name) {
  return std::string(1, kScratchDrive) + ":\\" + name;
}

// EL.BAT N writes the ERRORLEVEL it finds into RCN.TXT. "if errorlevel n"
// holds for every code of n or more, so the ladder tests from the top
// down. It sits in a batch file of its own: DOSBox aborts a long
// [autoexec].
std::string ErrorLevelBatch() {
  std::vector<std::string> lines = {"@echo off"};
  // With code 3 the tests for 255 down to 4 fail and "if errorlevel 3" jumps to e3. The test for 0
  // holds for whatever is left, so control does not fall through into the labels.
  for (int code = 255; code >= 0; --code) {
    lines.push_back("if errorlevel " + std::to_string(code) + " goto e" +
                    std::to_string(code));
  }
  for (int code = 255; code >= 0; --code) {
    lines.push_back(":e" + std::to_string(code));
    // %1 is the command's number handed over by RUN.BAT: code 3 from the second command puts 3
    // into RC2.TXT.
    lines.push_back("echo " + std::to_string(code) + "> " +
                    ScratchFile("RC%1.TXT"));
    // Without the jump the blocks of all lower codes would run too, and the file would end up
    // holding 0.
    lines.push_back("goto done");
  }
  lines.push_back(":done");
  return Lines(lines);
}

std::string RunBatch(const Session& session) {
  std::vector<std::string> lines = {"@echo off"};
  for (const auto& [name, value] : session.environment) {
    lines.push_back("set " + name + "=" + value);
  }
  for (size_t i = 0; i < session.commands.size(); ++i) {
    const std::string n = std::to_string(i + 1);
    lines.push_back(session.commands[i] + " > " +
                    ScratchFile("OUT" + n + ".TXT"));
    // EL.BAT has to follow its command directly, before anything else sets ERRORLEVEL. A batch
    // file started without "call" does not return, so the later commands would be lost.
    lines.push_back("call " + ScratchFile("EL.BAT") + " " + n);
  }
  return Lines(lines);
}

std::string Configuration(const Session& session,
                          const std::string& scratch) {
  std::string mounts;
  for (const Drive& drive : session.drives) {
    mounts += "mount " + std::string(1, drive.letter) + " \"" +
              drive.host_dir + "\"\n";
  }
  mounts += "mount " + std::string(1, kScratchDrive) + " \"" + scratch +
            "\"\n";
  const std::string& dir = session.current_dir;
  // "C:\" has three characters and needs no cd; "C:\BBS" gives "cd \BBS". The drive is selected on
  // a line of its own before it, since cd does not switch drives.
  const std::string cd = dir.size() > 3 ? "cd " + dir.substr(2) + "\n" : "";
  // The exit at the end of [autoexec] closes DOSBox once RUN.BAT returns; without it the session
  // would sit at the prompt until the time limit.
  return "[sdl]\nfullscreen=false\noutput=surface\nautolock=false\n"
         "waitonerror=false\n"
         "[dosbox]\nmachine=svga_s3\nmemsize=16\n"
         "[render]\nframeskip=0\n"
         "[cpu]\ncore=auto\ncputype=auto\ncycles=max\n"
         "[mixer]\nnosound=true\n"
         "[midi]\nmpu401=none\nmididevice=none\n"
         "[sblaster]\nsbtype=none\n[gus]\ngus=false\n"
         "[speaker]\npcspeaker=false\ntandy=off\ndisney=false\n"
         "[serial]\nserial1=disabled\nserial2=disabled\n"
         "[dos]\nxms=true\nems=true\numb=true\n"
         "[ipx]\nipx=false\n"
         "[autoexec]\n@echo off\n" +
         mounts + dir.substr(0, 2) + "\n" + cd + "call " +
         ScratchFile("RUN.BAT") + "\nexit\n";
}

// Starts DOSBox on the configuration with no screen, no sound and no
// user configuration (HOME is the scratch directory); its own messages
// go to dosbox.log.
pid_t StartDosBox(const std::string& program, const std::string& scratch) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    // The inherited values are dropped, not just followed by new ones, because with two entries of
    // one name it is open which of them a program sees.
    if (name != "HOME" && name != "SDL_VIDEODRIVER" &&
        name != "SDL_AUDIODRIVER") {
      env.push_back(entry);
    }
  }
  env.push_back("HOME=" + scratch);
  env.push_back("SDL_VIDEODRIVER=dummy");
  env.push_back("SDL_AUDIODRIVER=dummy");
  std::vector<char*> envp;
  // These pointers lead into the strings of env, so env must not change from here until execve.
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  // Both paths are built before the fork: in the child of a process with several threads,
  // allocating memory could hang on a lock held by another thread.
  const std::string conf = scratch + "/dosbox.conf";
  const std::string log = scratch + "/dosbox.log";
  pid_t pid = fork();
  if (pid == 0) {
    int in = open("/dev/null", O_RDONLY);
    int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // _exit leaves out the exit handlers and the flushing of stdio buffers that the child has
    // copied from the parent.
    if (in < 0 || out < 0) _exit(126);
    dup2(in, STDIN_FILENO);
    dup2(out, STDOUT_FILENO);
    dup2(out, STDERR_FILENO);
    // A process group of its own, so that a timed-out session is ended
    // with everything it started.
    setpgid(0, 0);
    char* argv[] = {const_cast<char*>(program.c_str()),
                    const_cast<char*>("-conf"),
                    const_cast<char*>(conf.c_str()), nullptr};
    // execve returns only when it fails; the 127 then reaches Run as a failed DOSBox.
    execve(program.c_str(), argv, envp.data());
    _exit(127);
  }
  return pid;
}

// Waits for the process for at most `seconds`; its exit status, or -1
// when it was ended for taking too long.
int WaitAtMost(pid_t pid, int seconds) {
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  int status = 0;
  for (;;) {
    pid_t done = waitpid(pid, &status, WNOHANG);
    // This is waitpid's raw status, to be taken apart with WIFEXITED and WEXITSTATUS; it is not
    // the exit code itself.
    if (done == pid) return status;
    if (done < 0) return -1;
    if (std::chrono::steady_clock::now() >= deadline) {
      // The negative number signals the whole process group. The second kill reaches a child that
      // has not yet got as far as setpgid.
      kill(-pid, SIGKILL);
      kill(pid, SIGKILL);
      // Collects the killed child, which would otherwise remain as a zombie.
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// Keeps only the digits, so the line end that echo writes does not matter: "3\r\n" gives 3. With
// no digit or more than three it fails and leaves *code as it was.
bool ParseCode(const std::string& text, int* code) {
  std::string digits;
  for (char c : text) {
    if (c >= '0' && c <= '9') digits += c;
  }
  if (digits.empty() || digits.size() > 3) return false;
  *code = std::atoi(digits.c_str());
  return true;
}

}  // namespace

std::string FindDosBox(std::string* error) {
  const char* chosen = std::getenv("STAMP_DOSBOX");
  if (chosen != nullptr && *chosen != '\0') {
    // A STAMP_DOSBOX that cannot be executed is an error; the search does not fall back to the
    // PATH, which could quietly run another DOSBox than the one asked for.
    if (access(chosen, X_OK) == 0) return chosen;
    *error = std::string("STAMP_DOSBOX names no program: ") + chosen;
    return "";
  }
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
  size_t start = 0;
  // For "/usr/bin:/bin" the entries are 0 to 8 and 9 to 13; start then becomes 14, past the size
  // of 13, and the loop ends.
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    const std::string candidate =
        dirs.substr(start, end - start) + "/dosbox";
    // An empty entry is passed over, as it would turn into "/dosbox" in the root directory.
    if (end > start && access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
    start = end + 1;
  }
  *error = "dosbox not found: apt-get install dosbox";
  return "";
}

SessionResult Run(const Session& session) {
  SessionResult result;
  const std::string program = FindDosBox(&result.error);
  if (program.empty()) return result;
  for (const Drive& drive : session.drives) {
    if (drive.letter == kScratchDrive) {
      result.error = "drive Y: is the session's scratch drive";
      return result;
    }
  }
  test_files::TempDir scratch;
  if (!test_files::WriteText(scratch.File("EL.BAT"), ErrorLevelBatch()) ||
      !test_files::WriteText(scratch.File("RUN.BAT"), RunBatch(session)) ||
      !test_files::WriteText(scratch.File("dosbox.conf"),
                             Configuration(session, scratch.path()))) {
    result.error = "cannot write the session's files in " + scratch.path();
    return result;
  }
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = StartDosBox(program, scratch.path());
  if (pid < 0) {
    result.error = "cannot start " + program;
    return result;
  }
  const int status = WaitAtMost(pid, session.timeout_seconds);
  result.seconds = std::chrono::duration<double>(
                       std::chrono::steady_clock::now() - start)
                       .count();
  // Read before the status is looked at, because each failure message below quotes it.
  const std::string log = test_files::ReadText(scratch.File("dosbox.log"));
  if (status < 0) {
    result.error = "DOSBox took longer than " +
                   std::to_string(session.timeout_seconds) +
                   " s; its log:\n" + log;
    return result;
  }
  // Also catches a DOSBox ended by a signal, and the child's own 126 and 127 from before DOSBox
  // started.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    result.error = "DOSBox failed (status " + std::to_string(status) +
                   "); its log:\n" + log;
    return result;
  }
  result.ok = true;
  for (size_t i = 0; i < session.commands.size(); ++i) {
    const std::string n = std::to_string(i + 1);
    ProgramResult run;
    run.output = test_files::ReadText(scratch.File("OUT" + n + ".TXT"));
    const std::string code_file = scratch.File("RC" + n + ".TXT");
    if (!test_files::FileExists(code_file) ||
        !ParseCode(test_files::ReadText(code_file), &run.exit_code)) {
      // The loop goes on after a missing code, so programs still gets one entry per command, in
      // order; the entry concerned keeps exit_code -1, and error names the last such command.
      result.ok = false;
      result.error = "no ERRORLEVEL for " + session.commands[i] +
                     "; DOSBox's log:\n" + log;
    }
    result.programs.push_back(run);
  }
  return result;
}

}  // namespace dosbox_session
