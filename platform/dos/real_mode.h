// Real-mode software interrupts and far memory for code built with
// g++ -m16 in the small model: one code segment, and one data segment
// that DS, ES and SS all name, so that every data pointer is a 16-bit
// offset in it.
#ifndef PLATFORM_DOS_REAL_MODE_H_
#define PLATFORM_DOS_REAL_MODE_H_

#include <cstdint>

namespace platform {
namespace dos {

// The registers that a service call takes and gives back. ES stays the
// data segment unless a call names another (CallWithEs).
struct Registers {
  uint16_t ax = 0;
  uint16_t bx = 0;
  uint16_t cx = 0;
  uint16_t dx = 0;
  uint16_t si = 0;
  uint16_t di = 0;
  bool carry = false;  // CF on return: set means failure, AX the code
};

// INT kVector with the registers; CF is cleared before the call, so a
// service that leaves it alone reports success.
template <uint8_t kVector>
inline void Call(Registers& r) {
  uint16_t ax = r.ax, bx = r.bx, cx = r.cx, dx = r.dx, si = r.si, di = r.di;
  bool carry;
  __asm__ volatile("clc\n\tint %[vector]"
                   : "+a"(ax), "+b"(bx), "+c"(cx), "+d"(dx), "+S"(si),
                     "+D"(di), "=@ccc"(carry)
                   : [vector] "i"(kVector)
                   : "memory", "cc");
  r.ax = ax;
  r.bx = bx;
  r.cx = cx;
  r.dx = dx;
  r.si = si;
  r.di = di;
  r.carry = carry;
}

// The same with ES loaded for the call (and put back afterwards).
template <uint8_t kVector>
inline void CallWithEs(Registers& r, uint16_t es) {
  uint16_t ax = r.ax, bx = r.bx, cx = r.cx, dx = r.dx, si = r.si, di = r.di;
  bool carry;
  __asm__ volatile(
      "pushw %%es\n\tmovw %[es], %%es\n\tclc\n\tint %[vector]\n\tpopw %%es"
      : "+a"(ax), "+b"(bx), "+c"(cx), "+d"(dx), "+S"(si), "+D"(di),
        "=@ccc"(carry)
      : [vector] "i"(kVector), [es] "m"(es)
      : "memory", "cc");
  r.ax = ax;
  r.bx = bx;
  r.cx = cx;
  r.dx = dx;
  r.si = si;
  r.di = di;
  r.carry = carry;
}

inline void Dos(Registers& r) { Call<0x21>(r); }

inline uint8_t Low(uint16_t word) { return static_cast<uint8_t>(word); }
inline uint8_t High(uint16_t word) { return static_cast<uint8_t>(word >> 8); }
inline uint16_t Word(uint8_t high, uint8_t low) {
  return static_cast<uint16_t>(high << 8 | low);
}

// The 16-bit offset of a data pointer in the data segment.
inline uint16_t Offset(const void* pointer) {
  return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(pointer));
}

// Reads a T (one, two or four bytes) of memory outside the data segment,
// through FS (which the compiler never uses). The move takes its size
// from the register it fills, and "q" offers only registers that have a
// byte form.
template <typename T>
inline T Peek(uint16_t segment, uint16_t offset) {
  T value;
  __asm__ volatile("movw %w1, %%fs\n\tmov %%fs:(%2), %0"
                   : "=q"(value)
                   : "r"(segment), "r"(static_cast<uint32_t>(offset))
                   : "memory");
  return value;
}

// Interrupts on, as every time-slice release leaves them.
inline void EnableInterrupts() { __asm__ volatile("sti" ::: "memory"); }

// Ends the process (4Ch) with the exit code; DOS closes the files and
// puts INT 22h, 23h and 24h back from the PSP.
[[noreturn]] inline void TerminateProcess(uint8_t exit_code) {
  __asm__ volatile("int $0x21"
                   :
                   : "a"(static_cast<uint16_t>(0x4C00 | exit_code))
                   : "memory");
  __builtin_unreachable();
}

}  // namespace dos
}  // namespace platform

// Set by the start-up code (crt0_dos.S).
extern "C" uint16_t dos_psp_segment;  // the program segment prefix

#endif  // PLATFORM_DOS_REAL_MODE_H_
