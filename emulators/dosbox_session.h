// DOS programs run in an emulator, headless and unattended: host
// directories mounted as drives, one or more programs run one after the
// other in one session, each with its standard output redirected to a
// file and its ERRORLEVEL written down, under a time limit. Sessions may
// run side by side: each one has a scratch directory of its own.
//
// The emulators: Debian's DOSBox 0.74, and DOSBox-X from the npm package
// `emulators` run in Node (emulators/dosboxx/session.js), whose region locks
// (5Ch) work when its file sharing is on.
#ifndef EMULATORS_DOSBOX_SESSION_H_
#define EMULATORS_DOSBOX_SESSION_H_

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

namespace dosbox_session {

struct Drive {
  char letter;           // 'C' to 'X'; Y: is the session's scratch drive
  std::string host_dir;  // an existing host directory
  // DOSBox-X works on copies of the files: a read-only drive's are not
  // copied back.
  bool read_only = false;
};

struct Session {
  std::vector<Drive> drives;
  std::string current_dir = "C:\\";  // a directory of a mounted drive
  // SET in the DOS environment before the first program.
  std::vector<std::pair<std::string, std::string>> environment;
  // DOSBox 0.74 only: lines of its configuration's [autoexec] section,
  // run before the session's own (a sysop's MOUNT and SET PATH); their
  // drives need not be among `drives`.
  std::vector<std::string> autoexec;
  // DOS command lines, e.g. "X:\\STAMPIN.EXE", run in this order.
  std::vector<std::string> commands;
  int timeout_seconds = 60;
  // The DOS version that the emulator reports, set with its VER SET
  // command before the first program ("2 11" for DOS 2.11); empty for
  // its own.
  std::string dos_version;
  // The commands write to the screen, not to files: their outputs are
  // then empty (a probe may read the screen back).
  bool to_screen = false;
  // DOSBox-X's processor, its cputype setting ("8086", "286", "386"):
  // empty for its own choice. DOSBox 0.74 ignores it.
  std::string cputype;
  // DOSBox only: the emulator runs as user nobody (the session's own
  // files are given to it), so that the host's permissions hold for the
  // DOS programs as they hold for an unprivileged host program. Run as
  // root, DOSBox opens a read-only file for writing all the same.
  bool as_other_user = false;
};

struct ProgramResult {
  int exit_code = -1;  // -1: no ERRORLEVEL was written
  std::string output;  // the redirected standard output, byte for byte
};

enum class Emulator {
  kDosBox,           // DOSBox 0.74: no SHARE, every 5Ch answers 1
  kDosBoxXShare,     // DOSBox-X with share=true: 5Ch succeeds
  kDosBoxXNoShare,   // DOSBox-X with share=false
  // MS-DOS (or the DOS of STAMP_REALDOS_DIR) under QEMU: emulators/realdos.h.
  kRealDos,
  kRealDosShare,     // the same with SHARE.EXE loaded
};

struct SessionResult {
  bool ok = false;    // DOSBox ran to its end and every result was read
  std::string error;  // what went wrong when not ok
  std::vector<ProgramResult> programs;  // one per command
  double seconds = 0;                   // the emulator's run time
  // Sessions started again because DOSBox-X broke down in them, or
  // because a real DOS's boot hung.
  int emulator_breakdowns = 0;
};

// The DOSBox program to run: $STAMP_DOSBOX when set, else dosbox on the
// PATH. Empty, with *error saying what to install, when there is none.
std::string FindDosBox(std::string* error);

// The folder where the build installed session.js and the npm package
// (node_modules/emulators), and the node program. Empty, with *error
// saying what to install, when something is missing.
std::string FindNode(std::string* error);
std::string DosBoxXDir(std::string* error);

// What the emulator needs and does not find, saying what to install; ""
// when nothing is missing. A test without its emulator is skipped with
// this as its reason.
std::string Missing(Emulator emulator);

// Skips the test, naming what is missing, where the emulator cannot run.
#define SKIP_WITHOUT_EMULATOR(emulator)                          \
  do {                                                           \
    const std::string missing = dosbox_session::Missing(emulator); \
    if (!missing.empty()) GTEST_SKIP() << missing;               \
  } while (false)

// The parts of a session that every emulator shares. ScratchFile is
// the DOS path of `name` on the scratch drive; ErrorLevelBatch is EL.BAT,
// which writes the ERRORLEVEL it finds into RC<n>.TXT there, and
// RunBatch is RUN.BAT, which runs the session's commands, each with its
// output redirected to OUT<n>.TXT, and calls EL.BAT after each.
std::string ScratchFile(char drive, const std::string& name);
std::string ErrorLevelBatch(char scratch);
// How RUN.BAT reads each program's ERRORLEVEL. kCalledBatch calls
// EL.BAT after each program. kInline reads it right after the program, in
// three short FOR loops (ErrorLevelLines): a shell that resets ERRORLEVEL
// in a CALLed batch file (FreeCOM) still gives it, and no 256-line
// ladder is scanned. kSubroutine is for a shell whose SET resets
// ERRORLEVEL (PC-MOS's): a ladder of IF and GOTO alone at the end of
// RUN.BAT, CALLed as a label and left with RETURN, writes RC.TXT, which
// is then renamed RC<n>.TXT. The caller puts ErrorLevelSubroutine's
// lines after the batch file's last command, with a GOTO past them. With
// a `folder` (kSubroutine only, an existing folder of the scratch drive's
// root) the files are there, for batch files that run at the same time.
enum class ErrorLevels { kCalledBatch, kInline, kSubroutine };
std::string RunBatch(const Session& session, char scratch,
                     ErrorLevels error_levels = ErrorLevels::kCalledBatch,
                     const std::string& folder = "");
std::vector<std::string> ErrorLevelSubroutine(char scratch,
                                              const std::string& folder);
std::vector<std::string> ErrorLevelLines(char scratch, const std::string& n);
// The number in a RC<n>.TXT; false when it holds none.
bool ParseCode(const std::string& text, int* code);

// Starts the program with these arguments, the test's environment
// changed by `settings`, standard input /dev/null and both output handles
// into the file `log`, in a process group of its own; as user nobody
// when `as_other_user`.
pid_t Start(const std::vector<std::string>& arguments,
            const std::vector<std::string>& settings,
            const std::string& log, bool as_other_user = false);
// Waits for the process for at most `seconds`; its exit status, or -1
// when it was ended (with its group) for taking too long.
int WaitAtMost(pid_t pid, int seconds);
// The program `name` in a directory of PATH; empty when there is none.
std::string FindOnPath(const std::string& name);

// Runs the session in a fresh emulator process. The files of the mounted
// drives are changed as the programs changed them.
SessionResult Run(const Session& session,
                  Emulator emulator = Emulator::kDosBox);

}  // namespace dosbox_session

#endif  // EMULATORS_DOSBOX_SESSION_H_
