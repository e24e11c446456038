/*
 * Builds the sample board that the tests change and write to disk, and patches the record count of
 * a system log that is already written.
 */
#include "activitylog/test_board.h"

#include "platform/testing/test_files.h"

namespace activitylog_testing {

sampleboard::SysLogRecordBytes LogonRecord(const std::string& user,
                                           const std::string& msg,
                                           char action) {
  sampleboard::SysLogFields fields;
  fields.user = user;
  fields.action = action;
  fields.msg = msg;
  return sampleboard::MakeSysLogRecord(fields);
}

sampleboard::BoardSpec TestBoard(const std::vector<std::string>& notes) {
  sampleboard::BoardSpec spec;
  spec.node_number = 1;
  spec.node_count = 2;
  spec.caller_user_number = 1;
  spec.users = {{"Test User", 95, 6, 14, 9, 5},
                {"Other Caller", 95, 6, 13, 22, 47}};
  for (const std::string& note : notes) {
    spec.syslog_records.push_back(LogonRecord("Test User", note));
  }
  return spec;
}

bool WriteBoardIn(const std::string& dir,
                  const sampleboard::BoardSpec& spec) {
  // The board files and the data files share one directory.
  return sampleboard::WriteBoard(dir, dir, spec);
}

bool SetSysLogCount(const std::string& path, uint32_t count) {
  test_files::Bytes bytes = test_files::ReadBytes(path);
  if (bytes.size() < 8) return false;
  // The count is stored low byte first, so 258 becomes 2, 1, 0, 0. Only these four bytes change,
  // which lets a test make the count disagree with the records that follow.
  for (int i = 0; i < 4; ++i) {
    bytes[static_cast<size_t>(4 + i)] =
        static_cast<uint8_t>((count >> (8 * i)) & 0xFF);
  }
  return test_files::WriteBytes(path, bytes);
}

}  // namespace activitylog_testing
