// Fault injection in front of a host: FaultInjection<Inner> is the host
// Inner with every file, output, lock and console call counted, and with the
// failures a test asks for answered before Inner sees the call. It wraps
// any host: the model (FakeHost is FaultInjection<ModelHost>), or the
// POSIX host through a ForwardingHost.
//
// A test can fail the Nth call of a kind, make a transfer short, pretend
// that another node holds a lock, or show a stale file size. A failed
// call does nothing else.
#ifndef TESTING_DOUBLES_FAULT_INJECTION_H_
#define TESTING_DOUBLES_FAULT_INJECTION_H_

#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "platform/host.h"
#include "platform/platform_services.h"

namespace test_support {

// The seam's own names, used here unqualified.
using platform::BiosClock;
using platform::DosDate;
using platform::DosTime;
using platform::DosVersionNumber;
using platform::FoundFile;
using platform::Handle;
using platform::Host;
using platform::IoResult;
using platform::SeekFrom;
using platform::Text;
using platform::OutputFile;
using platform::kLockViolation;
using platform::kOk;
using platform::kShortWrite;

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
  kMakeDirectory,
  kRemoveDirectory,
  kCreateWhole,
  kSameFile,
  kOpenOutput,
  kWriteOutput,
  kCloseOutput,
  kLockRegionWaiting,
  kCount  // number of kinds
};

// The faults asked for and the calls counted, apart from any host.
class FaultRules {
 public:
  // The nth call (1-based, counted from now) of that kind fails with
  // code, and so do the `times` - 1 calls after it (times < 0: for good).
  void FailCall(HostCall kind, int nth, IoResult code, int times = 1);
  // The nth Read, Write or WriteOutput (1-based, counted from now)
  // transfers at most `bytes` bytes; the nth CreateWhole stores that
  // many and fails at its write (kShortWrite), leaving nothing behind.
  void ShortTransfer(HostCall kind, int nth, uint16_t bytes);
  // Calls made of a kind since the rules were made.
  int CallCount(HostCall kind) const;
  // Another node holds a lock on [offset, offset+length) of every file
  // whose DOS path ends with path_suffix (case-insensitive): LockRegion,
  // Read and Write answer kLockViolation for the next `attempts` calls
  // whose range touches it (attempts < 0: for good). LockRegionWaiting
  // waits out a lock held for a number of attempts (they are used up)
  // and runs out of time, kLockViolation, on one held for good.
  void HoldForeignLock(const std::string& path_suffix, uint32_t offset,
                       uint32_t length, int attempts);
  // Size() on handles of files whose path ends with path_suffix reports
  // `size` for the next `times` calls (a stale view, as over a network).
  void ReportStaleSize(const std::string& path_suffix, uint32_t size,
                       int times = 1);

  // ---- For the wrapper ---------------------------------------------
  // Counts a call of the kind: the injected failure for it, or kOk.
  IoResult Count(HostCall kind);
  // The byte count that the Read or Write just counted may move.
  uint16_t Limit(HostCall kind, uint16_t count) const;
  // Whether a pretended foreign lock covers part of the range of the
  // handle's file; a lock that answers uses up one attempt.
  bool ForeignLockHit(Handle handle, uint32_t offset, uint32_t length);
  // Whether a pretended foreign lock held for good covers part of the
  // range; the ones held for a number of attempts are given up.
  bool ForeignLockOutlastsWait(Handle handle, uint32_t offset,
                               uint32_t length);
  // A stale size for the handle's file, when one is due.
  bool StaleSize(Handle handle, uint32_t* size);
  // The path each open handle was opened with.
  void Opened(Handle handle, const char* dos_path);
  void Closed(Handle handle);

 private:
  struct FailRule {
    HostCall kind;
    int nth;
    IoResult code;
    int times;  // < 0: for good
  };
  struct ShortRule {
    HostCall kind;
    int nth;
    uint16_t bytes;
  };
  struct ForeignLock {
    std::string suffix;
    uint32_t offset;
    uint32_t length;
    int attempts;  // < 0: for good
  };
  struct Stale {
    std::string suffix;
    uint32_t size;
    int times;  // < 0: for good
  };

