#include "testing/doubles/dos_model.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "testing/doubles/fake_host.h"
#include "testing/fixtures/test_files.h"

namespace platform {

using test_support::DosModel;
using test_support::FakeHost;
using test_support::TheModel;

namespace {

using Bytes = std::vector<uint8_t>;
using test_support::AsBytes;

// A directory of the model with one file, DATA.BIN ("0123456789"), and
// two processes of the model.
class DosModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.ok());
    ASSERT_TRUE(model_.WriteWhole(Path("DATA.BIN"), AsBytes("0123456789"),
                                  false));
  }
  ~DosModelTest() override {
    model_.EndProcess(first_);
    model_.EndProcess(second_);
  }

  std::string Path(const std::string& name) const { return dir_.File(name); }
  Handle OpenAs(DosModel::Pid pid, uint8_t mode, IoResult expected = kOk) {
    Handle handle = kNoHandle;
    EXPECT_EQ(model_.Open(pid, Path("DATA.BIN").c_str(), mode, &handle),
              expected);
    return handle;
  }

  DosModel& model_ = TheModel();
  test_support::TempDir dir_;
  DosModel::Pid first_ = model_.NewProcess();
  DosModel::Pid second_ = model_.NewProcess();
};

TEST_F(DosModelTest, NamesMatchAsDosMatchesThem) {
  struct Case {
    const char* name;
    bool found;
  };
  const Case cases[] = {
      {"data.bin", true},         {"Data.Bin", true},
      {"DATA.BINARY", true},      // the extension is cut to three
      {"DATA.B", false},          {"DATA", false},
      {"..\\..\\", false},        // a directory, not the file
  };
  for (const Case& c : cases) {
    Bytes bytes;
    EXPECT_EQ(model_.ReadWhole(Path(c.name), &bytes), c.found) << c.name;
    if (c.found) {
      EXPECT_EQ(bytes, AsBytes("0123456789")) << c.name;
    }
  }
  ASSERT_TRUE(model_.WriteWhole(Path("LongerName.txt"), AsBytes("x"), false));
  EXPECT_TRUE(model_.Exists(Path("LONGERNA.TXT")));  // the base is cut to 8
  FoundFile found;
  EXPECT_EQ(model_.FindFirst(Path("longername.txt").c_str(), 0, &found),
            kOk);
  // Made as the POSIX host makes it: cut to 8.3, the letters as given.
  EXPECT_EQ(found.Name.str(), "LongerNa.txt");
  EXPECT_EQ(model_.FindFirst(Path("data.bin").c_str(), 0, &found), kOk);
  EXPECT_EQ(found.Name.str(), "DATA.BIN");
  EXPECT_EQ(found.Size, 10u);
  EXPECT_EQ(model_.FindFirst(Path("NONE").c_str(), 0, &found),
            kFileNotFound);
  EXPECT_EQ(model_.FindFirst(Path("NONE\\DATA.BIN").c_str(), 0, &found),
            kPathNotFound);
}

TEST_F(DosModelTest, EachHandleHasItsPosition) {
  Handle a = OpenAs(first_, kAccessReadWrite | kShareDenyNone);
  Handle b = OpenAs(first_, kAccessRead | kShareDenyNone);
  ASSERT_NE(a, b);
  char buffer[4] = {};
  uint16_t done = 0;
  EXPECT_EQ(model_.Read(first_, a, buffer, 4, &done), kOk);
  EXPECT_EQ(std::string(buffer, done), "0123");
  EXPECT_EQ(model_.Read(first_, b, buffer, 2, &done), kOk);
  EXPECT_EQ(std::string(buffer, done), "01");
  EXPECT_EQ(model_.Write(first_, a, "ab", 2, &done), kOk);  // at 4
  EXPECT_EQ(model_.Read(first_, b, buffer, 4, &done), kOk);
  EXPECT_EQ(std::string(buffer, done), "23ab");
  uint32_t position = 0;
  EXPECT_EQ(model_.Seek(first_, a, 12, SeekFrom::kStart, &position), kOk);
  EXPECT_EQ(model_.Write(first_, a, "Z", 1, &done), kOk);  // past the end
  EXPECT_EQ(model_.Seek(first_, b, -4, SeekFrom::kEnd, &position), kOk);
  EXPECT_EQ(position, 9u);
  EXPECT_EQ(model_.Read(first_, b, buffer, 4, &done), kOk);
  EXPECT_EQ(std::string(buffer, done), std::string("9\0\0Z", 4));
  EXPECT_EQ(model_.Seek(first_, b, -20, SeekFrom::kCurrent, &position),
            kInvalidFunction);
  EXPECT_EQ(model_.Seek(first_, a, 3, SeekFrom::kStart, &position), kOk);
  EXPECT_EQ(model_.Write(first_, a, "", 0, &done), kOk);  // cuts at 3
  uint32_t size = 0;
  EXPECT_EQ(model_.Size(first_, b, &size), kOk);
  EXPECT_EQ(size, 3u);
  // The handle belongs to its process.
  EXPECT_EQ(model_.Read(second_, a, buffer, 1, &done), kInvalidHandle);
  EXPECT_EQ(model_.Write(first_, b, "x", 1, &done), kAccessDenied);
}

