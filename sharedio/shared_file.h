// Shared files of the board: positioned reads and writes that retry
// through other nodes' locks, the size refresh, and the file-error line.
#ifndef SHAREDIO_SHARED_FILE_H_
#define SHAREDIO_SHARED_FILE_H_

#include <cstdint>

#include "platform/host.h"
#include "platform/text.h"

namespace sharedio {

// An open file of the board as this layer uses it: positions are byte
// offsets, counts byte counts.
struct SharedFile {
  platform::Handle Handle = platform::kNoHandle;
  bool IsOpen = false;
  platform::Text<79> Path;  // as opened, for messages and reopening
};

// The process-wide open-mode byte for every existing data file of the
// board (read/write, deny none once the board layer has set it).
constexpr uint8_t kBoardOpenMode = 0x42;
uint8_t FileOpenMode();
void SetFileOpenMode(uint8_t mode);

// The layer's last result code (0 success, a DOS code, 100, 101, 103),
// a signed 16-bit number as every IoResult is.
platform::IoResult LastIoResult();
void SetLastIoResult(platform::IoResult code);

enum class FileOperation { kLock, kUnlock, kRead, kWrite };

// Opens an existing file with FileOpenMode; keeps the path. Returns the
// DOS code; the file is open only on 0. LastIoResult is not touched.
platform::IoResult OpenSharedFile(SharedFile& file, const char* path);
// Closes the file if open and marks it closed; returns the DOS code
// (103 when it was not open).
platform::IoResult CloseSharedFile(SharedFile& file);

// Reads count bytes at position into buffer, retrying 5 and 33 up to 121
// attempts with 9-tick waits and refreshing the size once after a short
// first attempt. Returns only on success (LastIoResult 0); otherwise
// prints the READ error line and ends the process with exit code 2.
// A count of 0 transfers nothing; a file that is not open is 103.
void ReadAt(SharedFile& file, void* buffer, int32_t position,
            uint16_t count);
// The same for a write (a short write is 101 and not retried; a count
// of 0 does not cut the file).
void WriteAt(SharedFile& file, const void* buffer, int32_t position,
             uint16_t count);

// Brings the handle's view of the file up to the size that a freshly
// opened handle sees, copying the tail through this handle. Leaves its
// outcome in LastIoResult.
void RefreshFileSize(SharedFile& file);

// Prints "<OP> Error <code> on file <path>"; for kRead and kWrite ends
// the process with exit code 2.
void ReportFileError(const SharedFile& file, FileOperation operation,
                     uint16_t code);

platform::Text<255> FileNameOf(const SharedFile& file);

// Plain operations for the steps that have no error test of their own:
// a failure ends the process with the run-time error report naming the
// operation and the file. Only another node's lock on the range of a
// read or write (33) is waited through, as ReadAt does, up to 121
// attempts with 9-tick waits.
void SeekOrDie(SharedFile& file, int32_t position);
uint32_t SizeOrDie(SharedFile& file);
// Reads up to count bytes at the current position; returns how many.
uint16_t ReadOrDie(SharedFile& file, void* buffer, uint16_t count);
// Reads exactly count bytes (fewer is run-time error 100).
void ReadExactOrDie(SharedFile& file, void* buffer, uint16_t count);
// Writes exactly count bytes (fewer is run-time error 101); a count of
// 0 cuts the file at the current position, as the DOS write does.
void WriteExactOrDie(SharedFile& file, const void* buffer, uint16_t count);
void CloseOrDie(SharedFile& file);

}  // namespace sharedio

#endif  // SHAREDIO_SHARED_FILE_H_
