// The long run of many nodes on one activity.log: eight DOSBox 0.74
// instances and host nodes, many calls each, and nodes killed (SIGKILL)
// while they hold the log, DOSBox instances and host runs alike. The
// others wait, clear the lock the killed node left, and lose nothing.
// Minutes long: it runs only when STAMP_SOAK is set (see the developer's
// guide); STAMP_SOAK_CALLS and STAMP_SOAK_KILLS change its length.
#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <string>

#include "emulators/dosbox_session.h"
#include "emulators/shared_log_run.h"

namespace {

int FromEnvironment(const char* name, int fallback) {
  const char* text = std::getenv(name);
  return text != nullptr ? std::atoi(text) : fallback;
}

TEST(SharedLogSoak, EightDosBoxNodesWithKillsLoseNoLine) {
  if (std::getenv("STAMP_SOAK") == nullptr) {
    GTEST_SKIP() << "a soak run of minutes: set STAMP_SOAK=1 to run it";
  }
  SKIP_WITHOUT_EMULATOR(dosbox_session::Emulator::kDosBox);
  shared_log::Setup setup;
  setup.dos_nodes = 8;
  setup.host_nodes = 2;
  // Enough calls that the eight kills, each followed by the clearing of
  // its lock (20 s), fall within the nodes' run on a fast machine too.
  setup.calls = FromEnvironment("STAMP_SOAK_CALLS", 5000);
  setup.kills = FromEnvironment("STAMP_SOAK_KILLS", 8);
  setup.dos_kills = 3;
  setup.timeout_seconds = 1800;
  const shared_log::Figures figures = shared_log::Run(setup);
  std::cout << "figures: " << shared_log::Describe(figures) << "\n";
  ASSERT_TRUE(figures.ok) << figures.error;
  EXPECT_TRUE(figures.error.empty()) << figures.error;
  EXPECT_EQ(figures.failed_runs, 0);
  EXPECT_EQ(figures.split_logs, 0);
  EXPECT_EQ(figures.torn, 0) << figures.first_torn;
  EXPECT_EQ(figures.lost, 0);
  // A killed run may have written its line before it was killed.
  EXPECT_LE(figures.extra, figures.killed_runs);
  EXPECT_GE(figures.kills_inside, 1) << "no kill hit a node inside the lock";
  EXPECT_GE(figures.dos_kills_inside, 1)
      << "no kill hit a DOSBox instance inside the lock";
  EXPECT_GE(figures.kills_inside - figures.dos_kills_inside, 1)
      << "no kill hit a host node inside the lock";
  // Each lock left behind is cleared after two looks ten seconds apart.
  EXPECT_LT(figures.longest_recovery_seconds, 40.0);
}

}  // namespace
