// The DOS host's console (DOS writes, or the BIOS for colour), the
// Ctrl-Break and critical-error vectors, the DOS version, date and
// clocks, the multitaskers' probes and time-slice releases, and the
// process: its environment, its command line and its end.
#include <cstddef>
#include <cstdint>

#include "platform/dos/dos_data.h"
#include "platform/dos/dos_host_impl.h"
#include "platform/dos/real_mode.h"
#include "platform/host.h"

// The interrupt handlers (interrupts_dos.S) and what they note.
extern "C" void dos_break_handler();
extern "C" void dos_critical_error_handler();
extern "C" volatile uint8_t dos_break_pending;
volatile uint8_t dos_break_pending = 0;
// The extended error code of the last critical error (INT 24h), or
// kNoCriticalError (dos_host_impl.h).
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

// DOS's major version, once asked (0 until then).
uint8_t dos_major_version = 0;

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
  __asm__ volatile("pushw %%es\n\tint $0x21\n\tmovw %%es, %[es]\n\tpopw %%es"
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
void BiosPut(char c, uint8_t attribute, uint8_t normal, const Screen& screen) {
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

// 34h gives the address of InDOS; from DOS 3.0 on, the critical-error
// flag is the byte before it. DOS 2 keeps it elsewhere: unknown there.
void FindCriticalErrorFlag() {
  if (BeforeDos3()) return;
  uint16_t es;
  uint16_t bx;
  __asm__ volatile("pushw %%es\n\tint $0x21\n\tmovw %%es, %[es]\n\tpopw %%es"
                   : [es] "=r"(es), "=b"(bx)
                   : "a"(static_cast<uint16_t>(0x3400))
                   : "memory", "cc");
  if (bx == 0) return;
  dos_critical_error_flag[0] = static_cast<uint16_t>(bx - 1);
  dos_critical_error_flag[1] = es;
}

}  // namespace

// 5Ah and 5Bh came with DOS 3.0; DOS 2 answers a function it lacks
// with AL = 0 and no error, which would read as a handle.
bool BeforeDos3() {
  if (dos_major_version == 0) {
    Registers r;
    r.ax = 0x3000;
    Dos(r);
    dos_major_version = Low(r.ax);
  }
  return dos_major_version < 3;
}

// ---- Process -----------------------------------------------------------

bool DosHost::GetEnvironment(const char* name, Text<255>* value) {
  const uint16_t segment = Peek<uint16_t>(dos_psp_segment, 0x2C);
  if (segment == 0) {
    value->Clear();
    return false;
  }
  return FindEnvironmentValue(ReadEnvironmentByte, &segment, name, value);
}

bool DosHost::CommandArgument(int index, Text<127>* argument) {
  // The command tail: its length at 80h, the characters from 81h.
  uint8_t tail[kCommandTailBytes];
  uint8_t length = Peek<uint8_t>(dos_psp_segment, 0x80);
  if (length > kCommandTailBytes) length = kCommandTailBytes;
  for (uint8_t i = 0; i < length; ++i) {
    tail[i] = Peek<uint8_t>(dos_psp_segment, static_cast<uint16_t>(0x81 + i));
  }
  return CommandTailWord(tail, length, index, argument);
}

// ---- Version, date and time ------------------------------------------

DosVersionNumber DosHost::GetDosVersion() {
  Registers r;
  r.ax = 0x3000;
  Dos(r);
  DosVersionNumber version;
  version.Major = Low(r.ax);
  version.Minor = High(r.ax);
  return version;
}

DosDate DosHost::GetDate() {
  Registers r;
  r.ax = 0x2A00;
  Dos(r);
  DosDate date;
  date.Year = r.cx;
  date.Month = High(r.dx);
  date.Day = Low(r.dx);
  return date;
}

uint8_t DosHost::SetDate(const DosDate& date) {
  Registers r;
  r.ax = 0x2B00;
  r.cx = date.Year;
  r.dx = Word(date.Month, date.Day);
  Dos(r);
  return Low(r.ax);
}

DosTime DosHost::GetTime() {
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

BiosClock DosHost::ReadBiosClock() {
  Registers r;
  r.ax = 0x0000;
  Call<0x1A>(r);
  BiosClock clock;
  clock.Ticks = static_cast<uint32_t>(r.cx) << 16 | r.dx;
  clock.MidnightFlag = Low(r.ax);
  return clock;
}

// One 32-bit read, which the timer interrupt cannot split.
uint32_t DosHost::ReadTickCounter() { return Peek<uint32_t>(0x0040, 0x006C); }

// The first wait for a clock step keeps the time slice: nothing to do.
void DosHost::PauseBriefly() {}

// ---- Multitasker interfaces ------------------------------------------

uint8_t DosHost::DesqViewProbe() {
  Registers r;
  r.ax = 0x2B01;
  r.cx = 0x4445;  // "DE"
  r.dx = 0x5351;  // "SQ"
  r.di = 0x0000;
  CallWithEs<0x21>(r, 0x00B0);
  return Low(r.ax);
}

uint8_t DosHost::WindowsEnhancedProbe() {
  Registers r;
  r.ax = 0x1600;
  Call<0x2F>(r);
  return Low(r.ax);
}

uint16_t DosHost::WindowsStandardProbe() {
  Registers r;
  r.ax = 0x4680;
  Call<0x2F>(r);
  return r.ax;
}

uint8_t DosHost::DoubleDosProbe() {
  Registers r;
  r.ax = 0xE400;
  Dos(r);
  return Low(r.ax);
}

void DosHost::DesqViewRelease() {
  Registers r;
  r.ax = 0x1000;
  Call<0x15>(r);
  EnableInterrupts();
}

void DosHost::DoubleDosRelease() {
  Registers r;
  r.ax = 0xEE01;
  Dos(r);
  EnableInterrupts();
}

uint8_t DosHost::MultiplexRelease() {
  Registers r;
  r.ax = 0x1680;
  Call<0x2F>(r);
  EnableInterrupts();
  return Low(r.ax);
}

void DosHost::DosIdle() {
  Registers r;
  Call<0x28>(r);
  EnableInterrupts();
}

// ---- Console -----------------------------------------------------------

IoResult DosHost::ConsoleWrite(const char* text, size_t length) {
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
    IoResult result = Transfer(0x40, kStandardOutput, const_cast<char*>(text),
                               count, &written);
    if (result != kOk) return result;
    if (written < count) return kShortWrite;
    text += count;
    length -= count;
  }
  return kOk;
}

void DosHost::SetTextAttribute(uint8_t attribute) { attribute_ = attribute; }

// The DOS console shows code page 437 itself.
bool DosHost::ConsoleIsTerminal() { return false; }

uint8_t DosHost::StartupTextAttribute() {
  if (!startup_known_) {
    startup_attribute_ = ScreenAttributeAtCursor();
    attribute_ = startup_attribute_;
    startup_known_ = true;
  }
  return startup_attribute_;
}

void DosHost::EnableBreakCheck() {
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

bool DosHost::TakeBreak() {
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
void DosHost::ExplainFailure(const char*, IoResult, const char*) {}

void DosHost::ErrorWrite(const char* text, size_t length) {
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

[[noreturn]] void DosHost::Terminate(int exit_code) {
  RestoreVectors();
  TerminateProcess(static_cast<uint8_t>(exit_code));
}

// Whether standard output is the console device (IOCTL 4400h), asked
// once; the screen's page and size along with it.
inline bool DosHost::OnScreen() {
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
