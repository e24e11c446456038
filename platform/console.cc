// The console: output through the host with a current text attribute, and
// the Ctrl-Break check after every output.
#include "platform/console.h"

#include <cstring>

#include "platform/host.h"
#include "platform/platform_services.h"
#include "platform/process.h"

namespace platform {
namespace {

uint8_t normal_attribute = 0x07;
uint8_t current_attribute = 0x07;

constexpr char kLineEnd[] = "\r\n";
constexpr size_t kLineEndLength = 2;

// One host write; a failure ends the process with the run-time error
// report.
void Put(const char* bytes, size_t length) {
  IoResult result = CurrentServices().ConsoleWrite(bytes, length);
  if (result != kOk) RuntimeError(result, "console output", "");
}

// At the end of every output: a pending Ctrl-Break ends the run.
void CheckBreak() {
  if (!CurrentServices().TakeBreak()) return;
  // The "^C" line is written without a new check, so a second break
  // pressed meanwhile cannot recurse; a failure of it is ignored.
  CurrentServices().ConsoleWrite("^C\r\n", 4);
  ExitProgram(255);
}

}  // namespace

void InitConsole() {
  normal_attribute = CurrentServices().StartupTextAttribute();
  current_attribute = normal_attribute;
  CurrentServices().EnableBreakCheck();
}

uint8_t NormalTextAttribute() { return normal_attribute; }
uint8_t CurrentTextAttribute() { return current_attribute; }

void SetTextAttribute(uint8_t attribute) {
  current_attribute = attribute;
  CurrentServices().SetTextAttribute(attribute);
}

void SetForegroundColour(uint8_t colour) {
  SetTextAttribute(static_cast<uint8_t>((current_attribute & 0x70) |
                                        (colour & 0x0F)));
}

void ConsoleWrite(std::string_view text) {
  if (!text.empty()) Put(text.data(), text.size());
  CheckBreak();
}

void ConsoleWriteLine(std::string_view text) {
  // One write for the line and its end where it fits this buffer; a
  // longer text goes out in two writes.
  char line[258];
  if (text.size() + kLineEndLength <= sizeof line) {
    if (!text.empty()) std::memcpy(line, text.data(), text.size());
    std::memcpy(line + text.size(), kLineEnd, kLineEndLength);
    Put(line, text.size() + kLineEndLength);
  } else {
    Put(text.data(), text.size());
    Put(kLineEnd, kLineEndLength);
  }
  CheckBreak();
}

IoResult ConsoleWriteAnswering(const char* bytes, size_t length) {
  const IoResult result =
      length == 0 ? kOk : CurrentServices().ConsoleWrite(bytes, length);
  if (result == kOk) CheckBreak();
  return result;
}

bool ConsoleIsTerminal() { return CurrentServices().ConsoleIsTerminal(); }

}  // namespace platform
