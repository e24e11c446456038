// The explanation of a failed board file: where the DOS name stops
// resolving on the host, and the reason found there.
#include <gtest/gtest.h>
#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/posix/host_posix.h"
#include "testing/fixtures/test_files.h"

namespace platform {
namespace {

using test_support::ScopedEnv;
using test_support::TempDir;

// Checks the text that ExplainDosPath builds from a DOS path, a result code, an optional detail
// and an errno. One parameterised test runs a table of cases: each fills a fresh temporary
// directory, makes it drive E: through DOS_DRIVE_E, and compares the whole text. Two plain tests
// cover what depends on the process's current directory or on a drive variable with an unusable
// value. The result code alone does not settle the text, because the reason also comes from what
// is found on the host's disk.
struct ExplainCase {
  const char* name;
  std::function<void(const TempDir&)> make;  // the drive's contents
  const char* dos_path;
  IoResult code;
  // Null adds nothing. Otherwise it follows the reason after "; ", or stands as the reason itself
  // when the code is kOk.
  const char* detail;
  // 0 means that no system error is known, so the reason has to come from the code and the disk.
  int last_errno;
  std::string expected;  // "{drive}" stands for the drive directory
};

// GoogleTest finds this by overload when it prints a parameter; without it a failure would show
// the raw bytes of the struct.
void PrintTo(const ExplainCase& c, std::ostream* os) { *os << c.name; }

class ExplainTest : public ::testing::TestWithParam<ExplainCase> {};

TEST_P(ExplainTest, NamesTheHostPathAndTheReason) {
  const ExplainCase& c = GetParam();
  TempDir drive;
  ASSERT_TRUE(drive.ok());
  c.make(drive);
  // Only E: is set here. The DriveNotSet case asks for F: and so needs DOS_DRIVE_F to be absent
  // from the environment the tests run in.
  ScopedEnv variable("DOS_DRIVE_E", drive.path());
  std::string expected = c.expected;
  // The directory's path is known only at run time, hence the placeholder. 7 is the length of
  // "{drive}", and only its first occurrence is replaced; a text without it is compared as it
  // stands.
  const size_t at = expected.find("{drive}");
  if (at != std::string::npos) expected.replace(at, 7, drive.path());
  EXPECT_EQ(posix::ExplainDosPath(c.dos_path, c.code, c.detail,
                                  c.last_errno),
            expected);
}

void Nothing(const TempDir&) {}

// Returns void because the ASSERT macros need that. A failed one leaves only this function, and
// the test body goes on to its comparison.
void BoardFiles(const TempDir& drive) {
  ASSERT_TRUE(test_support::MakeDir(drive.File("BBS/DATA")));
  // The ShortFile case expects this length in its text: "it is 40 bytes long".
  ASSERT_TRUE(test_support::WriteText(drive.File("BBS/DATA/USER.SL2"),
                                      std::string(40, 'u')));
  // A plain file in a place where FileOnTheWay needs a directory, so that the walk stops at it.
  ASSERT_TRUE(test_support::WriteText(drive.File("BBS/NOTADIR"), "x"));
}

// Parts that exist are shown as the disk spells them, a missing part as the caller spelled it:
// "e:\bbs\data\nodes.sl2" gives BBS/DATA/nodes.sl2. "NODIR\.." cancels out before the disk is
// asked, so the missing NODIR is not reported. Texts for EIO and EACCES are built with strerror,
// and the refused create also names the effective user, which differs between runs.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExplainTest,
    ::testing::Values(
        ExplainCase{"DriveNotSet", Nothing, "F:\\BBS\\CONFIG.SL2",
                    kPathNotFound, nullptr, 0,
                    "no host path: DOS_DRIVE_F is not set"},
        ExplainCase{"FileOnTheWayInAnotherCase",
                    [](const TempDir& d) {
                      // The path asks for F while the disk has f, and the text must show f. No
                      // backslash follows the colon in "E:F\X", so the search starts in the
                      // drive's current directory, here its root.
                      ASSERT_TRUE(test_support::WriteText(d.File("f"), ""));
                    },
                    "E:F\\X", kPathNotFound, nullptr, 0,
                    "{drive}/f: on the way, but not a directory"},
        ExplainCase{"MissingDirectoryOnTheWay", BoardFiles,
                    "E:\\BBS\\FILES\\USER.SL2", kPathNotFound, nullptr, 0,
                    "{drive}/BBS/FILES: directory on the way: No such file "
                    "or directory"},
        ExplainCase{"MissingFileInTheDrivesDirectory", BoardFiles,
                    "e:\\bbs\\data\\nodes.sl2", kFileNotFound, nullptr, 0,
                    "{drive}/BBS/DATA/nodes.sl2: No such file or "
                    "directory"},
        ExplainCase{"MissingFileBehindADotDotAfterAMissingDirectory",
                    BoardFiles, "E:\\NODIR\\..\\BBS\\DATA\\NODES.SL2",
                    kFileNotFound, nullptr, 0,
                    "{drive}/BBS/DATA/NODES.SL2: No such file or "
                    "directory"},
        ExplainCase{"FileOnTheWay", BoardFiles, "E:\\BBS\\NOTADIR\\X.SL2",
                    kPathNotFound, nullptr, 0,
                    "{drive}/BBS/NOTADIR: on the way, but not a directory"},
        ExplainCase{"DirectoryForAFile", BoardFiles, "E:\\BBS\\DATA",
                    kAccessDenied, nullptr, 0,
                    "{drive}/BBS/DATA: is a directory, not a file"},
        ExplainCase{"ShortFile", BoardFiles, "E:\\BBS\\DATA\\USER.SL2",
                    kShortRead, nullptr, 0,
                    "{drive}/BBS/DATA/USER.SL2: the file ends before the "
                    "bytes that were read (it is 40 bytes long)"},
        ExplainCase{"LockedByAnotherNode", BoardFiles,
                    "E:\\BBS\\DATA\\USER.SL2", kLockViolation, nullptr, 0,
                    "{drive}/BBS/DATA/USER.SL2: another process holds a "
                    "lock on the bytes asked for"},
        ExplainCase{"SystemErrorOfTheFailedCall", BoardFiles,
                    "E:\\BBS\\DATA\\USER.SL2", kReadFault, nullptr, EIO,
                    "{drive}/BBS/DATA/USER.SL2: " +
                        std::string(std::strerror(EIO))},
        ExplainCase{"CreateRefusedByItsDirectory", BoardFiles,
                    "E:\\BBS\\DATA\\ACTIVITY.LOG", kAccessDenied, nullptr,
                    EACCES,
                    "{drive}/BBS/DATA/ACTIVITY.LOG: " +
                        std::string(std::strerror(EACCES)) +
                        " (creating it in its directory, as user " +
                        std::to_string(geteuid()) + ")"},
        ExplainCase{"MissingFileWhoseOpenFoundNothing", BoardFiles,
                    "E:\\BBS\\DATA\\ALIAS.SL2", kFileNotFound, nullptr,
                    ENOENT,
                    "{drive}/BBS/DATA/ALIAS.SL2: No such file or "
                    "directory"},
        ExplainCase{"RefusalOfTheProgramsOwn", BoardFiles,
                    "E:\\BBS\\DATA\\USER.SL2", kOk, "version 3", 0,
                    "{drive}/BBS/DATA/USER.SL2: version 3"},
        ExplainCase{"DetailAfterTheReason", Nothing, "E:\\CONFIG.SL2",
                    kFileNotFound, "SLBBS is cut", 0,
                    "{drive}/CONFIG.SL2: No such file or directory; SLBBS "
                    "is cut"}),
    [](const ::testing::TestParamInfo<ExplainCase>& param) {
      // The name becomes the last part of the test's name, so each must be unique and hold only
      // ASCII letters and digits.
      return std::string(param.param.name);
    });

TEST(Explain, ReadOnlyFileAndRelativeNamesMadeAbsolute) {
  TempDir dir;
  ASSERT_TRUE(test_support::WriteText(dir.File("CONFIG.SL2"), ""));
  ASSERT_TRUE(test_support::MakeReadOnly(dir.File("CONFIG.SL2")));
  // "config.sl2" has neither drive nor directory, so it is looked up from the current directory;
  // the text must still give the absolute path and the disk's upper-case spelling.
  test_support::InDirectory here(dir.path());
  ASSERT_TRUE(here.ok());
  const std::string text =
      posix::ExplainDosPath("config.sl2", kAccessDenied, nullptr, 0);
  // rfind with position 0 can match only at the start, so 0 means that the text begins with this
  // prefix. Whatever follows the prefix is not checked.
  EXPECT_EQ(text.rfind(dir.path() + "/CONFIG.SL2: read-only: its "
                                    "owner-write permission bit is clear",
                       0),
            0u)
      << text;
  EXPECT_EQ(posix::ExplainDosPath("", kPathNotFound, nullptr, 0),
            "no host path: the name is empty");
  // A variable that is set is not enough: it must name a directory. The text quotes its value, so
  // that a wrong setting can be seen at once.
  ScopedEnv file_drive("DOS_DRIVE_G", dir.File("CONFIG.SL2"));
  EXPECT_EQ(posix::ExplainDosPath("G:\\X", kPathNotFound, nullptr, 0),
            "no host path: DOS_DRIVE_G=" + dir.File("CONFIG.SL2") +
                " is not a directory");
}

// A name on a drive without a backslash after its colon starts in the
// drive's current directory: the line says which one that was.
TEST(Explain, DriveRelativeNamesSayWhereTheyWereLookedFor) {
  TempDir drive;
  ASSERT_TRUE(test_support::MakeDir(drive.File("RUN")));
  ScopedEnv variable("DOS_DRIVE_E", drive.path());
  // Standing in RUN under the drive's directory is what makes E:\RUN the current directory of
  // drive E:.
  test_support::InDirectory here(drive.File("RUN"));
  ASSERT_TRUE(here.ok());
  // The name becomes RUN/SLBBS/CONFIG.SL2. SLBBS is the first part missing, so the text names that
  // directory although the code says that a file was not found.
  EXPECT_EQ(posix::ExplainDosPath("E:SLBBS\\CONFIG.SL2", kFileNotFound,
                                  nullptr, 0),
            drive.File("RUN/SLBBS") +
                ": directory on the way: No such file or directory (looked "
                "for from E:\\RUN, the current directory of drive E:)");
  // From E:\RUN the first ".." reaches the root and the second would leave the drive, so there is
  // no host path to name.
  EXPECT_EQ(posix::ExplainDosPath("E:..\\..\\SLBBS\\CONFIG.SL2",
                                  kPathNotFound, nullptr, 0),
            "no host path: the path climbs above the root of drive E: "
            "(DOS_DRIVE_E=" +
                drive.path() + ") from its current directory E:\\RUN");
  // From the drive's root, as when the program runs outside the drive,
  // nothing more is said.
  EXPECT_EQ(posix::ExplainDosPath("E:\\SLBBS\\CONFIG.SL2", kFileNotFound,
                                  nullptr, 0),
            drive.File("SLBBS") +
                ": directory on the way: No such file or directory");
}

}  // namespace
}  // namespace platform
