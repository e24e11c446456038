// SYSLOG.DBF: the fixed header this system writes, and the reader that
// opens, counts and decodes the log.
#include "syslog/syslog.h"

#include "bbsfiles/config.h"
#include "layout/little_endian.h"
#include "platform/process.h"
#include "platform/waits.h"
#include "sharedio/region_lock.h"

namespace syslogdb {

const uint8_t SysLogHeaderTemplate[kSysLogHeaderSize] = {
    // Version 3, last update 95-04-06, no records, header 385 bytes,
    // records 128 bytes, 20 reserved bytes.
    3, 95, 4, 6, 0, 0, 0, 0, 129, 1, 128, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    // PROGID: type C, offset 1, length 8.
    'P', 'R', 'O', 'G', 'I', 'D', 0, 0, 0, 0, 0, 'C',
    1, 0, 0, 0, 8, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    // USER: type C, offset 9, length 25.
    'U', 'S', 'E', 'R', 0, 0, 0, 0, 0, 0, 0, 'C',
    9, 0, 0, 0, 25, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    // NODE: type N, offset 34, length 4.
    'N', 'O', 'D', 'E', 0, 0, 0, 0, 0, 0, 0, 'N',
    34, 0, 0, 0, 4, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    // DATE: type D, offset 38, length 8.
    'D', 'A', 'T', 'E', 0, 0, 0, 0, 0, 0, 0, 'D',
    38, 0, 0, 0, 8, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    // TIME: type N, offset 46, length 5.
    'T', 'I', 'M', 'E', 0, 0, 0, 0, 0, 0, 0, 'N',
    46, 0, 0, 0, 5, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    // RESERVE1: type C, offset 51, length 4.
    'R', 'E', 'S', 'E', 'R', 'V', 'E', '1', 0, 0, 0, 'C',
    51, 0, 0, 0, 4, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    // RESERVE2: type C, offset 55, length 4.
    'R', 'E', 'S', 'E', 'R', 'V', 'E', '2', 0, 0, 0, 'C',
    55, 0, 0, 0, 4, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    // RESERVE3: type C, offset 59, length 4.
    'R', 'E', 'S', 'E', 'R', 'V', 'E', '3', 0, 0, 0, 'C',
    59, 0, 0, 0, 4, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    // RESERVE4: type C, offset 63, length 4.
    'R', 'E', 'S', 'E', 'R', 'V', 'E', '4', 0, 0, 0, 'C',
    63, 0, 0, 0, 4, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    // ACTION: type C, offset 67, length 1.
    'A', 'C', 'T', 'I', 'O', 'N', 0, 0, 0, 0, 0, 'C',
    67, 0, 0, 0, 1, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    // MSG: type C, offset 68, length 60.
    'M', 'S', 'G', 0, 0, 0, 0, 0, 0, 0, 0, 'C',
    68, 0, 0, 0, 60, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    // Terminator.
    13,
};

namespace {

SysLog g_syslog;

constexpr uint16_t kCountBytes = 4;

// The length of a settled file with that many records.
uint32_t SettledLength(int32_t count) {
  return layout::SysLogRecordOffset(count);
}

uint8_t Low8(int32_t value) {
  return static_cast<uint8_t>(static_cast<uint32_t>(value) & 0xFFu);
}

int16_t Low16(int32_t value) {
  return static_cast<int16_t>(
      static_cast<uint16_t>(static_cast<uint32_t>(value) & 0xFFFFu));
}

// A field as text, with the blanks on both sides removed.
template <size_t N>
void TakeTrimmed(platform::Text<N>& text, const uint8_t* bytes) {
  text.Assign(bytes, N);
  bbsfiles::TrimSpaces(text);
}

// Where a file of that name goes: the path up to its last backslash,
// slash or colon (empty for the current directory).
platform::Text<79> DirectoryOf(const platform::Text<79>& path) {
  size_t end = path.size();
  while (end > 0 && !platform::EndsDirectory(path[end - 1])) --end;
  return platform::Text<79>(path.view().substr(0, end));
}

// Writes the header of a new log as a file without a name that the host
// names when it is whole, or, where the host cannot, under a temporary
// name in the log's directory that it then gives the log's name, unless
// another node has got there first; a file of that name is never
// replaced. Answers the host's code when no file could be made, else
// kOk. A failed write of the header ends the run, as the write of a new
// log's header does, with the temporary file removed first.
//
// A DOS before 3.0 has no temporary files (1) and no file sharing, so no
// other node can make the log meanwhile: there the log is made under its
// own name with the plain create.
platform::IoResult MakeSysLog(const platform::Text<79>& path) {
  platform::Host& host = platform::CurrentHost();
  // Where the host can, the file has no name at all until it is whole.
  const char* step = nullptr;
  platform::IoResult result = host.CreateWhole(
      path.c_str(), SysLogHeaderTemplate,
      static_cast<uint16_t>(kSysLogHeaderSize), &step);
  if (result == platform::kOk || result == platform::kFileExists) {
    return platform::kOk;
  }
  if (result != platform::kInvalidFunction) {
    if (step == nullptr) return result;
    platform::RuntimeError(result, step, path.c_str());
  }
  platform::Text<79> temporary;
  platform::Handle handle = platform::kNoHandle;
  result = host.CreateTemporary(DirectoryOf(path).c_str(), &temporary,
                                &handle);
  const bool in_place = result == platform::kInvalidFunction;
  if (in_place) {
    temporary = path;
    result = host.Create(path.c_str(), &handle);
  }
  if (result != platform::kOk) return result;
  uint16_t written = 0;
  result =
      host.Write(handle, SysLogHeaderTemplate,
                 static_cast<uint16_t>(kSysLogHeaderSize), &written);
  if (result == platform::kOk && written < kSysLogHeaderSize) {
    result = platform::kShortWrite;
  }
  const platform::IoResult closed = host.Close(handle);
  const char* failed = result != platform::kOk ? "write" : "close";
  if (result == platform::kOk) result = closed;
  if (result != platform::kOk) {
    host.Delete(temporary.c_str());
    platform::RuntimeError(result, failed, path.c_str());
  }
  if (in_place) return platform::kOk;
  if (host.Rename(temporary.c_str(), path.c_str()) != platform::kOk) {
    // Lost the race (the name is taken), or the rename failed: this
    // node's file goes, and a log under the name is opened all the same.
    host.Delete(temporary.c_str());
  }
  return platform::kOk;
}

// Another node's hold on the file, or a file that another node gave the
// name to between the look and the open (a sharing violation, as the
// POSIX host answers then): both pass, and the open is tried again, as
// the shared-file layer retries a transfer, 121 times with 9-tick waits.
constexpr int kOpenAttempts = 121;
constexpr int16_t kOpenRetryTicks = 9;

platform::IoResult OpenThroughHolds(sharedio::SharedFile& file,
                                    const char* path) {
  platform::IoResult result = platform::kOk;
  for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
    result = sharedio::OpenSharedFile(file, path);
    if (result != platform::kSharingViolation &&
        result != platform::kLockViolation) {
      break;
    }
    platform::WaitTicks(kOpenRetryTicks);
  }
  return result;
}

}  // namespace

