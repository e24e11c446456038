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
#include <cstddef>
#include <cstdint>

#include "platform/dos/dos_data.h"
#include "platform/dos/real_mode.h"
#include "platform/host.h"

// The interrupt handlers (interrupts_dos.S) and what they note.
extern "C" void dos_break_handler();
extern "C" void dos_critical_error_handler();
extern "C" volatile uint8_t dos_break_pending;
volatile uint8_t dos_break_pending = 0;
// The extended error code of the last critical error (INT 24h), or
// kNoCriticalError.
extern "C" volatile uint8_t dos_critical_extended_error;
volatile uint8_t dos_critical_extended_error = 0;
// Where DOS keeps its critical-error flag (offset, then segment), which
// is set while DOS itself has a critical error raised; 0:0 where it is
// not known.
extern "C" uint16_t dos_critical_error_flag[2];
uint16_t dos_critical_error_flag[2] = {0, 0};

namespace platform {
namespace dos {
namespace {

constexpr uint8_t kCtrlBreakVector = 0x1B;  // BIOS: Ctrl-Break pressed
constexpr uint8_t kCtrlCVector = 0x23;      // DOS: Ctrl-C seen
constexpr uint8_t kCriticalErrorVector = 0x24;
constexpr uint16_t kStandardOutput = 1;
constexpr uint16_t kStandardError = 2;
// IOCTL 4400h: DX bit 7 set for a character device.
constexpr uint16_t kDeviceBit = 0x80;

IoResult ResultOf(const Registers& r) { return r.carry ? r.ax : kOk; }

constexpr uint8_t kNoCriticalError = 0;
constexpr uint16_t kFailedCriticalError = 83;  // "fail" answered to INT 24h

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

bool IsHold(uint16_t extended) {
  return extended == kSharingViolation || extended == kLockViolation;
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
  if (extended == kFailedCriticalError &&
      IsHold(dos_critical_extended_error)) {
    return dos_critical_extended_error;
  }
  return code;
}

// A handle that DOS could know: 16 bits.
bool ValidHandle(Handle handle) { return handle >= 0 && handle <= 0xFFFF; }

// DOS's major version, once asked (0 until then).
uint8_t dos_major_version = 0;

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

uint16_t CodeSegment() {
  uint16_t segment;
  __asm__("movw %%cs, %0" : "=r"(segment));
  return segment;
}

// 25h: points the vector at segment:offset (DS:DX for the call).
void SetVector(uint8_t vector, uint16_t segment, uint16_t offset) {
  __asm__ volatile(
      "pushw %%ds\n\tmovw %[segment], %%ds\n\tint $0x21\n\tpopw %%ds"
      :
      : "a"(Word(0x25, vector)), "d"(offset), [segment] "r"(segment)
      : "memory", "cc");
}

// 35h: where the vector points now (ES:BX).
void GetVector(uint8_t vector, uint16_t* segment, uint16_t* offset) {
  uint16_t es;
  uint16_t bx;
  __asm__ volatile(
      "pushw %%es\n\tint $0x21\n\tmovw %%es, %[es]\n\tpopw %%es"
      : [es] "=r"(es), "=b"(bx)
      : "a"(Word(0x35, vector))
      : "memory", "cc");
  *segment = es;
  *offset = bx;
}

uint16_t HandlerOffset(void (*handler)()) {
  return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(handler));
}

// The BIOS's Ctrl-Break vector as it was before the program took it. DOS
// puts INT 22h, 23h and 24h back from the PSP when the process ends, but
// not INT 1Bh: the program does that itself on every way out.
bool break_vector_taken = false;
uint16_t saved_break_segment = 0;
uint16_t saved_break_offset = 0;

void RestoreVectors() {
  if (!break_vector_taken) return;
  SetVector(kCtrlBreakVector, saved_break_segment, saved_break_offset);
  break_vector_taken = false;
}

uint8_t ReadEnvironmentByte(const void* context, uint16_t offset) {
  return Peek<uint8_t>(*static_cast<const uint16_t*>(context), offset);
}

// INT 10h: the attribute of the character under the cursor on the active
// page.
uint8_t ScreenAttributeAtCursor() {
  Registers r;
  r.ax = 0x0F00;  // video mode; BH = active page
  Call<0x10>(r);
  const uint16_t page = r.bx & 0xFF00;
  r = Registers();
  r.ax = 0x0800;  // character and attribute at the cursor
  r.bx = page;
  Call<0x10>(r);
  return High(r.ax);
}

// The text screen as the BIOS data area describes it.
struct Screen {
  uint8_t Page = 0;
  uint8_t LastRow = 24;
  uint8_t LastColumn = 79;
};

Screen ScreenNow() {
  Screen screen;
  Registers r;
  r.ax = 0x0F00;  // video mode: AH = columns, BH = active page
  Call<0x10>(r);
  screen.Page = High(r.bx);
  if (High(r.ax) > 0) {
    screen.LastColumn = static_cast<uint8_t>(High(r.ax) - 1);
  }
  // Rows less one, kept by EGA and later BIOSes; 0 on older ones (25).
  const uint8_t rows_less_one = Peek<uint8_t>(0x0040, 0x0084);
  if (rows_less_one > 0) screen.LastRow = rows_less_one;
  return screen;
}

// INT 10h 03h: the cursor's row (high byte) and column (low byte).
uint16_t CursorAt(uint8_t page) {
  Registers r;
  r.ax = 0x0300;
  r.bx = Word(page, 0);
  Call<0x10>(r);
  return r.dx;
}

void MoveCursor(uint8_t page, uint8_t row, uint8_t column) {
  Registers r;
  r.ax = 0x0200;
  r.bx = Word(page, 0);
  r.dx = Word(row, column);
  Call<0x10>(r);
}

// INT 10h 06h: the whole screen one line up, the new bottom line blank
// in `fill`. Some BIOSes change BP and DS in this call; both are kept.
void ScrollUp(const Screen& screen, uint8_t fill) {
  uint16_t ax = 0x0601;
  uint16_t bx = Word(fill, 0);
  uint16_t cx = 0;
  uint16_t dx = Word(screen.LastRow, screen.LastColumn);
  __asm__ volatile(
      "pushw %%bp\n\tpushw %%ds\n\tint $0x10\n\tpopw %%ds\n\tpopw %%bp"
      : "+a"(ax), "+b"(bx), "+c"(cx), "+d"(dx)
      :
      : "si", "di", "memory", "cc");
}

// One character through the BIOS in the attribute: a printable one is
// written with its attribute (09h) and then again by the teletype (0Eh),
// which moves the cursor; control characters go to the teletype alone.
// The teletype would fill a line that it scrolls in with the attribute
// under the cursor, the colour just written: where the screen must
// scroll (a line end or a wrap on the bottom line) the scroll is made
// here instead, its new line in the normal attribute.
void BiosPut(char c, uint8_t attribute, uint8_t normal,
             const Screen& screen) {
  const uint8_t code = static_cast<uint8_t>(c);
  Registers r;
  if (code == '\n') {
    if (High(CursorAt(screen.Page)) >= screen.LastRow) {
      ScrollUp(screen, normal);
      return;
    }
  } else if (code != '\r' && code != '\b' && code != 7) {
    r.ax = Word(0x09, code);
    r.bx = Word(screen.Page, attribute);
    r.cx = 1;
    Call<0x10>(r);
    const uint16_t at = CursorAt(screen.Page);
    if (High(at) >= screen.LastRow && Low(at) >= screen.LastColumn) {
      ScrollUp(screen, normal);
      MoveCursor(screen.Page, screen.LastRow, 0);
      return;
    }
    r = Registers();
  }
  r.ax = Word(0x0E, code);
  r.bx = Word(screen.Page, attribute);
  Call<0x10>(r);
}

class DosHost final : public Host {
 public:
  // ---- Files ---------------------------------------------------------------

