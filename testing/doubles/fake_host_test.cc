/*
 * Drives the host double through its public calls and checks what each answers. The file tests
 * open DATA.BIN through the fake first where they need a handle, because lock and size rules find
 * a file by the path its handle was opened with. Fault rules count calls from the moment they are
 * set, so the order of rules and calls in a test decides its numbers. Each test makes its own
 * FakeHost, so counts, rules and clocks start fresh.
 */
#include "testing/doubles/fake_host.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "testing/fixtures/test_files.h"

namespace platform {

using test_support::FakeHost;
using test_support::HostCall;

namespace {

// A temporary directory with one 100-byte file, DATA.BIN, opened through
// the fake.
class FakeFilesTest : public ::testing::Test {
 protected:
  // The body runs after all the members are built, so the directory and path are there to write
  // to. A constructor cannot use ASSERT_TRUE, which returns a value-less result, hence
  // EXPECT_TRUE.
  FakeFilesTest() {
    EXPECT_TRUE(test_support::WriteBytes(path_, test_support::Bytes(100, 'a')));
  }
  // A failed open is recorded but does not stop the test. The open itself is counted as a kOpen
  // call.
  Handle OpenData() {
    Handle handle = kNoHandle;
    EXPECT_EQ(fake_.Open(path_.c_str(), kAccessReadWrite | kShareDenyNone,
                         &handle),
              kOk);
    return handle;
  }

