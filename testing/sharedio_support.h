// Fixtures for the shared-file layer's tests: file contents, the cost of
// one wait, another node that holds a byte-range lock, and fake hosts
// that release that lock or note every write. Temporary directories and
// whole files come from testing/test_files.h.
#ifndef TESTING_SHAREDIO_SUPPORT_H_
#define TESTING_SHAREDIO_SUPPORT_H_

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/doubles/dos_model.h"
#include "testing/doubles/fake_host.h"
#include "testing/test_cases.h"
#include "testing/test_files.h"
#include "platform/waits.h"

namespace test_support {

// Bytes that differ from their neighbours and from other patterns.
inline Bytes Pattern(size_t length, uint8_t seed) {
  Bytes bytes(length);
  for (size_t i = 0; i < length; ++i) {
    bytes[i] = static_cast<uint8_t>(seed + i * 7 + (i >> 8));
  }
  return bytes;
}

// Clock readings that one WaitTicks(ticks) costs on this host; the
// FakeHost's clocks step by a fixed amount, so every such wait costs the
// same.
inline int ClockReadsPerWait(const FakeHost& host, int16_t ticks) {
  int before = host.ClockReads();
  platform::WaitTicks(ticks);
  return host.ClockReads() - before;
}

// Another node: a second process of the model that opens the file and
// locks a range of it until Release().
class ForeignLockHolder {
 public:
  ForeignLockHolder() = default;
  ForeignLockHolder(const ForeignLockHolder&) = delete;
  ForeignLockHolder& operator=(const ForeignLockHolder&) = delete;
  ~ForeignLockHolder() { Release(); }

  // True once the other node holds the lock.
  bool Start(const std::string& path, uint32_t offset, uint32_t length) {
    platform::Handle handle = platform::kNoHandle;
    if (node_.Open(path.c_str(),
                   platform::kAccessReadWrite | platform::kShareDenyNone,
                   &handle) != platform::kOk) {
      return false;
    }
    return node_.LockRegion(handle, offset, length) == platform::kOk;
  }

  // The other node ends: its lock goes with it.
  void Release() { node_.End(); }

 private:
  ModelProcess node_;
};

// A FakeHost that makes another node's lock go away after a number of
// transfers or lock attempts, as a node that finishes its update would.
class ReleasingHost : public FakeHost {
 public:
  void ReleaseAfter(ForeignLockHolder* holder, int calls) {
    holder_ = holder;
    release_after_ = calls;
  }

  platform::IoResult Read(platform::Handle handle, void* buffer,
                          uint16_t count, uint16_t* transferred) override {
    platform::IoResult result =
        FakeHost::Read(handle, buffer, count, transferred);
    CountAndMaybeRelease();
    return result;
  }
  platform::IoResult Write(platform::Handle handle, const void* buffer,
                           uint16_t count, uint16_t* transferred) override {
    platform::IoResult result =
        FakeHost::Write(handle, buffer, count, transferred);
    CountAndMaybeRelease();
    return result;
  }
  platform::IoResult LockRegion(platform::Handle handle, uint32_t offset,
                                uint32_t length) override {
    platform::IoResult result = FakeHost::LockRegion(handle, offset, length);
    CountAndMaybeRelease();
    return result;
  }

 private:
  void CountAndMaybeRelease() {
    if (++calls_ == release_after_ && holder_ != nullptr) holder_->Release();
  }

  ForeignLockHolder* holder_ = nullptr;
  int release_after_ = -1;
  int calls_ = 0;
};

// A FakeHost that notes every write: the handle, the position it was
// made at, and the bytes.
class RecordingHost : public FakeHost {
 public:
  struct WriteCall {
    platform::Handle handle;
    uint32_t position;
    Bytes bytes;
  };

  platform::IoResult Write(platform::Handle handle, const void* buffer,
                           uint16_t count, uint16_t* transferred) override {
    uint32_t position = 0;
    TheModel().Position(handle, &position);
    const uint8_t* bytes = static_cast<const uint8_t*>(buffer);
    writes_.push_back({handle, position, Bytes(bytes, bytes + count)});
    return FakeHost::Write(handle, buffer, count, transferred);
  }

  const std::vector<WriteCall>& Writes() const { return writes_; }

 private:
  std::vector<WriteCall> writes_;
};

}  // namespace test_support

#endif  // TESTING_SHAREDIO_SUPPORT_H_
