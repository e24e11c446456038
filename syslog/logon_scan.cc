// The search of the system log for its last entry of one action.
//
// The last match in file order is the first one met from the end, so the
// search reads blocks from the end backwards and stops at the first
// match. A record that does not match is only looked at, never decoded.
#include "syslog/logon_scan.h"

#include <cstddef>

#include "layout/little_endian.h"
#include "platform/platform_limits.h"
#include "sharedio/shared_file.h"

namespace syslogdb {
namespace {

constexpr size_t kBlockBytes =
    static_cast<size_t>(platform::kScanTransferRecords) * kSysLogRecordSize;
static_assert(kBlockBytes <= 0xFFFF, "a transfer has a 16-bit count");

// The one transfer buffer, in static storage; only the bytes that a
// read gave are looked at.
STAMP_FILLED_BEFORE_USE uint8_t block[kBlockBytes];

// A text field is empty after trimming only when it is all blanks. Four
// bytes are compared at a time: a field of blanks is read whole.
bool HasText(const uint8_t* bytes, size_t length) {
  size_t i = 0;
  for (; i + 4 <= length; i += 4) {
    if (layout::Get32(bytes + i) != 0x20202020u) return true;
  }
  for (; i < length; ++i) {
    if (bytes[i] != ' ') return true;
  }
  return false;
}

// Searches the records first to end - 1 from the last backwards, one
// transfer of at most platform::kScanTransferRecords records at a time.
bool SearchBlock(SysLog& log, int32_t first, int32_t end, char action,
                 SysLogEntry& entry) {
  while (end > first) {
    const int32_t start = end - first > platform::kScanTransferRecords
                              ? end - platform::kScanTransferRecords
                              : first;
    const uint32_t offset = layout::SysLogRecordOffset(start);
    sharedio::SeekOrDie(log.File, static_cast<int32_t>(offset));
    const uint16_t wanted =
        static_cast<uint16_t>(static_cast<size_t>(end - start) *
                              kSysLogRecordSize);
    const uint16_t got = sharedio::ReadOrDie(log.File, block, wanted);
    // A record that arrives short or not at all does not match.
    for (size_t i = got / kSysLogRecordSize; i-- > 0;) {
      const uint8_t* record = block + i * kSysLogRecordSize;
      if (RecordMatches(record, action)) {
        DecodeSysLogRecord(record, entry);
        return true;
      }
    }
    end = start;
  }
  return false;
}

}  // namespace

int32_t RecordsHeld(uint32_t length) {
  if (length < kSysLogHeaderSize) return 0;
  // At most 2^32 / 128 records: always within 32 signed bits.
  return static_cast<int32_t>((length - kSysLogHeaderSize) /
                              kSysLogRecordSize);
}

bool RecordMatches(const uint8_t* record, char action) {
  return static_cast<char>(record[kActionPos]) == action &&
         HasText(record + kUserPos, kUserLen) &&
         HasText(record + kMsgPos, kMsgLen);
}

bool FindLastEntry(int32_t count, char action, SysLogEntry& entry) {
  entry = SysLogEntry();
  if (count <= 0) return false;
  SysLog& log = TheSysLog();
  // The first look, then the records the file holds as the handle now
  // sees it: the search never starts beyond them.
  log.CheckCountAndLength();
  const int32_t held = RecordsHeld(sharedio::SizeOrDie(log.File));
  int32_t end = count < held ? count : held;  // one past those to look at
  int32_t length = kScanFirstBlockRecords;
  bool looked = true;  // the look before the first block is taken
  while (end > 0) {
    const int32_t first = end > length ? end - length : 0;
    length = length * 2 < platform::kScanBlockRecords
                 ? length * 2
                 : platform::kScanBlockRecords;
    if (!looked) log.CheckCountAndLength();
    looked = false;
    if (SearchBlock(log, first, end, action, entry)) return true;
    end = first;
  }
  return false;
}

}  // namespace syslogdb
