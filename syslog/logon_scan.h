// The search of the system log for its last entry of one action: from the
// end backwards, in large blocks, with the result of a record-by-record
// scan from the start.
#ifndef SYSLOG_LOGON_SCAN_H_
#define SYSLOG_LOGON_SCAN_H_

#include <cstdint>

#include "platform/platform_limits.h"
#include "syslog/syslog.h"

namespace syslogdb {

// Records read with one transfer. The first block from the end is small,
// since the last logon is mostly among the last few records; each block
// after it is twice as long, up to the platform's block of
// platform::kScanBlockRecords records.
constexpr uint16_t kScanFirstBlockRecords =
    platform::kScanBlockRecords < 32 ? platform::kScanBlockRecords : 32;

// Among the records 0 to count - 1 of the open log (none when count is 0
// or negative) that the file holds, finds the last one whose User and Msg
// are not empty and whose Action is `action`, decodes it into entry and
// returns true; false, with entry all zero, when there is none.
//
// The records the file holds are the whole records within the length
// that the open handle shows after the first look at the count and the
// length (which, on a multi-node board, may have refreshed it under the
// header lock). So a damaged count far beyond the data costs nothing,
// and records appended after that look are not searched.
//
// The answer is the one that ReadSysLogEntry for every one of those
// indexes from 0 on, keeping the last match, would give: before each
// block the count and the file length are checked as ReadSysLogEntry
// checks them before each record (under the header lock on a multi-node
// board when they disagree), and a record that arrives short does not
// match. Errors end the process as they do there.
bool FindLastEntry(int32_t count, char action, SysLogEntry& entry);

// The whole records that a log file of `length` bytes holds after its
// header.
int32_t RecordsHeld(uint32_t length);

// Whether a 128-byte record decodes into an entry with that Action, a
// User and a Msg; nothing is decoded.
bool RecordMatches(const uint8_t* record, char action);

}  // namespace syslogdb

#endif  // SYSLOG_LOGON_SCAN_H_
