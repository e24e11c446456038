// A whole run of stampin on a board made of the fuzzer's bytes: four
// control bytes (options and one injected fault), then CONFIG.SL2,
// NODES.SL2, USER.SL2, ALIAS.SL2, SYSLOG.DBF and activity.log, one
// section each (see fuzz_board.h).
#include <cstddef>
#include <cstdint>

#include "testing/fixtures/fuzz_board.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  test_support::RunWholeProgram(test_support::Program::kStampIn, data, size);
  return 0;
}
