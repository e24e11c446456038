// Record files with a 12-byte header, read through the retrying ReadAt.
#include "sharedio/record_file.h"

namespace sharedio {
namespace {

uint16_t Word(const uint8_t* bytes) {
  return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
}

int32_t LongInt(const uint8_t* bytes) {
  uint32_t value = static_cast<uint32_t>(bytes[0]) |
                   static_cast<uint32_t>(bytes[1]) << 8 |
                   static_cast<uint32_t>(bytes[2]) << 16 |
                   static_cast<uint32_t>(bytes[3]) << 24;
  return static_cast<int32_t>(value);
}

}  // namespace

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
  f.RecordSize = Word(f.Header + 2);
  f.FirstRecordOffset = LongInt(f.Header + 4);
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
