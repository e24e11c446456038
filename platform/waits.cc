// Waits counted in timer ticks, polling the clock that WaitMethod names,
// and the DOS date roll-over at midnight.
#include "platform/waits.h"

#include "platform/host.h"
#include "platform/platform_services.h"
#include "platform/multitasker.h"

namespace platform {
namespace {

uint8_t wait_method = kWaitDosClock;

// One reading of the BIOS clock; a reported midnight moves the DOS date,
// since this reading cleared the flag that DOS would have looked at.
uint16_t ReadBiosLowWord() {
  BiosClock clock = CurrentServices().ReadBiosClock();
  if (clock.MidnightFlag == 1) AdvanceDate();
  return static_cast<uint16_t>(clock.Ticks & 0xFFFF);
}

uint8_t ReadHundredths() { return CurrentHost().GetTime().Hundredths; }

}  // namespace

uint16_t DaysInMonth[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

uint8_t WaitMethod() { return wait_method; }
void SetWaitMethod(uint8_t method) { wait_method = method; }

void WaitTicks(int16_t n) {
  switch (wait_method) {
    case kWaitBiosClock:
      WaitBiosClock(n);
      break;
    case kWaitDosClock:
      WaitDosClock(n);
      break;
    case kWaitTickCounter:
      WaitTickCounter(n);
      break;
    default:
      break;  // no clock: no wait
  }
}

// Each method first waits for its clock to step, without giving up the
// time slice (a short host pause keeps the processor free), so that the
// count starts on a step; every later poll follows a ReleaseTimeSlice.

void WaitBiosClock(int16_t n) {
  uint16_t previous = ReadBiosLowWord();
  uint16_t start = ReadBiosLowWord();
  while (start == previous) {
    CurrentServices().PauseBriefly();
    start = ReadBiosLowWord();
  }
  int32_t remaining = n;
  do {
    ReleaseTimeSlice();
    uint16_t now = ReadBiosLowWord();
    // The low word wraps every 65536 ticks; after midnight the count
    // restarts and the huge difference ends the wait.
    int32_t elapsed = static_cast<uint16_t>(now - start);
    remaining -= elapsed;
    start = now;
  } while (remaining > 0);
}

void WaitDosClock(int16_t n) {
  // 5.5 hundredths per tick, in 16-bit arithmetic: 9 -> 49, 4 -> 22.
  int32_t remaining = static_cast<int16_t>(5 * n + n / 2);
  uint8_t previous = ReadHundredths();
  uint8_t start = ReadHundredths();
  while (start == previous) {
    CurrentServices().PauseBriefly();
    start = ReadHundredths();
  }
  do {
    ReleaseTimeSlice();
    uint8_t now = ReadHundredths();
    // Counted modulo one second: a longer gap only makes the wait longer.
    int elapsed = now >= start ? now - start : (100 - start) + now;
    remaining -= elapsed;
    start = now;
  } while (remaining > 0);
}

void WaitTickCounter(int16_t n) {
  uint32_t previous = CurrentServices().ReadTickCounter();
  uint32_t start = CurrentServices().ReadTickCounter();
  while (start == previous) {
    CurrentServices().PauseBriefly();
    start = CurrentServices().ReadTickCounter();
  }
  int32_t signed_start = static_cast<int32_t>(start);
  int32_t target = static_cast<int32_t>(
      static_cast<uint32_t>(signed_start) + static_cast<uint32_t>(
                                                static_cast<int32_t>(n)));
  for (;;) {
    ReleaseTimeSlice();
    int32_t now = static_cast<int32_t>(CurrentServices().ReadTickCounter());
    if (now < signed_start) return;  // the count restarted at midnight
    if (now >= target) return;
  }
}

uint32_t TickCounterNow() { return CurrentServices().ReadTickCounter(); }

uint32_t TicksBetween(uint32_t earlier, uint32_t later, uint32_t most) {
  constexpr uint32_t kTicksPerDay = 0x1800B0;  // the BIOS's midnight
  uint32_t ticks = later >= earlier ? later - earlier
                                    : later + (kTicksPerDay - earlier);
  return ticks > most ? most : ticks;
}

void AdvanceDate() {
  DosDate date = CurrentHost().GetDate();
  DaysInMonth[1] = FebruaryLength(date.Year);
  ++date.Day;
  if (date.Month >= 1 && date.Month <= 12 &&
      date.Day > DaysInMonth[date.Month - 1]) {
    date.Day = 1;
    ++date.Month;
  }
  if (date.Month > 12) {
    date.Month = 1;
    ++date.Year;
  }
  CurrentServices().SetDate(date);  // the answer is not examined
}

}  // namespace platform
