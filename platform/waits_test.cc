#include "platform/waits.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/doubles/fake_host.h"
#include "testing/fixtures/test_cases.h"
#include "platform/multitasker.h"

namespace platform {

using test_support::FakeHost;

namespace {

using test_support::CaseName;

// Under DESQview every time-slice release is one host call, so the
// releases of a wait can be counted directly.
class WaitFixture {
 protected:
  WaitFixture() {
    test_support::DetectWith(fake_, test_support::kDesqViewProbes);
  }
  int Releases() const { return fake_.DesqViewReleases(); }
  FakeHost fake_;
};

// A scripted wait: the readings of the polled clock and how many of them
// the wait takes (a wait that reads on past its script would see the
// clock step by itself, which TicksElapsed() shows).
struct DosClockCase {
  std::string name;
  int16_t n;
  std::vector<uint8_t> hundredths;
  int releases;
  int pauses;
};

class DosClockTest : public WaitFixture,
                     public ::testing::TestWithParam<DosClockCase> {};

TEST_P(DosClockTest, CountsHundredths) {
  const DosClockCase& c = GetParam();
  fake_.ScriptDosHundredths(c.hundredths);
  WaitDosClock(c.n);
  EXPECT_EQ(fake_.ClockReads(), static_cast<int>(c.hundredths.size()));
  EXPECT_EQ(fake_.TicksElapsed(), 0u) << "read past the script";
  EXPECT_EQ(Releases(), c.releases);
  EXPECT_EQ(fake_.Pauses(), c.pauses);
}

INSTANTIATE_TEST_SUITE_P(
    Waits, DosClockTest,
    ::testing::Values(
        // 9 ticks are 49 hundredths: 49 end it, 48 do not.
        DosClockCase{"NineTicksIs49", 9, {0, 1, 50}, 1, 0},
        DosClockCase{"NineTicksIsNot48", 9, {0, 1, 49, 50}, 2, 0},
        // 4 ticks are 22 hundredths.
        DosClockCase{"FourTicksIs22", 4, {0, 1, 23}, 1, 0},
        DosClockCase{"FourTicksIsNot21", 4, {0, 1, 22, 23}, 2, 0},
        // 95 then 3 is 8 hundredths: of 11 (2 ticks) 3 remain, then 2
        // and 1 more end the wait exactly.
        DosClockCase{"WrapPastSecondIs8", 2, {94, 95, 3, 5, 6}, 3, 0},
        // The first loop waits for a change, pausing after each reading
        // that has not changed, and releases nothing.
        DosClockCase{"LinesUpWithAStep", 1, {10, 10, 10, 11, 17}, 1, 2},
        DosClockCase{"ZeroWaitsForOneStep", 0, {5, 6, 7}, 1, 0},
        DosClockCase{"NegativeWaitsForOneStep", -3, {5, 5, 6, 6}, 1, 1}),
    CaseName());

struct BiosCase {
  std::string name;
  int16_t n;
  std::vector<BiosClock> readings;
  int releases;
  int pauses;
  DosDate date_before;
  DosDate date_after;
};

class BiosClockTest : public WaitFixture,
                      public ::testing::TestWithParam<BiosCase> {};

bool SameDate(const DosDate& a, const DosDate& b) {
  return a.Year == b.Year && a.Month == b.Month && a.Day == b.Day;
}

TEST_P(BiosClockTest, CountsLowWordTicks) {
  const BiosCase& c = GetParam();
  fake_.SetFakeDate(c.date_before);
  fake_.ScriptBiosClock(c.readings);
  WaitBiosClock(c.n);
  EXPECT_EQ(fake_.ClockReads(), static_cast<int>(c.readings.size()));
  EXPECT_EQ(fake_.TicksElapsed(), 0u) << "read past the script";
  EXPECT_EQ(Releases(), c.releases);
  EXPECT_EQ(fake_.Pauses(), c.pauses);
  DosDate after = fake_.FakeDate();
  EXPECT_TRUE(SameDate(after, c.date_after))
      << after.Year << "-" << int{after.Month} << "-" << int{after.Day};
}

constexpr DosDate kDay{1996, 2, 28};
constexpr DosDate kNextDay{1996, 2, 29};
constexpr DosDate kDayAfterNext{1996, 3, 1};

INSTANTIATE_TEST_SUITE_P(
    Waits, BiosClockTest,
    ::testing::Values(
        BiosCase{"CountsTicks", 3, {{10, 0}, {11, 0}, {12, 0}, {14, 0}}, 2, 0,
                 kDay, kDay},
        // 65535 then 0 is one tick, not a huge step: 2 ticks need one more.
        BiosCase{"LowWordWrapIsOneTick", 2,
                 {{65534, 0}, {65535, 0}, {0x10000, 0}, {0x10001, 0}}, 2, 0,
                 kDay, kDay},
        // Only the low word counts: the high word changing is no step.
        BiosCase{"HighWordIgnored", 1,
                 {{0x10005, 0}, {0x20005, 0}, {0x20006, 0}, {0x20007, 0}}, 1,
                 1, kDay, kDay},
        BiosCase{"MidnightInFirstReading", 1, {{7, 1}, {8, 0}, {9, 0}}, 1, 0,
                 kDay, kNextDay},
        BiosCase{"MidnightWhileLiningUp", 1,
                 {{7, 0}, {7, 1}, {8, 0}, {9, 0}}, 1, 1, kDay, kNextDay},
        BiosCase{"MidnightInLoop", 2, {{7, 0}, {8, 0}, {9, 1}, {10, 0}}, 2, 0,
                 kDay, kNextDay},
        BiosCase{"EveryFlagCounts", 1, {{7, 1}, {8, 1}, {9, 1}}, 1, 0, kDay,
                 DosDate{1996, 3, 2}},
        BiosCase{"FlagOtherThanOneIgnored", 1, {{7, 2}, {8, 0x80}, {9, 0xFF}},
                 1, 0, kDay, kDay},
        // After midnight the count restarts: the huge difference ends a
        // long wait at once.
        BiosCase{"RestartAtMidnightEndsWait", 9,
                 {{0x1800AE, 0}, {0x1800AF, 0}, {0, 1}}, 1, 0, kNextDay,
                 kDayAfterNext},
        BiosCase{"ZeroWaitsForOneStep", 0, {{3, 0}, {4, 0}, {5, 0}}, 1, 0,
                 kDay, kDay},
        BiosCase{"NegativeWaitsForOneStep", -9, {{3, 0}, {4, 0}, {4, 0}}, 1,
                 0, kDay, kDay}),
    CaseName());

struct CounterCase {
  std::string name;
  int16_t n;
  std::vector<uint32_t> readings;
  int releases;
  int pauses;
};

class TickCounterTest : public WaitFixture,
                        public ::testing::TestWithParam<CounterCase> {};

TEST_P(TickCounterTest, WaitsForTarget) {
  const CounterCase& c = GetParam();
  fake_.ScriptTickCounter(c.readings);
  WaitTickCounter(c.n);
  EXPECT_EQ(fake_.ClockReads(), static_cast<int>(c.readings.size()));
  EXPECT_EQ(fake_.TicksElapsed(), 0u) << "read past the script";
  EXPECT_EQ(Releases(), c.releases);
  EXPECT_EQ(fake_.Pauses(), c.pauses);
  EXPECT_EQ(fake_.SetDateCalls(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Waits, TickCounterTest,
    ::testing::Values(
        CounterCase{"ReachesTarget", 9, {100, 100, 101, 109, 110}, 2, 1},
        CounterCase{"PassesTarget", 9, {100, 101, 105, 130}, 2, 0},
        CounterCase{"RestartAtMidnightEndsWait", 9, {0x1800AE, 0x1800AF, 0},
                    1, 0},
        CounterCase{"ZeroWaitsForOneStep", 0, {5, 6, 6}, 1, 0},
        CounterCase{"NegativeWaitsForOneStep", -4, {5, 6, 6}, 1, 0}),
    CaseName());

class WaitTicksTest : public WaitFixture, public ::testing::Test {};

// Each method polls its own clock: with only that clock scripted, a wait
// reads no clock that steps by itself.
TEST_F(WaitTicksTest, DispatchesOnWaitMethod) {
  SetWaitMethod(kWaitBiosClock);
  fake_.ScriptBiosClock({{1, 0}, {1, 0}, {2, 0}, {3, 0}});
  WaitTicks(1);
  SetWaitMethod(kWaitDosClock);
  fake_.ScriptDosHundredths({1, 1, 2, 8});
  WaitTicks(1);
  SetWaitMethod(kWaitTickCounter);
  fake_.ScriptTickCounter({1, 1, 2, 3});
  WaitTicks(1);
  EXPECT_EQ(fake_.ClockReads(), 12);
  EXPECT_EQ(fake_.Pauses(), 3);
  EXPECT_EQ(Releases(), 3);
  EXPECT_EQ(fake_.TicksElapsed(), 0u);
}

TEST_F(WaitTicksTest, MethodsAboveTwoReturnAtOnce) {
  for (uint8_t method : std::vector<uint8_t>{3, 4, 100, 255}) {
    SetWaitMethod(method);
    WaitTicks(9);
  }
  EXPECT_EQ(fake_.ClockReads(), 0);
  EXPECT_EQ(Releases(), 0);
  EXPECT_EQ(fake_.Pauses(), 0);
}

TEST_F(WaitTicksTest, UnscriptedClocksFinishEveryWait) {
  for (uint8_t method : {kWaitBiosClock, kWaitDosClock, kWaitTickCounter}) {
    SetWaitMethod(method);
    uint64_t before = fake_.TicksElapsed();
    WaitTicks(9);
    // One step to line up, then at least the 9 ticks.
    EXPECT_GE(fake_.TicksElapsed() - before, 10u) << int{method};
  }
}

struct DateCase {
  DosDate before;
  DosDate after;
  uint16_t february;
};

class AdvanceDateTest : public ::testing::TestWithParam<DateCase> {};

TEST_P(AdvanceDateTest, MovesOneDayForward) {
  const DateCase& c = GetParam();
  FakeHost fake;
  fake.SetFakeDate(c.before);
  AdvanceDate();
  DosDate after = fake.FakeDate();
  EXPECT_TRUE(SameDate(after, c.after))
      << after.Year << "-" << int{after.Month} << "-" << int{after.Day};
  EXPECT_EQ(DaysInMonth[1], c.february);
  EXPECT_EQ(fake.SetDateCalls(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Dates, AdvanceDateTest,
    ::testing::Values(DateCase{{1996, 2, 28}, {1996, 2, 29}, 29},
                      DateCase{{1995, 2, 28}, {1995, 3, 1}, 28},
                      DateCase{{1996, 2, 29}, {1996, 3, 1}, 29},
                      DateCase{{2000, 2, 28}, {2000, 2, 29}, 29},
                      DateCase{{1995, 12, 31}, {1996, 1, 1}, 28},
                      DateCase{{1999, 12, 31}, {2000, 1, 1}, 28},
                      DateCase{{1995, 4, 30}, {1995, 5, 1}, 28},
                      DateCase{{1995, 1, 31}, {1995, 2, 1}, 28},
                      DateCase{{1995, 6, 15}, {1995, 6, 16}, 28},
                      DateCase{{1995, 11, 30}, {1995, 12, 1}, 28}));

TEST(DaysInMonthTest, MonthLengthsJanuaryFirst) {
  FakeHost fake;
  fake.SetFakeDate({1995, 1, 1});
  AdvanceDate();  // a non-leap year puts 28 into February
  const uint16_t expected[12] = {31, 28, 31, 30, 31, 30,
                                 31, 31, 30, 31, 30, 31};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(DaysInMonth[i], expected[i]) << i;
}

}  // namespace
}  // namespace platform
