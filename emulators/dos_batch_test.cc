// The node batch files that the DOS manual STAMP.TXT shows, taken from it
// and run in DOSBox 0.74: a good run leaves no NODE1.ERR, while a run
// that DOS could not load (the memory taken by LOADFIX) is noticed only
// when ERRORLEVEL was set to 1 just before, as the manual says.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "emulators/dos_comparison.h"
#include "emulators/dosbox_session.h"
#include "emulators/manual_text.h"
#include "testing/fixtures/test_board.h"
#include "testing/fixtures/test_files.h"

namespace {

using test_support::FileExists;
using test_support::ReadText;
using test_support::TempDir;
using test_support::WriteText;

// The manual's indented example that starts with `first`.
std::vector<std::string> Example(const std::string& first) {
  return manual_text::Example(STAMP_MANUAL, first);
}

enum class Form {
  kTestOnItsLine,  // IF ERRORLEVEL 1 ECHO ... >> NODE1.ERR
  kGotoLabel,      // the logon example of the manual
  kGotoPreset,     // the same, ERRORLEVEL set to 1 before STAMPIN
};

struct BatchCase {
  const char* name;
  Form form;
  bool memory_short;  // LOADFIX leaves too little for STAMPIN
  bool error_file;    // NODE1.ERR exists afterwards
  bool error_text;    // and holds the message
  bool log_written;   // STAMPIN ran and wrote ACTIVITY.LOG
};

std::ostream& operator<<(std::ostream& out, const BatchCase& c) {
  return out << c.name;
}

class DosBatchTest : public ::testing::TestWithParam<BatchCase> {};

TEST_P(DosBatchTest, NodeErrFileTellsTheTruth) {
  const BatchCase& c = GetParam();
  const std::vector<std::string> logon = Example("CD \\SLBBS");
  const std::vector<std::string> preset =
      Example("CHOICE /C:YN /N < C:\\SLBBS\\YES.TXT > NUL");
  ASSERT_GE(logon.size(), 6u) << "no logon example in " << STAMP_MANUAL;
  ASSERT_EQ(logon[1], "STAMPIN");
  ASSERT_EQ(logon[2], "IF ERRORLEVEL 1 GOTO STAMPERR");
  ASSERT_EQ(preset.size(), 3u) << "no CHOICE example in " << STAMP_MANUAL;
  ASSERT_EQ(preset[1], logon[1]);
  ASSERT_EQ(preset[2], logon[2]);

  std::vector<std::string> batch = {"@ECHO OFF"};
  if (c.form == Form::kTestOnItsLine) {
    batch.insert(batch.end(), {logon[0], "STAMPIN",
                               "IF ERRORLEVEL 1 ECHO STAMPIN ended with an "
                               "error >> NODE1.ERR"});
  } else {
    batch.push_back(logon[0]);
    if (c.form == Form::kGotoPreset) batch.push_back(preset[0]);
    batch.insert(batch.end(), logon.begin() + 1, logon.end());
  }
  std::string text;
  for (const std::string& line : batch) text += line + "\r\n";

  TempDir drive;
  const std::string board = drive.path() + "/SLBBS";
  ASSERT_TRUE(test_support::MakeDir(board));
  ASSERT_TRUE(test_support::WriteBoardIn(
      board, test_support::TestBoard({"A 1244"})));
  ASSERT_TRUE(WriteText(board + "/NODE1.BAT", text));
  ASSERT_TRUE(WriteText(board + "/YES.TXT", "Y\r\n"));

  SKIP_WITHOUT_EMULATOR(dosbox_session::Emulator::kDosBox);
  dosbox_session::Session session;
  session.drives = {{'C', drive.path()},
                    {'X', dos_comparison::DosDir(), true}};
  // Z: holds DOSBox's own programs (CHOICE, LOADFIX).
  session.environment = {{"PATH", "Z:\\;X:\\"}};
  if (c.memory_short) session.commands.push_back("LOADFIX -630");
  session.commands.push_back("CALL C:\\SLBBS\\NODE1.BAT");
  const dosbox_session::SessionResult result = dosbox_session::Run(session);
  ASSERT_TRUE(result.ok) << result.error;

  const std::string error_file = board + "/NODE1.ERR";
  EXPECT_EQ(FileExists(error_file), c.error_file);
  EXPECT_EQ(ReadText(error_file).find("STAMPIN ended with an error") !=
                std::string::npos,
            c.error_text)
      << ReadText(error_file);
  const std::string log = ReadText(board + "/ACTIVITY.LOG") +
                          ReadText(board + "/activity.log");
  EXPECT_EQ(log.find("A ") == 0, c.log_written) << log;
}

INSTANTIATE_TEST_SUITE_P(
    Manual, DosBatchTest,
    ::testing::Values(
        // DOS opens the file of ">>" before it tests the IF.
        BatchCase{"TestOnItsLineLeavesAnEmptyFile", Form::kTestOnItsLine,
                  false, true, false, true},
        BatchCase{"GotoLabelLeavesNoFile", Form::kGotoLabel, false, false,
                  false, true},
        BatchCase{"PresetLeavesNoFile", Form::kGotoPreset, false, false,
                  false, true},
        // DOSBox prints nothing and leaves ERRORLEVEL as it was.
        BatchCase{"ShortMemoryGoesUnnoticed", Form::kGotoLabel, true, false,
                  false, false},
        BatchCase{"ShortMemoryIsNoticedAfterThePreset", Form::kGotoPreset,
                  true, true, true, false}),
    [](const ::testing::TestParamInfo<BatchCase>& test) {
      return std::string(test.param.name);
    });

}  // namespace
