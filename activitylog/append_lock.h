// The append lock of activity.log that every node honours, whatever
// runs it: a directory beside the log, made to take the lock and removed
// to give it back.
//
// Making a directory is one call that the file system itself decides,
// on DOS with or without SHARE, on a network drive, on a POSIX host with
// or without byte-range locks, and in DOSBox, which passes it on to the
// host as one mkdir(2) while it grants every sharing mode and answers
// every region lock with "no SHARE". The lock is held only from the
// look for the log's end to its close: no wait ever happens inside it.
#ifndef ACTIVITYLOG_APPEND_LOCK_H_
#define ACTIVITYLOG_APPEND_LOCK_H_

#include <cstdint>

namespace activitylog {

// In capitals, as DOS makes names, so that a DOSBox node and a host node
// name the same directory.
constexpr const char* kAppendLockName = "ACTIVITY.LCK";
// Held by the one node that is clearing a lock left behind.
constexpr const char* kClearingLockName = "ACTIVITY.CLR";

// The waits, in timer ticks (18.2 a second) of the node's own clock.
// A lock seen with the same stamp at two looks this far apart was left
// by a node that ended while it held it (a holder is never inside for
// more than a few calls).
constexpr uint32_t kLockLookTicks = 182;  // 10 s
// No lock had after this long: the run ends with error 33.
constexpr uint32_t kLockGiveUpTicks = 1092;  // 60 s

// Takes the append lock, waiting for another node's. A lock left by a
// node that ended inside it is cleared after two looks (kLockLookTicks
// apart), by one node at a time: the clearing node first makes the
// clearing directory, then removes the lock only if its stamp is still
// the one it saw a look before, then makes the lock for itself. False
// when the directory cannot be made here and none is there (a board
// directory that the node may not write, a host without directories):
// the append then goes on as before, kept whole by the region lock and
// the host's appending writes. Ends the run with error 33 ("lock")
// after kLockGiveUpTicks.
bool TakeAppendLock();
// Gives the lock back when it is held (a failed removal is tried twice
// more); never fails the run.
void GiveBackAppendLock();

}  // namespace activitylog

#endif  // ACTIVITYLOG_APPEND_LOCK_H_
