// Record files with a 12-byte header, read through the retrying ReadAt.
#include "sharedio/record_file.h"

#include "layout/little_endian.h"

namespace sharedio {

void Init(SharedRecordFile& f) {
  f.File.Handle = platform::kNoHandle;
  f.File.IsOpen = false;
  f.IsOpen = false;
  f.RecordSize = 0;
  f.FirstRecordOffset = 0;
  for (uint8_t& byte : f.Header) byte = 0;
}

bool Open(SharedRecordFile& f) {
  f.IsOpen = false;
  platform::IoResult result = OpenSharedFile(f.File, f.File.Path.c_str());
  SetLastIoResult(static_cast<int16_t>(result));
  if (result != platform::kOk) {
    platform::CurrentHost().ExplainFailure(f.File.Path.c_str(), result,
                                           nullptr);
    return false;
  }
  f.IsOpen = true;
  ReadAt(f.File, f.Header, 0, static_cast<uint16_t>(kRecordHeaderSize));
  f.RecordSize = layout::Get16(f.Header + layout::kHeaderRecordSizeOffset);
  f.FirstRecordOffset = static_cast<int32_t>(
      layout::Get32(f.Header + layout::kHeaderFirstRecordOffset));
  return true;
}

int32_t RecordPos(const SharedRecordFile& f, int32_t n) {
  // Unsigned arithmetic wraps like the 32-bit sum it stands for.
  uint32_t pos = (static_cast<uint32_t>(n) - 1u) * f.RecordSize +
                 static_cast<uint32_t>(f.FirstRecordOffset);
  return static_cast<int32_t>(pos);
}

void ReadRecord(SharedRecordFile& f, int32_t n, void* buffer,
                size_t capacity) {
  uint16_t count = f.RecordSize;
  if (capacity < count) count = static_cast<uint16_t>(capacity);
  ReadAt(f.File, buffer, RecordPos(f, n), count);
}

void Close(SharedRecordFile& f) {
  if (!f.IsOpen) return;
  CloseSharedFile(f.File);
  f.IsOpen = false;
}

}  // namespace sharedio
