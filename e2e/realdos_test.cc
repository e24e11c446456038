// The DOS programs on a real DOS: MS-DOS 4.00 under QEMU (e2e/realdos.h),
// with SHARE loaded and without. What the emulators cannot show: SHARE's
// locks held by another process, which the programs wait through; a
// write-protected disk; Ctrl-Break in a wait; too little memory.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "activitylog/test_board.h"
#include "e2e/dos_cases.h"
#include "e2e/dos_comparison.h"
#include "e2e/file_tree.h"
#include "e2e/host_run.h"
#include "e2e/realdos.h"
#include "platform/testing/test_files.h"

namespace {

using activitylog_testing::kBannerText;
using dos_comparison::BoardThen;
using dos_comparison::CountThree;
using dos_comparison::DosCase;
using dos_comparison::NoChange;
using dosbox_session::Emulator;
using test_files::TempDir;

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
TEST_F(RealDosTest, WithoutShareTheHeaderLockFails) {
  SKIP_WITHOUT_REAL_DOS(false);
  const DosCase c{"", BoardThen(NoChange, CountThree)};
  TempDir expected;
  TempDir root;
  ASSERT_TRUE(c.make(expected.path()) && c.make(root.path()));
  ASSERT_TRUE(test_files::WriteText(expected.File("ACTIVITY.LOG"), ""));
  dos_comparison::Runs runs;
  std::string error;
  ASSERT_TRUE(dos_comparison::RunInEmulator(c, root.path(),
                                            Emulator::kRealDos, &runs,
                                            &error))
      << error;
  ASSERT_EQ(runs.programs.size(), 2u);
  for (const host_run::Outcome& program : runs.programs) {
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

}  // namespace
