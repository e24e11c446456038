// Tests of the POSIX host's walk of DOS paths: drives, separators and
// case, a drive's current directory, "." and "..", names cut as DOS
// cuts them, and the names the sysop typed on the command line.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "platform/posix/host_posix_fixture.h"
#include "testing/fixtures/test_files.h"

namespace platform {
namespace {

struct PathCase {
  const char* dos_path;  // "@" stands for the temporary directory
  IoResult result;
  const char* content;  // of the file opened
};

TEST_F(HostFilesTest, ResolvesDrivesSeparatorsAndCase) {
  MakeDir("Board");
  MakeDir("Board/Data");
  MakeFile("Board/Data/Config.SL2", "config");
  MakeFile("Board/Data/NODES.SL2", "upper");
  MakeFile("Board/Data/nodes.sl2", "lower");
  MakeFile("Top.txt", "top");
  // Links are followed, to a directory on the way as to a file.
  ASSERT_EQ(symlink("Data", HostPath("Board/LINKDIR").c_str()), 0);
  ASSERT_EQ(symlink("Config.SL2", HostPath("Board/Data/LINK.SL2").c_str()),
            0);
  setenv("DOS_DRIVE_D", HostPath("Board/Data").c_str(), 1);
  setenv("DOS_DRIVE_E", HostPath("missing").c_str(), 1);
  unsetenv("DOS_DRIVE_Q");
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
    if (!path.empty() && path[0] == '@') path = dir_ + path.substr(1);
    Handle handle = kNoHandle;
    ASSERT_EQ(Open(path, kReadDenyNone, &handle), c.result) << path;
    if (c.result != kOk) {
      EXPECT_EQ(handle, kNoHandle) << path;
      continue;
    }
    EXPECT_EQ(ReadText(handle, 20), c.content) << path;
  }
  unsetenv("DOS_DRIVE_D");
  unsetenv("DOS_DRIVE_E");
}

// A drive's current directory is the working directory when that lies
// inside the drive, its root otherwise; ".." is taken out of the text
// from there. Names are DOS names: cut to 8.3, a trailing dot an empty
// extension, matched without regard to case; names DOS refuses are
// found nowhere. The cases run in C:\SLBBS unless `outside`.
TEST_F(HostFilesTest, DosPathFormsFindWhatDosFinds) {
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
  ASSERT_EQ(Open(HostPath("SLBBS/TWO.DOT.S/NODES.SL2"), kReadDenyNone,
                 &handle),
            kOk);
  EXPECT_EQ(ReadText(handle, 20), "two dots");
}

// A create makes the name that DOS makes: the spelling given, cut to 8.3
// without its trailing dot; a name DOS refuses is made nowhere.
TEST_F(HostFilesTest, CreatedNamesAreCutAsDosCutsThem) {
  MakeDir("SLBBS");
  struct MadeCase {
    const char* dos_path;
    IoResult result;
    const char* made;  // the new name in C:\SLBBS, or none
  };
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
  EXPECT_EQ(CreateNew("C:\\SLBBS\\DATASYSLOGS.DBFX", &handle), kFileExists);
  EXPECT_EQ(Names("SLBBS"), expected);
}

// Names that the sysop typed on the program's command line are host
// names, taken as the host spells them; the same names from elsewhere
// (a board's files) are DOS names.
TEST_F(HostFilesTest, NamesFromTheCommandLineAreHostNames) {
  MakeDir("public_html");
  MakeFile("Node-One-Activity.log", "log");
  test_support::InDirectory here(dir_);
  ASSERT_TRUE(here.ok());
  const char* const words[] = {"stamp-report",
                               "--output=public_html/index.html",
                               "Node-One-Activity.log", nullptr};
  KeepArguments(3, words);
  Text<79> temporary;
  Handle handle = kNoHandle;
  ASSERT_EQ(host_.CreateTemporary("public_html/", &temporary, &handle), kOk);
  ASSERT_EQ(host_.Close(handle), kOk);
  ASSERT_EQ(host_.Replace(temporary.c_str(), "public_html/index.html"), kOk);
  EXPECT_EQ(Names("public_html"), std::set<std::string>{"index.html"});
  EXPECT_EQ(Open("Node-One-Activity.log", kReadDenyNone, &handle), kOk);

  // The same names as a board would give them.
  KeepArguments(1, words);
  EXPECT_EQ(host_.CreateTemporary("public_html/", &temporary, &handle),
            kPathNotFound);
  EXPECT_EQ(Open("Node-One-Activity.log", kReadDenyNone, &handle),
            kFileNotFound);
  ASSERT_EQ(host_.CreateTemporary("", &temporary, &handle), kOk);
  ASSERT_EQ(host_.Close(handle), kOk);
  ASSERT_EQ(host_.Replace(temporary.c_str(), "index.html"), kOk);
  EXPECT_TRUE(test_support::FileExists(HostPath("index.htm")));
  KeepArguments(0, nullptr);
}

TEST_F(HostFilesTest, RelativeHostPathsStartInTheCurrentDirectory) {
  MakeDir("Work");
  MakeFile("Work/Activity.Log", "log");
  char* previous = getcwd(nullptr, 0);
  ASSERT_NE(previous, nullptr);
  ASSERT_EQ(chdir(dir_.c_str()), 0);
  Handle handle = kNoHandle;
  IoResult nested = Open("WORK\\ACTIVITY.LOG", kReadDenyNone, &handle);
  Handle here = kNoHandle;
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
  ASSERT_EQ(Create("C:\\DATA\\SysLog.Dbf", &handle), kOk);
  ASSERT_EQ(CreateNew("c:\\data\\activity.log", &handle), kOk);
  EXPECT_EQ(Names("Data"),
            (std::set<std::string>{"SysLog.Dbf", "activity.log"}));
  // Created again under another spelling: the existing file is cut, no
  // second file appears.
  MakeFile("Data/SysLog.Dbf", "old");
  ASSERT_EQ(Create("C:\\DATA\\SYSLOG.DBF", &handle), kOk);
  EXPECT_EQ(Content("Data/SysLog.Dbf"), "");
  EXPECT_EQ(Names("Data").size(), 2u);
}

TEST_F(HostFilesTest, CreateNewRefusesAnExistingFileAndLeavesIt) {
  MakeFile("Nodes.sl2", "records");
  Handle handle = kNoHandle;
  EXPECT_EQ(CreateNew("C:\\NODES.SL2", &handle), kFileExists);
  EXPECT_EQ(handle, kNoHandle);
  EXPECT_EQ(Content("Nodes.sl2"), "records");
  EXPECT_EQ(CreateNew("C:\\NOWHERE\\NODES.SL2", &handle), kPathNotFound);
  EXPECT_EQ(Create("Q:\\NODES.SL2", &handle), kPathNotFound);
}

}  // namespace
}  // namespace platform
