// Linked into test copies of the programs with -Wl,--wrap for the calls
// that make and name a new file, to stand for a file system that offers
// none of the better ways: open and openat with O_TMPFILE fail with
// EOPNOTSUPP, link and linkat with EPERM (no hard links), renameat2 with
// ENOSYS. A new file is then named by the last resort, a look and a
// rename. NAMING_PAUSE_US, when set, makes that file system slow: every
// open and every rename waits that many microseconds first, so that the
// steps of nodes that run at once interleave as they would on a busy
// network.
#include <errno.h>
#include <fcntl.h>
#include <time.h>

#include <cstdarg>
#include <cstdlib>

extern "C" int __real_open(const char* path, int flags, ...);
extern "C" int __real_open64(const char* path, int flags, ...);

extern "C" int __real_openat(int dir, const char* path, int flags, ...);
extern "C" int __real_openat64(int dir, const char* path, int flags, ...);
extern "C" int __real_rename(const char* from, const char* to);
extern "C" int __real_renameat(int from_dir, const char* from, int to_dir,
                               const char* to);

namespace {

void PauseWhenAsked() {
  const char* pause = std::getenv("NAMING_PAUSE_US");
  if (pause == nullptr) return;
  const long microseconds = std::atol(pause);
  timespec spell{microseconds / 1000000, (microseconds % 1000000) * 1000};
  nanosleep(&spell, nullptr);
}

// Whether the open asks for an unnamed file, which this file system
// refuses (errno set); any other open waits as asked first.
bool RefusedAsUnnamed(int flags) {
  if ((flags & O_TMPFILE) == O_TMPFILE) {
    errno = EOPNOTSUPP;
    return true;
  }
  PauseWhenAsked();
  return false;
}

// The mode argument of an open, there only when it may create.
#define MODE_OF_OPEN(flags, last)                            \
  mode_t mode = 0;                                           \
  if (((flags) & O_CREAT) != 0) {                            \
    va_list arguments;                                       \
    va_start(arguments, last);                               \
    mode = static_cast<mode_t>(va_arg(arguments, int));      \
    va_end(arguments);                                       \
  }

}  // namespace

extern "C" {

int __wrap_openat(int dir, const char* path, int flags, ...) {
  if (RefusedAsUnnamed(flags)) return -1;
  MODE_OF_OPEN(flags, flags);
  return __real_openat(dir, path, flags, mode);
}

int __wrap_openat64(int dir, const char* path, int flags, ...) {
  if (RefusedAsUnnamed(flags)) return -1;
  MODE_OF_OPEN(flags, flags);
  return __real_openat64(dir, path, flags, mode);
}

int __wrap_renameat(int from_dir, const char* from, int to_dir,
                    const char* to) {
  PauseWhenAsked();
  return __real_renameat(from_dir, from, to_dir, to);
}

int __wrap_open(const char* path, int flags, ...) {
  if (RefusedAsUnnamed(flags)) return -1;
  MODE_OF_OPEN(flags, flags);
  return __real_open(path, flags, mode);
}

int __wrap_open64(const char* path, int flags, ...) {
  if (RefusedAsUnnamed(flags)) return -1;
  MODE_OF_OPEN(flags, flags);
  return __real_open64(path, flags, mode);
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
