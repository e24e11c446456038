// The DOS programs against the host build on the same boards: a case
// writes its board twice, the host programs run on one copy and
// STAMPIN.EXE / STAMPOUT.EXE in one emulator session on the other, and
// each program's standard output and exit code and every file of the two
// trees are compared byte for byte (names without regard to case).
#ifndef EMULATORS_DOS_COMPARISON_H_
#define EMULATORS_DOS_COMPARISON_H_

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "emulators/dosbox_session.h"
#include "emulators/file_tree.h"
#include "testing/runners/host_run.h"
#include "sampleboard/sample_board.h"

namespace dos_comparison {

// Where a case's drives and current directory are inside its tree.
struct Layout {
  // Drive letter and the folder of the tree it is ("" = the tree itself).
  std::vector<std::pair<char, std::string>> drives = {{'C', ""}};
  std::string current = "C:\\";
  // The DOS environment (SLBBS) of every program.
  std::vector<std::pair<std::string, std::string>> environment;
};

using MakeTree = std::function<bool(const std::string& root)>;

struct DosCase {
  const char* name;
  MakeTree make;  // writes the case's board and files into the tree
  std::vector<std::string> programs = {"stampin", "stampout"};
  Layout layout = {};
  std::string cputype = "";  // DOSBox-X's processor ("": its own)
  std::string dos_version = "";  // "2 11": VER SET 2 11 ("": its own)
  // Both sides run as user nobody on trees given to it: a case of file
  // permissions. Run as root, DOSBox would write a read-only file that
  // the host (and DOS) refuses.
  bool as_other_user = false;
  // The command lines, program by program (none where missing): the host
  // program's words, and the DOS program's command tail.
  std::vector<std::pair<std::vector<std::string>, std::string>> arguments =
      {};
};

inline void PrintTo(const DosCase& c, std::ostream* os) { *os << c.name; }

// What the programs of a case printed and ended with, and the files of
// the tree afterwards.
struct Runs {
  std::vector<test_support::Outcome> programs;
  file_tree::Tree tree;
};

// `programs` is a folder of copies of the programs (the host programs
// and the DOS ones) to run instead of the build's; "" for the build's.
Runs RunOnHost(const DosCase& c, const std::string& root,
               const std::string& programs = "");
// False, with *error, when the emulator session did not run to its end.
bool RunInEmulator(const DosCase& c, const std::string& root,
                   dosbox_session::Emulator emulator, Runs* runs,
                   std::string* error, const std::string& programs = "");

// The folder of the DOS programs (STAMP_DOS_DIR).
std::string DosDir();
// The folder of the DOS test programs, apart from the product:
// STAMP_DOS_TEST_DIR, else the build's dos-test folder.
std::string DosTestDir();

// The test board (testing/fixtures/test_board.h) with the note "A 1244",
// changed by `change`, in the tree's root; then `more` done in the root.
MakeTree Board(std::function<void(sampleboard::BoardSpec&)> change =
                   [](sampleboard::BoardSpec&) {});
MakeTree BoardThen(std::function<void(sampleboard::BoardSpec&)> change,
                   MakeTree more);
inline void NoChange(sampleboard::BoardSpec&) {}
// Sets the system log's record count to 3 behind its records' back.
bool CountThree(const std::string& root);

class DosProgramsTest : public ::testing::Test {
 protected:
  void SetUp() override;
  // Runs the case on the host and in the emulator and compares the
  // results. A minute that turns over between the runs changes
  // stampout's line: then both runs are made again on fresh boards.
  void Compare(const DosCase& c, dosbox_session::Emulator emulator);
};

}  // namespace dos_comparison

#endif  // EMULATORS_DOS_COMPARISON_H_
