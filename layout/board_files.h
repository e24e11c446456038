// The layouts of the board's files: where each field that this system
// reads or writes lies, and how wide it is. Numbers are little-endian
// (layout/little_endian.h); a string field is a length byte, then at
// most its width of characters. The other bytes of each file belong to
// the board and are carried unread.
#ifndef LAYOUT_BOARD_FILES_H_
#define LAYOUT_BOARD_FILES_H_

#include <cstddef>
#include <cstdint>

namespace layout {

// ---- CONFIG.SL2: one record of kConfigSize bytes ------------------------

constexpr size_t kConfigSize = 6858;
constexpr size_t kNodeNumberOffset = 57;        // signed 16-bit
constexpr size_t kNodeCountOffset = 59;         // signed 16-bit
constexpr size_t kConfigVersionOffset = 61;     // signed 16-bit
constexpr size_t kDataPathOffset = 155;         // string
constexpr size_t kDataPathChars = 46;
constexpr size_t kCallerUserNumberOffset = 616;  // signed 32-bit
constexpr size_t kDayFirstDatesOffset = 811;     // byte
constexpr size_t kWaitMethodOffset = 816;        // byte

// ---- NODES.SL2: records of kNodeRecordSize bytes from 0 -----------------

constexpr size_t kNodeRecordSize = 128;

// ---- Record files (USER.SL2, ALIAS.SL2): a header, records from 1 -------

constexpr size_t kRecordHeaderSize = 12;
constexpr size_t kHeaderRecordSizeOffset = 2;   // 16-bit
constexpr size_t kHeaderFirstRecordOffset = 4;  // 32-bit: where record 1 is

// A USER.SL2 record: the fields this system reads.
constexpr size_t kUserNameOffset = 17;  // string
constexpr size_t kUserNameChars = 25;
constexpr size_t kCallDateOffset = 77;  // year, month, day bytes
constexpr size_t kCallHourOffset = 80;
constexpr size_t kCallMinuteOffset = 81;
constexpr size_t kUserFieldsEnd = 82;  // one past the last of them

// ALIAS.SL2: the table after the header.
constexpr size_t kAliasTableOffset = kRecordHeaderSize;
constexpr size_t kAliasTableSize = 256;

// ---- SYSLOG.DBF: a dBase III table --------------------------------------

// The header: version, date, the record count, the header's and a
// record's lengths, then the field descriptors and a terminator.
constexpr size_t kSysLogHeaderSize = 385;
constexpr size_t kSysLogRecordSize = 128;
constexpr size_t kSysLogCountOffset = 4;           // 32-bit
constexpr size_t kSysLogHeaderLengthOffset = 8;    // 16-bit
constexpr size_t kSysLogRecordLengthOffset = 10;   // 16-bit
constexpr size_t kSysLogDescriptorsOffset = 32;
constexpr size_t kSysLogDescriptorSize = 32;
constexpr size_t kSysLogTerminatorOffset = 384;

// A field descriptor: the name, zero-filled, then the type letter, the
// field's offset in the record (32-bit) and its length.
constexpr size_t kDescriptorNameChars = 11;
constexpr size_t kDescriptorTypeOffset = 11;
constexpr size_t kDescriptorFieldOffset = 12;
constexpr size_t kDescriptorLengthOffset = 16;

// Positions within a record; byte 0 is the deletion flag.
constexpr size_t kProgIdPos = 1, kProgIdLen = 8;
constexpr size_t kUserPos = 9, kUserLen = 25;
constexpr size_t kNodePos = 34, kNodeLen = 4;
constexpr size_t kDatePos = 38, kDateLen = 8;  // YYYYMMDD
constexpr size_t kYearPos = 38, kYearLen = 4;
constexpr size_t kMonthPos = 42, kMonthLen = 2;
constexpr size_t kDayPos = 44, kDayLen = 2;
constexpr size_t kTimePos = 46, kTimeLen = 5;  // HH?MM
constexpr size_t kHourPos = 46, kHourLen = 2;
constexpr size_t kMinutePos = 49, kMinuteLen = 2;
constexpr size_t kActionPos = 67;
constexpr size_t kMsgPos = 68, kMsgLen = 60;

// The fields in the order of their descriptors.
struct SysLogField {
  const char* Name;
  char Type;  // 'C' character, 'N' numeric, 'D' date
  uint8_t Offset;
  uint8_t Length;
};
inline constexpr SysLogField kSysLogFields[] = {
    {"PROGID", 'C', kProgIdPos, kProgIdLen},
    {"USER", 'C', kUserPos, kUserLen},
    {"NODE", 'N', kNodePos, kNodeLen},
    {"DATE", 'D', kDatePos, kDateLen},
    {"TIME", 'N', kTimePos, kTimeLen},
    {"RESERVE1", 'C', 51, 4},
    {"RESERVE2", 'C', 55, 4},
    {"RESERVE3", 'C', 59, 4},
    {"RESERVE4", 'C', 63, 4},
    {"ACTION", 'C', kActionPos, 1},
    {"MSG", 'C', kMsgPos, kMsgLen},
};

// Where record `index` (from 0) starts, in 32-bit arithmetic that wraps
// like the 32-bit sum it stands for; a settled log of n records is
// SysLogRecordOffset(n) bytes long.
constexpr uint32_t SysLogRecordOffset(int32_t index) {
  return static_cast<uint32_t>(kSysLogHeaderSize) +
         static_cast<uint32_t>(kSysLogRecordSize) *
             static_cast<uint32_t>(index);
}

}  // namespace layout

#endif  // LAYOUT_BOARD_FILES_H_