// SHARE's table: an open of the file by another node while the first
// open is still there.
struct SharingCase {
  const char* name;
  uint8_t first;
  uint8_t second;
  bool read_only;
  IoResult expected;
};

class DosModelSharingTest
    : public DosModelTest,
      public ::testing::WithParamInterface<SharingCase> {};

TEST_P(DosModelSharingTest, SecondOpen) {
  const SharingCase& c = GetParam();
  if (c.read_only) {
    ASSERT_TRUE(model_.SetAttributes(Path("DATA.BIN"), kAttrReadOnly));
  }
  OpenAs(first_, c.first);
  OpenAs(second_, c.second, c.expected);
  ASSERT_TRUE(model_.SetAttributes(Path("DATA.BIN"), kAttrArchive));
}

constexpr uint8_t kRw = kAccessReadWrite;
constexpr uint8_t kRo = kAccessRead;
constexpr uint8_t kWo = kAccessWrite;

INSTANTIATE_TEST_SUITE_P(
    Share, DosModelSharingTest,
    ::testing::Values(
        SharingCase{"DenyNoneTwice", kRw | kShareDenyNone,
                    kRw | kShareDenyNone, false, kOk},
        SharingCase{"DenyAllKeepsOut", kRw | kShareDenyAll,
                    kRo | kShareDenyNone, false, kSharingViolation},
        SharingCase{"DenyWriteLetsReadersIn", kRo | kShareDenyWrite,
                    kRo | kShareDenyNone, false, kOk},
        SharingCase{"DenyWriteKeepsWritersOut", kRo | kShareDenyWrite,
                    kWo | kShareDenyNone, false, kSharingViolation},
        SharingCase{"NewDenyWriteAgainstAWriter", kRw | kShareDenyNone,
                    kRo | kShareDenyWrite, false, kSharingViolation},
        SharingCase{"DenyReadLetsWritersIn", kWo | kShareDenyRead,
                    kWo | kShareDenyNone, false, kOk},
        SharingCase{"DenyReadKeepsReadersOut", kWo | kShareDenyRead,
                    kRo | kShareDenyNone, false, kSharingViolation},
        SharingCase{"CompatibilityTwice", kRw | kShareCompatibility,
                    kRw | kShareCompatibility, false, kOk},
        SharingCase{"CompatibilityAfterASharingMode", kRw | kShareDenyNone,
                    kRw | kShareCompatibility, false, kSharingViolation},
        SharingCase{"SharingModeAfterCompatibility",
                    kRo | kShareCompatibility, kRo | kShareDenyNone, false,
                    kSharingViolation},
        SharingCase{"ReadOnlyFileLetsReadersMix", kRo | kShareCompatibility,
                    kRo | kShareDenyNone, true, kOk},
        SharingCase{"ReadOnlyFileCompatibilityReader",
                    kRo | kShareDenyWrite, kRo | kShareCompatibility, true,
                    kOk},
        SharingCase{"CompatibilityReaderAfterDenyWrite",
                    kRo | kShareDenyWrite, kRo | kShareCompatibility, false,
                    kSharingViolation}),
    [](const ::testing::TestParamInfo<SharingCase>& param_info) {
      return std::string(param_info.param.name);
    });

