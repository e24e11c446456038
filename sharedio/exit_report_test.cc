/*
 * Runs programs to their end on a fake host and compares the console text, the exit code and the
 * clock reads with what the exit report should cause. The fixture starts the run time and then
 * InitSharedIo, which registers the report; a test then sets the last I/O result, directly or
 * through real file operations, and ends the program inside RunUntilExit. The last result is
 * global state, so a later operation can replace an earlier error.
 */
#include "sharedio/exit_report.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "testing/doubles/fake_host.h"
#include "platform/process.h"
#include "sharedio/shared_io.h"
#include "testing/fixtures/test_files.h"
#include "platform/waits.h"
#include "sharedio/record_file.h"
#include "sharedio/region_lock.h"
#include "sharedio/shared_file.h"
#include "testing/fixtures/sharedio_support.h"

namespace sharedio {
namespace {

using test_support::FakeHost;
using test_support::ClockReadsPerWait;

// A line break in the report is CR LF and comes where one ConsoleWriteLine call ends, not where
// these literals are split. The last, empty line is part of the text.
constexpr char kAdviceFor4[] =
    "This error may be due to lack of file handles. Increase the FILES= "
    "statement\r\n"
    "in your CONFIG.SYS file, reboot your system and try again.\r\n"
    "\r\n";

constexpr char kAdviceFor100[] =
    "This error usually indicates that a data file is corrupt. If the error "
    "occured\r\n"
    "on a message subboard or file area, use the CONFIG program to repair "
    "the area.\r\n"
    "If it occured on the User or Alias file, run User/Balance. If you "
    "cannot\r\n"
    "resolve the problem, try restoring the affected files from your last "
    "backup.\r\n"
    "\r\n";

class ExitReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The wait method is set before the measuring, so that the reads counted for 4 ticks are those
    // of the method the report will use.
    platform::SetWaitMethod(platform::kWaitTickCounter);
    reads_per_report_wait_ = ClockReadsPerWait(*host_, 4);
    // With a count of 0, the clock check in ReportTest could not tell a wait from none.
    ASSERT_GT(reads_per_report_wait_, 0);
    SetLastIoResult(77);  // start-up must clear these
    // Set to the opposite of what StartUpClearsAndTakesTheValues expects, so that the test cannot
    // pass on values that were simply never touched.
    SetMultinodeSharing(true);
    // The version must be in place before start-up, which takes it over for DosVersion().
    host_->SetDosVersion(3, 30);
    platform::StartRunTime();
    InitSharedIo();
  }

  // Built with the fixture, so the host exists before SetUp makes its first platform call.
  std::unique_ptr<FakeHost> host_ = std::make_unique<FakeHost>();
  int reads_per_report_wait_ = 0;
};

TEST_F(ExitReportTest, StartUpClearsAndTakesTheValues) {
  EXPECT_EQ(LastIoResult(), 0);
  EXPECT_FALSE(MultinodeSharing());
  EXPECT_EQ(DosVersion().Major, 3);
  EXPECT_EQ(DosVersion().Minor, 30);
}

struct ReportCase {
  const char* name;
  int16_t code;
  int exit_code;
  std::string text;  // the report
};

class ReportTest : public ExitReportTest,
                   public ::testing::WithParamInterface<ReportCase> {};

TEST_P(ReportTest, RunsAtTheEndAndKeepsTheExitCode) {
  const ReportCase& c = GetParam();
  SetLastIoResult(c.code);
  int reads = host_->ClockReads();
  EXPECT_EQ(host_->RunUntilExit([&] { platform::ExitProgram(c.exit_code); }),
            c.exit_code);
  EXPECT_EQ(host_->Console(), c.text);
  // The reads must match exactly: a code of 0 costs no wait at all, and any other code costs one
  // wait of 4 ticks and nothing more.
  EXPECT_EQ(host_->ClockReads() - reads,
            c.code == 0 ? 0 : reads_per_report_wait_);
  // Reporting does not clear the result.
  EXPECT_EQ(LastIoResult(), c.code);
}

