// Tests of the POSIX host: real files in a fresh temporary directory,
// locks held by other open file descriptions and by child processes, the
// clock arithmetic and the console's colour rule.
#include "platform/posix/host_posix.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/dos_clock.h"
#include "platform/host.h"
#include "platform/platform_services.h"
#include "testing/test_files.h"

namespace platform {
namespace {

// The native host's platform services: the clocks, the probes, the
// console and the process end.
PlatformServices& Services() { return PlatformAccess::Of(NativeHost()); }

// Runs body in a forked child and returns its exit code (-1 when it did
// not exit normally).
int RunInChild(const std::function<int()>& body) {
  pid_t pid = fork();
  // _exit skips the exit handlers and stream buffers copied from the parent, which would otherwise
  // run or be written twice. Only the low 8 bits of the code come back, so bodies return small
  // numbers, and a failed EXPECT inside body would be lost with the child: results have to travel
  // in the code.
  if (pid == 0) _exit(body());
  int status = 0;
  // A failed fork gives -1 as well. A child ended by a signal also yields -1 below, so a test that
  // expects 0 or a DOS code notices a crash or an alarm.
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Collects what arrives until the writing side is closed everywhere. It blocks while any process
// still holds that side open, so callers close their own copy first.
std::string ReadAll(int fd) {
  std::string text;
  char buffer[256];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    // An error ends the text just as the end of file does. Linux answers EIO, not 0, on the
    // controller of a pseudo-terminal once its terminal end is closed, and what was read by then
    // is the whole output.
    if (n <= 0) return text;
    text.append(buffer, static_cast<size_t>(n));
  }
}

// A fresh temporary directory that is drive C:.
class HostFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A failed assertion leaves SetUp here, before DOS_DRIVE_C is set to a directory that does not
    // exist.
    ASSERT_TRUE(temp_.ok());
    setenv("DOS_DRIVE_C", dir_.c_str(), 1);
  }

  void TearDown() override {
    // The results are ignored on purpose of the loop's job: a test may already have closed a
    // listed handle through host_.Close, and the second close is then just refused. Closing
    // happens here because temp_ is destroyed only after TearDown.
    for (Handle handle : handles_) host_.Close(handle);
    unsetenv("DOS_DRIVE_C");
  }

  // An empty name gives the temporary directory itself with a slash at its end; Names("") relies
  // on this.
  std::string HostPath(const std::string& relative) const {
    return dir_ + "/" + relative;
  }

  void MakeDir(const std::string& relative) {
    ASSERT_EQ(mkdir(HostPath(relative).c_str(), 0755), 0) << relative;
  }

  void MakeFile(const std::string& relative, const std::string& content,
                mode_t mode = 0644) {
    // The mode is set after the content is written: a 0444 file could not be filled by an ordinary
    // user, and chmod, unlike a mode given at creation, is not narrowed by the umask. An existing
    // file of that name is written anew.
    const std::string path = HostPath(relative);
    ASSERT_TRUE(test_support::WriteText(path, content)) << relative;
    ASSERT_EQ(chmod(path.c_str(), mode), 0) << relative;
  }

  std::string Content(const std::string& relative) const {
    return test_support::ReadText(HostPath(relative));
  }

  // Gives files and subdirectories alike, without "." and "..", in the host's spelling. The set
  // makes comparisons independent of the order in which the directory lists them.
  std::set<std::string> Names(const std::string& relative) const {
    std::set<std::string> names;
    for (const auto& entry :
         std::filesystem::directory_iterator(HostPath(relative))) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }

  // Opens through the host and closes again at the end of the test.
  IoResult Open(const std::string& dos_path, uint8_t mode, Handle* handle) {
    IoResult result = host_.Open(dos_path.c_str(), mode, handle);
    // Only a handle that was really given is listed. Tests that call host_ directly, as for
    // CreateTemporary, add theirs by hand.
    if (result == kOk) handles_.push_back(*handle);
    return result;
  }
  IoResult Create(const std::string& dos_path, Handle* handle) {
    IoResult result = host_.Create(dos_path.c_str(), handle);
    if (result == kOk) handles_.push_back(*handle);
    return result;
  }
  IoResult CreateNew(const std::string& dos_path, Handle* handle) {
    IoResult result = host_.CreateNew(dos_path.c_str(), handle);
    if (result == kOk) handles_.push_back(*handle);
    return result;
  }
  void CloseHandle(Handle handle) {
    // The handle must be in handles_: erasing the end iterator, which find returns for an unknown
    // one, is undefined. Taking it out keeps TearDown from closing a number that a later open may
    // have been given again.
    ASSERT_EQ(host_.Close(handle), kOk);
    handles_.erase(std::find(handles_.begin(), handles_.end(), handle));
  }

  // Reads from the handle's current position and moves it. At the end of the file the text is
  // shorter than count, or empty, which is how tests ask for 20 bytes and compare with a short
  // content.
  std::string ReadText(Handle handle, uint16_t count) {
    std::string text(count, '\0');
    uint16_t got = 0;
    EXPECT_EQ(host_.Read(handle, &text[0], count, &got), kOk);
    text.resize(got);
    return text;
  }

  // The fixture does not own the host, so what a test leaves behind in it, such as open handles or
  // kept arguments, has to be undone by the test or by TearDown.
  Host& host_ = NativeHost();
  test_support::TempDir temp_;
  // Initialised from temp_, so it must stay declared after it.
  std::string dir_ = temp_.path();
  std::vector<Handle> handles_;
};

constexpr uint8_t kReadDenyNone = kAccessRead | kShareDenyNone;
constexpr uint8_t kWriteDenyNone = kAccessWrite | kShareDenyNone;
// The access code sits in the low bits and the sharing mode above it: 2 for reading and writing
// with 40h for deny none.
constexpr uint8_t kBoardMode = kAccessReadWrite | kShareDenyNone;  // 42h

// ---- Paths ----------------------------------------------------------------

struct PathCase {
  const char* dos_path;  // "@" stands for the temporary directory
  IoResult result;
  const char* content;  // of the file opened
};

// Each file has its own content, so reading it back tells which one a path led to, where a plain
// kOk would hide a wrong match.
TEST_F(HostFilesTest, ResolvesDrivesSeparatorsAndCase) {
  MakeDir("Board");
  MakeDir("Board/Data");
  MakeFile("Board/Data/Config.SL2", "config");
  // These two names differ only in case. "N" is 4Eh and "n" is 6Eh, so NODES.SL2 comes first in
  // byte order and is what the inexact Nodes.Sl2 finds.
  MakeFile("Board/Data/NODES.SL2", "upper");
  MakeFile("Board/Data/nodes.sl2", "lower");
  MakeFile("Top.txt", "top");
  // Links are followed, to a directory on the way as to a file.
  ASSERT_EQ(symlink("Data", HostPath("Board/LINKDIR").c_str()), 0);
  ASSERT_EQ(symlink("Config.SL2", HostPath("Board/Data/LINK.SL2").c_str()),
            0);
  // Three kinds of drive besides C: are needed: D: lies on a subdirectory, E: on a directory that
  // does not exist, and Q: has no variable at all. The last two answer alike, with kPathNotFound.
  setenv("DOS_DRIVE_D", HostPath("Board/Data").c_str(), 1);
  setenv("DOS_DRIVE_E", HostPath("missing").c_str(), 1);
  unsetenv("DOS_DRIVE_Q");
  // A missing last name is kFileNotFound and a missing or unsuitable directory before it
  // kPathNotFound, so TOP.TXT used as a directory is a path error. For the dots,
  // C:\BOARD\..\..\..\TOP.TXT fails at the second "..", when BOARD is already gone.
  // D:\..\DATA\CONFIG.SL2 fails too, although the host has such a path: a drive's root is its top.
  const std::vector<PathCase> cases = {
      {"C:\\BOARD\\DATA\\CONFIG.SL2", kOk, "config"},
      {"c:\\board\\data\\config.sl2", kOk, "config"},
      {"C:/Board/Data/Config.SL2", kOk, "config"},
      {"C:\\\\BOARD\\\\DATA\\CONFIG.SL2", kOk, "config"},
      {"C:BOARD\\DATA\\CONFIG.SL2", kOk, "config"},
      {"D:CONFIG.SL2", kOk, "config"},
      {"d:\\config.sl2", kOk, "config"},
      {"C:TOP.TXT", kOk, "top"},
      // An exact name wins; otherwise the first match in byte order.
      {"C:\\BOARD\\DATA\\NODES.SL2", kOk, "upper"},
      {"C:\\BOARD\\DATA\\nodes.sl2", kOk, "lower"},
      {"C:\\BOARD\\DATA\\Nodes.Sl2", kOk, "upper"},
      {"C:\\BOARD\\LINKDIR\\CONFIG.SL2", kOk, "config"},
      {"C:\\BOARD\\DATA\\link.sl2", kOk, "config"},
      // Host paths, also matched without regard to case.
      {"@/Board/Data/config.sl2", kOk, "config"},
      {"@\\BOARD\\DATA\\CONFIG.SL2", kOk, "config"},
      {"C:\\BOARD\\DATA\\MISSING.SL2", kFileNotFound, nullptr},
      {"C:\\BOARD\\NODIR\\CONFIG.SL2", kPathNotFound, nullptr},
      {"C:\\NODIR\\DATA\\CONFIG.SL2", kPathNotFound, nullptr},
      {"C:\\TOP.TXT\\CONFIG.SL2", kPathNotFound, nullptr},
      {"Q:\\CONFIG.SL2", kPathNotFound, nullptr},
      {"E:\\CONFIG.SL2", kPathNotFound, nullptr},
      {"@/nodir/config.sl2", kPathNotFound, nullptr},
      {"", kPathNotFound, nullptr},
      {"C:\\BOARD\\DATA", kAccessDenied, nullptr},
      {"D:", kAccessDenied, nullptr},
      // "." and ".." on a drive as DOS takes them, out of the text before
      // any lookup, through missing names too; a ".." above the root is
      // "path not found", as MS-DOS answers it.
      {"C:\\BOARD\\.\\DATA\\..\\DATA\\CONFIG.SL2", kOk, "config"},
      {"C:\\BOARD\\..\\TOP.TXT", kOk, "top"},
      {"C:\\BOARD\\..\\..\\..\\TOP.TXT", kPathNotFound, nullptr},
      {"D:\\..\\CONFIG.SL2", kPathNotFound, nullptr},
      {"D:..\\..\\config.sl2", kPathNotFound, nullptr},
      {"D:\\..\\DATA\\CONFIG.SL2", kPathNotFound, nullptr},
      {"D:\\..\\..\\TOP.TXT", kPathNotFound, nullptr},
      {"C:\\BOARD\\DATA\\..", kAccessDenied, nullptr},
      {"C:\\BOARD\\NODIR\\..\\DATA\\CONFIG.SL2", kOk, "config"},
      {"C:\\NODIR\\..\\TOP.TXT", kOk, "top"},
      {"C:\\NODIR\\..\\..\\TOP.TXT", kPathNotFound, nullptr},
      {"C:\\BOARD\\NODIR\\.\\CONFIG.SL2", kPathNotFound, nullptr},
  };
  for (const PathCase& c : cases) {
    std::string path = c.dos_path;
    // The directory's name is known only at run time, so the table holds a mark for it.
    if (!path.empty() && path[0] == '@') path = dir_ + path.substr(1);
    Handle handle = kNoHandle;
    ASSERT_EQ(Open(path, kReadDenyNone, &handle), c.result) << path;
    if (c.result != kOk) {
      // A refused open must not leave a number that looks usable.
      EXPECT_EQ(handle, kNoHandle) << path;
      continue;
    }
    EXPECT_EQ(ReadText(handle, 20), c.content) << path;
  }
  // TearDown removes only DOS_DRIVE_C, so the other drives are taken away here.
  unsetenv("DOS_DRIVE_D");
  unsetenv("DOS_DRIVE_E");
}

