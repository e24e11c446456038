// STAMPREP.EXE in DOSBox 0.74 against the host's stamp-report on the same
// logs (see emulators/dos_comparison.h): standard output, exit code and every
// file afterwards, byte for byte.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "emulators/dos_comparison.h"
#include "emulators/file_tree.h"
#include "testing/test_files.h"
#include "sampleboard/sample_board.h"

namespace {

using dos_comparison::BoardThen;
using dos_comparison::DosCase;
using dos_comparison::DosProgramsTest;
using sampleboard::BoardSpec;
using test_support::WriteText;

// The logs of the report cases: two nodes with a call past midnight, one
// in progress and one without a date, odd lines, years 95 and 05, a name
// of 25 code-page characters, an empty log.
bool WriteLogs(const std::string& root) {
  const std::pair<const char*, std::string> logs[] = {
      {"NODE1.LOG",
       "A 950601 0905 14 - Test User\r\n  950601 1042\r\n"
       "A 951406 2350 14 - Night Owl\r\n  951406 0010\r\n"
       "A ------ 0000 14 - \r\n  ------ 0030\r\n"
       "B 951406 2355  L - Test User\r\n"},
      {"NODE2.LOG",
       "A 951306 2130 14 - Night Owl\r\n  951306 2200\r\n"
       "garbage\r\n  951406 0800\r\n"
       "A 951406 2130 14 - J\x81rgen Fr\x82" "d\x82ric M\x81ller-Lu\r\n"
       "  951406 2131\r\n"},
      {"YEARS.LOG",
       "A 051406 0905 14 - Later\r\n  051406 0910\r\n"
       "A 953112 2300 14 - Earlier\r\n  953112 2310\r\n"},
      {"EMPTY.LOG", ""},
  };
  for (const auto& [name, text] : logs) {
    if (!WriteText(root + "/" + name, text)) return false;
  }
  return true;
}

// A day-first board, so that the date order comes from CONFIG.SL2.
const DosCase kReportCase{
    "ReportOfLogs",
    BoardThen([](BoardSpec& spec) { spec.DayFirstDates = 1; }, WriteLogs),
    {"stamp-report", "stamp-report", "stamp-report", "stamp-report",
     "stamp-report", "stamp-report", "stamp-report", "stamp-report",
     "stamp-report", "stamp-report", "stamp-report"},
    {},
    "",
    "",
    false,
    {
        {{"NODE1.LOG", "NODE2.LOG"}, "NODE1.LOG NODE2.LOG"},
        {{"--stats", "NODE1.LOG", "NODE2.LOG"}, "/S NODE1.LOG NODE2.LOG"},
        {{"--last=3", "--stats", "--format=ansi", "NODE1.LOG", "NODE2.LOG"},
         "/L:3 /S /A NODE1.LOG NODE2.LOG"},
        {{"--format=ansi", "--output=LAST.ANS", "YEARS.LOG", "EMPTY.LOG"},
         "/A /O:LAST.ANS YEARS.LOG EMPTY.LOG"},
        {{"--month-first", "--stats", "--output=STATS.TXT", "NODE2.LOG"},
         "/M /S /O:STATS.TXT NODE2.LOG"},
        {{"EMPTY.LOG"}, "EMPTY.LOG"},
        // Refusals: a bad option and a missing log write nothing.
        {{"--last=100", "--output=BAD.TXT"}, "/L:100 /O:BAD.TXT"},
        {{"--output=BAD.TXT", "NONE.LOG"}, "/O:BAD.TXT NONE.LOG"},
        {{"--format=ansi", "--last=18"}, "/A /L:18"},
        // An output that is one of the logs read, by another spelling of
        // its name: refused, the log as it was.
        {{"--output=node1.log", "NODE2.LOG", "NODE1.LOG"},
         "/O:node1.log NODE2.LOG NODE1.LOG"},
        {{"--output=.\\NODE2.LOG", "NODE2.LOG"}, "/O:.\\NODE2.LOG NODE2.LOG"},
    }};

class DosReportTest : public DosProgramsTest {};

// The case's runs on the host do what they are for, so that the DOS
// program is held against reports rather than against refusals.
TEST_F(DosReportTest, TheHostRunsGiveReportsAndRefusals) {
  test_support::TempDir root;
  ASSERT_TRUE(kReportCase.make(root.path()));
  const dos_comparison::Runs runs =
      dos_comparison::RunOnHost(kReportCase, root.path());
  const int codes[] = {0, 0, 0, 0, 0, 0, 2, 3, 2, 4, 4};
  ASSERT_EQ(runs.programs.size(), std::size(codes));
  for (size_t i = 0; i < runs.programs.size(); ++i) {
    EXPECT_EQ(runs.programs[i].exit_code, codes[i]) << i;
    const bool to_console = i != 3 && i != 4 && codes[i] == 0;
    EXPECT_EQ(runs.programs[i].output.empty(), !to_console) << i;
  }
  // CONFIG.SL2 says day first: 14 June is 14/06/95.
  EXPECT_NE(runs.programs[0].output.find(" 14/06/95 23:50 00:10   20 "),
            std::string::npos);
  EXPECT_TRUE(test_support::FileExists(root.File("LAST.ANS")));
  EXPECT_TRUE(test_support::FileExists(root.File("STATS.TXT")));
  EXPECT_FALSE(test_support::FileExists(root.File("BAD.TXT")));
  // The refused outputs left the logs as they were.
  for (const char* log : {"NODE1.LOG", "NODE2.LOG"}) {
    EXPECT_EQ(test_support::ReadText(root.File(log)).rfind("A 95", 0), 0u)
        << log;
  }
}

TEST_F(DosReportTest, MatchesTheHostBuildInDosBox) {
  ASSERT_TRUE(test_support::FileExists(dos_comparison::DosDir() +
                                       "/STAMPREP.EXE"));
  Compare(kReportCase, dosbox_session::Emulator::kDosBox);
}

// A DOS device is written in place, as the host writes a character
// device: NUL and CON take the report, and no file is made or left in
// the directory. (The host has no such names: on the host
// they are plain files, so this runs in DOSBox alone.)
TEST_F(DosReportTest, ADeviceIsWrittenInPlaceInDosBox) {
  ASSERT_TRUE(test_support::FileExists(dos_comparison::DosDir() +
                                       "/STAMPREP.EXE"));
  const DosCase devices{
      "ReportToDevices",
      BoardThen([](BoardSpec&) {}, WriteLogs),
      {"stamp-report", "stamp-report"},
      {},
      "",
      "",
      false,
      {{{}, "/M /O:NUL NODE1.LOG"}, {{}, "/M /O:CON NODE1.LOG"}}};
  test_support::TempDir root;
  ASSERT_TRUE(devices.make(root.path()));
  const file_tree::Tree before = file_tree::Read(root.path());
  dos_comparison::Runs runs;
  std::string error;
  ASSERT_TRUE(dos_comparison::RunInEmulator(
      devices, root.path(), dosbox_session::Emulator::kDosBox, &runs,
      &error))
      << error;
  ASSERT_EQ(runs.programs.size(), 2u);
  for (const test_support::Outcome& run : runs.programs) {
    EXPECT_EQ(run.exit_code, 0) << run.output;
  }
  // The console of a run is its redirected standard output, which a
  // write to CON (the screen itself) does not reach.
  for (const test_support::Outcome& run : runs.programs) {
    EXPECT_EQ(run.output.find("Last callers"), std::string::npos);
  }
  EXPECT_EQ(runs.tree, before);
}

}  // namespace
