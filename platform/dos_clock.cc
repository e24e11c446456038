// The DOS and BIOS clock arithmetic shared by the host halves that
// imitate DOS.
#include "platform/dos_clock.h"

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
  const bool changed = seen_ && (today.year != last_.year ||
                                 today.month != last_.month ||
                                 today.day != last_.day);
  seen_ = true;
  last_ = today;
  return changed ? 1 : 0;
}

bool IsValidDosDate(const DosDate& date) {
  // Every fourth year is a leap year: 2000 is one, 2100 is out of range.
  if (date.year < 1980 || date.year > 2099) return false;
  if (date.month < 1 || date.month > 12) return false;
  return date.day >= 1 && date.day <= MonthLength(date.year, date.month);
}

}  // namespace platform
