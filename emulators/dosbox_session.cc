/*
 * Turns a list of DOS command lines into batch files and an emulator configuration, runs the
 * emulator as a child process and reads each program's output and ERRORLEVEL back from files. Run
 * writes EL.BAT and RUN.BAT into a scratch directory, starts DOSBox 0.74 or DOSBox-X on it and
 * waits under a time limit. RUN.BAT leaves OUT<n>.TXT and RC<n>.TXT on the scratch drive, and Run
 * collects them by the same numbers once the emulator has ended with status 0. Sessions for a real
 * DOS are handed to realdos::Run instead. The batch file builders take the scratch drive's letter
 * as an argument, so they do not depend on the Y: used here.
 */
#include "emulators/dosbox_session.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "emulators/realdos.h"
#include "testing/fixtures/test_files.h"

// POSIX has the program declare this itself. Start copies it to build the child's environment.
extern char** environ;

namespace dosbox_session {
namespace {

// Run refuses a session that mounts a drive of its own under this letter, because both emulators'
// settings add the scratch drive after the session's drives.
constexpr char kScratchDrive = 'Y';
// The user (and group) nobody, for a session run without privileges.
constexpr uid_t kOtherUser = 65534;

// Batch files are DOS text: every line ends with CR LF.
std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

}  // namespace

std::string ScratchFile(char drive, const std::string& name) {
  return std::string(1, drive) + ":\\" + name;
}

// EL.BAT N writes the ERRORLEVEL it finds into RCN.TXT. "if errorlevel n"
// holds for every code of n or more, so the ladder tests from the top
// down. It sits in a batch file of its own: DOSBox aborts a long
// [autoexec].
std::string ErrorLevelBatch(char scratch) {
  // With ERRORLEVEL 3 the tests for 255 down to 4 fail and "if errorlevel 3" jumps to e3. The last
  // test, for 0, holds for every code, so control never falls from the ladder into the first
  // label.
  std::vector<std::string> lines = {"@echo off"};
  for (int code = 255; code >= 0; --code) {
    lines.push_back("if errorlevel " + std::to_string(code) + " goto e" +
                    std::to_string(code));
  }
  for (int code = 255; code >= 0; --code) {
    lines.push_back(":e" + std::to_string(code));
    // EL.BAT's argument replaces %1, so "call Y:\EL.BAT 2" writes RC2.TXT. No space stands before
    // the ">", which would otherwise end up in the file.
    lines.push_back("echo " + std::to_string(code) + "> " +
                    ScratchFile(scratch, "RC%1.TXT"));
    // Without this jump the next label's ECHO would run too and overwrite the file with a lower
    // code.
    lines.push_back("goto done");
  }
  lines.push_back(":done");
  return Lines(lines);
}

// Code 137 as an example: 100 holds and 200 does not, so EL_H is 1; 110 to 130 hold, so EL_T is 3;
// 131 to 137 hold, so EL_U is 7. A digit for which no test holds stays 0: code 7 is written as
// 007, which ParseCode reads as 7. The digits need separate lines, because DOS replaces %EL_H%
// when it reads a line, before running it. The variables are removed at the end so that the next
// program does not inherit them.
std::vector<std::string> ErrorLevelLines(char scratch, const std::string& n) {
  const std::string each = "for %%d in (1 2 3 4 5 6 7 8 9) do ";
  // Used once the digits before are 2 or 25: the tests then stop at 250 and at 255.
  const std::string up_to_5 = "for %%d in (1 2 3 4 5) do ";
  return {
      // Hundreds, then tens, then units: each FOR keeps the highest digit
      // that IF ERRORLEVEL still holds for, never naming a number above
      // 255.
      "set EL_H=0",
      "for %%d in (1 2) do if errorlevel %%d00 set EL_H=%%d",
      "set EL_T=0",
      "if not %EL_H%==2 " + each + "if errorlevel %EL_H%%%d0 set EL_T=%%d",
      "if %EL_H%==2 " + up_to_5 + "if errorlevel 2%%d0 set EL_T=%%d",
      "set EL_U=0",
      "if not %EL_H%%EL_T%==25 " + each +
          "if errorlevel %EL_H%%EL_T%%%d set EL_U=%%d",
      "if %EL_H%%EL_T%==25 " + up_to_5 + "if errorlevel 25%%d set EL_U=%%d",
      "echo %EL_H%%EL_T%%EL_U%> " + ScratchFile(scratch, "RC" + n + ".TXT"),
      "set EL_H=",
      "set EL_T=",
      "set EL_U="};
}

// A file of the scratch drive's root, or of a folder there.
std::string InFolder(const std::string& folder, const std::string& name) {
  return folder.empty() ? name : folder + "\\" + name;
}

// The ladder of ErrorLevels::kSubroutine: the label EL, then from the
// bottom up "IF NOT ERRORLEVEL n", which holds first at the code plus
// one, so that the usual codes (0 to 5) take a few lines; then one ECHO
// and RETURN for each code.
std::vector<std::string> ErrorLevelSubroutine(char scratch,
                                              const std::string& folder) {
  const std::string file = ScratchFile(scratch, InFolder(folder, "RC.TXT"));
  std::vector<std::string> lines = {":el"};
  // Code 0 leaves at the first line, since "if not errorlevel 1" holds. Code 3 passes the tests
  // for 1, 2 and 3 and leaves at the one for 4, to e3.
  for (int code = 1; code <= 255; ++code) {
    lines.push_back("if not errorlevel " + std::to_string(code) + " goto e" +
                    std::to_string(code - 1));
  }
  // Only code 255 gets past all the tests, so it is written here and has no label of its own.
  lines.push_back("echo 255> " + file);
  lines.push_back("return");
  for (int code = 0; code < 255; ++code) {
    lines.push_back(":e" + std::to_string(code));
    lines.push_back("echo " + std::to_string(code) + "> " + file);
    lines.push_back("return");
  }
  return lines;
}

std::string RunBatch(const Session& session, char scratch,
                     ErrorLevels error_levels, const std::string& folder) {
  const std::string& dir = session.current_dir;
  // The first two characters, such as "C:", make that drive current; CD alone would change the
  // directory without changing the drive.
  std::vector<std::string> lines = {"@echo off", dir.substr(0, 2)};
  // Without a backslash at the end, which PC-MOS's CD does not take.
  if (dir.size() > 3) {
    // "C:\BBS\" has 7 characters, so 4 are taken from the third on: "\BBS". The root "C:\" has
    // only 3 and gets no CD.
    lines.push_back("cd " + dir.substr(2, dir.size() - 2 -
                                              (dir.back() == '\\' ? 1 : 0)));
  }
  for (const auto& [name, value] : session.environment) {
    lines.push_back("set " + name + "=" + value);
  }
  if (!session.dos_version.empty()) {
    lines.push_back("ver set " + session.dos_version);
  }
  for (size_t i = 0; i < session.commands.size(); ++i) {
    // Numbers start at 1, and Run counts the same way when it reads the files back.
    const std::string n = std::to_string(i + 1);
    lines.push_back(session.to_screen
                        ? session.commands[i]
                        : session.commands[i] + " > " +
                              ScratchFile(scratch, InFolder(folder, "OUT" +
                                                            n + ".TXT")));
    // The ERRORLEVEL is read directly after the program, before another command can change it.
    if (error_levels == ErrorLevels::kInline) {
      for (const std::string& line : ErrorLevelLines(scratch, n)) {
        lines.push_back(line);
      }
    } else if (error_levels == ErrorLevels::kSubroutine) {
      lines.push_back("call el");
      // REN takes a bare name as its second argument and leaves the file in its folder. RC.TXT is
      // then free for the next program's code.
      lines.push_back("ren " +
                      ScratchFile(scratch, InFolder(folder, "RC.TXT")) +
                      " RC" + n + ".TXT");
    } else {
      // CALL is needed: a batch file started without it does not return, and the commands after it
      // would not run.
      lines.push_back("call " + ScratchFile(scratch, "EL.BAT") + " " + n);
    }
  }
  return Lines(lines);
}

namespace {

// DOSBox 0.74's configuration: the drives mounted, then RUN.BAT.
std::string Configuration(const Session& session,
                          const std::string& scratch) {
  std::string mounts;
  // The session's own lines come first, so its drives are mounted after whatever these set up.
  for (const std::string& line : session.autoexec) mounts += line + "\n";
  for (const Drive& drive : session.drives) {
    // The quotes keep a host path with spaces in one piece.
    mounts += "mount " + std::string(1, drive.letter) + " \"" +
              drive.host_dir + "\"\n";
  }
  mounts += "mount " + std::string(1, kScratchDrive) + " \"" + scratch +
            "\"\n";
  // CALL brings control back after RUN.BAT, and "exit" then closes DOSBox. Without it the emulator
  // would wait at its prompt until WaitAtMost killed it.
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
         mounts + "call " + ScratchFile(kScratchDrive, "RUN.BAT") + "\nexit\n";
}

}  // namespace

// The environment and argument arrays are built before fork, because the child of a process with
// several threads should not allocate memory. A failed fork returns -1, which callers test for. In
// the child, status 125 means that the change of user failed, 126 that /dev/null or the log could
// not be opened, and 127 that the program could not be executed.
pid_t Start(const std::vector<std::string>& arguments,
            const std::vector<std::string>& settings,
            const std::string& log, bool as_other_user) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    // The name keeps its "=", so a setting for HOME= replaces HOME but not HOMEDIR.
    const std::string name = entry.substr(0, entry.find('=') + 1);
    bool replaced = false;
    for (const std::string& setting : settings) {
      if (setting.compare(0, name.size(), name) == 0) replaced = true;
    }
    if (!replaced) env.push_back(entry);
  }
  env.insert(env.end(), settings.begin(), settings.end());
  std::vector<char*> envp;
  // These pointers lead into the strings of env, which must not change from here on.
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = arguments;
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    int in = open("/dev/null", O_RDONLY);
    int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // _exit skips the exit handlers and the stdio buffers that the child inherited, which exit
    // would run and flush a second time.
    if (in < 0 || out < 0) _exit(126);
    dup2(in, STDIN_FILENO);
    dup2(out, STDOUT_FILENO);
    dup2(out, STDERR_FILENO);
    // A process group of its own, so that a timed-out session is ended
    // with everything it started.
    setpgid(0, 0);
    // The order matters: after setuid the process no longer has the right to change its groups.
    // The log is already open by now, with the caller's rights.
    if (as_other_user && (setgroups(0, nullptr) != 0 ||
                          setgid(kOtherUser) != 0 || setuid(kOtherUser) != 0)) {
      _exit(125);
    }
    // execve does not search PATH, so the first argument must be a path, such as FindOnPath
    // returns.
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  return pid;
}

