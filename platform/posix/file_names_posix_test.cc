// Tests of the POSIX host's deletes, renames that never replace, and its
// temporary and whole-file creates.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <string>

#include "platform/posix/host_posix_fixture.h"

namespace platform {
namespace {

// Checks on real files that the host's deletes spare read-only files and directories, that renames
// and whole-file creates leave a taken name alone, and that temporary files get fresh names. The
// fixture's tests make files in its directory, act on them through DOS paths on drive C: or
// through the posix functions, then compare names and contents. Tables run in order against one
// directory, so a row sees what earlier rows did. File-size limits are set in a child process,
// since they hold for a whole process.
TEST_F(HostFilesTest, DeleteRemovesOnlyAWritableFile) {
  MakeDir("DATA");
  MakeFile("DATA/Old.Tmp", "old");
  // unlink asks for write permission on the directory, not on the file, so the system alone would
  // let this file go; the refusal has to come from the host.
  MakeFile("DATA/KEEP.RO", "ro", 0444);
  MakeDir("DATA/SUB");
  struct Case {
    const char* dos_path;
    IoResult expected;
  };
  // The second row repeats the first to show that the file is gone.
  const Case cases[] = {
      {"C:\\DATA\\OLD.TMP", kOk},  // any case of the name
      {"C:\\DATA\\OLD.TMP", kFileNotFound},
      {"C:\\NONE\\OLD.TMP", kPathNotFound},
      {"C:\\DATA\\KEEP.RO", kAccessDenied},
      {"C:\\DATA\\SUB", kAccessDenied},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(host_.Delete(c.dos_path), c.expected) << c.dos_path;
  }
  EXPECT_EQ(Names("DATA"), (std::set<std::string>{"KEEP.RO", "SUB"}));
  EXPECT_EQ(Content("DATA/KEEP.RO"), "ro");
}

TEST_F(HostFilesTest, RenameNeverReplaces) {
  MakeDir("DATA");
  MakeFile("DATA/A.TMP", "new");
  // Lower case on purpose: SYSLOG.DBF must count as taken by this file, although a case-sensitive
  // file system sees two different names.
  MakeFile("DATA/syslog.dbf", "winner");
  struct Case {
    const char* from;
    const char* to;
    IoResult expected;
  };
  // The refused first and third rows must leave A.TMP in place for the fourth, which moves it; the
  // last row then finds nothing to rename.
  const Case cases[] = {
      {"C:\\DATA\\A.TMP", "C:\\DATA\\SYSLOG.DBF", kAccessDenied},
      {"C:\\DATA\\NONE.TMP", "C:\\DATA\\B.TMP", kFileNotFound},
      {"C:\\DATA\\A.TMP", "C:\\NONE\\B.TMP", kPathNotFound},
      {"C:\\DATA\\A.TMP", "C:\\DATA\\B.Tmp", kOk},
      {"C:\\DATA\\A.TMP", "C:\\DATA\\C.TMP", kFileNotFound},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(host_.Rename(c.from, c.to), c.expected) << c.from << c.to;
  }
  EXPECT_EQ(Names("DATA"), (std::set<std::string>{"B.Tmp", "syslog.dbf"}));
  EXPECT_EQ(Content("DATA/B.Tmp"), "new");
  EXPECT_EQ(Content("DATA/syslog.dbf"), "winner");
}

// Each of the host's ways of renaming without replacing, called on its
// own: the kernel's, the link and removal, and the look and rename that
// is the last resort.
TEST_F(HostFilesTest, EveryWayOfRenamingKeepsAnExistingName) {
  using Way = IoResult (*)(int, const char*, int, const char*);
  // RenameNoReplace turns to the other two only where the file system lacks its call, so through
  // it alone they might not run here.
  const std::pair<const char*, Way> ways[] = {
      {"no-replace rename", &posix::RenameNoReplace},
      {"link", &posix::RenameByLink},
      {"look and rename", &posix::RenameIfFree}};
  // Names in a directory held open, as the host's walk gives them.
  posix::Descriptor dir(open(dir_.c_str(), O_PATH | O_DIRECTORY));
  ASSERT_GE(dir.Get(), 0);
  const int d = dir.Get();
  for (const auto& way : ways) {
    SCOPED_TRACE(way.first);
    // Made anew in each round, because the round before renamed "from" and removed "taken".
    MakeFile("from", "made");
    MakeFile("taken", "kept");
    EXPECT_EQ(way.second(d, "from", d, "taken"), kAccessDenied);
    EXPECT_EQ(Content("from"), "made");
    EXPECT_EQ(Content("taken"), "kept");
    // The two names are resolved against different directory arguments, which shows that they are
    // not mixed up. The link way needs a file system with hard links here; without them it answers
    // kInvalidFunction.
    EXPECT_EQ(way.second(d, "from", AT_FDCWD, HostPath("free").c_str()),
              kOk);
    // RenameByLink has the file under both names for a moment; "from" must be gone once it
    // returns.
    EXPECT_EQ(Names(""), (std::set<std::string>{"free", "taken"}));
    EXPECT_EQ(Content("free"), "made");
    EXPECT_EQ(way.second(d, "gone", d, "new"), kFileNotFound);
    // A "free" left behind would make the next way answer kAccessDenied.
    std::filesystem::remove(HostPath("free"));
    std::filesystem::remove(HostPath("taken"));
  }
}

TEST_F(HostFilesTest, CreateTemporaryMakesAFreshEmptyFileInTheDirectory) {
  MakeDir("DATA");
  std::set<std::string> made;
  // The two spellings of DATA lead to one directory; "C:\" and "C:" both put their files in the
  // drive's root here.
  for (const char* directory : {"C:\\DATA\\", "c:/data/", "C:\\", "C:"}) {
    for (int i = 0; i < 20; ++i) {
      Text<79> path;
      Handle handle = kNoHandle;
      ASSERT_EQ(host_.CreateTemporary(directory, &path, &handle), kOk);
      handles_.push_back(handle);
      const std::string text(path.c_str());
      const size_t length = std::strlen(directory);
      // The result is the prefix exactly as given plus a name of 12 characters, such as
      // STMP0000.TMP.
      ASSERT_EQ(text.size(), length + 12) << text;
      EXPECT_EQ(text.substr(0, length), directory);
      const std::string name = text.substr(length);
      EXPECT_EQ(name.substr(0, 4), "STMP");
      EXPECT_EQ(name.substr(8), ".TMP");
      EXPECT_EQ(name.substr(4, 4).find_first_not_of("0123456789ABCDEF"),
                std::string::npos)
          << name;
      // The prefixes for DATA are 8 characters long, those for the root 3 and 2. The directory
      // goes into the set too, since the same name may occur once in each.
      const std::string where = length > 3 ? "DATA/" : "";
      EXPECT_TRUE(made.insert(where + name).second) << name;
      EXPECT_EQ(Content(where + name), "");
      uint16_t done = 0;
      EXPECT_EQ(host_.Write(handle, "header", 6, &done), kOk);
      EXPECT_EQ(Content(where + name), "header");
    }
  }
  // Two spellings of DATA with 20 files each.
  EXPECT_EQ(Names("DATA").size(), 40u);
}

// The whole file appears under its name at once; while it is written it
// has none, and a taken name is never replaced.
TEST_F(HostFilesTest, CreateWholeNamesTheFileOnlyWhenItIsWhole) {
  MakeDir("DATA");
  const char* failed = nullptr;
  ASSERT_EQ(host_.CreateWhole("C:\\DATA\\LOG.DBF", "header", 6, &failed),
            kOk);
  EXPECT_EQ(Content("DATA/LOG.DBF"), "header");
  EXPECT_EQ(Names("DATA"), (std::set<std::string>{"LOG.DBF"}));
  EXPECT_EQ(host_.CreateWhole("c:/data/log.dbf", "other!", 6, &failed),
            kFileExists);
  EXPECT_EQ(Content("DATA/LOG.DBF"), "header");
  EXPECT_EQ(host_.CreateWhole("C:\\NONE\\LOG.DBF", "x", 1, &failed),
            kPathNotFound);
  // Neither a taken name nor a missing directory counts as a failed step, so the pointer stays
  // null.
  EXPECT_EQ(failed, nullptr);
  // Past the file-size limit the write fails and no name appears.
  Host& host = host_;
  const int code = RunInChild([&host] {
    // Ignores SIGXFSZ; otherwise the signal would end the child before the write could report its
    // failure.
    posix::PrepareProcess();
    rlimit limit{3, 3};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 90;
    const char* step = nullptr;
    // The limit lets 3 of the 6 bytes through. Unlike Write, CreateWhole reports this as an error
    // and names the step.
    const IoResult result =
        host.CreateWhole("C:\\DATA\\BIG.DBF", "header", 6, &step);
    return result == kShortWrite && step != nullptr &&
                   std::string(step) == "write"
               ? 0
               : 1;
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(Names("DATA"), (std::set<std::string>{"LOG.DBF"}));
}

TEST_F(HostFilesTest, CreateTemporaryInTheCurrentDirectory) {
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(dir_);
  Text<79> path;
  Handle handle = kNoHandle;
  const IoResult result = host_.CreateTemporary("", &path, &handle);
  // Restored before the first ASSERT, so that a failure cannot leave later tests in this
  // directory.
  std::filesystem::current_path(before);
  ASSERT_EQ(result, kOk);
  handles_.push_back(handle);
  // With an empty prefix the returned path is the bare file name.
  EXPECT_EQ(Names(""), (std::set<std::string>{path.c_str()}));
}

TEST_F(HostFilesTest, CreateTemporaryNeedsAnExistingDirectoryPrefix) {
  MakeFile("FILE", "");
  // "C:\FILE" exists but ends in no separator, so it is no prefix; with a separator it fails
  // because it is not a directory.
  for (const char* directory :
       {"C:\\NONE\\", "C:\\FILE\\", "C:\\FILE", "Q:\\", "C:\\DIR"}) {
    // The stale path and the handle 7 show that a failure clears both outputs.
    Text<79> path("stale");
    Handle handle = 7;
    EXPECT_EQ(host_.CreateTemporary(directory, &path, &handle),
              kPathNotFound)
        << directory;
    EXPECT_EQ(handle, kNoHandle);
    EXPECT_EQ(path.size(), 0u);
  }
  EXPECT_EQ(Names(""), (std::set<std::string>{"FILE"}));
}

TEST(HostNames, TemporaryNamesTellWhatTheyAre) {
  EXPECT_EQ(posix::TemporaryName(0), "STMP0000.TMP");
  // Only the low 16 bits are used, filled in from the right: D, C, B, A. The upper 0123 is
  // dropped.
  EXPECT_EQ(posix::TemporaryName(0x0123ABCDu), "STMPABCD.TMP");
  EXPECT_EQ(posix::TemporaryName(0xFFFFFFFFu), "STMPFFFF.TMP");
  // A colon counts as a separator, as a file name may follow it directly.
  EXPECT_TRUE(posix::EndsInSeparator("C:"));
  EXPECT_TRUE(posix::EndsInSeparator("DATA\\"));
  EXPECT_TRUE(posix::EndsInSeparator("data/"));
  EXPECT_FALSE(posix::EndsInSeparator("DATA"));
  EXPECT_FALSE(posix::EndsInSeparator(""));
}

TEST(HostTransfers, FullDiskIsAShortCountNotAnError) {
  // /dev/full refuses every byte with ENOSPC. (The host itself opens no
  // device as a DOS file.)
  const int fd = open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  size_t stored = 99;
  // Callers must compare the count with what they asked for, since kOk alone does not mean that
  // all bytes were stored.
  EXPECT_EQ(posix::WriteFully(fd, "0123456789", 10, &stored), kOk);
  EXPECT_EQ(stored, 0u);
  close(fd);
  Handle handle = kNoHandle;
  EXPECT_EQ(NativeHost().Open("/dev/full", kWriteDenyNone, &handle),
            kAccessDenied);
}

TEST_F(HostFilesTest, WritePastTheFileSizeLimitStoresWhatFits) {
  // A file-size limit makes write(2) store part of the bytes, then fail
  // with EFBIG: the stored count comes back with result 0.
  Handle handle = kNoHandle;
  ASSERT_EQ(Create("C:\\BIG.DAT", &handle), kOk);
  Host& host = host_;
  int code = RunInChild([&host, handle] {
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{100, 100};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 10;
    std::string bytes(150, 'b');
    uint16_t stored = 0;
    // Of 150 bytes 100 fit under the limit; the rest meets EFBIG, which is taken for a full disk.
    IoResult result = host.Write(handle, bytes.data(), 150, &stored);
    if (result != kOk) return 11;
    return stored == 100 ? 0 : 12;
  });
  EXPECT_EQ(code, 0);
  // The child wrote through the handle it inherited, so the parent can read the bytes from the
  // same file.
  EXPECT_EQ(Content("BIG.DAT"), std::string(100, 'b'));
}

}  // namespace
}  // namespace platform
