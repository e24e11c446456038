// The search of the system log for its last entry of one action.
//
// The last match in file order is the first one met from the end, so the
// search reads blocks from the end backwards and stops at the first
// match. A record that does not match is only looked at, never decoded.
#include "syslog/logon_scan.h"

#include <cstddef>

#include "sharedio/shared_file.h"

namespace syslogdb {
namespace {

constexpr size_t kBlockBytes =
    static_cast<size_t>(platform::kScanTransferRecords) * kSysLogRecordSize;
static_assert(kBlockBytes <= 0xFFFF, "a transfer has a 16-bit count");

// The one transfer buffer, in static storage.
uint8_t block[kBlockBytes];

uint32_t RecordOffset(int32_t index) {
  return static_cast<uint32_t>(kSysLogHeaderSize) +
         static_cast<uint32_t>(kSysLogRecordSize) *
             static_cast<uint32_t>(index);
}

// A text field is empty after trimming only when it is all blanks. Four
// bytes are compared at a time: a field of blanks is read whole.
bool HasText(const uint8_t* bytes, size_t length) {
  size_t i = 0;
  for (; i + 4 <= length; i += 4) {
    const uint32_t four = static_cast<uint32_t>(bytes[i]) |
                          static_cast<uint32_t>(bytes[i + 1]) << 8 |
                          static_cast<uint32_t>(bytes[i + 2]) << 16 |
                          static_cast<uint32_t>(bytes[i + 3]) << 24;
    if (four != 0x20202020u) return true;
  }
  for (; i < length; ++i) {
    if (bytes[i] != ' ') return true;
  }
  return false;
}

// The look at the count and the length that ReadSysLogEntry takes before
// a record: when they disagree, a second look under the header lock.
void CheckCountAndLength(SysLog& log) {
  const int32_t count = log.RecordCount();
  const uint32_t length = sharedio::SizeOrDie(log.File);
  if (length != RecordOffset(count) && log.LockHeader()) log.UnlockHeader();
}

// Searches the records first to end - 1 from the last backwards, one
// transfer of at most platform::kScanTransferRecords records at a time.
bool SearchBlock(SysLog& log, int32_t first, int32_t end, char action,
                 SysLogEntry& entry) {
  while (end > first) {
    const int32_t start = end - first > platform::kScanTransferRecords
                              ? end - platform::kScanTransferRecords
                              : first;
    sharedio::SeekOrDie(log.File, static_cast<int32_t>(RecordOffset(start)));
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
  CheckCountAndLength(log);
  const int32_t held = RecordsHeld(sharedio::SizeOrDie(log.File));
  int32_t end = count < held ? count : held;  // one past those to look at
  int32_t length = kScanFirstBlockRecords;
  bool looked = true;  // the look before the first block is taken
  while (end > 0) {
    const int32_t first = end > length ? end - length : 0;
    length = length * 2 < platform::kScanBlockRecords
                 ? length * 2
                 : platform::kScanBlockRecords;
    if (!looked) CheckCountAndLength(log);
    looked = false;
    if (SearchBlock(log, first, end, action, entry)) return true;
    end = first;
  }
  return false;
}

}  // namespace syslogdb
