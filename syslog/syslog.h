// SYSLOG.DBF, the board's dBase III system log: its fixed layout and the
// reader that opens, counts and decodes it.
#ifndef SYSLOG_SYSLOG_H_
#define SYSLOG_SYSLOG_H_

#include <cstddef>
#include <cstdint>

#include "bbsfiles/text_helpers.h"
#include "platform/text.h"
#include "sharedio/shared_file.h"

namespace syslogdb {

constexpr size_t kSysLogHeaderSize = 385;
constexpr size_t kSysLogRecordSize = 128;

// The header this system writes when it creates the file: no records.
extern const uint8_t SysLogHeaderTemplate[kSysLogHeaderSize];

// Positions within a 128-byte record (byte 0 is the deletion flag).
constexpr size_t kProgIdPos = 1, kProgIdLen = 8;
constexpr size_t kUserPos = 9, kUserLen = 25;
constexpr size_t kNodePos = 34, kNodeLen = 4;
constexpr size_t kYearPos = 38, kMonthPos = 42, kDayPos = 44;
constexpr size_t kHourPos = 46, kMinutePos = 49;
constexpr size_t kActionPos = 67;
constexpr size_t kMsgPos = 68, kMsgLen = 60;

struct SysLogEntry {
  platform::Text<kProgIdLen> ProgId;
  platform::Text<kUserLen> User;
  int16_t Node = 0;
  bbsfiles::BbsDate Date;
  uint8_t Hour = 0;
  uint8_t Minute = 0;
  char Action = '\0';
  platform::Text<kMsgLen> Msg;
};

struct SysLog {
  sharedio::SharedFile File;
  bool IsOpen = false;

  void Open();
  int32_t RecordCount();
  bool LockHeader();
  void UnlockHeader();
  void Close();
};

// The module's one log.
SysLog& TheSysLog();

bool OpenSysLog();
int32_t SysLogCount();
bool ReadSysLogEntry(int32_t index, SysLogEntry& entry);
void CloseSysLog();

// Decodes one 128-byte record.
void DecodeSysLogRecord(const uint8_t* record, SysLogEntry& entry);
// Reads a group of bytes as a whole signed decimal number after trimming
// blanks; anything else reads as 0.
int32_t ReadNumber(const uint8_t* bytes, size_t length);

}  // namespace syslogdb

#endif  // SYSLOG_SYSLOG_H_
