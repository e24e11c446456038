// Linked into test copies of the programs with -Wl,--wrap=fcntl: every
// byte-range lock request (set or query, OFD or classic) fails with the
// errno that NO_LOCKS_ERRNO names (EINVAL when unset), as on a network or
// FUSE mount without lock support. Every other fcntl goes through.
#include <errno.h>
#include <fcntl.h>

#include <cstdarg>
#include <cstdlib>

extern "C" int __real_fcntl(int fd, int command, ...);

extern "C" int __wrap_fcntl(int fd, int command, ...) {
  va_list arguments;
  va_start(arguments, command);
  void* argument = va_arg(arguments, void*);
  va_end(arguments);
  switch (command) {
    case F_GETLK:
    case F_SETLK:
    case F_SETLKW:
    case F_OFD_GETLK:
    case F_OFD_SETLK:
    case F_OFD_SETLKW: {
      const char* error = std::getenv("NO_LOCKS_ERRNO");
      errno = error != nullptr ? std::atoi(error) : EINVAL;
      return -1;
    }
    default:
      return __real_fcntl(fd, command, argument);
  }
}
