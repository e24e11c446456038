// Four DOSBox 0.74 instances and two host nodes of one board append to
// one activity.log at the same moment, many calls each: every line is
// whole and none is lost. DOSBox grants every sharing mode, answers every
// region lock with "no SHARE" and writes at the size it read, so only the
// append lock that all nodes honour keeps them apart.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "emulators/dosbox_session.h"
#include "emulators/shared_log_run.h"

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

}  // namespace
