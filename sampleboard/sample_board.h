// Builds the files of a complete, valid board, for the demo and as the
// tests' fixtures.
#ifndef SAMPLEBOARD_SAMPLE_BOARD_H_
#define SAMPLEBOARD_SAMPLE_BOARD_H_

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace sampleboard {

struct SampleUser {
  std::string Name;  // at most 25 characters are stored
  uint8_t CallYear = 95;  // BbsDate bytes
  uint8_t CallMonth = 6;
  uint8_t CallDay = 14;
  uint8_t CallHour = 9;
  uint8_t CallMinute = 5;
};

// One system-log record, field by field, as text; each field is laid
// into its fixed width (left-aligned and blank-filled for the character
// fields, right-aligned for NODE) and cut when longer.
struct SysLogFields {
  char DeletionFlag = ' ';
  std::string ProgId = "SLBBS";
  std::string User;
  std::string Node = "1";
  std::string Date = "19950614";  // YYYYMMDD
  std::string Time = "09:05";
  char Action = 'O';
  std::string Msg;
};

using SysLogRecordBytes = std::array<uint8_t, 128>;
SysLogRecordBytes MakeSysLogRecord(const SysLogFields& fields);

struct BoardSpec {
  int16_t NodeNumber = 1;
  int16_t NodeCount = 2;
  int16_t ConfigVersion = 200;
  std::string DataPath;  // DataPath as stored, DOS form ("" = current)
  int32_t CallerUserNumber = 1;
  uint8_t DayFirstDates = 0;
  uint8_t WaitMethod = 1;
  uint16_t UserRecordSize = 256;  // at least 82
  std::vector<SampleUser> Users;
  bool WriteAlias = true;
  bool WriteNodes = true;  // NODES.SL2 with NodeCount + 1 records
  bool WriteSysLog = true;
  std::vector<SysLogRecordBytes> SysLogRecords;
};

// The demo board: two nodes, a few users, a system log with a logon note.
BoardSpec DemoBoard();

std::vector<uint8_t> ConfigFileBytes(const BoardSpec& spec);  // 6858 bytes
std::vector<uint8_t> NodeFileBytes(const BoardSpec& spec);
std::vector<uint8_t> UserFileBytes(const BoardSpec& spec);
std::vector<uint8_t> AliasFileBytes(const BoardSpec& spec);
std::vector<uint8_t> SysLogFileBytes(
    const std::vector<SysLogRecordBytes>& records);
// The 385-byte dBase III header of a system log that counts `count`
// records, for a log written record by record.
std::vector<uint8_t> SysLogHeader(uint32_t count);

// Writes CONFIG.SL2 into board_dir and NODES.SL2, USER.SL2, ALIAS.SL2 and
// SYSLOG.DBF into data_dir (host paths; created when missing). Returns
// false when a file cannot be written.
bool WriteBoard(const std::string& board_dir, const std::string& data_dir,
                const BoardSpec& spec);

// Writes bytes to a host file; false on failure.
bool WriteFileBytes(const std::string& path,
                    const std::vector<uint8_t>& bytes);

}  // namespace sampleboard

#endif  // SAMPLEBOARD_SAMPLE_BOARD_H_