// A drive's current directory is the working directory when that lies
// inside the drive, its root otherwise; ".." is taken out of the text
// from there. Names are DOS names: cut to 8.3, a trailing dot an empty
// extension, matched without regard to case; names DOS refuses are
// found nowhere. The cases run in C:\SLBBS unless `outside`.
TEST_F(HostFilesTest, DosPathFormsFindWhatDosFinds) {
  // The directories are chosen so that a wrong cut finds a neighbour and not nothing: DATA,
  // DATAFILE and DATA.FIL each hold a NODES.SL2 with a different content.
  MakeDir("SLBBS");
  MakeDir("SLBBS/DATA");
  MakeDir("SLBBS/DATAFILE");
  MakeDir("SLBBS/DATA.FIL");
  MakeDir("SLBBS/LongDirectoryName");
  MakeDir("SLBBS/TWO.DOT.S");
  MakeDir("RUN");
  MakeFile("SLBBS/CONFIG.SL2", "slbbs config");
  MakeFile("SLBBS/DATA/NODES.SL2", "data nodes");
  MakeFile("SLBBS/DATAFILE/NODES.SL2", "datafile nodes");
  MakeFile("SLBBS/DATA.FIL/NODES.SL2", "data.fil nodes");
  MakeFile("SLBBS/LongDirectoryName/NODES.SL2", "long");
  MakeFile("SLBBS/TWO.DOT.S/NODES.SL2", "two dots");
  MakeFile("SLBBS/LONGNAME.LOG", "cut");
  MakeFile("SLBBS/A+B", "plus");
  MakeFile("SLBBS/A B", "blank");
  MakeFile("CONFIG.SL2", "root config");
  struct FormCase {
    const char* dos_path;
    bool outside;  // run outside drive C:
    IoResult result;
    const char* content;
  };
  // DATAFILESANDMORE keeps its first eight letters and finds DATAFILE; DATA.FILES keeps three of
  // its extension and finds DATA.FIL; LONGNAMEX.LOG becomes LONGNAME.LOG. LongDirectoryName is cut
  // to LongDire, which is no entry here, so even its exact spelling fails. Refused names exist on
  // the disk (TWO.DOT.S, A+B, "A B"), so not finding them is due to the name alone.
  const std::vector<FormCase> cases = {
      {"C:CONFIG.SL2", false, kOk, "slbbs config"},
      {"C:CONFIG.SL2", true, kOk, "root config"},
      {"C:DATA\\NODES.SL2", false, kOk, "data nodes"},
      {"C:DATA\\NODES.SL2", true, kPathNotFound, nullptr},
      {"C:..\\SLBBS\\DATA\\NODES.SL2", false, kOk, "data nodes"},
      {"C:..\\CONFIG.SL2", false, kOk, "root config"},
      {"C:..\\..\\CONFIG.SL2", false, kPathNotFound, nullptr},
      {"C:\\CONFIG.SL2", false, kOk, "root config"},
      {"C:SLBBS\\CONFIG.SL2", false, kPathNotFound, nullptr},
      {"C:SLBBS\\CONFIG.SL2", true, kOk, "slbbs config"},
      {"DATA\\NODES.SL2", false, kOk, "data nodes"},
      // Cut to 8.3, and a trailing dot.
      {"C:DATAFILES\\NODES.SL2", false, kOk, "datafile nodes"},
      {"DATAFILESANDMORE\\NODES.SL2", false, kOk, "datafile nodes"},
      {"C:DATA.\\NODES.SL2", false, kOk, "data nodes"},
      {"DATA.\\NODES.SL2", false, kOk, "data nodes"},
      {"C:\\SLBBS\\DATA.FILES\\NODES.SL2", false, kOk, "data.fil nodes"},
      {"C:LONGNAME.LOGFILE", false, kOk, "cut"},
      {"longname.logfile", false, kOk, "cut"},
      {"C:LONGNAMEX.LOG", false, kOk, "cut"},
      // A host name that no DOS sees by that name.
      {"C:LONGDIRECTORYNAME\\NODES.SL2", false, kPathNotFound, nullptr},
      {"C:LongDirectoryName\\NODES.SL2", false, kPathNotFound, nullptr},
      // Names DOS refuses.
      {"C:TWO.DOT.S\\NODES.SL2", false, kPathNotFound, nullptr},
      {"TWO.DOT.S\\NODES.SL2", false, kPathNotFound, nullptr},
      {"C:A+B", false, kFileNotFound, nullptr},
      {"A+B", false, kFileNotFound, nullptr},
      {"C:A B", false, kFileNotFound, nullptr},
      {"C:.CONFIG", false, kFileNotFound, nullptr},
  };
  for (const FormCase& c : cases) {
    SCOPED_TRACE(std::string(c.dos_path) + (c.outside ? " outside" : ""));
    // Made anew for each case, since the working directory decides what a drive path without a
    // leading backslash means: C:CONFIG.SL2 is SLBBS/CONFIG.SL2 from inside and the root's file
    // from "/", which lies outside drive C:.
    test_support::InDirectory here(c.outside ? "/" : HostPath("SLBBS"));
    ASSERT_TRUE(here.ok());
    Handle handle = kNoHandle;
    ASSERT_EQ(Open(c.dos_path, kReadDenyNone, &handle), c.result);
    if (c.result == kOk) {
      EXPECT_EQ(ReadText(handle, 20), c.content);
    }
  }
  // From the host's root a path is a host path, its names as they are.
  Handle handle = kNoHandle;
  // The same TWO.DOT.S that was refused above opens through its full host path, as the DOS rules
  // for names do not apply there.
  ASSERT_EQ(Open(HostPath("SLBBS/TWO.DOT.S/NODES.SL2"), kReadDenyNone,
                 &handle),
            kOk);
  EXPECT_EQ(ReadText(handle, 20), "two dots");
}

// A create makes the name that DOS makes: the spelling given, cut to 8.3
// without its trailing dot; a name DOS refuses is made nowhere.
TEST_F(HostFilesTest, CreatedNamesAreCutAsDosCutsThem) {
  // The set of expected names grows with the table, so each step also shows that no extra file
  // appeared, whether the create succeeded or not.
  MakeDir("SLBBS");
  struct MadeCase {
    const char* dos_path;
    IoResult result;
    const char* made;  // the new name in C:\SLBBS, or none
  };
  // The second case is cut to DataSysL.Dbf, which matches the DATASYSL.DBF of the first without
  // regard to case, so it opens that file and adds no name. "NewName.Text" loses one letter of its
  // extension, and "TRAILING." only its dot.
  const std::vector<MadeCase> cases = {
      {"C:\\SLBBS\\DATASYSLOG.DBF", kOk, "DATASYSL.DBF"},
      {"C:\\SLBBS\\DataSysLog.Dbf", kOk, nullptr},  // the same file
      {"C:\\SLBBS\\NewName.Text", kOk, "NewName.Tex"},
      {"C:\\SLBBS\\TRAILING.", kOk, "TRAILING"},
      {"C:\\SLBBS\\A.B.C", kFileNotFound, nullptr},
      {"C:\\SLBBS\\PLUS+", kFileNotFound, nullptr},
  };
  std::set<std::string> expected;
  for (const MadeCase& c : cases) {
    SCOPED_TRACE(c.dos_path);
    Handle handle = kNoHandle;
    ASSERT_EQ(Create(c.dos_path, &handle), c.result);
    if (c.made != nullptr) expected.insert(c.made);
    EXPECT_EQ(Names("SLBBS"), expected);
  }
  Handle handle = kNoHandle;
  // DATASYSLOGS.DBFX is also cut to DATASYSL.DBF. The test for an existing file has to look at the
  // cut name, or CreateNew would miss it.
  EXPECT_EQ(CreateNew("C:\\SLBBS\\DATASYSLOGS.DBFX", &handle), kFileExists);
  EXPECT_EQ(Names("SLBBS"), expected);
}

// Names that the sysop typed on the program's command line are host
// names, taken as the host spells them; the same names from elsewhere
// (a board's files) are DOS names.
TEST_F(HostFilesTest, NamesFromTheCommandLineAreHostNames) {
  // An 11-letter directory and a long file name cannot be reached as DOS names, so success below
  // can only come from the host spelling.
  MakeDir("public_html");
  MakeFile("Node-One-Activity.log", "log");
  test_support::InDirectory here(dir_);
  ASSERT_TRUE(here.ok());
  // The output name stands behind "--output=", so a name counts when it is part of a word, not
  // only as a word of its own. The closing null pointer is not among the 3 counted.
  const char* const words[] = {"stamp-report",
                               "--output=public_html/index.html",
                               "Node-One-Activity.log", nullptr};
  KeepArguments(3, words);
  Text<79> temporary;
  Handle handle = kNoHandle;
  // Only the directory part of the argument is given here, and it is still taken as a host name.
  ASSERT_EQ(host_.CreateTemporary("public_html/", &temporary, &handle), kOk);
  ASSERT_EQ(host_.Close(handle), kOk);
  ASSERT_EQ(host_.Replace(temporary.c_str(), "public_html/index.html"), kOk);
  EXPECT_EQ(Names("public_html"), std::set<std::string>{"index.html"});
  EXPECT_EQ(Open("Node-One-Activity.log", kReadDenyNone, &handle), kOk);

  // The same names as a board would give them.
  KeepArguments(1, words);
  // With only the program's name kept, public_html is cut to public_h and Node-One-Activity.log to
  // Node-One.log. Neither exists, hence a path error for the directory and a file error for the
  // log.
  EXPECT_EQ(host_.CreateTemporary("public_html/", &temporary, &handle),
            kPathNotFound);
  EXPECT_EQ(Open("Node-One-Activity.log", kReadDenyNone, &handle),
            kFileNotFound);
  // The current directory needs no name, so this works without kept words. The target of Replace
  // is then cut as a DOS name, and index.html becomes index.htm.
  ASSERT_EQ(host_.CreateTemporary("", &temporary, &handle), kOk);
  ASSERT_EQ(host_.Close(handle), kOk);
  ASSERT_EQ(host_.Replace(temporary.c_str(), "index.html"), kOk);
  EXPECT_TRUE(test_support::FileExists(HostPath("index.htm")));
  // Forgets the words, so that names in later tests are not taken for arguments.
  KeepArguments(0, nullptr);
}

TEST_F(HostFilesTest, RelativeHostPathsStartInTheCurrentDirectory) {
  MakeDir("Work");
  MakeFile("Work/Activity.Log", "log");
  // With a null buffer glibc allocates the result itself, which is why it is freed below.
  char* previous = getcwd(nullptr, 0);
  ASSERT_NE(previous, nullptr);
  ASSERT_EQ(chdir(dir_.c_str()), 0);
  Handle handle = kNoHandle;
  // The results are only stored here and checked after the way back: a failed ASSERT between the
  // two chdir calls would leave later tests in this directory.
  IoResult nested = Open("WORK\\ACTIVITY.LOG", kReadDenyNone, &handle);
  Handle here = kNoHandle;
  // The file exists only in Work, so this shows that a bare name is looked for in the current
  // directory and nowhere below it.
  IoResult missing = Open("activity.log", kReadDenyNone, &here);
  ASSERT_EQ(chdir(previous), 0);
  free(previous);
  ASSERT_EQ(nested, kOk);
  EXPECT_EQ(ReadText(handle, 10), "log");
  EXPECT_EQ(missing, kFileNotFound);
}

TEST_F(HostFilesTest, NewFileKeepsTheSpellingGiven) {
  MakeDir("Data");
  Handle handle = kNoHandle;
  // Two spellings in one path: the existing directory is matched without regard to case, while the
  // last name, which does not exist yet, is stored as typed.
  ASSERT_EQ(Create("C:\\DATA\\SysLog.Dbf", &handle), kOk);
  ASSERT_EQ(CreateNew("c:\\data\\activity.log", &handle), kOk);
  EXPECT_EQ(Names("Data"),
            (std::set<std::string>{"SysLog.Dbf", "activity.log"}));
  // Created again under another spelling: the existing file is cut, no
  // second file appears.
  MakeFile("Data/SysLog.Dbf", "old");
  ASSERT_EQ(Create("C:\\DATA\\SYSLOG.DBF", &handle), kOk);
  // Empty, not "old": the create found SysLog.Dbf under the capital spelling and cut it to
  // nothing.
  EXPECT_EQ(Content("Data/SysLog.Dbf"), "");
  EXPECT_EQ(Names("Data").size(), 2u);
}

// The counterpart of Create, which would have emptied the file. A name that is taken gives
// kFileExists whatever the case it is spelled in, with no handle and the content kept.
TEST_F(HostFilesTest, CreateNewRefusesAnExistingFileAndLeavesIt) {
  MakeFile("Nodes.sl2", "records");
  Handle handle = kNoHandle;
  EXPECT_EQ(CreateNew("C:\\NODES.SL2", &handle), kFileExists);
  EXPECT_EQ(handle, kNoHandle);
  EXPECT_EQ(Content("Nodes.sl2"), "records");
  EXPECT_EQ(CreateNew("C:\\NOWHERE\\NODES.SL2", &handle), kPathNotFound);
  EXPECT_EQ(Create("Q:\\NODES.SL2", &handle), kPathNotFound);
}

// ---- Attributes -------------------------------------------------------------

