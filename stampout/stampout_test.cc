// stampout as a whole, run in this process through the fake host.
#include "stampout/stampout.h"

#include <gtest/gtest.h>

#include <string>

#include "testing/fixtures/test_board.h"
#include "testing/doubles/fake_host.h"
#include "testing/fixtures/test_files.h"

namespace stampout {
namespace {

using test_support::TestBoard;
using test_support::WriteBoardIn;
using test_support::kBannerText;
using test_support::kStampOutDoneText;
using test_support::FileExists;
using test_support::ReadText;
using test_support::TempDir;
using test_support::WriteText;

// SetUp writes one board whose call is dated 950614, and every run of a test uses it. Run sets the
// clock and hands back the exit code; the tests then compare log and console in full. The log is
// kept between runs.
class StampOutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.Enter();
    ASSERT_TRUE(WriteBoardIn(dir_.path(), TestBoard({"A 1244"})));
  }
  int Run(uint8_t hour, uint8_t minute) {
    platform::DosTime time;
    time.Hour = hour;
    time.Minute = minute;
    host_.SetTime(time);
    // Leaves Console() with the output of this run alone.
    host_.ClearConsole();
    return host_.RunUntilExit([] { RunStampOut(); });
  }
  std::string Log() const { return ReadText(dir_.File("activity.log")); }

  TempDir dir_;
  test_support::FakeHost host_;
};

TEST_F(StampOutTest, CompletesTheEntryWithTheTimeOfDay) {
  ASSERT_TRUE(WriteText(dir_.File("activity.log"),
                        "A 950614 0905 14 - Test User\r\n"));
  // The date comes from the call, the time 1042 from the clock, not from the call's 0905.
  EXPECT_EQ(Run(10, 42), 0);
  EXPECT_EQ(Log(),
            "A 950614 0905 14 - Test User\r\n"
            "  950614 1042\r\n");
  EXPECT_EQ(host_.Console(), std::string(kBannerText) + kStampOutDoneText);
}

TEST_F(StampOutTest, MissingLogGetsTheLineAsItsFirst) {
  ASSERT_FALSE(FileExists(dir_.File("activity.log")));
  EXPECT_EQ(Run(0, 5), 0);
  EXPECT_EQ(Log(), "  950614 0005\r\n");
}

TEST_F(StampOutTest, TwoRunsWriteTwoLinesWithoutLookingAtEachOther) {
  EXPECT_EQ(Run(23, 59), 0);
  // This run is past midnight, yet its line still says 950614, since the clock supplies no date.
  EXPECT_EQ(Run(0, 1), 0);
  EXPECT_EQ(Log(), "  950614 2359\r\n  950614 0001\r\n");
}

TEST_F(StampOutTest, ReadOnlyLogIsRuntimeError5WithoutFinalMessage) {
  ASSERT_TRUE(WriteText(dir_.File("activity.log"), "x\r\n"));
  ASSERT_TRUE(test_support::MakeReadOnly(dir_.File("activity.log")));
  // The program stops at the open, ahead of any write and of the closing message; its exit code is
  // the DOS error for access denied.
  EXPECT_EQ(Run(10, 42), 5);
  EXPECT_EQ(host_.Console(), std::string(kBannerText) +
                                 "Runtime error 5 at open activity.log.\r\n");
  EXPECT_EQ(Log(), "x\r\n");
}

}  // namespace
}  // namespace stampout
