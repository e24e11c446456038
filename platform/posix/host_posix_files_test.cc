// Tests of the POSIX host's files as DOS sees them: read-only files,
// directories, attributes, the file search and the environment.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/posix/host_posix_fixture.h"

namespace platform {
namespace {

// Checks what NativeHost() answers for DOS paths on drive C:, which the fixture maps to a fresh
// temporary directory. Each file test first makes entries under their host names with chosen
// modes, then asks for them by DOS path, mostly in another case. Opens go through the fixture's
// wrappers, which note each handle for TearDown to close; attributes, searches and the environment
// are asked of host_ directly.
TEST_F(HostFilesTest, ReadOnlyFileIsOnlyOpenedForReadingEvenByRoot) {
  MakeFile("Config.sl2", "keep", 0444);
  Handle handle = kNoHandle;
  EXPECT_EQ(Open("C:\\CONFIG.SL2", kWriteDenyNone, &handle), kAccessDenied);
  EXPECT_EQ(Open("C:\\CONFIG.SL2", kBoardMode, &handle), kAccessDenied);
  EXPECT_EQ(Open("C:\\CONFIG.SL2", kAccessReadWrite, &handle),
            kAccessDenied);
  EXPECT_EQ(Create("C:\\CONFIG.SL2", &handle), kAccessDenied);
  EXPECT_EQ(CreateNew("C:\\CONFIG.SL2", &handle), kAccessDenied);
  // The refused Create must not have cut the file to nothing before it failed.
  EXPECT_EQ(Content("Config.sl2"), "keep");
  ASSERT_EQ(Open("C:\\CONFIG.SL2", kReadDenyNone, &handle), kOk);
  // Ten bytes are asked for and four arrive: a read that meets the end of the file is still kOk.
  EXPECT_EQ(ReadText(handle, 10), "keep");
  // Only the owner-write bit counts.
  MakeFile("Group.sl2", "x", 0464);
  // In 0464 the owner digit 4 lacks the write bit 2 while the group digit 6 has it, so the file
  // counts as read-only.
  EXPECT_EQ(Open("C:\\GROUP.SL2", kBoardMode, &handle), kAccessDenied);
  MakeFile("Owner.sl2", "x", 0200);
  EXPECT_EQ(Open("C:\\OWNER.SL2", kBoardMode, &handle), kOk);
}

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
  // The access code is the low three bits: 0x03 gives 3, and 0x47 gives 7 beside the deny-none
  // sharing bits 0x40.
  EXPECT_EQ(Open("C:\\A.TXT", 0x03, &handle), kInvalidAccessCode);
  EXPECT_EQ(Open("C:\\A.TXT", 0x47, &handle), kInvalidAccessCode);
  // Every sharing mode is accepted.
  for (uint8_t share : {kShareCompatibility, kShareDenyAll, kShareDenyWrite,
                        kShareDenyRead, kShareDenyNone}) {
    // The earlier handles stay open until TearDown, so an open succeeds even while this process
    // holds the file with kShareDenyAll.
    EXPECT_EQ(Open("C:\\A.TXT", kAccessReadWrite | share, &handle), kOk);
  }
}

struct AttributeCase {
  const char* dos_path;
  IoResult result;
  uint8_t attributes;
};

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
    // No case expects 0xEE, so a failed call passes only if it sets the attributes to 0 itself.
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

// The mask only lets directories in: 0x10 finds DATA, 0x21 lacks that bit and gives kNoMoreFiles,
// and read-only files are found even with 0x00.
TEST_F(HostFilesTest, FindFirstPassesFilesAndDirectoriesByMask) {
  MakeDir("Board");
  MakeFile("Board/Config.SL2", std::string(6858, 'x'));
  MakeFile("Board/ReadOnly.SL2", "abc", 0444);
  MakeDir("Board/Data");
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
    // No case expects 99, so a failed search must reset the size.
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
  Text<255> value = "stale";
  EXPECT_TRUE(host_.GetEnvironment("HOST_TEST_SLBBS", &value));
  EXPECT_EQ(value, "C:\\SLBBS\\");
  EXPECT_TRUE(host_.GetEnvironment("HOST_TEST_LONG", &value));
  EXPECT_EQ(value, std::string(255, 'L'));
  // The value still holds the 255 letters from the call before, so an unset name must empty it.
  EXPECT_FALSE(host_.GetEnvironment("HOST_TEST_UNSET", &value));
  EXPECT_TRUE(value.empty());
  // The environment belongs to the whole process, and TearDown removes only DOS_DRIVE_C.
  unsetenv("HOST_TEST_SLBBS");
  unsetenv("HOST_TEST_LONG");
}

}  // namespace
}  // namespace platform
