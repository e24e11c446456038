// The host for real-mode DOS: every service is the DOS, BIOS or
// multitasker interrupt that the seam names, called as it stands.
//
// DOS itself keeps the rules that the POSIX host imitates: sharing modes,
// region locks (with SHARE) and the refusal of a read or write in another
// process's locked range (33). What the host adds is the console's colour,
// the Ctrl-Break and critical-error handlers, and one answer for a few
// cases that DOS versions and emulators answer differently (a seek before
// the start, a create over a directory, CreateTemporary in the current
// directory).
//
// This header, private to platform/dos/, declares the host and the few
// calls its parts share. Its methods are defined by topic:
//   dos_host_files.cc    files, transfers, file positions, output files;
//   dos_host_sharing.cc  region locks, FreeDOS's SHARE, directory calls;
//   dos_host_console.cc  console, vectors, clocks, multitaskers, process.
#ifndef PLATFORM_DOS_DOS_HOST_IMPL_H_
#define PLATFORM_DOS_DOS_HOST_IMPL_H_

#include <cstddef>
#include <cstdint>

#include "platform/dos/real_mode.h"
#include "platform/host.h"

// The extended error code of the last critical error (INT 24h), or
// kNoCriticalError; noted by the handler in interrupts_dos.S.
extern "C" volatile uint8_t dos_critical_extended_error;

namespace platform {
namespace dos {

constexpr uint16_t kStandardOutput = 1;
constexpr uint16_t kStandardError = 2;
constexpr uint8_t kNoCriticalError = 0;
constexpr uint16_t kFailedCriticalError = 83;  // "fail" answered to INT 24h

inline IoResult ResultOf(const Registers& r) { return r.carry ? r.ax : kOk; }

inline bool IsHold(uint16_t extended) {
  return extended == kSharingViolation || extended == kLockViolation;
}

// A handle that DOS could know: 16 bits.
inline bool ValidHandle(Handle handle) {
  return handle >= 0 && handle <= 0xFFFF;
}

// 30h: whether DOS is older than 3.0 (dos_host_console.cc).
bool BeforeDos3();

// 3Fh or 40h on a handle, and 42h (dos_host_files.cc).
IoResult Transfer(uint8_t function, Handle handle, const void* buffer,
                  uint16_t count, uint16_t* transferred);
IoResult MovePointer(Handle handle, uint8_t method, uint32_t offset,
                     uint32_t* position);

// The text screen as the BIOS data area describes it.
struct Screen {
  uint8_t Page = 0;
  uint8_t LastRow = 24;
  uint8_t LastColumn = 79;
};

class DosHost final : public Host {
 public:
  // ---- Files (dos_host_files.cc) ---------------------------------------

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
  IoResult Delete(const char* dos_path) override;
  IoResult CountSpellings(const char* dos_path, uint16_t* count) override;
  IoResult AppendAtEnd(Handle handle) override;
  IoResult Rename(const char* from, const char* to) override;
  IoResult Replace(const char* from, const char* to) override;
  IoResult OpenOutput(const char* dos_path, OutputFile* output) override;
  IoResult WriteOutput(OutputFile* output, const void* bytes, uint16_t count,
                       uint16_t* written) override;
  IoResult CloseOutput(OutputFile* output, bool keep) override;
  bool OutputIsTerminal(const OutputFile&) override;
  IoResult CreateWhole(const char*, const void*, uint16_t,
                       const char** failed) override;
  IoResult CreateTemporary(const char* directory, Text<79>* path,
                           Handle* handle) override;

  // ---- Directories (dos_host_sharing.cc) -------------------------------

  IoResult FindFirst(const char* dos_path, uint8_t attribute_mask,
                     FoundFile* found) override;
  IoResult MakeDirectory(const char* dos_path) override;
  IoResult RemoveDirectory(const char* dos_path) override;
  IoResult EntryStamp(const char* dos_path, uint32_t* stamp) override;
  IoResult SameFile(const char* first, const char* second, bool* same) override;

  // ---- Region locks (dos_host_sharing.cc) ------------------------------

  IoResult LockRegion(Handle handle, uint32_t offset, uint32_t length) override;
  IoResult LockRegionWaiting(Handle, uint32_t, uint32_t, uint32_t) override;
  IoResult UnlockRegion(Handle handle, uint32_t offset,
                        uint32_t length) override;

  // ---- Process (dos_host_console.cc) -----------------------------------

  bool GetEnvironment(const char* name, Text<255>* value) override;
  bool CommandArgument(int index, Text<127>* argument) override;

  // ---- Version, date and time (dos_host_console.cc) --------------------

  DosVersionNumber GetDosVersion() override;
  DosDate GetDate() override;
  uint8_t SetDate(const DosDate& date) override;
  DosTime GetTime() override;
  BiosClock ReadBiosClock() override;
  uint32_t ReadTickCounter() override;
  void PauseBriefly() override;

  // ---- Multitasker interfaces (dos_host_console.cc) --------------------

  uint8_t DesqViewProbe() override;
  uint8_t WindowsEnhancedProbe() override;
  uint16_t WindowsStandardProbe() override;
  uint8_t DoubleDosProbe() override;
  void DesqViewRelease() override;
  void DoubleDosRelease() override;
  uint8_t MultiplexRelease() override;
  void DosIdle() override;

  // ---- Console (dos_host_console.cc) -----------------------------------

  IoResult ConsoleWrite(const char* text, size_t length) override;
  void SetTextAttribute(uint8_t attribute) override;
  bool ConsoleIsTerminal() override;
  uint8_t StartupTextAttribute() override;
  void EnableBreakCheck() override;
  bool TakeBreak() override;
  void ExplainFailure(const char*, IoResult, const char*) override;
  void ErrorWrite(const char* text, size_t length) override;
  [[noreturn]] void Terminate(int exit_code) override;

 private:
  // A region this program locked, and so may read and write itself.
  struct OwnLock {
    Handle LockHandle;
    uint32_t Offset;
    uint32_t Length;
  };
  static constexpr int kOwnLocks = 8;

  // What SHARE refuses, and this program's own locks
  // (dos_host_sharing.cc). Those marked inline are defined in the one
  // file that calls them, which can then build them into their callers.
  IoResult RangeOpenToTransfer(Handle handle, uint16_t count);
  bool FreeDosShare();
  inline void NoteOwnLock(Handle handle, uint32_t offset, uint32_t length);
  inline void ForgetOwnLock(Handle handle, uint32_t offset, uint32_t length);
  inline bool OverlapsOwnLock(uint32_t offset, uint16_t count) const;
  // The open's sharing mode and the close's locks (dos_host_files.cc).
  inline uint8_t OpenModeForShare(uint8_t open_mode);
  inline void ForgetOwnLocks(Handle handle);

  // Whether standard output is the screen (dos_host_console.cc).
  inline bool OnScreen();

  bool output_known_ = false;
  bool share_kind_known_ = false;
  bool freedos_share_ = false;
  OwnLock own_locks_[kOwnLocks] = {};
  int own_lock_count_ = 0;
  bool own_locks_lost_ = false;
  bool on_screen_ = false;
  Screen screen_;
  bool startup_known_ = false;
  uint8_t startup_attribute_ = 0x07;
  uint8_t attribute_ = 0x07;
};

}  // namespace dos
}  // namespace platform

#endif  // PLATFORM_DOS_DOS_HOST_IMPL_H_
