// The DOS host's files: opening, creating and closing them, reads and
// writes with the file position each handle is known to be at, seeks,
// attributes, deleting and renaming, and the output files of the report.
#include <cstddef>
#include <cstdint>

#include "platform/dos/dos_data.h"
#include "platform/dos/dos_host_impl.h"
#include "platform/dos/real_mode.h"
#include "platform/host.h"

namespace platform {
namespace dos {
namespace {

// IOCTL 4400h: DX bit 7 set for a character device.
constexpr uint16_t kDeviceBit = 0x80;

// 59h: the extended error of the call that failed last. It changes CX,
// DX, SI, DI, BP, DS and ES; the segments and BP are kept around it.
// A DOS before 3.0 has no such call and answers AL = 0, no code that
// counts as a hold.
uint16_t ExtendedError() {
  uint16_t ax = 0x5900;
  uint16_t bx = 0;
  __asm__ volatile(
      "pushw %%ds\n\tpushw %%es\n\tpushw %%bp\n\tint $0x21\n\t"
      "popw %%bp\n\tpopw %%es\n\tpopw %%ds"
      : "+a"(ax), "+b"(bx)
      :
      : "cx", "dx", "si", "di", "memory", "cc");
  return ax;
}

// DOS with SHARE refuses an open that another process's hold excludes
// with 5, the code it also gives a read-only file or a directory. The
// extended error tells them apart: 32 or 33 itself, or 83 when DOS raised
// a critical error for it (MS-DOS does for a compatibility-mode open) and
// the handler answered "fail"; then the handler's own reading of the
// extended error says what the critical error was. Must follow the
// failed call with no other DOS call in between.
IoResult HoldOrRefusal(IoResult code) {
  if (code != kAccessDenied) return code;
  const uint16_t extended = ExtendedError();
  if (IsHold(extended)) return extended;
  if (extended == kFailedCriticalError && IsHold(dos_critical_extended_error)) {
    return dos_critical_extended_error;
  }
  return code;
}

// The file position of each handle the program opened or made, while it
// is known: 0 at the open, moved on by every transfer and 42h that
// succeeded, forgotten at the close and after any call that failed (the
// position may then be anywhere). A 42h to where the file already is
// needs no call: a read at a position is a seek and a read, and most
// reads of a run follow the one before. Handles past the table are
// never known.
constexpr Handle kKnownHandles = 32;
uint32_t known_positions[kKnownHandles];
uint32_t known_handles = 0;  // bit h: the position of handle h is known

void KnowPosition(Handle handle, uint32_t position) {
  if (handle < 0 || handle >= kKnownHandles) return;
  known_positions[handle] = position;
  known_handles |= uint32_t{1} << handle;
}

void ForgetPosition(Handle handle) {
  if (handle < 0 || handle >= kKnownHandles) return;
  known_handles &= ~(uint32_t{1} << handle);
}

bool KnownPosition(Handle handle, uint32_t* position) {
  if (handle < 0 || handle >= kKnownHandles ||
      (known_handles & (uint32_t{1} << handle)) == 0) {
    return false;
  }
  *position = known_positions[handle];
  return true;
}

// A create that a drive error (a write-protected disk, say) refused,
// the critical error answered "fail": MS-DOS answers 5, PC-MOS 3 ("path
// not found"), which would send the sysop looking for a directory that
// is there. Such a refusal is given as MS-DOS gives it.
IoResult DriveRefusal(IoResult code) {
  const uint8_t extended = dos_critical_extended_error;
  if (extended == kNoCriticalError || IsHold(extended) ||
      code == kFailedCriticalError) {
    return code;
  }
  return kAccessDenied;
}

// DOS refuses to create a file over a directory with kAccessDenied;
// some emulators answer "not found" instead, and FreeDOS answers
// create-new over a directory with kFileExists: both are put right
// here, so that the caller never takes a directory for a file that
// another node has just made.
IoResult RefusalOfCreate(const char* dos_path, IoResult code) {
  if (code != kFileNotFound && code != kPathNotFound && code != kFileExists) {
    return code;
  }
  Registers r;
  r.ax = 0x4300;
  r.dx = Offset(dos_path);
  Dos(r);
  const bool directory = !r.carry && (r.cx & kAttrDirectory) != 0;
  return directory ? kAccessDenied : code;
}

IoResult CreateWith(uint8_t function, const char* dos_path, Handle* handle) {
  *handle = kNoHandle;
  Registers r;
  r.ax = Word(function, 0);
  r.cx = 0;  // normal attributes
  r.dx = Offset(dos_path);
  dos_critical_extended_error = kNoCriticalError;
  Dos(r);
  if (r.carry) return RefusalOfCreate(dos_path, DriveRefusal(r.ax));
  *handle = r.ax;
  KnowPosition(*handle, 0);
  return kOk;
}

}  // namespace

// 3Fh or 40h. DOS refuses a range that another process has locked
// itself (33), and a write of 0 bytes cuts the file at the position.
IoResult Transfer(uint8_t function, Handle handle, const void* buffer,
                  uint16_t count, uint16_t* transferred) {
  *transferred = 0;
  if (!ValidHandle(handle)) return kInvalidHandle;
  Registers r;
  r.ax = Word(function, 0);
  r.bx = static_cast<uint16_t>(handle);
  r.cx = count;
  r.dx = Offset(buffer);
  dos_critical_extended_error = kNoCriticalError;
  Dos(r);
  // MS-DOS refuses a transfer of a range that another process locked
  // with 5, and keeps the 33 for the extended error: the lock violation
  // is passed on as such.
  if (r.carry) {
    ForgetPosition(handle);
    const IoResult refusal = HoldOrRefusal(r.ax);
    return refusal == kSharingViolation ? kLockViolation : refusal;
  }
  *transferred = r.ax;
  uint32_t position = 0;
  if (KnownPosition(handle, &position)) {
    KnowPosition(handle, position + r.ax);
  }
  return kOk;
}

IoResult MovePointer(Handle handle, uint8_t method, uint32_t offset,
                     uint32_t* position) {
  if (!ValidHandle(handle)) return kInvalidHandle;
  // To where the file is already (from the start, or 0 on from here).
  uint32_t known = 0;
  if ((method == 0 || (method == 1 && offset == 0)) &&
      KnownPosition(handle, &known) && (method == 1 || known == offset)) {
    *position = known;
    return kOk;
  }
  Registers r;
  r.ax = Word(0x42, method);
  r.bx = static_cast<uint16_t>(handle);
  r.cx = static_cast<uint16_t>(offset >> 16);
  r.dx = static_cast<uint16_t>(offset);
  Dos(r);
  if (r.carry) {
    ForgetPosition(handle);
    return r.ax;
  }
  *position = static_cast<uint32_t>(r.dx) << 16 | r.ax;
  KnowPosition(handle, *position);
  return kOk;
}

// ---- Files ---------------------------------------------------------------

// FreeDOS's SHARE refuses a compatibility-mode open of a file that
// another process has open in a sharing mode by raising the critical
// error (INT 24h) itself, from inside its INT 2Fh handler; that
// refusal, seen under a holder of the file, ends with part of SHARE's
// own code overwritten and the machine looping there for good. A
// deny-none open meets the same holders with a plain refusal (5, or
// none at all beside another deny-none open), so that is what a
// compatibility-mode open asks for there.
inline uint8_t DosHost::OpenModeForShare(uint8_t open_mode) {
  const uint8_t sharing = open_mode & 0x70;
  if (sharing != kShareCompatibility || !FreeDosShare()) return open_mode;
  return static_cast<uint8_t>(open_mode | kShareDenyNone);
}

IoResult DosHost::Open(const char* dos_path, uint8_t open_mode,
                       Handle* handle) {
  *handle = kNoHandle;
  Registers r;
  r.ax = Word(0x3D, OpenModeForShare(open_mode));
  r.dx = Offset(dos_path);
  dos_critical_extended_error = kNoCriticalError;
  Dos(r);
  if (r.carry) return HoldOrRefusal(r.ax);
  *handle = r.ax;
  KnowPosition(*handle, 0);
  return kOk;
}

IoResult DosHost::Create(const char* dos_path, Handle* handle) {
  return CreateWith(0x3C, dos_path, handle);
}

IoResult DosHost::CreateNew(const char* dos_path, Handle* handle) {
  *handle = kNoHandle;
  if (BeforeDos3()) return kInvalidFunction;
  return CreateWith(0x5B, dos_path, handle);
}

// DOS drops a handle's locks when it is closed.
inline void DosHost::ForgetOwnLocks(Handle handle) {
  for (int i = 0; i < own_lock_count_;) {
    if (own_locks_[i].LockHandle == handle) {
      own_locks_[i] = own_locks_[--own_lock_count_];
    } else {
      ++i;
    }
  }
}

IoResult DosHost::Close(Handle handle) {
  if (!ValidHandle(handle)) return kInvalidHandle;
  ForgetPosition(handle);
  Registers r;
  r.ax = 0x3E00;
  r.bx = static_cast<uint16_t>(handle);
  Dos(r);
  if (!r.carry) ForgetOwnLocks(handle);
  return ResultOf(r);
}

IoResult DosHost::Read(Handle handle, void* buffer, uint16_t count,
                       uint16_t* transferred) {
  *transferred = 0;
  const IoResult range = RangeOpenToTransfer(handle, count);
  if (range != kOk) return range;
  return Transfer(0x3F, handle, buffer, count, transferred);
}

IoResult DosHost::Write(Handle handle, const void* buffer, uint16_t count,
                        uint16_t* transferred) {
  *transferred = 0;
  const IoResult range = RangeOpenToTransfer(handle, count);
  if (range != kOk) return range;
  return Transfer(0x40, handle, buffer, count, transferred);
}

IoResult DosHost::Seek(Handle handle, int32_t offset, SeekFrom from,
                       uint32_t* position) {
  *position = 0;
  if (!ValidHandle(handle)) return kInvalidHandle;
  const uint8_t method = from == SeekFrom::kStart     ? 0
                         : from == SeekFrom::kCurrent ? 1
                                                      : 2;
  if (method != 0 && offset < 0) {
    // DOS versions differ on a position before the start; it is
    // refused here, and the position stays where it was.
    uint32_t here = 0;
    IoResult result = MovePointer(handle, 1, 0, &here);
    if (result != kOk) return result;
    uint32_t base = here;
    if (method == 2) {
      result = MovePointer(handle, 2, 0, &base);
      if (result != kOk) return result;
    }
    if (0u - static_cast<uint32_t>(offset) > base) {
      uint32_t back = 0;
      if (method == 2) MovePointer(handle, 0, here, &back);
      return kInvalidFunction;
    }
  }
  return MovePointer(handle, method, static_cast<uint32_t>(offset), position);
}

IoResult DosHost::Size(Handle handle, uint32_t* size) {
  *size = 0;
  uint32_t here = 0;
  IoResult result = MovePointer(handle, 1, 0, &here);
  if (result != kOk) return result;
  result = MovePointer(handle, 2, 0, size);
  if (result != kOk) return result;
  uint32_t back = 0;
  return MovePointer(handle, 0, here, &back);
}

IoResult DosHost::GetAttributes(const char* dos_path, uint8_t* attributes) {
  *attributes = 0;
  Registers r;
  r.ax = 0x4300;
  r.dx = Offset(dos_path);
  Dos(r);
  if (r.carry) return r.ax;
  *attributes = Low(r.cx);
  return kOk;
}

IoResult DosHost::Delete(const char* dos_path) {
  Registers r;
  r.ax = 0x4100;
  r.dx = Offset(dos_path);
  Dos(r);
  return ResultOf(r);
}

// DOS matches a name whatever its case: one spelling at most.
IoResult DosHost::CountSpellings(const char* dos_path, uint16_t* count) {
  (void)dos_path;
  *count = 0;
  return kInvalidFunction;
}

// A handle writes where it is put; the append lock keeps nodes apart.
IoResult DosHost::AppendAtEnd(Handle handle) {
  (void)handle;
  return kInvalidFunction;
}

IoResult DosHost::Rename(const char* from, const char* to) {
  // 56h never replaces: an existing `to` gives kAccessDenied.
  Registers r;
  r.ax = 0x5600;
  r.dx = Offset(from);
  r.di = Offset(to);  // ES:DI, ES being the data segment
  Dos(r);
  return ResultOf(r);
}

IoResult DosHost::Replace(const char* from, const char* to) {
  // DOS has no replacing rename: the old file goes first.
  uint8_t attributes = 0;
  if (GetAttributes(to, &attributes) == kOk) {
    if ((attributes & (kAttrReadOnly | kAttrDirectory)) != 0) {
      return kAccessDenied;
    }
    const IoResult deleted = Delete(to);
    if (deleted != kOk) return deleted;
  }
  return Rename(from, to);
}

// A device (NUL, CON, PRN, AUX) is written in place: the open of its
// name is a device when IOCTL 4400h says so. Anything else is closed
// again and made anew under a temporary name (OpenOutputByTemporary).
IoResult DosHost::OpenOutput(const char* dos_path, OutputFile* output) {
  Handle handle = kNoHandle;
  if (Open(dos_path, kAccessWrite | kShareDenyNone, &handle) == kOk) {
    Registers r;
    r.ax = 0x4400;
    r.bx = static_cast<uint16_t>(handle);
    Dos(r);
    if (!r.carry && (r.dx & kDeviceBit) != 0) {
      output->Handle = handle;
      output->Name = dos_path;
      output->Temporary.Clear();  // in place
      return kOk;
    }
    Close(handle);
  }
  return OpenOutputByTemporary(*this, dos_path, output);
}

IoResult DosHost::WriteOutput(OutputFile* output, const void* bytes,
                              uint16_t count, uint16_t* written) {
  return WriteOutputByHandle(*this, output, bytes, count, written);
}

IoResult DosHost::CloseOutput(OutputFile* output, bool keep) {
  return CloseOutputByReplace(*this, output, keep);
}

// The DOS devices show code page 437 themselves.
bool DosHost::OutputIsTerminal(const OutputFile&) { return false; }

// DOS has no file that gets its name only when whole: the caller makes
// it under a temporary name.
IoResult DosHost::CreateWhole(const char*, const void*, uint16_t,
                              const char** failed) {
  *failed = nullptr;
  return kInvalidFunction;
}

IoResult DosHost::CreateTemporary(const char* directory, Text<79>* path,
                                  Handle* handle) {
  *handle = kNoHandle;
  path->Assign(directory);
  if (BeforeDos3()) return kInvalidFunction;
  // 5Ah appends the name to the directory; DOS versions disagree on an
  // empty one and on a bare drive, which are both given as ".\".
  char request[80 + 16];
  const Text<79> given(directory);
  const size_t length = given.size();
  for (size_t i = 0; i < length; ++i) request[i] = given[i];
  size_t end = length;
  if (length == 0 || given.back() == ':') {
    request[end++] = '.';
    request[end++] = '\\';
  }
  request[end] = '\0';
  Registers r;
  r.ax = 0x5A00;
  r.cx = 0;  // normal attributes
  r.dx = Offset(request);
  Dos(r);
  if (r.carry) return r.ax;
  *handle = r.ax;
  KnowPosition(*handle, 0);
  // The new name is what follows the last separator.
  size_t name = 0;
  for (size_t i = 0; request[i] != '\0'; ++i) {
    if (EndsDirectory(request[i])) name = i + 1;
  }
  path->Append(request + name);
  return kOk;
}

}  // namespace dos
}  // namespace platform
