// The search of the system log for its last entry of one action: from the
// end backwards, in large blocks, with the result of a record-by-record
// scan from the start.
#ifndef SYSLOG_LOGON_SCAN_H_
#define SYSLOG_LOGON_SCAN_H_

#include <cstdint>

#include "syslog/syslog.h"

namespace syslogdb {

// Records read with one transfer. The first block from the end is small,
// since the last logon is mostly among the last few records; each block
// after it is twice as long, up to 511 records (65408 bytes, the most
// that a 16-bit count of whole records holds).
constexpr int16_t kScanFirstBlockRecords = 32;
constexpr int16_t kScanBlockRecords = 511;

// Among the records 0 to count - 1 of the open log (none when count is 0
// or negative), finds the last one whose User and Msg are not empty and
// whose Action is `action`, decodes it into entry and returns true; false,
// with entry all zero, when there is none.
//
// The answer is the one that ReadSysLogEntry for every index from 0 to
// count - 1, keeping the last match, would give: a record beyond the data
// does not match, and before each block the count and the file length
// are checked as ReadSysLogEntry checks them before each record (under
// the header lock on a multi-node board when they disagree). Errors end
// the process as they do there.
bool FindLastEntry(int16_t count, char action, SysLogEntry& entry);

// Whether a 128-byte record decodes into an entry with that Action, a
// User and a Msg; nothing is decoded.
bool RecordMatches(const uint8_t* record, char action);

}  // namespace syslogdb

#endif  // SYSLOG_LOGON_SCAN_H_
