// Where the report program's bytes go, for every form it writes: the one
// place that keeps the output rules, so that no form can destroy a file
// or send a terminal a byte of its own.
#ifndef STAMPREPORT_OUTPUT_H_
#define STAMPREPORT_OUTPUT_H_

#include <cstdint>
#include <string_view>

#include "platform/host.h"
#include "platform/platform_limits.h"
#include "report/logs.h"
#include "report/render.h"

namespace stampreport {

// Exit codes besides 0 (and the board programs' own, such as 1 for a
// CONFIG.SL2 of another version).
constexpr int kExitUsage = 2;
constexpr int kExitLogUnreadable = 3;
constexpr int kExitOutputUnwritable = 4;

constexpr const char* kProgram =
    platform::kDosCommandLine ? "STAMPREP" : "stamp-report";

struct OutputRules {
  // The file to write, a DOS name; null for standard output.
  const report::LogName* File = nullptr;
  // The files the report was made from: never the one written.
  const report::LogName* Inputs = nullptr;
  uint8_t InputCount = 0;
  // Code page 437 shown as UTF-8, character by character (a terminal);
  // otherwise the bytes go out as they are.
  bool Utf8 = false;
  // --charset=auto: UTF-8 as well when the file opened is a terminal.
  bool Utf8OnTerminal = false;
};

// Produces the output: calls sink(sink_context, bytes) for its bytes.
using Produce = void (*)(void* context, report::ByteSink sink,
                         void* sink_context);

// Writes what produce gives by the rules and returns. A file is written
// whole or not at all: a file that is one of the inputs is refused
// before anything is written, and on any failure the file keeps what it
// held. Standard output is written as the bytes come, and a write that
// fails is said on standard error. Either failure ends the run with
// kExitOutputUnwritable.
void WriteOutput(const OutputRules& rules, Produce produce, void* context);

// One line on standard error: the program's name, ": ", the text.
void ErrorLineOut(std::string_view text);

// The error line for a file that failed, with the host's explanation
// beside it; ends the run with exit_code.
[[noreturn]] void FailFile(int exit_code, const char* what,
                           const report::LogName& name,
                           platform::IoResult code);

}  // namespace stampreport

#endif  // STAMPREPORT_OUTPUT_H_
