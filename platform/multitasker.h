// Multitasker detection and time-slice release.
#ifndef PLATFORM_MULTITASKER_H_
#define PLATFORM_MULTITASKER_H_

#include <cstdint>

namespace platform {

// MultitaskerKind values.
constexpr uint8_t kNoMultitasker = 0;
constexpr uint8_t kDoubleDos = 1;
constexpr uint8_t kDesqView = 2;
constexpr uint8_t kWindowsStandard = 3;
constexpr uint8_t kWindowsEnhanced = 4;
constexpr uint8_t kOs2 = 5;

// Sets SliceReleaseSupported, WaitMethod (1) and MultitaskerKind by
// asking the probes in their fixed order.
void DetectMultitasker();

bool DesqViewPresent();
bool WindowsEnhancedPresent();
bool Os2Present();
bool WindowsStandardPresent();
bool DoubleDosPresent();

// Gives the rest of the time slice back in the way the multitasker
// understands; a refused multiplex release is not tried again.
void ReleaseTimeSlice();

uint8_t MultitaskerKind();
bool SliceReleaseSupported();

}  // namespace platform

#endif  // PLATFORM_MULTITASKER_H_
