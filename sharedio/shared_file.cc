// Positioned reads and writes of the board's shared files, retried
// through other nodes' locks, the size refresh, and the file-error line.
#include "sharedio/shared_file.h"

#include <memory>
#include <new>

#include "platform/console.h"
#include "platform/process.h"
#include "platform/waits.h"
#include "platform/platform_limits.h"

namespace sharedio {
namespace {

uint8_t g_file_open_mode = 0;
// Shared by the whole layer: TransferAt stores each attempt's result here, and RefreshFileSize
// replaces it with its own outcome, which the retry loop then acts on.
platform::IoResult g_last_io_result = platform::kOk;

// A sharing failure: retried by ReadAt and WriteAt.
constexpr platform::IoResult kRetriedAccessDenied = platform::kAccessDenied;
constexpr platform::IoResult kRetriedLockViolation = platform::kLockViolation;
// Attempts on a sharing failure before the error line.
constexpr int kMaxTries = 121;
constexpr int16_t kRetryWaitTicks = 9;

// Applied to the result of a whole attempt, so a seek refused with 5 is retried just like a
// refused transfer.
bool IsSharingFailure(platform::IoResult code) {
  return code == kRetriedAccessDenied || code == kRetriedLockViolation;
}

enum class Direction { kRead, kWrite };

// One attempt of ReadAt or WriteAt: position, then transfer. The host
// refuses the transfer of a range that another process has locked (33),
// as DOS does. A read fills `into`; a write takes its bytes from `from`.
platform::IoResult Attempt(SharedFile& file, Direction direction,
                           void* into, const void* from, int32_t position,
                           uint16_t count) {
  // 103 is no sharing failure, so TransferAt reports it after a single attempt without waiting.
  if (!file.IsOpen) return platform::kFileNotOpen;
  platform::Host& host = platform::CurrentHost();
  uint32_t new_position = 0;
  // Every attempt seeks again, because a short read or the writes of a size refresh have moved the
  // handle's position.
  platform::IoResult result = host.Seek(
      file.Handle, position, platform::SeekFrom::kStart, &new_position);
  if (result != platform::kOk) return result;
  // A DOS write of 0 bytes would cut the file at this position, so the transfer is skipped. The
  // seek has been made by now, and its failure still counts.
  if (count == 0) return platform::kOk;
  uint16_t transferred = 0;
  if (direction == Direction::kRead) {
    result = host.Read(file.Handle, into, count, &transferred);
    if (result == platform::kOk && transferred < count) {
      result = platform::kShortRead;
    }
  } else {
    result = host.Write(file.Handle, from, count, &transferred);
    if (result == platform::kOk && transferred < count) {
      result = platform::kShortWrite;
    }
  }
  return result;
}

// The loop shared by ReadAt and WriteAt. Only a read refreshes the size
// after a short first attempt; that extra attempt does not count.
void TransferAt(SharedFile& file, Direction direction, void* into,
                const void* from, int32_t position, uint16_t count) {
  g_last_io_result = 0;
  int tries = 0;
  bool first_attempt = true;
  bool refreshed;
  do {
    refreshed = false;
    g_last_io_result = Attempt(file, direction, into, from, position, count);
    // Tested on the first attempt alone, so a call refreshes at most once and a second short read
    // is reported as 100.
    if (direction == Direction::kRead &&
        g_last_io_result == platform::kShortRead && first_attempt) {
      // Overwrites the short-read code: 0 after a refresh that worked, or the code of a failed
      // reopen. A reopen refused with 5 therefore gets a wait and counts as a try below.
      RefreshFileSize(file);
      refreshed = true;
    }
    if (IsSharingFailure(g_last_io_result)) {
      // The wait also follows the last refusal, so a lock held for good costs 121 attempts and 121
      // waits.
      platform::WaitTicks(kRetryWaitTicks);
      ++tries;
    }
    first_attempt = false;
  } while (refreshed ||
           (IsSharingFailure(g_last_io_result) && tries < kMaxTries));
  // ReportFileError ends the process for reads and writes, so ReadAt and WriteAt return to their
  // callers only with a result of 0.
  if (g_last_io_result != 0) {
    ReportFileError(file,
                    direction == Direction::kRead ? FileOperation::kRead
                                                  : FileOperation::kWrite,
                    g_last_io_result);
  }
}

// Ends the run for the plain operations. The explanation goes to the host first, because
// RuntimeError does not come back.
[[noreturn]] void Die(const SharedFile& file, platform::IoResult code,
                      const char* operation) {
  platform::CurrentHost().ExplainFailure(file.Path.c_str(), code, nullptr);
  platform::RuntimeError(code, operation, file.Path.c_str());
}

// A plain read or write at the position. Another node's lock on the
// range (33) is waited through as ReadAt waits: the refused transfer has
// moved nothing, so it is simply tried again. Any other result is the
// caller's.
platform::IoResult PlainTransfer(SharedFile& file, Direction direction,
                                 void* into, const void* from,
                                 uint16_t count, uint16_t* transferred) {
  platform::Host& host = platform::CurrentHost();
  platform::IoResult result = platform::kOk;
  // Waits before each attempt except the first, which makes 121 attempts but 120 waits, one fewer
  // than TransferAt. There is no new seek: the retry relies on the position being where the
  // refused transfer found it.
  for (int tries = 0; tries < kMaxTries; ++tries) {
    if (tries > 0) platform::WaitTicks(kRetryWaitTicks);
    result = direction == Direction::kRead
                 ? host.Read(file.Handle, into, count, transferred)
                 : host.Write(file.Handle, from, count, transferred);
    // Access denied (5) leaves the loop at once, unlike in TransferAt. A short transfer also
    // leaves with kOk, and the caller has to compare the count.
    if (result != platform::kLockViolation) break;
  }
  return result;
}

}  // namespace

uint8_t FileOpenMode() { return g_file_open_mode; }
void SetFileOpenMode(uint8_t mode) { g_file_open_mode = mode; }

platform::IoResult LastIoResult() { return g_last_io_result; }
void SetLastIoResult(platform::IoResult code) { g_last_io_result = code; }

platform::IoResult OpenSharedFile(SharedFile& file, const char* path) {
  // Stored before the open and kept when it fails, so that messages can name the file. The open
  // uses this stored copy, which holds at most 79 characters. A handle still open in `file` is not
  // closed here, so callers close it first.
  file.Path = path;
  file.Handle = platform::kNoHandle;
  file.IsOpen = false;
  platform::Handle handle = platform::kNoHandle;
  platform::IoResult result = platform::CurrentHost().Open(
      file.Path.c_str(), g_file_open_mode, &handle);
  if (result == platform::kOk) {
    file.Handle = handle;
    file.IsOpen = true;
  }
  return result;
}

platform::IoResult CloseSharedFile(SharedFile& file) {
  if (!file.IsOpen) return platform::kFileNotOpen;
  platform::IoResult result = platform::CurrentHost().Close(file.Handle);
  // Marked closed even if the host reports a failure, so a second close gives 103 and does not
  // touch the old handle number again.
  file.Handle = platform::kNoHandle;
  file.IsOpen = false;
  return result;
}

void ReadAt(SharedFile& file, void* buffer, int32_t position,
            uint16_t count) {
  TransferAt(file, Direction::kRead, buffer, nullptr, position, count);
}

void WriteAt(SharedFile& file, const void* buffer, int32_t position,
             uint16_t count) {
  TransferAt(file, Direction::kWrite, nullptr, buffer, position, count);
}

void RefreshFileSize(SharedFile& file) {
  platform::Host& host = platform::CurrentHost();
  uint32_t old_size = 0;
  // Asked through the old handle, before anything is written through it: this is the size the
  // handle believes in, and the copy starts there.
  platform::IoResult result = host.Size(file.Handle, &old_size);
  if (result != platform::kOk) Die(file, result, "size");

  SharedFile fresh;
  g_last_io_result = OpenSharedFile(fresh, file.Path.c_str());
  // Nothing was opened, so there is nothing to close. The code stays in g_last_io_result for the
  // caller.
  if (g_last_io_result != 0) return;

  uint32_t new_size = SizeOrDie(fresh);
  // Compared as signed numbers, like the positions of ReadAt and WriteAt. An equal or smaller new
  // size copies nothing.
  int32_t old_end = static_cast<int32_t>(old_size);
  int32_t new_end = static_cast<int32_t>(new_size);
  if (new_end > old_end) {
    // The tail goes over in blocks of at most the platform's tail block
    // (a 16-bit count), through one buffer that is freed before this call
    // returns.
    uint32_t tail = new_size - old_size;
    const uint32_t most = platform::kTailBlockBytes;
    uint32_t block = tail < most ? tail : most;
    // The nothrow form yields null on failure, which becomes a run-time error report and not a C++
    // exception.
    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[block]);
    if (!buffer) platform::RuntimeError(platform::kHeapOverflow,
                                        "heap allocation", "");
    uint32_t done = 0;
    // Old size 30 and new size 70 give a tail of 40, copied in one step at position 30. A tail one
    // byte longer than a block takes a full block and then a step of 1.
    while (done < tail) {
      uint32_t left = tail - done;
      uint16_t count = static_cast<uint16_t>(left < block ? left : block);
      int32_t at = static_cast<int32_t>(old_size + done);
      // Read through the fresh handle, which sees the tail, and written to the same place through
      // the old one. Both calls end the process on failure, so a gap cannot be left behind.
      ReadAt(fresh, buffer.get(), at, count);
      WriteAt(file, buffer.get(), at, count);
      done += count;
    }
  }
  // The result is 0 here, from the reopen or from the last WriteAt. CloseOrDie does not store its
  // code there, so TransferAt finds 0 and makes its second attempt.
  if (g_last_io_result == 0) CloseOrDie(fresh);
}

