// The DOS programs in DOSBox-X (the npm package `emulators`, run from
// Node) against the host build. With its file sharing on, DOSBox-X
// answers region locks (5Ch) as DOS with SHARE does, so the multi-node
// board takes the system log's header lock and the append lock and
// releases both: a failed lock or unlock would end the run with a
// message. DOSBox-X does not hold one handle's lock against another, so
// conflicts between nodes stay with the host build's tests.
#include <gtest/gtest.h>

#include <string>

#include "activitylog/test_board.h"
#include "e2e/dos_comparison.h"
#include "platform/testing/test_files.h"

namespace {

using dos_comparison::Board;
using dos_comparison::BoardThen;
using dos_comparison::CountThree;
using dos_comparison::DosCase;
using dos_comparison::NoChange;
using dosbox_session::Emulator;

class DosBoxXTest : public dos_comparison::DosProgramsTest {};

class DosBoxXCaseTest : public DosBoxXTest,
                        public ::testing::WithParamInterface<DosCase> {};

TEST_P(DosBoxXCaseTest, MatchesTheHostBuildWithSharing) {
  Compare(GetParam(), Emulator::kDosBoxXShare);
}

void SingleNode(sampleboard::BoardSpec& spec) { spec.node_count = 1; }

INSTANTIATE_TEST_SUITE_P(
    Boards, DosBoxXCaseTest,
    ::testing::Values(
        // Two nodes: the append lock.
        DosCase{"TwoNodes", Board()},
        // The header lock as well, in both programs, twice.
        DosCase{"CountAndLengthDisagree", BoardThen(NoChange, CountThree),
                {"stampin", "stampout", "stampin", "stampout"}},
        // One node takes neither lock.
        DosCase{"SingleNode", BoardThen(SingleNode, CountThree)},
        // The append lock held while the Ctrl-Z tail is cut.
        DosCase{"CtrlZTail",
                BoardThen(NoChange,
                          [](const std::string& root) {
                            return test_files::WriteText(
                                root + "/ACTIVITY.LOG", "old\r\n\x1A");
                          })}),
    [](const ::testing::TestParamInfo<DosCase>& param) {
      return std::string(param.param.name);
    });

// With its file sharing off DOSBox-X answers 1 to 5Ch as DOSBox 0.74
// does: the same board then ends with the message and code 2, which
// shows that the run above really took the header lock.
TEST_F(DosBoxXTest, WithoutSharingTheHeaderLockFails) {
  const DosCase c{"", BoardThen(NoChange, CountThree)};
  test_files::TempDir root;
  ASSERT_TRUE(c.make(root.path()));
  dos_comparison::Runs runs;
  std::string error;
  ASSERT_TRUE(dos_comparison::RunInEmulator(
      c, root.path(), Emulator::kDosBoxXNoShare, &runs, &error))
      << error;
  ASSERT_EQ(runs.programs.size(), 2u);
  for (const host_run::Outcome& program : runs.programs) {
    EXPECT_EQ(program.output,
              std::string(activitylog_testing::kBannerText) +
                  "\r\nShare not detected.  Load SHARE.EXE or "
                  "equivalent.\r\n");
    EXPECT_EQ(program.exit_code, 2);
  }
  std::string log;
  EXPECT_TRUE(file_tree::Find(runs.tree, "activity.log", &log));
  EXPECT_EQ(log, "");
}

// ---- The processor ---------------------------------------------------

// A 386 runs the programs as the host build does.
TEST_F(DosBoxXTest, On386TheProgramsMatchTheHostBuild) {
  DosCase c{"", Board()};
  c.cputype = "386";
  Compare(c, Emulator::kDosBoxXShare);
}

// On an older processor each program prints the one line, ends with
// code 99 and leaves every file of the board as it was (activity.log is
// not even created).
TEST_F(DosBoxXTest, OnOlderProcessorsTheProgramsRefuseToRun) {
  for (const char* cputype : {"8086", "80186", "286"}) {
    SCOPED_TRACE(cputype);
    DosCase c{"", Board()};
    c.cputype = cputype;
    test_files::TempDir root;
    ASSERT_TRUE(c.make(root.path()));
    const file_tree::Tree before = file_tree::Read(root.path());
    dos_comparison::Runs runs;
    std::string error;
    ASSERT_TRUE(dos_comparison::RunInEmulator(
        c, root.path(), Emulator::kDosBoxXShare, &runs, &error))
        << error;
    ASSERT_EQ(runs.programs.size(), 2u);
    for (const host_run::Outcome& program : runs.programs) {
      EXPECT_EQ(program.output,
                "This program needs an 80386 or later processor.\r\n");
      EXPECT_EQ(program.exit_code, 99);
    }
    EXPECT_EQ(file_tree::Differences(before, runs.tree), "");
  }
}

}  // namespace