  int calls_[static_cast<int>(HostCall::kCount)] = {};
  std::vector<FailRule> fail_rules_;
  std::vector<ShortRule> short_rules_;
  std::vector<ForeignLock> foreign_locks_;
  std::vector<Stale> stale_sizes_;
  std::map<Handle, std::string> paths_;
};

template <class Inner>
class FaultInjection : public Inner {
 public:
  using Inner::Inner;

  void FailCall(HostCall kind, int nth, IoResult code, int times = 1) {
    rules_.FailCall(kind, nth, code, times);
  }
  void ShortTransfer(HostCall kind, int nth, uint16_t bytes) {
    rules_.ShortTransfer(kind, nth, bytes);
  }
  int CallCount(HostCall kind) const { return rules_.CallCount(kind); }
  void HoldForeignLock(const std::string& path_suffix, uint32_t offset,
                       uint32_t length, int attempts) {
    rules_.HoldForeignLock(path_suffix, offset, length, attempts);
  }
  void ReportStaleSize(const std::string& path_suffix, uint32_t size,
                       int times = 1) {
    rules_.ReportStaleSize(path_suffix, size, times);
  }

  IoResult Open(const char* dos_path, uint8_t open_mode,
                Handle* handle) override {
    IoResult result = rules_.Count(HostCall::kOpen);
    if (result == kOk) result = Inner::Open(dos_path, open_mode, handle);
    if (result == kOk) rules_.Opened(*handle, dos_path);
    return result;
  }
  IoResult Create(const char* dos_path, Handle* handle) override {
    IoResult result = rules_.Count(HostCall::kCreate);
    if (result == kOk) result = Inner::Create(dos_path, handle);
    if (result == kOk) rules_.Opened(*handle, dos_path);
    return result;
  }
  IoResult CreateNew(const char* dos_path, Handle* handle) override {
    IoResult result = rules_.Count(HostCall::kCreateNew);
    if (result == kOk) result = Inner::CreateNew(dos_path, handle);
    if (result == kOk) rules_.Opened(*handle, dos_path);
    return result;
  }
  IoResult CreateTemporary(const char* directory, Text<79>* path,
                           Handle* handle) override {
    IoResult result = rules_.Count(HostCall::kCreateTemporary);
    if (result == kOk) {
      result = Inner::CreateTemporary(directory, path, handle);
    }
    if (result == kOk) rules_.Opened(*handle, path->c_str());
    return result;
  }
  IoResult Close(Handle handle) override {
    IoResult result = rules_.Count(HostCall::kClose);
    if (result == kOk) result = Inner::Close(handle);
    if (result == kOk) rules_.Closed(handle);
    return result;
  }

  IoResult Read(Handle handle, void* buffer, uint16_t count,
                uint16_t* transferred) override {
    *transferred = 0;
    const IoResult injected = rules_.Count(HostCall::kRead);
    if (injected != kOk) return injected;
    if (ForeignLockAhead(handle, count)) return kLockViolation;
    return Inner::Read(handle, buffer, rules_.Limit(HostCall::kRead, count),
                       transferred);
  }
  IoResult Write(Handle handle, const void* buffer, uint16_t count,
                 uint16_t* transferred) override {
    *transferred = 0;
    const IoResult injected = rules_.Count(HostCall::kWrite);
    if (injected != kOk) return injected;
    if (ForeignLockAhead(handle, count)) return kLockViolation;
    const uint16_t limit = rules_.Limit(HostCall::kWrite, count);
    // A full disk that takes no byte stores nothing; it must not become a
    // write of 0 bytes, which cuts the file.
    if (limit == 0 && count > 0) return kOk;
    return Inner::Write(handle, buffer, limit, transferred);
  }
  IoResult Seek(Handle handle, int32_t offset, SeekFrom from,
                uint32_t* position) override {
    const IoResult injected = rules_.Count(HostCall::kSeek);
    if (injected != kOk) return injected;
    return Inner::Seek(handle, offset, from, position);
  }
  IoResult Size(Handle handle, uint32_t* size) override {
    const IoResult injected = rules_.Count(HostCall::kSize);
    if (injected != kOk) return injected;
    if (rules_.StaleSize(handle, size)) return kOk;
    return Inner::Size(handle, size);
  }