void SysLog::Open() {
  IsOpen = false;
  platform::Text<79> path = bbsfiles::DataPath();
  path.Append("SYSLOG.DBF");
  platform::IoResult result = OpenThroughHolds(File, path.c_str());
  if (result == platform::kOk) {
    IsOpen = true;
    return;
  }
  // The scan is skipped without a message; the diagnostics say why.
  platform::Host& host = platform::CurrentHost();
  if (result != platform::kFileNotFound) {
    host.ExplainFailure(path.c_str(), result, nullptr);
    return;
  }
  // None there: the new log appears whole under its name or not at all.
  // Whether this node's file or another node's won the name, the one
  // that holds it is opened.
  result = MakeSysLog(path);
  if (result == platform::kOk) {
    result = OpenThroughHolds(File, path.c_str());
    if (result == platform::kOk) {
      IsOpen = true;
      return;
    }
  }
  host.ExplainFailure(path.c_str(), result, "it could not be created");
}

int32_t SysLog::RecordCount() {
  uint8_t bytes[kCountBytes];
  sharedio::SeekOrDie(File, static_cast<int32_t>(layout::kSysLogCountOffset));
  sharedio::ReadExactOrDie(File, bytes, kCountBytes);
  return static_cast<int32_t>(layout::Get32(bytes));
}

