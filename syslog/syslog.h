// SYSLOG.DBF, the board's dBase III system log: its fixed layout and the
// reader that opens, counts and decodes it.
#ifndef SYSLOG_SYSLOG_H_
#define SYSLOG_SYSLOG_H_

#include <cstddef>
#include <cstdint>

#include "bbsfiles/text_helpers.h"
#include "layout/board_files.h"
#include "platform/text.h"
#include "sharedio/shared_file.h"

namespace syslogdb {

using layout::kSysLogHeaderSize;
using layout::kSysLogRecordSize;

// The header this system writes when it creates the file: no records.
extern const uint8_t SysLogHeaderTemplate[kSysLogHeaderSize];

// Positions within a 128-byte record (byte 0 is the deletion flag).
using layout::kActionPos;
using layout::kMsgLen;
using layout::kMsgPos;
using layout::kProgIdLen;
using layout::kUserLen;
using layout::kUserPos;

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
  // The look at the count and the length taken before records are read:
  // when they disagree, a second look under the header lock.
  void CheckCountAndLength();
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
