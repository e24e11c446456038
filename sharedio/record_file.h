// Record files with a 12-byte header: record size at bytes 2-3, offset of
// record 1 at bytes 4-7; records are numbered from 1.
#ifndef SHAREDIO_RECORD_FILE_H_
#define SHAREDIO_RECORD_FILE_H_

#include <cstddef>
#include <cstdint>

#include "layout/board_files.h"
#include "sharedio/shared_file.h"

namespace sharedio {

using layout::kRecordHeaderSize;

struct SharedRecordFile {
  SharedFile File;  // File.Path is set by the owner before Open
  bool IsOpen = false;
  uint16_t RecordSize = 0;
  int32_t FirstRecordOffset = 0;
  uint8_t Header[kRecordHeaderSize] = {};
};

// Puts the object into its closed state (the path is kept).
void Init(SharedRecordFile& f);
// Opens File.Path with FileOpenMode (the result goes to LastIoResult) and
// reads the header; false when the open failed.
bool Open(SharedRecordFile& f);
// Where record n starts: (n - 1) * RecordSize + FirstRecordOffset, the
// offset taken as unsigned. False (and *position 0) when that lies
// outside the 32-bit positions, below 0 or at 4 GiB or more.
bool RecordPos(const SharedRecordFile& f, int32_t n, int32_t* position);
// Reads record n into buffer: RecordSize bytes, or only the first
// capacity bytes of the record when it is longer. A record whose
// position does not fit 32 bits is beyond the file: the READ error line
// with code 100 and exit code 2, as for a record past the end.
void ReadRecord(SharedRecordFile& f, int32_t n, void* buffer,
                size_t capacity);
// Closes the file when open; the result of the close is discarded.
void Close(SharedRecordFile& f);

}  // namespace sharedio

#endif  // SHAREDIO_RECORD_FILE_H_