void SysLog::CheckCountAndLength() {
  const int32_t count = RecordCount();
  const uint32_t length = sharedio::SizeOrDie(File);
  // Another node may be appending: look again under the header lock.
  if (length != SettledLength(count) && LockHeader()) UnlockHeader();
}

bool SysLog::LockHeader() {
  if (bbsfiles::NodeCount() <= 1) return true;
  if (sharedio::LockRegion(File.Handle, 0,
                           static_cast<uint32_t>(kSysLogHeaderSize)) != 0) {
    return false;
  }
  int32_t count = RecordCount();
  if (sharedio::SizeOrDie(File) != SettledLength(count)) {
    sharedio::RefreshFileSize(File);
  }
  return true;
}

void SysLog::UnlockHeader() {
  if (bbsfiles::NodeCount() > 1) {
    sharedio::UnlockRegion(File.Handle, 0,
                           static_cast<uint32_t>(kSysLogHeaderSize));
  }
}

void SysLog::Close() {
  if (IsOpen) sharedio::CloseOrDie(File);
  IsOpen = false;
}

SysLog& TheSysLog() { return g_syslog; }

bool OpenSysLog() {
  g_syslog.Open();
  return g_syslog.IsOpen;
}

int32_t SysLogCount() { return g_syslog.IsOpen ? g_syslog.RecordCount() : 0; }

bool ReadSysLogEntry(int32_t index, SysLogEntry& entry) {
  entry = SysLogEntry();
  g_syslog.CheckCountAndLength();
  uint8_t record[kSysLogRecordSize];
  const uint32_t offset = layout::SysLogRecordOffset(index);
  sharedio::SeekOrDie(g_syslog.File, static_cast<int32_t>(offset));
  uint16_t got = sharedio::ReadOrDie(
      g_syslog.File, record, static_cast<uint16_t>(kSysLogRecordSize));
  if (got < kSysLogRecordSize) return false;
  DecodeSysLogRecord(record, entry);
  return true;
}

void CloseSysLog() { g_syslog.Close(); }

void DecodeSysLogRecord(const uint8_t* record, SysLogEntry& entry) {
  using namespace layout;  // the positions of the record's fields
  TakeTrimmed(entry.ProgId, record + kProgIdPos);
  TakeTrimmed(entry.User, record + kUserPos);
  entry.Node = Low16(ReadNumber(record + kNodePos, kNodeLen));
  int16_t year = Low16(ReadNumber(record + kYearPos, kYearLen));
  entry.Date.Year = Low8(year >= 2000 ? year - 2000 : year - 1900);
  entry.Date.Month = Low8(ReadNumber(record + kMonthPos, kMonthLen));
  entry.Date.Day = Low8(ReadNumber(record + kDayPos, kDayLen));
  entry.Hour = Low8(ReadNumber(record + kHourPos, kHourLen));
  entry.Minute = Low8(ReadNumber(record + kMinutePos, kMinuteLen));
  entry.Action = static_cast<char>(record[kActionPos]);
  TakeTrimmed(entry.Msg, record + kMsgPos);
}

int32_t ReadNumber(const uint8_t* bytes, size_t length) {
  platform::Text<255> text;
  text.Assign(bytes, length);
  bbsfiles::TrimSpaces(text);
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  if (i == text.size()) return 0;  // no digits at all
  int64_t value = 0;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (c < '0' || c > '9') return 0;
    value = value * 10 + (c - '0');
    // Beyond the 32-bit range the number does not read.
    if (value > int64_t{2147483648}) return 0;
  }
  if (negative) value = -value;
  if (value > INT32_MAX) return 0;
  return static_cast<int32_t>(value);
}

}  // namespace syslogdb
