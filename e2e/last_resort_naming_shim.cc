// Linked into test copies of the programs with -Wl,--wrap for the calls
// that make and name a new file, to stand for a file system that offers
// none of the better ways: open with O_TMPFILE fails with EOPNOTSUPP,
// link and linkat with EPERM (no hard links), renameat2 with ENOSYS. A
// new file is then named by the last resort, a look and a rename(2).
// NAMING_PAUSE_US, when set, makes that file system slow: every open and
// every rename waits that many microseconds first, so that the steps of
// nodes that run at once interleave as they would on a busy network.
#include <errno.h>
#include <fcntl.h>
#include <time.h>

#include <cstdarg>
#include <cstdlib>

extern "C" int __real_open(const char* path, int flags, ...);
extern "C" int __real_open64(const char* path, int flags, ...);

extern "C" int __real_rename(const char* from, const char* to);

namespace {

void PauseWhenAsked() {
  const char* pause = std::getenv("NAMING_PAUSE_US");
  if (pause == nullptr) return;
  const long microseconds = std::atol(pause);
  timespec spell{microseconds / 1000000, (microseconds % 1000000) * 1000};
  nanosleep(&spell, nullptr);
}

int OpenWithoutUnnamed(int (*real)(const char*, int, ...), const char* path,
                       int flags, va_list arguments) {
  if ((flags & O_TMPFILE) == O_TMPFILE) {
    errno = EOPNOTSUPP;
    return -1;
  }
  PauseWhenAsked();
  const mode_t mode = (flags & O_CREAT) != 0
                          ? static_cast<mode_t>(va_arg(arguments, int))
                          : 0;
  return real(path, flags, mode);
}

}  // namespace

extern "C" {

int __wrap_open(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const int fd = OpenWithoutUnnamed(__real_open, path, flags, arguments);
  va_end(arguments);
  return fd;
}

int __wrap_open64(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const int fd = OpenWithoutUnnamed(__real_open64, path, flags, arguments);
  va_end(arguments);
  return fd;
}

int __wrap_link(const char*, const char*) {
  errno = EPERM;
  return -1;
}

int __wrap_linkat(int, const char*, int, const char*, int) {
  errno = EPERM;
  return -1;
}

int __wrap_rename(const char* from, const char* to) {
  PauseWhenAsked();
  return __real_rename(from, to);
}

int __wrap_renameat2(int, const char*, int, const char*, unsigned int) {
  errno = ENOSYS;
  return -1;
}

}  // extern "C"
