// CONFIG.SL2 through OpenBbsFiles: the input is the record (bit 0 of the
// first byte chooses whether it is padded or cut to its 6858 bytes, or
// written as it comes, which tests the size check); NODES.SL2 is the sample
// board's, so that the node step extends and reads it as NodeCount and
// NodeNumber say.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "bbsfiles/config.h"
#include "bbsfiles/node_file.h"
#include "testing/fixtures/fuzz_board.h"
#include "platform/console.h"
#include "platform/process.h"
#include "testing/doubles/fake_host.h"
#include "platform/multitasker.h"
#include "testing/runners/run_check.h"
#include "sampleboard/sample_board.h"
#include "sharedio/shared_io.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  test_support::InScratchDirectory in_scratch;
  if (size == 0) return 0;
  std::string config(reinterpret_cast<const char*>(data) + 1, size - 1);
  if ((data[0] & 1) == 0) config.resize(bbsfiles::kConfigSize, '\0');
  // Bit 1 keeps NodeCount below 16: a large one makes every run extend
  // NODES.SL2 by thousands of records, which leaves little time for the
  // other fields.
  if ((data[0] & 2) != 0 && config.size() == bbsfiles::kConfigSize) {
    config[bbsfiles::kNodeCountOffset] =
        static_cast<char>(config[bbsfiles::kNodeCountOffset] & 0x0F);
    config[bbsfiles::kNodeCountOffset + 1] = 0;
  }
  test_support::KeepDataPathInside(&config);
  const std::vector<uint8_t> nodes =
      sampleboard::NodeFileBytes(sampleboard::DemoBoard());
  test_support::Files board = {
      {"CONFIG.SL2", config},
      {"NODES.SL2", std::string(nodes.begin(), nodes.end())}};
  if (!test_support::ReplaceFiles(test_support::ScratchDirectory(), board)) {
    return 0;
  }

  test_support::FakeHost host;
  platform::DetectMultitasker();
  platform::StartRunTime();
  bbsfiles::InitBbsFiles();
  sharedio::InitSharedIo();
  platform::InitConsole();
  bool opened = false;
  const int code = host.RunUntilExit([&opened] {
    opened = bbsfiles::OpenBbsFiles(bbsfiles::kOpenConfig |
                                    bbsfiles::kOpenNodes);
    if (opened) bbsfiles::CloseBbsFiles();
  });
  const std::string& console = host.Console();
  if (code == -1) {
    // Loaded: the record is the file, DataPath stayed in its field.
    if (opened &&
        (std::memcmp(bbsfiles::BbsConfig(), config.data(),
                     bbsfiles::kConfigSize) != 0 ||
         bbsfiles::DataPath().size() > bbsfiles::kDataPathChars)) {
      test_support::Require("the record was not loaded as it is", "config");
    }
    if (!console.empty()) test_support::Require("output: " + console, "config");
  } else if (code == 1) {
    if (console.find(std::string(test_support::kVersionMismatch) + "\r\n") !=
        0) {
      test_support::Require("exit code 1 without the message", "config");
    }
  } else if (code == 2) {
    if (console.rfind("READ Error ", 0) != 0 &&
        console.rfind("WRITE Error ", 0) != 0) {
      test_support::Require("exit code 2 without an error line: " + console,
                            "config");
    }
  } else if (console.rfind("Runtime error " + std::to_string(code), 0) !=
             0) {
    test_support::Require("exit code " + std::to_string(code) + ": " + console,
                          "config");
  }
  return 0;
}
