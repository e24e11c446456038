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
    static_cast<size_t>(kScanBlockRecords) * kSysLogRecordSize;

// The one block buffer, in static storage.
uint8_t block[kBlockBytes];

uint32_t RecordOffset(int32_t index) {
  return static_cast<uint32_t>(kSysLogHeaderSize) +
         static_cast<uint32_t>(kSysLogRecordSize) *
             static_cast<uint32_t>(index);
}

// A text field is empty after trimming only when it is all blanks.
bool HasText(const uint8_t* bytes, size_t length) {
  for (size_t i = 0; i < length; ++i) {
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

}  // namespace

bool RecordMatches(const uint8_t* record, char action) {
  return static_cast<char>(record[kActionPos]) == action &&
         HasText(record + kUserPos, kUserLen) &&
         HasText(record + kMsgPos, kMsgLen);
}

bool FindLastEntry(int16_t count, char action, SysLogEntry& entry) {
  entry = SysLogEntry();
  SysLog& log = TheSysLog();
  int32_t end = count;  // one past the records still to look at
  int32_t length = kScanFirstBlockRecords;
  while (end > 0) {
    const int32_t first = end > length ? end - length : 0;
    length = length * 2 < kScanBlockRecords ? length * 2 : kScanBlockRecords;
    CheckCountAndLength(log);
    sharedio::SeekOrDie(log.File, static_cast<int32_t>(RecordOffset(first)));
    const uint16_t wanted =
        static_cast<uint16_t>(static_cast<size_t>(end - first) *
                              kSysLogRecordSize);
    const uint16_t got = sharedio::ReadOrDie(log.File, block, wanted);
    // Records past the data arrive short or not at all: no match.
    for (size_t i = got / kSysLogRecordSize; i-- > 0;) {
      const uint8_t* record = block + i * kSysLogRecordSize;
      if (RecordMatches(record, action)) {
        DecodeSysLogRecord(record, entry);
        return true;
      }
    }
    end = first;
  }
  return false;
}

}  // namespace syslogdb
