// Writes the fuzz targets' seed corpora, made from the sample board:
// make-fuzz-seeds <directory> writes <directory>/<target>/seed-<n>.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <utility>
#include <string>
#include <vector>

#include "testing/fixtures/fuzz_board.h"
#include "sampleboard/sample_board.h"

namespace {

using sampleboard::BoardSpec;

std::string Bytes(const std::vector<uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// Takes a brace list of byte values, so zeros survive: {1, 0, 0, 0} stays four bytes, where a C
// string would end after the first.
std::string Head(std::vector<uint8_t> bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// Differs from the demo board in the node fields and in day-first dates; node 3 lies within the
// count of 4.
BoardSpec FourNodes() {
  BoardSpec spec = sampleboard::DemoBoard();
  spec.NodeCount = 4;
  spec.NodeNumber = 3;
  spec.DayFirstDates = 1;
  return spec;
}

// The order of the sections matters: main cuts the node file by its index, 1, after splitting a
// joined board.
std::string Board(const BoardSpec& spec, const std::string& log) {
  return test_support::JoinSections({Bytes(sampleboard::ConfigFileBytes(spec)),
                               Bytes(sampleboard::NodeFileBytes(spec)),
                               Bytes(sampleboard::UserFileBytes(spec)),
                               Bytes(sampleboard::AliasFileBytes(spec)),
                               Bytes(sampleboard::SysLogFileBytes(
                                   spec.SysLogRecords)),
                               log});
}

}  // namespace

// Returns 2 for a wrong argument count, 1 at the first seed that cannot be written, and 0 when all
// are there. Seeds written before a failure stay on disk.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make-fuzz-seeds <directory>\n");
    return 2;
  }
  const std::string out = argv[1];
  const BoardSpec demo = sampleboard::DemoBoard();
  // The closing 0x1A is the DOS end-of-file character, so the seeds cover a log that ends with
  // one.
  const std::string log = "A 950613 2247 14 - Old Caller\r\n\x1a";
  const std::string config = Bytes(sampleboard::ConfigFileBytes(demo));
  const std::string users = Bytes(sampleboard::UserFileBytes(demo));
  const std::string alias = Bytes(sampleboard::AliasFileBytes(demo));
  const std::string syslog =
      Bytes(sampleboard::SysLogFileBytes(demo.SysLogRecords));
  // Only the record size differs from the demo board; the third user_record seed is built from
  // this.
  BoardSpec short_records = demo;
  short_records.UserRecordSize = 82;