TEST_F(HostFilesTest, ReadOnlyFileIsOnlyOpenedForReadingEvenByRoot) {
  // Root may write to a 0444 file as far as the kernel is concerned, so the refusals have to come
  // from the host's own look at the mode bits.
  MakeFile("Config.sl2", "keep", 0444);
  Handle handle = kNoHandle;
  EXPECT_EQ(Open("C:\\CONFIG.SL2", kWriteDenyNone, &handle), kAccessDenied);
  EXPECT_EQ(Open("C:\\CONFIG.SL2", kBoardMode, &handle), kAccessDenied);
  EXPECT_EQ(Open("C:\\CONFIG.SL2", kAccessReadWrite, &handle),
            kAccessDenied);
  EXPECT_EQ(Create("C:\\CONFIG.SL2", &handle), kAccessDenied);
  // The read-only bit is answered before the name is found taken: kAccessDenied here, where a
  // writable file would give kFileExists.
  EXPECT_EQ(CreateNew("C:\\CONFIG.SL2", &handle), kAccessDenied);
  // Create would have cut the file before failing if it had opened it first and looked afterwards.
  EXPECT_EQ(Content("Config.sl2"), "keep");
  ASSERT_EQ(Open("C:\\CONFIG.SL2", kReadDenyNone, &handle), kOk);
  EXPECT_EQ(ReadText(handle, 10), "keep");
  // Only the owner-write bit counts.
  MakeFile("Group.sl2", "x", 0464);
  // 0464 lets the group write but not the owner, and that makes the file read-only for the host.
  EXPECT_EQ(Open("C:\\GROUP.SL2", kBoardMode, &handle), kAccessDenied);
  MakeFile("Owner.sl2", "x", 0200);
  EXPECT_EQ(Open("C:\\OWNER.SL2", kBoardMode, &handle), kOk);
}

// A directory is kAccessDenied for reading, writing and both creates, never "not found" and never
// kFileExists, so a caller can tell it from a missing name.
TEST_F(HostFilesTest, DirectoryIsNeverAFile) {
  MakeDir("Data");
  Handle handle = kNoHandle;
  EXPECT_EQ(Open("C:\\DATA", kReadDenyNone, &handle), kAccessDenied);
  EXPECT_EQ(Open("C:\\DATA", kBoardMode, &handle), kAccessDenied);
  EXPECT_EQ(Create("C:\\data", &handle), kAccessDenied);
  EXPECT_EQ(CreateNew("C:\\data", &handle), kAccessDenied);
  EXPECT_TRUE(std::filesystem::is_directory(HostPath("Data")));
}

TEST_F(HostFilesTest, AccessCodeAboveTwoIsInvalid) {
  MakeFile("A.txt", "a");
  Handle handle = kNoHandle;
  // Access codes run from 0 to 2. 0x03 is the first one above, and 0x47 has access 7 below the
  // deny-none bits of 0x40, so the sharing bits must be masked off before the code is judged.
  EXPECT_EQ(Open("C:\\A.TXT", 0x03, &handle), kInvalidAccessCode);
  EXPECT_EQ(Open("C:\\A.TXT", 0x47, &handle), kInvalidAccessCode);
  // Every sharing mode is accepted.
  for (uint8_t share : {kShareCompatibility, kShareDenyAll, kShareDenyWrite,
                        kShareDenyRead, kShareDenyNone}) {
    // The handles stay open until the end of the test, so each round opens a file that earlier
    // rounds hold, one of them with deny-all. A sharing mode is accepted but does not keep this
    // process's other opens out.
    EXPECT_EQ(Open("C:\\A.TXT", kAccessReadWrite | share, &handle), kOk);
  }
}

struct AttributeCase {
  const char* dos_path;
  IoResult result;
  uint8_t attributes;
};

// Compares the whole byte, so a bit too many fails: a read-only file has no archive bit and a
// directory no other bit.
TEST_F(HostFilesTest, GetAttributesTellsReadOnlyDirectoryAndArchive) {
  MakeDir("Data");
  MakeFile("Data/Config.sl2", "c", 0444);
  MakeFile("Data/Nodes.sl2", "n");
  const std::vector<AttributeCase> cases = {
      {"C:\\DATA", kOk, kAttrDirectory},
      {"C:\\", kOk, kAttrDirectory},
      {"C:\\DATA\\CONFIG.SL2", kOk, kAttrReadOnly},
      {"C:\\DATA\\NODES.SL2", kOk, kAttrArchive},
      {"C:\\DATA\\USER.SL2", kFileNotFound, 0},
      {"C:\\NODIR\\USER.SL2", kPathNotFound, 0},
  };
  for (const AttributeCase& c : cases) {
    // A value that no case expects. The failing cases must set it to 0 and not leave the caller's
    // old byte.
    uint8_t attributes = 0xEE;
    EXPECT_EQ(host_.GetAttributes(c.dos_path, &attributes), c.result)
        << c.dos_path;
    EXPECT_EQ(attributes, c.attributes) << c.dos_path;
  }
}

struct FindCase {
  const char* dos_path;
  uint8_t mask;
  IoResult result;
  const char* name;
  uint32_t size;
};

// The mask decides only about directories here. Bit 0x10 lets them through, and a read-only file
// is found even with mask 0x00.
TEST_F(HostFilesTest, FindFirstPassesFilesAndDirectoriesByMask) {
  MakeDir("Board");
  MakeFile("Board/Config.SL2", std::string(6858, 'x'));
  MakeFile("Board/ReadOnly.SL2", "abc", 0444);
  MakeDir("Board/Data");
  // An entry that exists but is kept out by the mask gives kNoMoreFiles, one that does not exist
  // kFileNotFound. The name comes back in the host's spelling, not the one asked for, and a
  // directory's size is 0.
  const std::vector<FindCase> cases = {
      {"C:\\BOARD\\CONFIG.SL2", 0x21, kOk, "Config.SL2", 6858},
      {"C:\\BOARD\\CONFIG.SL2", 0x00, kOk, "Config.SL2", 6858},
      {"C:\\BOARD\\READONLY.SL2", 0x00, kOk, "ReadOnly.SL2", 3},
      {"C:\\BOARD\\READONLY.SL2", 0x21, kOk, "ReadOnly.SL2", 3},
      {"C:\\BOARD\\DATA", 0x21, kNoMoreFiles, "", 0},
      {"C:\\BOARD\\DATA", 0x00, kNoMoreFiles, "", 0},
      {"C:\\BOARD\\DATA", 0x10, kOk, "Data", 0},
      {"C:\\BOARD\\USER.SL2", 0x21, kFileNotFound, "", 0},
      {"C:\\NODIR\\USER.SL2", 0x21, kPathNotFound, "", 0},
  };
  for (const FindCase& c : cases) {
    FoundFile found;
    // Not 0, so the failing cases show that FindFirst clears the result.
    found.Size = 99;
    EXPECT_EQ(host_.FindFirst(c.dos_path, c.mask, &found), c.result)
        << c.dos_path << " mask " << int{c.mask};
    EXPECT_EQ(found.Name, c.name) << c.dos_path;
    EXPECT_EQ(found.Size, c.size) << c.dos_path;
  }
}

TEST_F(HostFilesTest, EnvironmentVariablesAreCutTo255) {
  setenv("HOST_TEST_SLBBS", "C:\\SLBBS\\", 1);
  setenv("HOST_TEST_LONG", std::string(300, 'L').c_str(), 1);
  unsetenv("HOST_TEST_UNSET");
  // The variable is reused for the three calls, so the unset name at the end has an old text to
  // clear.
  Text<255> value = "stale";
  EXPECT_TRUE(host_.GetEnvironment("HOST_TEST_SLBBS", &value));
  EXPECT_EQ(value, "C:\\SLBBS\\");
  // 300 characters do not fit Text<255>. The value is cut and the call still succeeds, so a caller
  // is not told of the loss.
  EXPECT_TRUE(host_.GetEnvironment("HOST_TEST_LONG", &value));
  EXPECT_EQ(value, std::string(255, 'L'));
  EXPECT_FALSE(host_.GetEnvironment("HOST_TEST_UNSET", &value));
  EXPECT_TRUE(value.empty());
  unsetenv("HOST_TEST_SLBBS");
  unsetenv("HOST_TEST_LONG");
}

// ---- Transfers --------------------------------------------------------------

TEST_F(HostFilesTest, ReadAtTheEndDeliversWhatIsThere) {
  MakeFile("Ten.dat", "0123456789");
  Handle handle = kNoHandle;
  ASSERT_EQ(Open("C:\\TEN.DAT", kReadDenyNone, &handle), kOk);
  uint32_t position = 0;
  // Six of the ten bytes lie behind position 4, so asking for 16 gives 6.
  ASSERT_EQ(host_.Seek(handle, 4, SeekFrom::kStart, &position), kOk);
  char buffer[16];
  uint16_t got = 99;
  EXPECT_EQ(host_.Read(handle, buffer, 16, &got), kOk);
  EXPECT_EQ(got, 6);
  EXPECT_EQ(std::string(buffer, got), "456789");
  // At the end of the file a read succeeds with a count of 0. Callers must look at the count, as
  // no error code marks the end.
  EXPECT_EQ(host_.Read(handle, buffer, 16, &got), kOk);
  EXPECT_EQ(got, 0);
}

// DOS uses a write of no bytes to set the file's length to the current position. Both directions
// are tried: back to 4 in a file of 10, then out to 8 in a file of 4.
TEST_F(HostFilesTest, WriteOfZeroBytesCutsOrExtendsAtThePosition) {
  Handle handle = kNoHandle;
  ASSERT_EQ(Create("C:\\CUT.DAT", &handle), kOk);
  uint16_t stored = 0;
  ASSERT_EQ(host_.Write(handle, "0123456789", 10, &stored), kOk);
  EXPECT_EQ(stored, 10);
  uint32_t position = 0;
  uint32_t size = 0;
  ASSERT_EQ(host_.Seek(handle, 4, SeekFrom::kStart, &position), kOk);
  ASSERT_EQ(host_.Write(handle, "", 0, &stored), kOk);
  EXPECT_EQ(stored, 0);
  ASSERT_EQ(host_.Size(handle, &size), kOk);
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(Content("CUT.DAT"), "0123");
  ASSERT_EQ(host_.Seek(handle, 8, SeekFrom::kStart, &position), kOk);
  ASSERT_EQ(host_.Write(handle, "", 0, &stored), kOk);
  // The length is given because the four added zero bytes would otherwise end the string literal
  // early.
  EXPECT_EQ(Content("CUT.DAT"), std::string("0123\0\0\0\0", 8));
}

TEST_F(HostFilesTest, SeekAndSize) {
  MakeFile("Data.dat", "abcdefghij");
  Handle handle = kNoHandle;
  ASSERT_EQ(Open("C:\\DATA.DAT", kBoardMode, &handle), kOk);
  uint32_t position = 0;
  // The positions follow from the ten bytes: 10 - 3 is 7, and 7 - 2 is 5.
  ASSERT_EQ(host_.Seek(handle, -3, SeekFrom::kEnd, &position), kOk);
  EXPECT_EQ(position, 7u);
  ASSERT_EQ(host_.Seek(handle, -2, SeekFrom::kCurrent, &position), kOk);
  EXPECT_EQ(position, 5u);
  uint32_t size = 0;
  ASSERT_EQ(host_.Size(handle, &size), kOk);
  EXPECT_EQ(size, 10u);
  // Bytes 5 and 6 are "f" and "g".
  EXPECT_EQ(ReadText(handle, 2), "fg");  // Size left the position alone
  // From the start the offset is unsigned, as DOS takes CX:DX.
  ASSERT_EQ(host_.Seek(handle, -1, SeekFrom::kStart, &position), kOk);
  EXPECT_EQ(position, 0xFFFFFFFFu);
  // Before the start of the file is refused.
  ASSERT_EQ(host_.Seek(handle, 0, SeekFrom::kStart, &position), kOk);
  // Relative moves are signed, so here -1 from position 0 really points before the file.
  EXPECT_EQ(host_.Seek(handle, -1, SeekFrom::kCurrent, &position),
            kInvalidFunction);
}

// The position is the handle's own: each transfer moves it by what it
// moved, and another handle of the file keeps its own.
TEST_F(HostFilesTest, TransfersMoveTheirHandlesPositionByWhatMoved) {
  Handle first = kNoHandle;
  Handle second = kNoHandle;
  ASSERT_EQ(Create("C:\\MOVE.DAT", &first), kOk);
  uint16_t done = 0;
  uint32_t position = 0;
  ASSERT_EQ(host_.Write(first, "0123456789", 10, &done), kOk);
  ASSERT_EQ(host_.Seek(first, 0, SeekFrom::kCurrent, &position), kOk);
  EXPECT_EQ(position, 10u);
  ASSERT_EQ(Open("C:\\MOVE.DAT", kBoardMode, &second), kOk);
  // The second handle starts at 0 although the first stands at 10, and is left at 3.
  EXPECT_EQ(ReadText(second, 3), "012");
  ASSERT_EQ(host_.Seek(first, 2, SeekFrom::kStart, &position), kOk);
  ASSERT_EQ(host_.Write(first, "ab", 2, &done), kOk);
  // The first handle has put "ab" at 2 and 3, making "01ab456789". The second goes on from its own
  // position 3, reads "b456" and stops at 7.
  EXPECT_EQ(ReadText(second, 4), "b456");  // the other handle's write
  ASSERT_EQ(host_.Seek(first, 0, SeekFrom::kCurrent, &position), kOk);
  EXPECT_EQ(position, 4u);
  // From 4 there are only six bytes left. The position moves by those 6, to 10, and not by the 8
  // asked for.
  EXPECT_EQ(ReadText(first, 8), "456789");
  ASSERT_EQ(host_.Seek(first, 0, SeekFrom::kCurrent, &position), kOk);
  EXPECT_EQ(position, 10u);
  // Seven back from 7 is the start of the file, which proves that the first handle's transfers did
  // not touch this position.
  ASSERT_EQ(host_.Seek(second, -7, SeekFrom::kCurrent, &position), kOk);
  EXPECT_EQ(position, 0u);
  EXPECT_EQ(ReadText(second, 4), "01ab");
  // Closed directly at the host, so both stay in the fixture's list and TearDown's close of them
  // is refused without harm to the test.
  EXPECT_EQ(host_.Close(second), kOk);
  EXPECT_EQ(host_.Close(first), kOk);
}

