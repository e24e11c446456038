// What the fuzz targets share: a scratch directory to run in, the board
// made of a fuzzer's bytes, and a whole run of a program on it, checked
// against the rules every run must keep.
#ifndef TESTING_FUZZ_BOARD_H_
#define TESTING_FUZZ_BOARD_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "testing/test_files.h"
#include "testing/run_check.h"

namespace test_support {

// The files of a whole-run input, in this order, each one section.
extern const char* const kBoardFileNames[6];
// Between two sections of an input.
extern const char kSectionMark[];

// While it lives, the current directory of the test double's model of
// DOS is the process's scratch directory there (made at the first use
// and removed at exit); the fuzzer's own current directory, where its
// corpus paths start, is never changed. The first use also clears the
// environment variables that could lead a path out of it.
class InScratchDirectory {
 public:
  InScratchDirectory();
  ~InScratchDirectory();
  InScratchDirectory(const InScratchDirectory&) = delete;
  InScratchDirectory& operator=(const InScratchDirectory&) = delete;

 private:
  std::unique_ptr<InDirectory> in_;
};
const std::string& ScratchDirectory();

// Splits the bytes at each kSectionMark.
std::vector<std::string> SplitSections(const uint8_t* data, size_t size);
// The sections joined with kSectionMark (for the seeds).
std::string JoinSections(const std::vector<std::string>& sections);

// Keeps DataPath of a 6858-byte CONFIG.SL2 inside the scratch directory:
// no drive, no parent directory and no absolute path (a run creates
// SYSLOG.DBF where DataPath points). Other sizes are left alone.
void KeepDataPathInside(std::string* config);

// A whole run of the program on the board of a whole-run input (see
// whole_run_fuzz.cc): the board is written, the program runs in this
// process through a fresh FakeHost with the input's faults, and the
// outcome and the files are checked. A broken rule ends the process
// (the fuzzer keeps the input).
void RunWholeProgram(Program program, const uint8_t* data,
                     size_t size);

// Ends the process with the problem when it is not empty.
void Require(const std::string& problem, const char* what);

}  // namespace test_support

#endif  // TESTING_FUZZ_BOARD_H_
