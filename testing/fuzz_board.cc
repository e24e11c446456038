// The scratch directory, boards made of a fuzzer's bytes, and whole runs
// checked against the rules.
#include "testing/fuzz_board.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "layout/board_files.h"
#include "testing/fake_host.h"
#include "testing/test_files.h"
#include "testing/board_runs.h"

extern char** environ;

namespace test_support {

const char* const kBoardFileNames[6] = {"CONFIG.SL2", "NODES.SL2",
                                        "USER.SL2",   "ALIAS.SL2",
                                        "SYSLOG.DBF", "activity.log"};
const char kSectionMark[] = "@@FILE@@";

namespace {

constexpr size_t kMarkLength = sizeof kSectionMark - 1;
using layout::kConfigSize;
using layout::kDataPathChars;
using layout::kDataPathOffset;
// The system log's header: its lock, and the size of a log without records.
constexpr uint32_t kHeaderBytes = layout::kSysLogHeaderSize;

// The scratch directory, in the test double's model of DOS (made at the
// first use, removed at exit).
TempDir* scratch = nullptr;

void RemoveScratch() {
  delete scratch;
  scratch = nullptr;
}

// The control bytes at the head of a whole-run input.
struct Controls {
  uint8_t flags = 0;
  uint8_t fault_kind = 0xFF;
  uint8_t fault_nth = 0;
  uint8_t fault_code = 0;
};

constexpr uint8_t kOldDos = 0x01;
constexpr uint8_t kPressBreak = 0x02;
constexpr uint8_t kReadOnlyLog = 0x04;
constexpr uint8_t kDataDirectory = 0x08;
constexpr uint8_t kHeaderLockedAWhile = 0x10;
constexpr uint8_t kHeaderLockedForGood = 0x20;
constexpr uint8_t kStaleSysLogSize = 0x40;
constexpr uint8_t kUserRecordsLocked = 0x80;
// The fault kind's high nibble, which the fault itself does not use: 1
// adds 32,768 records to the input's node file, 2 adds 65,536 (node
// files whose 16-bit record count reads negative or wraps). Their bytes
// are 4Eh, so that a write of zero records over them shows.
constexpr uint8_t kNodes32768 = 1;
constexpr uint8_t kNodes65536 = 2;
constexpr size_t kNodeRecordBytes = 128;

void PutDataPath(std::string* config, const char* path) {
  if (config->size() != kConfigSize) return;
  size_t length = std::strlen(path);
  (*config)[kDataPathOffset] = static_cast<char>(length);
  std::memcpy(&(*config)[kDataPathOffset + 1], path, length);
}

void MakeScratchDirectory() {
  // Drives and the board's directory would lead paths elsewhere.
  std::vector<std::string> names;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry = *e;
    std::string name = entry.substr(0, entry.find('='));
    if (name == "SLBBS" || name.rfind("DOS_DRIVE_", 0) == 0) {
      names.push_back(name);
    }
  }
  for (const std::string& name : names) unsetenv(name.c_str());
  KeepFilesInModel();
  scratch = new TempDir;
  std::atexit(RemoveScratch);
}

}  // namespace

InScratchDirectory::InScratchDirectory()
    : in_(std::make_unique<InDirectory>(ScratchDirectory())) {
  if (!in_->ok()) {
    std::perror("scratch directory");
    std::abort();
  }
}

InScratchDirectory::~InScratchDirectory() = default;

const std::string& ScratchDirectory() {
  if (scratch == nullptr) MakeScratchDirectory();
  return scratch->path();
}

std::vector<std::string> SplitSections(const uint8_t* data, size_t size) {
  std::vector<std::string> sections;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  size_t at = 0;
  for (;;) {
    size_t mark = bytes.find(kSectionMark, at);
    if (mark == std::string::npos) {
      sections.push_back(bytes.substr(at));
      return sections;
    }
    sections.push_back(bytes.substr(at, mark - at));
    at = mark + kMarkLength;
  }
}

std::string JoinSections(const std::vector<std::string>& sections) {
  std::string joined;
  for (size_t i = 0; i < sections.size(); ++i) {
    if (i > 0) joined += kSectionMark;
    joined += sections[i];
  }
  return joined;
}

void KeepDataPathInside(std::string* config) {
  if (config->size() != kConfigSize) return;
  size_t length = static_cast<uint8_t>((*config)[kDataPathOffset]);
  if (length > kDataPathChars) length = kDataPathChars;
  for (size_t i = 0; i < length; ++i) {
    char& c = (*config)[kDataPathOffset + 1 + i];
    const bool leading_separator = i == 0 && (c == '/' || c == '\\');
    // A zero byte ends the path as DOS reads it, so a name after it
    // would not be the one the checks expect.
    if (c == '.' || c == ':' || c == '~' || c == '\0' || leading_separator) {
      c = '_';
    }
  }
}

