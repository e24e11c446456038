// make-sample-board DIR: writes the demo board into DIR (created when
// missing), ready for stampin and stampout to be run there.
#include <cstdio>
#include <string>

#include "sampleboard/sample_board.h"

namespace {

// The host directory of a DataPath that is relative to the board's
// directory (the demo board keeps no drive letter in it).
std::string HostDataDir(const std::string& board_dir,
                        const std::string& data_path) {
  if (data_path.empty()) return board_dir;
  std::string host = data_path;
  for (char& c : host) {
    if (c == '\\') c = '/';
  }
  return board_dir + "/" + host;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make-sample-board DIR\n");
    return 2;
  }
  const std::string board_dir = argv[1];
  const sampleboard::BoardSpec spec = sampleboard::DemoBoard();
  if (spec.data_path.size() >= 2 && spec.data_path[1] == ':') {
    std::fprintf(stderr, "make-sample-board: the demo board's data path "
                         "names a drive\n");
    return 1;
  }
  const std::string data_dir = HostDataDir(board_dir, spec.data_path);
  if (!sampleboard::WriteBoard(board_dir, data_dir, spec)) {
    std::fprintf(stderr, "make-sample-board: cannot write the board in %s\n",
                 board_dir.c_str());
    return 1;
  }
  // The programs look for syslog.dbf in the directory they run in.
  if (data_dir != board_dir &&
      !sampleboard::WriteFileBytes(
          board_dir + "/SYSLOG.DBF",
          sampleboard::SysLogFileBytes(spec.syslog_records))) {
    std::fprintf(stderr, "make-sample-board: cannot write SYSLOG.DBF\n");
    return 1;
  }
  std::printf("Sample board written to %s\n", board_dir.c_str());
  return 0;
}
