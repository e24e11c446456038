// The report's start-up is the board programs' own: the shared-file
// layer starts as in stampin and stampout, so a run after another in
// one process, or on a DOS the layer must know, begins as a fresh one.
#include <gtest/gtest.h>

#include <string>

#include "platform/host.h"
#include "sharedio/region_lock.h"
#include "sharedio/shared_file.h"
#include "stampreport/stampreport.h"
#include "testing/doubles/fake_host.h"
#include "testing/fixtures/test_files.h"

namespace stampreport {
namespace {

TEST(ReportStart, TakesTheDosVersionAndClearsTheLastIoResult) {
  test_support::TempDir dir;
  dir.Enter();
  test_support::FakeHost host;
  host.SetDosVersion(6, 22);
  sharedio::SetLastIoResult(platform::kShortRead);  // an earlier run's
  host.SetArguments({"--version"});
  EXPECT_EQ(host.RunUntilExit([] { RunStampReport(); }), 0);
  EXPECT_EQ(sharedio::DosVersion().Major, 6);
  EXPECT_EQ(sharedio::DosVersion().Minor, 22);
  EXPECT_EQ(sharedio::LastIoResult(), 0);
  EXPECT_EQ(host.Console().find("I/O Error Code"), std::string::npos);
}

}  // namespace
}  // namespace stampreport