void ReportFileError(const SharedFile& file, FileOperation operation,
                     uint16_t code) {
  const char* word = "READ";
  switch (operation) {
    case FileOperation::kLock:
      word = "LOCK";
      break;
    case FileOperation::kUnlock:
      word = "UNLOCK";
      break;
    case FileOperation::kRead:
      word = "READ";
      break;
    case FileOperation::kWrite:
      word = "WRITE";
      break;
  }
  const platform::Text<255> name = FileNameOf(file);
  platform::Text<255> line(word);
  line.Append(" Error ");
  line.AppendDecimal(code);
  line.Append(" on file ");
  // A control byte of the stored path (an escape sequence in DataPath)
  // is shown as '?', never sent to the screen.
  for (size_t i = 0; i < name.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(name.c_str()[i]);
    line.Append(c < 0x20 || c == 0x7F ? '?' : static_cast<char>(c));
  }
  platform::CurrentHost().ExplainFailure(name.c_str(), code, nullptr);
  platform::ConsoleWriteLine(line.view());
  if (operation == FileOperation::kRead ||
      operation == FileOperation::kWrite) {
    platform::ExitProgram(2);
  }
}

platform::Text<255> FileNameOf(const SharedFile& file) {
  // Up to the first zero byte of the stored path.
  return platform::Text<255>(file.Path.c_str());
}

