/*
 * Checks the date stamp and two-digit forms on their own, then the caller snapshot read from board
 * files in a temporary directory. StartServices has to run before TakeCallerSnapshot, since it
 * empties the caller information and sets up the user-file layer. The snapshot fills one
 * module-wide CallerInfo, which the tests read through Caller() after the run has returned.
 */
#include "activitylog/snapshot.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "activitylog/prologue.h"
#include "testing/fixtures/test_board.h"
#include "testing/doubles/fake_host.h"
#include "testing/fixtures/test_files.h"
#include "sharedio/shared_file.h"

namespace activitylog {
namespace {

using test_support::TestBoard;
using test_support::WriteBoardIn;
using test_support::TempDir;

struct StampCase {
  std::string text;
  std::string stamp;
};

// DateStamp goes by position, counted from 0, and skips places 2 and 5. In " 6-14-95" it takes 95
// from places 6 and 7, turns the blank into 0, then adds 6 and 14, which gives 950614. A day-first
// text keeps its day before its month: 951406.
TEST(DateStampTest, TurnsDateTextsIntoSixCharacters) {
  const std::vector<StampCase> cases = {
      {" 6-14-95", "950614"},   // month first, blank before the month
      {"14/06/95", "951406"},   // day first
      {"12-25-03", "031225"},
      {" 0-00-00", "000000"},   // a date of three zero bytes
      {" 1-02-100", "100102"},  // nine characters: the first eight count
      {"", "------"},           // no date taken: no real date looks so
      {" 6-14-9", "------"},    // seven characters are no date either
  };
  for (const StampCase& c : cases) {
    EXPECT_EQ(DateStamp(platform::Text<255>(c.text)).str(), c.stamp)
        << "text '" << c.text << "'";
  }
}

// The result holds two characters, so a longer number loses its last digits, not its first: 123
// gives 12.
TEST(TwoDigitsTest, KeepsTheFirstTwoDigitsAndPadsBelowTen) {
  const std::vector<std::pair<uint16_t, std::string>> cases = {
      {0, "00"},  {7, "07"},   {9, "09"},   {10, "10"},    {42, "42"},
      {59, "59"}, {123, "12"}, {255, "25"}, {65535, "65"},
  };
  for (const auto& [n, text] : cases) {
    EXPECT_EQ(TwoDigits(n).str(), text) << n;
  }
}

class SnapshotTest : public ::testing::Test {
 protected:
  void SetUp() override { dir_.Enter(); }

  // Writes the board, then starts the services and takes the snapshot
  // as a program does; the run must not end the process.
  void Snapshot(const sampleboard::BoardSpec& spec) {
    ASSERT_TRUE(WriteBoardIn(dir_.path(), spec));
    int code = host_.RunUntilExit([] {
      StartServices();
      TakeCallerSnapshot();
    });
    ASSERT_EQ(code, -1) << host_.Console();
  }

  TempDir dir_;
  test_support::FakeHost host_;
};

TEST_F(SnapshotTest, CopiesTheCallersRecordMonthFirst) {
  Snapshot(TestBoard({}));
  EXPECT_EQ(Caller().CallerName.str(), "Test User");
  EXPECT_EQ(Caller().CallDateText.str(), " 6-14-95");
  EXPECT_EQ(Caller().CallHour, 9);
  EXPECT_EQ(Caller().CallMinute, 5);
  EXPECT_EQ(DateStamp(Caller().CallDateText).str(), "950614");
}

TEST_F(SnapshotTest, WritesTheDateDayFirstWhenTheBoardSaysSo) {
  sampleboard::BoardSpec spec = TestBoard({});
  spec.DayFirstDates = 1;
  Snapshot(spec);
  EXPECT_EQ(Caller().CallDateText.str(), "14/06/95");
  EXPECT_EQ(DateStamp(Caller().CallDateText).str(), "951406");
}

TEST_F(SnapshotTest, TakesTheRecordThatTheConfigurationNames) {
  sampleboard::BoardSpec spec = TestBoard({});
  spec.CallerUserNumber = 2;
  // User numbers start at 1 and Users at 0, so number 2 is Users[1]. The year 3 is written as 03.
  spec.Users[1] = {"Other Caller", 3, 12, 25, 23, 59};
  Snapshot(spec);
  EXPECT_EQ(Caller().CallerName.str(), "Other Caller");
  EXPECT_EQ(Caller().CallDateText.str(), "12-25-03");
  EXPECT_EQ(Caller().CallHour, 23);
  EXPECT_EQ(Caller().CallMinute, 59);
}

TEST_F(SnapshotTest, WithoutNodesOnlyTheNameIsTaken) {
  sampleboard::BoardSpec spec = TestBoard({});
  // The date and time are copied inside the loop over the nodes, which makes no pass here, while
  // the name is set before it.
  spec.NodeCount = 0;
  spec.NodeNumber = 0;
  Snapshot(spec);
  EXPECT_EQ(Caller().CallerName.str(), "Test User");
  EXPECT_TRUE(Caller().CallDateText.empty());
  EXPECT_EQ(Caller().CallHour, 0);
  EXPECT_EQ(Caller().CallMinute, 0);
}

TEST_F(SnapshotTest, MissingUserFileLeavesEverythingEmpty) {
  ASSERT_TRUE(WriteBoardIn(dir_.path(), TestBoard({})));
  // OpenUserFiles fails before the name is copied, so TakeCallerSnapshot returns with nothing
  // taken. The 2 expected below is the DOS code for a file not found.
  ASSERT_TRUE(test_support::RemoveFile(dir_.File("USER.SL2")));
  int code = host_.RunUntilExit([] {
    StartServices();
    TakeCallerSnapshot();
  });
  ASSERT_EQ(code, -1) << host_.Console();
  EXPECT_TRUE(Caller().CallerName.empty());
  EXPECT_TRUE(Caller().CallDateText.empty());
  EXPECT_EQ(sharedio::LastIoResult(), 2);
}

TEST_F(SnapshotTest, StartUpEmptiesWhatAnEarlierRunTook) {
  Snapshot(TestBoard({}));
  ASSERT_FALSE(Caller().CallerName.empty());
  // StartServices runs alone, since another snapshot would fill the information again.
  ASSERT_EQ(host_.RunUntilExit([] { StartServices(); }), -1);
  EXPECT_TRUE(Caller().CallerName.empty());
  EXPECT_TRUE(Caller().CallDateText.empty());
}

TEST_F(SnapshotTest, UserNumberBeyondTheFileEndsWithTheReadError) {
  sampleboard::BoardSpec spec = TestBoard({});
  spec.CallerUserNumber = 9;
  ASSERT_TRUE(WriteBoardIn(dir_.path(), spec));
  // Snapshot() cannot be used here, as it requires -1 and this read ends the run. The message is
  // searched for, not compared whole, because the banner comes before it.
  int code = host_.RunUntilExit([] {
    StartServices();
    TakeCallerSnapshot();
  });
  EXPECT_EQ(code, 2);
  EXPECT_NE(host_.Console().find("READ Error 100 on file USER.SL2\r\n"),
            std::string::npos)
      << host_.Console();
}

}  // namespace
}  // namespace activitylog
