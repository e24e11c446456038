#include "activitylog/activity_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "activitylog/test_board.h"
#include "platform/testing/fake_host.h"
#include "platform/testing/test_files.h"

namespace activitylog {
namespace {

using test_files::MakeReadOnly;
using test_files::ReadText;
using test_files::TempDir;
using test_files::WriteText;

constexpr off_t kAppendLockByte = 0x7FFFFFFF;

// A second open file description of the log, as another node has it.
class OtherNode {
 public:
  explicit OtherNode(const std::string& path)
      : fd_(open(path.c_str(), O_RDWR)) {}
  ~OtherNode() {
    if (fd_ >= 0) close(fd_);
  }
  // Tries a lock of the given kind; true when granted.
  bool Lock(short type, off_t start, off_t length) {
    struct flock lock = {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = start;
    lock.l_len = length;
    return fcntl(fd_, F_OFD_SETLK, &lock) == 0;
  }
  bool Unlock(off_t start, off_t length) {
    return Lock(F_UNLCK, start, length);
  }
  bool valid() const { return fd_ >= 0; }

 private:
  int fd_;
};

class ActivityFileTest : public ::testing::Test {
 protected:
  void SetUp() override { dir_.Enter(); }

  std::string Log() const { return ReadText(dir_.File(kActivityLogName)); }
  void SetLog(const std::string& bytes) {
    ASSERT_TRUE(WriteText(dir_.File(kActivityLogName), bytes));
  }
  // Opens, writes the text and closes as a program does.
  int Append(const std::string& text) {
    return host_.RunUntilExit([text] {
      OpenActivityLogForAppend();
      WriteActivityLog(text);
      CloseActivityLog();
    });
  }

