// The session runner itself, with DOSBox's own commands in place of the
// programs: the environment, the drives and the current directory reach
// the commands, each command's output is kept apart, a session that does
// not end is ended at its time limit, and a missing emulator is named.
#include "emulators/dosbox_session.h"

#include <gtest/gtest.h>

#include "testing/fixtures/test_files.h"

namespace {

using dosbox_session::Session;
using dosbox_session::SessionResult;
using test_support::TempDir;

TEST(DosBoxSessionTest, CommandsSeeTheEnvironmentDrivesAndDirectory) {
  SKIP_WITHOUT_EMULATOR(dosbox_session::Emulator::kDosBox);
  TempDir c;
  TempDir d;
  ASSERT_TRUE(test_support::MakeDir(c.File("NODE1")));
  ASSERT_TRUE(test_support::WriteText(d.File("NOTE.TXT"), "on drive D\r\n"));
  Session session;
  session.drives = {{'C', c.path()}, {'D', d.path()}};
  session.current_dir = "C:\\NODE1";
  session.environment = {{"SLBBS", "C:\\BBS"}};
  session.commands = {"echo %SLBBS%", "cd", "type D:\\NOTE.TXT",
                      "echo made here"};
  SessionResult result = dosbox_session::Run(session);
  ASSERT_TRUE(result.ok) << result.error;
  ASSERT_EQ(result.programs.size(), 4u);
  EXPECT_EQ(result.programs[0].output, "C:\\BBS\r\n");
  EXPECT_EQ(result.programs[1].output, "C:\\NODE1\r\n");
  EXPECT_EQ(result.programs[2].output, "on drive D\r\n");
  EXPECT_EQ(result.programs[3].output, "made here\r\n");
  for (const dosbox_session::ProgramResult& program : result.programs) {
    EXPECT_EQ(program.exit_code, 0);
  }
}

TEST(DosBoxSessionTest, ASessionThatDoesNotEndIsEndedAtItsTimeLimit) {
  SKIP_WITHOUT_EMULATOR(dosbox_session::Emulator::kDosBox);
  TempDir c;
  Session session;
  session.drives = {{'C', c.path()}};
  session.commands = {"pause"};  // waits for a key that never comes
  session.timeout_seconds = 2;
  SessionResult result = dosbox_session::Run(session);
  EXPECT_FALSE(result.ok);
  EXPECT_NE(result.error.find("took longer than 2 s"), std::string::npos)
      << result.error;
  EXPECT_LT(result.seconds, 10);
}

// Without an emulator a session fails, naming what to install, and the
// tests that need it are skipped for that reason.
TEST(DosBoxSessionTest, AMissingEmulatorNamesItsPackage) {
  TempDir c;
  TempDir empty;
  Session session;
  session.drives = {{'C', c.path()}};
  session.commands = {"echo never"};
  test_support::ScopedEnv no_choice("STAMP_DOSBOX", "");
  test_support::ScopedEnv path("PATH", empty.path());
  SessionResult dosbox = dosbox_session::Run(session);
  EXPECT_FALSE(dosbox.ok);
  EXPECT_EQ(dosbox.error, "dosbox not found: apt-get install dosbox");
  SessionResult dosboxx = dosbox_session::Run(
      session, dosbox_session::Emulator::kDosBoxXShare);
  EXPECT_FALSE(dosboxx.ok);
  EXPECT_EQ(dosboxx.error, "node not found: apt-get install nodejs npm");
  EXPECT_EQ(dosbox_session::Missing(dosbox_session::Emulator::kDosBox),
            dosbox.error);
  EXPECT_EQ(
      dosbox_session::Missing(dosbox_session::Emulator::kDosBoxXNoShare),
      dosboxx.error);
}

}  // namespace
