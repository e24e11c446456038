// Region locks of multi-node boards, and the SHARE checks.
#include "sharedio/region_lock.h"

#include "platform/console.h"
#include "platform/process.h"
#include "platform/waits.h"

namespace sharedio {
namespace {

// While this is false, LockRegion reports success without calling the host, for locks and unlocks
// alike.
bool g_multinode_sharing = false;
platform::DosVersionNumber g_dos_version;

// Attempts of a refused lock before its code goes back to the caller.
constexpr int kMaxTries = 46;
// The wait follows each refusal, the last included, so a lock that stays refused takes 46 * 9 =
// 414 ticks before its code is returned.
constexpr int16_t kRetryWaitTicks = 9;

// The DOS lock service: AL 0 locks, AL 1 unlocks, anything else is an
// invalid function.
platform::IoResult LockService(uint8_t mode, platform::Handle handle,
                               uint32_t offset, uint32_t length) {
  platform::Host& host = platform::CurrentHost();
  if (mode == kLockMode) return host.LockRegion(handle, offset, length);
  if (mode == kUnlockMode) return host.UnlockRegion(handle, offset, length);
  return platform::kInvalidFunction;
}

}  // namespace

bool MultinodeSharing() { return g_multinode_sharing; }
void SetMultinodeSharing(bool on) { g_multinode_sharing = on; }

platform::DosVersionNumber DosVersion() { return g_dos_version; }
void TakeDosVersion() {
  g_dos_version = platform::CurrentHost().GetDosVersion();
}

uint16_t LockRegion(uint8_t mode, platform::Handle handle, uint32_t offset,
                    uint32_t length) {
  // Tested before the DOS version, so a board without multinode sharing also runs on a DOS older
  // than 3.3.
  if (!g_multinode_sharing) return platform::kOk;
  int tries = 0;
  RequireMultinodeDos();
  platform::IoResult result;
  do {
    result = LockService(mode, handle, offset, length);
    if (result != platform::kOk) {
      // Ends the program for an invalid function, an invalid handle or a sharing buffer overflow.
      // Only other codes, such as a lock violation, come back to be waited on and retried.
      ReportShareError(result);
      platform::WaitTicks(kRetryWaitTicks);
      ++tries;
    }
  } while (result != platform::kOk && tries < kMaxTries);
  return result;
}

uint16_t LockRegion(platform::Handle handle, uint32_t offset,
                    uint32_t length) {
  return LockRegion(kLockMode, handle, offset, length);
}

// Takes the same path as a lock, retries included. Sharing must stay on between the two calls, or
// the unlock returns success with the region still locked.
uint16_t UnlockRegion(platform::Handle handle, uint32_t offset,
                      uint32_t length) {
  return LockRegion(kUnlockMode, handle, offset, length);
}

void RequireMultinodeDos() {
  // The minor number counts in hundredths: 3.20 is too old, while 3.30 and 4.0 pass.
  bool too_old = g_dos_version.Major < 3 ||
                 (g_dos_version.Major == 3 && g_dos_version.Minor < 30);
  if (!too_old) return;
  platform::ConsoleWriteLine(
      "DOS 3.3 or higher is required for running multinode systems.");
  platform::ExitProgram(2);
}

void ReportShareError(uint16_t code) {
  const char* message = nullptr;
  switch (code) {
    case platform::kInvalidFunction:
      message = "Share not detected.  Load SHARE.EXE or equivalent.";
      break;
    case platform::kInvalidHandle:
      message = "Invalid file handle";
      break;
    case platform::kSharingBufferOverflow:
      message = "SHARE buffer overflow";
      break;
    default:
      // Codes without a message return silently, which is what lets LockRegion go on retrying.
      return;
  }
  platform::ConsoleWriteLine("");
  platform::ConsoleWriteLine(message);
  platform::ExitProgram(2);
}

}  // namespace sharedio