  IoResult GetAttributes(const char* dos_path, uint8_t* attributes) override {
    const IoResult injected = rules_.Count(HostCall::kGetAttributes);
    if (injected != kOk) return injected;
    return Inner::GetAttributes(dos_path, attributes);
  }
  IoResult FindFirst(const char* dos_path, uint8_t attribute_mask,
                     FoundFile* found) override {
    const IoResult injected = rules_.Count(HostCall::kFindFirst);
    if (injected != kOk) return injected;
    return Inner::FindFirst(dos_path, attribute_mask, found);
  }
  IoResult Delete(const char* dos_path) override {
    const IoResult injected = rules_.Count(HostCall::kDelete);
    if (injected != kOk) return injected;
    return Inner::Delete(dos_path);
  }
  IoResult MakeDirectory(const char* dos_path) override {
    const IoResult injected = rules_.Count(HostCall::kMakeDirectory);
    if (injected != kOk) return injected;
    return Inner::MakeDirectory(dos_path);
  }
  IoResult RemoveDirectory(const char* dos_path) override {
    const IoResult injected = rules_.Count(HostCall::kRemoveDirectory);
    if (injected != kOk) return injected;
    return Inner::RemoveDirectory(dos_path);
  }
  IoResult Rename(const char* from, const char* to) override {
    const IoResult injected = rules_.Count(HostCall::kRename);
    if (injected != kOk) return injected;
    return Inner::Rename(from, to);
  }
  IoResult Replace(const char* from, const char* to) override {
    const IoResult injected = rules_.Count(HostCall::kReplace);
    if (injected != kOk) return injected;
    return Inner::Replace(from, to);
  }
  IoResult CreateWhole(const char* dos_path, const void* bytes,
                       uint16_t count, const char** failed) override {
    *failed = nullptr;
    const IoResult injected = rules_.Count(HostCall::kCreateWhole);
    if (injected != kOk) return injected;
    if (rules_.Limit(HostCall::kCreateWhole, count) < count) {
      *failed = "write";
      return kShortWrite;
    }
    return Inner::CreateWhole(dos_path, bytes, count, failed);
  }
  IoResult SameFile(const char* first, const char* second,
                    bool* same) override {
    *same = false;
    const IoResult injected = rules_.Count(HostCall::kSameFile);
    if (injected != kOk) return injected;
    return Inner::SameFile(first, second, same);
  }

  IoResult OpenOutput(const char* dos_path, OutputFile* output) override {
    const IoResult injected = rules_.Count(HostCall::kOpenOutput);
    if (injected != kOk) return injected;
    return Inner::OpenOutput(dos_path, output);
  }
  IoResult WriteOutput(OutputFile* output, const void* bytes, uint16_t count,
                       uint16_t* written) override {
    *written = 0;
    const IoResult injected = rules_.Count(HostCall::kWriteOutput);
    if (injected != kOk) return injected;
    const uint16_t limit = rules_.Limit(HostCall::kWriteOutput, count);
    if (limit == 0 && count > 0) return kOk;  // a full disk, as for Write
    return Inner::WriteOutput(output, bytes, limit, written);
  }
  // A failed close still closes the handle and drops the new file, as
  // the hosts do.
  IoResult CloseOutput(OutputFile* output, bool keep) override {
    const IoResult injected = rules_.Count(HostCall::kCloseOutput);
    const IoResult closed = Inner::CloseOutput(output, keep && injected == kOk);
    return injected != kOk ? injected : closed;
  }

  IoResult LockRegion(Handle handle, uint32_t offset,
                      uint32_t length) override {
    const IoResult injected = rules_.Count(HostCall::kLockRegion);
    if (injected != kOk) return injected;
    if (rules_.ForeignLockHit(handle, offset, length)) return kLockViolation;
    return Inner::LockRegion(handle, offset, length);
  }
  IoResult LockRegionWaiting(Handle handle, uint32_t offset, uint32_t length,
                             uint32_t milliseconds) override {
    const IoResult injected = rules_.Count(HostCall::kLockRegionWaiting);
    if (injected != kOk) return injected;
    // A host that cannot wait answers so before any lock counts.
    const IoResult result =
        Inner::LockRegionWaiting(handle, offset, length, milliseconds);
    if (result != kOk) return result;
    if (rules_.ForeignLockOutlastsWait(handle, offset, length)) {
      Inner::UnlockRegion(handle, offset, length);
      return kLockViolation;
    }
    return kOk;
  }
  IoResult UnlockRegion(Handle handle, uint32_t offset,
                        uint32_t length) override {
    const IoResult injected = rules_.Count(HostCall::kUnlockRegion);
    if (injected != kOk) return injected;
    return Inner::UnlockRegion(handle, offset, length);
  }

