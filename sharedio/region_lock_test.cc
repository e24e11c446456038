/*
 * Checks that region locks are skipped on a single node, refused under an old DOS, ended at once
 * by the SHARE errors and otherwise retried up to the attempt limit. The FakeHost counts lock
 * calls and clock reads; Waits turns the clock reads into a number of 9-tick waits, so a test can
 * tell attempts and pauses apart. Multi-node flag, DOS version and wait method are process-wide,
 * and Start sets them along with a fresh host and an open file. RunUntilExit reports the exit
 * code, or -1 when the body returned.
 */
#include "sharedio/region_lock.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>

#include "testing/doubles/fake_host.h"
#include "testing/fixtures/test_files.h"
#include "platform/waits.h"
#include "sharedio/shared_file.h"
#include "testing/fixtures/sharedio_support.h"

namespace sharedio {
namespace {

using test_support::FakeHost;
using test_support::HostCall;
using test_support::ClockReadsPerWait;
using test_support::Pattern;
using test_support::TempDir;
using test_support::WriteBytes;

constexpr char kName[] = "SYSLOG.DBF";
// Locks of this length from offset 0 cover bytes 0 to 384, so the foreign locks placed at 0 and at
// 100 both collide with them.
constexpr uint32_t kHeaderLength = 385;

// An open system log on a multi-node board under DOS 5.00.
class RegionLockTest : public ::testing::Test {
 protected:
  void SetUp() override { Start(std::make_unique<FakeHost>()); }

  // The host is made before the fixture's files are opened; a test that
  // needs another one drops the old one first (one FakeHost at a time).
  void Start(std::unique_ptr<FakeHost> host) {
    host_ = std::move(host);
    ASSERT_TRUE(dir_.ok());
    SetFileOpenMode(kBoardOpenMode);
    // Needs the host installed above, as the version is a snapshot of what that host reports.
    TakeDosVersion();
    SetMultinodeSharing(true);
    platform::SetWaitMethod(platform::kWaitTickCounter);
    // The clock reads one wait costs depend on the wait method, so measuring comes after choosing
    // it. Waits divides by the result, hence the check for zero.
    reads_per_wait_ = ClockReadsPerWait(*host_, 9);
    ASSERT_GT(reads_per_wait_, 0);
    WriteBytes(path_, Pattern(1000, 3));
    ASSERT_EQ(OpenSharedFile(file_, path_.c_str()), platform::kOk);
    clock_reads_at_start_ = host_->ClockReads();
  }

  // Both steps are needed: DosVersion keeps the number taken earlier until it is taken again.
  void UseDos(uint8_t major, uint8_t minor) {
    host_->SetDosVersion(major, minor);
    TakeDosVersion();
  }

  int Waits() const {
    int reads = host_->ClockReads() - clock_reads_at_start_;
    // A remainder would mean that something other than whole 9-tick waits read the clock.
    EXPECT_EQ(reads % reads_per_wait_, 0);
    return reads / reads_per_wait_;
  }

  int LockCalls() const {
    return host_->CallCount(HostCall::kLockRegion) +
           host_->CallCount(HostCall::kUnlockRegion);
  }