namespace {

// DOSBox on its configuration with no screen, no sound and no user
// configuration (HOME is the scratch directory).
pid_t StartDosBox(const std::string& program, const std::string& work,
                  const Session& session, const std::string& scratch) {
  // The configuration, the log and HOME lie in work, above the scratch directory, so DOS programs
  // do not see them on Y:.
  const std::string conf = work + "/dosbox.conf";
  if (!test_support::WriteText(conf, Configuration(session, scratch))) {
    return -1;
  }
  return Start({program, "-conf", conf},
               {"HOME=" + work, "SDL_VIDEODRIVER=dummy",
                "SDL_AUDIODRIVER=dummy"},
               work + "/emulator.log", session.as_other_user);
}

// Only quotes and backslashes are escaped, so the text must hold no control characters such as a
// newline.
std::string JsonString(const std::string& text) {
  std::string json = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') json += '\\';
    json += c;
  }
  return json + "\"";
}

// DOSBox-X through session.js, on a job file that names the drives.
pid_t StartDosBoxX(const std::string& node, const std::string& dir,
                   const std::string& work, const Session& session,
                   const std::string& scratch, bool share) {
  std::string drives;
  for (const Drive& drive : session.drives) {
    drives += "{\"letter\": \"" + std::string(1, drive.letter) +
              "\", \"dir\": " + JsonString(drive.host_dir) +
              ", \"writeBack\": " + (drive.read_only ? "false" : "true") +
              "}, ";
  }
  // The scratch drive comes last, without a comma, which keeps the list valid even when the
  // session has no drives. It must be written back, or the OUT and RC files would not reach the
  // host.
  drives += "{\"letter\": \"" + std::string(1, kScratchDrive) +
            "\", \"dir\": " + JsonString(scratch) + ", \"writeBack\": true}";
  const std::string job = work + "/job.json";
  if (!test_support::WriteText(
          job, "{\"drives\": [" + drives + "], \"share\": " +
                   (share ? "true" : "false") + ", \"cputype\": " +
                   JsonString(session.cputype.empty() ? "auto"
                                                      : session.cputype) +
                   ", \"timeout\": " +
                   std::to_string(session.timeout_seconds) + "}\n")) {
    return -1;
  }
  return Start({node, dir + "/session.js", job}, {},
               work + "/emulator.log");
}

}  // namespace

