// Builds the files of a board byte by byte from a BoardSpec, with the
// layouts of layout/board_files.h. Its own tests hold those layouts to
// the bytes of each field, so that the readers' tests compare against
// files whose layout is checked apart from the readers.
#include "sampleboard/sample_board.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "layout/board_files.h"
#include "layout/little_endian.h"

namespace sampleboard {
namespace {

using namespace layout;  // the files' layouts

// The qualified call is needed: here a plain Put16 finds this function, which hides the one the
// using directive brings in. The offset is not checked, so the two bytes there must exist.
void Put16(std::vector<uint8_t>& bytes, size_t offset, uint16_t value) {
  layout::Put16(bytes.data() + offset, value);
}

void Put32(std::vector<uint8_t>& bytes, size_t offset, uint32_t value) {
  layout::Put32(bytes.data() + offset, value);
}

// A length byte and at most max_chars characters at offset.
void PutPrefixed(std::vector<uint8_t>& bytes, size_t offset,
                 const std::string& text, size_t max_chars) {
  // Longer text is cut without a word: 60 characters with room for 46 store length 46. The bytes
  // after a shorter text are not touched and stay zero in the buffers made here.
  size_t length = std::min(text.size(), max_chars);
  bytes[offset] = static_cast<uint8_t>(length);
  std::memcpy(bytes.data() + offset + 1, text.data(), length);
}

// The text left-aligned in width bytes, blank-filled, cut when longer.
void PutLeft(SysLogRecordBytes& record, size_t pos, size_t width,
             const std::string& text) {
  for (size_t i = 0; i < width; ++i) {
    record[pos + i] = i < text.size() ? static_cast<uint8_t>(text[i])
                                      : static_cast<uint8_t>(' ');
  }
}

// The text right-aligned in width bytes behind leading blanks; a longer
// text keeps its first width characters.
void PutRight(SysLogRecordBytes& record, size_t pos, size_t width,
              const std::string& text) {
  if (text.size() >= width) {
    PutLeft(record, pos, width, text);
    return;
  }
  // Cannot wrap, since texts of the full width or more have returned above. "12" in 4 columns has
  // pad 2, so column 2 takes text[0].
  size_t pad = width - text.size();
  for (size_t i = 0; i < width; ++i) {
    record[pos + i] = i < pad ? static_cast<uint8_t>(' ')
                              : static_cast<uint8_t>(text[i - pad]);
  }
}

// Makes each directory on the way, outermost first. For "data/deep" it makes "data" at the slash
// and "data/deep" at the end, which is why the loop runs one step past the last character. A
// leading slash finds partial empty and makes nothing.
bool MakeDirectories(const std::string& path) {
  if (path.empty()) return true;
  std::string partial;
  for (size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '/') {
      if (!partial.empty() && mkdir(partial.c_str(), 0777) != 0 &&
          errno != EEXIST) {
        return false;
      }
    }
    if (i < path.size()) partial.push_back(path[i]);
  }
  // mkdir also reports EEXIST for a plain file of that name, so the result is true only when the
  // path is a directory in the end.
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string Join(const std::string& dir, const char* name) {
  if (dir.empty()) return name;
  if (dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

}  // namespace

std::vector<uint8_t> SysLogHeader(uint32_t count) {
  std::vector<uint8_t> header(kSysLogHeaderSize, 0);
  header[0] = 3;
  header[1] = 95;
  header[2] = 4;
  header[3] = 6;
  Put32(header, kSysLogCountOffset, count);
  // The header length covers the 32 bytes at the start, eleven descriptors of 32 and the closing
  // byte: 32 + 352 + 1 = 385, stored low byte first as 129, 1.
  Put16(header, kSysLogHeaderLengthOffset,
        static_cast<uint16_t>(kSysLogHeaderSize));
  Put16(header, kSysLogRecordLengthOffset,
        static_cast<uint16_t>(kSysLogRecordSize));
  size_t at = kSysLogDescriptorsOffset;
  for (const SysLogField& field : kSysLogFields) {
    std::memcpy(header.data() + at, field.Name, std::strlen(field.Name));
    header[at + kDescriptorTypeOffset] = static_cast<uint8_t>(field.Type);
    Put32(header, at + kDescriptorFieldOffset, field.Offset);
    header[at + kDescriptorLengthOffset] = field.Length;
    at += kSysLogDescriptorSize;
  }
  header[kSysLogTerminatorOffset] = 13;
  return header;
}

SysLogRecordBytes MakeSysLogRecord(const SysLogFields& fields) {
  SysLogRecordBytes record;
  // Blanks come first because the fields do not cover the whole record: bytes 51 to 66 belong to
  // none of them and stay blank.
  record.fill(' ');
  record[0] = static_cast<uint8_t>(fields.DeletionFlag);
  PutLeft(record, kProgIdPos, kProgIdLen, fields.ProgId);
  PutLeft(record, kUserPos, kUserLen, fields.User);
  PutRight(record, kNodePos, kNodeLen, fields.Node);
  PutLeft(record, kDatePos, kDateLen, fields.Date);
  PutLeft(record, kTimePos, kTimeLen, fields.Time);
  record[kActionPos] = static_cast<uint8_t>(fields.Action);
  PutLeft(record, kMsgPos, kMsgLen, fields.Msg);
  return record;
}

// The order of users and records matters to callers: user numbers count from 1, so Jane Caller is
// user 3, and stamp-sample-board picks callers by these numbers and takes the logon note as the
// second record.
BoardSpec DemoBoard() {
  BoardSpec spec;
  spec.NodeNumber = 1;
  spec.NodeCount = 2;
  spec.CallerUserNumber = 1;
  spec.Users = {
      {"Test User", 95, 6, 14, 9, 5},
      {"Sysop", 95, 6, 13, 22, 47},
      {"Jane Caller", 95, 6, 12, 18, 30},
  };

  SysLogFields boot;
  boot.User = "";
  boot.Node = "1";
  boot.Date = "19950614";
  boot.Time = "09:01";
  boot.Action = 'S';
  boot.Msg = "Node 1 started";

  SysLogFields logon;
  logon.User = "Test User";
  logon.Node = "1";
  logon.Date = "19950614";
  logon.Time = "09:05";
  logon.Action = 'O';
  logon.Msg = "A 1244 logged on";

  SysLogFields other;
  other.User = "Jane Caller";
  other.Node = "2";
  other.Date = "19950614";
  other.Time = "09:06";
  other.Action = 'M';
  other.Msg = "Read mail";

  spec.SysLogRecords = {MakeSysLogRecord(boot), MakeSysLogRecord(logon),
                         MakeSysLogRecord(other)};
  return spec;
}

std::vector<uint8_t> ConfigFileBytes(const BoardSpec& spec) {
  std::vector<uint8_t> bytes(kConfigSize, 0);
  Put16(bytes, kNodeNumberOffset, static_cast<uint16_t>(spec.NodeNumber));
  // The cast keeps the two's complement bits, so a NodeCount of -2 is stored as FE FF.
  Put16(bytes, kNodeCountOffset, static_cast<uint16_t>(spec.NodeCount));
  Put16(bytes, kConfigVersionOffset,
        static_cast<uint16_t>(spec.ConfigVersion));
  PutPrefixed(bytes, kDataPathOffset, spec.DataPath, kDataPathChars);
  Put32(bytes, kCallerUserNumberOffset,
        static_cast<uint32_t>(spec.CallerUserNumber));
  bytes[kDayFirstDatesOffset] = spec.DayFirstDates;
  bytes[kWaitMethodOffset] = spec.WaitMethod;
  return bytes;
}

// Records 0 to node_count; record n carries n in its first two bytes so
// that a reader of the wrong record shows, the rest is zero.
std::vector<uint8_t> NodeFileBytes(const BoardSpec& spec) {
  // Record 0 exists too, so two nodes give three records; a negative count gives an empty file and
  // does not turn into a huge size.
  size_t records = spec.NodeCount < 0 ? 0 : size_t(spec.NodeCount) + 1;
  std::vector<uint8_t> bytes(records * kNodeRecordSize, 0);
  for (size_t n = 0; n < records; ++n) {
    Put16(bytes, n * kNodeRecordSize, static_cast<uint16_t>(n));
  }
  return bytes;
}

// The 12-byte header, then one record per user numbered from 1. A record
// smaller than the fields keeps only the fields that fit in it.
std::vector<uint8_t> UserFileBytes(const BoardSpec& spec) {
  size_t size = spec.UserRecordSize;
  std::vector<uint8_t> bytes(kRecordHeaderSize + size * spec.Users.size(),
                             0);
  Put16(bytes, kHeaderRecordSizeOffset, spec.UserRecordSize);
  Put32(bytes, kHeaderFirstRecordOffset,
        static_cast<uint32_t>(kRecordHeaderSize));
  // The scratch record is at least as long as the fields, so the writes below stay inside it when
  // UserRecordSize is 80 and the hour and minute lie at 80 and 81; the copy then leaves them out.
  std::vector<uint8_t> record(std::max<size_t>(size, kUserFieldsEnd), 0);
  for (size_t u = 0; u < spec.Users.size(); ++u) {
    const SampleUser& user = spec.Users[u];
    // One buffer serves all users; without the clearing, a short name would keep the tail of a
    // longer one before it.
    std::fill(record.begin(), record.end(), 0);
    PutPrefixed(record, kUserNameOffset, user.Name, kUserNameChars);
    record[kCallDateOffset] = user.CallYear;
    record[kCallDateOffset + 1] = user.CallMonth;
    record[kCallDateOffset + 2] = user.CallDay;
    record[kCallHourOffset] = user.CallHour;
    record[kCallMinuteOffset] = user.CallMinute;
    // User number u + 1 goes to index u: with 100-byte records the first starts at 12 and the
    // second at 112.
    std::memcpy(bytes.data() + kRecordHeaderSize + u * size, record.data(),
                size);
  }
  return bytes;
}

// The 12-byte header and the 256-byte table; table byte i holds 255 - i.
std::vector<uint8_t> AliasFileBytes(const BoardSpec& /*spec*/) {
  std::vector<uint8_t> bytes(kRecordHeaderSize + kAliasTableSize, 0);
  Put16(bytes, kHeaderRecordSizeOffset,
        static_cast<uint16_t>(kAliasTableSize));
  Put32(bytes, kHeaderFirstRecordOffset,
        static_cast<uint32_t>(kRecordHeaderSize));
  for (size_t i = 0; i < kAliasTableSize; ++i) {
    // No byte maps to itself, so a reader that skips the table shows: 65 becomes 190.
    bytes[kAliasTableOffset + i] = static_cast<uint8_t>(255 - i);
  }
  return bytes;
}

std::vector<uint8_t> SysLogFileBytes(
    const std::vector<SysLogRecordBytes>& records) {
  std::vector<uint8_t> bytes =
      SysLogHeader(static_cast<uint32_t>(records.size()));
  for (const SysLogRecordBytes& record : records) {
    bytes.insert(bytes.end(), record.begin(), record.end());
  }
  return bytes;
}

bool WriteBoard(const std::string& board_dir, const std::string& data_dir,
                const BoardSpec& spec) {
  if (!MakeDirectories(board_dir) || !MakeDirectories(data_dir)) {
    return false;
  }
  // After a failure the later files are not tried, and those already written stay.
  bool ok = WriteFileBytes(Join(board_dir, "CONFIG.SL2"),
                           ConfigFileBytes(spec));
  if (ok && spec.WriteNodes) {
    ok = WriteFileBytes(Join(data_dir, "NODES.SL2"), NodeFileBytes(spec));
  }
  if (ok) {
    ok = WriteFileBytes(Join(data_dir, "USER.SL2"), UserFileBytes(spec));
  }
  if (ok && spec.WriteAlias) {
    ok = WriteFileBytes(Join(data_dir, "ALIAS.SL2"), AliasFileBytes(spec));
  }
  if (ok && spec.WriteSysLog) {
    ok = WriteFileBytes(Join(data_dir, "SYSLOG.DBF"),
                        SysLogFileBytes(spec.SysLogRecords));
  }
  return ok;
}

bool WriteFileBytes(const std::string& path,
                    const std::vector<uint8_t>& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  // An empty vector may have a null data pointer, so nothing is written for it; the file is still
  // created.
  bool ok = bytes.empty() ||
            std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // fclose stands first so that it runs after a failed write too. Buffered bytes may fail to go
  // out as late as this, so its result counts.
  ok = std::fclose(file) == 0 && ok;
  return ok;
}

}  // namespace sampleboard
