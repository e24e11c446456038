// Multitasker detection at start-up and the release of the time slice.
#include "platform/multitasker.h"

#include "platform/host.h"
#include "platform/platform_services.h"
#include "platform/waits.h"

namespace platform {
namespace {

uint8_t multitasker_kind = kNoMultitasker;
bool slice_release_supported = true;

}  // namespace

// Plain DOS refuses the impossible date of this probe with AL = FFh.
bool DesqViewPresent() { return CurrentServices().DesqViewProbe() != 0xFF; }

// 00h and 80h mean no enhanced-mode Windows; 01h and FFh are old ones.
bool WindowsEnhancedPresent() {
  uint8_t al = CurrentServices().WindowsEnhancedProbe();
  return al != 0x00 && al != 0x80;
}

// The DOS box of OS/2 reports major version 20.
bool Os2Present() { return CurrentHost().GetDosVersion().Major == 20; }

bool WindowsStandardPresent() {
  return CurrentServices().WindowsStandardProbe() == 0x0000;
}

bool DoubleDosPresent() { return CurrentServices().DoubleDosProbe() != 0x00; }

void DetectMultitasker() {
  slice_release_supported = true;
  SetWaitMethod(kWaitDosClock);
  multitasker_kind = kNoMultitasker;
  // The first probe that answers decides; DESQview is asked first.
  if (DesqViewPresent()) {
    multitasker_kind = kDesqView;
  } else if (WindowsEnhancedPresent()) {
    multitasker_kind = kWindowsEnhanced;
  } else if (Os2Present()) {
    multitasker_kind = kOs2;
  } else if (WindowsStandardPresent()) {
    multitasker_kind = kWindowsStandard;
  } else if (DoubleDosPresent()) {
    multitasker_kind = kDoubleDos;
  }
}

void ReleaseTimeSlice() {
  PlatformServices& host = CurrentServices();
  if (multitasker_kind == kDesqView) {
    host.DesqViewRelease();
    return;
  }
  if (multitasker_kind == kDoubleDos) {
    host.DoubleDosRelease();
    return;
  }
  // Everything else: the multiplex release while it is understood, then
  // the DOS idle call. A refusal is remembered for the rest of the run.
  if (slice_release_supported) {
    if (host.MultiplexRelease() == 0x00) return;
    slice_release_supported = false;
  }
  host.DosIdle();
}

uint8_t MultitaskerKind() { return multitasker_kind; }
bool SliceReleaseSupported() { return slice_release_supported; }

}  // namespace platform
