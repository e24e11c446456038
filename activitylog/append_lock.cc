// The append lock: a directory made and removed (see append_lock.h).
#include "activitylog/append_lock.h"

#include "activitylog/activity_file.h"
#include "platform/host.h"
#include "platform/multitasker.h"
#include "platform/process.h"
#include "platform/waits.h"

namespace activitylog {

namespace {

// A step between two readings of the clock counts at most this much: a
// clock set forward, or a machine that stalled, never shortens a wait.
constexpr uint32_t kMostTicksPerStep = 18;
// Refusals of the make, with nothing of that name there, that mean the
// directory cannot be made here at all (and not a lock given back
// between the make and the look).
constexpr int kRefusalsWithoutLock = 8;

bool lock_held = false;

// What a look at a directory of the protocol saw.
struct Look {
  bool Seen = false;
  uint32_t Stamp = 0;
};

bool Present(const char* name) {
  uint8_t attributes = 0;
  return platform::CurrentHost().GetAttributes(name, &attributes) ==
         platform::kOk;
}

// Whether `name` is the very entry that the previous look saw; the look
// is then forgotten. Otherwise this look is kept for the next one.
bool SameAsLastLook(const char* name, Look* last) {
  uint32_t stamp = 0;
  const bool seen =
      platform::CurrentHost().EntryStamp(name, &stamp) == platform::kOk;
  if (seen && last->Seen && last->Stamp == stamp) {
    *last = Look();
    return true;
  }
  last->Seen = seen;
  last->Stamp = stamp;
  return false;
}

// One look for a lock left behind. Only the node that holds the clearing
// directory removes the lock, and only when the lock is still the one it
// saw at its previous look; a clearing directory left behind by a node
// that ended inside it is removed the same way. True when this node made
// the lock for itself.
bool ClearLeftLock(Look* lock_look, Look* clearing_look) {
  platform::Host& host = platform::CurrentHost();
  if (host.MakeDirectory(kClearingLockName) != platform::kOk) {
    if (SameAsLastLook(kClearingLockName, clearing_look)) {
      host.RemoveDirectory(kClearingLockName);
    }
    return false;
  }
  *clearing_look = Look();
  if (SameAsLastLook(kAppendLockName, lock_look)) {
    host.RemoveDirectory(kAppendLockName);
  }
  const bool taken = host.MakeDirectory(kAppendLockName) == platform::kOk;
  host.RemoveDirectory(kClearingLockName);
  return taken;
}

// Between two tries: a tick of the board's clock, or where its wait
// method does not wait, the time slice given back.
void PauseBetweenTries() {
  if (platform::WaitMethod() <= platform::kWaitTickCounter) {
    platform::WaitTicks(1);
  } else {
    platform::ReleaseTimeSlice();
  }
}

}  // namespace

bool TakeAppendLock() {
  platform::Host& host = platform::CurrentHost();
  lock_held = false;
  Look lock_look;
  Look clearing_look;
  uint32_t waited = 0;
  uint32_t next_look = kLockLookTicks;
  int refusals_without_lock = 0;
  bool clock_read = false;  // read at the first refusal, not before
  uint32_t last_reading = 0;
  for (;;) {
    const platform::IoResult code = host.MakeDirectory(kAppendLockName);
    if (code == platform::kOk) break;
    if (code == platform::kInvalidFunction) return false;
    if (Present(kAppendLockName)) {
      refusals_without_lock = 0;
    } else if (++refusals_without_lock >= kRefusalsWithoutLock) {
      return false;
    }
    const uint32_t reading = platform::TickCounterNow();
    if (clock_read) {
      waited += platform::TicksBetween(last_reading, reading,
                                       kMostTicksPerStep);
    }
    clock_read = true;
    last_reading = reading;
    if (waited >= kLockGiveUpTicks) {
      host.ExplainFailure(kAppendLockName, platform::kLockViolation,
                          "another node has held the append lock of "
                          "activity.log for a minute");
      platform::RuntimeError(platform::kLockViolation, "lock",
                             kActivityLogName);
    }
    if (waited >= next_look) {
      next_look += kLockLookTicks;
      if (ClearLeftLock(&lock_look, &clearing_look)) break;
    }
    PauseBetweenTries();
  }
  lock_held = true;
  return true;
}

void GiveBackAppendLock() {
  if (!lock_held) return;
  lock_held = false;
  // A removal that fails is tried twice more: a lock left behind holds
  // every other node up until one of them clears it.
  for (int tries = 0; tries < 3; ++tries) {
    const platform::IoResult code =
        platform::CurrentHost().RemoveDirectory(kAppendLockName);
    if (code == platform::kOk || code == platform::kPathNotFound) return;
  }
}

}  // namespace activitylog
