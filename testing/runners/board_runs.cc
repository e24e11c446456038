// Boards as sets of files, and whole runs in this process.
#include "testing/runners/board_runs.h"

#include <vector>

#include "testing/fixtures/test_board.h"
#include "stampin/stampin.h"
#include "stampout/stampout.h"

namespace test_support {

// Turns a board description into file contents keyed by name, and runs a whole program inside the
// test, returning its exit code and console text.
Files FilesOfBoard(const sampleboard::BoardSpec& spec,
                   const std::string& data_dir, bool syslog_at_top) {
  Files files;
  for (const auto& [name, bytes] :
       BoardFiles("", data_dir, spec)) {
    files[name] = AsText(bytes);
  }
  if (syslog_at_top && !data_dir.empty()) {
    files["syslog.dbf"] =
        AsText(sampleboard::SysLogFileBytes(spec.SysLogRecords));
  }
  return files;
}

sampleboard::BoardSpec TwoNotesBoard() {
  sampleboard::BoardSpec spec =
      TestBoard({"A 1244", "B 12oc"});
  // Goes in as the second record, so TestBoard has to supply at least one.
  spec.SysLogRecords.insert(
      spec.SysLogRecords.begin() + 1,
      LogonRecord("Jane", "Read mail", 'M'));
  return spec;
}

// RunUntilExit gives back the exit code, and the console is read only after the program has ended.
RunOutcome RunInProcess(Program program, FakeHost& host) {
  RunOutcome outcome;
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

}  // namespace test_support