  TempDir dir_;
  std::string path_ = dir_.File(kName);
  std::unique_ptr<FakeHost> host_;
  SharedFile file_;
  int reads_per_wait_ = 0;
  int clock_reads_at_start_ = 0;
};

TEST_F(RegionLockTest, LockAndUnlockReachTheHost) {
  EXPECT_EQ(LockRegion(file_.Handle, 0, kHeaderLength), 0);
  EXPECT_EQ(host_->CallCount(HostCall::kLockRegion), 1);
  EXPECT_EQ(UnlockRegion(file_.Handle, 0, kHeaderLength), 0);
  EXPECT_EQ(host_->CallCount(HostCall::kUnlockRegion), 1);
  EXPECT_EQ(LockRegion(kLockMode, file_.Handle, 10, 20), 0);
  EXPECT_EQ(LockRegion(kUnlockMode, file_.Handle, 10, 20), 0);
  EXPECT_EQ(host_->CallCount(HostCall::kLockRegion), 2);
  EXPECT_EQ(host_->CallCount(HostCall::kUnlockRegion), 2);
  EXPECT_EQ(Waits(), 0);
  EXPECT_EQ(host_->Console(), "");
}

TEST_F(RegionLockTest, SingleNodeMakesNoHostCallAtAll) {
  SetMultinodeSharing(false);
  UseDos(2, 0);  // no version test either
  // Both services would refuse with code 1, which ends the process, and DOS 2.0 would end it as
  // well. Exit code -1 therefore proves that the single-node test comes before the version check
  // and the host call.
  host_->FailCall(HostCall::kLockRegion, 1, platform::kInvalidFunction, -1);
  host_->FailCall(HostCall::kUnlockRegion, 1, platform::kInvalidFunction,
                  -1);
  int exit_code = host_->RunUntilExit([&] {
    EXPECT_EQ(LockRegion(file_.Handle, 0, kHeaderLength), 0);
    EXPECT_EQ(UnlockRegion(file_.Handle, 0, kHeaderLength), 0);
  });
  EXPECT_EQ(exit_code, -1);
  EXPECT_EQ(LockCalls(), 0);
  EXPECT_EQ(Waits(), 0);
  EXPECT_EQ(host_->Console(), "");
}

struct VersionCase {
  uint8_t major;
  uint8_t minor;
  bool refused;
};

class DosVersionTest : public RegionLockTest,
                       public ::testing::WithParamInterface<VersionCase> {};

TEST_P(DosVersionTest, MultinodeNeedsDos330) {
  const VersionCase& c = GetParam();
  UseDos(c.major, c.minor);
  for (bool unlock : {false, true}) {
    host_->ClearConsole();
    int calls = LockCalls();
    int exit_code = host_->RunUntilExit([&] {
      uint16_t result = unlock ? UnlockRegion(file_.Handle, 0, 1)
                               : LockRegion(file_.Handle, 0, 1);
      EXPECT_EQ(result, 0);
    });
    if (c.refused) {
      EXPECT_EQ(exit_code, 2);
      EXPECT_EQ(host_->Console(),
                "DOS 3.3 or higher is required for running multinode "
                "systems.\r\n");
      // The version is tested before the host is asked, for unlocking as for locking.
      EXPECT_EQ(LockCalls(), calls);
    } else {
      EXPECT_EQ(exit_code, -1);
      EXPECT_EQ(host_->Console(), "");
      EXPECT_EQ(LockCalls(), calls + 1);
    }
  }
}

// The pairs surround the 3.30 limit. 4.0 and 20.10 have minors below 30 and must still pass, so
// the minor counts only when the major is 3.
INSTANTIATE_TEST_SUITE_P(Versions, DosVersionTest,
                         ::testing::Values(VersionCase{2, 11, true},
                                           VersionCase{3, 10, true},
                                           VersionCase{3, 20, true},
                                           VersionCase{3, 30, false},
                                           VersionCase{3, 31, false},
                                           VersionCase{4, 0, false},
                                           VersionCase{5, 0, false},
                                           VersionCase{20, 10, false}));

struct ShareErrorCase {
  const char* name;
  platform::IoResult code;
  const char* message;
};

class ShareErrorTest : public RegionLockTest,
                       public ::testing::WithParamInterface<ShareErrorCase> {
};

TEST_P(ShareErrorTest, EndsTheRunAtTheFirstRefusal) {
  const ShareErrorCase& c = GetParam();
  for (bool unlock : {false, true}) {
    host_->ClearConsole();
    // The refusal is permanent, so a retry would show as a second call or a wait instead of
    // succeeding.
    host_->FailCall(unlock ? HostCall::kUnlockRegion : HostCall::kLockRegion,
                    1, c.code, -1);
    int calls = LockCalls();
    int exit_code = host_->RunUntilExit([&] {
      if (unlock) {
        UnlockRegion(file_.Handle, 0, kHeaderLength);
      } else {
        LockRegion(file_.Handle, 0, kHeaderLength);
      }
    });
    EXPECT_EQ(exit_code, 2);
    EXPECT_EQ(host_->Console(), std::string("\r\n") + c.message + "\r\n");
    EXPECT_EQ(LockCalls(), calls + 1);
  }
  EXPECT_EQ(Waits(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Codes, ShareErrorTest,
    ::testing::Values(
        ShareErrorCase{"NoShare", 1,
                       "Share not detected.  Load SHARE.EXE or equivalent."},
        ShareErrorCase{"BadHandle", 6, "Invalid file handle"},
        ShareErrorCase{"BufferFull", 36, "SHARE buffer overflow"}),
    test_support::CaseName());

TEST_F(RegionLockTest, ReportShareErrorReturnsForOtherCodes) {
  // 35 and 37 enclose the fatal 36; 5, 32 and 33 are refusals that LockRegion retries, so they
  // have to come back to it.
  for (uint16_t code :
       std::initializer_list<uint16_t>{0, 2, 5, 32, 33, 35, 37, 100}) {
    EXPECT_EQ(host_->RunUntilExit([&] { ReportShareError(code); }), -1);
  }
  EXPECT_EQ(host_->Console(), "");
}

struct HeldForGoodCase {
  const char* name;
  bool pretended_lock;  // else: the lock service keeps refusing with code
  platform::IoResult code;
};

class LockHeldForGoodTest
    : public RegionLockTest,
      public ::testing::WithParamInterface<HeldForGoodCase> {};

TEST_P(LockHeldForGoodTest, ReturnsTheCodeAfter46Attempts) {
  const HeldForGoodCase& c = GetParam();
  if (c.pretended_lock) {
    host_->HoldForeignLock(kName, 0, 10, -1);
  } else {
    host_->FailCall(HostCall::kLockRegion, 1, c.code, -1);
  }
  uint16_t result = 0;
  EXPECT_EQ(host_->RunUntilExit(
                [&] { result = LockRegion(file_.Handle, 0, kHeaderLength); }),
            -1);
  EXPECT_EQ(result, c.code);
  EXPECT_EQ(host_->CallCount(HostCall::kLockRegion), 46);
  // One wait per refusal, the last included: 46 attempts give 46 waits, not 45. PlainTransfer in
  // shared_file.cc differs, since it waits only between attempts.
  EXPECT_EQ(Waits(), 46);
  EXPECT_EQ(host_->Console(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LockHeldForGoodTest,
    ::testing::Values(HeldForGoodCase{"LockedElsewhere", true, 33},
                      HeldForGoodCase{"AccessDenied", false, 5},
                      HeldForGoodCase{"SharingViolation", false, 32}),
    test_support::CaseName());

TEST_F(RegionLockTest, ARegionFreedMeanwhileIsLockedOnTheNextAttempt) {
  // 45 refusals leave exactly one attempt of the 46. It succeeds and needs no wait after it; one
  // more refusal would have returned 33.
  host_->HoldForeignLock(kName, 100, 10, 45);
  EXPECT_EQ(LockRegion(file_.Handle, 0, kHeaderLength), 0);
  EXPECT_EQ(host_->CallCount(HostCall::kLockRegion), 46);
  EXPECT_EQ(Waits(), 45);
  EXPECT_EQ(host_->Console(), "");
  EXPECT_EQ(UnlockRegion(file_.Handle, 0, kHeaderLength), 0);
}

TEST_F(RegionLockTest, ALockOfAnotherNodeIsWaitedFor) {
  test_support::ForeignLockHolder holder;
  ASSERT_TRUE(holder.Start(path_, 0, kHeaderLength));
  // The fixture's host has to go before the next is built, since the assignment in Start destroys
  // the old one only after the new one exists.
  host_.reset();
  auto releasing = std::make_unique<test_support::ReleasingHost>();
  releasing->ReleaseAfter(&holder, 4);
  Start(std::move(releasing));

  EXPECT_EQ(LockRegion(file_.Handle, 0, kHeaderLength), 0);
  // The new host counts from zero: four refusals with a wait after each, then the fifth attempt
  // gets the region.
  EXPECT_EQ(host_->CallCount(HostCall::kLockRegion), 5);
  EXPECT_EQ(Waits(), 4);
  EXPECT_EQ(host_->Console(), "");
  EXPECT_EQ(UnlockRegion(file_.Handle, 0, kHeaderLength), 0);
}

}  // namespace
}  // namespace sharedio