// The value is the raw status of waitpid, to be taken apart with WIFEXITED and WEXITSTATUS. A
// failing waitpid gives -1 as well as a timeout.
int WaitAtMost(pid_t pid, int seconds) {
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  int status = 0;
  for (;;) {
    // WNOHANG returns 0 while the process runs. The deadline is tested only afterwards, so a
    // process that has just ended still reports its own status.
    pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) return status;
    if (done < 0) return -1;
    if (std::chrono::steady_clock::now() >= deadline) {
      // The whole group is killed first, then the process by itself in case it has not yet made
      // its group. The waitpid after that reaps it, so no zombie stays behind.
      kill(-pid, SIGKILL);
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

namespace {

// The emulator's log without the lines too long to read (a trap of
// DOSBox-X prints the whole minified line of its script).
std::string Readable(const std::string& log) {
  std::string text;
  size_t start = 0;
  while (start < log.size()) {
    size_t end = log.find('\n', start);
    if (end == std::string::npos) end = log.size();
    // The length is counted without the line end. A last line that lacks a newline gets one.
    if (end - start <= 300) text += log.substr(start, end - start) + "\n";
    start = end + 1;
  }
  return text;
}

// The exit status with which session.js reports a breakdown of DOSBox-X.
constexpr int kBreakdownStatus = 3;
// Four retries allow five starts in all; a breakdown in the fifth is reported as a failure.
constexpr int kBreakdownRetries = 4;

}  // namespace

// Everything but digits is dropped, so "007" with its CR LF gives 7. With no digit or more than
// three, *code keeps its value, and in Run the exit code stays -1.
bool ParseCode(const std::string& text, int* code) {
  std::string digits;
  for (char c : text) {
    if (c >= '0' && c <= '9') digits += c;
  }
  if (digits.empty() || digits.size() > 3) return false;
  *code = std::atoi(digits.c_str());
  return true;
}

std::string FindOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  const std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start < dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    const std::string candidate = dirs.substr(start, end - start) + "/" + name;
    // An empty entry of PATH, which a shell takes as the current directory, is skipped.
    if (end > start && access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
    start = end + 1;
  }
  return "";
}

std::string FindDosBox(std::string* error) {
  const char* chosen = std::getenv("STAMP_DOSBOX");
  if (chosen != nullptr && *chosen != '\0') {
    // A STAMP_DOSBOX that cannot be executed is an error; the search does not go on to PATH.
    if (access(chosen, X_OK) == 0) return chosen;
    *error = std::string("STAMP_DOSBOX names no program: ") + chosen;
    return "";
  }
  const std::string found = FindOnPath("dosbox");
  if (found.empty()) *error = "dosbox not found: apt-get install dosbox";
  return found;
}

std::string FindNode(std::string* error) {
  const std::string found = FindOnPath("node");
  if (found.empty()) *error = "node not found: apt-get install nodejs npm";
  return found;
}

std::string Missing(Emulator emulator) {
  // This works because the finders write to error only when they fail: a text left here means that
  // something is missing.
  std::string error;
  switch (emulator) {
    case Emulator::kDosBox:
      FindDosBox(&error);
      break;
    case Emulator::kDosBoxXShare:
    case Emulator::kDosBoxXNoShare:
      // The package is looked for only once node is found, so its message cannot replace the one
      // about node.
      if (!FindNode(&error).empty()) DosBoxXDir(&error);
      break;
    case Emulator::kRealDos:
      return realdos::Missing(false);
    case Emulator::kRealDosShare:
      return realdos::Missing(true);
  }
  return error;
}

std::string DosBoxXDir(std::string* error) {
  const std::string dir = STAMP_DOSBOXX_DIR;
  // session.js alone does not show that the npm package is installed, so its package.json is
  // looked for too.
  if (!test_support::FileExists(dir + "/session.js") ||
      !test_support::FileExists(dir + "/node_modules/emulators/package.json")) {
    *error = "the npm package emulators is not installed in " + dir +
             ": apt-get install npm, then build the target dosboxx_package "
             "(npm ci there)";
    return "";
  }
  return dir;
}

SessionResult Run(const Session& session, Emulator emulator) {
  if (emulator == Emulator::kRealDos || emulator == Emulator::kRealDosShare) {
    realdos::Options options;
    options.share = emulator == Emulator::kRealDosShare;
    return realdos::Run(session, options).session;
  }
  SessionResult result;
  const bool dosbox = emulator == Emulator::kDosBox;
  const std::string program =
      dosbox ? FindDosBox(&result.error) : FindNode(&result.error);
  if (program.empty()) return result;
  const std::string dosboxx_dir = dosbox ? "" : DosBoxXDir(&result.error);
  if (!dosbox && dosboxx_dir.empty()) return result;
  for (const Drive& drive : session.drives) {
    if (drive.letter == kScratchDrive) {
      result.error = "drive Y: is the session's scratch drive";
      return result;
    }
  }
  // work/ holds the emulator's own files, work/Y the scratch drive.
  test_support::TempDir work;
  const std::string scratch = work.File("Y");
  if (!test_support::MakeDir(scratch) ||
      !test_support::WriteText(scratch + "/EL.BAT",
                               ErrorLevelBatch(kScratchDrive)) ||
      !test_support::WriteText(scratch + "/RUN.BAT",
                               RunBatch(session, kScratchDrive))) {
    result.error = "cannot write the session's files in " + scratch;
    return result;
  }
  // This comes after EL.BAT and RUN.BAT are written, so that they change owner too. The session's
  // mounted drives are not touched: the caller must give nobody the access it needs there.
  if (session.as_other_user &&
      !test_support::GiveTree(work.path(), kOtherUser, kOtherUser)) {
    result.error = "cannot give the session's files to user nobody";
    return result;
  }
  // DOSBox-X copies the drives in and out itself: a session that broke
  // down has changed nothing on the host, and is started again.
  int status = 0;
  std::string log;
  for (;;) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid =
        dosbox ? StartDosBox(program, work.path(), session, scratch)
               : StartDosBoxX(program, dosboxx_dir, work.path(), session,
                              scratch, emulator == Emulator::kDosBoxXShare);
    if (pid < 0) {
      result.error = "cannot start " + program;
      return result;
    }
    // session.js keeps the time limit itself; its own end comes later.
    status = WaitAtMost(pid, session.timeout_seconds + (dosbox ? 0 : 5));
    // Each start sets this anew, so it holds the time of the last one, not the sum.
    result.seconds = std::chrono::duration<double>(
                         std::chrono::steady_clock::now() - start)
                         .count();
    // Read before another start, which empties emulator.log.
    log = Readable(test_support::ReadText(work.File("emulator.log")));
    // DOSBox 0.74 is not started again, since its programs change the mounted host directories
    // directly and a second run would repeat those changes. WIFEXITED is tested first because
    // WEXITSTATUS means something only for a normal exit.
    if (dosbox || status < 0 || !WIFEXITED(status) ||
        WEXITSTATUS(status) != kBreakdownStatus ||
        result.emulator_breakdowns == kBreakdownRetries) {
      break;
    }
    ++result.emulator_breakdowns;
  }
  if (status < 0) {
    result.error = "the emulator took longer than " +
                   std::to_string(session.timeout_seconds) +
                   " s; its log:\n" + log;
    return result;
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    // The number shown is the raw wait status: on Linux, exit code 127 appears as 32512, which is
    // 127 times 256.
    result.error = "the emulator failed (status " + std::to_string(status) +
                   "); its log:\n" + log;
    return result;
  }
  result.ok = true;
  for (size_t i = 0; i < session.commands.size(); ++i) {
    const std::string n = std::to_string(i + 1);
    ProgramResult run;
    run.output = test_support::ReadText(scratch + "/OUT" + n + ".TXT");
    const std::string code_file = scratch + "/RC" + n + ".TXT";
    // A missing code does not end the loop, so programs still gets one entry per command, in
    // order. When several codes are missing, error names the last such command.
    if (!test_support::FileExists(code_file) ||
        !ParseCode(test_support::ReadText(code_file), &run.exit_code)) {
      result.ok = false;
      result.error = "no ERRORLEVEL for " + session.commands[i] +
                     "; the emulator's log:\n" + log;
    }
    result.programs.push_back(run);
  }
  return result;
}

}  // namespace dosbox_session
