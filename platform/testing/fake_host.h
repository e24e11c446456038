// A test double for the host: DOS in memory, scripted everything else.
//
// File and lock services go to the in-memory model of DOS with SHARE
// (dos_model.h), as one process of it, so tests see what a run does to a
// board without touching the disk; the test-file helpers (test_files.h)
// write and read the same model, and a ModelProcess stands for another
// node. On top of that a test can inject a failure into the Nth call of a
// kind, make transfers short, pretend another node holds a lock, or show
// a stale file size. Clocks, the DOS version, the multitasker's answers,
// the console and the process end are the double's own:
//  - the clocks advance by themselves on every reading (waits are
//    instant), or follow a script a test gives;
//  - console output is collected in Console();
//  - Terminate() throws FakeExit, which RunUntilExit() catches, so a test
//    can run code that ends the process and then look at the result.
#ifndef PLATFORM_FAKE_HOST_H_
#define PLATFORM_FAKE_HOST_H_

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/host.h"

namespace platform {

// Thrown by FakeHost::Terminate.
struct FakeExit {
  int code;
};

// One ExplainFailure call as the fake received it.
struct Explanation {
  std::string dos_path;
  IoResult code;
  std::string detail;  // empty when none was given
};

// The kinds of call that can be counted and failed.
enum class HostCall {
  kOpen,
  kCreate,
  kCreateNew,
  kClose,
  kRead,
  kWrite,
  kSeek,
  kSize,
  kGetAttributes,
  kFindFirst,
  kDelete,
  kRename,
  kReplace,
  kCreateTemporary,
  kLockRegion,
  kUnlockRegion,
  kConsoleWrite,
  kCount  // number of kinds
};

class FakeHost : public Host {
 public:
  // Installs itself with SetHost() and resets the process state that a
  // run keeps (exit handlers); the destructor ends its process of the
  // model, which closes the files it left open and drops their locks, and
  // puts the native host back. Starts at 15 June 1995, 12:00:00.00.
  FakeHost();
  ~FakeHost() override;

  // ---- Scripting -----------------------------------------------------

  // The nth call (1-based, counted from now) of that kind fails with
  // code, and so do the `times` - 1 calls after it (times < 0: for good).
  // A failed call does nothing else.
  void FailCall(HostCall kind, int nth, IoResult code, int times = 1);
  // The nth Read or Write (1-based, counted from now) transfers at most
  // `bytes` bytes.
  void ShortTransfer(HostCall kind, int nth, uint16_t bytes);
  // Calls made of a kind since construction.
  int CallCount(HostCall kind) const;

  // Another node holds a lock on [offset, offset+length) of every file
  // whose DOS path ends with path_suffix (case-insensitive): LockRegion,
  // Read and Write answer kLockViolation for the next `attempts` calls
  // whose range touches it (attempts < 0: for good).
  void HoldForeignLock(const std::string& path_suffix, uint32_t offset,
                       uint32_t length, int attempts);
  // Size() on handles of files whose path ends with path_suffix reports
  // `size` for the next `times` calls (a stale view, as over a network).
  void ReportStaleSize(const std::string& path_suffix, uint32_t size,
                       int times = 1);

  void SetDosVersion(uint8_t major, uint8_t minor);  // default 5.00
  void SetProbeAnswers(uint8_t desqview_al, uint8_t win_enhanced_al,
                       uint16_t win_standard_ax, uint8_t doubledos_al);
  void SetMultiplexReleaseAnswer(uint8_t al);  // default 80h (refused)

  // Clocks. Unscripted readings step by themselves: BIOS ticks and the
  // tick counter by one per reading, the DOS time by 6 hundredths.
  void SetFakeDate(const DosDate& date);  // the fake's DOS date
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

  // Environment variables the fake answers (others: not set).
  void SetEnvironment(const std::string& name, const std::string& value);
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
  IoResult Open(const char* dos_path, uint8_t open_mode,
                Handle* handle) override;
  IoResult Create(const char* dos_path, Handle* handle) override;
  IoResult CreateNew(const char* dos_path, Handle* handle) override;
  IoResult Close(Handle handle) override;
  IoResult Read(Handle handle, void* buffer, uint16_t count,
                uint16_t* transferred) override;
  IoResult Write(Handle handle, const void* buffer, uint16_t count,
                 uint16_t* transferred) override;
  IoResult Seek(Handle handle, int32_t offset, SeekFrom from,
                uint32_t* position) override;
  IoResult Size(Handle handle, uint32_t* size) override;
  IoResult GetAttributes(const char* dos_path, uint8_t* attributes) override;
  IoResult FindFirst(const char* dos_path, uint8_t attribute_mask,
                     FoundFile* found) override;
  IoResult Delete(const char* dos_path) override;
  IoResult Rename(const char* from, const char* to) override;
  IoResult CreateTemporary(const char* directory, Text<79>* path,
                           Handle* handle) override;
  IoResult Replace(const char* from, const char* to) override;
  IoResult SameFile(const char* first, const char* second,
                    bool* same) override;
  bool ConsoleIsTerminal() override;
  bool GetEnvironment(const char* name, Text<255>* value) override;
  bool CommandArgument(int index, Text<127>* argument) override;
  IoResult LockRegion(Handle handle, uint32_t offset,
                      uint32_t length) override;
  IoResult UnlockRegion(Handle handle, uint32_t offset,
                        uint32_t length) override;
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
  State* state_;
};

}  // namespace platform

#endif  // PLATFORM_FAKE_HOST_H_
