// Boards as sets of files, and whole runs in this process.
#include "reliability/board_runs.h"

#include <vector>

#include "activitylog/test_board.h"
#include "stampin/stampin.h"
#include "stampout/stampout.h"

namespace reliability {
namespace {

// Built from the iterator range, so zero bytes inside a binary board file are kept and the length
// stays exact.
std::string Bytes(const std::vector<uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace

Files BoardFiles(const sampleboard::BoardSpec& spec,
                 const std::string& data_dir, bool syslog_at_top) {
  Files files;
  for (const auto& [name, bytes] :
       activitylog_testing::BoardFiles("", data_dir, spec)) {
    files[name] = Bytes(bytes);
  }
  // With an empty data_dir the flag changes nothing; otherwise the top-level entry is added beside
  // the files made for data_dir, replacing one of exactly that name.
  if (syslog_at_top && !data_dir.empty()) {
    files["syslog.dbf"] =
        Bytes(sampleboard::SysLogFileBytes(spec.SysLogRecords));
  }
  return files;
}

RunOutcome RunInProcess(Program program, platform::FakeHost& host) {
  RunOutcome outcome;
  outcome.exit_code = host.RunUntilExit([program] {
    if (program == Program::kStampIn) {
      stampin::RunStampIn();
    } else {
      stampout::RunStampOut();
    }
  });
  // Read only after RunUntilExit has returned, so the outcome includes what the program printed
  // last before it exited.
  outcome.console = host.Console();
  return outcome;
}

}  // namespace reliability
