#include "activitylog/test_board.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace activitylog_testing {

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string templ = std::string(base != nullptr && *base != '\0'
                                      ? base
                                      : "/tmp") +
                      "/stamp-test-XXXXXX";
  std::vector<char> buffer(templ.begin(), templ.end());
  buffer.push_back('\0');
  if (mkdtemp(buffer.data()) == nullptr) {
    std::perror("mkdtemp");
    std::abort();
  }
  path_ = buffer.data();
}

TempDir::~TempDir() {
  if (!previous_dir_.empty()) {
    if (chdir(previous_dir_.c_str()) != 0) std::perror("chdir");
  }
  std::error_code error;
  // A test may have left read-only files; removal needs the directory
  // writable only, which it is.
  std::filesystem::remove_all(path_, error);
}

std::string TempDir::File(const std::string& name) const {
  return path_ + "/" + name;
}

void TempDir::Enter() {
  if (previous_dir_.empty()) {
    std::error_code error;
    previous_dir_ = std::filesystem::current_path(error).string();
  }
  if (chdir(path_.c_str()) != 0) {
    std::perror("chdir");
    std::abort();
  }
}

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
  return sampleboard::WriteBoard(dir, dir, spec);
}

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

bool FileExists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

bool WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

bool SetSysLogCount(const std::string& path, uint32_t count) {
  std::string bytes = ReadBytes(path);
  if (bytes.size() < 8) return false;
  for (int i = 0; i < 4; ++i) {
    bytes[static_cast<size_t>(4 + i)] =
        static_cast<char>((count >> (8 * i)) & 0xFF);
  }
  return WriteBytes(path, bytes);
}

bool MakeReadOnly(const std::string& path) {
  return chmod(path.c_str(), 0444) == 0;
}

}  // namespace activitylog_testing
