// Fault injection in front of two hosts: the model (FakeHost) and the
// POSIX host on real files (FaultInjection<ForwardingHost>). The same
// faults give the same answers whichever host stands behind them.
#include "testing/doubles/fault_injection.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "testing/doubles/fake_host.h"
#include "testing/fixtures/test_files.h"

namespace platform {

using test_support::FakeHost;
using test_support::FaultInjection;
using test_support::ForwardingHost;
using test_support::HostCall;

namespace {

// Deny-none sharing lets one test hold two handles on the file at once, and read-write access lets
// one handle serve both transfers.
constexpr uint8_t kBoard = kAccessReadWrite | kShareDenyNone;
constexpr char kData[] = "C:\\DATA.BIN";

using PosixWithFaults = FaultInjection<ForwardingHost>;

enum class Behind { kModel, kPosix };

class FaultInjectionTest : public ::testing::TestWithParam<Behind> {
 protected:
  FaultInjectionTest()
      : dir_(GetParam() == Behind::kPosix ? test_support::Where::kOnDisk
                                          : test_support::Where::kDefault),
        drive_("DOS_DRIVE_C", dir_.path()) {
    // Every test starts from these 100 bytes, and the sizes and contents checked below depend on
    // that length. A constructor cannot use ASSERT, so a failed write is recorded but the test
    // body still runs.
    EXPECT_TRUE(test_support::WriteText(File(), std::string(100, 'a')));
  }

  // The same file as kData, by its path outside the host, so a test can look at the stored bytes
  // without passing through the faults.
  std::string File() const { return dir_.File("DATA.BIN"); }

  // Runs the check on the host with faults in front of the one under test.
  template <class Check>
  void OnHost(Check check) {
    // The two branches pass different host types, so a check must be a generic lambda. An ASSERT
    // in it leaves only the lambda.
    if (GetParam() == Behind::kModel) {
      FakeHost fake;
      fake.SetEnvironment("DOS_DRIVE_C", dir_.path());
      check(fake);
    } else {
      PosixWithFaults posix(NativeHost());
      check(posix);
    }
  }

  // Must stay declared before drive_, whose initializer reads dir_.path(); members are built in
  // order of declaration.
  test_support::TempDir dir_;
  test_support::ScopedEnv drive_;
};

TEST_P(FaultInjectionTest, TheNthCallFailsAndNothingElseHappens) {
  OnHost([&](auto& host) {
    // Calls are counted from 1 and by kind: the second open fails, and the first write fails
    // although three opens came before it.
    host.FailCall(HostCall::kOpen, 2, kAccessDenied);
    host.FailCall(HostCall::kWrite, 1, kWriteFault);
    Handle first = kNoHandle;
    Handle refused = kNoHandle;
    Handle third = kNoHandle;
    ASSERT_EQ(host.Open(kData, kBoard, &first), kOk);
    EXPECT_EQ(host.Open(kData, kBoard, &refused), kAccessDenied);
    ASSERT_EQ(host.Open(kData, kBoard, &third), kOk);
    // The refused open counts as well.
    EXPECT_EQ(host.CallCount(HostCall::kOpen), 3);
    // Starts at 9 so that the 0 below shows the failed write set the count.
    uint16_t done = 9;
    EXPECT_EQ(host.Write(first, "bbbb", 4, &done), kWriteFault);
    EXPECT_EQ(done, 0);
    EXPECT_EQ(test_support::ReadText(File()), std::string(100, 'a'));
    // The bytes land at offset 0, which shows that the refused write did not move the position.
    EXPECT_EQ(host.Write(first, "bbbb", 4, &done), kOk);
    EXPECT_EQ(done, 4);
    EXPECT_EQ(host.Close(first), kOk);
    EXPECT_EQ(host.Close(third), kOk);
    EXPECT_EQ(test_support::ReadText(File()), "bbbb" + std::string(96, 'a'));
  });
}

TEST_P(FaultInjectionTest, AShortTransferMovesWhatItLetThrough) {
  OnHost([&](auto& host) {
    Handle handle = kNoHandle;
    ASSERT_EQ(host.Open(kData, kBoard, &handle), kOk);
    host.ShortTransfer(HostCall::kRead, 1, 3);
    char buffer[10];
    uint16_t done = 0;
    uint32_t position = 0;
    EXPECT_EQ(host.Read(handle, buffer, 10, &done), kOk);
    EXPECT_EQ(done, 3);
    // A seek by 0 from the current position only reports it: 3, not the 10 asked for.
    EXPECT_EQ(host.Seek(handle, 0, SeekFrom::kCurrent, &position), kOk);
    EXPECT_EQ(position, 3u);
    EXPECT_EQ(host.Read(handle, buffer, 10, &done), kOk);
    EXPECT_EQ(done, 10);
    // A write cut to nothing stores nothing and cuts nothing.
    host.ShortTransfer(HostCall::kWrite, 1, 0);
    // Passed on as a write of no bytes, this would cut the file at position 13; the 100 bytes read
    // below rule that out.
    EXPECT_EQ(host.Write(handle, "xyz", 3, &done), kOk);
    EXPECT_EQ(done, 0);
    EXPECT_EQ(host.Close(handle), kOk);
    EXPECT_EQ(test_support::ReadText(File()), std::string(100, 'a'));
  });
}

TEST_P(FaultInjectionTest, APretendedLockAndAStaleSizeLastTheirTurns) {
  OnHost([&](auto& host) {
    Handle handle = kNoHandle;
    ASSERT_EQ(host.Open(kData, kBoard, &handle), kOk);
    // Covers bytes 50 to 59 for two refusals; the name matches in either case of letters.
    host.HoldForeignLock("data.bin", 50, 10, 2);
    host.ReportStaleSize("DATA.BIN", 7);
    uint32_t position = 0;
    uint32_t size = 0;
    char buffer[10];
    uint16_t done = 0;
    ASSERT_EQ(host.Seek(handle, 45, SeekFrom::kStart, &position), kOk);
    EXPECT_EQ(host.Read(handle, buffer, 5, &done), kOk);  // 45-49: free
    EXPECT_EQ(host.Read(handle, buffer, 1, &done), kLockViolation);
    // Bytes 59 to 63 touch the range only at its last byte. This is the second refusal; the free
    // read of 45 to 49 used up none.
    EXPECT_EQ(host.LockRegion(handle, 59, 5), kLockViolation);
    EXPECT_EQ(host.Read(handle, buffer, 1, &done), kOk);  // attempts spent
    EXPECT_EQ(host.Size(handle, &size), kOk);
    EXPECT_EQ(size, 7u);
    EXPECT_EQ(host.Size(handle, &size), kOk);
    EXPECT_EQ(size, 100u);
    EXPECT_EQ(host.Close(handle), kOk);
  });
}

INSTANTIATE_TEST_SUITE_P(Hosts, FaultInjectionTest,
                         ::testing::Values(Behind::kModel, Behind::kPosix),
                         [](const ::testing::TestParamInfo<Behind>& i) {
                           return std::string(
                               i.param == Behind::kModel ? "Model" : "Posix");
                         });

}  // namespace
}  // namespace platform
