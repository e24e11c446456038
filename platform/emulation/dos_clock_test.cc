// The DOS clock imitation: tick arithmetic, the midnight flag and the
// dates DOS accepts.
#include "platform/emulation/dos_clock.h"

#include <gtest/gtest.h>

#include <vector>

namespace platform {
namespace {

struct TickCase {
  int hour, minute, second;
  long microseconds;
  uint32_t ticks;
};

// The pair 54925 and 54926 microseconds brackets the first tick: 54925 * 1193182 is just below
// 65536 * 1000000, and one microsecond more passes it. The row for 1:00:00 gives 65543, more than
// 16 bits hold, so a count cut to a word would fail there.
TEST(DosClock, TicksSinceMidnightAt1193182Over65536PerSecond) {
  const std::vector<TickCase> cases = {
      {0, 0, 0, 0, 0},
      {0, 0, 0, 54925, 0},       // just short of one tick
      {0, 0, 0, 54926, 1},
      {0, 0, 1, 0, 18},
      {0, 1, 0, 0, 1092},
      {1, 0, 0, 0, 65543},
      {12, 0, 0, 0, 786521},
      {23, 59, 59, 990000, 1573042},
      {23, 59, 59, 999999, 1573042},
  };
  for (const TickCase& c : cases) {
    EXPECT_EQ(BiosTicksAt(c.hour, c.minute, c.second, c.microseconds),
              c.ticks)
        << c.hour << ":" << c.minute << ":" << c.second << "."
        << c.microseconds;
  }
}

// The rows form one sequence: each flag depends on the row before it, so inserting or reordering
// rows changes the expected values.
TEST(DosClock, MidnightFlagOnFirstReadingOfANewDate) {
  struct Reading {
    DosDate date;
    uint8_t flag;
  };
  const std::vector<Reading> readings = {
      {{2024, 2, 28}, 0},  // first reading ever
      {{2024, 2, 28}, 0},
      {{2024, 2, 29}, 1},
      {{2024, 2, 29}, 0},
      {{2024, 3, 1}, 1},
      {{2025, 3, 1}, 1},  // only the year changed
      {{2025, 4, 1}, 1},  // only the month changed
      {{2025, 4, 1}, 0},
  };
  // One tracker serves the whole list, as it carries the previous date from row to row.
  MidnightFlagTracker tracker;
  for (size_t i = 0; i < readings.size(); ++i) {
    // Dates repeat in the list, so a failure is told by its index.
    EXPECT_EQ(tracker.Observe(readings[i].date), readings[i].flag)
        << "reading " << i;
  }
}

// Valid and refused dates sit on both sides of each limit, such as April 30 and 31, or February 29
// in 2024 and in 2023.
TEST(DosClock, DatesThatDosAccepts) {
  struct DateCase {
    DosDate date;
    bool valid;
  };
  const std::vector<DateCase> cases = {
      {{1980, 1, 1}, true},    {{2099, 12, 31}, true},
      {{2000, 2, 29}, true},   {{2024, 2, 29}, true},
      {{2023, 4, 30}, true},   {{2023, 12, 31}, true},
      {{1979, 12, 31}, false}, {{2100, 1, 1}, false},
      {{2023, 2, 29}, false},  {{2023, 4, 31}, false},
      {{2023, 0, 10}, false},  {{2023, 13, 1}, false},
      {{2023, 1, 0}, false},   {{2023, 1, 32}, false},
  };
  for (const DateCase& c : cases) {
    // The int{} makes month and day print as numbers, where a byte-wide field would be streamed as
    // a character.
    EXPECT_EQ(IsValidDosDate(c.date), c.valid)
        << c.date.Year << "-" << int{c.date.Month} << "-" << int{c.date.Day};
  }
}

}  // namespace
}  // namespace platform