void Require(const std::string& problem, const char* what) {
  if (problem.empty()) return;
  std::fprintf(stderr, "%s: %s\n", what, problem.c_str());
  std::abort();
}

void RunWholeProgram(Program program, const uint8_t* data,
                     size_t size) {
  InScratchDirectory in_scratch;
  Controls controls;
  if (size > 0) controls.flags = data[0];
  if (size > 1) controls.fault_kind = data[1];
  if (size > 2) controls.fault_nth = data[2];
  if (size > 3) controls.fault_code = data[3];
  const size_t head = size < 4 ? size : 4;
  std::vector<std::string> sections = SplitSections(data + head, size - head);

  // The board: one section per file, in order; files past the last
  // section are missing.
  const bool data_dir = (controls.flags & kDataDirectory) != 0;
  Files before;
  for (size_t i = 0; i < sections.size() && i < 6; ++i) {
    std::string name = kBoardFileNames[i];
    if (data_dir && i >= 1 && i <= 4) name = "DATA/" + name;
    before[name] = sections[i];
  }
  const std::string nodes_name = data_dir ? "DATA/NODES.SL2" : "NODES.SL2";
  const int more_nodes = controls.fault_kind >> 4;
  if ((more_nodes == kNodes32768 || more_nodes == kNodes65536) &&
      before.count(nodes_name) != 0) {
    const size_t records = more_nodes == kNodes65536 ? 65536 : 32768;
    before[nodes_name].append(records * kNodeRecordBytes, '\x4E');
  }
  if (before.count("CONFIG.SL2") != 0) {
    KeepDataPathInside(&before["CONFIG.SL2"]);
    if (data_dir) PutDataPath(&before["CONFIG.SL2"], "DATA\\");
  }
  if (data_dir && before.count("DATA/SYSLOG.DBF") != 0) {
    before["syslog.dbf"] = before["DATA/SYSLOG.DBF"];
  }
  if (!ReplaceFiles(ScratchDirectory(), before)) {
    std::perror("board files");
    std::abort();
  }
  const bool read_only_log = (controls.flags & kReadOnlyLog) != 0 &&
                             before.count("activity.log") != 0;
  if (read_only_log && !MakeReadOnly("activity.log")) {
    std::abort();
  }

  const int kinds = static_cast<int>(HostCall::kCount);
  const bool fault = controls.fault_kind % 16 < kinds &&
                     !((controls.flags & kPressBreak) != 0 &&
                       controls.fault_kind % 16 ==
                           static_cast<int>(HostCall::kConsoleWrite));
  const HostCall kind =
      static_cast<HostCall>(controls.fault_kind % 16 % kinds);
  const int nth = controls.fault_nth + 1;
  static const int kCodes[8] = {2, 3, 4, 5, 6, 33, 0, 0};
  const int code = kCodes[controls.fault_code & 7];
  static const int kTimes[3] = {1, 2, -1};
  const int times = kTimes[(controls.fault_code >> 3) % 3];

  RunOutcome outcome;
  bool console_failed = false;
  {
    FakeHost host;
    if ((controls.flags & kOldDos) != 0) host.SetDosVersion(3, 10);
    if ((controls.flags & kPressBreak) != 0) host.PressBreak();
    if ((controls.flags & kHeaderLockedAWhile) != 0) {
      host.HoldForeignLock("SYSLOG.DBF", 0, kHeaderBytes, 3);
    }
    if ((controls.flags & kHeaderLockedForGood) != 0) {
      host.HoldForeignLock("SYSLOG.DBF", 0, kHeaderBytes, -1);
    }
    if ((controls.flags & kStaleSysLogSize) != 0) {
      host.ReportStaleSize("SYSLOG.DBF", kHeaderBytes, 3);
    }
    if ((controls.flags & kUserRecordsLocked) != 0) {
      host.HoldForeignLock("USER.SL2", 12, 0x7FFFFFFF, 130);
    }
    if (fault) {
      if (code != 0) {
        host.FailCall(kind, nth, static_cast<platform::IoResult>(code),
                      times);
      } else if (kind == HostCall::kRead ||
                 kind == HostCall::kWrite) {
        host.ShortTransfer(kind, nth,
                           (controls.fault_code & 1) != 0 ? 5 : 0);
      }
    }
    outcome = RunInProcess(program, host);
    console_failed = fault && code != 0 &&
                     kind == HostCall::kConsoleWrite &&
                     host.CallCount(kind) >= nth;
  }
  Files after = ReadFiles(ScratchDirectory());
  if (console_failed && outcome.exit_code == 0) {
    Require("a failed console write ended with exit code 0", "console");
  }
  Require(CheckRun(program, outcome, before, after, nullptr,
                   console_failed, outcome.exit_code),
          ProgramName(program));
}

}  // namespace test_support
