// stamp-report with a template made of the fuzzer's bytes, on a fixed
// log of two calls whose names hold controls, run in this process through
// the fake host. Input: one byte of settings (bit 0 a board's name, the
// rest the number of callers), then the template. Every run must end with
// 0, or with 3 having written nothing; a name's control never reaches the
// output; each unknown code is told once, each on one line.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "testing/doubles/fake_host.h"
#include "testing/fixtures/fuzz_board.h"
#include "testing/runners/run_check.h"
#include "stampreport/stampreport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool named = (data[0] & 1) != 0;
  const int last = 1 + (data[0] >> 1) % 99;
  const std::string tpl(reinterpret_cast<const char*>(data + 1), size - 1);
  test_support::InScratchDirectory scratch;
  test_support::ReplaceFiles(
      test_support::ScratchDirectory(),
      {{"activity.log",
        "A 950614 0905 \x1b\x07 - Ev\x1b[2Je\x9b\r\n  950614 1042\r\n"
        "B 950614 2350  L - Night\x07Owl\r\n"},
       {"T.TPL", tpl}});
  std::vector<std::string> words = {"--month-first",
                                    "--last=" + std::to_string(last),
                                    "--template=T.TPL"};
  if (named) words.push_back("--title=Lonely\x1b[5mBoard");
  test_support::FakeHost host;
  host.SetArguments(words);
  const int code = host.RunUntilExit([] { stampreport::RunStampReport(); });
  test_support::Require(
      code == 0 || code == 3 ? "" : "exit code " + std::to_string(code),
      "template");
  const std::string& output = host.Console();
  test_support::Require(code == 0 || output.empty() ? ""
                                                    : "output of a refusal",
                        "template");
  // The output is the template's bytes and the report's: a name's or the
  // board's control shows as '?', so none of their sequences appears
  // unless the template holds it itself.
  for (const std::string& part : {std::string("Ev\x1b"), std::string("\x07Owl"),
                                  std::string("Lonely\x1b")}) {
    test_support::Require(
        output.find(part) == std::string::npos ||
                tpl.find(part) != std::string::npos
            ? ""
            : "a control of a name in the output",
        "template");
  }
  // Standard error: whole lines, none twice.
  std::set<std::string> lines;
  const std::string& errors = host.Errors();
  size_t start = 0;
  for (size_t end; (end = errors.find("\r\n", start)) != std::string::npos;
       start = end + 2) {
    const std::string line = errors.substr(start, end - start);
    const size_t code_at = line.find("unknown code ");
    if (code_at != std::string::npos) {
      const std::string told = line.substr(code_at);
      test_support::Require(lines.insert(told).second ? ""
                                                      : "told twice: " + told,
                            "template");
    }
  }
  test_support::Require(start == errors.size() ? "" : "a broken error line",
                        "template");
  return 0;
}
