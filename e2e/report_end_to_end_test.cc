// stamp-report run as a process: its options, its refusals, which write
// nothing, and an output file that is replaced whole or left as it was.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testing/host_run.h"
#include "testing/test_files.h"
#include "sampleboard/sample_board.h"
#include "stamp_version.h"

namespace {

using test_files::FileExists;
using test_files::ReadText;
using test_files::TempDir;
using test_files::WriteText;

const char kLog[] =
    "A 950614 0905 14 - Test User\r\n  950614 1042\r\n"
    "B 950614 2350  L - Night Owl\r\n  950614 0010\r\n";

const char kLastCallers[] =
    "Last callers\r\n"
    "Node Name                      Date     On    Off    Min Note\r\n"
    "---- ------------------------- -------- ----- ----- ---- ----\r\n"
    "   1 Night Owl                 06-14-95 23:50 00:10   20 B  L\r\n"
    "   1 Test User                 06-14-95 09:05 10:42   97 A 14\r\n";

class ReportProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(FileExists(host_run::ProgramPath("stamp-report")))
        << "STAMP_BIN_DIR must name the build directory";
    ASSERT_TRUE(WriteText(dir_.File("activity.log"), kLog));
  }
  host_run::Outcome Run(const std::vector<std::string>& words,
                        const host_run::Environment& env = {}) {
    return host_run::Run("stamp-report", dir_.path(), env, words);
  }
  TempDir dir_;
};