TEST_F(HostFilesTest, HandleRulesAndAccessDirection) {
  MakeFile("A.txt", "abc");
  Handle reader = kNoHandle;
  Handle writer = kNoHandle;
  ASSERT_EQ(Open("C:\\A.TXT", kReadDenyNone, &reader), kOk);
  ASSERT_EQ(Open("C:\\A.TXT", kWriteDenyNone, &writer), kOk);
  EXPECT_NE(reader, writer);
  char buffer[4];
  uint16_t count = 0;
  uint32_t value = 0;
  // The direction was fixed at the open: a read-only handle may not write, and a write-only one
  // may not read. That is an access error, not an invalid handle.
  EXPECT_EQ(host_.Write(reader, "x", 1, &count), kAccessDenied);
  EXPECT_EQ(host_.Read(writer, buffer, 1, &count), kAccessDenied);
  EXPECT_EQ(Content("A.txt"), "abc");
  CloseHandle(writer);
  // A handle closed just before, the "none" value, the first and last of the five handles that DOS
  // predefines, and a number far above the table. None of them is a file of this host, and each
  // operation must say so before it does anything else.
  for (Handle bad : {writer, kNoHandle, Handle{0}, Handle{4}, Handle{9999}}) {
    EXPECT_EQ(host_.Read(bad, buffer, 1, &count), kInvalidHandle) << bad;
    EXPECT_EQ(host_.Write(bad, "x", 1, &count), kInvalidHandle) << bad;
    EXPECT_EQ(host_.Seek(bad, 0, SeekFrom::kStart, &value), kInvalidHandle);
    EXPECT_EQ(host_.Size(bad, &value), kInvalidHandle) << bad;
    EXPECT_EQ(host_.LockRegion(bad, 0, 1), kInvalidHandle) << bad;
    EXPECT_EQ(host_.UnlockRegion(bad, 0, 1), kInvalidHandle) << bad;
    EXPECT_EQ(host_.Close(bad), kInvalidHandle) << bad;
  }
}

TEST_F(HostFilesTest, FullHandleTableIsTooManyOpenFiles) {
  MakeFile("A.txt", "a");
  IoResult result = kOk;
  // Stops at the first refusal; the limit of 1000 only keeps the test finite if the table should
  // never fill. The opened handles are listed by Open, so TearDown empties the table again for the
  // next test.
  for (int i = 0; i < 1000 && result == kOk; ++i) {
    Handle handle = kNoHandle;
    result = Open("C:\\A.TXT", kReadDenyNone, &handle);
  }
  EXPECT_EQ(result, kTooManyOpenFiles);
  // A closed handle makes room again.
  CloseHandle(handles_.back());
  // One place was freed, and one open must fit into it.
  Handle handle = kNoHandle;
  EXPECT_EQ(Open("C:\\A.TXT", kReadDenyNone, &handle), kOk);
}

// ---- Delete, rename, temporary files --------------------------------------

TEST_F(HostFilesTest, DeleteRemovesOnlyAWritableFile) {
  // On POSIX the right to remove a file comes from its directory, so a 0444 file would go without
  // complaint. Keeping KEEP.RO is a rule of the host.
  MakeDir("DATA");
  MakeFile("DATA/Old.Tmp", "old");
  MakeFile("DATA/KEEP.RO", "ro", 0444);
  MakeDir("DATA/SUB");
  struct Case {
    const char* dos_path;
    IoResult expected;
  };
  // The order is part of the test: the first case removes the file, and the second asks for the
  // same name and must find it gone.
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

// rename(2) silently replaces an existing target. The host must refuse that instead, also when the
// names match only without regard to case, as SYSLOG.DBF and syslog.dbf do.
TEST_F(HostFilesTest, RenameNeverReplaces) {
  MakeDir("DATA");
  MakeFile("DATA/A.TMP", "new");
  MakeFile("DATA/syslog.dbf", "winner");
  struct Case {
    const char* from;
    const char* to;
    IoResult expected;
  };
  // The first three cases fail and must leave A.TMP where it is, as the fourth still needs it. The
  // fifth then finds the source gone. The new name keeps the spelling B.Tmp.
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
  // All three take a directory descriptor and a name for each side, as renameat does, so one loop
  // can hold them to the same answers.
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
    MakeFile("from", "made");
    MakeFile("taken", "kept");
    EXPECT_EQ(way.second(d, "from", d, "taken"), kAccessDenied);
    EXPECT_EQ(Content("from"), "made");
    EXPECT_EQ(Content("taken"), "kept");
    // The new name is given as an absolute path, for which the directory descriptor does not
    // count. Source and target may thus be named in different ways.
    EXPECT_EQ(way.second(d, "from", AT_FDCWD, HostPath("free").c_str()),
              kOk);
    // The old name must be gone as well: a link without the removal that follows would leave both.
    EXPECT_EQ(Names(""), (std::set<std::string>{"free", "taken"}));
    EXPECT_EQ(Content("free"), "made");
    EXPECT_EQ(way.second(d, "gone", d, "new"), kFileNotFound);
    // The next way needs "free" to be unused again, or its rename would be refused.
    std::filesystem::remove(HostPath("free"));
    std::filesystem::remove(HostPath("taken"));
  }
}

TEST_F(HostFilesTest, CreateTemporaryMakesAFreshEmptyFileInTheDirectory) {
  MakeDir("DATA");
  std::set<std::string> made;
  // Two spellings of the same directory and two of the drive's root. "C:" means the root here
  // because the working directory lies outside the drive.
  for (const char* directory : {"C:\\DATA\\", "c:/data/", "C:\\", "C:"}) {
    for (int i = 0; i < 20; ++i) {
      Text<79> path;
      Handle handle = kNoHandle;
      ASSERT_EQ(host_.CreateTemporary(directory, &path, &handle), kOk);
      // CreateTemporary has no wrapper in the fixture, so the handle is listed by hand to be
      // closed in TearDown.
      handles_.push_back(handle);
      const std::string text(path.c_str());
      const size_t length = std::strlen(directory);
      // The name has 12 characters: STMP, four hexadecimal digits and .TMP. The directory is put
      // before it exactly as it was given, with its own case and slashes.
      ASSERT_EQ(text.size(), length + 12) << text;
      EXPECT_EQ(text.substr(0, length), directory);
      const std::string name = text.substr(length);
      EXPECT_EQ(name.substr(0, 4), "STMP");
      EXPECT_EQ(name.substr(8), ".TMP");
      EXPECT_EQ(name.substr(4, 4).find_first_not_of("0123456789ABCDEF"),
                std::string::npos)
          << name;
      // "C:\" and "C:" have 3 and 2 characters, the two spellings of DATA 8 each, so the length
      // alone tells where the file must be.
      const std::string where = length > 3 ? "DATA/" : "";
      // insert reports false for a name seen before. Together with the directory it must be new in
      // each of the 80 rounds.
      EXPECT_TRUE(made.insert(where + name).second) << name;
      EXPECT_EQ(Content(where + name), "");
      uint16_t done = 0;
      // Shows that the returned handle is open for writing and belongs to the file of the returned
      // name.
      EXPECT_EQ(host_.Write(handle, "header", 6, &done), kOk);
      EXPECT_EQ(Content(where + name), "header");
    }
  }
  // Two of the four spellings lead to DATA, with 20 files each.
  EXPECT_EQ(Names("DATA").size(), 40u);
}

// The whole file appears under its name at once; while it is written it
// has none, and a taken name is never replaced.
TEST_F(HostFilesTest, CreateWholeNamesTheFileOnlyWhenItIsWhole) {
  MakeDir("DATA");
  const char* failed = nullptr;
  // The call gives no handle: data goes in and a finished file comes out. The last argument can
  // name the step that failed.
  ASSERT_EQ(host_.CreateWhole("C:\\DATA\\LOG.DBF", "header", 6, &failed),
            kOk);
  EXPECT_EQ(Content("DATA/LOG.DBF"), "header");
  // No helper file is left beside the finished one.
  EXPECT_EQ(Names("DATA"), (std::set<std::string>{"LOG.DBF"}));
  EXPECT_EQ(host_.CreateWhole("c:/data/log.dbf", "other!", 6, &failed),
            kFileExists);
  EXPECT_EQ(Content("DATA/LOG.DBF"), "header");
  EXPECT_EQ(host_.CreateWhole("C:\\NONE\\LOG.DBF", "x", 1, &failed),
            kPathNotFound);
  // A taken name and a missing directory are told by the code alone; no step is named for them.
  EXPECT_EQ(failed, nullptr);
  // Past the file-size limit the write fails and no name appears.
  Host& host = host_;
  // The limit is set in a child because it holds for the whole process and, once the hard limit is
  // lowered, an ordinary process cannot raise it again.
  const int code = RunInChild([&host] {
    posix::PrepareProcess();
    // Three of the six bytes fit, so the write comes out short and not empty-handed.
    rlimit limit{3, 3};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 90;
    const char* step = nullptr;
    const IoResult result =
        host.CreateWhole("C:\\DATA\\BIG.DBF", "header", 6, &step);
    // A limit is reported like a full disk, and the step's name tells that it happened while
    // writing.
    return result == kShortWrite && step != nullptr &&
                   std::string(step) == "write"
               ? 0
               : 1;
  });
  EXPECT_EQ(code, 0);
  // The half-written file has left nothing behind, under its own name or another.
  EXPECT_EQ(Names("DATA"), (std::set<std::string>{"LOG.DBF"}));
}

TEST_F(HostFilesTest, CreateTemporaryInTheCurrentDirectory) {
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(dir_);
  Text<79> path;
  Handle handle = kNoHandle;
  // The check waits until the old directory is back, so a failed ASSERT cannot leave the process
  // in the temporary one.
  const IoResult result = host_.CreateTemporary("", &path, &handle);
  std::filesystem::current_path(before);
  ASSERT_EQ(result, kOk);
  handles_.push_back(handle);
  // With an empty directory the path is the bare name, with nothing put before it.
  EXPECT_EQ(Names(""), (std::set<std::string>{path.c_str()}));
}

