// Boards as sets of files, and whole runs in this process.
#include "testing/board_runs.h"

#include <vector>

#include "testing/test_board.h"
#include "stampin/stampin.h"
#include "stampout/stampout.h"

namespace reliability {
namespace {

// The iterator range keeps zero bytes, which binary data files contain.
std::string Bytes(const std::vector<uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace

Files FilesOfBoard(const sampleboard::BoardSpec& spec,
                   const std::string& data_dir, bool syslog_at_top) {
  Files files;
  for (const auto& [name, bytes] :
       activitylog_testing::BoardFiles("", data_dir, spec)) {
    files[name] = Bytes(bytes);
  }
  // With an empty data_dir no extra log is added, whatever the flag says.
  if (syslog_at_top && !data_dir.empty()) {
    files["syslog.dbf"] =
        Bytes(sampleboard::SysLogFileBytes(spec.SysLogRecords));
  }
  return files;
}

sampleboard::BoardSpec TwoNotesBoard() {
  sampleboard::BoardSpec spec =
      activitylog_testing::TestBoard({"A 1244", "B 12oc"});
  // begin() + 1 needs at least one record from TestBoard; the mail record lands straight after the
  // first.
  spec.SysLogRecords.insert(
      spec.SysLogRecords.begin() + 1,
      activitylog_testing::LogonRecord("Jane", "Read mail", 'M'));
  return spec;
}

RunOutcome RunInProcess(Program program, platform::FakeHost& host) {
  RunOutcome outcome;
  // RunUntilExit turns the end of the program into a return value, so this process goes on and can
  // collect the console afterwards.
  outcome.exit_code = host.RunUntilExit([program] {
    if (program == Program::kStampIn) {
      stampin::RunStampIn();
    } else {
      stampout::RunStampOut();
    }
  });
  outcome.console = host.Console();
  return outcome;
}

}  // namespace reliability