  IoResult Open(const char* dos_path, uint8_t open_mode,
                Handle* handle) override {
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

  IoResult Create(const char* dos_path, Handle* handle) override {
    return CreateWith(0x3C, dos_path, handle);
  }

  IoResult CreateNew(const char* dos_path, Handle* handle) override {
    *handle = kNoHandle;
    if (BeforeDos3()) return kInvalidFunction;
    return CreateWith(0x5B, dos_path, handle);
  }

  IoResult Close(Handle handle) override {
    if (!ValidHandle(handle)) return kInvalidHandle;
    ForgetPosition(handle);
    Registers r;
    r.ax = 0x3E00;
    r.bx = static_cast<uint16_t>(handle);
    Dos(r);
    if (!r.carry) ForgetOwnLocks(handle);
    return ResultOf(r);
  }

  IoResult Read(Handle handle, void* buffer, uint16_t count,
                uint16_t* transferred) override {
    *transferred = 0;
    const IoResult range = RangeOpenToTransfer(handle, count);
    if (range != kOk) return range;
    return Transfer(0x3F, handle, buffer, count, transferred);
  }

  IoResult Write(Handle handle, const void* buffer, uint16_t count,
                 uint16_t* transferred) override {
    *transferred = 0;
    const IoResult range = RangeOpenToTransfer(handle, count);
    if (range != kOk) return range;
    return Transfer(0x40, handle, buffer, count, transferred);
  }

  IoResult Seek(Handle handle, int32_t offset, SeekFrom from,
                uint32_t* position) override {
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
    return MovePointer(handle, method, static_cast<uint32_t>(offset),
                       position);
  }

  IoResult Size(Handle handle, uint32_t* size) override {
    *size = 0;
    uint32_t here = 0;
    IoResult result = MovePointer(handle, 1, 0, &here);
    if (result != kOk) return result;
    result = MovePointer(handle, 2, 0, size);
    if (result != kOk) return result;
    uint32_t back = 0;
    return MovePointer(handle, 0, here, &back);
  }

  IoResult GetAttributes(const char* dos_path,
                         uint8_t* attributes) override {
    *attributes = 0;
    Registers r;
    r.ax = 0x4300;
    r.dx = Offset(dos_path);
    Dos(r);
    if (r.carry) return r.ax;
    *attributes = Low(r.cx);
    return kOk;
  }

  IoResult FindFirst(const char* dos_path, uint8_t attribute_mask,
                     FoundFile* found) override {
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

  IoResult Delete(const char* dos_path) override {
    Registers r;
    r.ax = 0x4100;
    r.dx = Offset(dos_path);
    Dos(r);
    return ResultOf(r);
  }

  IoResult MakeDirectory(const char* dos_path) override {
    return PathCall(0x39, dos_path);
  }

  IoResult RemoveDirectory(const char* dos_path) override {
    return PathCall(0x3A, dos_path);
  }

  // DOS matches a name whatever its case: one spelling at most.
  IoResult CountSpellings(const char* dos_path, uint16_t* count) override {
    (void)dos_path;
    *count = 0;
    return kInvalidFunction;
  }

  // A handle writes where it is put; the append lock keeps nodes apart.
  IoResult AppendAtEnd(Handle handle) override {
    (void)handle;
    return kInvalidFunction;
  }

  // 4Eh with hidden, system and directory entries: the time and date of
  // the entry (DTA bytes 16h-19h).
  IoResult EntryStamp(const char* dos_path, uint32_t* stamp) override {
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

  IoResult Rename(const char* from, const char* to) override {
    // 56h never replaces: an existing `to` gives kAccessDenied.
    Registers r;
    r.ax = 0x5600;
    r.dx = Offset(from);
    r.di = Offset(to);  // ES:DI, ES being the data segment
    Dos(r);
    return ResultOf(r);
  }

  IoResult Replace(const char* from, const char* to) override {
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
  IoResult OpenOutput(const char* dos_path, OutputFile* output) override {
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

  IoResult WriteOutput(OutputFile* output, const void* bytes, uint16_t count,
                       uint16_t* written) override {
    return WriteOutputByHandle(*this, output, bytes, count, written);
  }

  IoResult CloseOutput(OutputFile* output, bool keep) override {
    return CloseOutputByReplace(*this, output, keep);
  }

  // The DOS devices show code page 437 themselves.
  bool OutputIsTerminal(const OutputFile&) override { return false; }

  // DOS has no file that gets its name only when whole: the caller makes
  // it under a temporary name.
  IoResult CreateWhole(const char*, const void*, uint16_t,
                       const char** failed) override {
    *failed = nullptr;
    return kInvalidFunction;
  }

  // 60h (TRUENAME): the full name DOS gives each, drive and directories
  // resolved, in capitals; the same text is the same file. A DOS before
  // 3.0 has no such call: the names as given are compared. PC-MOS
  // answers 60h with the program's own name, which would make every two
  // names one file: where an answer does not end with the name asked
  // for, both full names are made here from the current directories.
  IoResult SameFile(const char* first, const char* second,
                    bool* same) override {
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
      if (!OwnFullName(first, first_full) ||
          !OwnFullName(second, second_full)) {
        return kPathNotFound;
      }
    }
    size_t i = 0;
    while (first_full[i] != '\0' && first_full[i] == second_full[i]) ++i;
    *same = first_full[i] == second_full[i];
    return kOk;
  }

  IoResult CreateTemporary(const char* directory, Text<79>* path,
                           Handle* handle) override {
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

  bool GetEnvironment(const char* name, Text<255>* value) override {
    const uint16_t segment = Peek<uint16_t>(dos_psp_segment, 0x2C);
    if (segment == 0) {
      value->Clear();
      return false;
    }
    return FindEnvironmentValue(ReadEnvironmentByte, &segment, name, value);
  }

  bool CommandArgument(int index, Text<127>* argument) override {
    // The command tail: its length at 80h, the characters from 81h.
    uint8_t tail[kCommandTailBytes];
    uint8_t length = Peek<uint8_t>(dos_psp_segment, 0x80);
    if (length > kCommandTailBytes) length = kCommandTailBytes;
    for (uint8_t i = 0; i < length; ++i) {
      tail[i] = Peek<uint8_t>(dos_psp_segment, static_cast<uint16_t>(0x81 + i));
    }
    return CommandTailWord(tail, length, index, argument);
  }

  // ---- Region locks ------------------------------------------------------

  IoResult LockRegion(Handle handle, uint32_t offset,
                      uint32_t length) override {
    const IoResult result = LockCall(0x00, handle, offset, length);
    if (result == kOk) NoteOwnLock(handle, offset, length);
    return result;
  }

  // 5Ch does not wait: the caller retries LockRegion itself.
  IoResult LockRegionWaiting(Handle, uint32_t, uint32_t, uint32_t) override {
    return kInvalidFunction;
  }

  IoResult UnlockRegion(Handle handle, uint32_t offset,
                        uint32_t length) override {
    const IoResult result = LockCall(0x01, handle, offset, length);
    if (result == kOk) ForgetOwnLock(handle, offset, length);
    return result;
  }

  // ---- Version, date and time ------------------------------------------

  DosVersionNumber GetDosVersion() override {
    Registers r;
    r.ax = 0x3000;
    Dos(r);
    DosVersionNumber version;
    version.Major = Low(r.ax);
    version.Minor = High(r.ax);
    return version;
  }

  DosDate GetDate() override {
    Registers r;
    r.ax = 0x2A00;
    Dos(r);
    DosDate date;
    date.Year = r.cx;
    date.Month = High(r.dx);
    date.Day = Low(r.dx);
    return date;
  }

  uint8_t SetDate(const DosDate& date) override {
    Registers r;
    r.ax = 0x2B00;
    r.cx = date.Year;
    r.dx = Word(date.Month, date.Day);
    Dos(r);
    return Low(r.ax);
  }

  DosTime GetTime() override {
    Registers r;
    r.ax = 0x2C00;
    Dos(r);
    DosTime time;
    time.Hour = High(r.cx);
    time.Minute = Low(r.cx);
    time.Second = High(r.dx);
    time.Hundredths = Low(r.dx);
    return time;
  }

  BiosClock ReadBiosClock() override {
    Registers r;
    r.ax = 0x0000;
    Call<0x1A>(r);
    BiosClock clock;
    clock.Ticks = static_cast<uint32_t>(r.cx) << 16 | r.dx;
    clock.MidnightFlag = Low(r.ax);
    return clock;
  }

  // One 32-bit read, which the timer interrupt cannot split.
  uint32_t ReadTickCounter() override { return Peek<uint32_t>(0x0040, 0x006C); }

  // The first wait for a clock step keeps the time slice: nothing to do.
  void PauseBriefly() override {}

  // ---- Multitasker interfaces ------------------------------------------

  uint8_t DesqViewProbe() override {
    Registers r;
    r.ax = 0x2B01;
    r.cx = 0x4445;  // "DE"
    r.dx = 0x5351;  // "SQ"
    r.di = 0x0000;
    CallWithEs<0x21>(r, 0x00B0);
    return Low(r.ax);
  }

  uint8_t WindowsEnhancedProbe() override {
    Registers r;
    r.ax = 0x1600;
    Call<0x2F>(r);
    return Low(r.ax);
  }

  uint16_t WindowsStandardProbe() override {
    Registers r;
    r.ax = 0x4680;
    Call<0x2F>(r);
    return r.ax;
  }

  uint8_t DoubleDosProbe() override {
    Registers r;
    r.ax = 0xE400;
    Dos(r);
    return Low(r.ax);
  }

  void DesqViewRelease() override {
    Registers r;
    r.ax = 0x1000;
    Call<0x15>(r);
    EnableInterrupts();
  }

  void DoubleDosRelease() override {
    Registers r;
    r.ax = 0xEE01;
    Dos(r);
    EnableInterrupts();
  }

  uint8_t MultiplexRelease() override {
    Registers r;
    r.ax = 0x1680;
    Call<0x2F>(r);
    EnableInterrupts();
    return Low(r.ax);
  }

  void DosIdle() override {
    Registers r;
    Call<0x28>(r);
    EnableInterrupts();
  }

  // ---- Console -----------------------------------------------------------

  IoResult ConsoleWrite(const char* text, size_t length) override {
    if (length == 0) return kOk;
    if (OnScreen() && attribute_ != startup_attribute_) {
      // Colour needs the BIOS; it writes everything it is given.
      for (size_t i = 0; i < length; ++i) {
        BiosPut(text[i], attribute_, startup_attribute_, screen_);
      }
      return kOk;
    }
    // Plain DOS writes: a redirected output gets exactly these bytes.
    while (length > 0) {
      const uint16_t count =
          length > 0xFFF0 ? 0xFFF0 : static_cast<uint16_t>(length);
      uint16_t written = 0;
      IoResult result = Transfer(0x40, kStandardOutput,
                                 const_cast<char*>(text), count, &written);
      if (result != kOk) return result;
      if (written < count) return kShortWrite;
      text += count;
      length -= count;
    }
    return kOk;
  }

  void SetTextAttribute(uint8_t attribute) override { attribute_ = attribute; }

  // The DOS console shows code page 437 itself.
  bool ConsoleIsTerminal() override { return false; }

  uint8_t StartupTextAttribute() override {
    if (!startup_known_) {
      startup_attribute_ = ScreenAttributeAtCursor();
      attribute_ = startup_attribute_;
      startup_known_ = true;
    }
    return startup_attribute_;
  }

  void EnableBreakCheck() override {
    StartupTextAttribute();
    const uint16_t code = CodeSegment();
    if (!break_vector_taken) {
      GetVector(kCtrlBreakVector, &saved_break_segment, &saved_break_offset);
      break_vector_taken = true;
      SetVector(kCtrlBreakVector, code, HandlerOffset(dos_break_handler));
    }
    SetVector(kCtrlCVector, code, HandlerOffset(dos_break_handler));
    FindCriticalErrorFlag();
    SetVector(kCriticalErrorVector, code,
              HandlerOffset(dos_critical_error_handler));
  }

  bool TakeBreak() override {
    uint8_t pending = 0;
    // XCHG: a break that arrives meanwhile is not lost.
    __asm__ volatile("xchgb %0, %1"
                     : "+q"(pending), "+m"(dos_break_pending)
                     :
                     : "memory");
    return pending != 0;
  }

  // On DOS the board's paths are the paths: the console's message says
  // all there is to say.
  void ExplainFailure(const char*, IoResult, const char*) override {}

  void ErrorWrite(const char* text, size_t length) override {
    while (length > 0) {
      const uint16_t count =
          length > 0xFFF0 ? 0xFFF0 : static_cast<uint16_t>(length);
      uint16_t written = 0;
      if (Transfer(0x40, kStandardError, const_cast<char*>(text), count,
                   &written) != kOk ||
          written == 0) {
        return;
      }
      text += written;
      length -= written;
    }
  }

  [[noreturn]] void Terminate(int exit_code) override {
    RestoreVectors();
    TerminateProcess(static_cast<uint8_t>(exit_code));
  }

 private:
  // A region this program locked, and so may read and write itself.
  struct OwnLock {
    Handle LockHandle;
    uint32_t Offset;
    uint32_t Length;
  };
  static constexpr int kOwnLocks = 8;

  // FreeDOS's SHARE, when it refuses a read or write of a range that
  // another process has locked, also forgets the refused handle's entry
  // in its table of open files. That handle then reads and writes past
  // every lock, the next file opened takes the entry over, and closing
  // the handle drops that other file's locks. A lock call meets the same
  // ranges without that loss, so there a transfer first locks its range
  // for a moment: where that is refused, and the range is none of this
  // program's own locks (which DOS lets its own transfers through), the
  // transfer is not made and answers the lock violation it would meet.
  IoResult RangeOpenToTransfer(Handle handle, uint16_t count) {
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

  // FreeDOS's SHARE refuses a compatibility-mode open of a file that
  // another process has open in a sharing mode by raising the critical
  // error (INT 24h) itself, from inside its INT 2Fh handler; that
  // refusal, seen under a holder of the file, ends with part of SHARE's
  // own code overwritten and the machine looping there for good. A
  // deny-none open meets the same holders with a plain refusal (5, or
  // none at all beside another deny-none open), so that is what a
  // compatibility-mode open asks for there.
  uint8_t OpenModeForShare(uint8_t open_mode) {
    const uint8_t sharing = open_mode & 0x70;
    if (sharing != kShareCompatibility || !FreeDosShare()) return open_mode;
    return static_cast<uint8_t>(open_mode | kShareDenyNone);
  }

  // FreeDOS (OEM number FDh from 30h) with SHARE loaded (INT 2Fh 1000h
  // answers FFh), asked once.
  bool FreeDosShare() {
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

  void NoteOwnLock(Handle handle, uint32_t offset, uint32_t length) {
    if (own_lock_count_ == kOwnLocks) {
      own_locks_lost_ = true;  // a refused range may then be this one
      return;
    }
    own_locks_[own_lock_count_++] = OwnLock{handle, offset, length};
  }

  void ForgetOwnLock(Handle handle, uint32_t offset, uint32_t length) {
    for (int i = 0; i < own_lock_count_; ++i) {
      const OwnLock& own = own_locks_[i];
      if (own.LockHandle == handle && own.Offset == offset &&
          own.Length == length) {
        own_locks_[i] = own_locks_[--own_lock_count_];
        return;
      }
    }
  }

  // DOS drops a handle's locks when it is closed.
  void ForgetOwnLocks(Handle handle) {
    for (int i = 0; i < own_lock_count_;) {
      if (own_locks_[i].LockHandle == handle) {
        own_locks_[i] = own_locks_[--own_lock_count_];
      } else {
        ++i;
      }
    }
  }

  bool OverlapsOwnLock(uint32_t offset, uint16_t count) const {
    if (own_locks_lost_) return true;
    for (int i = 0; i < own_lock_count_; ++i) {
      const OwnLock& own = own_locks_[i];
      if (offset < own.Offset + own.Length &&
          own.Offset < offset + count) {
        return true;
      }
    }
    return false;
  }

  // 34h gives the address of InDOS; from DOS 3.0 on, the critical-error
  // flag is the byte before it. DOS 2 keeps it elsewhere: unknown there.
  static void FindCriticalErrorFlag() {
    if (BeforeDos3()) return;
    uint16_t es;
    uint16_t bx;
    __asm__ volatile(
        "pushw %%es\n\tint $0x21\n\tmovw %%es, %[es]\n\tpopw %%es"
        : [es] "=r"(es), "=b"(bx)
        : "a"(static_cast<uint16_t>(0x3400))
        : "memory", "cc");
    if (bx == 0) return;
    dos_critical_error_flag[0] = static_cast<uint16_t>(bx - 1);
    dos_critical_error_flag[1] = es;
  }

  // 5Ah and 5Bh came with DOS 3.0; DOS 2 answers a function it lacks
  // with AL = 0 and no error, which would read as a handle.
  // 60h: DS:SI the name, ES:DI the 128 bytes of the full name.
  static IoResult TrueName(const char* name, char* full) {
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
  static bool OwnFullName(const char* name, char* full) {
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

  static bool BeforeDos3() {
    if (dos_major_version == 0) {
      Registers r;
      r.ax = 0x3000;
      Dos(r);
      dos_major_version = Low(r.ax);
    }
    return dos_major_version < 3;
  }

  // A call that takes only the path in DS:DX (39h, 3Ah, 41h).
  static IoResult PathCall(uint8_t function, const char* dos_path) {
    Registers r;
    r.ax = Word(function, 0);
    r.dx = Offset(dos_path);
    Dos(r);
    return ResultOf(r);
  }

  static IoResult CreateWith(uint8_t function, const char* dos_path,
                             Handle* handle) {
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

  // A create that a drive error (a write-protected disk, say) refused,
  // the critical error answered "fail": MS-DOS answers 5, PC-MOS 3 ("path
  // not found"), which would send the sysop looking for a directory that
  // is there. Such a refusal is given as MS-DOS gives it.
  static IoResult DriveRefusal(IoResult code) {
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
  static IoResult RefusalOfCreate(const char* dos_path, IoResult code) {
    if (code != kFileNotFound && code != kPathNotFound &&
        code != kFileExists) {
      return code;
    }
    Registers r;
    r.ax = 0x4300;
    r.dx = Offset(dos_path);
    Dos(r);
    const bool directory = !r.carry && (r.cx & kAttrDirectory) != 0;
    return directory ? kAccessDenied : code;
  }

  // 3Fh or 40h. DOS refuses a range that another process has locked
  // itself (33), and a write of 0 bytes cuts the file at the position.
  static IoResult Transfer(uint8_t function, Handle handle,
                           const void* buffer, uint16_t count,
                           uint16_t* transferred) {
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

  static IoResult MovePointer(Handle handle, uint8_t method, uint32_t offset,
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

  static IoResult LockCall(uint8_t subfunction, Handle handle,
                           uint32_t offset, uint32_t length) {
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

  // Whether standard output is the console device (IOCTL 4400h), asked
  // once; the screen's page and size along with it.
  bool OnScreen() {
    if (!output_known_) {
      Registers r;
      r.ax = 0x4400;
      r.bx = kStandardOutput;
      Dos(r);
      on_screen_ = !r.carry && IsConsoleOutput(r.dx);
      if (on_screen_) screen_ = ScreenNow();
      output_known_ = true;
    }
    return on_screen_;
  }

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

}  // namespace
}  // namespace dos

// The command line comes from the PSP (CommandArgument).
void KeepArguments(int, const char* const*) {}

Host& NativeHost() {
  static dos::DosHost host;
  return host;
}

}  // namespace platform

// Every way out of the process that does not pass through the host's
// Terminate (the run time's abort) still puts the vectors back.
extern "C" [[noreturn]] void dos_end_process(uint8_t exit_code) {
  platform::dos::RestoreVectors();
  platform::dos::TerminateProcess(exit_code);
}
