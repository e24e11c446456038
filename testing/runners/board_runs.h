// Boards as sets of files, and whole runs of the programs in this process
// through the FakeHost.
#ifndef TESTING_RUNNERS_BOARD_RUNS_H_
#define TESTING_RUNNERS_BOARD_RUNS_H_

#include <string>

#include "testing/doubles/fake_host.h"
#include "testing/runners/run_check.h"
#include "sampleboard/sample_board.h"

namespace test_support {

// CONFIG.SL2 at the top, NODES.SL2, USER.SL2, ALIAS.SL2 and SYSLOG.DBF in
// data_dir ("" for the top directory), as the BoardSpec gives them;
// "syslog.dbf" at the top as well when the data directory is another one
// and syslog_at_top is set.
Files FilesOfBoard(const sampleboard::BoardSpec& spec,
                   const std::string& data_dir = "",
                   bool syslog_at_top = false);

// TestBoard's two nodes and callers, whose system log holds two logon
// notes of the caller with another node's record between them.
sampleboard::BoardSpec TwoNotesBoard();

// Runs the whole program in the current directory through host (which
// must be installed) and returns how it ended.
RunOutcome RunInProcess(Program program, FakeHost& host);

}  // namespace test_support

#endif  // TESTING_RUNNERS_BOARD_RUNS_H_
