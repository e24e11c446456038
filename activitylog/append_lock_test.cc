// The append lock of activity.log on the in-memory model: a lock given
// back at once, one left by a node that ended inside it, one that a live
// node keeps taking, and a directory where no lock can be made.
#include "activitylog/append_lock.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "activitylog/activity_file.h"
#include "testing/doubles/dos_model.h"
#include "testing/doubles/fake_host.h"
#include "testing/fixtures/test_files.h"

namespace activitylog {
namespace {

using test_support::ReadText;
using test_support::TempDir;
using test_support::TheModel;
using test_support::WriteText;
using platform::IoResult;

bool IsLock(const char* dos_path) {
  return std::strcmp(dos_path, kAppendLockName) == 0;
}

// A host on which another node is always inside the lock, taking it anew
// between any two looks: its stamp changes at every look, and making it
// is always refused.
class LiveNodeHost : public test_support::FakeHost {
 public:
  IoResult MakeDirectory(const char* dos_path) override {
    if (IsLock(dos_path)) return platform::kAccessDenied;
    return FakeHost::MakeDirectory(dos_path);
  }
  IoResult GetAttributes(const char* dos_path, uint8_t* attributes) override {
    if (!IsLock(dos_path)) return FakeHost::GetAttributes(dos_path, attributes);
    *attributes = platform::kAttrDirectory;
    return platform::kOk;
  }
  IoResult EntryStamp(const char* dos_path, uint32_t* stamp) override {
    if (!IsLock(dos_path)) return FakeHost::EntryStamp(dos_path, stamp);
    *stamp = ++makings_;
    return platform::kOk;
  }
  IoResult RemoveDirectory(const char* dos_path) override {
    if (IsLock(dos_path)) ++lock_removals_;
    return FakeHost::RemoveDirectory(dos_path);
  }
  int lock_removals_ = 0;

 private:
  uint32_t makings_ = 0;
};

// The model, with the looks at the lock counted, and how many there had
// been when it was first removed.
class CountingHost : public test_support::FakeHost {
 public:
  IoResult EntryStamp(const char* dos_path, uint32_t* stamp) override {
    if (IsLock(dos_path)) ++looks_;
    return FakeHost::EntryStamp(dos_path, stamp);
  }
  IoResult RemoveDirectory(const char* dos_path) override {
    if (IsLock(dos_path) && looks_at_removal_ < 0) looks_at_removal_ = looks_;
    return FakeHost::RemoveDirectory(dos_path);
  }
  int looks_ = 0;
  int looks_at_removal_ = -1;
};

// A directory in which nothing can be made: every make refused, nothing
// of the lock's name there.
class NoDirectoriesHost : public test_support::FakeHost {
 public:
  IoResult MakeDirectory(const char*) override {
    ++makes_;
    return platform::kAccessDenied;
  }
  int makes_ = 0;
};

template <typename Host>
class AppendLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.Enter();
    ASSERT_TRUE(WriteText(dir_.File(kActivityLogName), "old\r\n"));
  }
  int Append(const std::string& text) {
    return host_.RunUntilExit([text] {
      OpenActivityLogForAppend();
      WriteActivityLog(text);
      CloseActivityLog();
    });
  }
  std::string Log() const { return ReadText(dir_.File(kActivityLogName)); }
  bool Left(const char* name) const {
    return TheModel().Exists(dir_.File(name));
  }

  TempDir dir_;
  Host host_;
};

using FreeLockTest = AppendLockTest<CountingHost>;
using LiveLockTest = AppendLockTest<LiveNodeHost>;
using NoLockTest = AppendLockTest<NoDirectoriesHost>;

TEST_F(FreeLockTest, IsTakenAndGivenBackAroundTheAppend) {
  EXPECT_EQ(Append("new\r\n"), -1) << host_.Console();
  EXPECT_EQ(Log(), "old\r\nnew\r\n");
  EXPECT_FALSE(Left(kAppendLockName));
  EXPECT_EQ(host_.TicksElapsed(), 0u);  // no wait, not even a clock read
}

// A node that ended inside the lock (kill -9) left its directory, and one
// that ended while clearing it left the clearing directory too: after
// two looks ten seconds apart the lock is cleared, the line written, and
// nothing of the protocol is left.
TEST_F(FreeLockTest, LeftBehindIsClearedAfterTwoLooksAndNothingIsLost) {
  for (const char* left : {kAppendLockName, kClearingLockName}) {
    SCOPED_TRACE(left);
    ASSERT_TRUE(TheModel().MakeDirectories(dir_.File(kAppendLockName)));
    ASSERT_TRUE(TheModel().MakeDirectories(dir_.File(left)));
    const uint64_t before = host_.TicksElapsed();
    host_.looks_ = 0;
    host_.looks_at_removal_ = -1;
    EXPECT_EQ(Append("new\r\n"), -1) << host_.Console();
    EXPECT_EQ(host_.looks_at_removal_, 2);  // cleared at the second look
    EXPECT_EQ(Log(), "old\r\nnew\r\n");
    EXPECT_FALSE(Left(kAppendLockName));
    EXPECT_FALSE(Left(kClearingLockName));
    const uint64_t waited = host_.TicksElapsed() - before;
    EXPECT_GE(waited, 2 * kLockLookTicks);  // never before the second look
    ASSERT_TRUE(WriteText(dir_.File(kActivityLogName), "old\r\n"));
  }
}

// A live node's lock is never removed, however long the wait: after a
// minute the run ends with error 33 and the log as it was.
TEST_F(LiveLockTest, IsNeverClearedAndTheRunEndsWithoutWriting) {
  EXPECT_EQ(Append("new\r\n"), 33);
  EXPECT_EQ(host_.Console(), "Runtime error 33 at lock activity.log.\r\n");
  EXPECT_EQ(Log(), "old\r\n");
  EXPECT_EQ(host_.lock_removals_, 0);
  EXPECT_GE(host_.TicksElapsed(), kLockGiveUpTicks);
  EXPECT_FALSE(Left(kClearingLockName));
}

// Where no directory can be made and none is there, the append goes on
// as before, after a few tries and no wait for a lock.
TEST_F(NoLockTest, AppendGoesOnWithoutIt) {
  EXPECT_EQ(Append("new\r\n"), -1) << host_.Console();
  EXPECT_EQ(Log(), "old\r\nnew\r\n");
  EXPECT_LE(host_.makes_, 8);
  EXPECT_LT(host_.TicksElapsed(), 2 * kLockLookTicks);
}

}  // namespace
}  // namespace activitylog
