// make-bench-board: the boards and the lock holder of the benchmark.
//
//   make-bench-board board DIR RECORDS KIND [NODES [WAIT [TRAIL]]]
//     Writes a board into DIR whose SYSLOG.DBF holds RECORDS records of
//     the kind KIND: "notes" (callers' sessions, each opened by a logon
//     note, the last note a few records before the end), "newest" (the
//     same, and the newest record is a logon note too) or "none" (the
//     same sessions, with no record that makes a logon note: near misses
//     only). NODES is the board's node count (default 1), WAIT its wait
//     method (default 1), TRAIL the number of stray bytes after the last
//     record (default 0).
//   make-bench-board hold-lock FILE SECONDS
//     Locks the header of the system log FILE as another node would and
//     holds it for SECONDS seconds.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "layout/board_files.h"
#include "platform/host.h"
#include "sampleboard/sample_board.h"

namespace {

using sampleboard::MakeSysLogRecord;
using sampleboard::SysLogFields;
using sampleboard::SysLogRecordBytes;

constexpr uint32_t kHeaderSize = layout::kSysLogHeaderSize;
constexpr int kSessionLength = 8;  // records per caller's session

int Usage() {
  std::fprintf(stderr,
               "usage: make-bench-board board DIR RECORDS notes|newest|none "
               "[NODES [WAIT [TRAIL]]]\n"
               "       make-bench-board hold-lock FILE SECONDS\n");
  return 2;
}

// The records of one session of caller `n`: the logon, then what the
// caller did. With `notes` false the logon is one of three near misses
// (lower-case action, blank user, blank message).
std::vector<SysLogRecordBytes> Session(uint32_t n, bool notes) {
  static const char kActions[] = {'M', 'F', 'D', 'U', 'B', 'M'};
  SysLogFields fields;
  fields.User = "Caller " + std::to_string(n % 5000);
  fields.Node = std::to_string(1 + n % 4);
  fields.Time = std::to_string(10 + n % 12) + ":" +
                std::to_string(10 + n % 50);
  fields.Action = 'O';
  fields.Msg = std::string(1, static_cast<char>('A' + n % 26)) + " " +
               std::to_string(1000 + n % 9000) + " logged on";
  if (!notes) {
    switch (n % 3) {
      case 0:
        fields.Action = 'o';
        break;
      case 1:
        fields.User = "";
        break;
      default:
        fields.Msg = "";
        break;
    }
  }
  std::vector<SysLogRecordBytes> records;
  records.push_back(MakeSysLogRecord(fields));
  for (int i = 1; i < kSessionLength; ++i) {
    fields.Action = kActions[(n + static_cast<uint32_t>(i)) % 6];
    fields.Msg = "Activity " + std::to_string(i) + " of session " +
                 std::to_string(n);
    if (i == kSessionLength - 1) fields.DeletionFlag = '*';
    records.push_back(MakeSysLogRecord(fields));
  }
  return records;
}

// SYSLOG.DBF with `count` records, written as it is generated; with
// `newest_note` the last record is the logon of a new session.
bool WriteSysLog(const std::string& path, uint32_t count, bool notes,
                 bool newest_note, uint32_t trail) {
  const std::vector<uint8_t> header = sampleboard::SysLogHeader(count);
  if (header.size() != kHeaderSize) return false;
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  bool ok = std::fwrite(header.data(), 1, header.size(), file) ==
            header.size();
  uint32_t written = 0;
  for (uint32_t n = 0; ok && written < count; ++n) {
    std::vector<SysLogRecordBytes> session = Session(n, notes);
    // The last session's logon is repeated as the very last record.
    if (newest_note && count - written <= session.size()) {
      session[count - written - 1] = session[0];
    }
    for (const SysLogRecordBytes& record : session) {
      if (written == count) break;
      ok = ok && std::fwrite(record.data(), 1, record.size(), file) ==
                     record.size();
      ++written;
    }
  }
  for (uint32_t i = 0; ok && i < trail; ++i) {
    ok = std::fputc(0x1A, file) != EOF;
  }
  ok = std::fclose(file) == 0 && ok;
  return ok;
}

int MakeBoard(int argc, char** argv) {
  if (argc < 5 || argc > 8) return Usage();
  const std::string dir = argv[2];
  const uint32_t count = static_cast<uint32_t>(std::strtoul(argv[3], nullptr,
                                                            10));
  const std::string kind = argv[4];
  if (kind != "notes" && kind != "newest" && kind != "none") return Usage();
  sampleboard::BoardSpec spec = sampleboard::DemoBoard();
  spec.NodeCount = static_cast<int16_t>(argc > 5 ? std::atoi(argv[5]) : 1);
  spec.WaitMethod = static_cast<uint8_t>(argc > 6 ? std::atoi(argv[6]) : 1);
  const uint32_t trail =
      argc > 7 ? static_cast<uint32_t>(std::strtoul(argv[7], nullptr, 10))
               : 0;
  spec.DataPath = "";  // the board's files all in DIR
  spec.WriteSysLog = false;
  if (!sampleboard::WriteBoard(dir, dir, spec) ||
      !WriteSysLog(dir + "/SYSLOG.DBF", count, kind != "none",
                   kind == "newest", trail)) {
    std::fprintf(stderr, "make-bench-board: cannot write the board in %s\n",
                 dir.c_str());
    return 1;
  }
  return 0;
}

int HoldLock(int argc, char** argv) {
  if (argc != 4) return Usage();
  platform::Host& host = platform::NativeHost();
  platform::Handle handle = platform::kNoHandle;
  if (host.Open(argv[2], platform::kAccessReadWrite |
                             platform::kShareDenyNone,
                &handle) != platform::kOk ||
      host.LockRegion(handle, 0, kHeaderSize) != platform::kOk) {
    std::fprintf(stderr, "make-bench-board: cannot lock %s\n", argv[2]);
    return 1;
  }
  std::this_thread::sleep_for(
      std::chrono::milliseconds(static_cast<long>(
          std::atof(argv[3]) * 1000)));
  host.UnlockRegion(handle, 0, kHeaderSize);
  host.Close(handle);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  const std::string command = argv[1];
  if (command == "board") return MakeBoard(argc, argv);
  if (command == "hold-lock") return HoldLock(argc, argv);
  return Usage();
}
