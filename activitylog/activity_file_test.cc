#include "activitylog/activity_file.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "testing/fixtures/test_board.h"
#include "testing/doubles/dos_model.h"
#include "testing/doubles/fake_host.h"
#include "testing/fixtures/test_files.h"

namespace activitylog {
namespace {

using test_support::MakeReadOnly;
using test_support::ReadText;
using test_support::TempDir;
using test_support::WriteText;

// Must stay equal to kAppendLockOffset, which activity_file.cc keeps in its unnamed namespace.
// With another value the other node would hold a byte that the append never asks for, and its lock
// would refuse nothing.
constexpr uint32_t kAppendLockByte = 0x7FFFFFFF;

// Another node with the log open, as the programs open it unless a mode
// is given: a second process of the model.
class OtherNode {
 public:
  explicit OtherNode(const std::string& path,
                     uint8_t open_mode = platform::kAccessReadWrite |
                                         platform::kShareCompatibility) {
    node_.Open(path.c_str(), open_mode, &handle_);
  }
  // Tries an exclusive lock; true when granted.
  bool Lock(uint32_t start, uint32_t length) {
    return node_.LockRegion(handle_, start, length) == platform::kOk;
  }
  bool Unlock(uint32_t start, uint32_t length) {
    return node_.UnlockRegion(handle_, start, length) == platform::kOk;
  }
  bool valid() const { return handle_ != platform::kNoHandle; }

 private:
  test_support::ModelProcess node_;
  platform::Handle handle_ = platform::kNoHandle;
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
    // Gives -1 when all three steps returned. A run-time error ends the body where it happens and
    // gives its own code, so a failed open also skips the write and the close.
    return host_.RunUntilExit([text] {
      OpenActivityLogForAppend();
      WriteActivityLog(text);
      CloseActivityLog();
    });
  }

  TempDir dir_;
  test_support::FakeHost host_;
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

// Kept as a string of its own: a hexadecimal escape takes in all hex digits that follow it, so an
// escape written directly before "cd" would not end at the Ctrl-Z.
const std::string kZ = "\x1A";

// The edge of the 128-byte tail: "head", a Ctrl-Z and 127 more bytes make 132, the tail starts at
// offset 4, exactly on the Ctrl-Z, and the file is cut to "head". One byte more makes 133 and a
// tail start of 5, so the Ctrl-Z at 4 is not seen and the text goes to the end. With two in the
// tail, the cut at the first drops "cd" and "ef" as well.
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
  // 300 bytes fill the 128-byte buffer twice, so Flush runs at 128 and at 256 and the last 44 go
  // out at the close. The pattern repeats every 26 bytes, which does not divide 128, so swapped
  // blocks would show.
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
              // 100 and 28 bytes fill the buffer exactly, and it is written within that call, not
              // at the start of the next one.
              EXPECT_EQ(Log(), std::string(100, 'a') + std::string(28, 'b'));
              WriteActivityLog("c");
              CloseActivityLog();
            }),
            -1);
  EXPECT_EQ(Log(), std::string(100, 'a') + std::string(28, 'b') + "c");
}

struct FailureCase {
  const char* name;
  test_support::HostCall call;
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
  // The plain lock is taken only where the host cannot wait for one.
  host_.SetWholeCreateAndWaitingLock(c.call !=
                                     test_support::HostCall::kLockRegion);
  host_.FailCall(c.call, c.nth, c.code);
  EXPECT_EQ(Append("new\r\n"), c.code);
  EXPECT_EQ(host_.Console(), c.message);
}

using test_support::HostCall;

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
        FailureCase{"WaitingLock", HostCall::kLockRegionWaiting, 1, 36,
                    "Runtime error 36 at lock activity.log.\r\n"},
        FailureCase{"WaitingLockBadHandle", HostCall::kLockRegionWaiting, 1,
                    6, "Runtime error 6 at lock activity.log.\r\n"},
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
  // This log has no Ctrl-Z, so no cut comes first and write 1 is the line itself. Flush compares
  // the count stored with the 5 bytes it asked for and turns the difference into kShortWrite, 101.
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
  // The probe for reading succeeds on a read-only file; it is the second open, for reading and
  // writing, that answers 5.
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
  // The attempt that succeeds counts too: 120 refusals make 121 attempts, the last one allowed,
  // while a hold without end stops after 121 refused ones.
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
    // A read open held for good makes 121 calls and the second open is never tried. A held
    // read/write open has the granted probe before it, which makes 122.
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

// SHARE itself refuses the opens while another node holds the log in a
// deny mode, 121 times; once it lets go, the line goes in.
TEST_F(ActivityFileTest, AnOpenThatSharingRefusesIsWaitedOut) {
  SetLog("old\r\n");
  {
    // A real deny mode takes the place of planted codes here. The inner scope ends the holder's
    // life, which frees the file for the second append.
    OtherNode holder(dir_.File(kActivityLogName),
                     platform::kAccessRead | platform::kShareDenyWrite);
    ASSERT_TRUE(holder.valid());
    EXPECT_EQ(Append("new\r\n"), 32);
    EXPECT_EQ(host_.Console(), "Runtime error 32 at open activity.log.\r\n");
    EXPECT_EQ(Log(), "old\r\n");
    EXPECT_GE(host_.TicksElapsed(), 121u * 9u);
  }
  host_.ClearConsole();
  EXPECT_EQ(Append("new\r\n"), -1);
  EXPECT_EQ(host_.Console(), "");
  EXPECT_EQ(Log(), "old\r\nnew\r\n");
}

