// USER.SL2 and ALIAS.SL2 through OpenUserFiles, ReadUserRecord and
// DecodeUserRecord: four bytes of record number, then USER.SL2 and
// ALIAS.SL2 as two sections (ALIAS.SL2 missing when there is one).
// DecodeUserRecord also gets the user file's bytes as a record buffer.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "bbsfiles/config.h"
#include "bbsfiles/user_files.h"
#include "testing/fixtures/fuzz_board.h"
#include "layout/little_endian.h"
#include "platform/console.h"
#include "platform/process.h"
#include "testing/doubles/fake_host.h"
#include "sharedio/shared_io.h"

namespace {

// Works out the expected name from the raw bytes: the length byte counts only up to
// kUserNameChars, so a length byte of 200 must give the 25 characters after it. The sizes are
// compared first, so that memcmp stays inside the decoded name.
void CheckDecoded(const bbsfiles::UserRecord& record, const uint8_t* buffer) {
  const size_t length = buffer[bbsfiles::kUserNameOffset];
  const size_t want =
      length < bbsfiles::kUserNameChars ? length : bbsfiles::kUserNameChars;
  if (record.Name.size() != want ||
      std::memcmp(record.Name.data(), buffer + bbsfiles::kUserNameOffset + 1,
                  want) != 0 ||
      record.CallDate.Year != buffer[bbsfiles::kCallDateOffset] ||
      record.CallHour != buffer[bbsfiles::kCallHourOffset] ||
      record.CallMinute != buffer[bbsfiles::kCallMinuteOffset]) {
    test_support::Require("the record did not decode as laid out", "user");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  test_support::InScratchDirectory in_scratch;
  int32_t number = 1;
  if (size >= 4) {
    // The number is taken as signed, so four bytes of 0xFF ask for record -1. An input shorter
    // than four bytes keeps record 1 and goes to the sections whole.
    number = static_cast<int32_t>(layout::Get32(data));
    data += 4;
    size -= 4;
  }
  std::vector<std::string> sections = test_support::SplitSections(data, size);

  // Zero-filled because a short section covers only the start; the decoder then sees zeros behind
  // it and not leftovers.
  uint8_t buffer[bbsfiles::kUserRecordBufferSize] = {};
  std::memcpy(buffer, sections[0].data(),
              sections[0].size() < sizeof buffer ? sections[0].size()
                                                 : sizeof buffer);
  CheckDecoded(bbsfiles::DecodeUserRecord(buffer), buffer);

  test_support::Files board = {{"USER.SL2", sections[0]}};
  if (sections.size() > 1) board["ALIAS.SL2"] = sections[1];
  if (!test_support::ReplaceFiles(test_support::ScratchDirectory(), board)) {
    return 0;
  }
  test_support::FakeHost host;
  platform::StartRunTime();
  bbsfiles::InitBbsFiles();  // DataPath empty: the scratch directory
  sharedio::InitSharedIo();
  platform::InitConsole();
  bbsfiles::InitUserFiles();
  const int code = host.RunUntilExit([number] {
    if (!bbsfiles::OpenUserFiles()) return;
    bbsfiles::ReadUserRecord(bbsfiles::UserRecordBuffer(), number);
    // Compares the decoded record with the very buffer it came from, whatever the read left there.
    CheckDecoded(bbsfiles::DecodeUserRecord(bbsfiles::UserRecordBuffer()),
                 bbsfiles::UserRecordBuffer());
    bbsfiles::CloseUserFiles();
  });
  const std::string& console = host.Console();
  // Code 2 must come with a console that starts with the read error. Otherwise the body must have
  // returned by itself (-1) and printed nothing, which includes files that would not open.
  if (code == 2 ? console.rfind("READ Error ", 0) != 0
                : code != -1 || !console.empty()) {
    test_support::Require("exit code " + std::to_string(code) + ": " + console,
                          "user");
  }
  // Checked after an exit with code 2 as well, not just after the body closed the files itself.
  if (bbsfiles::UserFile().IsOpen || bbsfiles::AliasFile().IsOpen) {
    test_support::Require("a user file was left open", "user");
  }
  return 0;
}