  // The order matters: path_ is built from dir_, and fake_ comes last so that it is destroyed
  // first, closing its files before the directory goes.
  test_support::TempDir dir_;
  std::string path_ = dir_.File("DATA.BIN");
  FakeHost fake_;
};

TEST_F(FakeFilesTest, FailCallCountsFromNowAndRepeats) {
  Handle handle = OpenData();
  char buffer[10];
  uint16_t done = 0;
  // The 2nd and 3rd reads from here fail; the others reach the file.
  fake_.FailCall(HostCall::kRead, 2, kLockViolation, 2);
  EXPECT_EQ(fake_.Read(handle, buffer, 10, &done), kOk);
  EXPECT_EQ(done, 10);
  EXPECT_EQ(fake_.Read(handle, buffer, 10, &done), kLockViolation);
  EXPECT_EQ(fake_.Read(handle, buffer, 10, &done), kLockViolation);
  EXPECT_EQ(fake_.Read(handle, buffer, 10, &done), kOk);
  // A failed call does nothing: the position moved only twice.
  uint32_t position = 0;
  // Moving 0 bytes from the current position only reports it: two good reads of 10 give 20.
  EXPECT_EQ(fake_.Seek(handle, 0, SeekFrom::kCurrent, &position), kOk);
  EXPECT_EQ(position, 20u);
  // Failed calls are counted too, so two good and two failed reads make 4.
  EXPECT_EQ(fake_.CallCount(HostCall::kRead), 4);
  EXPECT_EQ(fake_.CallCount(HostCall::kOpen), 1);
  EXPECT_EQ(fake_.Close(handle), kOk);
}

TEST_F(FakeFilesTest, FailCallForGood) {
  // The count of -1 never runs out; a rule with a limit would let one of the later opens through.
  fake_.FailCall(HostCall::kOpen, 1, kAccessDenied, -1);
  Handle handle = kNoHandle;
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(fake_.Open(path_.c_str(), kAccessRead, &handle),
              kAccessDenied);
  }
}

TEST_F(FakeFilesTest, ShortTransferLimitsOneCall) {
  Handle handle = OpenData();
  char buffer[50];
  uint16_t done = 0;
  // The rule names one call, the second read from here: min(20, 7) gives 7, and the third read is
  // whole again.
  fake_.ShortTransfer(HostCall::kRead, 2, 7);
  EXPECT_EQ(fake_.Read(handle, buffer, 20, &done), kOk);
  EXPECT_EQ(done, 20);
  EXPECT_EQ(fake_.Read(handle, buffer, 20, &done), kOk);
  EXPECT_EQ(done, 7);
  EXPECT_EQ(fake_.Read(handle, buffer, 20, &done), kOk);
  EXPECT_EQ(done, 20);
  // Kinds are counted apart, so this is the first write although three reads came before.
  fake_.ShortTransfer(HostCall::kWrite, 1, 3);
  EXPECT_EQ(fake_.Write(handle, "123456", 6, &done), kOk);
  EXPECT_EQ(done, 3);
  EXPECT_EQ(fake_.Close(handle), kOk);
}

TEST_F(FakeFilesTest, WriteCutShortToNothingLeavesTheFile) {
  Handle handle = OpenData();
  uint32_t position = 0;
  uint32_t size = 0;
  // Starts at a value that is not 0, so the check below proves that Write stored the 0.
  uint16_t done = 9;
  // Position 40 lies inside the 100 bytes, so a cut there would show in the size.
  EXPECT_EQ(fake_.Seek(handle, 40, SeekFrom::kStart, &position), kOk);
  fake_.ShortTransfer(HostCall::kWrite, 1, 0);
  EXPECT_EQ(fake_.Write(handle, "123456", 6, &done), kOk);
  EXPECT_EQ(done, 0);
  EXPECT_EQ(fake_.Size(handle, &size), kOk);
  EXPECT_EQ(size, 100u);  // not cut at 40
  EXPECT_EQ(fake_.Close(handle), kOk);
}

TEST_F(FakeFilesTest, ForeignLockOnOverlapWhileAttemptsLast) {
  Handle handle = OpenData();
  // The lock covers bytes 10 to 14 and answers three touching calls.
  fake_.HoldForeignLock("data.bin", 10, 5, 3);  // any case of the name
  uint32_t position = 0;
  uint16_t done = 9;
  char buffer[16] = {};
  // No overlap: the lock is not touched.
  EXPECT_EQ(fake_.LockRegion(handle, 15, 5), kOk);
  EXPECT_EQ(fake_.UnlockRegion(handle, 15, 5), kOk);
  EXPECT_EQ(fake_.Read(handle, buffer, 10, &done), kOk);  // bytes 0-9
  EXPECT_EQ(done, 10);
  // Three calls touch it, then it is gone. A refused transfer moves
  // nothing and leaves the position.
  EXPECT_EQ(fake_.Seek(handle, 0, SeekFrom::kStart, &position), kOk);
  // Eleven bytes from 0 reach byte 10, the first one locked: 3 attempts become 2.
  EXPECT_EQ(fake_.Read(handle, buffer, 11, &done), kLockViolation);
  EXPECT_EQ(done, 0);
  EXPECT_EQ(fake_.Seek(handle, 14, SeekFrom::kStart, &position), kOk);
  // Bytes 14 to 16 touch the last locked byte: 2 attempts become 1.
  EXPECT_EQ(fake_.Write(handle, "abc", 3, &done), kLockViolation);
  EXPECT_EQ(done, 0);
  // Uses the last attempt, so the next call gets the whole range.
  EXPECT_EQ(fake_.LockRegion(handle, 14, 1), kLockViolation);
  EXPECT_EQ(fake_.LockRegion(handle, 10, 5), kOk);
  EXPECT_EQ(fake_.Seek(handle, 10, SeekFrom::kStart, &position), kOk);
  EXPECT_EQ(fake_.Read(handle, buffer, 5, &done), kOk);
  EXPECT_EQ(done, 5);
  EXPECT_EQ(fake_.UnlockRegion(handle, 10, 5), kOk);
  EXPECT_EQ(fake_.Close(handle), kOk);
}

TEST_F(FakeFilesTest, ForeignLockNeverStopsTheCut) {
  Handle handle = OpenData();
  fake_.HoldForeignLock("DATA.BIN", 0, 100, -1);
  uint32_t position = 0;
  uint32_t size = 0;
  uint16_t done = 9;
  EXPECT_EQ(fake_.Seek(handle, 12, SeekFrom::kStart, &position), kOk);
  // A write of 0 bytes sets the file's end at the position, here 12. It transfers nothing, so the
  // lock check lets it pass even under a lock on the whole file held for good.
  EXPECT_EQ(fake_.Write(handle, "x", 0, &done), kOk);
  EXPECT_EQ(fake_.Size(handle, &size), kOk);
  EXPECT_EQ(size, 12u);
  EXPECT_EQ(fake_.Close(handle), kOk);
}

TEST_F(FakeFilesTest, ForeignLockOnlyOnMatchingFiles) {
  Handle handle = OpenData();
  // The handle's path does not end with this name, so the rule never applies to it.
  fake_.HoldForeignLock("OTHER.BIN", 0, 100, -1);
  EXPECT_EQ(fake_.LockRegion(handle, 0, 100), kOk);
  EXPECT_EQ(fake_.UnlockRegion(handle, 0, 100), kOk);
  EXPECT_EQ(fake_.Close(handle), kOk);
}

TEST_F(FakeFilesTest, StaleSizeThenTrueSize) {
  Handle handle = OpenData();
  // One stale answer of 40, given without asking the model; the next call gets the true 100.
  fake_.ReportStaleSize("DATA.BIN", 40, 1);
  uint32_t size = 0;
  EXPECT_EQ(fake_.Size(handle, &size), kOk);
  EXPECT_EQ(size, 40u);
  EXPECT_EQ(fake_.Size(handle, &size), kOk);
  EXPECT_EQ(size, 100u);
  EXPECT_EQ(fake_.Close(handle), kOk);
}

TEST(FakeHostTest, ClocksStepByThemselves) {
  FakeHost fake;
  fake.SetTime({23, 59, 59, 90});
  fake.SetFakeDate({1995, 12, 31});
  DosTime time = fake.GetTime();  // 90 + 6: carries up to midnight
  EXPECT_EQ(time.Hundredths, 96);
  time = fake.GetTime();
  // 96 + 6 is 102: 2 hundredths remain and the carry runs through 23:59:59 into the next day,
  // which also moves the date to 1996.
  EXPECT_EQ(time.Hundredths, 2);
  EXPECT_EQ(time.Second, 0);
  EXPECT_EQ(time.Minute, 0);
  EXPECT_EQ(time.Hour, 0);
  EXPECT_EQ(fake.FakeDate().Year, 1996);
  uint32_t ticks = fake.ReadBiosClock().Ticks;
  EXPECT_EQ(fake.ReadBiosClock().Ticks, ticks + 1);
  uint32_t counter = fake.ReadTickCounter();
  EXPECT_EQ(fake.ReadTickCounter(), counter + 1);
  // Two reads each of the time, the BIOS clock and the tick counter make 6; looking at FakeDate()
  // is not counted.
  EXPECT_EQ(fake.ClockReads(), 6);
  EXPECT_EQ(fake.TicksElapsed(), 6u);
}

TEST(FakeHostTest, ScriptedReadingsComeFirst) {
  FakeHost fake;
  fake.ScriptDosHundredths({42});
  fake.ScriptTickCounter({7});
  fake.ScriptBiosClock({{99, 1}});
  EXPECT_EQ(fake.GetTime().Hundredths, 42);
  // With the script used up, the clock steps on from the last scripted reading: 42 + 6.
  EXPECT_EQ(fake.GetTime().Hundredths, 48);
  EXPECT_EQ(fake.ReadTickCounter(), 7u);
  BiosClock clock = fake.ReadBiosClock();
  EXPECT_EQ(clock.Ticks, 99u);
  EXPECT_EQ(clock.MidnightFlag, 1);
  // The midnight flag is seen by one reading only.
  EXPECT_EQ(fake.ReadBiosClock().MidnightFlag, 0);
}

TEST(FakeHostTest, DefaultsArePlainDos) {
  FakeHost fake;
  EXPECT_EQ(fake.GetDosVersion().Major, 5);
  EXPECT_EQ(fake.GetDosVersion().Minor, 0);
  EXPECT_EQ(fake.DesqViewProbe(), 0xFF);
  EXPECT_EQ(fake.WindowsEnhancedProbe(), 0x00);
  EXPECT_EQ(fake.WindowsStandardProbe(), 0x4680);
  EXPECT_EQ(fake.DoubleDosProbe(), 0x00);
  EXPECT_EQ(fake.MultiplexRelease(), 0x80);
  EXPECT_EQ(fake.StartupTextAttribute(), 0x07);
  EXPECT_FALSE(fake.TakeBreak());
  // One press is taken once; the second TakeBreak() finds nothing.
  fake.PressBreak();
  EXPECT_TRUE(fake.TakeBreak());
  EXPECT_FALSE(fake.TakeBreak());
  EXPECT_EQ(fake.SetDate({1995, 2, 29}), 0xFF);  // impossible date refused
}

TEST(FakeHostTest, EnvironmentOnlyWhatWasSet) {
  FakeHost fake;
  Text<255> value;
  EXPECT_FALSE(fake.GetEnvironment("PATH", &value));
  fake.SetEnvironment("SLBBS", "C:\\SLBBS");
  // Stops the test on failure, since value would hold nothing worth comparing.
  ASSERT_TRUE(fake.GetEnvironment("SLBBS", &value));
  EXPECT_EQ(value, "C:\\SLBBS");
}

TEST(FakeHostTest, InstallsItselfWhileItLives) {
  {
    // The inner block ends the fake's life before the last check, which needs its destructor to
    // have run.
    FakeHost fake;
    EXPECT_EQ(&CurrentHost(), &fake);
  }
  EXPECT_EQ(&CurrentHost(), &NativeHost());
}

}  // namespace
}  // namespace platform
