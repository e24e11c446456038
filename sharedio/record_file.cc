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
  SetLastIoResult(result);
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

bool RecordPos(const SharedRecordFile& f, int32_t n, int32_t* position) {
  // (n - 1) * RecordSize + FirstRecordOffset as the whole number it is,
  // reckoned in 32 bits without wrapping: the steps from record 1, then
  // their bytes, added to or taken from the offset of record 1.
  *position = 0;
  const uint32_t first = static_cast<uint32_t>(f.FirstRecordOffset);
  const bool forward = n >= 1;
  const uint32_t steps = forward ? static_cast<uint32_t>(n) - 1u
                                 : 1u - static_cast<uint32_t>(n);
  const uint32_t size = f.RecordSize;
  if (size != 0 && steps > 0xFFFFFFFFu / size) return false;
  const uint32_t bytes = steps * size;
  if (forward ? bytes > 0xFFFFFFFFu - first : bytes > first) return false;
  *position = static_cast<int32_t>(forward ? first + bytes : first - bytes);
  return true;
}

void ReadRecord(SharedRecordFile& f, int32_t n, void* buffer,
                size_t capacity) {
  uint16_t count = f.RecordSize;
  if (capacity < count) count = static_cast<uint16_t>(capacity);
  int32_t position = 0;
  if (!RecordPos(f, n, &position)) {
    // No file of the board reaches such a position: the record is
    // missing, as one past the end is, and the read fails as that one
    // does after its refresh.
    SetLastIoResult(platform::kShortRead);
    ReportFileError(f.File, FileOperation::kRead, platform::kShortRead);
  }
  ReadAt(f.File, buffer, position, count);
}

void Close(SharedRecordFile& f) {
  if (!f.IsOpen) return;
  CloseSharedFile(f.File);
  f.IsOpen = false;
}

}  // namespace sharedio