  IoResult ConsoleWrite(const char* text, size_t length) override {
    const IoResult injected = rules_.Count(HostCall::kConsoleWrite);
    if (injected != kOk) return injected;
    return Inner::ConsoleWrite(text, length);
  }

 private:
  // Whether a pretended foreign lock covers part of the count bytes at
  // the handle's position; a count of 0 (the cut) is never refused.
  bool ForeignLockAhead(Handle handle, uint16_t count) {
    if (count == 0) return false;
    uint32_t position = 0;
    if (Inner::Seek(handle, 0, SeekFrom::kCurrent, &position) != kOk) {
      return false;
    }
    return rules_.ForeignLockHit(handle, position, count);
  }

  FaultRules rules_;
};

// Every call handed to another host: FaultInjection<ForwardingHost>
// puts the faults in front of a host that exists already, such as the
// POSIX host.
class ForwardingHost : public Host {
 public:
  explicit ForwardingHost(Host& inner)
      : inner_(inner), services_(platform::PlatformAccess::Of(inner)) {}

  IoResult Open(const char* dos_path, uint8_t open_mode,
                Handle* handle) override {
    return inner_.Open(dos_path, open_mode, handle);
  }
  IoResult Create(const char* dos_path, Handle* handle) override {
    return inner_.Create(dos_path, handle);
  }
  IoResult CreateNew(const char* dos_path, Handle* handle) override {
    return inner_.CreateNew(dos_path, handle);
  }
  IoResult Close(Handle handle) override { return inner_.Close(handle); }
  IoResult Read(Handle handle, void* buffer, uint16_t count,
                uint16_t* transferred) override {
    return inner_.Read(handle, buffer, count, transferred);
  }
  IoResult Write(Handle handle, const void* buffer, uint16_t count,
                 uint16_t* transferred) override {
    return inner_.Write(handle, buffer, count, transferred);
  }
  IoResult Seek(Handle handle, int32_t offset, SeekFrom from,
                uint32_t* position) override {
    return inner_.Seek(handle, offset, from, position);
  }
  IoResult Size(Handle handle, uint32_t* size) override {
    return inner_.Size(handle, size);
  }
  IoResult GetAttributes(const char* dos_path, uint8_t* attributes) override {
    return inner_.GetAttributes(dos_path, attributes);
  }
  IoResult FindFirst(const char* dos_path, uint8_t attribute_mask,
                     FoundFile* found) override {
    return inner_.FindFirst(dos_path, attribute_mask, found);
  }
  IoResult Delete(const char* dos_path) override {
    return inner_.Delete(dos_path);
  }
  IoResult Rename(const char* from, const char* to) override {
    return inner_.Rename(from, to);
  }
  IoResult CreateTemporary(const char* directory, Text<79>* path,
                           Handle* handle) override {
    return inner_.CreateTemporary(directory, path, handle);
  }
  IoResult Replace(const char* from, const char* to) override {
    return inner_.Replace(from, to);
  }
  IoResult CreateWhole(const char* dos_path, const void* bytes, uint16_t count,
                       const char** failed) override {
    return inner_.CreateWhole(dos_path, bytes, count, failed);
  }
  IoResult SameFile(const char* first, const char* second,
                    bool* same) override {
    return inner_.SameFile(first, second, same);
  }
  IoResult MakeDirectory(const char* dos_path) override {
    return inner_.MakeDirectory(dos_path);
  }
  IoResult RemoveDirectory(const char* dos_path) override {
    return inner_.RemoveDirectory(dos_path);
  }
  IoResult EntryStamp(const char* dos_path, uint32_t* stamp) override {
    return inner_.EntryStamp(dos_path, stamp);
  }
  IoResult CountSpellings(const char* dos_path, uint16_t* count) override {
    return inner_.CountSpellings(dos_path, count);
  }
  IoResult AppendAtEnd(Handle handle) override {
    return inner_.AppendAtEnd(handle);
  }
  bool GetEnvironment(const char* name, Text<255>* value) override {
    return inner_.GetEnvironment(name, value);
  }
  bool CommandArgument(int index, Text<127>* argument) override {
    return services_.CommandArgument(index, argument);
  }
  IoResult LockRegion(Handle handle, uint32_t offset,
                      uint32_t length) override {
    return inner_.LockRegion(handle, offset, length);
  }
  IoResult LockRegionWaiting(Handle handle, uint32_t offset, uint32_t length,
                             uint32_t milliseconds) override {
    return inner_.LockRegionWaiting(handle, offset, length, milliseconds);
  }
  IoResult UnlockRegion(Handle handle, uint32_t offset,
                        uint32_t length) override {
    return inner_.UnlockRegion(handle, offset, length);
  }
  IoResult OpenOutput(const char* dos_path, OutputFile* output) override {
    return inner_.OpenOutput(dos_path, output);
  }
  IoResult WriteOutput(OutputFile* output, const void* bytes, uint16_t count,
                       uint16_t* written) override {
    return inner_.WriteOutput(output, bytes, count, written);
  }
  IoResult CloseOutput(OutputFile* output, bool keep) override {
    return inner_.CloseOutput(output, keep);
  }
  bool OutputIsTerminal(const OutputFile& output) override {
    return inner_.OutputIsTerminal(output);
  }
  DosVersionNumber GetDosVersion() override { return inner_.GetDosVersion(); }
  DosDate GetDate() override { return inner_.GetDate(); }
  DosTime GetTime() override { return inner_.GetTime(); }
  void ExplainFailure(const char* dos_path, IoResult code,
                      const char* detail) override {
    inner_.ExplainFailure(dos_path, code, detail);
  }
  void ErrorWrite(const char* text, size_t length) override {
    inner_.ErrorWrite(text, length);
  }

