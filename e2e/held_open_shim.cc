// Linked into test copies of the programs with -Wl,--wrap for open,
// open64, openat and openat64: an open of an existing file (not an
// O_PATH look at a name, not a create) whose name ends in
// HELD_OPEN_NAME fails with EBUSY, as an SMB mount answers while another
// client has the file open in a mode that excludes this open. The first
// HELD_OPENS such opens fail (every one when it is negative); every other
// open goes through.
#include <errno.h>
#include <fcntl.h>

#include <cstdarg>
#include <cstdlib>
#include <cstring>

extern "C" int __real_open(const char* path, int flags, ...);
extern "C" int __real_open64(const char* path, int flags, ...);
extern "C" int __real_openat(int dir, const char* path, int flags, ...);
extern "C" int __real_openat64(int dir, const char* path, int flags, ...);

namespace {

int g_refused = 0;

bool Refused(const char* path, int flags) {
  const char* name = std::getenv("HELD_OPEN_NAME");
  const char* opens = std::getenv("HELD_OPENS");
  if (name == nullptr || opens == nullptr ||
      (flags & (O_CREAT | O_PATH)) != 0) {
    return false;
  }
  const size_t length = std::strlen(path);
  const size_t suffix = std::strlen(name);
  if (suffix > length || std::strcmp(path + length - suffix, name) != 0) {
    return false;
  }
  const int limit = std::atoi(opens);
  if (limit >= 0 && g_refused >= limit) return false;
  ++g_refused;
  return true;
}

using RealOpen = int (*)(const char*, int, ...);

// The open through `real`, or EBUSY for a held file.
int OpenUnlessHeld(RealOpen real, const char* path, int flags,
                   va_list arguments) {
  const mode_t mode = (flags & O_CREAT) != 0
                          ? static_cast<mode_t>(va_arg(arguments, int))
                          : 0;
  if (Refused(path, flags)) {
    errno = EBUSY;
    return -1;
  }
  return real(path, flags, mode);
}

}  // namespace

extern "C" int __wrap_open(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const int fd = OpenUnlessHeld(__real_open, path, flags, arguments);
  va_end(arguments);
  return fd;
}

extern "C" int __wrap_open64(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const int fd = OpenUnlessHeld(__real_open64, path, flags, arguments);
  va_end(arguments);
  return fd;
}

using RealOpenAt = int (*)(int, const char*, int, ...);

namespace {

int OpenAtUnlessHeld(RealOpenAt real, int dir, const char* path, int flags,
                     va_list arguments) {
  const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) != 0
                          ? static_cast<mode_t>(va_arg(arguments, int))
                          : 0;
  if (Refused(path, flags)) {
    errno = EBUSY;
    return -1;
  }
  return real(dir, path, flags, mode);
}

}  // namespace

extern "C" int __wrap_openat(int dir, const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const int fd = OpenAtUnlessHeld(__real_openat, dir, path, flags, arguments);
  va_end(arguments);
  return fd;
}

extern "C" int __wrap_openat64(int dir, const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const int fd =
      OpenAtUnlessHeld(__real_openat64, dir, path, flags, arguments);
  va_end(arguments);
  return fd;
}
