// Test support: boards in temporary directories, and file bytes.
#ifndef ACTIVITYLOG_TEST_BOARD_H_
#define ACTIVITYLOG_TEST_BOARD_H_

#include <cstdint>
#include <string>
#include <vector>

#include "sampleboard/sample_board.h"

namespace activitylog_testing {

// A fresh temporary directory, removed with everything in it at the end.
// Enter() makes it the current directory until the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const;
  void Enter();

 private:
  std::string path_;
  std::string previous_dir_;
};

// A two-node board whose caller is record 1, "Test User", who called on
// 14 June 1995 at 9:05; the system log holds one logon note per entry of
// notes (none when empty).
sampleboard::BoardSpec TestBoard(const std::vector<std::string>& notes);

// A system-log record of a logon ("O") by user with that message.
sampleboard::SysLogRecordBytes LogonRecord(const std::string& user,
                                           const std::string& msg,
                                           char action = 'O');

// Writes the board with all its files in dir; false on failure.
bool WriteBoardIn(const std::string& dir, const sampleboard::BoardSpec& spec);

// The record count at bytes 4-7 of a SYSLOG.DBF is set to count.
bool SetSysLogCount(const std::string& path, uint32_t count);

// The bytes of a file ("" when it cannot be read), and whether it exists.
std::string ReadBytes(const std::string& path);
bool FileExists(const std::string& path);
bool WriteBytes(const std::string& path, const std::string& bytes);
// Clears every write permission bit of the file.
bool MakeReadOnly(const std::string& path);

}  // namespace activitylog_testing

#endif  // ACTIVITYLOG_TEST_BOARD_H_
