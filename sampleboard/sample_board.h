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
  std::string name;  // at most 25 characters are stored
  uint8_t call_year = 95;  // BbsDate bytes
  uint8_t call_month = 6;
  uint8_t call_day = 14;
  uint8_t call_hour = 9;
  uint8_t call_minute = 5;
};

// One system-log record, field by field, as text; each field is laid
// into its fixed width (left-aligned and blank-filled for the character
// fields, right-aligned for NODE) and cut when longer.
struct SysLogFields {
  char deletion_flag = ' ';
  std::string prog_id = "SLBBS";
  std::string user;
  std::string node = "1";
  std::string date = "19950614";  // YYYYMMDD
  std::string time = "09:05";
  char action = 'O';
  std::string msg;
};

using SysLogRecordBytes = std::array<uint8_t, 128>;
SysLogRecordBytes MakeSysLogRecord(const SysLogFields& fields);

struct BoardSpec {
  int16_t node_number = 1;
  int16_t node_count = 2;
  int16_t config_version = 200;
  std::string data_path;  // DataPath as stored, DOS form ("" = current)
  int32_t caller_user_number = 1;
  uint8_t day_first_dates = 0;
  uint8_t wait_method = 1;
  uint16_t user_record_size = 256;  // at least 82
  std::vector<SampleUser> users;
  bool write_alias = true;
  bool write_nodes = true;  // NODES.SL2 with node_count + 1 records
  bool write_syslog = true;
  std::vector<SysLogRecordBytes> syslog_records;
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