TEST_F(ReportProcessTest, WritesTheBulletinToStandardOutput) {
  const host_run::Outcome run = Run({"--month-first"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.output, kLastCallers);
  EXPECT_EQ(run.errors, "");
}

TEST_F(ReportProcessTest, FindsTheBoardThroughSlbbsForTheDateOrder) {
  TempDir board;
  sampleboard::BoardSpec spec;
  spec.DayFirstDates = 1;
  ASSERT_TRUE(test_files::WriteBytes(board.File("CONFIG.SL2"),
                                     sampleboard::ConfigFileBytes(spec)));
  ASSERT_TRUE(WriteText(dir_.File("activity.log"),
                        "A 951406 0905 14 - Test User\r\n  951406 1042\r\n"));
  const host_run::Outcome run =
      Run({}, {{"DOS_DRIVE_E", board.path()}, {"SLBBS", "E:\\"}});
  EXPECT_EQ(run.exit_code, 0) << run.errors;
  EXPECT_NE(run.output.find(" 14/06/95 09:05 10:42   97 "), std::string::npos)
      << run.output;
}

TEST_F(ReportProcessTest, TheFileHoldsWhatStandardOutputWouldHold) {
  for (const std::vector<std::string>& words :
       std::vector<std::vector<std::string>>{
           {"--month-first"},
           {"--month-first", "--stats"},
           {"--month-first", "--format=ansi", "--last=17", "--stats"}}) {
    const host_run::Outcome to_console = Run(words);
    std::vector<std::string> to_file = words;
    to_file.push_back("--output=REPORT.TXT");
    const host_run::Outcome run = Run(to_file);
    EXPECT_EQ(run.exit_code, 0) << words.back();
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(ReadText(dir_.File("REPORT.TXT")), to_console.output)
        << words.back();
  }
}

TEST_F(ReportProcessTest, BadOptionsAreOneLineAndExitTwoWritingNothing) {
  ASSERT_TRUE(WriteText(dir_.File("REPORT.TXT"), "old\r\n"));
  for (const char* bad :
       {"--bogus", "--last=0", "--format=pdf", "-l", "--format=ansi"}) {
    std::vector<std::string> words = {"--output=REPORT.TXT", bad};
    if (std::string(bad) == "--format=ansi") words.push_back("--last=18");
    const host_run::Outcome run = Run(words);
    EXPECT_EQ(run.exit_code, 2) << bad;
    EXPECT_EQ(run.output, "") << bad;
    EXPECT_EQ(run.errors.rfind("stamp-report: ", 0), 0u) << run.errors;
    EXPECT_EQ(run.errors.find('\n'), run.errors.size() - 1) << run.errors;
    EXPECT_EQ(ReadText(dir_.File("REPORT.TXT")), "old\r\n") << bad;
  }
}

TEST_F(ReportProcessTest, HelpAndVersion) {
  const host_run::Outcome help = Run({"--help"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_NE(help.output.find("--output=FILE"), std::string::npos);
  const host_run::Outcome version = Run({"--version"});
  EXPECT_EQ(version.exit_code, 0);
  EXPECT_EQ(version.output,
            std::string("stamp-report ") + STAMP_VERSION_TEXT + "\r\n");
}

// The file is replaced by another one of its name: a hard link to the old
// file still holds the old report, whole.
TEST_F(ReportProcessTest, TheOutputFileIsReplacedNotRewritten) {
  ASSERT_TRUE(WriteText(dir_.File("REPORT.TXT"), "old\r\n"));
  ASSERT_EQ(link(dir_.File("REPORT.TXT").c_str(),
                 dir_.File("OLD.TXT").c_str()),
            0);
  const host_run::Outcome run = Run({"--month-first", "--output=REPORT.TXT"});
  EXPECT_EQ(run.exit_code, 0) << run.errors;
  EXPECT_EQ(ReadText(dir_.File("REPORT.TXT")), kLastCallers);
  EXPECT_EQ(ReadText(dir_.File("OLD.TXT")), "old\r\n");
}

// In a directory where the run may not create a file, the old report
// stays and no temporary file is left. Root may write anywhere, so as
// root the run is nobody's.
TEST_F(ReportProcessTest, AnUnwritableDirectoryLeavesTheOldFile) {
  ASSERT_TRUE(test_files::MakeDir(dir_.File("OUT")));
  ASSERT_TRUE(WriteText(dir_.File("OUT/REPORT.TXT"), "old\r\n"));
  ASSERT_EQ(chmod(dir_.path().c_str(), 0755), 0);
  ASSERT_EQ(chmod(dir_.File("OUT").c_str(), 0555), 0);
  host_run::Launch launch;
  launch.program = "stamp-report";
  launch.dir = dir_.path();
  launch.arguments = {"--month-first", "--output=OUT\\REPORT.TXT"};
  launch.as_other_user = geteuid() == 0;
  // nobody may not reach the build directory: it runs a copy.
  TempDir programs;
  std::string why;
  if (launch.as_other_user &&
      !host_run::CopyForOtherUser(host_run::ProgramPath("stamp-report"),
                                  programs.path(), &launch.path, &why)) {
    GTEST_SKIP() << why;
  }
  const host_run::Outcome run = host_run::Run(launch);
  EXPECT_EQ(run.exit_code, 4);
  EXPECT_EQ(run.output, "");
  EXPECT_NE(run.errors.find("stamp-report: cannot write OUT\\REPORT.TXT"),
            std::string::npos)
      << run.errors;
  EXPECT_EQ(ReadText(dir_.File("OUT/REPORT.TXT")), "old\r\n");
  ASSERT_EQ(chmod(dir_.File("OUT").c_str(), 0755), 0);
  std::vector<std::string> names;
  for (const auto& entry :
       std::filesystem::directory_iterator(dir_.File("OUT"))) {
    names.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(names, std::vector<std::string>{"REPORT.TXT"});
}

TEST_F(ReportProcessTest, AMissingLogIsExitThree) {
  const host_run::Outcome run = Run({"--month-first", "NODE2.LOG"});
  EXPECT_EQ(run.exit_code, 3);
  EXPECT_EQ(run.output, "");
  EXPECT_NE(run.errors.find("stamp-report: cannot open NODE2.LOG (DOS error "
                            "2)\r\n"),
            std::string::npos)
      << run.errors;
}

}  // namespace
