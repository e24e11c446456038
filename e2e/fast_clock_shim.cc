// Linked into test copies of the programs with -Wl,--wrap=clock_gettime
// and -Wl,--wrap=nanosleep: time passes FAST_CLOCK_FACTOR times faster
// (20 when unset). Each pause sleeps for its length over the factor, and
// every clock is moved on by the rest, so a wait polls its clock and
// counts its ticks as it always does and ends that much sooner. A test
// that waits out every retry of a lock held for good takes seconds
// instead of a minute this way.
#include <time.h>

#include <cstdlib>

extern "C" int __real_clock_gettime(clockid_t clock, timespec* now);
extern "C" int __real_nanosleep(const timespec* pause, timespec* left);

namespace {

long long skipped_nanoseconds = 0;  // added to every clock

long long Factor() {
  static long long factor = 0;
  if (factor == 0) {
    const char* text = std::getenv("FAST_CLOCK_FACTOR");
    factor = text != nullptr ? std::atoll(text) : 0;
    if (factor < 1) factor = 20;
  }
  return factor;
}

constexpr long long kBillion = 1000000000LL;

}  // namespace

extern "C" int __wrap_clock_gettime(clockid_t clock, timespec* now) {
  const int result = __real_clock_gettime(clock, now);
  if (result != 0) return result;
  const long long total = now->tv_nsec + skipped_nanoseconds;
  now->tv_sec += static_cast<time_t>(total / kBillion);
  now->tv_nsec = static_cast<long>(total % kBillion);
  return 0;
}

extern "C" int __wrap_nanosleep(const timespec* pause, timespec* left) {
  const long long length = pause->tv_sec * kBillion + pause->tv_nsec;
  const long long slept = length / Factor();
  const timespec shorter{static_cast<time_t>(slept / kBillion),
                         static_cast<long>(slept % kBillion)};
  const int result = __real_nanosleep(&shorter, left);
  if (result == 0) skipped_nanoseconds += length - slept;
  return result;
}
