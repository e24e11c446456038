// The DOS and BIOS clock arithmetic shared by the host halves that
// imitate DOS.
#include "platform/emulation/dos_clock.h"

#include "platform/waits.h"

namespace platform {

uint32_t BiosTicksAt(int hour, int minute, int second, long microseconds) {
  const uint64_t micros =
      (static_cast<uint64_t>((hour * 60 + minute) * 60 + second)) * 1000000u +
      static_cast<uint64_t>(microseconds);
  const uint64_t kDivisor = uint64_t{65536} * 1000000u;
  const uint64_t ticks = micros * 1193182u / kDivisor;
  return static_cast<uint32_t>(ticks);
}

uint8_t MidnightFlagTracker::Observe(const DosDate& today) {
  const bool changed = seen_ && (today.Year != last_.Year ||
                                 today.Month != last_.Month ||
                                 today.Day != last_.Day);
  seen_ = true;
  last_ = today;
  return changed ? 1 : 0;
}

bool IsValidDosDate(const DosDate& date) {
  // Every fourth year is a leap year: 2000 is one, 2100 is out of range.
  if (date.Year < 1980 || date.Year > 2099) return false;
  if (date.Month < 1 || date.Month > 12) return false;
  return date.Day >= 1 && date.Day <= MonthLength(date.Year, date.Month);
}

}  // namespace platform
