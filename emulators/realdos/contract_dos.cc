// CONTRACT.EXE script: the calls of one case of the seam's contract table
// (testing/doubles/host_contract_cases.h) made through the DOS host on a real
// DOS, with each call's answer on standard output, for the real-DOS tier to
// hold against the answers the table gives the model.
//
// The script, one line each:
//   F name flags hex     a file of drive C:'s root, made before the first
//                        step (flags 1: read-only, 2: a directory)
//   S who op path mode offset length from hex
//                        a call: who A or B (two handles of this process)
//                        or O (another process); op o open, c create,
//                        n create-new, x close, r read, w write, s seek,
//                        z size, l lock, u unlock, h the file's bytes,
//                        m rename and p replace (to the name in hex),
//                        t temporary file (path the directory), e whole
//                        create, k waiting lock, q open, v write and
//                        y close (mode 1: keep) the output
// with "-" for an empty path or byte string. Each step answers a line
//   index result value moved hex
// value being the count, position or size (for t 1 when the name made
// is the directory's own), moved 1 where a read wrote past what it
// transferred, a size moved the position or a closed output kept its
// handle. The files are taken away again at the end.
//
// The other process is a second PSP that DOS makes (55h) and this program
// switches to (50h) for that process's calls: SHARE tells the owners of
// opens and locks apart by PSP. Its calls go to DOS directly, so the DOS
// host's knowledge of its own handles stays its own.
#include <cstddef>
#include <cstdint>

#include "platform/dos/real_mode.h"
#include "platform/host.h"
#include "platform/platform_services.h"

extern "C" volatile uint8_t dos_critical_extended_error;

