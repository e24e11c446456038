// activity.log: the append of one line, kept whole against other nodes.
//
// The file is opened in compatibility mode, not with the board's deny-none
// mode. From the read/write open to the close the process holds a lock on
// one byte far beyond any end of the file; every copy of these programs
// takes it before it looks for the end, so two nodes that append at the
// same moment write one after the other instead of at the same position.
// Programs that only read the log never touch that byte. Where there is
// no lock support (a DOS without SHARE, DOSBox, a file system without
// byte-range locks) that byte keeps nobody out: the append lock of
// append_lock.h, which every node honours, is taken after it, from the
// look for the end to the close. Without the region lock the writes go
// to the end of the file as it is when they are made, where the host
// can do so and no Ctrl-Z is replaced.
#include "activitylog/activity_file.h"

#include <cstdint>
#include <cstring>

#include "activitylog/append_lock.h"
#include "platform/console.h"
#include "platform/host.h"
#include "platform/process.h"
#include "platform/waits.h"

namespace activitylog {

namespace {

constexpr uint32_t kAppendLockOffset = 0x7FFFFFFF;
constexpr uint32_t kAppendLockLength = 1;
// Another node's hold is waited out as the shared-file layer waits out
// a refused transfer: 121 attempts, each refused one followed by a wait
// of 9 ticks, the last one too (about a minute).
constexpr int kHoldAttempts = 121;
constexpr int16_t kHoldRetryTicks = 9;
// Where the host can wait for the append lock itself, it waits as long
// in real time: the retries' minute would take no time at all under a
// wait method that does not wait, and a burst of nodes would use them up.
constexpr uint32_t kHoldWaitMilliseconds = 121u * 9u * 10000u / 182u;
constexpr uint16_t kTailSize = 128;
constexpr uint16_t kBufferSize = 128;
constexpr char kCtrlZ = 0x1A;

struct ActivityFile {
  platform::Handle Handle = platform::kNoHandle;
  bool Locked = false;
  bool AtEnd = false;        // every write goes to the end (AppendAtEnd)
  bool Written = false;      // a write has stored bytes
  uint32_t AppendStart = 0;  // where this run's text begins
  uint16_t Buffered = 0;
  char Buffer[kBufferSize] = {};
};

ActivityFile activity_file;

// The file closed (so that an emulator has written out what it kept)
// before the append lock goes back.
void EndAppend() {
  if (activity_file.Handle != platform::kNoHandle) {
    platform::CurrentHost().Close(activity_file.Handle);
    activity_file.Handle = platform::kNoHandle;
  }
  GiveBackAppendLock();
}

[[noreturn]] void Fail(platform::IoResult code, const char* operation) {
  platform::CurrentHost().ExplainFailure(kActivityLogName, code, nullptr);
  EndAppend();
  platform::RuntimeError(code, operation, kActivityLogName);
}

// A directory that holds activity.log twice, in two spellings that DOS
// takes for one name (activity.log and ACTIVITY.LOG on a POSIX file
// system): DOS nodes would write to one and host nodes to the other.
void RefuseTwoSpellings() {
  uint16_t count = 0;
  if (platform::CurrentHost().CountSpellings(kActivityLogName, &count) !=
          platform::kOk ||
      count < 2) {
    return;
  }
  platform::CurrentHost().ExplainFailure(
      kActivityLogName, platform::kFileExists,
      "this directory holds it twice, spelt in different case: join them "
      "into one file");
  EndAppend();
  platform::ConsoleWriteLine(
      "Two files here are activity.log to DOS (such as activity.log and");
  platform::ConsoleWriteLine(
      "ACTIVITY.LOG): join them into one and remove the other.");
  platform::RuntimeError(platform::kFileExists, "open", kActivityLogName);
}

void Check(platform::IoResult code, const char* operation) {
  if (code != platform::kOk) Fail(code, operation);
}

uint32_t Seek(int32_t offset, platform::SeekFrom from) {
  uint32_t position = 0;
  Check(platform::CurrentHost().Seek(activity_file.Handle, offset, from,
                                     &position),
        "seek");
  return position;
}

// Makes the attempt until its result is not one of another node's
// holds (as `held` tells), at most kHoldAttempts times; answers the last
// result.
template <typename Attempt>
platform::IoResult UntilNotHeld(Attempt attempt,
                                bool (*held)(platform::IoResult)) {
  platform::IoResult code = platform::kOk;
  for (int tries = 0; tries < kHoldAttempts; ++tries) {
    code = attempt();
    if (!held(code)) break;
    platform::WaitTicks(kHoldRetryTicks);
  }
  return code;
}

// An open refused because another process has the file (a sharing or
// lock violation, as DOS with SHARE or a network answers while another
// node appends). A plain "access denied" (a read-only log, a directory)
// is not waited for.
bool OpenHeld(platform::IoResult code) {
  return code == platform::kSharingViolation ||
         code == platform::kLockViolation;
}

bool LockHeld(platform::IoResult code) {
  return code == platform::kLockViolation ||
         code == platform::kAccessDenied;
}

void OpenLog(uint8_t open_mode, platform::Handle* handle) {
  platform::Host& host = platform::CurrentHost();
  Check(UntilNotHeld(
            [&] { return host.Open(kActivityLogName, open_mode, handle); },
            OpenHeld),
        "open");
}

// Takes the append lock, waiting out another node's append: for a
// bounded real time where the host can wait so, else through the
// retries. Where the host has no locks at all (1: a DOS without SHARE,
// or a file system without byte-range locks) there is no other node's
// lock to wait for either: the append goes ahead without it.
void LockForAppend() {
  platform::Host& host = platform::CurrentHost();
  platform::IoResult code =
      host.LockRegionWaiting(activity_file.Handle, kAppendLockOffset,
                             kAppendLockLength, kHoldWaitMilliseconds);
  if (code == platform::kInvalidFunction) code = UntilNotHeld(
      [&] {
        return host.LockRegion(activity_file.Handle, kAppendLockOffset,
                               kAppendLockLength);
      },
      LockHeld);
  if (code == platform::kOk) {
    activity_file.Locked = true;
    return;
  }
  if (code != platform::kInvalidFunction) Fail(code, "lock");
}

// Puts the position at the first Ctrl-Z among the last 128 bytes, cutting
// the file there, or else at the end.
void PositionForAppend() {
  platform::Host& host = platform::CurrentHost();
  uint32_t size = 0;
  Check(host.Size(activity_file.Handle, &size), "size");
  const uint16_t tail_length =
      size < kTailSize ? static_cast<uint16_t>(size) : kTailSize;
  const uint32_t tail_start = size - tail_length;
  char tail[kTailSize];
  uint16_t got = 0;
  if (tail_length > 0) {
    Seek(static_cast<int32_t>(tail_start), platform::SeekFrom::kStart);
    Check(host.Read(activity_file.Handle, tail, tail_length, &got), "read");
    // Bytes that did not arrive may hold the Ctrl-Z; a line written
    // behind it would be lost to every DOS reader of the log.
    if (got < tail_length) Fail(platform::kShortRead, "read");
  }
  const void* found = std::memchr(tail, kCtrlZ, got);
  if (found == nullptr) {
    activity_file.AppendStart = Seek(0, platform::SeekFrom::kEnd);
    // Without the region lock nothing but the append lock keeps another
    // node off the end: the host's appending writes keep the line whole
    // even beside a node that takes neither.
    if (!activity_file.Locked &&
        host.AppendAtEnd(activity_file.Handle) == platform::kOk) {
      activity_file.AtEnd = true;
    }
    return;
  }
  const uint32_t cut =
      tail_start + static_cast<uint32_t>(static_cast<const char*>(found) -
                                         tail);
  activity_file.AppendStart = cut;
  Seek(static_cast<int32_t>(cut), platform::SeekFrom::kStart);
  uint16_t written = 0;
  Check(host.Write(activity_file.Handle, tail, 0, &written), "cut");
}

// A write that failed or stored only part of the text (a full disk):
// the file is cut back to where this run's text began, so that no part
// of a line stays in the log, and the run ends with the error report.
[[noreturn]] void FailWrite(platform::IoResult code) {
  platform::Host& host = platform::CurrentHost();
  uint32_t position = 0;
  uint16_t written = 0;
  if (host.Seek(activity_file.Handle,
                static_cast<int32_t>(activity_file.AppendStart),
                platform::SeekFrom::kStart, &position) == platform::kOk) {
    host.Write(activity_file.Handle, activity_file.Buffer, 0, &written);
  }
  Fail(code, "write");
}

void Flush() {
  if (activity_file.Buffered == 0) return;
  uint16_t written = 0;
  platform::IoResult code = platform::CurrentHost().Write(
      activity_file.Handle, activity_file.Buffer, activity_file.Buffered,
      &written);
  if (activity_file.AtEnd && !activity_file.Written && written > 0) {
    // The text began where the end was at the write, which another node
    // may have moved since the look.
    uint32_t position = 0;
    if (platform::CurrentHost().Seek(activity_file.Handle, 0,
                                     platform::SeekFrom::kCurrent,
                                     &position) == platform::kOk) {
      activity_file.AppendStart = position - written;
    }
  }
  if (written > 0) activity_file.Written = true;
  if (code != platform::kOk) FailWrite(code);
  if (written != activity_file.Buffered) FailWrite(platform::kShortWrite);
  activity_file.Buffered = 0;
}

}  // namespace

void OpenActivityLogForAppend() {
  activity_file = ActivityFile();  // each append starts from nothing
  platform::Handle probe = platform::kNoHandle;
  OpenLog(platform::kAccessRead | platform::kShareCompatibility, &probe);
  Check(platform::CurrentHost().Close(probe), "close");
  OpenLog(platform::kAccessReadWrite | platform::kShareCompatibility,
          &activity_file.Handle);
  LockForAppend();
  TakeAppendLock();
  RefuseTwoSpellings();
  PositionForAppend();
}

void WriteActivityLog(std::string_view text) {
  while (!text.empty()) {
    size_t room = kBufferSize - activity_file.Buffered;
    size_t n = text.size() < room ? text.size() : room;
    std::memcpy(activity_file.Buffer + activity_file.Buffered, text.data(), n);
    activity_file.Buffered = static_cast<uint16_t>(activity_file.Buffered + n);
    text.remove_prefix(n);
    if (activity_file.Buffered == kBufferSize) Flush();
  }
}

void CloseActivityLog() {
  Flush();
  platform::Host& host = platform::CurrentHost();
  if (activity_file.Locked) {
    Check(host.UnlockRegion(activity_file.Handle, kAppendLockOffset,
                            kAppendLockLength),
          "unlock");
    activity_file.Locked = false;
  }
  platform::Handle handle = activity_file.Handle;
  activity_file.Handle = platform::kNoHandle;
  const platform::IoResult closed = host.Close(handle);
  GiveBackAppendLock();
  Check(closed, "close");
}

}  // namespace activitylog
