// Linked into test copies of the programs with -Wl,--wrap for the calls
// that give a file its name (linkat, link, renameat2, renameat, rename):
// when KILL_BEFORE_NAMING is set, the process is killed at that very call, as
// a run killed while it makes a new file would be. Without the variable
// every call goes through.
#include <signal.h>
#include <stdio.h>
#include <unistd.h>

#include <cstdlib>

namespace {

void KillWhenAsked() {
  if (std::getenv("KILL_BEFORE_NAMING") != nullptr) kill(getpid(), SIGKILL);
}

}  // namespace

extern "C" {

int __real_linkat(int from_dir, const char* from, int to_dir, const char* to,
                  int flags);
int __real_link(const char* from, const char* to);
int __real_renameat2(int from_dir, const char* from, int to_dir,
                     const char* to, unsigned int flags);
int __real_rename(const char* from, const char* to);
int __real_renameat(int from_dir, const char* from, int to_dir,
                    const char* to);

int __wrap_linkat(int from_dir, const char* from, int to_dir, const char* to,
                  int flags) {
  KillWhenAsked();
  return __real_linkat(from_dir, from, to_dir, to, flags);
}

int __wrap_link(const char* from, const char* to) {
  KillWhenAsked();
  return __real_link(from, to);
}

int __wrap_renameat2(int from_dir, const char* from, int to_dir,
                     const char* to, unsigned int flags) {
  KillWhenAsked();
  return __real_renameat2(from_dir, from, to_dir, to, flags);
}

int __wrap_renameat(int from_dir, const char* from, int to_dir,
                    const char* to) {
  KillWhenAsked();
  return __real_renameat(from_dir, from, to_dir, to);
}

int __wrap_rename(const char* from, const char* to) {
  KillWhenAsked();
  return __real_rename(from, to);
}

}  // extern "C"