namespace {

using platform::Handle;
using platform::Host;
using platform::IoResult;
using platform::kNoHandle;
using platform::kOk;
using platform::SeekFrom;
using platform::dos::Dos;
using platform::dos::Offset;
using platform::dos::Registers;

constexpr size_t kScriptBytes = 12288;
constexpr size_t kMaxFiles = 8;
constexpr size_t kTransferBytes = 512;

char script[kScriptBytes + 1];
uint8_t other_psp_room[256 + 16];

Host& host() { return platform::NativeHost(); }
// The console, the break check and the command line: the platform's own.
platform::PlatformServices& services() {
  return platform::PlatformAccess::Of(platform::NativeHost());
}

void Say(const char* text) {
  size_t length = 0;
  while (text[length] != '\0') ++length;
  services().ConsoleWrite(text, length);
}

void SayNumber(int32_t value) {
  char digits[16];
  size_t at = sizeof digits;
  digits[--at] = '\0';
  const bool negative = value < 0;
  uint32_t magnitude = negative ? 0u - static_cast<uint32_t>(value)
                                : static_cast<uint32_t>(value);
  do {
    digits[--at] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (negative) digits[--at] = '-';
  Say(digits + at);
}

void SayHex(const uint8_t* bytes, size_t length) {
  if (length == 0) {
    Say("-");
    return;
  }
  static const char kDigits[] = "0123456789ABCDEF";
  char pair[3] = {0, 0, 0};
  for (size_t i = 0; i < length; ++i) {
    pair[0] = kDigits[bytes[i] >> 4];
    pair[1] = kDigits[bytes[i] & 15];
    Say(pair);
  }
}

// ---- The script's words ----------------------------------------------------

// The next blank-separated word of the line at *at, ended in place.
char* Word(char** at) {
  char* p = *at;
  while (*p == ' ') ++p;
  char* start = p;
  while (*p != ' ' && *p != '\0') ++p;
  if (*p == ' ') *p++ = '\0';
  *at = p;
  return start;
}

int32_t Number(char** at) {
  const char* p = Word(at);
  bool negative = false;
  if (*p == '-') {
    negative = true;
    ++p;
  }
  uint32_t value = 0;
  while (*p >= '0' && *p <= '9') value = value * 10 + uint32_t(*p++ - '0');
  return static_cast<int32_t>(negative ? 0u - value : value);
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 0;
}

// The word's bytes, decoded in place over it; "-" is none.
size_t Bytes(char** at, uint8_t** bytes) {
  char* word = Word(at);
  *bytes = reinterpret_cast<uint8_t*>(word);
  if (word[0] == '-' && word[1] == '\0') return 0;
  size_t length = 0;
  for (const char* p = word; p[0] != '\0' && p[1] != '\0'; p += 2) {
    (*bytes)[length++] =
        static_cast<uint8_t>(HexDigit(p[0]) * 16 + HexDigit(p[1]));
  }
  return length;
}

// "C:\" and a name of the root, for the set-up's calls.
struct RootPath {
  char text[16];
};
RootPath InRoot(const char* name) {
  RootPath path{{'C', ':', '\\'}};
  size_t i = 3;
  while (*name != '\0' && i + 1 < sizeof path.text) path.text[i++] = *name++;
  path.text[i] = '\0';
  return path;
}

// ---- The other process -----------------------------------------------------

uint16_t own_psp = 0;
uint16_t other_psp = 0;
uint16_t other_handle = 0;
bool other_open = false;

uint16_t CurrentPsp() {
  Registers r;
  r.ax = 0x6200;
  Dos(r);
  return r.bx;
}

void SwitchPsp(uint16_t psp) {
  Registers r;
  r.ax = 0x5000;
  r.bx = psp;
  Dos(r);
}

// Made before this program opens any file, so that the new PSP inherits
// only the standard handles.
void MakeOtherProcess() {
  own_psp = CurrentPsp();
  uint16_t data_segment = 0;
  __asm__ volatile("movw %%ds, %0" : "=r"(data_segment));
  other_psp = static_cast<uint16_t>(
      data_segment + (Offset(other_psp_room) + 15) / 16);
  Registers r;
  r.ax = 0x5500;
  r.dx = other_psp;
  r.si = platform::dos::Peek<uint16_t>(own_psp, 2);  // the memory's top
  Dos(r);
  SwitchPsp(own_psp);  // 55h made the new PSP the current one
}

// What the DOS host makes of a refusal: a hold that DOS reported as 5
// (or through a critical error, failed) is the hold's own code.
IoResult OtherResult(const Registers& r) {
  if (!r.carry) return kOk;
  if (r.ax != platform::kAccessDenied) return r.ax;
  Registers e;
  e.ax = 0x5900;
  __asm__ volatile(
      "pushw %%ds\n\tpushw %%es\n\tpushw %%bp\n\tint $0x21\n\t"
      "popw %%bp\n\tpopw %%es\n\tpopw %%ds"
      : "+a"(e.ax), "+b"(e.bx)
      :
      : "cx", "dx", "si", "di", "memory", "cc");
  auto hold = [](uint16_t code) {
    return code == platform::kSharingViolation ||
           code == platform::kLockViolation;
  };
  if (hold(e.ax)) return e.ax;
  if (e.ax == 83 && hold(dos_critical_extended_error)) {
    return dos_critical_extended_error;
  }
  return r.ax;
}

IoResult OtherCall(Registers& r) {
  SwitchPsp(other_psp);
  Dos(r);
  const IoResult result = OtherResult(r);
  SwitchPsp(own_psp);
  return result;
}

IoResult OtherOpen(const char* path, uint8_t mode) {
  Registers r;
  r.ax = static_cast<uint16_t>(0x3D00 | mode);
  r.dx = Offset(path);
  const IoResult result = OtherCall(r);
  if (result == kOk) {
    other_handle = r.ax;
    other_open = true;
  }
  return result;
}

IoResult OtherClose() {
  Registers r;
  r.ax = 0x3E00;
  r.bx = other_handle;
  other_open = false;
  return OtherCall(r);
}

IoResult OtherLock(uint16_t function, uint32_t offset, uint32_t length) {
  Registers r;
  r.ax = function;
  r.bx = other_handle;
  r.cx = static_cast<uint16_t>(offset >> 16);
  r.dx = static_cast<uint16_t>(offset);
  r.si = static_cast<uint16_t>(length >> 16);
  r.di = static_cast<uint16_t>(length);
  return OtherCall(r);
}

IoResult OtherWriteAt(uint32_t offset, const uint8_t* bytes, size_t length) {
  Registers r;
  r.ax = 0x4200;
  r.bx = other_handle;
  r.cx = static_cast<uint16_t>(offset >> 16);
  r.dx = static_cast<uint16_t>(offset);
  IoResult result = OtherCall(r);
  if (result != kOk) return result;
  r = Registers();
  r.ax = 0x4000;
  r.bx = other_handle;
  r.cx = static_cast<uint16_t>(length);
  r.dx = Offset(bytes);
  return OtherCall(r);
}

// ---- The files -------------------------------------------------------------

struct MadeFile {
  RootPath path;
  bool directory;
};
MadeFile made[kMaxFiles];
size_t made_count = 0;

void TakeAway(const RootPath& path, bool directory) {
  Registers r;
  r.ax = 0x4301;  // no attributes, so that a read-only file can go
  r.dx = Offset(path.text);
  Dos(r);
  r = Registers();
  r.ax = directory ? 0x3A00 : 0x4100;
  r.dx = Offset(path.text);
  Dos(r);
}

bool MakeFile(char** at) {
  const char* name = Word(at);
  const int32_t flags = Number(at);
  uint8_t* bytes = nullptr;
  const size_t length = Bytes(at, &bytes);
  if (made_count == kMaxFiles) return false;
  MadeFile& file = made[made_count++];
  file.path = InRoot(name);
  file.directory = (flags & 2) != 0;
  TakeAway(file.path, true);  // what an earlier run left, of either kind
  TakeAway(file.path, false);
  Registers r;
  r.dx = Offset(file.path.text);
  if (file.directory) {
    r.ax = 0x3900;
    Dos(r);
    return !r.carry;
  }
  Handle handle = kNoHandle;
  if (host().Create(file.path.text, &handle) != kOk) return false;
  uint16_t written = 0;
  const IoResult wrote = host().Write(
      handle, bytes, static_cast<uint16_t>(length), &written);
  if (host().Close(handle) != kOk || wrote != kOk || written != length) {
    return false;
  }
  if ((flags & 1) == 0) return true;
  r.ax = 0x4301;
  r.cx = platform::kAttrReadOnly;
  Dos(r);
  return !r.carry;
}

// ---- The steps -------------------------------------------------------------

Handle handles[2] = {kNoHandle, kNoHandle};
platform::OutputFile output;

// Whether the name made is the directory followed by a name of its own
// (no separator, at most 8.3), and a file of that name is there.
bool OwnNameIn(const char* directory, const char* name) {
  size_t i = 0;
  for (; directory[i] != '\0'; ++i) {
    if (name[i] != directory[i]) return false;
  }
  size_t base = 0;
  size_t extension = 0;
  bool dot = false;
  for (const char* p = name + i; *p != '\0'; ++p) {
    if (platform::EndsDirectory(*p)) return false;
    if (*p == '.') {
      dot = true;
    } else if (dot) {
      ++extension;
    } else {
      ++base;
    }
  }
  uint8_t attributes = 0;
  return base > 0 && base <= 8 && extension <= 3 &&
         host().GetAttributes(name, &attributes) == kOk &&
         (attributes & platform::kAttrDirectory) == 0;
}

void Answer(int index, IoResult result, int32_t value, bool moved,
            const uint8_t* bytes, size_t length) {
  SayNumber(index);
  Say(" ");
  SayNumber(result);
  Say(" ");
  SayNumber(value);
  Say(moved ? " 1 " : " 0 ");
  SayHex(bytes, length);
  Say("\r\n");
}

// The file's bytes, read through an open of its own: deny-none, else
// (beside a compatibility-mode handle of this process) compatibility.
void AnswerContent(int index, const char* name) {
  static uint8_t content[kTransferBytes];
  const RootPath path = InRoot(name);
  Handle handle = kNoHandle;
  IoResult result = host().Open(path.text, platform::kAccessRead |
                                               platform::kShareDenyNone,
                                &handle);
  if (result != kOk) result = host().Open(path.text, 0, &handle);
  uint16_t length = 0;
  if (result == kOk) {
    result = host().Read(handle, content, sizeof content, &length);
    host().Close(handle);
  }
  Answer(index, result, length, false, content, length);
}

void RunStep(int index, char** at) {
  const char* who = Word(at);
  const char op = *Word(at);
  const char* path = Word(at);
  const uint8_t mode = static_cast<uint8_t>(Number(at));
  const int32_t offset = Number(at);
  const uint32_t length = static_cast<uint32_t>(Number(at));
  const SeekFrom from = static_cast<SeekFrom>(Number(at));
  uint8_t* bytes = nullptr;
  const size_t count = Bytes(at, &bytes);
  const uint32_t at_offset = static_cast<uint32_t>(offset);

  if (*who == 'O') {
    IoResult result = platform::kInvalidFunction;
    switch (op) {
      case 'o':
        result = OtherOpen(path, mode);
        break;
      case 'x':
        result = OtherClose();
        break;
      case 'l':
        result = OtherLock(0x5C00, at_offset, length);
        break;
      case 'u':
        result = OtherLock(0x5C01, at_offset, length);
        break;
      case 'w':
        result = OtherWriteAt(at_offset, bytes, count);
        break;
    }
    Answer(index, result, 0, false, nullptr, 0);
    return;
  }

  Handle& handle = handles[*who == 'B' ? 1 : 0];
  switch (op) {
    case 'o':
    case 'c':
    case 'n': {
      Handle opened = kNoHandle;
      const IoResult result =
          op == 'o'   ? host().Open(path, mode, &opened)
          : op == 'c' ? host().Create(path, &opened)
                      : host().CreateNew(path, &opened);
      if (result == kOk) {
        if (handle != kNoHandle) host().Close(handle);
        handle = opened;
      }
      Answer(index, result, 0, false, nullptr, 0);
      return;
    }
    case 'x':
      Answer(index, host().Close(handle), 0, false, nullptr, 0);
      return;  // the handle stays named, for the calls on a closed one
    case 'r': {
      static uint8_t buffer[kTransferBytes];
      const uint16_t wanted = static_cast<uint16_t>(
          offset < static_cast<int32_t>(kTransferBytes) ? offset
                                                        : kTransferBytes);
      for (uint8_t& b : buffer) b = 0xA5;
      uint16_t transferred = 0xFFFF;
      const IoResult result = host().Read(handle, buffer, wanted, &transferred);
      const uint16_t arrived = transferred < wanted ? transferred : wanted;
      bool past = false;
      for (size_t i = arrived; i < kTransferBytes; ++i) {
        if (buffer[i] != 0xA5) past = true;
      }
      Answer(index, result, transferred, past, buffer, arrived);
      return;
    }
    case 'w': {
      uint16_t transferred = 0xFFFF;
      const IoResult result = host().Write(
          handle, bytes, static_cast<uint16_t>(count), &transferred);
      Answer(index, result, transferred, false, nullptr, 0);
      return;
    }
    case 's': {
      uint32_t position = 0;
      const IoResult result = host().Seek(
          handle, static_cast<int32_t>(offset), from, &position);
      Answer(index, result, static_cast<int32_t>(position), false, nullptr, 0);
      return;
    }
    case 'z': {
      uint32_t before = 0;
      uint32_t size = 0;
      uint32_t after = 0;
      host().Seek(handle, 0, SeekFrom::kCurrent, &before);
      const IoResult result = host().Size(handle, &size);
      host().Seek(handle, 0, SeekFrom::kCurrent, &after);
      Answer(index, result, static_cast<int32_t>(size), after != before, nullptr, 0);
      return;
    }
    case 'l':
      Answer(index, host().LockRegion(handle, at_offset, length), 0, false,
             nullptr, 0);
      return;
    case 'u':
      Answer(index, host().UnlockRegion(handle, at_offset, length), 0, false,
             nullptr, 0);
      return;
    case 'h':
      AnswerContent(index, path);
      return;
    case 'm':
    case 'p': {
      // The second name is the step's bytes, ended in place.
      char* to = reinterpret_cast<char*>(bytes);
      to[count] = '\0';
      const IoResult result =
          op == 'm' ? host().Rename(path, to) : host().Replace(path, to);
      Answer(index, result, 0, false, nullptr, 0);
      return;
    }
    case 't': {
      platform::Text<79> temporary;
      Handle opened = kNoHandle;
      const IoResult result =
          host().CreateTemporary(path, &temporary, &opened);
      int32_t named = 0;
      if (result == kOk) {
        if (handle != kNoHandle) host().Close(handle);
        handle = opened;
        named = OwnNameIn(path, temporary.c_str()) ? 1 : 0;
      }
      Answer(index, result, named, false, nullptr, 0);
      return;
    }
    case 'e': {
      const char* failed = nullptr;
      Answer(index,
             host().CreateWhole(path, bytes, static_cast<uint16_t>(count),
                                &failed),
             0, false, nullptr, 0);
      return;
    }
    case 'k':
      Answer(index,
             host().LockRegionWaiting(handle, at_offset, length, 300), 0,
             false, nullptr, 0);
      return;
    case 'q':
      Answer(index, host().OpenOutput(path, &output), 0, false, nullptr, 0);
      return;
    case 'v': {
      uint16_t written = 0xFFFF;
      const IoResult result = host().WriteOutput(
          &output, bytes, static_cast<uint16_t>(count), &written);
      Answer(index, result, written, false, nullptr, 0);
      return;
    }
    case 'y': {
      const IoResult result = host().CloseOutput(&output, mode == 1);
      Answer(index, result, 0, output.Handle != kNoHandle, nullptr, 0);
      return;
    }
  }
  Answer(index, platform::kInvalidFunction, 0, false, nullptr, 0);
}

bool ReadScript(const char* path) {
  Handle handle = kNoHandle;
  if (host().Open(path, platform::kAccessRead | platform::kShareDenyNone,
                  &handle) != kOk) {
    return false;
  }
  size_t length = 0;
  uint16_t got = 1;
  while (got != 0 && length < kScriptBytes) {
    const size_t room = kScriptBytes - length;
    const uint16_t ask = static_cast<uint16_t>(room < 4096 ? room : 4096);
    if (host().Read(handle, script + length, ask, &got) != kOk) {
      host().Close(handle);
      return false;
    }
    length += got;
  }
  host().Close(handle);
  script[length] = '\0';
  return length < kScriptBytes;
}

}  // namespace

int main() {
  services().EnableBreakCheck();  // a refused call fails, never asks the user
  MakeOtherProcess();
  platform::Text<127> path;
  if (!services().CommandArgument(1, &path) || !ReadScript(path.c_str())) {
    Say("CONTRACT cannot read its script\r\n");
    return 2;
  }
  int status = 0;
  int index = 0;
  char* line = script;
  while (*line != '\0') {
    char* end = line;
    while (*end != '\0' && *end != '\n') ++end;
    char* next = *end == '\0' ? end : end + 1;
    *end = '\0';
    if (end > line && end[-1] == '\r') end[-1] = '\0';
    char* at = line;
    const char* kind = Word(&at);
    if (*kind == 'F') {
      if (!MakeFile(&at)) {
        Say("CONTRACT cannot make a file\r\n");
        status = 3;
        break;
      }
    } else if (*kind == 'S') {
      RunStep(++index, &at);
    }
    line = next;
  }
  for (Handle& handle : handles) {
    if (handle != kNoHandle) host().Close(handle);
  }
  if (other_open) OtherClose();
  for (size_t i = made_count; i > 0; --i) {
    TakeAway(made[i - 1].path, made[i - 1].directory);
  }
  return status;
}