TEST_F(HostFilesTest, CreateTemporaryNeedsAnExistingDirectoryPrefix) {
  MakeFile("FILE", "");
  // The text must name an existing directory and end in a separator. "C:\FILE" and "C:\DIR" lack
  // the separator, "C:\FILE\" is a file, and NONE and Q: do not exist.
  for (const char* directory :
       {"C:\\NONE\\", "C:\\FILE\\", "C:\\FILE", "Q:\\", "C:\\DIR"}) {
    // Path and handle start with values that look real, so the checks below show that a failure
    // clears both.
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
  // Only the low 16 bits of the number go into the name, as four capital digits: 0x0123ABCD gives
  // ABCD. Numbers that differ only above them give the same name.
  EXPECT_EQ(posix::TemporaryName(0), "STMP0000.TMP");
  EXPECT_EQ(posix::TemporaryName(0x0123ABCDu), "STMPABCD.TMP");
  EXPECT_EQ(posix::TemporaryName(0xFFFFFFFFu), "STMPFFFF.TMP");
  // A bare drive counts as ending in a separator, since a name may follow it directly.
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
  // Starts at 99 so that the 0 below is known to be written by the call.
  size_t stored = 99;
  // ENOSPC is turned into a successful result with too few bytes stored, the way DOS reports a
  // full disk. Callers have to compare the count with what they asked for.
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
  // The child inherits the open file and a copy of the host's table, so the parent's handle works
  // there, and the parent sees the bytes in the file afterwards. The limit itself ends with the
  // child.
  int code = RunInChild([&host, handle] {
    // Without this the second write(2), which starts at the limit, would end the child by SIGXFSZ
    // before it could report.
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{100, 100};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 10;
    std::string bytes(150, 'b');
    uint16_t stored = 0;
    IoResult result = host.Write(handle, bytes.data(), 150, &stored);
    if (result != kOk) return 11;
    // 100 of the 150 bytes fit. The error that stopped the rest must not hide that they were
    // stored.
    return stored == 100 ? 0 : 12;
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(Content("BIG.DAT"), std::string(100, 'b'));
}

// ---- Errors -----------------------------------------------------------------

struct ErrnoCase {
  int error;
  posix::HostOp op;
  IoResult result;
};

// The same error number can mean different things, so the operation is part of the question.
// EACCES is a denied open but, for a lock, a region held by someone else, as POSIX lets fcntl
// answer a conflict with either EACCES or EAGAIN. EIO is a read or a write fault, and EBUSY a
// sharing violation only when opening.
TEST(HostErrors, ErrnoBecomesTheDosCode) {
  using posix::HostOp;
  // The errors that mean a file system cannot lock at all become kInvalidFunction and stay apart
  // from kLockViolation, so a caller need not keep trying a lock that can never be had.
  const std::vector<ErrnoCase> cases = {
      {ENOENT, HostOp::kOpen, kFileNotFound},
      {ENOTDIR, HostOp::kOpen, kPathNotFound},
      {EMFILE, HostOp::kOpen, kTooManyOpenFiles},
      {ENFILE, HostOp::kCreate, kTooManyOpenFiles},
      {EACCES, HostOp::kOpen, kAccessDenied},
      {EPERM, HostOp::kCreate, kAccessDenied},
      {EISDIR, HostOp::kOpen, kAccessDenied},
      {EROFS, HostOp::kCreate, kAccessDenied},
      {EBADF, HostOp::kRead, kInvalidHandle},
      {EEXIST, HostOp::kCreate, kFileExists},
      {EIO, HostOp::kRead, kReadFault},
      {EIO, HostOp::kWrite, kWriteFault},
      {ENOSPC, HostOp::kCreate, kWriteFault},
      {EAGAIN, HostOp::kLock, kLockViolation},
      {EACCES, HostOp::kLock, kLockViolation},
      {EINVAL, HostOp::kLock, kInvalidFunction},
      {ENOTSUP, HostOp::kLock, kInvalidFunction},
      {EOPNOTSUPP, HostOp::kLock, kInvalidFunction},
      {ENOSYS, HostOp::kLock, kInvalidFunction},
      {ENOLCK, HostOp::kLock, kInvalidFunction},
      {EBADF, HostOp::kLock, kInvalidHandle},
      {EBUSY, HostOp::kOpen, kSharingViolation},
      {EBUSY, HostOp::kRead, kGeneralFailure},
  };
  for (const ErrnoCase& c : cases) {
    EXPECT_EQ(posix::DosErrorFromErrno(c.error, c.op), c.result)
        << std::strerror(c.error) << " in op " << static_cast<int>(c.op);
  }
}

// ENOENT does not say which part of a path is missing. When the path is passed along, its parent
// settles it: Data exists, so only the file is missing, while for none/none the directory is
// missing too.
TEST_F(HostFilesTest, MissingEntryIsAFileOrAPathByItsParent) {
  MakeDir("Data");
  const std::string in_data = HostPath("Data/none");
  const std::string in_none = HostPath("none/none");
  EXPECT_EQ(posix::DosErrorFromErrno(ENOENT, posix::HostOp::kOpen,
                                     in_data.c_str()),
            kFileNotFound);
  EXPECT_EQ(posix::DosErrorFromErrno(ENOENT, posix::HostOp::kOpen,
                                     in_none.c_str()),
            kPathNotFound);
}

// ---- Region locks -----------------------------------------------------------

// Holds a lock from outside the host: another open file description of
// this process, or a child process.
int LockFromNewDescription(const std::string& path, short type, off_t start,
                           off_t length, bool ofd) {
  // Gives the descriptor that holds the lock, -1 when the file could not be opened and -2 when the
  // lock was not granted. The caller owns the descriptor, and closing it frees the region.
  int fd = open(path.c_str(), O_RDWR);
  if (fd < 0) return -1;
  // The zeroed fields matter: an open file description lock is refused unless l_pid is 0.
  struct flock request {};
  request.l_type = type;
  request.l_whence = SEEK_SET;
  request.l_start = start;
  request.l_len = length;
  // An OFD lock belongs to this new open file description, so it stands against other descriptions
  // even within one process. A classic lock belongs to the process, which is why tests take that
  // kind in a child.
  if (fcntl(fd, ofd ? F_OFD_SETLK : F_SETLK, &request) != 0) {
    close(fd);
    return -2;
  }
  return fd;
}

// A child process that locks a range and keeps it until Release().
class ChildLock {
 public:
  // Two pipes keep the processes in step: "ready" brings the child's answer and "go" tells it to
  // end. The constructor returns only when the answer is in, so the region is held, or known to be
  // refused, before the test goes on. If a pipe cannot be made, locked() stays false.
  ChildLock(const std::string& path, off_t start, off_t length, bool ofd) {
    int ready[2];
    int go[2];
    if (pipe(ready) != 0 || pipe(go) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(ready[0]);
      // Needed for the end of the wait: with its own copy of the writing end open, the child would
      // never see that the parent closed its one.
      close(go[1]);
      int fd = LockFromNewDescription(path, F_WRLCK, start, length, ofd);
      char answer = fd >= 0 ? 'L' : 'F';
      if (write(ready[1], &answer, 1) != 1) _exit(2);
      char wait_for = 0;
      // Nothing is ever written to this pipe. The read returns 0 when the parent closes go_, and
      // also when the parent dies, so no child stays behind with the lock.
      while (read(go[0], &wait_for, 1) < 0 && errno == EINTR) {
      }
      // The lock is freed by the end of the process, which closes the descriptor.
      _exit(0);
    }
    // If the child ends without an answer, the read below then gets 0 bytes instead of waiting for
    // ever.
    close(ready[1]);
    close(go[0]);
    go_ = go[1];
    char answer = 0;
    locked_ = read(ready[0], &answer, 1) == 1 && answer == 'L';
    close(ready[0]);
  }
  ~ChildLock() { Release(); }

  bool locked() const { return locked_; }

  // May be called again, as the destructor does after a test's own call: pid_ is 0 by then. A fork
  // that failed left -1, which is skipped too.
  void Release() {
    if (pid_ <= 0) return;
    close(go_);
    int status = 0;
    // Waiting for the child is what makes the release certain: only after it has ended is the
    // region known to be free.
    waitpid(pid_, &status, 0);
    pid_ = 0;
  }

 private:
  pid_t pid_ = 0;
  int go_ = -1;
  bool locked_ = false;
};

// A child's lock attempt on the file: true when it was refused.
bool ChildFindsLocked(const std::string& path, off_t start, off_t length) {
  // The attempt is made in another process and through its own open, so neither kind of lock could
  // count as the asker's own. If it succeeds, the lock goes with the child and leaves no trace.
  return RunInChild([&] {
           int fd = LockFromNewDescription(path, F_WRLCK, start, length, true);
           // A file that cannot be opened gives 2 and counts as "not locked", like 0.
           return fd == -2 ? 1 : fd >= 0 ? 0 : 2;
         }) == 1;
}

class HostLocksTest : public HostFilesTest {
 protected:
  void SetUp() override {
    // Comes first, as it sets drive C: on which the file is then made and opened.
    HostFilesTest::SetUp();
    // The ranges used in the tests lie within these 1000 bytes. A longer one would make Foreign's
    // read come up short and fail.
    MakeFile("SYSLOG.DBF", std::string(1000, 'x'));
    path_ = HostPath("SYSLOG.DBF");
    ASSERT_EQ(Open("C:\\SYSLOG.DBF", kBoardMode, &handle_), kOk);
  }

  // Whether a read and a write of the range are refused for another
  // process's lock. Both must agree; a refused transfer moves nothing and
  // leaves the position where it was. The file holds only 'x' bytes, so a
  // write that goes ahead changes nothing.
  bool Foreign(Handle handle, uint32_t offset, uint16_t length) {
    // Moves length bytes at offset through the host twice, first as a read and then as a write.
    // With length 0 the write is a cut at offset, so that one case does change the file.
    std::vector<char> buffer(length, 'x');
    bool refused[2] = {};
    for (int write = 0; write < 2; ++write) {
      uint32_t position = 0;
      // Neither 0 nor a length in use, so a refused transfer has to set the count to 0 itself.
      uint16_t done = 7;
      // Needed in both rounds: a read that goes ahead has moved the position by length.
      EXPECT_EQ(host_.Seek(handle, static_cast<int32_t>(offset),
                           SeekFrom::kStart, &position),
                kOk);
      const IoResult result =
          write ? host_.Write(handle, buffer.data(), length, &done)
                : host_.Read(handle, buffer.data(), length, &done);
      // Only a lock violation counts as refused. Any other error fails the test in the branch
      // below.
      refused[write] = result == kLockViolation;
      if (refused[write]) {
        EXPECT_EQ(done, 0);
        EXPECT_EQ(host_.Seek(handle, 0, SeekFrom::kCurrent, &position), kOk);
        EXPECT_EQ(position, offset);
      } else {
        EXPECT_EQ(result, kOk);
        EXPECT_EQ(done, length);
      }
    }
    EXPECT_EQ(refused[0], refused[1]) << "read and write disagree";
    // The buffer still holds only "x", so a read has brought nothing else, and a refused one has
    // not spoilt it.
    EXPECT_EQ(std::string(buffer.begin(), buffer.end()),
              std::string(length, 'x'));
    return refused[0];
  }

  std::string path_;
  Handle handle_ = kNoHandle;
};

TEST_F(HostLocksTest, LockOfAnotherOpenFileDescriptionIsSeen) {
  int fd = LockFromNewDescription(path_, F_WRLCK, 100, 100, true);
  ASSERT_GE(fd, 0);
  // The foreign lock covers bytes 100 to 199. This range lies inside it; the next, 0 to 100,
  // touches it with its last byte only.
  EXPECT_EQ(host_.LockRegion(handle_, 150, 10), kLockViolation);
  EXPECT_EQ(host_.LockRegion(handle_, 0, 101), kLockViolation);
  // One byte decides at each edge: 199 is the last one locked, and 200 and 99 are the first free
  // ones on either side.
  EXPECT_TRUE(Foreign(handle_, 199, 1));
  // A transfer is refused as a whole when part of it is locked, and the free first 100 bytes are
  // not moved.
  EXPECT_TRUE(Foreign(handle_, 0, 385));
  EXPECT_FALSE(Foreign(handle_, 200, 50));
  EXPECT_FALSE(Foreign(handle_, 0, 100));
  EXPECT_EQ(host_.LockRegion(handle_, 0, 100), kOk);  // adjacent only
  close(fd);  // released
  EXPECT_FALSE(Foreign(handle_, 100, 100));
  // The range refused at the start is granted once the descriptor is closed.
  EXPECT_EQ(host_.LockRegion(handle_, 150, 10), kOk);
}

// The waiting lock waits the real time it is given, however the clocks
// go, then gives up; a lock that goes meanwhile is taken at once.
TEST_F(HostLocksTest, AWaitingLockWaitsItsTimeAndTakesAFreedLock) {
  using Clock = std::chrono::steady_clock;
  int fd = LockFromNewDescription(path_, F_WRLCK, 100, 100, true);
  ASSERT_GE(fd, 0);
  // The steady clock is not moved when the system time is set, so the bounds measure real waiting.
  auto started = Clock::now();
  // The last argument is in milliseconds. After 300 of them the answer is the same code that
  // LockRegion gives at once.
  EXPECT_EQ(host_.LockRegionWaiting(handle_, 150, 10, 300), kLockViolation);
  double waited =
      std::chrono::duration<double>(Clock::now() - started).count();
  EXPECT_GE(waited, 0.3);
  EXPECT_LT(waited, 1.5);
  // The region is freed from a second thread because the first one is held up inside the wait.
  std::thread release([fd] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    close(fd);
  });
  // Taken after the thread has started, so its 200 ms may already be running. That is why the
  // lower bound below is 0.15 s and not 0.2 s.
  started = Clock::now();
  // The limit is 20 s, so an answer in under 2 s can only come from noticing the freed region and
  // not from the wait running out.
  EXPECT_EQ(host_.LockRegionWaiting(handle_, 150, 10, 20000), kOk);
  waited = std::chrono::duration<double>(Clock::now() - started).count();
  // Joined before the checks: a std::thread destroyed while still joinable ends the program.
  release.join();
  EXPECT_GE(waited, 0.15);
  EXPECT_LT(waited, 2.0);
  // Held now by this handle: no second lock of it, waiting or not, and
  // the region unlocks as any other.
  EXPECT_EQ(host_.LockRegionWaiting(handle_, 150, 10, 100), kLockViolation);
  EXPECT_EQ(host_.UnlockRegion(handle_, 150, 10), kOk);
}

// The wait takes no timer: an alarm the process had set before runs on
// untouched, less the time the wait took.
TEST_F(HostLocksTest, AWaitingLockGivesBackTheProcesssAlarm) {
  int fd = LockFromNewDescription(path_, F_WRLCK, 100, 100, true);
  ASSERT_GE(fd, 0);
  // The first pair is the interval and the second the time to go: one alarm in 100 s, not
  // repeated.
  const itimerval alarm_in_100_s{{0, 0}, {100, 0}};
  ASSERT_EQ(setitimer(ITIMER_REAL, &alarm_in_100_s, nullptr), 0);
  EXPECT_EQ(host_.LockRegionWaiting(handle_, 150, 10, 300), kLockViolation);
  itimerval after{};
  const itimerval off{};
  // One call does both jobs: it stops the alarm, which would otherwise end the test program by
  // SIGALRM, and returns what was left of it.
  ASSERT_EQ(setitimer(ITIMER_REAL, &off, &after), 0);
  close(fd);
  // 100 s less the 0.3 s of waiting leaves about 99.7, so 99 whole seconds. An alarm set anew
  // would show 100, and one used up by the wait 0.
  EXPECT_EQ(after.it_value.tv_sec, 99) << after.it_value.tv_usec;
  EXPECT_EQ(after.it_interval.tv_sec, 0);
}

// A signal mask that blocks SIGALRM (one inherited through exec) does
// not make the wait outlast its time.
TEST_F(HostLocksTest, AWaitingLockKeepsItsTimeWithTheAlarmSignalBlocked) {
  using Clock = std::chrono::steady_clock;
  int fd = LockFromNewDescription(path_, F_WRLCK, 100, 100, true);
  ASSERT_GE(fd, 0);
  sigset_t alarm_only;
  sigset_t before;
  sigemptyset(&alarm_only);
  sigaddset(&alarm_only, SIGALRM);
  // The old mask is kept so that the test can put it back. With SIGALRM blocked, a wait that
  // relied on that signal to interrupt it would not end.
  ASSERT_EQ(sigprocmask(SIG_BLOCK, &alarm_only, &before), 0);
  const auto started = Clock::now();
  EXPECT_EQ(host_.LockRegionWaiting(handle_, 150, 10, 300), kLockViolation);
  const double waited =
      std::chrono::duration<double>(Clock::now() - started).count();
  // Restored before the checks, so no outcome of the test leaves the signal blocked for later
  // ones.
  sigprocmask(SIG_SETMASK, &before, nullptr);
  close(fd);
  EXPECT_GE(waited, 0.3);
  EXPECT_LT(waited, 3.0);
}

TEST_F(HostLocksTest, SharedLockOfAnotherDescriptionAlsoConflicts) {
  // A shared lock lets other readers in by POSIX rules. For the host it is a foreign lock like any
  // other: Foreign demands that the read of byte 384, the last one covered, is refused along with
  // the write.
  int fd = LockFromNewDescription(path_, F_RDLCK, 0, 385, true);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(host_.LockRegion(handle_, 0, 385), kLockViolation);
  EXPECT_TRUE(Foreign(handle_, 384, 1));
  close(fd);
}

TEST_F(HostLocksTest, LockOfAChildProcessIsSeenUntilReleased) {
  // Both kinds of lock must be noticed, since other programs may use either. The classic one needs
  // a real second process.
  for (bool ofd : {true, false}) {
    SCOPED_TRACE(ofd ? "OFD lock" : "classic POSIX lock");
    ChildLock child(path_, 10, 10, ofd);
    ASSERT_TRUE(child.locked());
    EXPECT_EQ(host_.LockRegion(handle_, 15, 1), kLockViolation);
    // The child holds bytes 10 to 19. The range 0 to 10 shares one byte with it, and 20 to 29
    // begins right behind it.
    EXPECT_TRUE(Foreign(handle_, 0, 11));
    EXPECT_FALSE(Foreign(handle_, 20, 10));
    // Returns only after the child has ended, so the next line needs no waiting.
    child.Release();
    EXPECT_FALSE(Foreign(handle_, 0, 100));
    ASSERT_EQ(host_.LockRegion(handle_, 15, 1), kOk);
    // Leaves the region free for the second round, whose child could not lock it otherwise.
    ASSERT_EQ(host_.UnlockRegion(handle_, 15, 1), kOk);
  }
}

TEST_F(HostLocksTest, HostLockKeepsOthersOut) {
  // Here the host is the holder and the others ask. Bytes 0 to 384 are locked, so 384 is refused
  // to a child and 385 is granted.
  ASSERT_EQ(host_.LockRegion(handle_, 0, 385), kOk);
  EXPECT_TRUE(ChildFindsLocked(path_, 384, 1));
  EXPECT_FALSE(ChildFindsLocked(path_, 385, 10));
  ASSERT_EQ(host_.UnlockRegion(handle_, 0, 385), kOk);
  // The unlock must reach the system and not only the host's own record.
  EXPECT_FALSE(ChildFindsLocked(path_, 0, 385));
}

TEST_F(HostLocksTest, OwnLocksAreNeverForeign) {
  Handle other = kNoHandle;
  // Another spelling opens the same file, so the host must know its locks by the file and not by
  // the name or the handle.
  ASSERT_EQ(Open("c:\\syslog.dbf", kBoardMode, &other), kOk);
  ASSERT_EQ(host_.LockRegion(handle_, 0, 10), kOk);
  ASSERT_EQ(host_.LockRegion(other, 20, 10), kOk);
  // The range covers both locks, 0 to 9 of this handle and 20 to 29 of the other. Neither keeps
  // this process's transfers out, although each belongs to only one of the handles.
  EXPECT_FALSE(Foreign(handle_, 0, 100));
  EXPECT_FALSE(Foreign(other, 0, 100));
  EXPECT_FALSE(Foreign(other, 5, 1));
  // Overlapping own locks are refused, through either handle.
  EXPECT_EQ(host_.LockRegion(handle_, 5, 1), kLockViolation);
  // Locking is stricter than reading and writing: a region already locked within this process is
  // refused even to the handle that holds it.
  EXPECT_EQ(host_.LockRegion(other, 5, 1), kLockViolation);
  // Bytes 25 to 34 overlap the other handle's region only in part, which is enough.
  EXPECT_EQ(host_.LockRegion(handle_, 25, 10), kLockViolation);
  // A foreign lock in the gap between them is still seen.
  int fd = LockFromNewDescription(path_, F_WRLCK, 12, 3, true);
  // The foreign lock covers 12 to 14, between the two own ones. A search that stopped at the first
  // own lock would miss it.
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(Foreign(handle_, 0, 100));
  EXPECT_TRUE(Foreign(other, 0, 100));
  // Up to byte 11 and from byte 15 on the way is free. The second range also runs across the other
  // handle's own region, which still does not count.
  EXPECT_FALSE(Foreign(handle_, 0, 12));
  EXPECT_FALSE(Foreign(handle_, 15, 15));
  close(fd);
  EXPECT_FALSE(Foreign(handle_, 0, 100));
}

TEST_F(HostLocksTest, ClosingAnotherHandleKeepsTheLock) {
  // Classic POSIX locks have a trap: closing any descriptor of a file drops all of the process's
  // locks on it. This test demands that the first handle's lock outlives the close of the second.
  Handle other = kNoHandle;
  ASSERT_EQ(Open("C:\\SYSLOG.DBF", kBoardMode, &other), kOk);
  ASSERT_EQ(host_.LockRegion(handle_, 0, 10), kOk);
  ASSERT_EQ(host_.LockRegion(other, 50, 10), kOk);
  // Closes a handle that still holds a lock, so its region, and only its region, must be freed
  // with it.
  CloseHandle(other);
  EXPECT_TRUE(ChildFindsLocked(path_, 0, 10));
  EXPECT_FALSE(ChildFindsLocked(path_, 50, 10));  // the closed one's lock
  EXPECT_FALSE(Foreign(handle_, 0, 100));
  // The closed handle's lock is forgotten: its range is free again.
  EXPECT_EQ(host_.LockRegion(handle_, 50, 10), kOk);
  // Both regions can be unlocked one by one: the neighbour's close has not disturbed the record of
  // the first.
  EXPECT_EQ(host_.UnlockRegion(handle_, 0, 10), kOk);
  EXPECT_EQ(host_.UnlockRegion(handle_, 50, 10), kOk);
  EXPECT_FALSE(ChildFindsLocked(path_, 0, 100));
}

TEST_F(HostLocksTest, UnlockOnlyExactlyWhatThisHandleLocked) {
  Handle other = kNoHandle;
  ASSERT_EQ(Open("C:\\SYSLOG.DBF", kBoardMode, &other), kOk);
  // The lock covers 100 to 149. An unlock must name the same start, the same length and the same
  // handle; a part, a larger range or another handle is refused with kLockViolation and frees
  // nothing.
  ASSERT_EQ(host_.LockRegion(handle_, 100, 50), kOk);
  EXPECT_EQ(host_.UnlockRegion(handle_, 0, 10), kLockViolation);
  EXPECT_EQ(host_.UnlockRegion(handle_, 100, 10), kLockViolation);
  EXPECT_EQ(host_.UnlockRegion(handle_, 100, 60), kLockViolation);
  EXPECT_EQ(host_.UnlockRegion(other, 100, 50), kLockViolation);
  EXPECT_TRUE(ChildFindsLocked(path_, 100, 50));
  EXPECT_EQ(host_.UnlockRegion(handle_, 100, 50), kOk);
  // A second unlock finds no such lock. The caller gets an error and not a silent success.
  EXPECT_EQ(host_.UnlockRegion(handle_, 100, 50), kLockViolation);
  EXPECT_FALSE(ChildFindsLocked(path_, 100, 50));
  EXPECT_EQ(host_.LockRegion(other, 100, 50), kOk);
}

TEST_F(HostLocksTest, EmptyRangeLocksNothing) {
  // For fcntl a length of 0 means "to the end of the file". Passed on as it is, this would lock
  // everything from byte 10 on, so the host has to treat the empty range on its own.
  EXPECT_EQ(host_.LockRegion(handle_, 10, 0), kOk);
  // Covers the whole file, to show that nothing at all was locked.
  EXPECT_FALSE(ChildFindsLocked(path_, 0, 1000));
  EXPECT_EQ(host_.UnlockRegion(handle_, 10, 0), kOk);
  int fd = LockFromNewDescription(path_, F_WRLCK, 0, 100, true);
  ASSERT_GE(fd, 0);
  // Position 10 lies within the foreign lock on 0 to 99, yet neither empty transfer is refused.
  // The write half of Foreign already cuts the file to 10 bytes here.
  EXPECT_FALSE(Foreign(handle_, 10, 0));
  // A write of 0 bytes, the cut, is never refused for a lock.
  uint32_t position = 0;
  uint16_t done = 0;
  ASSERT_EQ(host_.Seek(handle_, 10, SeekFrom::kStart, &position), kOk);
  EXPECT_EQ(host_.Write(handle_, "", 0, &done), kOk);
  // The cut took effect in spite of the lock, which covers the bytes from 10 on as well.
  EXPECT_EQ(Content("SYSLOG.DBF"), std::string(10, 'x'));
  close(fd);
}

TEST_F(HostLocksTest, ClosedHandleLockIsGoneForOthers) {
  // The lock is never unlocked: closing the handle has to do it, for other processes and for the
  // next handle of this one.
  ASSERT_EQ(host_.LockRegion(handle_, 0, 10), kOk);
  CloseHandle(handle_);
  EXPECT_FALSE(ChildFindsLocked(path_, 0, 10));
  Handle again = kNoHandle;
  ASSERT_EQ(Open("C:\\SYSLOG.DBF", kBoardMode, &again), kOk);
  EXPECT_EQ(host_.LockRegion(again, 0, 10), kOk);
}

TEST_F(HostLocksTest, ReadOnlyHandleLocksToo) {
  // fcntl grants a write lock only on a descriptor open for writing, so a handle opened for
  // reading is a case of its own for LockRegion.
  Handle reader = kNoHandle;
  ASSERT_EQ(Open("C:\\SYSLOG.DBF", kReadDenyNone, &reader), kOk);
  ASSERT_EQ(host_.LockRegion(reader, 0, 10), kOk);
  // The child asks for an exclusive lock, which is refused whether the host holds a shared or an
  // exclusive one.
  EXPECT_TRUE(ChildFindsLocked(path_, 0, 10));
  // The lock taken through the reader counts as the process's own for the writing handle.
  EXPECT_FALSE(Foreign(handle_, 0, 10));
  EXPECT_EQ(host_.UnlockRegion(reader, 0, 10), kOk);
  EXPECT_FALSE(ChildFindsLocked(path_, 0, 10));
}

// ---- Clocks -----------------------------------------------------------------

TEST(HostClock, SetDateAcceptsRealDatesAndNeverMovesTheClock) {
  struct DateCase {
    DosDate date;
    uint8_t answer;
  };
  // Good dates come first, then bad ones: each field is tried below and above its range, and days
  // are checked against the month and the leap year. Month 0 and day 0 must be refused too, as
  // both fields are unsigned and could pass a check of the upper end alone.
  const std::vector<DateCase> cases = {
      {{1980, 1, 1}, 0x00},   {{2099, 12, 31}, 0x00},
      {{2000, 2, 29}, 0x00},  {{2024, 2, 29}, 0x00},
      {{2023, 4, 30}, 0x00},  {{1979, 12, 31}, 0xFF},
      {{2100, 1, 1}, 0xFF},   {{2023, 2, 29}, 0xFF},
      {{2023, 4, 31}, 0xFF},  {{2023, 0, 10}, 0xFF},
      {{2023, 13, 1}, 0xFF},  {{2023, 1, 0}, 0xFF},
      {{2023, 1, 32}, 0xFF},  {{0x4445, 0x53, 0x51}, 0xFF},
  };
  Host& host = NativeHost();
  // Taken before the first SetDate, so a call that did set the clock would show as a difference at
  // the end.
  const DosDate before = host.GetDate();
  for (const DateCase& c : cases) {
    EXPECT_EQ(Services().SetDate(c.date), c.answer)
        << c.date.Year << "-" << int{c.date.Month} << "-" << int{c.date.Day};
  }
  const DosDate after = host.GetDate();
  EXPECT_GE(after.Year, 2020);
  // The host's date is untouched (allowing for a midnight in between).
  const bool same = after.Year == before.Year &&
                    after.Month == before.Month && after.Day == before.Day;
  // Any change other than to a 1st passes, as does a 1st that follows a day from 28 on: a month
  // may end at 28, 29, 30 or 31.
  EXPECT_TRUE(same || after.Day != 1 || before.Day >= 28);
}

TEST(HostClock, ReadingsFollowTheLocalClock) {
  Host& host = NativeHost();
  // The test reads the C library's clock first and compares the host's answers with it. The host
  // reads afresh on each call, so the readings are not of one instant.
  const time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  const DosDate date = host.GetDate();
  const DosTime time_of_day = host.GetTime();
  const uint32_t ticks = Services().ReadTickCounter();
  const BiosClock bios = Services().ReadBiosClock();
  // Skips the last minute of the day, so that a date read before midnight is not compared with a
  // time read after it.
  if (local.tm_hour == 23 && local.tm_min == 59) {
    GTEST_SKIP() << "too close to midnight to compare readings";
  }
  EXPECT_EQ(date.Year, local.tm_year + 1900);
  EXPECT_EQ(date.Month, local.tm_mon + 1);
  EXPECT_EQ(date.Day, local.tm_mday);
  EXPECT_EQ(time_of_day.Hour, local.tm_hour);
  EXPECT_LT(time_of_day.Hundredths, 100);
  // BiosTicksAt turns the time of day into BIOS ticks, of which there are about 18.2 in a second.
  // An allowance of 20 is therefore a little over one second.
  const uint32_t expected = BiosTicksAt(
      time_of_day.Hour, time_of_day.Minute, time_of_day.Second,
      long{time_of_day.Hundredths} * 10000);
  EXPECT_GE(ticks, expected);
  EXPECT_LE(ticks, expected + 20);  // a second at most between readings
  // The BIOS clock is read after the tick counter and counts in the same unit, so it may only be
  // equal or ahead.
  EXPECT_GE(bios.Ticks, ticks);
  EXPECT_LE(bios.Ticks, ticks + 20);
}

TEST(HostClock, PausesSleepWithoutSpinning) {
  using Clock = std::chrono::steady_clock;
  const auto wall_start = Clock::now();
  // clock() measures processor time used by the process. Set against the steady clock, it tells
  // sleeping from spinning.
  const clock_t cpu_start = clock();
  for (int i = 0; i < 10; ++i) Services().PauseBriefly();
  for (int i = 0; i < 10; ++i) Services().DosIdle();
  const auto wall = Clock::now() - wall_start;
  const double cpu = double(clock() - cpu_start) / CLOCKS_PER_SEC;
  // Only the sum for both kinds of pause is checked, so a single short one does not fail the test.
  EXPECT_GE(wall, std::chrono::milliseconds(60));
  EXPECT_LT(cpu, 0.03);
}

// Fixes the answers that programs get when they ask what they run under. They are constants of the
// host, not readings of the machine, so the test may compare them exactly.
TEST(HostProbes, NoMultitaskerAndDos500) {
  Host& host = NativeHost();
  EXPECT_EQ(Services().DesqViewProbe(), 0xFF);
  EXPECT_EQ(Services().WindowsEnhancedProbe(), 0x00);
  EXPECT_EQ(Services().WindowsStandardProbe(), 0x4680);
  EXPECT_EQ(Services().DoubleDosProbe(), 0x00);
  EXPECT_EQ(Services().MultiplexRelease(), 0x80);
  const DosVersionNumber version = host.GetDosVersion();
  EXPECT_EQ(version.Major, 5);
  EXPECT_EQ(version.Minor, 0);
  // This is also the attribute for which SetTextAttribute sends the plain reset instead of a
  // colour.
  EXPECT_EQ(Services().StartupTextAttribute(), 0x07);
}

// ---- Console ----------------------------------------------------------------

TEST(HostConsole, ColourOnlyOnATerminalWithoutNoColorOrDumbTerm) {
  struct ColourCase {
    bool terminal;
    bool no_color;
    const char* term;
    bool colour;
  };
  // The first four cases allow colour and the last four forbid it, for one reason each except the
  // last. A null TERM is tried because getenv gives that for an unset variable.
  const std::vector<ColourCase> cases = {
      {true, false, "xterm", true},   {true, false, nullptr, true},
      {true, false, "", true},        {true, false, "dumber", true},
      {true, true, "xterm", false},   {true, false, "dumb", false},
      {false, false, "xterm", false}, {false, true, "dumb", false},
  };
  for (const ColourCase& c : cases) {
    EXPECT_EQ(posix::ColourWanted(c.terminal, c.no_color, c.term), c.colour)
        << c.terminal << " " << c.no_color << " "
        << (c.term != nullptr ? c.term : "(unset)");
  }
}

TEST(HostConsole, PcAttributesBecomeAnsiColours) {
  struct ColourCase {
    uint8_t attribute;
    const char* sequence;
  };
  // Each sequence starts with 0, which clears what an earlier one set, so colours do not add up.
  // 0x74 is red (4) on light grey (7) and gives 31 and 47; 0x8C is treated as 0x0C, as its top bit
  // is dropped.
  const std::vector<ColourCase> cases = {
      {0x00, "\x1b[0;30m"}, {0x01, "\x1b[0;34m"}, {0x02, "\x1b[0;32m"},
      {0x03, "\x1b[0;36m"}, {0x04, "\x1b[0;31m"}, {0x05, "\x1b[0;35m"},
      {0x06, "\x1b[0;33m"}, {0x0F, "\x1b[0;97m"}, {0x09, "\x1b[0;94m"},
      {0x0E, "\x1b[0;93m"}, {0x1F, "\x1b[0;97;44m"},
      {0x8C, "\x1b[0;91m"},  // blink is ignored
      {0x74, "\x1b[0;31;47m"},
  };
  for (const ColourCase& c : cases) {
    // Compared in the test process itself, as the function only builds the text and writes
    // nothing.
    EXPECT_EQ(posix::AnsiSequenceFor(c.attribute), c.sequence)
        << int{c.attribute};
  }
}

// Runs body in a child whose standard output is fd, and gives back what
// the child wrote there and its exit code.
struct ChildOutput {
  std::string text;
  // The exit code, or -1 after a signal.
  int code;
};

// Takes over both ends: they are closed here in parent and child, and the caller must not use them
// again. It serves a pipe and a pseudo-terminal alike.
ChildOutput RunWithStdout(int write_end, int read_end,
                          const std::function<void()>& body) {
  pid_t pid = fork();
  if (pid == 0) {
    close(read_end);
    // After dup2 descriptor 1 is a second copy, so the original is closed. Left open it would do
    // no good to body.
    dup2(write_end, STDOUT_FILENO);
    close(write_end);
    body();
    // A body that comes back has not ended the process as it should, and 100 differs from the 3
    // that the tests expect.
    _exit(100);
  }
  // ReadAll ends only when no writing copy is left, so the parent gives up its own first. The
  // child is collected after the reading, as it may need a reader before it can finish.
  close(write_end);
  ChildOutput output{ReadAll(read_end), -1};
  close(read_end);
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) output.code = WEXITSTATUS(status);
  return output;
}

// The script shared by the three tests of colour. It never returns, so it must run in a child.
void WriteColouredLine() {
  Services().SetTextAttribute(0x0C);
  Services().ConsoleWrite("Hi", 2);
  Services().SetTextAttribute(0x07);
  Services().ConsoleWrite("/", 1);
  Services().SetTextAttribute(0x0A);
  Services().ConsoleWrite("ok", 2);
  Services().Terminate(3);
}

TEST(HostConsole, PipeGetsTextWithoutEscapes) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  // NO_COLOR is removed so that the pipe is the only reason left for plain text.
  ChildOutput output = RunWithStdout(ends[1], ends[0], [] {
    unsetenv("NO_COLOR");
    WriteColouredLine();
  });
  // The text is complete although nothing flushes it at the end: ConsoleWrite writes straight to
  // the descriptor, and Terminate leaves by _exit.
  EXPECT_EQ(output.text, "Hi/ok");
  EXPECT_EQ(output.code, 3);
}

