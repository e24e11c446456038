// The Host for POSIX systems, the class behind NativeHost(), for the
// files that define its methods by topic: host_posix_files.cc (files,
// transfers and the output), host_posix_locks.cc (region locks and the
// waits), host_posix_services.cc (console, clock and process services)
// and host_posix.cc (the process's start, its command line and
// NativeHost() itself). Only those files include it.
#ifndef PLATFORM_POSIX_HOST_POSIX_IMPL_H_
#define PLATFORM_POSIX_HOST_POSIX_IMPL_H_

#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/emulation/dos_clock.h"
#include "platform/host.h"
#include "platform/posix/host_posix.h"
#include "platform/posix/output_posix.h"

namespace platform {
namespace posix {

constexpr Handle kFirstHandle = 5;  // 0-4 are DOS's standard devices
constexpr int kMaxHandles = 250;

// An open file. Its position is kept here and every transfer is a
// positioned one, so that a seek from the start, the look for other
// processes' locks and the transfer cost the kernel no call of their own.
struct OpenFile {
  bool InUse = false;
  int Fd = -1;
  off_t Position = 0;
  uint8_t Access = kAccessRead;
  dev_t Device = 0;
  ino_t Inode = 0;
  std::string HostPath;
  bool Append = false;  // O_APPEND: every write goes to the end
};

// A region that this process has locked through one of its handles.
struct OwnLock {
  dev_t Device;
  ino_t Inode;
  platform::Handle Handle;
  uint64_t Start;
  uint64_t End;  // one past the last byte
};

class PosixHost : public Host {
 public:
  // Files, transfers and the output (host_posix_files.cc).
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
  IoResult GetAttributes(const char* dos_path,
                         uint8_t* attributes) override;
  IoResult FindFirst(const char* dos_path, uint8_t attribute_mask,
                     FoundFile* found) override;
  IoResult Delete(const char* dos_path) override;
  IoResult Rename(const char* from, const char* to) override;
  IoResult CreateTemporary(const char* directory, Text<79>* path,
                           Handle* handle) override;
  IoResult Replace(const char* from, const char* to) override;
  IoResult CreateWhole(const char* dos_path, const void* bytes,
                       uint16_t count, const char** failed) override;
  IoResult MakeDirectory(const char* dos_path) override;
  IoResult RemoveDirectory(const char* dos_path) override;
  IoResult EntryStamp(const char* dos_path, uint32_t* stamp) override;
  IoResult CountSpellings(const char* dos_path, uint16_t* count) override;
  IoResult AppendAtEnd(Handle handle) override;
  IoResult SameFile(const char* first, const char* second,
                    bool* same) override;
  IoResult OpenOutput(const char* dos_path, OutputFile* output) override;
  IoResult WriteOutput(OutputFile*, const void* bytes, uint16_t count,
                       uint16_t* written) override;
  IoResult CloseOutput(OutputFile* output, bool keep) override;
  bool OutputIsTerminal(const OutputFile&) override;

  // Region locks and the waits (host_posix_locks.cc).
  IoResult LockRegion(Handle handle, uint32_t offset,
                      uint32_t length) override;
  IoResult UnlockRegion(Handle handle, uint32_t offset,
                        uint32_t length) override;
  IoResult LockRegionWaiting(Handle handle, uint32_t offset, uint32_t length,
                             uint32_t milliseconds) override;
  void PauseBriefly() override;
  uint8_t DesqViewProbe() override;
  uint8_t WindowsEnhancedProbe() override;
  uint16_t WindowsStandardProbe() override;
  uint8_t DoubleDosProbe() override;
  void DesqViewRelease() override;
  void DoubleDosRelease() override;
  uint8_t MultiplexRelease() override;
  void DosIdle() override;

  // Console, clock and process (host_posix_services.cc).
  bool GetEnvironment(const char* name, Text<255>* value) override;
  bool ConsoleIsTerminal() override;
  DosVersionNumber GetDosVersion() override;
  DosDate GetDate() override;
  uint8_t SetDate(const DosDate& date) override;
  DosTime GetTime() override;
  BiosClock ReadBiosClock() override;
  uint32_t ReadTickCounter() override;
  void ErrorWrite(const char* text, size_t length) override;
  IoResult ConsoleWrite(const char* text, size_t length) override;
  void SetTextAttribute(uint8_t attribute) override;
  uint8_t StartupTextAttribute() override;
  void EnableBreakCheck() override;
  bool TakeBreak() override;
  void ExplainFailure(const char* dos_path, IoResult code,
                      const char* detail) override;
  [[noreturn]] void Terminate(int exit_code) override;

  // The command line (host_posix.cc).
  bool CommandArgument(int index, Text<127>* argument) override;

 private:
  struct LocalNow {
    struct tm Fields;
    long Microseconds;
    DosDate Date;
  };

  // host_posix_files.cc
  IoResult RenameWalks(const char* from, const char* to, bool replacing,
                       posix::DosWalk* old_walk, posix::DosWalk* new_walk);
  static uint32_t ClampedSize(off_t size);
  static uint8_t AttributesOf(const struct stat& info);
  static IoResult WalkToFile(const char* dos_path, posix::DosWalk* walk);
  static IoResult StatDosPath(const char* dos_path, posix::DosWalk* walk);
  static bool StatFollowing(const char* dos_path, struct stat* info);
  bool WasRead(const struct stat& info) const;
  IoResult CreateFile(const char* dos_path, bool only_new, Handle* handle);
  IoResult OpenDescriptor(const posix::DosWalk& walk, int flags,
                          uint8_t access, Handle* handle,
                          const struct stat* expected, bool cut);
  uint32_t NextTemporarySeed();
  OpenFile* Find(Handle handle);

  // host_posix_locks.cc
  IoResult TakeLock(Handle handle, uint32_t offset, uint32_t length,
                    const uint32_t* wait);
  static bool SameFile(const OwnLock& lock, const OpenFile& file);
  void ForgetLocksOf(Handle handle);
  static IoResult SetLock(int fd, short type, uint64_t start, uint64_t end);
  bool ForeignLockAhead(const OpenFile& file, uint16_t count);
  static bool Conflicts(int fd, uint64_t start, uint64_t end);

  // host_posix_services.cc
  static LocalNow ReadLocalClock();
  static uint32_t TicksOf(const LocalNow& now);
  bool ColourEnabled();
  static void WriteEscape(const std::string& sequence);

  OpenFile files_[kMaxHandles];
  std::vector<std::pair<dev_t, ino_t>> read_;  // every file opened
  std::vector<OwnLock> locks_;
  posix::OutputState output_;
  MidnightFlagTracker midnight_;
  uint32_t temporary_count_ = 0;
  bool colour_decided_ = false;
  bool colour_enabled_ = false;
  bool colour_in_effect_ = false;
};

}  // namespace posix
}  // namespace platform

#endif  // PLATFORM_POSIX_HOST_POSIX_IMPL_H_
