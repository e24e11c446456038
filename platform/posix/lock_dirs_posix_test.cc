// The POSIX host's directories as locks, entry stamps, the count of a
// name's spellings and the appending writes, on real files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "platform/host.h"
#include "testing/fixtures/test_files.h"

namespace platform {
namespace {

class LockDirsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(temp_.ok());
    setenv("DOS_DRIVE_C", dir_.c_str(), 1);
  }
  void TearDown() override { unsetenv("DOS_DRIVE_C"); }
  std::string HostPath(const std::string& name) const {
    return dir_ + "/" + name;
  }
  bool IsDirectory(const std::string& name) const {
    struct stat info;
    return lstat(HostPath(name).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
  }

  Host& host_ = NativeHost();
  test_support::TempDir temp_{test_support::Where::kOnDisk};
  std::string dir_ = temp_.path();
};

// Made once, in the spelling given; a second make, or a make over a file,
// is refused as DOS refuses it; removed only while it is an empty
// directory; a link of that name is neither followed nor removed.
TEST_F(LockDirsTest, MakeAndRemoveAnswerAsDos) {
  EXPECT_EQ(host_.MakeDirectory("C:\\ACTIVITY.LCK"), kOk);
  EXPECT_TRUE(IsDirectory("ACTIVITY.LCK"));
  EXPECT_EQ(host_.MakeDirectory("C:\\ACTIVITY.LCK"), kAccessDenied);
  EXPECT_EQ(host_.MakeDirectory("C:\\activity.lck"), kAccessDenied);
  EXPECT_EQ(host_.MakeDirectory("C:\\NO\\ACTIVITY.LCK"), kPathNotFound);
  ASSERT_TRUE(test_support::WriteText(HostPath("FILE.LCK"), "x"));
  EXPECT_EQ(host_.MakeDirectory("C:\\FILE.LCK"), kAccessDenied);
  EXPECT_EQ(host_.RemoveDirectory("C:\\FILE.LCK"), kAccessDenied);
  ASSERT_TRUE(test_support::WriteText(HostPath("ACTIVITY.LCK/IN"), "x"));
  EXPECT_EQ(host_.RemoveDirectory("C:\\ACTIVITY.LCK"), kAccessDenied);
  ASSERT_EQ(unlink(HostPath("ACTIVITY.LCK/IN").c_str()), 0);
  EXPECT_EQ(host_.RemoveDirectory("C:\\activity.lck"), kOk);
  EXPECT_FALSE(IsDirectory("ACTIVITY.LCK"));
  EXPECT_EQ(host_.RemoveDirectory("C:\\ACTIVITY.LCK"), kPathNotFound);
  ASSERT_EQ(mkdir(HostPath("REAL").c_str(), 0755), 0);
  ASSERT_EQ(symlink("REAL", HostPath("LINK.LCK").c_str()), 0);
  EXPECT_EQ(host_.RemoveDirectory("C:\\LINK.LCK"), kAccessDenied);
  EXPECT_TRUE(IsDirectory("REAL"));
}

// Of processes that make the same directory at once, exactly one gets it.
TEST_F(LockDirsTest, OneOfManyMakersAtOnceGetsTheDirectory) {
  constexpr int kMakers = 16;
  for (int round = 0; round < 20; ++round) {
    pid_t children[kMakers];
    for (pid_t& child : children) {
      child = fork();
      if (child == 0) {
        _exit(NativeHost().MakeDirectory("C:\\ACTIVITY.LCK") == kOk ? 0 : 1);
      }
    }
    int made = 0;
    for (pid_t child : children) {
      int status = 0;
      ASSERT_EQ(waitpid(child, &status, 0), child);
      made += WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    EXPECT_EQ(made, 1) << "round " << round;
    ASSERT_EQ(host_.RemoveDirectory("C:\\ACTIVITY.LCK"), kOk);
  }
}

// A stamp stays while the entry is there and differs for one made anew.
TEST_F(LockDirsTest, StampTellsOneMakingFromTheNext) {
  uint32_t stamp = 1;
  EXPECT_EQ(host_.EntryStamp("C:\\ACTIVITY.LCK", &stamp), kFileNotFound);
  EXPECT_EQ(stamp, 0u);
  ASSERT_EQ(host_.MakeDirectory("C:\\ACTIVITY.LCK"), kOk);
  uint32_t first = 0;
  uint32_t again = 0;
  ASSERT_EQ(host_.EntryStamp("C:\\ACTIVITY.LCK", &first), kOk);
  ASSERT_EQ(host_.EntryStamp("C:\\activity.lck", &again), kOk);
  EXPECT_EQ(first, again);
  ASSERT_EQ(host_.RemoveDirectory("C:\\ACTIVITY.LCK"), kOk);
  ASSERT_EQ(host_.MakeDirectory("C:\\ACTIVITY.LCK"), kOk);
  uint32_t second = 0;
  ASSERT_EQ(host_.EntryStamp("C:\\ACTIVITY.LCK", &second), kOk);
  EXPECT_NE(first, second);
}

TEST_F(LockDirsTest, SpellingsOfOneDosNameAreCounted) {
  uint16_t count = 9;
  EXPECT_EQ(host_.CountSpellings("C:\\activity.log", &count), kOk);
  EXPECT_EQ(count, 0);
  ASSERT_TRUE(test_support::WriteText(HostPath("activity.log"), ""));
  EXPECT_EQ(host_.CountSpellings("C:\\ACTIVITY.LOG", &count), kOk);
  EXPECT_EQ(count, 1);
  ASSERT_TRUE(test_support::WriteText(HostPath("ACTIVITY.LOG"), ""));
  ASSERT_TRUE(test_support::WriteText(HostPath("Activity.Log"), ""));
  ASSERT_TRUE(test_support::WriteText(HostPath("activity.log2"), ""));
  EXPECT_EQ(host_.CountSpellings("C:\\activity.log", &count), kOk);
  EXPECT_EQ(count, 3);
}

// Writes through a handle in appending mode go to the end of the file as
// it is then, whatever another handle wrote after the position was taken;
// the position follows the end.
TEST_F(LockDirsTest, AppendingWritesNeverOverlapAnotherHandles) {
  ASSERT_TRUE(test_support::WriteText(HostPath("LOG"), "old\r\n"));
  Handle mine = kNoHandle;
  Handle other = kNoHandle;
  ASSERT_EQ(host_.Open("C:\\LOG", kAccessReadWrite, &mine), kOk);
  ASSERT_EQ(host_.Open("C:\\LOG", kAccessReadWrite, &other), kOk);
  uint32_t position = 0;
  ASSERT_EQ(host_.Seek(mine, 0, SeekFrom::kEnd, &position), kOk);
  ASSERT_EQ(host_.Seek(other, 0, SeekFrom::kEnd, &position), kOk);
  ASSERT_EQ(host_.AppendAtEnd(mine), kOk);
  uint16_t written = 0;
  ASSERT_EQ(host_.Write(other, "B\r\n", 3, &written), kOk);
  ASSERT_EQ(host_.Write(mine, "A\r\n", 3, &written), kOk);
  ASSERT_EQ(host_.Seek(mine, 0, SeekFrom::kCurrent, &position), kOk);
  EXPECT_EQ(position, 11u);
  EXPECT_EQ(test_support::ReadText(HostPath("LOG")), "old\r\nB\r\nA\r\n");
  Handle reader = kNoHandle;
  ASSERT_EQ(host_.Open("C:\\LOG", kAccessRead, &reader), kOk);
  EXPECT_EQ(host_.AppendAtEnd(reader), kAccessDenied);
  for (Handle handle : {mine, other, reader}) host_.Close(handle);
}

}  // namespace
}  // namespace platform