// Opens a pseudo-terminal: its controller end and the terminal end.
bool OpenTerminal(int* controller, int* terminal) {
  *controller = posix_openpt(O_RDWR | O_NOCTTY);
  // O_NOCTTY keeps the new terminal from becoming the controlling terminal of the test program.
  // False from here on makes the tests skip, as some environments offer no pseudo-terminals.
  if (*controller < 0) return false;
  if (grantpt(*controller) != 0 || unlockpt(*controller) != 0) return false;
  // Points to storage of the C library that a later call may overwrite, so it is used at once.
  const char* name = ptsname(*controller);
  if (name == nullptr) return false;
  *terminal = open(name, O_RDWR | O_NOCTTY);
  return *terminal >= 0;
}

TEST(HostConsole, TerminalGetsColoursAndEndsReset) {
  int controller = -1;
  int terminal = -1;
  if (!OpenTerminal(&controller, &terminal)) {
    GTEST_SKIP() << "no pseudo-terminal available";
  }
  ChildOutput output = RunWithStdout(terminal, controller, [] {
    unsetenv("NO_COLOR");
    WriteColouredLine();
  });
  // In order: bright red for 0x0C, "Hi", the reset for 0x07, "/", bright green for 0x0A, "ok", and
  // the reset that Terminate sends because a colour is in effect. Without that last one the user's
  // shell would go on in green.
  EXPECT_EQ(output.text,
            "\x1b[0;91mHi\x1b[0m/\x1b[0;92mok\x1b[0m");
  EXPECT_EQ(output.code, 3);
}