TEST_F(DosModelTest, LocksHaveOwners) {
  Handle mine = OpenAs(first_, kRw | kShareDenyNone);
  Handle mine_too = OpenAs(first_, kRw | kShareDenyNone);
  Handle theirs = OpenAs(second_, kRw | kShareDenyNone);
  EXPECT_EQ(model_.LockRegion(second_, theirs, 2, 4), kOk);  // bytes 2-5
  char buffer[8];
  uint16_t done = 0;
  // Another process's lock keeps this one's transfers out of its bytes.
  EXPECT_EQ(model_.Read(first_, mine, buffer, 3, &done), kLockViolation);
  EXPECT_EQ(done, 0);
  EXPECT_EQ(model_.Read(first_, mine, buffer, 2, &done), kOk);  // 0-1
  EXPECT_EQ(model_.Write(first_, mine, "ab", 2, &done), kLockViolation);
  EXPECT_EQ(model_.Write(first_, mine, "", 0, &done), kOk);  // a cut
  EXPECT_EQ(model_.WriteWhole(Path("DATA.BIN"), AsBytes("0123456789"), false),
            true);
  // Its own lock never stops the owner; no second lock may overlap.
  uint32_t position = 0;
  EXPECT_EQ(model_.Seek(second_, theirs, 2, SeekFrom::kStart, &position),
            kOk);
  EXPECT_EQ(model_.Read(second_, theirs, buffer, 4, &done), kOk);
  EXPECT_EQ(done, 4);
  EXPECT_EQ(model_.LockRegion(first_, mine, 5, 1), kLockViolation);
  EXPECT_EQ(model_.LockRegion(second_, theirs, 0, 3), kLockViolation);
  EXPECT_EQ(model_.LockRegion(first_, mine, 6, 2), kOk);
  EXPECT_EQ(model_.LockRegion(first_, mine_too, 7, 1), kLockViolation);
  EXPECT_EQ(model_.LockRegion(first_, mine, 0, 0), kOk);  // nothing
  // Unlocking takes the exact region, through the handle that locked it.
  EXPECT_EQ(model_.UnlockRegion(first_, mine, 6, 1), kLockViolation);
  EXPECT_EQ(model_.UnlockRegion(first_, mine_too, 6, 2), kLockViolation);
  EXPECT_EQ(model_.UnlockRegion(first_, mine, 6, 2), kOk);
  // Closing another handle leaves the lock; the owner's end drops it.
  EXPECT_EQ(model_.Close(first_, mine_too), kOk);
  EXPECT_EQ(model_.LockRegion(first_, mine, 3, 1), kLockViolation);
  model_.EndProcess(second_);
  EXPECT_EQ(model_.LockRegion(first_, mine, 3, 1), kOk);
  EXPECT_EQ(model_.Seek(first_, mine, 0, SeekFrom::kStart, &position), kOk);
  EXPECT_EQ(model_.Read(first_, mine, buffer, 8, &done), kOk);
  EXPECT_EQ(done, 8);
}

TEST_F(DosModelTest, LockTableFills) {
  model_.SetLockTableSize(2);
  Handle handle = OpenAs(first_, kRw | kShareDenyNone);
  EXPECT_EQ(model_.LockRegion(first_, handle, 0, 1), kOk);
  EXPECT_EQ(model_.LockRegion(first_, handle, 1, 1), kOk);
  EXPECT_EQ(model_.LockRegion(first_, handle, 2, 1), kSharingBufferOverflow);
  EXPECT_EQ(model_.UnlockRegion(first_, handle, 0, 1), kOk);
  EXPECT_EQ(model_.LockRegion(first_, handle, 2, 1), kOk);
  model_.SetLockTableSize(20);
}

