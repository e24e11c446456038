// The DOS host's region locks and what it does about SHARE: the ranges
// and opens that FreeDOS's SHARE must not be asked for, and the locks this
// program holds itself; and its directory calls: searches, making and
// removing directories, and whether two names are one file.
#include <cstddef>
#include <cstdint>

#include "platform/dos/dos_data.h"
#include "platform/dos/dos_host_impl.h"
#include "platform/dos/real_mode.h"
#include "platform/host.h"

namespace platform {
namespace dos {
namespace {

// A call that takes only the path in DS:DX (39h, 3Ah, 41h).
IoResult PathCall(uint8_t function, const char* dos_path) {
  Registers r;
  r.ax = Word(function, 0);
  r.dx = Offset(dos_path);
  Dos(r);
  return ResultOf(r);
}

IoResult LockCall(uint8_t subfunction, Handle handle, uint32_t offset,
                  uint32_t length) {
  if (!ValidHandle(handle)) return kInvalidHandle;
  if (length == 0) return kOk;
  Registers r;
  r.ax = Word(0x5C, subfunction);
  r.bx = static_cast<uint16_t>(handle);
  r.cx = static_cast<uint16_t>(offset >> 16);
  r.dx = static_cast<uint16_t>(offset);
  r.si = static_cast<uint16_t>(length >> 16);
  r.di = static_cast<uint16_t>(length);
  Dos(r);
  return ResultOf(r);
}

// 60h: DS:SI the name, ES:DI the 128 bytes of the full name.
IoResult TrueName(const char* name, char* full) {
  Registers r;
  r.ax = 0x6000;
  r.si = Offset(name);
  r.di = Offset(full);  // ES:DI, ES being the data segment
  Dos(r);
  full[127] = '\0';
  return ResultOf(r);
}

// The full name of `name` from the current drive (19h) and the current
// directory of its drive (47h), as TRUENAME would give it.
bool OwnFullName(const char* name, char* full) {
  Registers r;
  r.ax = 0x1900;
  Dos(r);
  char drive = static_cast<char>('A' + Low(r.ax));
  if (name[0] != '\0' && name[1] == ':') drive = AsciiUpper(name[0]);
  char current[64];
  r = Registers();
  r.ax = 0x4700;
  r.dx = static_cast<uint16_t>(drive - 'A' + 1);
  r.si = Offset(current);
  Dos(r);
  if (r.carry) return false;
  current[63] = '\0';
  return BuildFullName(drive, current, name, full, 128);
}

}  // namespace

// ---- Directories -------------------------------------------------------

IoResult DosHost::FindFirst(const char* dos_path, uint8_t attribute_mask,
                            FoundFile* found) {
  *found = FoundFile();
  // The search has its own data area, so that the PSP's command tail
  // (the default one) stays as it was.
  static uint8_t find_data[kFindDataBytes];
  Registers r;
  r.ax = 0x1A00;
  r.dx = Offset(find_data);
  Dos(r);
  r = Registers();
  r.ax = 0x4E00;
  r.cx = attribute_mask;
  r.dx = Offset(dos_path);
  Dos(r);
  if (r.carry) return r.ax;
  *found = DecodeFindData(find_data);
  return kOk;
}

IoResult DosHost::MakeDirectory(const char* dos_path) {
  return PathCall(0x39, dos_path);
}

IoResult DosHost::RemoveDirectory(const char* dos_path) {
  return PathCall(0x3A, dos_path);
}

// 4Eh with hidden, system and directory entries: the time and date of
// the entry (DTA bytes 16h-19h).
IoResult DosHost::EntryStamp(const char* dos_path, uint32_t* stamp) {
  *stamp = 0;
  static uint8_t find_data[kFindDataBytes];
  Registers r;
  r.ax = 0x1A00;
  r.dx = Offset(find_data);
  Dos(r);
  r = Registers();
  r.ax = 0x4E00;
  r.cx = kAttrHidden | kAttrSystem | kAttrDirectory;
  r.dx = Offset(dos_path);
  Dos(r);
  if (r.carry) return r.ax == kNoMoreFiles ? kFileNotFound : r.ax;
  *stamp = FindDataStamp(find_data);
  return kOk;
}

// 60h (TRUENAME): the full name DOS gives each, drive and directories
// resolved, in capitals; the same text is the same file. A DOS before
// 3.0 has no such call: the names as given are compared. PC-MOS
// answers 60h with the program's own name, which would make every two
// names one file: where an answer does not end with the name asked
// for, both full names are made here from the current directories.
IoResult DosHost::SameFile(const char* first, const char* second, bool* same) {
  *same = false;
  if (BeforeDos3()) return SameFileByName(first, second, same);
  char first_full[128];  // on the stack: only the report asks
  char second_full[128];
  const IoResult result = TrueName(first, first_full);
  if (result != kOk) return result;
  const IoResult other = TrueName(second, second_full);
  if (other != kOk) return other;
  if (!NamesLastPart(first, first_full) ||
      !NamesLastPart(second, second_full)) {
    if (!OwnFullName(first, first_full) || !OwnFullName(second, second_full)) {
      return kPathNotFound;
    }
  }
  size_t i = 0;
  while (first_full[i] != '\0' && first_full[i] == second_full[i]) ++i;
  *same = first_full[i] == second_full[i];
  return kOk;
}

// ---- Region locks ------------------------------------------------------

IoResult DosHost::LockRegion(Handle handle, uint32_t offset, uint32_t length) {
  const IoResult result = LockCall(0x00, handle, offset, length);
  if (result == kOk) NoteOwnLock(handle, offset, length);
  return result;
}

// 5Ch does not wait: the caller retries LockRegion itself.
IoResult DosHost::LockRegionWaiting(Handle, uint32_t, uint32_t, uint32_t) {
  return kInvalidFunction;
}

IoResult DosHost::UnlockRegion(Handle handle, uint32_t offset,
                               uint32_t length) {
  const IoResult result = LockCall(0x01, handle, offset, length);
  if (result == kOk) ForgetOwnLock(handle, offset, length);
  return result;
}

// FreeDOS's SHARE, when it refuses a read or write of a range that
// another process has locked, also forgets the refused handle's entry
// in its table of open files. That handle then reads and writes past
// every lock, the next file opened takes the entry over, and closing
// the handle drops that other file's locks. A lock call meets the same
// ranges without that loss, so there a transfer first locks its range
// for a moment: where that is refused, and the range is none of this
// program's own locks (which DOS lets its own transfers through), the
// transfer is not made and answers the lock violation it would meet.
IoResult DosHost::RangeOpenToTransfer(Handle handle, uint16_t count) {
  if (count == 0 || !ValidHandle(handle) || !FreeDosShare()) return kOk;
  uint32_t here = 0;
  if (MovePointer(handle, 1, 0, &here) != kOk) return kOk;
  const IoResult locked = LockCall(0x00, handle, here, count);
  if (locked == kOk) return LockCall(0x01, handle, here, count);
  if (locked != kLockViolation || OverlapsOwnLock(here, count)) {
    return kOk;  // the transfer itself answers
  }
  return kLockViolation;
}

// FreeDOS (OEM number FDh from 30h) with SHARE loaded (INT 2Fh 1000h
// answers FFh), asked once.
bool DosHost::FreeDosShare() {
  if (!share_kind_known_) {
    Registers r;
    r.ax = 0x3000;
    Dos(r);
    bool freedos = High(r.bx) == 0xFD;
    if (freedos) {
      r = Registers();
      r.ax = 0x1000;
      Call<0x2F>(r);
      freedos = Low(r.ax) == 0xFF;
    }
    freedos_share_ = freedos;
    share_kind_known_ = true;
  }
  return freedos_share_;
}

inline void DosHost::NoteOwnLock(Handle handle, uint32_t offset,
                                 uint32_t length) {
  if (own_lock_count_ == kOwnLocks) {
    own_locks_lost_ = true;  // a refused range may then be this one
    return;
  }
  own_locks_[own_lock_count_++] = OwnLock{handle, offset, length};
}

inline void DosHost::ForgetOwnLock(Handle handle, uint32_t offset,
                                   uint32_t length) {
  for (int i = 0; i < own_lock_count_; ++i) {
    const OwnLock& own = own_locks_[i];
    if (own.LockHandle == handle && own.Offset == offset &&
        own.Length == length) {
      own_locks_[i] = own_locks_[--own_lock_count_];
      return;
    }
  }
}

inline bool DosHost::OverlapsOwnLock(uint32_t offset, uint16_t count) const {
  if (own_locks_lost_) return true;
  for (int i = 0; i < own_lock_count_; ++i) {
    const OwnLock& own = own_locks_[i];
    if (offset < own.Offset + own.Length && own.Offset < offset + count) {
      return true;
    }
  }
  return false;
}

}  // namespace dos
}  // namespace platform
