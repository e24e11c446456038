// SYSLOG.DBF: the record decoder on the input's first 128 bytes, and the
// reader and the scan of both programs on a SYSLOG.DBF made of the input
// (after one control byte: bit 0 makes the board multi-node, so that a
// count that disagrees with the length takes the header lock and
// refreshes the size).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "activitylog/prologue.h"
#include "bbsfiles/config.h"
#include "testing/fixtures/fuzz_board.h"
#include "platform/console.h"
#include "platform/process.h"
#include "testing/doubles/fake_host.h"
#include "testing/runners/run_check.h"
#include "sampleboard/sample_board.h"
#include "sharedio/shared_io.h"
#include "syslog/syslog.h"

namespace {

// A field's number as the layout defines it, worked out here on its own:
// blanks trimmed, an optional sign, digits; anything else is 0. The
// fields compared are at most four bytes wide.
int64_t Number(const uint8_t* bytes, size_t length) {
  std::string text(reinterpret_cast<const char*>(bytes), length);
  size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return 0;
  text = text.substr(first, text.find_last_not_of(' ') - first + 1);
  size_t i = text[0] == '+' || text[0] == '-' ? 1 : 0;
  if (i == text.size()) return 0;
  int64_t value = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return 0;
    value = value * 10 + (text[i] - '0');
  }
  return text[0] == '-' ? -value : value;
}

template <size_t N>
bool Trimmed(const platform::Text<N>& text, const uint8_t* field) {
  std::string want(reinterpret_cast<const char*>(field), N);
  size_t first = want.find_first_not_of(' ');
  want = first == std::string::npos
             ? ""
             : want.substr(first, want.find_last_not_of(' ') - first + 1);
  return text.view() == want;
}

void CheckDecoder(const uint8_t* record) {
  syslogdb::SysLogEntry entry;
  syslogdb::DecodeSysLogRecord(record, entry);
  const int64_t node = Number(record + 34, 4);
  const int64_t year = Number(record + 38, 4);
  const int64_t month = Number(record + 42, 2);
  const int64_t minute = Number(record + 49, 2);
  const int16_t year16 = static_cast<int16_t>(year);
  const uint8_t two_digits = static_cast<uint8_t>(
      year16 >= 2000 ? year16 - 2000 : year16 - 1900);
  if (!Trimmed(entry.ProgId, record + 1) || !Trimmed(entry.User, record + 9) ||
      !Trimmed(entry.Msg, record + 68) ||
      entry.Action != static_cast<char>(record[67]) ||
      entry.Node != static_cast<int16_t>(node) ||
      entry.Date.Year != two_digits ||
      entry.Date.Month != static_cast<uint8_t>(month) ||
      entry.Minute != static_cast<uint8_t>(minute)) {
    test_support::Require("a field did not decode", "syslog record");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  test_support::InScratchDirectory in_scratch;
  if (size == 0) return 0;
  const bool multinode = (data[0] & 1) != 0;
  std::string log(reinterpret_cast<const char*>(data) + 1, size - 1);

  std::string record = log.substr(0, syslogdb::kSysLogRecordSize);
  record.resize(syslogdb::kSysLogRecordSize, ' ');
  CheckDecoder(reinterpret_cast<const uint8_t*>(record.data()));

  sampleboard::BoardSpec spec;
  spec.NodeCount = multinode ? 2 : 1;
  const std::vector<uint8_t> config = sampleboard::ConfigFileBytes(spec);
  test_support::Files board = {
      {"CONFIG.SL2", std::string(config.begin(), config.end())},
      {"SYSLOG.DBF", log}};
  if (!test_support::ReplaceFiles(test_support::ScratchDirectory(), board)) {
    return 0;
  }
  test_support::FakeHost host;
  platform::StartRunTime();
  bbsfiles::InitBbsFiles();
  sharedio::InitSharedIo();
  platform::InitConsole();
  const int code = host.RunUntilExit([] {
    if (!bbsfiles::OpenBbsFiles(bbsfiles::kOpenConfig)) return;
    bbsfiles::CloseBbsFiles();
    activitylog::ScanSysLog();
  });
  const std::string& console = host.Console();
  if (code == -1 ? !console.empty()
                 : console.rfind("Runtime error " + std::to_string(code) +
                                     " at ",
                                 0) != 0) {
    test_support::Require("exit code " + std::to_string(code) + ": " + console,
                          "syslog");
  }
  if (activitylog::ActionNote().size() > 6) {
    test_support::Require("a note longer than 6", "syslog");
  }
  // The reader writes nothing into an existing log.
  test_support::Files after =
      test_support::ReadFiles(test_support::ScratchDirectory());
  if (after["SYSLOG.DBF"] != log) {
    test_support::Require("SYSLOG.DBF changed", "syslog");
  }
  return 0;
}
