// Tests of the files the POSIX host will not open as board files (links,
// second names, devices, files past 4 GiB, the file size limit) and of
// diagnostics made safe for a terminal.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/posix/host_posix_fixture.h"
#include "testing/fixtures/test_files.h"

namespace platform {
namespace {

struct RefusedCase {
  const char* name;
  // Makes C:\X (and what it needs) in the directory; false on failure.
  std::function<bool(const std::string& dir)> make;
  IoResult open;    // Open for reading and for reading and writing
  IoResult create;  // Create over it
};

bool LinkOf(const std::string& target, const std::string& link,
            uid_t owner) {
  return symlink(target.c_str(), link.c_str()) == 0 &&
         lchown(link.c_str(), owner, static_cast<gid_t>(-1)) == 0;
}

constexpr uid_t kNobody = 65534;

// Only a regular file within 4 GiB opens, and no open ever waits; a
// symbolic link is followed only when it is this user's or root's, even
// in a directory of the link's owner (a node run by root in another
// user's board); a file with a second name is opened only in a directory
// that no other user may write. The refused file is left as it was.
TEST_F(HostFilesTest, OnlyRegularFilesBehindFollowableLinksOpen) {
  if (geteuid() != 0) GTEST_SKIP() << "links of another user need root";
  const std::vector<RefusedCase> cases = {
      {"FIFO", [](const std::string& d) {
         return mkfifo((d + "/X").c_str(), 0666) == 0;
       }, kAccessDenied, kAccessDenied},
      {"OwnLinkToDevNull", [](const std::string& d) {
         return LinkOf("/dev/null", d + "/X", geteuid());
       }, kAccessDenied, kAccessDenied},
      {"OwnLinkToAFile", [](const std::string& d) {
         return test_support::WriteText(d + "/T", "") &&
                LinkOf(d + "/T", d + "/X", geteuid());
       }, kOk, kOk},
      {"OtherUsersLink", [](const std::string& d) {
         return test_support::WriteText(d + "/T", "") &&
                LinkOf("T", d + "/X", kNobody);
       }, kAccessDenied, kAccessDenied},
      {"OtherUsersLinkInTheirDirectory", [](const std::string& d) {
         return mkdir((d + "/N").c_str(), 0777) == 0 &&
                chown((d + "/N").c_str(), kNobody, 0) == 0 &&
                test_support::WriteText(d + "/N/T", "") &&
                LinkOf("T", d + "/N/L", kNobody) &&
                LinkOf("N/L", d + "/X", geteuid());
       }, kAccessDenied, kAccessDenied},
      {"DirectoryOwnersLinkInTheBoardDirectory", [](const std::string& d) {
         return chown(d.c_str(), kNobody, 0) == 0 &&
                test_support::WriteText(d + "/T", "") &&
                LinkOf("T", d + "/X", kNobody);
       }, kAccessDenied, kAccessDenied},
      {"OwnLinkThroughOwnLinks", [](const std::string& d) {
         return mkdir((d + "/N").c_str(), 0755) == 0 &&
                test_support::WriteText(d + "/N/T", "") &&
                LinkOf("T", d + "/N/L", geteuid()) &&
                LinkOf("N", d + "/M", geteuid()) &&
                LinkOf("M/L", d + "/X", geteuid());
       }, kOk, kOk},
      {"HardLinkInADirectoryOthersMayWrite", [](const std::string& d) {
         return chmod(d.c_str(), 0777) == 0 &&
                test_support::WriteText(d + "/T", "") &&
                link((d + "/T").c_str(), (d + "/X").c_str()) == 0;
       }, kAccessDenied, kAccessDenied},
      {"HardLinkInADirectoryOfAnotherUser", [](const std::string& d) {
         return chown(d.c_str(), kNobody, 0) == 0 &&
                test_support::WriteText(d + "/T", "") &&
                link((d + "/T").c_str(), (d + "/X").c_str()) == 0;
       }, kAccessDenied, kAccessDenied},
      {"HardLinkInOwnDirectory", [](const std::string& d) {
         return test_support::WriteText(d + "/T", "") &&
                link((d + "/T").c_str(), (d + "/X").c_str()) == 0;
       }, kOk, kOk},
      {"OtherUsersLinkToADirectoryOnTheWay", [](const std::string& d) {
         return mkdir((d + "/N").c_str(), 0755) == 0 &&
                test_support::WriteText(d + "/N/T", "") &&
                LinkOf("N", d + "/L", kNobody) &&
                LinkOf("L/T", d + "/X", geteuid());
       }, kAccessDenied, kAccessDenied},
      {"FourGiB", [](const std::string& d) {
         return test_support::WriteText(d + "/X", "") &&
                truncate((d + "/X").c_str(), 0x100000000LL) == 0;
       }, kAccessDenied, kAccessDenied},
      {"FourGiBLessOne", [](const std::string& d) {
         return test_support::WriteText(d + "/X", "") &&
                truncate((d + "/X").c_str(), 0xFFFFFFFFLL) == 0;
       }, kOk, kOk},
  };
  for (const RefusedCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(dir_);
    ASSERT_EQ(mkdir(dir_.c_str(), 0755), 0);
    ASSERT_TRUE(c.make(dir_));
    struct stat before;
    ASSERT_EQ(lstat(HostPath("X").c_str(), &before), 0);
    Host& host = host_;
    // In a child with an alarm: an open that waits shows as a signal.
    const int code = RunInChild([&host, &c] {
      alarm(5);
      for (uint8_t mode : {kReadDenyNone, kBoardMode}) {
        Handle handle = kNoHandle;
        const IoResult result = host.Open("C:\\X", mode, &handle);
        if (result != c.open) return 10 + int{mode};
        if (result == kOk) host.Close(handle);
      }
      Handle handle = kNoHandle;
      const IoResult created = host.Create("C:\\X", &handle);
      if (created != c.create) return 20;
      return 0;
    });
    EXPECT_EQ(code, 0);
    if (c.create != kOk) {
      struct stat after;
      ASSERT_EQ(lstat(HostPath("X").c_str(), &after), 0);
      EXPECT_EQ(after.st_size, before.st_size);
      EXPECT_EQ(after.st_ino, before.st_ino);
    }
  }
}

// A file that has grown to 4 GiB since its open has no 32-bit size or
// end: both are refused instead of cut to 32 bits.
TEST_F(HostFilesTest, SizeAndEndOfAFileGrownPast4GiBAreRefused) {
  MakeFile("G.DAT", "grows");
  Handle handle = kNoHandle;
  ASSERT_EQ(Open("C:\\G.DAT", kBoardMode, &handle), kOk);
  ASSERT_EQ(truncate(HostPath("G.DAT").c_str(), 0x140000000LL), 0);
  uint32_t value = 7;
  EXPECT_EQ(host_.Size(handle, &value), kAccessDenied);
  EXPECT_EQ(host_.Seek(handle, 0, SeekFrom::kEnd, &value), kAccessDenied);
  EXPECT_EQ(host_.Seek(handle, -1, SeekFrom::kStart, &value), kOk);
  EXPECT_EQ(value, 0xFFFFFFFFu);
}

// A write past the file-size limit stores what fits and reports the rest
// as a full disk: the process is not killed by SIGXFSZ.
TEST_F(HostFilesTest, TheFileSizeLimitIsAFullDiskNotASignal) {
  Handle handle = kNoHandle;
  ASSERT_EQ(Create("C:\\LIMIT.DAT", &handle), kOk);
  Host& host = host_;
  const int code = RunInChild([&host, handle] {
    signal(SIGXFSZ, SIG_DFL);
    posix::PrepareProcess();
    rlimit limit{10, 10};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 90;
    uint16_t stored = 0;
    if (host.Write(handle, "0123456789abcdef", 16, &stored) != kOk) return 1;
    if (stored != 10) return 2;
    if (host.Write(handle, "x", 1, &stored) != kOk) return 3;
    return stored == 0 ? 0 : 4;
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(Content("LIMIT.DAT"), "0123456789");
}

struct EscapeCase {
  std::string text;
  std::string shown;
};

TEST(HostDiagnostics, NonPrintableBytesAreShownEscaped) {
  const std::vector<EscapeCase> cases = {
      {"C:\\SLBBS\\NODES.SL2", "C:\\SLBBS\\NODES.SL2"},
      {"C:\\\x1b[2J\\", "C:\\\\x1b[2J\\"},
      {std::string("a\0b\r\n\x7f", 6), "a\\x00b\\x0d\\x0a\\x7f"},
      {"caf\xc3\xa9", "caf\xc3\xa9"},                 // UTF-8 stays
      {"\xc2\x9b" "1m", "\\xc2\\x9b1m"},               // C1 CSI
      {"\xe9t\xe9", "\\xe9t\\xe9"},                    // not UTF-8
      {"\xe2\x82", "\\xe2\\x82"},                      // cut short
  };
  for (const EscapeCase& c : cases) {
    EXPECT_EQ(posix::EscapeForTerminal(c.text), c.shown) << c.shown;
  }
}

}  // namespace
}  // namespace platform