TEST(HostConsole, NoColorKeepsATerminalPlain) {
  int controller = -1;
  int terminal = -1;
  if (!OpenTerminal(&controller, &terminal)) {
    GTEST_SKIP() << "no pseudo-terminal available";
  }
  ChildOutput output = RunWithStdout(terminal, controller, [] {
    // Set in the child only, so the test program's environment is not changed. The terminal is
    // real here, which leaves this variable as the reason for plain text.
    setenv("NO_COLOR", "1", 1);
    WriteColouredLine();
  });
  EXPECT_EQ(output.text, "Hi/ok");
  EXPECT_EQ(output.code, 3);
}

TEST(HostConsole, FailedOutputIsADosCode) {
  const int code = RunInChild([] {
    // 90 stands for a failed preparation, so it cannot be mistaken for an answer of the host.
    int full = open("/dev/full", O_WRONLY);
    if (full < 0) return 90;
    dup2(full, STDOUT_FILENO);
    // The DOS code itself is the child's exit code; it fits into 8 bits.
    return int{Services().ConsoleWrite("text", 4)};
  });
  EXPECT_EQ(code, kShortWrite);
  // A pipe whose reader has gone: the same short write, and the process
  // lives on to report it.
  const int broken = RunInChild([] {
    int ends[2];
    if (pipe(ends) != 0) return 90;
    // With the only reading end closed, a write to the pipe fails with EPIPE, and SIGPIPE is
    // raised with it.
    close(ends[0]);
    dup2(ends[1], STDOUT_FILENO);
    posix::PrepareProcess();
    return int{Services().ConsoleWrite("text", 4)};
  });
  EXPECT_EQ(broken, kShortWrite);
  const int closed = RunInChild([] {
    // Unlike a full disk this is an error of its own: the write fails with EBADF, which becomes
    // kInvalidHandle.
    close(STDOUT_FILENO);
    return int{Services().ConsoleWrite("text", 4)};
  });
  EXPECT_EQ(closed, kInvalidHandle);
}

