/*
 * Builds sample boards and puts them in the DOS model or on disk. TestBoard() makes a
 * specification, BoardFiles() turns one into a map from path to file bytes, and WriteBoard()
 * stores that map when the board directory belongs to the model, or else hands the job to
 * sampleboard::WriteBoard(). SetSysLogCount() patches a log that has already been written.
 */
#include "testing/test_board.h"

#include "testing/test_files.h"

namespace test_support {

sampleboard::SysLogRecordBytes LogonRecord(const std::string& user,
                                           const std::string& msg,
                                           char action) {
  sampleboard::SysLogFields fields;
  fields.User = user;
  fields.Action = action;
  fields.Msg = msg;
  return sampleboard::MakeSysLogRecord(fields);
}

sampleboard::BoardSpec TestBoard(const std::vector<std::string>& notes) {
  sampleboard::BoardSpec spec;
  spec.NodeNumber = 1;
  spec.NodeCount = 2;
  spec.CallerUserNumber = 1;
  spec.Users = {{"Test User", 95, 6, 14, 9, 5},
                {"Other Caller", 95, 6, 13, 22, 47}};
  for (const std::string& note : notes) {
    spec.SysLogRecords.push_back(LogonRecord("Test User", note));
  }
  return spec;
}

namespace {

std::string Join(const std::string& dir, const char* name) {
  // An empty dir gives the bare name, because a leading slash would make the path absolute and
  // InModel() would then place it on disk.
  if (dir.empty()) return name;
  if (dir.back() == '/' || dir.back() == '\\') return dir + name;
  return dir + "/" + name;
}

}  // namespace

std::map<std::string, Bytes> BoardFiles(
    const std::string& board_dir, const std::string& data_dir,
    const sampleboard::BoardSpec& spec) {
  std::map<std::string, Bytes> files;
  files[Join(board_dir, "CONFIG.SL2")] = sampleboard::ConfigFileBytes(spec);
  if (spec.WriteNodes) {
    files[Join(data_dir, "NODES.SL2")] = sampleboard::NodeFileBytes(spec);
  }
  files[Join(data_dir, "USER.SL2")] = sampleboard::UserFileBytes(spec);
  if (spec.WriteAlias) {
    files[Join(data_dir, "ALIAS.SL2")] = sampleboard::AliasFileBytes(spec);
  }
  if (spec.WriteSysLog) {
    files[Join(data_dir, "SYSLOG.DBF")] =
        sampleboard::SysLogFileBytes(spec.SysLogRecords);
  }
  return files;
}

bool WriteBoard(const std::string& board_dir, const std::string& data_dir,
                const sampleboard::BoardSpec& spec) {
  // The route depends on board_dir alone, so data_dir should be of the same kind, model or disk.
  if (!InModel(board_dir)) {
    return sampleboard::WriteBoard(board_dir, data_dir, spec);
  }
  if (!MakeDir(board_dir) || !MakeDir(data_dir)) {
    return false;
  }
  // The first failed write ends the loop; files written before it stay.
  for (const auto& [path, bytes] : BoardFiles(board_dir, data_dir, spec)) {
    if (!WriteBytes(path, bytes)) return false;
  }
  return true;
}

bool WriteBoardIn(const std::string& dir,
                  const sampleboard::BoardSpec& spec) {
  return test_support::WriteBoard(dir, dir, spec);
}

bool SetSysLogCount(const std::string& path, uint32_t count) {
  Bytes bytes = ReadBytes(path);
  if (bytes.size() < 8) return false;
  // The count is stored low byte first: 258 (0x0102) becomes 02 01 00 00 in bytes 4 to 7.
  for (int i = 0; i < 4; ++i) {
    bytes[static_cast<size_t>(4 + i)] =
        static_cast<uint8_t>((count >> (8 * i)) & 0xFF);
  }
  return WriteBytes(path, bytes);
}

}  // namespace test_support
