// The DOS programs on a real DOS: MS-DOS 4.00, FreeDOS 1.3 or PC-MOS/386
// 5.02 under QEMU (emulators/realdos.h), with SHARE loaded and without
// (PC-MOS's own locks are always on). What the
// emulators cannot show: SHARE's locks held by another process, which the
// programs wait through; a write-protected disk; Ctrl-Break in a wait;
// too little memory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <iostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "testing/fixtures/test_board.h"
#include "emulators/dos_cases.h"
#include "emulators/dos_comparison.h"
#include "emulators/file_tree.h"
#include "testing/runners/host_run.h"
#include "emulators/realdos.h"
#include "testing/fixtures/test_files.h"

namespace {

using test_support::kBannerText;
using dos_comparison::BoardThen;
using dos_comparison::CountThree;
using dos_comparison::DosCase;
using dos_comparison::NoChange;
using dosbox_session::Emulator;
using test_support::TempDir;

// The tests that need SHARE.
constexpr bool kShare = true;

// Skips the test, naming what is missing, where the tier cannot run.
#define SKIP_WITHOUT_REAL_DOS(share)                        \
  do {                                                      \
    const std::string missing = realdos::Missing(share);    \
    if (!missing.empty()) GTEST_SKIP() << missing;          \
  } while (false)

class RealDosTest : public dos_comparison::DosProgramsTest {};

struct SharedCase {
  DosCase board;
  bool share;
};

void PrintTo(const SharedCase& c, std::ostream* os) {
  *os << c.board.name << (c.share ? " with SHARE" : " without SHARE");
}

class RealDosCaseTest : public RealDosTest,
                        public ::testing::WithParamInterface<SharedCase> {};

TEST_P(RealDosCaseTest, MatchesTheHostBuild) {
  SKIP_WITHOUT_REAL_DOS(GetParam().share);
  Compare(GetParam().board,
          GetParam().share ? Emulator::kRealDosShare : Emulator::kRealDos);
}

// Every board of the emulators' comparison, once with SHARE and once
// without; with SHARE also the board whose system-log count and length
// disagree, which takes the header lock in both programs, twice.
std::vector<SharedCase> SharedCases() {
  std::vector<SharedCase> cases;
  for (bool share : {false, true}) {
    for (const DosCase& board : dos_cases::Boards()) {
      cases.push_back({board, share});
    }
    for (const DosCase& board : dos_cases::AboveTheRoot()) {
      cases.push_back({board, share});
    }
    for (const DosCase& board : dos_cases::NamesOnlyDosRefuses()) {
      cases.push_back({board, share});
    }
  }
  cases.push_back({{"CountAndLengthDisagree", BoardThen(NoChange, CountThree),
                    {"stampin", "stampout", "stampin", "stampout"}},
                   true});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(
    Boards, RealDosCaseTest, ::testing::ValuesIn(SharedCases()),
    [](const ::testing::TestParamInfo<SharedCase>& param) {
      return std::string(param.param.board.name) +
             (param.param.share ? "WithShare" : "WithoutShare");
    });

// Without SHARE, 5Ch answers 1: the board that needs the header lock
// ends both programs with the message and code 2, having only created
// the empty activity.log.
//
// PC-MOS's kernel locks files itself, always: there the header lock is
// taken and both runs end as the host build's.
TEST_F(RealDosTest, WithoutShareTheHeaderLockFails) {
  SKIP_WITHOUT_REAL_DOS(false);
  const DosCase c{"", BoardThen(NoChange, CountThree)};
  if (realdos::IsPcMos()) {
    Compare(c, Emulator::kRealDos);
    return;
  }
  TempDir expected;
  TempDir root;
  ASSERT_TRUE(c.make(expected.path()) && c.make(root.path()));
  ASSERT_TRUE(test_support::WriteText(expected.File("ACTIVITY.LOG"), ""));
  dos_comparison::Runs runs;
  std::string error;
  ASSERT_TRUE(dos_comparison::RunInEmulator(c, root.path(),
                                            Emulator::kRealDos, &runs,
                                            &error))
      << error;
  ASSERT_EQ(runs.programs.size(), 2u);
  for (const test_support::Outcome& program : runs.programs) {
    EXPECT_EQ(program.output,
              std::string(kBannerText) +
                  "\r\nShare not detected.  Load SHARE.EXE or "
                  "equivalent.\r\n");
    EXPECT_EQ(program.exit_code, 2);
  }
  EXPECT_EQ(file_tree::Differences(file_tree::Read(expected.path()),
                                   runs.tree),
            "");
}

// The report: a bulletin into a folder of the board, and an output that
// is one of its logs by another spelling of its name, refused (exit code
// 4), the log as it was. Both need the full names of the files: PC-MOS
// answers TRUENAME (60h) with the program's own name, which made every
// output one of the logs there.
TEST_F(RealDosTest, TheReportWritesIntoAFolderButNeverOverItsLog) {
  SKIP_WITHOUT_REAL_DOS(false);
  const DosCase c{
      "",
      BoardThen(NoChange,
                [](const std::string& root) {
                  return test_support::MakeDir(root + "/TEXT") &&
                         test_support::WriteText(
                             root + "/NODE1.LOG",
                             "A 950601 0905 14 - Test User\r\n"
                             "  950601 1042\r\n") &&
                         test_support::WriteText(
                             root + "/NODE2.LOG",
                             "A 950601 2130 14 - Night Owl\r\n");
                }),
      {"stamp-report", "stamp-report", "stamp-report"},
      {},
      "",
      "",
      false,
      {{{"--format=ansi", "--output=TEXT/LASTCALL.ANS", "NODE1.LOG",
         "NODE2.LOG"},
        "/A /O:TEXT\\LASTCALL.ANS NODE1.LOG NODE2.LOG"},
       {{"--output=TEXT/../NODE1.LOG", "NODE2.LOG", "NODE1.LOG"},
        "/O:TEXT\\..\\node1.log NODE2.LOG NODE1.LOG"},
       {{"--output=./NODE2.LOG", "NODE2.LOG"}, "/O:C:.\\NODE2.LOG NODE2.LOG"}}};
  TempDir host_root;
  ASSERT_TRUE(c.make(host_root.path()));
  const dos_comparison::Runs host =
      dos_comparison::RunOnHost(c, host_root.path());
  ASSERT_EQ(host.programs.size(), 3u);
  EXPECT_EQ(host.programs[0].exit_code, 0);
  EXPECT_EQ(host.programs[1].exit_code, 4);
  EXPECT_EQ(host.programs[2].exit_code, 4);
  Compare(c, Emulator::kRealDos);
}

// ---- Another process holding a board file ------------------------------

// Whether `got` is `want` but for digits in place of other digits: the
// times in a line written a minute apart.
bool SameButTheDigits(const std::string& got, const std::string& want) {
  if (got.size() != want.size()) return false;
  for (size_t i = 0; i < got.size(); ++i) {
    const bool digits = std::isdigit(static_cast<unsigned char>(got[i])) &&
                        std::isdigit(static_cast<unsigned char>(want[i]));
    if (got[i] != want[i] && !digits) return false;
  }
  return true;
}

// What a run beside a holder of activity.log may end with on FreeDOS,
// whose SHARE refuses that file's open (a deny-all holder) or its read
// (a holder of a region) with no wait: the line written, as the run
// without the contention (`clean`, beside the board it left) writes it,
// or the run-time error report alone after the banner, with its code as
// the exit code, never 0. Either way each board file is as it was
// `before` the run or as the clean run left it (the log's times may be
// of another minute), never a part of a line. Returns which it was, for
// the log.
std::string ExpectFreeDosReport(const test_support::Outcome& clean,
                                const dosbox_session::ProgramResult& dos) {
  std::string outcome;
  if (dos.output == clean.output && dos.exit_code == clean.exit_code) {
    outcome = "as without the hold";
  } else {
    const std::string banner = kBannerText;
    const std::string report = dos.output.substr(
        dos.output.compare(0, banner.size(), banner) == 0 ? banner.size()
                                                          : 0);
    const std::string prefix = "Runtime error ";
    EXPECT_EQ(dos.output.compare(0, banner.size(), banner), 0) << dos.output;
    EXPECT_EQ(report.compare(0, prefix.size(), prefix), 0) << dos.output;
    EXPECT_EQ(report.find("\r\n"), report.size() - 2) << dos.output;
    const int code = std::atoi(report.c_str() + std::min(report.size(),
                                                         prefix.size()));
    EXPECT_NE(dos.exit_code, 0) << dos.output;
    EXPECT_EQ(dos.exit_code, code) << dos.output;
    outcome = report.substr(0, report.size() - 2) + " (exit code " +
              std::to_string(dos.exit_code) + ")";
  }
  return outcome;
}

std::string ExpectFreeDosOutcome(const test_support::Outcome& clean,
                                 const file_tree::Tree& clean_after,
                                 const file_tree::Tree& before,
                                 const dosbox_session::ProgramResult& dos,
                                 const file_tree::Tree& after) {
  std::string outcome = ExpectFreeDosReport(clean, dos);
  std::set<std::string> names;
  for (const auto* tree : {&clean_after, &before, &after}) {
    for (const auto& [name, bytes] : *tree) names.insert(name);
  }
  for (const std::string& name : names) {
    const auto was = before.find(name);
    const auto clean_file = clean_after.find(name);
    const auto now = after.find(name);
    const bool as_before = was == before.end() ? now == after.end()
                           : now != after.end() && now->second == was->second;
    const bool as_clean =
        clean_file == clean_after.end()
            ? now == after.end()
            : now != after.end() &&
                  (name == "ACTIVITY.LOG"
                       ? SameButTheDigits(now->second, clean_file->second)
                       : now->second == clean_file->second);
    EXPECT_TRUE(as_before || as_clean)
        << name << " is neither as before nor as the run without the hold "
        << "left it: " << (now == after.end() ? "(gone)" : now->second);
    if (!as_before && as_clean && outcome.find("error") != std::string::npos) {
      outcome += ", " + name + " written";
    }
  }
  std::cout << "FreeDOS outcome: " << outcome << "\n";
  return outcome;
}

// The DOS command line of a program of the case's drive X:.
std::string DosProgram(const std::string& program) {
  return "X:\\" + test_support::Upper(program) + ".EXE";
}

// HOLD.COM's command line: the hold (mode and file), let go after
// `calls` idle calls of the child (0: never), then the program.
std::string Held(const std::string& hold, int calls,
                 const std::string& program) {
  return "A:\\HOLD.COM " + hold + " " + std::to_string(calls) + " " +
         DosProgram(program);
}

struct HoldCase {
  std::string name;
  const char* program;
  const char* hold;  // HOLD.COM's mode and file
  dos_comparison::MakeTree make = dos_comparison::Board();
};

void PrintTo(const HoldCase& c, std::ostream* os) { *os << c.name; }

class HeldFileTest : public RealDosTest,
                     public ::testing::WithParamInterface<HoldCase> {};

// The program waits through the hold (its first idle call comes while
// the file is held, and the hold ends there), then ends as the host
// build ends on the same board without a holder: the same output, exit
// code and files.
TEST_P(HeldFileTest, IsWaitedForThenTheRunEndsAsWithoutIt) {
  SKIP_WITHOUT_REAL_DOS(kShare);
  const HoldCase& c = GetParam();
  const DosCase board{"", c.make, {c.program}};
  const bool freedos = realdos::IsFreeDos();
  for (int attempt = 1; attempt <= 3; ++attempt) {
    TempDir host_root;
    TempDir dos_root;
    ASSERT_TRUE(c.make(host_root.path()) && c.make(dos_root.path()));
    const file_tree::Tree board_before = file_tree::Read(dos_root.path());
    const std::string before = test_support::ClockNow();
    const dos_comparison::Runs host =
        dos_comparison::RunOnHost(board, host_root.path());
    dosbox_session::Session session;
    session.drives = {{'C', dos_root.path()},
                      {'X', dos_comparison::DosDir(), true}};
    session.commands = {Held(c.hold, 1, c.program)};
    realdos::Options options;
    options.share = true;
    const realdos::Result dos = realdos::Run(session, options);
    ASSERT_TRUE(dos.session.ok) << dos.session.error;
    // FreeDOS's SHARE refuses activity.log's read or open where MS-DOS
    // refuses its compatibility-mode open, which is waited for; the other
    // board files are waited for there as on MS-DOS.
    const bool log_held =
        std::string(c.hold).find("ACTIVITY.LOG") != std::string::npos;
    if (freedos && log_held) {
      std::cout << "HOLD: " << dos.debug;
      ExpectFreeDosOutcome(host.programs[0], host.tree, board_before,
                           dos.session.programs[0],
                           file_tree::Read(dos_root.path()));
      return;
    }
    if (test_support::MinuteTurnedSince(before) && attempt < 3) continue;
    EXPECT_EQ(dos.debug, "WHOLD released after 1 idle calls\r\n")
        << dos.console;
    EXPECT_EQ(dos.session.programs[0].output, host.programs[0].output);
    EXPECT_EQ(dos.session.programs[0].exit_code, host.programs[0].exit_code);
    EXPECT_EQ(file_tree::Differences(host.tree,
                                     file_tree::Read(dos_root.path())),
              "");
    return;
  }
}

// Region locks (L) on each board file the programs read or write, the
// system log's on a board whose count and length disagree, so that the
// programs take its header lock; locks of a file's first bytes alone (R);
// activity.log opened deny-all (O) too.
INSTANTIATE_TEST_SUITE_P(
    Holds, HeldFileTest,
    ::testing::ValuesIn([] {
      std::vector<HoldCase> cases;
      for (const char* program : {"stampin", "stampout"}) {
        const auto name = [&](const char* what) {
          return std::string(program) + what;
        };
        cases.push_back({name("NodesLocked"), program, "L C:\\NODES.SL2"});
        cases.push_back({name("UserLocked"), program, "L C:\\USER.SL2"});
        cases.push_back({name("AliasLocked"), program, "L C:\\ALIAS.SL2"});
        cases.push_back({name("SysLogHeaderLocked"), program,
                         "L C:\\SYSLOG.DBF",
                         BoardThen(NoChange, CountThree)});
        cases.push_back({name("ActivityLogLocked"), program,
                         "L C:\\ACTIVITY.LOG",
                         BoardThen(NoChange, [](const std::string& root) {
                           return test_support::WriteText(
                               root + "/ACTIVITY.LOG", "old\r\n");
                         })});
        // The first 385 bytes alone: a header and the first records.
        cases.push_back({name("UserStartLocked"), program, "R C:\\USER.SL2"});
        cases.push_back({name("SysLogHeaderStartLocked"), program,
                         "R C:\\SYSLOG.DBF",
                         BoardThen(NoChange, CountThree)});
        cases.push_back({name("ActivityLogStartLocked"), program,
                         "R C:\\ACTIVITY.LOG",
                         BoardThen(NoChange, [](const std::string& root) {
                           return test_support::WriteText(
                               root + "/ACTIVITY.LOG", "old\r\n");
                         })});
        cases.push_back({name("ActivityLogOpenDenyAll"), program,
                         "O C:\\ACTIVITY.LOG",
                         BoardThen(NoChange, [](const std::string& root) {
                           return test_support::WriteText(
                               root + "/ACTIVITY.LOG", "old\r\n");
                         })});
      }
      return cases;
    }()),
    [](const ::testing::TestParamInfo<HoldCase>& param) {
      return param.param.name;
    });

// A host process that holds a write lock on the first 16 MB of a file
// until it is ended, as HOLD.COM's L hold does in DOS.
class HostHolder {
 public:
  explicit HostHolder(const std::string& path) {
    int ready[2];
    if (pipe(ready) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(ready[0]);
      const int fd = open(path.c_str(), O_RDWR);
      struct flock lock = {};
      lock.l_type = F_WRLCK;
      lock.l_whence = SEEK_SET;
      lock.l_len = 0x1000000;
      const char held = fd >= 0 && fcntl(fd, F_SETLK, &lock) == 0;
      if (write(ready[1], &held, 1) != 1 || !held) _exit(1);
      for (;;) pause();
    }
    close(ready[1]);
    char held = 0;
    held_ = pid_ > 0 && read(ready[0], &held, 1) == 1 && held;
    close(ready[0]);
  }
  ~HostHolder() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  HostHolder(const HostHolder&) = delete;
  HostHolder& operator=(const HostHolder&) = delete;
  bool held() const { return held_; }

 private:
  pid_t pid_ = -1;
  bool held_ = false;
};

// A hold that never ends: once the retries are spent the program ends as
// the host build ends beside a process that holds the same lock for good
// (both take about a minute, side by side).
class HoldForGoodTest : public RealDosTest,
                        public ::testing::WithParamInterface<HoldCase> {};

TEST_P(HoldForGoodTest, EndsTheRunOnceTheRetriesAreSpent) {
  SKIP_WITHOUT_REAL_DOS(kShare);
  const HoldCase& c = GetParam();
  const std::string hold = c.hold;
  const std::string file = hold.substr(hold.rfind('\\') + 1);
  TempDir host_root;
  TempDir dos_root;
  ASSERT_TRUE(c.make(host_root.path()) && c.make(dos_root.path()));
  const DosCase board{"", c.make, {c.program}};
  dos_comparison::Runs host;
  HostHolder holder(host_root.File(file));
  ASSERT_TRUE(holder.held());
  // Both sides wait out every retry on clocks that run ahead: the host's
  // copies of the programs sleep a twentieth of each pause, the guest's
  // clock counts instructions.
  std::thread host_run([&] {
    host = dos_comparison::RunOnHost(board, host_root.path(),
                                     STAMP_FAST_CLOCK_PROGRAMS_DIR);
  });
  dosbox_session::Session session;
  session.drives = {{'C', dos_root.path()},
                    {'X', dos_comparison::DosDir(), true}};
  session.commands = {Held(c.hold, 0, c.program)};
  session.timeout_seconds = 150;
  realdos::Options options;
  options.share = true;
  options.instruction_clock = true;
  const realdos::Result dos = realdos::Run(session, options);
  host_run.join();
  ASSERT_TRUE(dos.session.ok) << dos.session.error;
  EXPECT_EQ(dos.debug.substr(0, 21), "WHOLD never released,") << dos.console;
  EXPECT_EQ(dos.session.programs[0].output, host.programs[0].output);
  EXPECT_EQ(dos.session.programs[0].exit_code, host.programs[0].exit_code);
  EXPECT_EQ(file_tree::Differences(host.tree,
                                   file_tree::Read(dos_root.path())),
            "");
}

// A read of the user file (121 attempts), and the system log's header
// lock (46 attempts) followed by the record reads.
INSTANTIATE_TEST_SUITE_P(
    Holds, HoldForGoodTest,
    ::testing::Values(HoldCase{"stampinUserFile", "stampin", "L C:\\USER.SL2"},
                      HoldCase{"stampoutSysLogHeader", "stampout",
                               "L C:\\SYSLOG.DBF",
                               BoardThen(NoChange, CountThree)}),
    [](const ::testing::TestParamInfo<HoldCase>& param) {
      return param.param.name;
    });

// ---- The console, drive errors and memory -------------------------------

// Ctrl-Break (QEMU's ctrl-pause) pressed while stampin waits for a held
// user file, at its first idle call; the hold ends some 30,000 idle
// calls later (about 2 s). The run goes on to its line, and after that
// output comes "^C", exit code 255. The interrupt vectors are back: the
// batch file's next command runs, and a second run ends as the host
// build's second run does.
TEST_F(RealDosTest, CtrlBreakInAWaitEndsTheRunWith255) {
  SKIP_WITHOUT_REAL_DOS(kShare);
  TempDir host_root;
  TempDir dos_root;
  ASSERT_TRUE(dos_comparison::Board()(host_root.path()) &&
              dos_comparison::Board()(dos_root.path()));
  const DosCase board{"", dos_comparison::Board(), {"stampin", "stampin"}};
  const dos_comparison::Runs host =
      dos_comparison::RunOnHost(board, host_root.path());
  dosbox_session::Session session;
  session.drives = {{'C', dos_root.path()},
                    {'X', dos_comparison::DosDir(), true}};
  session.commands = {Held("L C:\\USER.SL2", 30000, "stampin"), "echo next",
                      DosProgram("stampin")};
  realdos::Options options;
  options.share = true;
  options.keys = {{"W", "ctrl-pause"}};
  const realdos::Result dos = realdos::Run(session, options);
  ASSERT_TRUE(dos.session.ok) << dos.session.error;
  const auto& programs = dos.session.programs;
  EXPECT_EQ(dos.debug, "WHOLD released after 30000 idle calls\r\n")
      << dos.console;
  EXPECT_EQ(programs[0].output, host.programs[0].output + "^C\r\n");
  EXPECT_EQ(programs[0].exit_code, 255);
  EXPECT_EQ(programs[1].output, "next \r\n");
  EXPECT_EQ(programs[2].output, host.programs[1].output);
  EXPECT_EQ(programs[2].exit_code, host.programs[1].exit_code);
  EXPECT_EQ(file_tree::Differences(host.tree,
                                   file_tree::Read(dos_root.path())),
            "");
}

// A board on a write-protected floppy: DOS raises its critical error,
// the programs answer it "fail", so the run ends with the run-time error
// report, and the batch file goes on (no "Abort, Retry, Fail?" waiting
// for a key, which would hang the session).
TEST_F(RealDosTest, AWriteProtectedBoardEndsWithTheRunTimeError) {
  SKIP_WITHOUT_REAL_DOS(!kShare);
  TempDir root;
  ASSERT_TRUE(dos_comparison::Board()(root.path()));
  dosbox_session::Session session;
  session.drives = {{'B', root.path(), true},
                    {'X', dos_comparison::DosDir(), true}};
  session.current_dir = "B:\\";
  session.commands = {DosProgram("stampin"), DosProgram("stampout"),
                      "echo next"};
  const realdos::Result dos = realdos::Run(session, {});
  ASSERT_TRUE(dos.session.ok) << dos.session.error;
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(dos.session.programs[i].output,
              std::string(kBannerText) +
                  "Runtime error 5 at create activity.log.\r\n")
        << i;
    EXPECT_EQ(dos.session.programs[i].exit_code, 5) << i;
  }
  EXPECT_EQ(dos.session.programs[2].output, "next \r\n");
  EXPECT_EQ(dos.console.find("Abort"), std::string::npos) << dos.console;
}

// The text of the screen that SCREEN.COM D wrote: 25 lines of 80
// characters (attributes left out), blanks at the ends cut.
std::string ScreenLines(const std::string& cells) {
  std::string text;
  for (size_t row = 0; row < 25; ++row) {
    std::string line;
    for (size_t column = 0; column < 80; ++column) {
      const size_t at = (row * 80 + column) * 2;
      if (at < cells.size()) line += cells[at];
    }
    text += line.substr(0, line.find_last_not_of(' ') + 1) + "\n";
  }
  return text;
}

// A node that ended inside the append lock (a machine reset) left the
// directory ACTIVITY.LCK, and one that ended while clearing it left
// ACTIVITY.CLR: the next runs make and remove directories (39h, 3Ah),
// look at the lock's date and time twice (4Eh), clear it and write
// their lines, with SHARE and without; nothing of the lock is left.
TEST_F(RealDosTest, AnAppendLockLeftBehindIsClearedAndNothingIsLost) {
  for (bool share : {false, kShare}) {
    SKIP_WITHOUT_REAL_DOS(share);  // its reason alone, with no trace
    SCOPED_TRACE(share ? "with SHARE" : "without SHARE");
    TempDir root;
    ASSERT_TRUE(dos_comparison::Board()(root.path()));
    ASSERT_TRUE(test_support::MakeDir(root.File("ACTIVITY.LCK")));
    ASSERT_TRUE(test_support::MakeDir(root.File("ACTIVITY.CLR")));
    dosbox_session::Session session;
    session.drives = {{'C', root.path(), false},
                      {'X', dos_comparison::DosDir(), true}};
    session.commands = {DosProgram("stampin"), DosProgram("stampout")};
    session.timeout_seconds = 120;
    realdos::Options options;
    options.share = share;
    options.instruction_clock = true;  // two looks ten seconds apart
    const realdos::Result dos = realdos::Run(session, options);
    ASSERT_TRUE(dos.session.ok) << dos.session.error;
    ASSERT_EQ(dos.session.programs.size(), 2u);
    EXPECT_EQ(dos.session.programs[0].output,
              std::string(kBannerText) + test_support::kStampInDoneText);
    EXPECT_EQ(dos.session.programs[1].output,
              std::string(kBannerText) + test_support::kStampOutDoneText);
    for (const auto& program : dos.session.programs) {
      EXPECT_EQ(program.exit_code, 0);
    }
    EXPECT_FALSE(test_support::FileExists(root.File("ACTIVITY.LCK")));
    EXPECT_FALSE(test_support::FileExists(root.File("ACTIVITY.CLR")));
    const std::string log = test_support::ReadText(root.File("ACTIVITY.LOG"));
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2) << log;
  }
}

