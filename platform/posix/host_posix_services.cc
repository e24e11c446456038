// The POSIX host's services besides files and locks: the environment,
// the local clock as DOS and the BIOS give it, the console (standard
// output and error, its colours), the break check and the process end.
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/emulation/dos_clock.h"
#include "platform/posix/host_posix.h"
#include "platform/posix/host_posix_impl.h"

namespace platform {
namespace posix {

namespace {

constexpr uint8_t kStartupAttribute = 0x07;

volatile sig_atomic_t break_pending = 0;

extern "C" void OnInterrupt(int) { break_pending = 1; }

}  // namespace

bool PosixHost::GetEnvironment(const char* name, Text<255>* value) {
  const char* text = std::getenv(name);
  if (text == nullptr) {
    value->Clear();
    return false;
  }
  *value = text;
  return true;
}

bool PosixHost::ConsoleIsTerminal() {
  return isatty(STDOUT_FILENO) == 1;
}

DosVersionNumber PosixHost::GetDosVersion() {
  return {5, 0};
}

DosDate PosixHost::GetDate() {
  LocalNow now = ReadLocalClock();
  return now.Date;
}

uint8_t PosixHost::SetDate(const DosDate& date) {
  // The host keeps its own clock right; a valid date is only accepted.
  return IsValidDosDate(date) ? 0x00 : 0xFF;
}

DosTime PosixHost::GetTime() {
  LocalNow now = ReadLocalClock();
  DosTime time;
  time.Hour = static_cast<uint8_t>(now.Fields.tm_hour);
  time.Minute = static_cast<uint8_t>(now.Fields.tm_min);
  time.Second = static_cast<uint8_t>(now.Fields.tm_sec);
  time.Hundredths = static_cast<uint8_t>(now.Microseconds / 10000);
  return time;
}

BiosClock PosixHost::ReadBiosClock() {
  LocalNow now = ReadLocalClock();
  BiosClock clock;
  clock.Ticks = TicksOf(now);
  clock.MidnightFlag = midnight_.Observe(now.Date);
  return clock;
}

uint32_t PosixHost::ReadTickCounter() {
  return TicksOf(ReadLocalClock());
}

// A line for standard error, its names' bytes shown as a terminal may
// show them (EscapeForTerminal), its own line end kept.
void PosixHost::ErrorWrite(const char* text, size_t length) {
  size_t end = length;
  while (end > 0 && (text[end - 1] == '\n' || text[end - 1] == '\r')) --end;
  const std::string line = posix::EscapeForTerminal(std::string(text, end)) +
                           std::string(text + end, length - end);
  size_t done = 0;
  posix::WriteFully(STDERR_FILENO, line.data(), line.size(), &done,
                    HostOp::kConsole);
}

IoResult PosixHost::ConsoleWrite(const char* text, size_t length) {
  size_t done = 0;
  IoResult result = posix::WriteFully(STDOUT_FILENO, text, length, &done,
                                      HostOp::kConsole);
  // A full disk and a reader that has gone both store fewer bytes than
  // asked: 101, as for any short write.
  if (result == kOk && done < length) return kShortWrite;
  return result;
}

void PosixHost::SetTextAttribute(uint8_t attribute) {
  if (!ColourEnabled()) return;
  if (attribute == kStartupAttribute) {
    if (colour_in_effect_) WriteEscape(posix::kAnsiReset);
    colour_in_effect_ = false;
    return;
  }
  WriteEscape(posix::AnsiSequenceFor(attribute));
  colour_in_effect_ = true;
}

uint8_t PosixHost::StartupTextAttribute() {
  return kStartupAttribute;
}

void PosixHost::EnableBreakCheck() {
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
}

bool PosixHost::TakeBreak() {
  if (break_pending == 0) return false;
  break_pending = 0;
  return true;
}

void PosixHost::ExplainFailure(const char* dos_path, IoResult code,
                               const char* detail) {
  IoResult errno_code = kOk;
  const int error = posix::LastMappedErrno(&errno_code);
  std::string line = program_invocation_short_name;
  line += ": ";
  line += dos_path;
  line += ": ";
  line += posix::ExplainDosPath(dos_path, code, detail,
                                errno_code == code ? error : 0);
  line = posix::EscapeForTerminal(line) + '\n';
  // Standard error is never one of the board's files: OpenDescriptor
  // keeps them off the standard descriptors.
  size_t done = 0;
  posix::WriteFully(STDERR_FILENO, line.data(), line.size(), &done,
                    HostOp::kConsole);
}

void PosixHost::Terminate(int exit_code) {
  if (colour_in_effect_) WriteEscape(posix::kAnsiReset);
  _exit(exit_code);
}

PosixHost::LocalNow PosixHost::ReadLocalClock() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  LocalNow local{};
  localtime_r(&now.tv_sec, &local.Fields);
  if (local.Fields.tm_sec > 59) local.Fields.tm_sec = 59;  // leap second
  local.Microseconds = now.tv_nsec / 1000;
  local.Date.Year = static_cast<uint16_t>(local.Fields.tm_year + 1900);
  local.Date.Month = static_cast<uint8_t>(local.Fields.tm_mon + 1);
  local.Date.Day = static_cast<uint8_t>(local.Fields.tm_mday);
  return local;
}

uint32_t PosixHost::TicksOf(const LocalNow& now) {
  return BiosTicksAt(now.Fields.tm_hour, now.Fields.tm_min,
                     now.Fields.tm_sec, now.Microseconds);
}

bool PosixHost::ColourEnabled() {
  if (!colour_decided_) {
    colour_enabled_ = posix::ColourWanted(isatty(STDOUT_FILENO) == 1,
                                          std::getenv("NO_COLOR") != nullptr,
                                          std::getenv("TERM"));
    colour_decided_ = true;
  }
  return colour_enabled_;
}

void PosixHost::WriteEscape(const std::string& sequence) {
  size_t done = 0;
  posix::WriteFully(STDOUT_FILENO, sequence.data(), sequence.size(), &done,
                    HostOp::kConsole);
}

}  // namespace posix
}  // namespace platform
