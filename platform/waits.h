// Timed waits counted in timer ticks (1/18.2 s), and the date roll-over.
#ifndef PLATFORM_WAITS_H_
#define PLATFORM_WAITS_H_

#include <cstdint>

namespace platform {

// WaitMethod values: the clock that the waits poll.
constexpr uint8_t kWaitBiosClock = 0;
constexpr uint8_t kWaitDosClock = 1;
constexpr uint8_t kWaitTickCounter = 2;

uint8_t WaitMethod();
void SetWaitMethod(uint8_t method);

// Waits n ticks with the method that WaitMethod names; any method above 2
// returns at once.
void WaitTicks(int16_t n);
void WaitBiosClock(int16_t n);
void WaitDosClock(int16_t n);
void WaitTickCounter(int16_t n);

// The BIOS tick counter, whatever the wait method: for a wait that
// measures its own length (WaitTicks under a method above 2 takes no
// time at all).
uint32_t TickCounterNow();
// The ticks from one reading of TickCounterNow to a later one, across
// midnight (the count restarts there), but never more than `most`: a
// clock set forward, or a day's wrap mistaken, counts as `most` at the
// longest, so that a wait measured in such steps never ends early.
uint32_t TicksBetween(uint32_t earlier, uint32_t later, uint32_t most);

// Moves the DOS date one day forward.
void AdvanceDate();

// Month lengths, January first; AdvanceDate rewrites February.
extern uint16_t DaysInMonth[12];

// The length of February that AdvanceDate writes into DaysInMonth: 29
// in every fourth year.
inline uint16_t FebruaryLength(uint16_t year) {
  return year % 4 == 0 ? 29 : 28;
}

// The days of a month (1 to 12) of a year: DaysInMonth, with February
// by that rule. For the hosts' clocks, which take and count dates as DOS
// does.
inline uint16_t MonthLength(uint16_t year, uint8_t month) {
  return month == 2 ? FebruaryLength(year) : DaysInMonth[month - 1];
}

}  // namespace platform

#endif  // PLATFORM_WAITS_H_