// Closed standard descriptors come back on /dev/null, so a file opened
// afterwards never becomes the console; open ones are left alone.
TEST(HostProcess, ClosedStandardHandlesAreOpenedOnDevNull) {
  const int code = RunInChild([] {
    // All three are closed, so the opens in OpenStandardHandles have to fill 0, 1 and 2.
    close(STDIN_FILENO);
    close(STDOUT_FILENO);
    close(STDERR_FILENO);
    posix::OpenStandardHandles();
    struct stat null_info;
    if (stat("/dev/null", &null_info) != 0) return 90;
    for (int fd = 0; fd <= 2; ++fd) {
      struct stat info;
      if (fstat(fd, &info) != 0) return 10 + fd;
      // Device numbers are compared because the name of an open descriptor is not at hand.
      if (info.st_rdev != null_info.st_rdev) return 20 + fd;
      const int access = fcntl(fd, F_GETFL) & O_ACCMODE;
      // Input must be open for reading and the two outputs for writing. The codes from 30 on keep
      // this check apart from the two before it.
      if (access != (fd == 0 ? O_RDONLY : O_WRONLY)) return 30 + fd;
    }
    char name[] = "/tmp/host_std_test.XXXXXX";
    // Gets the lowest free number. Had one of the three stayed closed, the file would sit there
    // and receive the console's text.
    int file = mkstemp(name);
    // The name goes at once, and the file itself disappears when the child ends.
    unlink(name);
    return file > 2 ? 0 : 40;
  });
  EXPECT_EQ(code, 0);
  const int untouched = RunInChild([] {
    int ends[2];
    if (pipe(ends) != 0) return 90;
    // Standard output is a pipe before the call and must still be one afterwards, or redirected
    // output would vanish into /dev/null.
    dup2(ends[1], STDOUT_FILENO);
    posix::OpenStandardHandles();
    struct stat info;
    fstat(STDOUT_FILENO, &info);
    return S_ISFIFO(info.st_mode) ? 0 : 1;
  });
  EXPECT_EQ(untouched, 0);
}

// Should a standard descriptor be closed after the start all the same, a
// file the host opens still never takes its number.
TEST_F(HostFilesTest, AFileNeverTakesAStandardDescriptor) {
  MakeFile("A.TXT", "abc");
  const std::string path = HostPath("A.TXT");
  const int code = RunInChild([&] {
    // Leaves 0 and 1 free, which are the numbers that a plain open would hand out first.
    close(STDIN_FILENO);
    close(STDOUT_FILENO);
    Handle handle = kNoHandle;
    if (host_.Open(path.c_str(), kReadDenyNone, &handle) != kOk) return 1;
    // F_GETFD fails on a closed descriptor, so -1 is the wanted answer here.
    if (fcntl(STDIN_FILENO, F_GETFD) != -1) return 2;
    if (fcntl(STDOUT_FILENO, F_GETFD) != -1) return 3;
    // One byte more than is read, so the text stays terminated for the comparison.
    char text[4] = {};
    uint16_t got = 0;
    if (host_.Read(handle, text, 3, &got) != kOk || got != 3) return 4;
    return std::string(text) == "abc" ? 0 : 5;
  });
  EXPECT_EQ(code, 0);
}

// ---- Files that are not opened ---------------------------------------------

struct RefusedCase {
  const char* name;
  // Makes C:\X (and what it needs) in the directory; false on failure.
  std::function<bool(const std::string& dir)> make;
  // One answer for both modes: the child tries reading alone and then reading and writing.
  IoResult open;    // Open for reading and for reading and writing
  IoResult create;  // Create over it
};

// lchown changes the owner of the link itself and not of its target, and a group of -1 leaves the
// group alone. Giving a link to another user needs root.
bool LinkOf(const std::string& target, const std::string& link,
            uid_t owner) {
  return symlink(target.c_str(), link.c_str()) == 0 &&
         lchown(link.c_str(), owner, static_cast<gid_t>(-1)) == 0;
}

// Any id other than root's own would do, as the tests that use it run as root.
constexpr uid_t kNobody = 65534;

// Only a regular file within 4 GiB opens, and no open ever waits; a
// symbolic link is followed only when it is this user's or root's, even
// in a directory of the link's owner (a node run by root in another
// user's board); a file with a second name is opened only in a directory
// that no other user may write. The refused file is left as it was.
TEST_F(HostFilesTest, OnlyRegularFilesBehindFollowableLinksOpen) {
  // Root is needed only to make the files of the other user, but the whole table is skipped
  // without it.
  if (geteuid() != 0) GTEST_SKIP() << "links of another user need root";
  const std::vector<RefusedCase> cases = {
      {"FIFO", [](const std::string& d) {
         // Opening a FIFO that nobody writes to waits by default. The host has to find out what it
         // is without getting stuck.
         return mkfifo((d + "/X").c_str(), 0666) == 0;
       }, kAccessDenied, kAccessDenied},
      {"OwnLinkToDevNull", [](const std::string& d) {
         // Following the link is allowed here; the refusal is for the device at its end.
         return LinkOf("/dev/null", d + "/X", geteuid());
       }, kAccessDenied, kAccessDenied},
      {"OwnLinkToAFile", [](const std::string& d) {
         return test_support::WriteText(d + "/T", "") &&
                LinkOf(d + "/T", d + "/X", geteuid());
       }, kOk, kOk},
      {"OtherUsersLink", [](const std::string& d) {
         // The target is an ordinary file that would open under its own name. Only the owner of
         // the link makes the difference.
         return test_support::WriteText(d + "/T", "") &&
                LinkOf("T", d + "/X", kNobody);
       }, kAccessDenied, kAccessDenied},
      {"OtherUsersLinkInTheirDirectory", [](const std::string& d) {
         // The first link is this user's and is followed. It leads to a second one, of another
         // user, so the check has to be made at each link and not just at the first.
         return mkdir((d + "/N").c_str(), 0777) == 0 &&
                chown((d + "/N").c_str(), kNobody, 0) == 0 &&
                test_support::WriteText(d + "/N/T", "") &&
                LinkOf("T", d + "/N/L", kNobody) &&
                LinkOf("N/L", d + "/X", geteuid());
       }, kAccessDenied, kAccessDenied},
      {"DirectoryOwnersLinkInTheBoardDirectory", [](const std::string& d) {
         // The link and its directory have the same owner, which does not help: that owner is
         // neither this user nor root.
         return chown(d.c_str(), kNobody, 0) == 0 &&
                test_support::WriteText(d + "/T", "") &&
                LinkOf("T", d + "/X", kNobody);
       }, kAccessDenied, kAccessDenied},
      {"OwnLinkThroughOwnLinks", [](const std::string& d) {
         // X leads over M to the directory N and there over L to T. A chain is no obstacle as long
         // as each link in it passes.
         return mkdir((d + "/N").c_str(), 0755) == 0 &&
                test_support::WriteText(d + "/N/T", "") &&
                LinkOf("T", d + "/N/L", geteuid()) &&
                LinkOf("N", d + "/M", geteuid()) &&
                LinkOf("M/L", d + "/X", geteuid());
       }, kOk, kOk},
      {"HardLinkInADirectoryOthersMayWrite", [](const std::string& d) {
         // With mode 0777 another user could have put the second name there, so the file is
         // refused although its content and owner are fine.
         return chmod(d.c_str(), 0777) == 0 &&
                test_support::WriteText(d + "/T", "") &&
                link((d + "/T").c_str(), (d + "/X").c_str()) == 0;
       }, kAccessDenied, kAccessDenied},
      {"HardLinkInADirectoryOfAnotherUser", [](const std::string& d) {
         // The mode is 0755, but the owner is another user and may write by that. Looking at the
         // group and other bits alone would not be enough.
         return chown(d.c_str(), kNobody, 0) == 0 &&
                test_support::WriteText(d + "/T", "") &&
                link((d + "/T").c_str(), (d + "/X").c_str()) == 0;
       }, kAccessDenied, kAccessDenied},
      {"HardLinkInOwnDirectory", [](const std::string& d) {
         return test_support::WriteText(d + "/T", "") &&
                link((d + "/T").c_str(), (d + "/X").c_str()) == 0;
       }, kOk, kOk},
      {"OtherUsersLinkToADirectoryOnTheWay", [](const std::string& d) {
         // The link in question is a directory in the middle of the path, not the last name.
         return mkdir((d + "/N").c_str(), 0755) == 0 &&
                test_support::WriteText(d + "/N/T", "") &&
                LinkOf("N", d + "/L", kNobody) &&
                LinkOf("L/T", d + "/X", geteuid());
       }, kAccessDenied, kAccessDenied},
      {"FourGiB", [](const std::string& d) {
         // 0x100000000 is one more than 32 bits can hold. truncate makes a file of that size
         // without using the disk space.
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
    // Cases change the mode and the owner of the directory itself, so it is removed and made again
    // instead of only being emptied.
    std::filesystem::remove_all(dir_);
    ASSERT_EQ(mkdir(dir_.c_str(), 0755), 0);
    ASSERT_TRUE(c.make(dir_));
    struct stat before;
    // lstat looks at X itself, so for a link it is the link that is compared later.
    ASSERT_EQ(lstat(HostPath("X").c_str(), &before), 0);
    Host& host = host_;
    // In a child with an alarm: an open that waits shows as a signal.
    const int code = RunInChild([&host, &c] {
      // SIGALRM ends a child that hangs, and RunInChild then gives -1, where a finished one gives
      // 0 or the number of its failed step.
      alarm(5);
      for (uint8_t mode : {kReadDenyNone, kBoardMode}) {
        Handle handle = kNoHandle;
        const IoResult result = host.Open("C:\\X", mode, &handle);
        // Adding the mode tells the two opens apart in the exit code.
        if (result != c.open) return 10 + int{mode};
        if (result == kOk) host.Close(handle);
      }
      Handle handle = kNoHandle;
      // Comes after the opens because a create that succeeds empties the file.
      const IoResult created = host.Create("C:\\X", &handle);
      if (created != c.create) return 20;
      return 0;
    });
    EXPECT_EQ(code, 0);
    if (c.create != kOk) {
      struct stat after;
      ASSERT_EQ(lstat(HostPath("X").c_str(), &after), 0);
      // Same size and same inode: the refused create has neither cut the file nor put a new one in
      // its place. An allowed create is left out, as it does cut.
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
  // The file was small when it was opened, so the check made at the open cannot catch this.
  // 0x140000000 is 5 GiB; its low 32 bits alone would read as 1 GiB, a size that looks quite
  // plausible.
  ASSERT_EQ(truncate(HostPath("G.DAT").c_str(), 0x140000000LL), 0);
  uint32_t value = 7;
  EXPECT_EQ(host_.Size(handle, &value), kAccessDenied);
  EXPECT_EQ(host_.Seek(handle, 0, SeekFrom::kEnd, &value), kAccessDenied);
  // From the start no size is needed, and the largest 32-bit offset can still be reached.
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
    // The default action is set first, so a pass shows that PrepareProcess itself keeps the signal
    // from ending the process and not something inherited.
    signal(SIGXFSZ, SIG_DFL);
    posix::PrepareProcess();
    rlimit limit{10, 10};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 90;
    uint16_t stored = 0;
    // Ten of the sixteen bytes fit below the limit, and the call still gives kOk.
    if (host.Write(handle, "0123456789abcdef", 16, &stored) != kOk) return 1;
    if (stored != 10) return 2;
    // Now the file stands exactly at the limit and not one byte fits. The answer has the same
    // form, success with a count of 0.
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
  // The third text is built with its length, 6, because of the zero byte in it. C2 9B is
  // well-formed UTF-8 but encodes a control character that begins a terminal sequence, so it is
  // escaped all the same; its literal is split because "1" would be read as another hexadecimal
  // digit. A backslash is not doubled, so the shown text cannot be turned back without doubt.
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

TEST(HostConsole, CtrlBreakIsTakenOnce) {
  const int code = RunInChild([] {
    Services().EnableBreakCheck();
    // No break may be pending before the signal, or the next check would prove nothing.
    if (Services().TakeBreak()) return 1;
    raise(SIGINT);  // the handler only notes it
    // raise returns only after the handler has run in this thread, so the flag is set by now.
    // Taking it clears it, and the next call finds none.
    if (!Services().TakeBreak()) return 2;
    if (Services().TakeBreak()) return 3;
    return 0;
  });
  EXPECT_EQ(code, 0);
}

}  // namespace
}  // namespace platform
