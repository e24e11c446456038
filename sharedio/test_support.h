// Fixtures for the shared-file layer's tests: file contents, the cost of
// one wait, a second process that holds a real byte-range lock, and fake
// hosts that release that lock or note every write. Temporary directories
// and whole files come from platform/testing/test_files.h.
#ifndef SHAREDIO_TEST_SUPPORT_H_
#define SHAREDIO_TEST_SUPPORT_H_

#include <fcntl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/testing/fake_host.h"
#include "platform/testing/test_files.h"
#include "platform/waits.h"

namespace sharedio_test {

using test_files::Bytes;

// Names parameterised cases by the name field of their parameter.
struct CaseName {
  template <class Param>
  std::string operator()(const ::testing::TestParamInfo<Param>& i) const {
    return i.param.name;
  }
};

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
inline int ClockReadsPerWait(const platform::FakeHost& host, int16_t ticks) {
  int before = host.ClockReads();
  platform::WaitTicks(ticks);
  return host.ClockReads() - before;
}

// A child process that takes an exclusive lock on a range of a file
// through its own open file description and holds it until Release().
class ForeignLockHolder {
 public:
  ForeignLockHolder() = default;
  ForeignLockHolder(const ForeignLockHolder&) = delete;
  ForeignLockHolder& operator=(const ForeignLockHolder&) = delete;
  ~ForeignLockHolder() { Release(); }

  // True once the child holds the lock.
  bool Start(const std::string& path, off_t offset, off_t length) {
    int to_child[2];
    int from_child[2];
    if (pipe(to_child) != 0) return false;
    if (pipe(from_child) != 0) return false;
    pid_ = fork();
    if (pid_ < 0) return false;
    if (pid_ == 0) {
      close(to_child[1]);
      close(from_child[0]);
      char answer = 'n';
      int fd = open(path.c_str(), O_RDWR);
      struct flock lock = {};
      lock.l_type = F_WRLCK;
      lock.l_whence = SEEK_SET;
      lock.l_start = offset;
      lock.l_len = length;
      if (fd >= 0 && fcntl(fd, F_OFD_SETLK, &lock) == 0) answer = 'y';
      if (write(from_child[1], &answer, 1) != 1) _exit(1);
      char command;
      if (read(to_child[0], &command, 1) != 1) _exit(1);
      lock.l_type = F_UNLCK;
      fcntl(fd, F_OFD_SETLK, &lock);
      answer = 'u';
      if (write(from_child[1], &answer, 1) != 1) _exit(1);
      _exit(0);
    }
    close(to_child[0]);
    close(from_child[1]);
    command_fd_ = to_child[1];
    answer_fd_ = from_child[0];
    char answer = 'n';
    if (read(answer_fd_, &answer, 1) != 1) return false;
    return answer == 'y';
  }

  // Makes the child drop the lock, waits until it has, and reaps it.
  void Release() {
    if (pid_ <= 0) return;
    char command = 'r';
    if (write(command_fd_, &command, 1) == 1) {
      char answer;
      if (read(answer_fd_, &answer, 1) != 1) answer = '?';
    }
    close(command_fd_);
    close(answer_fd_);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int command_fd_ = -1;
  int answer_fd_ = -1;
};

// A FakeHost that makes a real foreign lock go away after a number of
// transfers or lock attempts, as a node that finishes its update would.
class ReleasingHost : public platform::FakeHost {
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
class RecordingHost : public platform::FakeHost {
 public:
  struct WriteCall {
    platform::Handle handle;
    uint32_t position;
    Bytes bytes;
  };

  platform::IoResult Write(platform::Handle handle, const void* buffer,
                           uint16_t count, uint16_t* transferred) override {
    uint32_t position = 0;
    platform::NativeHost().Seek(handle, 0, platform::SeekFrom::kCurrent,
                                &position);
    const uint8_t* bytes = static_cast<const uint8_t*>(buffer);
    writes_.push_back({handle, position, Bytes(bytes, bytes + count)});
    return FakeHost::Write(handle, buffer, count, transferred);
  }

  const std::vector<WriteCall>& Writes() const { return writes_; }

 private:
  std::vector<WriteCall> writes_;
};

}  // namespace sharedio_test

#endif  // SHAREDIO_TEST_SUPPORT_H_