// Code 2 appears with exit codes 0 and 2 because neither number is derived from the other. 33 and
// -1 get the code line alone, -1 with its sign.
INSTANTIATE_TEST_SUITE_P(
    Codes, ReportTest,
    ::testing::Values(
        ReportCase{"Success", 0, 0, ""},
        ReportCase{"FileNotFound", 2, 0, "I/O Error Code = 2\r\n"},
        ReportCase{"FileNotFoundExit2", 2, 2, "I/O Error Code = 2\r\n"},
        ReportCase{"TooManyFiles", 4, 0,
                   std::string("I/O Error Code = 4\r\n") + kAdviceFor4},
        ReportCase{"ShortRead", 100, 2,
                   std::string("I/O Error Code = 100\r\n") + kAdviceFor100},
        ReportCase{"LockViolation", 33, 2, "I/O Error Code = 33\r\n"},
        ReportCase{"Negative", -1, 255, "I/O Error Code = -1\r\n"}),
    test_support::CaseName());

TEST_F(ExitReportTest, ComesBeforeTheRuntimeErrorLine) {
  SetLastIoResult(4);
  // The two numbers are independent: the report shows the stored 4, while 101 is the exit code and
  // appears in the line after it.
  EXPECT_EQ(host_->RunUntilExit(
                [] { platform::RuntimeError(101, "write", "ACTIVITY.LOG"); }),
            101);
  EXPECT_EQ(host_->Console(), std::string("I/O Error Code = 4\r\n") +
                                  kAdviceFor4 +
                                  "Runtime error 101 at write ACTIVITY.LOG."
                                  "\r\n");
}

// The whole road of a corrupt file: the READ line, then the report.
TEST_F(ExitReportTest, AShortRecordFileEndsWithTheLineAndTheReport) {
  test_support::TempDir dir;
  ASSERT_TRUE(dir.ok());
  std::string path = dir.File("ALIAS.SL2");
  // 11 bytes are one short of the 12-byte header, so the open itself succeeds and the header read
  // fails.
  test_support::WriteBytes(path, test_support::Pattern(11, 1));
  SetFileOpenMode(kBoardOpenMode);
  SharedRecordFile alias;
  alias.File.Path = path;
  // Init leaves the path alone, so it may be set first.
  Init(alias);
  // Open does not return here: the failed read ends the program with exit code 2.
  EXPECT_EQ(host_->RunUntilExit([&] { Open(alias); }), 2);
  EXPECT_EQ(host_->Console(), "READ Error 100 on file " + path + "\r\n" +
                                  "I/O Error Code = 100\r\n" + kAdviceFor100);
}

TEST_F(ExitReportTest, AMissingFileIsReportedUnlessALaterReadClearsIt) {
  test_support::TempDir dir;
  ASSERT_TRUE(dir.ok());
  SetFileOpenMode(kBoardOpenMode);
  SharedRecordFile user;
  user.File.Path = dir.File("USER.SL2");
  Init(user);
  EXPECT_FALSE(Open(user));
  EXPECT_EQ(host_->Console(), "");  // nothing at the moment of the open
  EXPECT_EQ(host_->RunUntilExit([] { platform::ExitProgram(0); }), 0);
  EXPECT_EQ(host_->Console(), "I/O Error Code = 2\r\n");

  // The same run with a later successful read: nothing at the end.
  host_.reset();
  // The old host is destroyed before this one is built; assignment alone would have them overlap.
  // SetUp does not run again, so both start-up calls are repeated for the new host.
  host_ = std::make_unique<FakeHost>();
  platform::StartRunTime();
  InitSharedIo();
  EXPECT_FALSE(Open(user));
  std::string nodes_path = dir.File("NODES.SL2");
  test_support::WriteBytes(nodes_path, test_support::Pattern(128, 2));
  SharedFile nodes;
  ASSERT_EQ(OpenSharedFile(nodes, nodes_path.c_str()), platform::kOk);
  uint8_t record[128];
  // The file holds exactly the 128 bytes asked for, so the read is complete and its success
  // replaces the 2 left by the failed open.
  ReadAt(nodes, record, 0, sizeof record);
  EXPECT_EQ(host_->RunUntilExit([] { platform::ExitProgram(0); }), 0);
  EXPECT_EQ(host_->Console(), "");
}

}  // namespace
}  // namespace sharedio