TEST_F(DosModelTest, FilesAndNamesAnswerAsDos) {
  Handle handle = kNoHandle;
  const std::string data = Path("DATA.BIN");
  EXPECT_EQ(model_.Open(first_, data.c_str(), 3, &handle),
            kInvalidAccessCode);
  EXPECT_EQ(model_.CreateNew(first_, data.c_str(), &handle), kFileExists);
  EXPECT_EQ(model_.Open(first_, Path("NONE").c_str(), kRo, &handle),
            kFileNotFound);
  EXPECT_EQ(model_.Open(first_, Path("NONE\\X").c_str(), kRo, &handle),
            kPathNotFound);
  EXPECT_EQ(model_.Open(first_, dir_.path().c_str(), kRo, &handle),
            kAccessDenied);  // a directory

  ASSERT_TRUE(model_.SetAttributes(data, kAttrReadOnly));
  EXPECT_EQ(model_.Open(first_, data.c_str(), kRw, &handle), kAccessDenied);
  EXPECT_EQ(model_.Create(first_, data.c_str(), &handle), kAccessDenied);
  EXPECT_EQ(model_.CreateNew(first_, data.c_str(), &handle), kAccessDenied);
  EXPECT_EQ(model_.Delete(data.c_str()), kAccessDenied);
  ASSERT_TRUE(model_.SetAttributes(data, kAttrArchive));

  // A new file keeps the spelling given; Create cuts an old one.
  EXPECT_EQ(model_.Create(first_, Path("New.Txt").c_str(), &handle), kOk);
  EXPECT_EQ(model_.Close(first_, handle), kOk);
  EXPECT_EQ(test_support::ReadTree(dir_.path()).count("New.Txt"), 1u);
  EXPECT_EQ(model_.Create(first_, data.c_str(), &handle), kOk);
  EXPECT_EQ(model_.Close(first_, handle), kOk);
  Bytes bytes;
  ASSERT_TRUE(model_.ReadWhole(data, &bytes));
  EXPECT_TRUE(bytes.empty());

  // Rename never replaces, and leaves an open file alone.
  EXPECT_EQ(model_.Rename(data.c_str(), Path("new.txt").c_str()),
            kAccessDenied);
  Handle open = OpenAs(first_, kRo | kShareDenyNone);
  EXPECT_EQ(model_.Rename(data.c_str(), Path("OTHER.BIN").c_str()),
            kAccessDenied);
  EXPECT_EQ(model_.Close(first_, open), kOk);
  EXPECT_EQ(model_.Rename(data.c_str(), Path("other.bin").c_str()), kOk);
  EXPECT_FALSE(model_.Exists(data));
  EXPECT_EQ(model_.Delete(Path("OTHER.BIN").c_str()), kOk);
  EXPECT_EQ(model_.Delete(Path("OTHER.BIN").c_str()), kFileNotFound);

  // Temporary files get 8.3 names of their own in the directory given.
  Text<79> first_name;
  Text<79> second_name;
  const std::string prefix = dir_.path() + "\\";
  EXPECT_EQ(model_.CreateTemporary(first_, prefix.c_str(), &first_name,
                                   &handle),
            kOk);
  EXPECT_EQ(model_.CreateTemporary(first_, prefix.c_str(), &second_name,
                                   &handle),
            kOk);
  EXPECT_NE(first_name.str(), second_name.str());
  EXPECT_EQ(first_name.str().rfind(prefix, 0), 0u);
  EXPECT_EQ(first_name.size(), prefix.size() + 8);
  EXPECT_TRUE(model_.Exists(second_name.str()));
}

TEST_F(DosModelTest, DrivesComeFromTheEnvironmentItIsGiven) {
  ASSERT_TRUE(model_.MakeDirectories(Path("D\\SUB")));
  ASSERT_TRUE(model_.WriteWhole(Path("D\\SUB\\F.TXT"), AsBytes("f"), false));
  uint8_t attributes = 0;
  // The test process's own environment maps no drive of the model.
  test_support::ScopedEnv process("DOS_DRIVE_Q", Path("D"));
  EXPECT_EQ(model_.GetAttributes("Q:\\SUB\\F.TXT", &attributes),
            kPathNotFound);
  const std::string drive = Path("D");
  model_.SetEnvironment([drive](const std::string& name, std::string* value) {
    if (name != "DOS_DRIVE_Q") return false;
    *value = drive;
    return true;
  });
  struct DriveCase {
    const char* path;
    bool inside;  // run in Q:\SUB rather than outside the drive
    IoResult result;
    uint8_t attributes;
  };
  const std::vector<DriveCase> cases = {
      {"q:\\sub\\f.txt", false, kOk, kAttrArchive},
      {"Q:SUB", false, kOk, kAttrDirectory},
      {"Q:SUB\\F.TXT", false, kOk, kAttrArchive},
      // ".." above the drive's root is a path not found, as MS-DOS
      // answers it; within the drive it drops the name before it.
      {"Q:\\..\\..\\SUB\\F.TXT", false, kPathNotFound, 0},
      {"Q:\\..\\DATA.BIN", false, kPathNotFound, 0},
      {"Q:\\SUB\\..\\SUB\\F.TXT", false, kOk, kAttrArchive},
      // Without a backslash after the colon: the drive's current
      // directory, where the program works when that is on the drive.
      {"Q:F.TXT", true, kOk, kAttrArchive},
      {"Q:F.TXT", false, kFileNotFound, 0},
      {"Q:..\\SUB\\F.TXT", true, kOk, kAttrArchive},
      {"Q:..\\..\\DATA.BIN", true, kPathNotFound, 0},
      {"Q:SUB\\F.TXT", true, kPathNotFound, 0},
      // Relative paths start at the current directory; names are cut
      // to 8.3, and a trailing dot is an empty extension.
      {"F.TXT", true, kOk, kAttrArchive},
      {"F.TXTS", true, kOk, kAttrArchive},
      {"..\\SUB.\\F.TXT", true, kOk, kAttrArchive},
      {"..\\SUBDIRECTORY\\F.TXT", true, kPathNotFound, 0},
      {"..\\..\\DATA.BIN", true, kOk, kAttrArchive},
      {"F.T.X", true, kFileNotFound, 0},
  };
  for (const DriveCase& c : cases) {
    SCOPED_TRACE(std::string(c.path) + (c.inside ? " inside" : ""));
    std::unique_ptr<test_support::InDirectory> in;
    if (c.inside) {
      in = std::make_unique<test_support::InDirectory>("q:sub");
      ASSERT_TRUE(in->ok());
      EXPECT_EQ(model_.CurrentDirectory(), dir_.path() + "\\D\\SUB");
    }
    attributes = 0;
    EXPECT_EQ(model_.GetAttributes(c.path, &attributes), c.result);
    EXPECT_EQ(attributes, c.attributes);
  }
  EXPECT_EQ(model_.GetAttributes("sub\\F.TXT", &attributes), kPathNotFound);
  model_.SetEnvironment(nullptr);
}

