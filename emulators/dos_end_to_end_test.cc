// The DOS programs in DOSBox 0.74 against the host build, on the same
// boards (see emulators/dos_comparison.h).
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "testing/fixtures/test_board.h"
#include "emulators/dos_cases.h"
#include "emulators/dos_comparison.h"
#include "emulators/file_tree.h"
#include "testing/runners/host_run.h"
#include "testing/fixtures/test_files.h"
#include "sampleboard/sample_board.h"

namespace {

using test_support::kBannerText;
using dos_comparison::BoardThen;
using dos_comparison::DosCase;
using dos_comparison::DosProgramsTest;
using dos_comparison::NoChange;
using dos_comparison::Runs;
using test_support::TempDir;
using test_support::WriteText;

class DosBoxTest : public DosProgramsTest {
 protected:
  void SetUp() override {
    DosProgramsTest::SetUp();
    if (HasFatalFailure()) return;
    SKIP_WITHOUT_EMULATOR(dosbox_session::Emulator::kDosBox);
  }
  void Compare(const DosCase& c) {
    DosProgramsTest::Compare(c, dosbox_session::Emulator::kDosBox);
  }
};

class DosBoxCaseTest : public DosBoxTest,
                       public ::testing::WithParamInterface<DosCase> {};

TEST_P(DosBoxCaseTest, MatchesTheHostBuild) { Compare(GetParam()); }

INSTANTIATE_TEST_SUITE_P(
    Boards, DosBoxCaseTest,
    ::testing::ValuesIn([] {
      std::vector<DosCase> cases = dos_cases::Boards();
      for (const DosCase& c : dos_cases::EmulatorBoards()) cases.push_back(c);
      return cases;
    }()),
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

// DOSBox reads ".." at a drive's root as the root itself, where MS-DOS
// answers "path not found", as the host build does (both held against
// each other in emulators/realdos_test.cc): a board whose data path climbs
// above the root runs in DOSBox as if its data path were C:\DATA\.
TEST_F(DosBoxTest, DotDotAtTheRootIsTheRoot) {
  const dos_comparison::Layout drive_in_a_folder = {{{'C', "C"}}, "C:\\", {}};
  const DosCase plain{"",
                      [](const std::string& root) {
                        sampleboard::BoardSpec spec =
                            test_support::TestBoard({"A 1244"});
                        spec.DataPath = "C:\\DATA\\";
                        return sampleboard::WriteBoard(
                                   root + "/C", root + "/C/DATA", spec) &&
                               WriteText(root + "/C/SYSLOG.DBF", "");
                      },
                      {"stampin", "stampout"},
                      drive_in_a_folder};
  for (bool bbs_exists : {true, false}) {
    const DosCase climbing{"", dos_cases::DataPathAboveTheRoot(bbs_exists),
                           {"stampin", "stampout"}, drive_in_a_folder};
    for (int attempt = 1; attempt <= 3; ++attempt) {
      TempDir host_root;
      TempDir dos_root;
      ASSERT_TRUE(plain.make(host_root.path()) &&
                  climbing.make(dos_root.path()));
      const std::string before = test_support::ClockNow();
      const Runs host = dos_comparison::RunOnHost(plain, host_root.path());
      Runs dos;
      std::string error;
      ASSERT_TRUE(dos_comparison::RunInEmulator(
          climbing, dos_root.path(), dosbox_session::Emulator::kDosBox, &dos,
          &error))
          << error;
      if (test_support::MinuteTurnedSince(before) && attempt < 3) continue;
      ASSERT_EQ(dos.programs.size(), 2u);
      for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(dos.programs[i].output, host.programs[i].output);
        EXPECT_EQ(dos.programs[i].exit_code, host.programs[i].exit_code);
      }
      for (const char* file : {"C/ACTIVITY.LOG", "C/DATA/SYSLOG.DBF"}) {
        std::string expected;
        std::string actual;
        EXPECT_TRUE(file_tree::Find(host.tree, file, &expected) &&
                    file_tree::Find(dos.tree, file, &actual));
        EXPECT_EQ(actual, expected) << file;
      }
      break;
    }
  }
}

}  // namespace
