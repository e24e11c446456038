// Region locks of multi-node boards, and the SHARE checks.
#ifndef SHAREDIO_REGION_LOCK_H_
#define SHAREDIO_REGION_LOCK_H_

#include <cstdint>

#include "platform/host.h"

namespace sharedio {

constexpr uint8_t kLockMode = 0;
constexpr uint8_t kUnlockMode = 1;

// True when the board has more than one node; locks do nothing while it
// is false.
bool MultinodeSharing();
void SetMultinodeSharing(bool on);

// The DOS version taken at start-up.
platform::DosVersionNumber DosVersion();
void TakeDosVersion();

// Locks (mode 0) or unlocks (mode 1) the region, retrying refusals other
// than 1, 6 and 36 up to 46 attempts with 9-tick waits. 0 when done (or
// when MultinodeSharing is false), else the last DOS code. Ends the
// process for an old DOS and for the codes 1, 6 and 36.
uint16_t LockRegion(uint8_t mode, platform::Handle handle, uint32_t offset,
                    uint32_t length);
uint16_t LockRegion(platform::Handle handle, uint32_t offset,
                    uint32_t length);
uint16_t UnlockRegion(platform::Handle handle, uint32_t offset,
                      uint32_t length);

// Ends the process (exit code 2) when DOS is older than 3.30.
void RequireMultinodeDos();
// Ends the process (exit code 2) for the codes 1, 6 and 36.
void ReportShareError(uint16_t code);

}  // namespace sharedio

#endif  // SHAREDIO_REGION_LOCK_H_