// Less memory free than the programs need: LEAVE.COM stays resident and
// leaves about 40 KB, and ends with exit code 7. The shell then refuses
// to load each program. MS-DOS's COMMAND.COM says so on standard output
// and ERRORLEVEL keeps the 7; FreeCOM says so on the screen alone and
// sets ERRORLEVEL 8; PC-MOS's shell says "Not enough memory available"
// on the screen alone, written through the BIOS (which the serial
// console does not show: SCREEN.COM reads it back), and sets ERRORLEVEL
// to 0.
TEST_F(RealDosTest, TooLittleMemoryIsRefusedByDos) {
  SKIP_WITHOUT_REAL_DOS(!kShare);
  TempDir root;
  TempDir screen;
  ASSERT_TRUE(dos_comparison::Board()(root.path()));
  const file_tree::Tree before = file_tree::Read(root.path());
  dosbox_session::Session session;
  session.drives = {{'C', root.path()},
                    {'D', screen.path()},
                    {'X', dos_comparison::DosDir(), true},
                    {'P', STAMP_DOSPROBES_DIR, true}};
  session.commands = {"A:\\LEAVE.COM 40", DosProgram("stampin"),
                      DosProgram("stampout"),
                      "P:\\SCREEN.COM D D:\\SCREEN.BIN"};
  const realdos::Result dos = realdos::Run(session, {});
  ASSERT_TRUE(dos.session.ok) << dos.session.error;
  EXPECT_EQ(dos.session.programs[0].exit_code, 7);
  const realdos::Dos kind = realdos::Kind();
  const bool on_screen = kind != realdos::Dos::kMsDos;
  const std::string refusal =
      kind == realdos::Dos::kFreeDos ? "Allocation of DOS memory failed."
      : kind == realdos::Dos::kPcMos ? "Not enough memory available"
                                     : "Program too big to fit in memory";
  const int code = kind == realdos::Dos::kFreeDos ? 8
                   : kind == realdos::Dos::kPcMos ? 0
                                                  : 7;
  for (int i = 1; i < 3; ++i) {
    EXPECT_EQ(dos.session.programs[i].output,
              on_screen ? "" : refusal + "\r\n")
        << i;
    EXPECT_EQ(dos.session.programs[i].exit_code, code) << i;
  }
  // The two refusals on the screen, where the shell writes them there.
  const std::string text =
      ScreenLines(test_support::ReadText(screen.File("SCREEN.BIN")));
  if (on_screen) {
    const size_t first = text.find(refusal);
    ASSERT_NE(first, std::string::npos) << text;
    EXPECT_NE(text.find(refusal, first + 1), std::string::npos) << text;
  }
  EXPECT_EQ(file_tree::Differences(before, file_tree::Read(root.path())), "");
}

}  // namespace
