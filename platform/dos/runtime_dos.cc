// The little C and C++ run time of the DOS programs: the memory and string
// functions, snprintf, the one-block heap and the ABI's few entry points.
// Nothing else of a C or C++ library is linked.
//
// Built with -fno-tree-loop-distribute-patterns, so that the compiler
// does not turn these loops back into calls of themselves.
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <new>

#include "platform/dos/real_mode.h"
#include "platform/dos/text_format.h"
#include "platform/platform_limits.h"

using platform::dos::Offset;

extern "C" {

// ES = DS, so the string instructions work on the near pointers: one
// instruction for each step, where a loop of its own takes four or five.
// Both copies move four bytes at a time, then the last one to three.
void* memcpy(void* to, const void* from, size_t count) {
  uint16_t di = Offset(to), si = Offset(from);
  uint16_t dwords = static_cast<uint16_t>(count >> 2);
  uint16_t rest = static_cast<uint16_t>(count & 3);
  __asm__ volatile("rep movsl\n\tmovw %[rest], %%cx\n\trep movsb"
                   : "+D"(di), "+S"(si), "+c"(dwords)
                   : [rest] "r"(rest)
                   : "memory");
  return to;
}

// A move to a lower address is the forward copy: each four bytes are
// read before any write reaches them. A move to a higher address that
// overlaps goes byte by byte from the end (the direction flag stays
// clear, as the BIOS's and DOS's handlers expect it).
void* memmove(void* to, const void* from, size_t count) {
  auto* d = static_cast<unsigned char*>(to);
  auto* s = static_cast<const unsigned char*>(from);
  if (d < s || d >= s + count) {
    memcpy(to, from, count);
  } else {
    d += count;
    s += count;
    while (count-- > 0) *--d = *--s;
  }
  return to;
}

void* memset(void* to, int value, size_t count) {
  uint16_t di = Offset(to);
  uint16_t dwords = static_cast<uint16_t>(count >> 2);
  uint16_t rest = static_cast<uint16_t>(count & 3);
  const uint32_t fill = static_cast<uint8_t>(value) * 0x01010101u;
  __asm__ volatile("rep stosl\n\tmovw %[rest], %%cx\n\trep stosb"
                   : "+D"(di), "+c"(dwords)
                   : "a"(fill), [rest] "r"(rest)
                   : "memory");
  return to;
}

int memcmp(const void* a, const void* b, size_t count) {
  auto* p = static_cast<const unsigned char*>(a);
  auto* q = static_cast<const unsigned char*>(b);
  for (; count > 0; --count, ++p, ++q) {
    if (*p != *q) return *p < *q ? -1 : 1;
  }
  return 0;
}

void* memchr(const void* bytes, int value, size_t count) {
  if (count == 0) return nullptr;
  uint16_t di = Offset(bytes);
  uint16_t cx = static_cast<uint16_t>(count);
  bool found;
  __asm__ volatile("repne scasb"
                   : "+D"(di), "+c"(cx), "=@ccz"(found)
                   : "a"(static_cast<uint8_t>(value))
                   : "memory");
  if (!found) return nullptr;
  return const_cast<unsigned char*>(static_cast<const unsigned char*>(bytes) +
                                    (count - cx - 1));
}

size_t strlen(const char* text) {
  uint16_t di = Offset(text);
  uint16_t cx = 0xFFFF;
  __asm__ volatile("repne scasb"
                   : "+D"(di), "+c"(cx)
                   : "a"(static_cast<uint8_t>(0))
                   : "memory", "cc");
  return static_cast<size_t>(0xFFFEu - cx);
}

int strcmp(const char* a, const char* b) {
  while (*a != '\0' && *a == *b) {
    ++a;
    ++b;
  }
  return static_cast<unsigned char>(*a) - static_cast<unsigned char>(*b);
}

int vsnprintf(char* buffer, size_t size, const char* format, va_list args) {
  return platform::dos::FormatText(buffer, size, format, args);
}

int snprintf(char* buffer, size_t size, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int length = platform::dos::FormatText(buffer, size, format, args);
  va_end(args);
  return length;
}

// A fault of the program itself (an exit chain overrun, a pure virtual
// call): exit code 3, as DOS programs end on abort.
[[noreturn]] void dos_end_process(uint8_t exit_code);
[[noreturn]] void abort() { dos_end_process(3); }
void __cxa_pure_virtual() { abort(); }

// Static objects here have no destructors worth running: the process ends
// through 4Ch, and DOS closes its files.
int __cxa_atexit(void (*)(void*), void*, void*) { return 0; }
void* __dso_handle = nullptr;

}  // extern "C"

// ---- The heap: one block at a time ----------------------------------------
//
// The programs' only heap block is the size refresh's tail buffer, taken
// and freed within one call. The heap is a static area of that size in the
// data segment (above the cleared bss), so the segment's budget counts it.

namespace {

constexpr size_t kHeapBytes = platform::kTailBlockBytes;
// What new gives has no value until it is written.
STAMP_FILLED_BEFORE_USE alignas(16) unsigned char heap[kHeapBytes];
bool heap_in_use = false;
std::new_handler heap_failure = nullptr;

void* Allocate(size_t count) {
  if (!heap_in_use && count <= kHeapBytes) {
    heap_in_use = true;
    return heap;
  }
  return nullptr;
}

void Release(void* block) {
  if (block == heap) heap_in_use = false;
}

// A request that cannot be met calls the program's new handler (which
// ends the run with its report); without one the result is nullptr.
void* AllocateOrReport(size_t count) {
  void* block = Allocate(count);
  if (block == nullptr && heap_failure != nullptr) heap_failure();
  return block;
}

}  // namespace

namespace std {
const nothrow_t nothrow{};
new_handler set_new_handler(new_handler handler) noexcept {
  new_handler previous = heap_failure;
  heap_failure = handler;
  return previous;
}
}  // namespace std

void* operator new(size_t count, const std::nothrow_t&) noexcept {
  return Allocate(count);
}
void* operator new[](size_t count, const std::nothrow_t&) noexcept {
  return Allocate(count);
}
void* operator new(size_t count) { return AllocateOrReport(count); }
void* operator new[](size_t count) { return AllocateOrReport(count); }
void operator delete(void* block) noexcept { Release(block); }
void operator delete[](void* block) noexcept { Release(block); }
void operator delete(void* block, size_t) noexcept { Release(block); }
void operator delete[](void* block, size_t) noexcept { Release(block); }