// A FakeHost's model takes its drives from the host's own environment,
// and only while the host is there.
TEST(FakeHostDrives, ComeFromTheHostsEnvironment) {
  test_support::TempDir dir;
  ASSERT_TRUE(test_support::WriteText(dir.File("F.TXT"), "f"));
  test_support::ScopedEnv process("DOS_DRIVE_Q", dir.path());
  uint8_t attributes = 0;
  {
    FakeHost host;
    EXPECT_EQ(host.GetAttributes("Q:\\F.TXT", &attributes), kPathNotFound);
    host.SetEnvironment("DOS_DRIVE_Q", dir.path());
    EXPECT_EQ(host.GetAttributes("Q:\\F.TXT", &attributes), kOk);
  }
  EXPECT_EQ(TheModel().GetAttributes("Q:\\F.TXT", &attributes),
            kPathNotFound);
}

// In a test that links the FakeHost, temporary directories and the paths
// in them are the model's; kOnDisk and host paths are the disk's.
TEST(TestFilesTest, FilesAreTheModelsUnlessOnDisk) {
  test_support::TempDir dir;
  ASSERT_TRUE(test_support::InModel(dir.path()));
  ASSERT_TRUE(test_support::WriteText(dir.File("A.TXT"), "model"));
  EXPECT_TRUE(TheModel().Exists(dir.path() + "\\a.txt"));
  EXPECT_EQ(test_support::ReadTree(dir.path()),
            (test_support::Tree{{"A.TXT", "model"}}));

  test_support::TempDir disk(test_support::Where::kOnDisk);
  ASSERT_FALSE(test_support::InModel(disk.path()));
  ASSERT_TRUE(test_support::WriteText(disk.File("B.TXT"), "disk"));
  EXPECT_FALSE(TheModel().Exists(disk.File("B.TXT")));
  EXPECT_EQ(test_support::ReadTree(disk.path()),
            (test_support::Tree{{"B.TXT", "disk"}}));
}

// Names the command line gives are host names, kept as spelt, as on the
// POSIX host; the same name from elsewhere is cut to 8.3.
TEST(FakeHostNames, FromTheCommandLineAreKeptAsSpelt) {
  test_support::TempDir dir;
  test_support::InDirectory here(dir.path());
  ASSERT_TRUE(here.ok());
  for (bool typed : {true, false}) {
    FakeHost host;
    if (typed) host.SetArguments({"--output=index.html"});
    Handle handle = kNoHandle;
    ASSERT_EQ(host.Create("index.html", &handle), kOk);
    ASSERT_EQ(host.Close(handle), kOk);
    EXPECT_EQ(TheModel().Tree(dir.path(), false).count(
                  typed ? "index.html" : "index.htm"),
              1u);
    ASSERT_TRUE(TheModel().Remove(dir.path() + "\\index.htm"));
  }
}

}  // namespace
}  // namespace platform