  // The platform's own services, also public here, as the test doubles
  // have them.
  uint8_t SetDate(const DosDate& date) override {
    return services_.SetDate(date);
  }
  BiosClock ReadBiosClock() override { return services_.ReadBiosClock(); }
  uint32_t ReadTickCounter() override { return services_.ReadTickCounter(); }
  void PauseBriefly() override { services_.PauseBriefly(); }
  uint8_t DesqViewProbe() override { return services_.DesqViewProbe(); }
  uint8_t WindowsEnhancedProbe() override {
    return services_.WindowsEnhancedProbe();
  }
  uint16_t WindowsStandardProbe() override {
    return services_.WindowsStandardProbe();
  }
  uint8_t DoubleDosProbe() override { return services_.DoubleDosProbe(); }
  void DesqViewRelease() override { services_.DesqViewRelease(); }
  void DoubleDosRelease() override { services_.DoubleDosRelease(); }
  uint8_t MultiplexRelease() override { return services_.MultiplexRelease(); }
  void DosIdle() override { services_.DosIdle(); }
  IoResult ConsoleWrite(const char* text, size_t length) override {
    return services_.ConsoleWrite(text, length);
  }
  bool ConsoleIsTerminal() override { return services_.ConsoleIsTerminal(); }
  void SetTextAttribute(uint8_t attribute) override {
    services_.SetTextAttribute(attribute);
  }
  uint8_t StartupTextAttribute() override {
    return services_.StartupTextAttribute();
  }
  void EnableBreakCheck() override { services_.EnableBreakCheck(); }
  bool TakeBreak() override { return services_.TakeBreak(); }
  [[noreturn]] void Terminate(int exit_code) override {
    services_.Terminate(exit_code);
    std::abort();  // the inner host's Terminate does not return either
  }

 private:
  Host& inner_;
  platform::PlatformServices& services_;
};

}  // namespace test_support

#endif  // TESTING_DOUBLES_FAULT_INJECTION_H_
