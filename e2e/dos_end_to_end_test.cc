// The DOS programs in DOSBox 0.74 against the host build, on the same
// boards (see e2e/dos_comparison.h).
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "activitylog/test_board.h"
#include "e2e/dos_cases.h"
#include "e2e/dos_comparison.h"
#include "platform/testing/test_files.h"

namespace {

using activitylog_testing::kBannerText;
using dos_comparison::BoardThen;
using dos_comparison::DosCase;
using dos_comparison::DosProgramsTest;
using dos_comparison::NoChange;
using dos_comparison::Runs;
using test_files::TempDir;
using test_files::WriteText;

class DosBoxTest : public DosProgramsTest {
 protected:
  void Compare(const DosCase& c) {
    DosProgramsTest::Compare(c, dosbox_session::Emulator::kDosBox);
  }
};

class DosBoxCaseTest : public DosBoxTest,
                       public ::testing::WithParamInterface<DosCase> {};

TEST_P(DosBoxCaseTest, MatchesTheHostBuild) { Compare(GetParam()); }

INSTANTIATE_TEST_SUITE_P(
    Boards, DosBoxCaseTest,
    ::testing::ValuesIn(dos_cases::Boards()),
    [](const ::testing::TestParamInfo<DosCase>& param) {
      return std::string(param.param.name);
    });

// DOSBox has no SHARE: every region lock answers 1. A multi-node board
// whose system-log count and length disagree needs the header lock, so
// both programs end with the message and code 2, having only created
// the empty activity.log.
TEST_F(DosBoxTest, MultiNodeBoardNeedsShareForTheHeaderLock) {
  const DosCase c{"", BoardThen(NoChange, dos_comparison::CountThree)};
  TempDir expected;
  TempDir dos_root;
  ASSERT_TRUE(c.make(expected.path()) && c.make(dos_root.path()));
  ASSERT_TRUE(WriteText(expected.File("ACTIVITY.LOG"), ""));
  Runs dos;
  std::string error;
  ASSERT_TRUE(dos_comparison::RunInEmulator(
      c, dos_root.path(), dosbox_session::Emulator::kDosBox, &dos, &error))
      << error;
  for (size_t i = 0; i < c.programs.size(); ++i) {
    EXPECT_EQ(dos.programs[i].output,
              std::string(kBannerText) +
                  "\r\nShare not detected.  Load SHARE.EXE or "
                  "equivalent.\r\n")
        << c.programs[i];
    EXPECT_EQ(dos.programs[i].exit_code, 2) << c.programs[i];
  }
  EXPECT_EQ(
      file_tree::Differences(file_tree::Read(expected.path()), dos.tree), "");
}

}  // namespace
