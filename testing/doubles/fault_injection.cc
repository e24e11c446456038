// The rules of the injected faults and the counts of the calls.
#include "testing/doubles/fault_injection.h"

#include <algorithm>
#include <cctype>

namespace test_support {

// The seam's own names, used here unqualified.
using platform::Handle;
using platform::IoResult;

namespace {

// Compares the tail of text byte by byte. An empty suffix matches every path, and a suffix need
// not start at a directory separator. The cast keeps bytes above 127 from reaching tolower() as
// negative values.
bool EndsWithNoCase(const std::string& text, const std::string& suffix) {
  if (suffix.size() > text.size()) return false;
  size_t start = text.size() - suffix.size();
  for (size_t i = 0; i < suffix.size(); ++i) {
    int a = std::tolower(static_cast<unsigned char>(text[start + i]));
    int b = std::tolower(static_cast<unsigned char>(suffix[i]));
    if (a != b) return false;
  }
  return true;
}

// Ranges exclude their end, so [0, 10) and [10, 15) do not overlap. The 64-bit sums keep a 32-bit
// offset plus length from wrapping.
bool Overlaps(uint64_t a_offset, uint64_t a_length, uint64_t b_offset,
              uint64_t b_length) {
  return a_offset < b_offset + b_length && b_offset < a_offset + a_length;
}

}  // namespace

// Stores an absolute call number: after 3 calls of the kind, nth 2 means call 5.
void FaultRules::FailCall(HostCall kind, int nth, IoResult code, int times) {
  fail_rules_.push_back({kind, CallCount(kind) + nth, code, times});
}

void FaultRules::ShortTransfer(HostCall kind, int nth, uint16_t bytes) {
  short_rules_.push_back({kind, CallCount(kind) + nth, bytes});
}

int FaultRules::CallCount(HostCall kind) const {
  return calls_[static_cast<int>(kind)];
}

void FaultRules::HoldForeignLock(const std::string& path_suffix,
                                 uint32_t offset, uint32_t length,
                                 int attempts) {
  foreign_locks_.push_back({path_suffix, offset, length, attempts});
}

void FaultRules::ReportStaleSize(const std::string& path_suffix, uint32_t size,
                                 int times) {
  stale_sizes_.push_back({path_suffix, size, times});
}

// Counts first, so injected failures use up numbers too. With nth 5 and times 2, calls 5 and 6
// fail and call 7 passes. The earliest rule that applies gives the code.
IoResult FaultRules::Count(HostCall kind) {
  const int n = ++calls_[static_cast<int>(kind)];
  for (const FailRule& rule : fail_rules_) {
    if (rule.kind != kind || n < rule.nth) continue;
    if (rule.times < 0 || n - rule.nth < rule.times) return rule.code;
  }
  return kOk;
}

// Must follow Count() for the same call, whose number it reads back. If several rules name that
// call, the smallest limit holds; count is never raised.
uint16_t FaultRules::Limit(HostCall kind, uint16_t count) const {
  const int n = CallCount(kind);
  for (const ShortRule& rule : short_rules_) {
    if (rule.kind == kind && rule.nth == n) {
      count = std::min(count, rule.bytes);
    }
  }
  return count;
}

bool FaultRules::ForeignLockHit(Handle handle, uint32_t offset,
                                uint32_t length) {
  auto path = paths_.find(handle);
  if (path == paths_.end()) return false;
  // Only the first matching lock answers and pays an attempt; others on the range keep theirs.
  for (ForeignLock& lock : foreign_locks_) {
    if (lock.attempts == 0) continue;
    if (!EndsWithNoCase(path->second, lock.suffix)) continue;
    if (!Overlaps(offset, length, lock.offset, lock.length)) continue;
    // Negative counts stay as they are, so those locks never run out.
    if (lock.attempts > 0) --lock.attempts;
    return true;
  }
  return false;
}

bool FaultRules::ForeignLockOutlastsWait(Handle handle, uint32_t offset,
                                         uint32_t length) {
  auto path = paths_.find(handle);
  if (path == paths_.end()) return false;
  bool outlasts = false;
  // Runs through every lock without stopping early, so the wait uses up all limited ones on the
  // range even when a permanent one makes it fail.
  for (ForeignLock& lock : foreign_locks_) {
    if (lock.attempts == 0) continue;
    if (!EndsWithNoCase(path->second, lock.suffix)) continue;
    if (!Overlaps(offset, length, lock.offset, lock.length)) continue;
    if (lock.attempts < 0) {
      outlasts = true;
    } else {
      lock.attempts = 0;
    }
  }
  return outlasts;
}

// Writes *size only when it returns true; otherwise the wrapper asks the inner host.
bool FaultRules::StaleSize(Handle handle, uint32_t* size) {
  auto path = paths_.find(handle);
  if (path == paths_.end()) return false;
  for (Stale& stale : stale_sizes_) {
    if (stale.times == 0) continue;
    if (!EndsWithNoCase(path->second, stale.suffix)) continue;
    if (stale.times > 0) --stale.times;
    *size = stale.size;
    return true;
  }
  return false;
}

// Keeps its own copy of the path; a handle number used again replaces the old entry.
void FaultRules::Opened(Handle handle, const char* dos_path) {
  paths_[handle] = dos_path;
}

// The wrapper calls this only after a successful close, so a handle whose close failed still
// matches its rules.
void FaultRules::Closed(Handle handle) { paths_.erase(handle); }

}  // namespace test_support