  TempDir dir_;
  platform::FakeHost host_;
};

struct CtrlZCase {
  const char* name;
  std::string before;
  std::string after;  // after appending "XY\r\n"
};

// Tests are listed under the case's name.
void PrintTo(const CtrlZCase& c, std::ostream* os) { *os << c.name; }

class CtrlZTest : public ActivityFileTest,
                  public ::testing::WithParamInterface<CtrlZCase> {};

TEST_P(CtrlZTest, AppendsAtTheFirstCtrlZOfTheTailOrAtTheEnd) {
  SetLog(GetParam().before);
  ASSERT_EQ(Append("XY\r\n"), -1) << host_.Console();
  EXPECT_EQ(Log(), GetParam().after);
}

const std::string kZ = "\x1A";

INSTANTIATE_TEST_SUITE_P(
    Cases, CtrlZTest,
    ::testing::Values(
        CtrlZCase{"Empty", "", "XY\r\n"},
        CtrlZCase{"PlainText", "line\r\n", "line\r\nXY\r\n"},
        CtrlZCase{"TrailingCtrlZIsReplaced", "line\r\n" + kZ,
                  "line\r\nXY\r\n"},
        CtrlZCase{"OnlyACtrlZ", kZ, "XY\r\n"},
        CtrlZCase{"TheFirstOfTwoCuts", "ab" + kZ + "cd" + kZ + "ef",
                  "abXY\r\n"},
        CtrlZCase{"CtrlZ128BytesBeforeTheEndCuts",
                  "head" + kZ + std::string(127, 'c'), "headXY\r\n"},
        CtrlZCase{"CtrlZ129BytesBeforeTheEndStays",
                  "head" + kZ + std::string(128, 'c'),
                  "head" + kZ + std::string(128, 'c') + "XY\r\n"},
        CtrlZCase{"CtrlZ200BytesBeforeTheEndStays",
                  "head" + kZ + std::string(199, 'c'),
                  "head" + kZ + std::string(199, 'c') + "XY\r\n"}),
    [](const ::testing::TestParamInfo<CtrlZCase>& param) {
      return std::string(param.param.name);
    });

TEST_F(ActivityFileTest, TextLongerThanTheBufferArrivesWhole) {
  SetLog("first\r\n");
  std::string text;
  for (int i = 0; i < 300; ++i) text += static_cast<char>('a' + i % 26);
  ASSERT_EQ(Append(text), -1) << host_.Console();
  EXPECT_EQ(Log(), "first\r\n" + text);
}

TEST_F(ActivityFileTest, TextIsHeldUntilTheBufferFillsOrTheClose) {
  SetLog("");
  ASSERT_EQ(host_.RunUntilExit([this] {
              OpenActivityLogForAppend();
              WriteActivityLog(std::string(100, 'a'));
              EXPECT_EQ(Log(), "");
              WriteActivityLog(std::string(28, 'b'));
              EXPECT_EQ(Log(), std::string(100, 'a') + std::string(28, 'b'));
              WriteActivityLog("c");
              CloseActivityLog();
            }),
            -1);
  EXPECT_EQ(Log(), std::string(100, 'a') + std::string(28, 'b') + "c");
}

struct FailureCase {
  const char* name;
  platform::HostCall call;
  int nth;
  platform::IoResult code;
  std::string message;
};

// Tests are listed under the case's name.
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class FailureTest : public ActivityFileTest,
                    public ::testing::WithParamInterface<FailureCase> {};

TEST_P(FailureTest, EveryFailureIsARuntimeErrorNamingTheStep) {
  const FailureCase& c = GetParam();
  SetLog("old\r\n" + kZ);
  host_.FailCall(c.call, c.nth, c.code);
  EXPECT_EQ(Append("new\r\n"), c.code);
  EXPECT_EQ(host_.Console(), c.message);
}

using platform::HostCall;

INSTANTIATE_TEST_SUITE_P(
    Cases, FailureTest,
    ::testing::Values(
        FailureCase{"ReadOpen", HostCall::kOpen, 1, 2,
                    "Runtime error 2 at open activity.log.\r\n"},
        FailureCase{"ProbeClose", HostCall::kClose, 1, 6,
                    "Runtime error 6 at close activity.log.\r\n"},
        FailureCase{"ReadWriteOpen", HostCall::kOpen, 2, 5,
                    "Runtime error 5 at open activity.log.\r\n"},
        FailureCase{"Lock", HostCall::kLockRegion, 1, 36,
                    "Runtime error 36 at lock activity.log.\r\n"},
        FailureCase{"LockBadHandle", HostCall::kLockRegion, 1, 6,
                    "Runtime error 6 at lock activity.log.\r\n"},
        FailureCase{"Size", HostCall::kSize, 1, 6,
                    "Runtime error 6 at size activity.log.\r\n"},
        FailureCase{"Seek", HostCall::kSeek, 1, 6,
                    "Runtime error 6 at seek activity.log.\r\n"},
        FailureCase{"TailRead", HostCall::kRead, 1, 30,
                    "Runtime error 30 at read activity.log.\r\n"},
        FailureCase{"Cut", HostCall::kWrite, 1, 5,
                    "Runtime error 5 at cut activity.log.\r\n"},
        FailureCase{"LineWrite", HostCall::kWrite, 2, 29,
                    "Runtime error 29 at write activity.log.\r\n"},
        FailureCase{"Unlock", HostCall::kUnlockRegion, 1, 6,
                    "Runtime error 6 at unlock activity.log.\r\n"},
        FailureCase{"FinalClose", HostCall::kClose, 2, 5,
                    "Runtime error 5 at close activity.log.\r\n"}),
    [](const ::testing::TestParamInfo<FailureCase>& param) {
      return std::string(param.param.name);
    });

TEST_F(ActivityFileTest, ShortWriteIsError101) {
  SetLog("old\r\n");
  host_.ShortTransfer(HostCall::kWrite, 1, 3);
  EXPECT_EQ(Append("new\r\n"), 101);
  EXPECT_EQ(host_.Console(), "Runtime error 101 at write activity.log.\r\n");
}

TEST_F(ActivityFileTest, MissingOrReadOnlyLogIsRefused) {
  EXPECT_EQ(Append("new\r\n"), 2);
  EXPECT_EQ(host_.Console(), "Runtime error 2 at open activity.log.\r\n");
  SetLog("old\r\n");
  ASSERT_TRUE(MakeReadOnly(dir_.File(kActivityLogName)));
  host_.ClearConsole();
  EXPECT_EQ(Append("new\r\n"), 5);
  EXPECT_EQ(host_.Console(), "Runtime error 5 at open activity.log.\r\n");
  EXPECT_EQ(Log(), "old\r\n");
}

// Another node has the log open (SHARE or a network refuses the open
// with a sharing or lock violation): each open is tried again with 9-tick
// waits, up to 121 attempts, as a refused transfer is.
struct HeldOpenCase {
  const char* name;
  int nth_open;  // 1: the read open, 2: the read/write open
  platform::IoResult code;
  int refusals;  // < 0: for good
  int exit_code;  // -1: the line is appended
};

void PrintTo(const HeldOpenCase& c, std::ostream* os) { *os << c.name; }

class HeldOpenTest : public ActivityFileTest,
                     public ::testing::WithParamInterface<HeldOpenCase> {};

TEST_P(HeldOpenTest, RefusalsOfAHolderAreWaitedOut) {
  const HeldOpenCase& c = GetParam();
  SetLog("old\r\n" + kZ);
  host_.FailCall(HostCall::kOpen, c.nth_open, c.code, c.refusals);
  const int attempts = c.refusals < 0 ? 121 : c.refusals + 1;
  EXPECT_EQ(Append("new\r\n"), c.exit_code);
  if (c.exit_code < 0) {
    EXPECT_EQ(host_.Console(), "");
    EXPECT_EQ(Log(), "old\r\nnew\r\n");
    EXPECT_EQ(host_.CallCount(HostCall::kOpen), attempts + 1);
  } else {
    EXPECT_EQ(host_.Console(), "Runtime error " + std::to_string(c.code) +
                                   " at open activity.log.\r\n");
    EXPECT_EQ(Log(), "old\r\n" + kZ);
    EXPECT_EQ(host_.CallCount(HostCall::kOpen), c.nth_open - 1 + attempts);
  }
  // A wait of at least 9 ticks after every refusal, the last one too.
  const int refused = c.refusals < 0 ? 121 : c.refusals;
  EXPECT_GE(host_.TicksElapsed(), static_cast<uint64_t>(refused) * 9u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HeldOpenTest,
    ::testing::Values(
        HeldOpenCase{"ReadOpenSharingViolationOnce", 1, 32, 1, -1},
        HeldOpenCase{"ReadWriteOpenLockViolationThrice", 2, 33, 3, -1},
        HeldOpenCase{"GrantedOnTheLastAttempt", 2, 32, 120, -1},
        HeldOpenCase{"ReadOpenHeldForGood", 1, 32, -1, 32},
        HeldOpenCase{"ReadWriteOpenHeldForGood", 2, 33, -1, 33}),
    [](const ::testing::TestParamInfo<HeldOpenCase>& param) {
      return std::string(param.param.name);
    });

// Access denied (a read-only log, a directory) is no other node's hold:
// the report comes at once, without a wait.
TEST_F(ActivityFileTest, AccessDeniedIsNotWaitedFor) {
  SetLog("old\r\n");
  ASSERT_TRUE(MakeReadOnly(dir_.File(kActivityLogName)));
  EXPECT_EQ(Append("new\r\n"), 5);
  EXPECT_EQ(host_.Console(), "Runtime error 5 at open activity.log.\r\n");
  EXPECT_EQ(host_.TicksElapsed(), 0u);
  EXPECT_EQ(host_.CallCount(HostCall::kOpen), 2);
  std::remove(dir_.File(kActivityLogName).c_str());
  ASSERT_EQ(mkdir(dir_.File(kActivityLogName).c_str(), 0755), 0);
  host_.ClearConsole();
  EXPECT_EQ(Append("new\r\n"), 5);
  EXPECT_EQ(host_.Console(), "Runtime error 5 at open activity.log.\r\n");
  EXPECT_EQ(host_.TicksElapsed(), 0u);
}

TEST_F(ActivityFileTest, AppendLockHeldFromOpenToCloseOnly) {
  SetLog("old\r\n");
  OtherNode other(dir_.File(kActivityLogName));
  ASSERT_TRUE(other.valid());
  ASSERT_EQ(host_.RunUntilExit([&other] {
              OpenActivityLogForAppend();
              EXPECT_FALSE(other.Lock(F_WRLCK, kAppendLockByte, 1));
              // Readers of the log's own bytes are never in the way.
              EXPECT_TRUE(other.Lock(F_RDLCK, 0, 1024));
              EXPECT_TRUE(other.Unlock(0, 1024));
              WriteActivityLog("new\r\n");
              CloseActivityLog();
            }),
            -1);
  EXPECT_TRUE(other.Lock(F_WRLCK, kAppendLockByte, 1));
  EXPECT_EQ(Log(), "old\r\nnew\r\n");
}

// No lock support (1): the line is appended all the same, at once, and
// no unlock is asked for.
TEST_F(ActivityFileTest, WithoutLockSupportTheAppendGoesAhead) {
  SetLog("old\r\n" + kZ);
  host_.FailCall(HostCall::kLockRegion, 1, platform::kInvalidFunction, -1);
  EXPECT_EQ(Append("new\r\n"), -1) << host_.Console();
  EXPECT_EQ(Log(), "old\r\nnew\r\n");
  EXPECT_EQ(host_.Console(), "");
  EXPECT_EQ(host_.CallCount(HostCall::kLockRegion), 1);
  EXPECT_EQ(host_.CallCount(HostCall::kUnlockRegion), 0);
  EXPECT_EQ(host_.TicksElapsed(), 0u);
}

TEST_F(ActivityFileTest, AppendWaitsWhileAnotherNodeAppends) {
  SetLog("old\r\n");
  // Refused for 120 attempts: the 121st, the last allowed, gets it.
  host_.HoldForeignLock(kActivityLogName, kAppendLockByte, 1, 120);
  EXPECT_EQ(Append("new\r\n"), -1) << host_.Console();
  EXPECT_EQ(Log(), "old\r\nnew\r\n");
  EXPECT_EQ(host_.Console(), "");
  EXPECT_GE(host_.TicksElapsed(), 120u * 9u);
}

TEST_F(ActivityFileTest, AppendLockNeverFreedEndsWithoutWriting) {
  SetLog("old\r\n" + kZ);
  host_.HoldForeignLock(kActivityLogName, kAppendLockByte, 1, 121);
  EXPECT_EQ(Append("new\r\n"), 33);
  EXPECT_EQ(host_.Console(), "Runtime error 33 at lock activity.log.\r\n");
  EXPECT_EQ(Log(), "old\r\n" + kZ);  // not even the Ctrl-Z was touched
}

TEST_F(ActivityFileTest, AppendLockHeldByARealProcessForGood) {
  SetLog("old\r\n");
  OtherNode other(dir_.File(kActivityLogName));
  ASSERT_TRUE(other.Lock(F_WRLCK, kAppendLockByte, 1));
  EXPECT_EQ(Append("new\r\n"), 33);
  EXPECT_EQ(host_.Console(), "Runtime error 33 at lock activity.log.\r\n");
  EXPECT_EQ(Log(), "old\r\n");
}

}  // namespace
}  // namespace activitylog
