/*
 * Runs a case's programs once natively and once in a single emulator session, each on its own
 * tree, and holds the results against each other. Compare drives it: it makes both trees, then
 * calls RunOnHost and RunInEmulator, which each read their tree back after the last program. The
 * case's Layout is translated twice, into host folders and DOS_DRIVE_ variables for the one and
 * into session drives for the other. Programs of a case share one tree, so a later one finds what
 * an earlier one wrote, and results are matched by index.
 */
#include "emulators/dos_comparison.h"

#include <cstdlib>
#include <iostream>

#include "testing/fixtures/test_board.h"
#include "testing/fixtures/test_files.h"

namespace dos_comparison {
namespace {

// The drive holding the DOS programs in a session.
constexpr char kProgramDrive = 'X';

std::string DriveDir(const std::string& root, const std::string& folder) {
  return folder.empty() ? root : root + "/" + folder;
}

// The host directory of a DOS directory of the layout.
std::string HostDir(const Layout& layout, const std::string& root,
                    const std::string& dos_dir) {
  // With root /t and drive C in folder "C", "C:\NODE1" loses its first two characters, turns its
  // backslash round and becomes /t/C/NODE1. The name must begin with a letter and colon, and the
  // letter must match the layout's in case too.
  for (const auto& [letter, folder] : layout.drives) {
    if (dos_dir[0] != letter) continue;
    std::string rest = dos_dir.substr(2);
    for (char& c : rest) {
      if (c == '\\') c = '/';
    }
    return DriveDir(root, folder) + rest;
  }
  return "";
}

// The DOS name of a program of STAMP_DOS_DIR: stamp-report's is 8.3.
std::string DosProgram(const std::string& program) {
  const std::string name = program == "stamp-report" ? "stamprep" : program;
  return std::string(1, kProgramDrive) + ":\\" + test_support::Upper(name) +
         ".EXE";
}

}  // namespace

std::string DosDir() {
  // getenv gives null for an unset variable, and a std::string must not be built from null.
  const char* dir = std::getenv("STAMP_DOS_DIR");
  return dir != nullptr ? dir : "";
}

std::string DosTestDir() {
  const char* dir = std::getenv("STAMP_DOS_TEST_DIR");
  return dir != nullptr ? dir : test_support::BinDir() + "/dos-test";
}

Runs RunOnHost(const DosCase& c, const std::string& root,
               const std::string& programs) {
  test_support::Environment env;
  for (const auto& [letter, folder] : c.layout.drives) {
    env[std::string("DOS_DRIVE_") + letter] = DriveDir(root, folder);
  }
  // Set after the drives, so a layout variable of the same name would win.
  for (const auto& [name, value] : c.layout.environment) env[name] = value;
  const std::string dir = HostDir(c.layout, root, c.layout.current);
  Runs runs;
  for (size_t i = 0; i < c.programs.size(); ++i) {
    test_support::Launch launch;
    launch.program = c.programs[i];
    launch.dir = dir;
    launch.env = env;
    launch.as_other_user = c.as_other_user;
    if (!programs.empty()) launch.path = programs + "/" + c.programs[i];
    // The argument list may be shorter than the program list, so the index is checked first.
    if (i < c.arguments.size()) launch.arguments = c.arguments[i].first;
    runs.programs.push_back(test_support::Run(launch));
  }
  runs.tree = file_tree::Read(root);
  return runs;
}

bool RunInEmulator(const DosCase& c, const std::string& root,
                   dosbox_session::Emulator emulator, Runs* runs,
                   std::string* error, const std::string& programs) {
  dosbox_session::Session session;
  for (const auto& [letter, folder] : c.layout.drives) {
    session.drives.push_back({letter, DriveDir(root, folder)});
  }
  // The programs take the letter X, so a case's layout has to leave it free.
  session.drives.push_back(
      {kProgramDrive, programs.empty() ? DosDir() : programs, true});
  session.current_dir = c.layout.current;
  session.as_other_user = c.as_other_user;
  session.environment = c.layout.environment;
  session.cputype = c.cputype;
  session.dos_version = c.dos_version;
  for (size_t i = 0; i < c.programs.size(); ++i) {
    std::string command = DosProgram(c.programs[i]);
    if (i < c.arguments.size() && !c.arguments[i].second.empty()) {
      command += " " + c.arguments[i].second;
    }
    session.commands.push_back(command);
  }
  dosbox_session::SessionResult result =
      dosbox_session::Run(session, emulator);
  if (result.emulator_breakdowns > 0) {
    std::cout << "DOSBox-X broke down " << result.emulator_breakdowns
              << " time(s) and was started again\n";
  }
  // On failure *runs is left as it was and only *error is set.
  if (!result.ok) {
    *error = result.error;
    return false;
  }
  for (const dosbox_session::ProgramResult& program : result.programs) {
    test_support::Outcome outcome;
    outcome.exit_code = program.exit_code;
    outcome.output = program.output;
    // Outcomes are appended, so the caller must pass in an empty Runs for the indexes to match the
    // case's programs.
    runs->programs.push_back(outcome);
  }
  runs->tree = file_tree::Read(root);
  return true;
}

MakeTree Board(std::function<void(sampleboard::BoardSpec&)> change) {
  // The closure keeps its own copy of `change` and builds a new spec at each call, so one case can
  // make any number of equal trees.
  return [change](const std::string& root) {
    sampleboard::BoardSpec spec = test_support::TestBoard({"A 1244"});
    change(spec);
    return test_support::WriteBoardIn(root, spec);
  };
}

MakeTree BoardThen(std::function<void(sampleboard::BoardSpec&)> change,
                   MakeTree more) {
  return [change, more](const std::string& root) {
    // `more` runs only once the board is written, so it can replace, alter or remove the board's
    // files.
    return Board(change)(root) && more(root);
  };
}

bool CountThree(const std::string& root) {
  return test_support::SetSysLogCount(root + "/SYSLOG.DBF", 3);
}

void DosProgramsTest::SetUp() {
  // A fatal failure in SetUp keeps googletest from running the test body.
  ASSERT_TRUE(test_support::FileExists(test_support::ProgramPath("stampin")))
      << "STAMP_BIN_DIR must name the build directory";
  ASSERT_TRUE(test_support::FileExists(DosDir() + "/STAMPIN.EXE") &&
              test_support::FileExists(DosDir() + "/STAMPOUT.EXE"))
      << "STAMP_DOS_DIR (\"" << DosDir() << "\") must hold STAMPIN.EXE "
      << "and STAMPOUT.EXE: build the target dos_programs "
      << "(apt-get install g++-multilib)";
}

void DosProgramsTest::Compare(const DosCase& c,
                              dosbox_session::Emulator emulator) {
  SKIP_WITHOUT_EMULATOR(emulator);
  // nobody runs copies of both sides' programs: the build directory may
  // be out of its reach.
  test_support::TempDir copies;
  std::string programs;
  if (c.as_other_user) {
    std::string path;
    std::string why;
    for (const std::string& program : c.programs) {
      const std::string dos_program =
          DosDir() + "/" + test_support::Upper(program) + ".EXE";
      // `path` is overwritten by each copy; what the runs use is the folder, which has to outlive
      // all attempts.
      if (!test_support::CopyForOtherUser(test_support::ProgramPath(program),
                                          copies.path(), &path, &why) ||
          !test_support::CopyForOtherUser(dos_program, copies.path(), &path,
                                          &why)) {
        GTEST_SKIP() << why;
      }
    }
    programs = copies.path();
  }
  for (int attempt = 1; attempt <= 3; ++attempt) {
    test_support::TempDir host_root;
    test_support::TempDir dos_root;
    ASSERT_TRUE(c.make(host_root.path()) && c.make(dos_root.path()));
    // Ownership changes only after the trees are complete, since the test's own user writes them.
    if (c.as_other_user) {
      constexpr uint32_t kNobody = 65534;
      ASSERT_TRUE(test_support::GiveTree(host_root.path(), kNobody, kNobody) &&
                  test_support::GiveTree(dos_root.path(), kNobody, kNobody));
    }
    // Read before the first run, so that a minute turning during either run is noticed.
    const std::string before = test_support::ClockNow();
    const Runs host = RunOnHost(c, host_root.path(), programs);
    Runs dos;
    std::string error;
    ASSERT_TRUE(
        RunInEmulator(c, dos_root.path(), emulator, &dos, &error, programs))
        << error;
    // Decided before any EXPECT, because a failure once recorded would outlast the retry. The
    // third attempt is compared whatever the clock did.
    if (test_support::MinuteTurnedSince(before) && attempt < 3) continue;
    // Fatal, as the loop below indexes both lists by the host's count.
    ASSERT_EQ(dos.programs.size(), host.programs.size());
    for (size_t i = 0; i < host.programs.size(); ++i) {
      EXPECT_EQ(dos.programs[i].output, host.programs[i].output)
          << c.programs[i];
      EXPECT_EQ(dos.programs[i].exit_code, host.programs[i].exit_code)
          << c.programs[i];
    }
    EXPECT_EQ(file_tree::Differences(host.tree, dos.tree), "")
        << "the DOS run's files against the host run's";
    return;
  }
}

}  // namespace dos_comparison
