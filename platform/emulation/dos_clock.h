// The DOS and BIOS clocks imitated from a host's local time: the BIOS
// tick count of a time of day, the BIOS midnight flag, and the dates that
// DOS accepts. Any host half that is not DOS itself builds its clock
// services on these.
#ifndef PLATFORM_EMULATION_DOS_CLOCK_H_
#define PLATFORM_EMULATION_DOS_CLOCK_H_

// Host-only: the DOS programs have the real services.
#ifdef STAMP_PLATFORM_DOS
#error "platform/emulation/ is not part of the DOS build"
#endif

#include <cstdint>

#include "platform/host.h"

namespace platform {

// Ticks since midnight at 1193182/65536 ticks per second for a time of
// day, rounded down. The last reading of a day is 1573042 (a real BIOS
// restarts at 1800B0h = 1573040, its timer being a little slower); the
// waits only need the count to restart at midnight.
uint32_t BiosTicksAt(int hour, int minute, int second, long microseconds);

// The BIOS midnight flag: set on the first reading after the date has
// changed since the previous reading; the first reading ever gives 0.
class MidnightFlagTracker {
 public:
  uint8_t Observe(const DosDate& today);

 private:
  bool seen_ = false;
  DosDate last_;
};

// A date that DOS accepts: 1980 to 2099, a real month and day.
bool IsValidDosDate(const DosDate& date);

}  // namespace platform

#endif  // PLATFORM_EMULATION_DOS_CLOCK_H_