void SeekOrDie(SharedFile& file, int32_t position) {
  if (!file.IsOpen) Die(file, platform::kFileNotOpen, "seek");
  uint32_t new_position = 0;
  platform::IoResult result = platform::CurrentHost().Seek(
      file.Handle, position, platform::SeekFrom::kStart, &new_position);
  if (result != platform::kOk) Die(file, result, "seek");
}

uint32_t SizeOrDie(SharedFile& file) {
  if (!file.IsOpen) Die(file, platform::kFileNotOpen, "size");
  uint32_t size = 0;
  platform::IoResult result = platform::CurrentHost().Size(file.Handle,
                                                           &size);
  if (result != platform::kOk) Die(file, result, "size");
  return size;
}

// Fewer bytes than asked, even none at the end of the file, are a normal result here.
// ReadExactOrDie turns them into error 100.
uint16_t ReadOrDie(SharedFile& file, void* buffer, uint16_t count) {
  if (!file.IsOpen) Die(file, platform::kFileNotOpen, "read");
  uint16_t transferred = 0;
  platform::IoResult result = PlainTransfer(file, Direction::kRead, buffer,
                                            nullptr, count, &transferred);
  if (result != platform::kOk) Die(file, result, "read");
  return transferred;
}

void ReadExactOrDie(SharedFile& file, void* buffer, uint16_t count) {
  if (ReadOrDie(file, buffer, count) < count) {
    Die(file, platform::kShortRead, "read");
  }
}

// Unlike WriteAt, a count of 0 is passed on to the host and cuts the file. The final comparison
// accepts it, as 0 is not less than 0.
void WriteExactOrDie(SharedFile& file, const void* buffer, uint16_t count) {
  if (!file.IsOpen) Die(file, platform::kFileNotOpen, "write");
  uint16_t transferred = 0;
  platform::IoResult result = PlainTransfer(file, Direction::kWrite, nullptr,
                                            buffer, count, &transferred);
  if (result != platform::kOk) Die(file, result, "write");
  if (transferred < count) Die(file, platform::kShortWrite, "write");
}

void CloseOrDie(SharedFile& file) {
  platform::IoResult result = CloseSharedFile(file);
  if (result != platform::kOk) Die(file, result, "close");
}

}  // namespace sharedio