// Access denied (a read-only log, a directory) is no other node's hold:
// the report comes at once, without a wait.
TEST_F(ActivityFileTest, AccessDeniedIsNotWaitedFor) {
  SetLog("old\r\n");
  ASSERT_TRUE(MakeReadOnly(dir_.File(kActivityLogName)));
  EXPECT_EQ(Append("new\r\n"), 5);
  EXPECT_EQ(host_.Console(), "Runtime error 5 at open activity.log.\r\n");
  EXPECT_EQ(host_.TicksElapsed(), 0u);
  // The granted probe and one refused read/write open: a count of two shows that no attempt was
  // repeated.
  EXPECT_EQ(host_.CallCount(HostCall::kOpen), 2);
  ASSERT_TRUE(test_support::RemoveFile(dir_.File(kActivityLogName)));
  ASSERT_TRUE(test_support::MakeDir(dir_.File(kActivityLogName)));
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
              EXPECT_FALSE(other.Lock(kAppendLockByte, 1));
              // Readers of the log's own bytes are never in the way.
              EXPECT_TRUE(other.Lock(0, 1024));
              // The range covers the bytes that the append is about to write, so it has to be free
              // again before the line goes out.
              EXPECT_TRUE(other.Unlock(0, 1024));
              WriteActivityLog("new\r\n");
              CloseActivityLog();
            }),
            -1);
  EXPECT_TRUE(other.Lock(kAppendLockByte, 1));
  EXPECT_EQ(Log(), "old\r\nnew\r\n");
}

// No lock support (1): the line is appended all the same, at once, and
// no unlock is asked for; a host that can wait for a lock but whose file
// system has none answers 1 to both calls.
TEST_F(ActivityFileTest, WithoutLockSupportTheAppendGoesAhead) {
  for (const bool waiting : {true, false}) {
    SCOPED_TRACE(waiting ? "waiting lock" : "retried lock");
    host_.SetWholeCreateAndWaitingLock(waiting);
    SetLog("old\r\n" + kZ);
    const int locks = host_.CallCount(HostCall::kLockRegion);
    const int unlocks = host_.CallCount(HostCall::kUnlockRegion);
    host_.FailCall(HostCall::kLockRegionWaiting, 1,
                   platform::kInvalidFunction, -1);
    host_.FailCall(HostCall::kLockRegion, 1, platform::kInvalidFunction, -1);
    host_.ClearConsole();
    EXPECT_EQ(Append("new\r\n"), -1) << host_.Console();
    EXPECT_EQ(Log(), "old\r\nnew\r\n");
    EXPECT_EQ(host_.Console(), "");
    EXPECT_EQ(host_.CallCount(HostCall::kLockRegion) - locks, 1);
    EXPECT_EQ(host_.CallCount(HostCall::kUnlockRegion) - unlocks, 0);
    EXPECT_EQ(host_.TicksElapsed(), 0u);
  }
}

// Another node appends for a while: the host's wait outlasts it, or
// else the retries do (refused for 120 attempts, the 121st, the last
// allowed, gets it).
TEST_F(ActivityFileTest, AppendWaitsWhileAnotherNodeAppends) {
  for (const bool waiting : {true, false}) {
    SCOPED_TRACE(waiting ? "waiting lock" : "retried lock");
    host_.SetWholeCreateAndWaitingLock(waiting);
    SetLog("old\r\n");
    const uint64_t ticks = host_.TicksElapsed();
    host_.HoldForeignLock(kActivityLogName, kAppendLockByte, 1, 120);
    host_.ClearConsole();
    EXPECT_EQ(Append("new\r\n"), -1) << host_.Console();
    EXPECT_EQ(Log(), "old\r\nnew\r\n");
    EXPECT_EQ(host_.Console(), "");
    if (waiting) {
      EXPECT_EQ(host_.TicksElapsed(), ticks);  // no retries
    } else {
      EXPECT_GE(host_.TicksElapsed() - ticks, 120u * 9u);
    }
  }
}

// The append lock is never given up: once the host's wait runs out, or
// the retries are spent, the run ends without writing a byte.
TEST_F(ActivityFileTest, AppendLockNeverFreedEndsWithoutWriting) {
  for (const bool waiting : {true, false}) {
    SCOPED_TRACE(waiting ? "waiting lock" : "retried lock");
    host_.SetWholeCreateAndWaitingLock(waiting);
    SetLog("old\r\n" + kZ);
    host_.HoldForeignLock(kActivityLogName, kAppendLockByte, 1,
                          waiting ? -1 : 121);
    host_.ClearConsole();
    EXPECT_EQ(Append("new\r\n"), 33);
    EXPECT_EQ(host_.Console(), "Runtime error 33 at lock activity.log.\r\n");
    EXPECT_EQ(Log(), "old\r\n" + kZ);  // not even the Ctrl-Z was touched
  }
}

// Another node of the model holds the append lock to the end.
TEST_F(ActivityFileTest, AppendLockHeldByAnotherNodeForGood) {
  for (const bool waiting : {true, false}) {
    SCOPED_TRACE(waiting ? "waiting lock" : "retried lock");
    host_.SetWholeCreateAndWaitingLock(waiting);
    SetLog("old\r\n");
    OtherNode other(dir_.File(kActivityLogName));
    ASSERT_TRUE(other.Lock(kAppendLockByte, 1));
    host_.ClearConsole();
    EXPECT_EQ(Append("new\r\n"), 33);
    EXPECT_EQ(host_.Console(), "Runtime error 33 at lock activity.log.\r\n");
    EXPECT_EQ(Log(), "old\r\n");
  }
}

}  // namespace
}  // namespace activitylog
