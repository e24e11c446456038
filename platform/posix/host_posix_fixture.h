// What the tests of the POSIX host share: a child process to run a
// body in, a descriptor read to its end, and the fixture of a fresh
// temporary directory that is drive C:, whose opens are closed again at
// the end of each test.
#ifndef PLATFORM_POSIX_HOST_POSIX_FIXTURE_H_
#define PLATFORM_POSIX_HOST_POSIX_FIXTURE_H_

#include <errno.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/host.h"
#include "platform/posix/host_posix.h"
#include "testing/fixtures/test_files.h"

namespace platform {

// Runs body in a forked child and returns its exit code (-1 when it did
// not exit normally).
inline int RunInChild(const std::function<int()>& body) {
  pid_t pid = fork();
  if (pid == 0) _exit(body());
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline std::string ReadAll(int fd) {
  std::string text;
  char buffer[256];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return text;
    text.append(buffer, static_cast<size_t>(n));
  }
}

// A fresh temporary directory that is drive C:.
class HostFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(temp_.ok());
    setenv("DOS_DRIVE_C", dir_.c_str(), 1);
  }

  void TearDown() override {
    for (Handle handle : handles_) host_.Close(handle);
    unsetenv("DOS_DRIVE_C");
  }

  std::string HostPath(const std::string& relative) const {
    return dir_ + "/" + relative;
  }

  void MakeDir(const std::string& relative) {
    ASSERT_EQ(mkdir(HostPath(relative).c_str(), 0755), 0) << relative;
  }

  void MakeFile(const std::string& relative, const std::string& content,
                mode_t mode = 0644) {
    const std::string path = HostPath(relative);
    ASSERT_TRUE(test_support::WriteText(path, content)) << relative;
    ASSERT_EQ(chmod(path.c_str(), mode), 0) << relative;
  }

  std::string Content(const std::string& relative) const {
    return test_support::ReadText(HostPath(relative));
  }

  std::set<std::string> Names(const std::string& relative) const {
    std::set<std::string> names;
    for (const auto& entry :
         std::filesystem::directory_iterator(HostPath(relative))) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }

  // Opens through the host and closes again at the end of the test.
  IoResult Open(const std::string& dos_path, uint8_t mode, Handle* handle) {
    IoResult result = host_.Open(dos_path.c_str(), mode, handle);
    if (result == kOk) handles_.push_back(*handle);
    return result;
  }
  IoResult Create(const std::string& dos_path, Handle* handle) {
    IoResult result = host_.Create(dos_path.c_str(), handle);
    if (result == kOk) handles_.push_back(*handle);
    return result;
  }
  IoResult CreateNew(const std::string& dos_path, Handle* handle) {
    IoResult result = host_.CreateNew(dos_path.c_str(), handle);
    if (result == kOk) handles_.push_back(*handle);
    return result;
  }
  void CloseHandle(Handle handle) {
    ASSERT_EQ(host_.Close(handle), kOk);
    handles_.erase(std::find(handles_.begin(), handles_.end(), handle));
  }

  std::string ReadText(Handle handle, uint16_t count) {
    std::string text(count, '\0');
    uint16_t got = 0;
    EXPECT_EQ(host_.Read(handle, &text[0], count, &got), kOk);
    text.resize(got);
    return text;
  }

  Host& host_ = NativeHost();
  test_support::TempDir temp_;
  std::string dir_ = temp_.path();
  std::vector<Handle> handles_;
};

constexpr uint8_t kReadDenyNone = kAccessRead | kShareDenyNone;
constexpr uint8_t kWriteDenyNone = kAccessWrite | kShareDenyNone;
constexpr uint8_t kBoardMode = kAccessReadWrite | kShareDenyNone;  // 42h

}  // namespace platform

#endif  // PLATFORM_POSIX_HOST_POSIX_FIXTURE_H_