  const std::string board = Board(demo, log);
  const std::string four = Board(FourNodes(), "");
  // A caller whose name and note hold control characters.
  BoardSpec hostile = demo;
  // The length of 13 is needed because of the zero byte inside: without it the name would end
  // after "[2J", at 10 characters.
  hostile.Users[0].Name = std::string("Eve\r\n\x1a\x1b[2J\0\x7f\x81", 13);
  // The same name goes into the system log record, so the control characters reach a board's files
  // by two ways, and the note adds its own.
  hostile.SysLogRecords.push_back(
      sampleboard::MakeSysLogRecord({' ', "SLBBS", hostile.Users[0].Name,
                                     "1", "19950614", "09:05", 'O',
                                     "\x1b 12\r\x1a"}));
  const std::string forged = Board(hostile, log);
  // The demo board with only node record 0: with 65,536 records more its
  // 16-bit count reads 1.
  std::vector<std::string> one_node = test_support::SplitSections(
      reinterpret_cast<const uint8_t*>(board.data()), board.size());
  // Index 1 is the node file, and 128 bytes leave just its first record.
  one_node[1].resize(128);
  const std::string short_nodes = test_support::JoinSections(one_node);
  // Each entry is a target and its inputs, and the leading bytes are settings that the target
  // reads, so they must change together with it. For config, '\2' pads or cuts the record and
  // keeps NodeCount small, '\0' only pads or cuts, and '\1' writes the 700 bytes as they are. For
  // report, 0x52 has bit 1 set for statistics, and 0x52 >> 3 is 10, so 1 + 10 % 31 asks for 11
  // callers; 0x07 turns on the ANSI screen, statistics and day-first dates with one caller.
  const std::vector<std::pair<std::string, std::vector<std::string>>> seeds = {
      {"config",
       {std::string(1, '\2') + config,
        std::string(1, '\0') + Bytes(sampleboard::ConfigFileBytes(
                                   FourNodes())),
        std::string(1, '\1') + config.substr(0, 700)}},
      {"user_record",
       {Head({1, 0, 0, 0}) + users + test_support::kSectionMark + alias,
        Head({3, 0, 0, 0}) + users,
        Head({2, 0, 0, 0}) +
            Bytes(sampleboard::UserFileBytes(short_records))}},
      {"syslog",
       {std::string(1, '\1') + syslog, std::string(1, '\0') + syslog,
        std::string(1, '\1') + syslog + "x",
        std::string(1, '\1') + syslog.substr(0, 385)}},
      {"dates",
       {Head({95, 6, 14, 0, 9, 0}) + " 6-14-95",
        Head({3, 12, 25, 1, 123, 0}) + "25/12/03",
        Head({100, 1, 2, 0, 0, 0})}},
      {"report",
       {std::string(1, '\x52') +
            "A 950614 0905 14 - Test User\r\n  950614 1042\r\n"
            "B 950614 2350  L - Night Owl\r\n  950614 0010\r\n"
            "A ------ 0000 14 - \r\nodd\r\n  950615 0800\r\n",
        std::string(1, '\x07') + "C 951406 0905 9 - J\x81rgen\r\n\x1a",
        std::string(1, '\x03')}},
      {"template",
       {std::string(1, '\x15') +
            "\x1b[1;33m@BOARD:20@ @UPDATED@\r\n@ROWS@\r\n"
            "\xba@CALL:4@ @NODE@ @NAME:25@ @DATE@ @ON@ @OFF@ @MIN:4@ @NOTE@"
            "\xba\r\n@END@\r\n@TOP@\r\n@RANK@ @NAME@ @CALLS:3@ @MIN@\n"
            "@END@\n@CALLS@ @TODAY@ @NODES@ @FOO@ a@b @NAME:0@\x1aSAUCE00",
        std::string(1, '\x02') + "@ROWS@\r\n@TOP@\r\n@END@\r\n",
        std::string(1, '\x03') + "@ROWS@\r\n@NAME@"}},
      {"whole_run",
       {Head({0, 0xFF, 0, 0}) + board,
        Head({0x08, 0xFF, 0, 0}) + board,
        Head({0x51, 0xFF, 0, 0}) + four,
        Head({0, 5, 1, 7}) + board,   // the line's write cut short
        Head({0, 4, 6, 6}) + board,   // a read that delivers nothing
        Head({0x80, 0xFF, 0, 0}) + board,
        // No fault (code 0 on a call that is no transfer):
        Head({0, 0x0F, 0, 6}) + forged,
        Head({0, 0x1F, 0, 6}) + board,    // 32,768 node records more
        Head({0, 0x2F, 0, 6}) + short_nodes}},  // 65,536 records more
  };
  for (const auto& [target, inputs] : seeds) {
    std::vector<std::string> dirs = {target};
    // whole_run is no directory of its own: the same inputs are written once for each of the two
    // programs.
    if (target == "whole_run") dirs = {"stampin", "stampout"};
    for (const std::string& dir : dirs) {
      // The error is not looked at here; if the directory is missing, the write below fails and
      // ends the run.
      std::error_code error;
      std::filesystem::create_directories(out + "/" + dir, error);
      // Numbers follow the order in the table, starting from 0, so an entry put in the middle
      // renames the seeds after it.
      for (size_t i = 0; i < inputs.size(); ++i) {
        const std::string path =
            out + "/" + dir + "/seed-" + std::to_string(i);
        // Copying by iterators keeps the zero bytes inside a seed.
        if (!sampleboard::WriteFileBytes(
                path, std::vector<uint8_t>(inputs[i].begin(),
                                           inputs[i].end()))) {
          std::perror(path.c_str());
          return 1;
        }
      }
    }
  }
  return 0;
}
