// Four DOSBox 0.74 instances and two host nodes of one board append to
// one activity.log at the same moment, many calls each: every line is
// whole and none is lost. DOSBox grants every sharing mode, answers every
// region lock with "no SHARE" and writes at the size it read, so only the
// append lock that all nodes honour keeps them apart.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>

#include "emulators/dos_comparison.h"
#include "emulators/dosbox_session.h"
#include "emulators/shared_log_run.h"
#include "testing/fixtures/test_board.h"
#include "testing/fixtures/test_files.h"

namespace {

int FromEnvironment(const char* name, int fallback) {
  const char* text = std::getenv(name);
  return text != nullptr ? std::atoi(text) : fallback;
}

// STAMP_SHARED_LOG_DOS_NODES, _HOST_NODES and _CALLS change the setup
// (for measuring by hand); STAMP_SHARED_LOG_BIN_DIR and _DOS_DIR run
// other programs.
TEST(DosSharedLogTest, FourDosBoxNodesAndHostNodesLoseNoLine) {
  SKIP_WITHOUT_EMULATOR(dosbox_session::Emulator::kDosBox);
  shared_log::Setup setup;
  setup.dos_nodes = FromEnvironment("STAMP_SHARED_LOG_DOS_NODES", 4);
  setup.host_nodes = FromEnvironment("STAMP_SHARED_LOG_HOST_NODES", 2);
  setup.calls = FromEnvironment("STAMP_SHARED_LOG_CALLS", 60);
  if (const char* dir = std::getenv("STAMP_SHARED_LOG_BIN_DIR")) {
    setup.bin_dir = dir;
  }
  if (const char* dir = std::getenv("STAMP_SHARED_LOG_DOS_DIR")) {
    setup.dos_dir = dir;
  }
  const shared_log::Figures figures = shared_log::Run(setup);
  RecordProperty("figures", shared_log::Describe(figures));
  std::cout << "figures: " << shared_log::Describe(figures) << "\n";
  ASSERT_TRUE(figures.ok) << figures.error;
  EXPECT_TRUE(figures.error.empty()) << figures.error;
  EXPECT_GT(figures.expected, 4L * setup.calls);
  EXPECT_EQ(figures.failed_runs, 0);
  EXPECT_EQ(figures.split_logs, 0);
  EXPECT_EQ(figures.torn, 0) << figures.first_torn;
  EXPECT_EQ(figures.lost, 0);
  EXPECT_EQ(figures.extra, 0);
}

// DOSBox has read the board's directory (DIR) when a host node makes
// activity.log: DOSBox does not see it and would make ACTIVITY.LOG
// beside it. (The batch file waits for the host's word on its own drive,
// which it reads afresh by making and removing a directory there.) STAMPIN makes the append lock first, which makes DOSBox read
// the directory afresh: it finds the host's log and appends to it.
TEST(DosSharedLogTest, ALogMadeByTheHostAfterDosBoxReadTheDirectoryIsFound) {
  SKIP_WITHOUT_EMULATOR(dosbox_session::Emulator::kDosBox);
  test_support::TempDir board(test_support::Where::kOnDisk);
  test_support::TempDir signals(test_support::Where::kOnDisk);
  ASSERT_TRUE(dos_comparison::Board()(board.path()));
  ASSERT_TRUE(test_support::WriteText(
      signals.File("WAITGO.BAT"),
      "@echo off\r\nDIR C:\\ > NUL\r\nECHO R> D:\\READY.TXT\r\n"
      ":WAIT\r\nMD D:\\R\r\nRD D:\\R\r\n"
      "IF NOT EXIST D:\\GO.TXT GOTO WAIT\r\n"));
  dosbox_session::Session session;
  session.drives = {{'C', board.path()},
                    {'D', signals.path()},
                    {'X', dos_comparison::DosDir(), true}};
  session.commands = {"CALL D:\\WAITGO.BAT", "X:\\STAMPIN.EXE"};
  dosbox_session::SessionResult result;
  std::thread dosbox([&] { result = dosbox_session::Run(session); });
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(50);
  while (!test_support::FileExists(signals.File("READY.TXT")) &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  const std::string host_line = "A 950614 0905 14 - Host Node\r\n";
  EXPECT_TRUE(test_support::WriteText(board.File("activity.log"), host_line));
  EXPECT_TRUE(test_support::WriteText(signals.File("GO.TXT"), "go"));
  dosbox.join();
  ASSERT_TRUE(result.ok) << result.error;
  ASSERT_EQ(result.programs.size(), 2u);
  EXPECT_EQ(result.programs[1].exit_code, 0) << result.programs[1].output;
  int logs = 0;
  for (const auto& entry : std::filesystem::directory_iterator(board.path())) {
    logs += test_support::Upper(entry.path().filename().string()) ==
            "ACTIVITY.LOG";
  }
  EXPECT_EQ(logs, 1) << "the log was split in two spellings";
  const std::string log = test_support::ReadText(board.File("activity.log"));
  EXPECT_EQ(log.compare(0, host_line.size(), host_line), 0) << log;
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2) << log;
}

}  // namespace
