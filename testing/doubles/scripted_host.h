// The host's services other than files and locks, scripted for the
// tests: the clocks, the DOS version, the multitasker's answers, the
// environment and the command line, the console, the diagnostics and the
// process end.
//  - The clocks advance by themselves on every reading (waits are
//    instant), or follow a script a test gives.
//  - Console output is collected in Console().
//  - Terminate() throws FakeExit, which RunUntilExit() catches, so a test
//    can run code that ends the process and then look at the result.
// The file and lock calls are left to a subclass (ModelHost).
#ifndef TESTING_DOUBLES_SCRIPTED_HOST_H_
#define TESTING_DOUBLES_SCRIPTED_HOST_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/host.h"

namespace test_support {

// The seam's own names, used here unqualified.
using platform::BiosClock;
using platform::DosDate;
using platform::DosTime;
using platform::DosVersionNumber;
using platform::Host;
using platform::IoResult;
using platform::Text;

// Thrown by ScriptedHost::Terminate.
struct FakeExit {
  int code;
};

// One ExplainFailure call as the host received it.
struct Explanation {
  std::string dos_path;
  IoResult code;
  std::string detail;  // empty when none was given
};

class ScriptedHost : public Host {
 public:
  // Starts at 15 June 1995, 12:00:00.00, as plain DOS 5.00.
  ScriptedHost();
  ~ScriptedHost() override;

  void SetDosVersion(uint8_t major, uint8_t minor);  // default 5.00
  void SetProbeAnswers(uint8_t desqview_al, uint8_t win_enhanced_al,
                       uint16_t win_standard_ax, uint8_t doubledos_al);
  void SetMultiplexReleaseAnswer(uint8_t al);  // default 80h (refused)

  // Clocks. Unscripted readings step by themselves: BIOS ticks and the
  // tick counter by one per reading, the DOS time by 6 hundredths.
  void SetFakeDate(const DosDate& date);  // the DOS date
  DosDate FakeDate() const;
  void ScriptBiosClock(std::vector<BiosClock> readings);
  void ScriptDosHundredths(std::vector<uint8_t> readings);
  void ScriptTickCounter(std::vector<uint32_t> readings);
  void SetTime(const DosTime& time);  // what GetTime() answers (hundredths
                                      // still step unless scripted)

  // Counts of the services behind ReleaseTimeSlice and the clock reads.
  int DesqViewReleases() const;
  int DoubleDosReleases() const;
  int MultiplexReleases() const;
  int IdleCalls() const;
  int ClockReads() const;  // BIOS clock, DOS time and tick counter
  int SetDateCalls() const;
  int Pauses() const;  // PauseBriefly() calls
  // Total ticks that the clocks have advanced through readings (the
  // unscripted ones; a DOS time step of 6 hundredths counts as one).
  uint64_t TicksElapsed() const;

  // Environment variables the host answers (others: not set).
  void SetEnvironment(const std::string& name, const std::string& value);
  // The value set for name, whole; false when it is not set.
  bool EnvironmentValue(const std::string& name, std::string* value) const;
  // The words CommandArgument() answers, the first as index 1.
  void SetArguments(std::vector<std::string> arguments);
  // Everything written to standard error through ErrorWrite().
  const std::string& Errors() const;

  // Console: everything written, as bytes; and the attributes set, in
  // order.
  const std::string& Console() const;
  void ClearConsole();
  const std::vector<uint8_t>& AttributesSet() const;
  void SetStartupAttribute(uint8_t attribute);  // default 07h
  // What ConsoleIsTerminal() answers; false to start.
  void SetConsoleIsTerminal(bool terminal);
  // Makes the next TakeBreak() answer true.
  void PressBreak();
  bool BreakCheckEnabled() const;  // EnableBreakCheck() was called

  // Every ExplainFailure call so far, in order.
  const std::vector<Explanation>& Explanations() const;

  // Runs body; returns the exit code when it ended the process through
  // Terminate(), or -1 when it returned.
  int RunUntilExit(const std::function<void()>& body);

  // ---- Host ----------------------------------------------------------
  bool GetEnvironment(const char* name, Text<255>* value) override;
  bool CommandArgument(int index, Text<127>* argument) override;
  DosVersionNumber GetDosVersion() override;
  DosDate GetDate() override;
  uint8_t SetDate(const DosDate& date) override;
  DosTime GetTime() override;
  BiosClock ReadBiosClock() override;
  uint32_t ReadTickCounter() override;
  void PauseBriefly() override;
  uint8_t DesqViewProbe() override;
  uint8_t WindowsEnhancedProbe() override;
  uint16_t WindowsStandardProbe() override;
  uint8_t DoubleDosProbe() override;
  void DesqViewRelease() override;
  void DoubleDosRelease() override;
  uint8_t MultiplexRelease() override;
  void DosIdle() override;
  IoResult ConsoleWrite(const char* text, size_t length) override;
  bool ConsoleIsTerminal() override;
  void ErrorWrite(const char* text, size_t length) override;
  void SetTextAttribute(uint8_t attribute) override;
  uint8_t StartupTextAttribute() override;
  void EnableBreakCheck() override;
  bool TakeBreak() override;
  void ExplainFailure(const char* dos_path, IoResult code,
                      const char* detail) override;
  [[noreturn]] void Terminate(int exit_code) override;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace test_support

#endif  // TESTING_DOUBLES_SCRIPTED_HOST_H_
