/*
 * Runs the board loader on CONFIG.SL2 and NODES.SL2 files built from spec_ or from altered record
 * bytes, with a fake host that supplies the environment, counts calls and captures the console. A
 * test writes its board, calls OpenBbsFiles and compares the board values, the open marks or what
 * the host recorded. The loader keeps its state in globals, so BbsDir and DataPath carry over
 * between loads inside a test until InitBbsFiles clears them. Loads expected to end the process
 * run inside RunUntilExit, which hands back the exit code.
 */
#include "bbsfiles/config.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "testing/fixtures/test_board.h"
#include "testing/fixtures/board_files_fixture.h"
#include "bbsfiles/node_file.h"
#include "platform/process.h"
#include "testing/doubles/fake_host.h"
#include "testing/fixtures/test_files.h"
#include "platform/waits.h"
#include "sampleboard/sample_board.h"
#include "sharedio/exit_report.h"
#include "sharedio/region_lock.h"

namespace bbsfiles {
namespace {

using test_support::FakeHost;
using test_support::HostCall;

constexpr char kMismatchLine[] =
    "Version mismatch -- Please run CONFIG program\r\n";

// While BbsDir is empty the loader searches for the bare name CONFIG.SL2, so the outcome depends
// on the process's current directory. An empty one of the test's own keeps a stray file from being
// found first.
class ConfigTest : public test_support::BoardFilesTest {
 protected:
  void SetUp() override {
    BoardFilesTest::SetUp();
    // An ASSERT that fails in the base SetUp returns from that function alone, so the failure has
    // to be looked up here before dir_ is used.
    if (HasFatalFailure()) return;
    // The current directory of every test is an empty one of its own.
    ASSERT_TRUE(test_support::MakeDir(dir_.File("cwd")));
    cwd_ = std::make_unique<test_support::InDirectory>(dir_.File("cwd"));
    ASSERT_TRUE(cwd_->ok());
  }
  void TearDown() override {
    CloseBbsFiles();
    cwd_.reset();
  }

  void WriteConfigBytes(const std::string& board_dir,
                        const std::vector<uint8_t>& bytes) {
    ASSERT_TRUE(test_support::MakeDir(board_dir));
    ASSERT_TRUE(test_support::WriteBytes(board_dir + "/CONFIG.SL2", bytes));
  }

  std::unique_ptr<test_support::InDirectory> cwd_;
};

TEST_F(ConfigTest, FoundInTheCurrentDirectoryWithoutReadingSlbbs) {
  spec_.NodeCount = 3;
  spec_.NodeNumber = 2;
  spec_.CallerUserNumber = 77;
  WriteBoardAt(dir_.File("cwd"));
  // A board that SLBBS names: never looked at.
  sampleboard::BoardSpec other = spec_;
  other.NodeCount = 9;
  ASSERT_TRUE(test_support::WriteBoard(dir_.File("other"), dir_.File("odata"),
                                      other));
  host_.SetEnvironment("SLBBS", dir_.File("other"));

  // The second pass shows that a close leaves the loader reusable: BbsDir is still empty, so the
  // current directory is searched again.
  for (int call = 0; call < 2; ++call) {
    ASSERT_TRUE(OpenBbsFiles(kOpenConfig | kOpenNodes));
    EXPECT_EQ(BbsDir().str(), "");
    EXPECT_EQ(ConfigFile().Path.str(), "CONFIG.SL2");
    EXPECT_TRUE(ConfigFile().IsOpen);
    EXPECT_TRUE(NodeFileOpen());
    EXPECT_EQ(NodeCount(), 3);
    EXPECT_EQ(NodeNumber(), 2);
    EXPECT_EQ(ConfigVersion(), 200);
    EXPECT_EQ(CallerUserNumber(), 77);
    EXPECT_EQ(DataPath().str(), spec_.DataPath);
    EXPECT_EQ(NodeRecord()[0], 2);  // record 2 of the sample node file
    CloseBbsFiles();
    EXPECT_FALSE(ConfigFile().IsOpen);
    EXPECT_FALSE(NodeFileOpen());
  }
}

// The first search, in the empty current directory, fails; BbsDir then takes SLBBS, gains its
// backslash and stays set for later loads.
TEST_F(ConfigTest, FoundThroughSlbbsOnADriveLetter) {
  host_.SetEnvironment("DOS_DRIVE_C", dir_.path());
  spec_.DataPath = "C:\\SLBBS\\DATA\\";
  ASSERT_TRUE(test_support::WriteBoard(dir_.File("SLBBS"),
                                      dir_.File("SLBBS/DATA"), spec_));
  host_.SetEnvironment("SLBBS", "C:\\SLBBS");

  ASSERT_TRUE(OpenBbsFiles(kOpenConfig | kOpenNodes));
  EXPECT_EQ(BbsDir().str(), "C:\\SLBBS\\");
  EXPECT_EQ(ConfigFile().Path.str(), "C:\\SLBBS\\CONFIG.SL2");
  EXPECT_EQ(NodeFile().Path.str(), "C:\\SLBBS\\DATA\\NODES.SL2");
  CloseBbsFiles();

  // The second call looks where the first found it; SLBBS is not read
  // again.
  host_.SetEnvironment("SLBBS", dir_.File("nowhere"));
  ASSERT_TRUE(OpenBbsFiles(kOpenConfig | kOpenNodes));
  EXPECT_EQ(ConfigFile().Path.str(), "C:\\SLBBS\\CONFIG.SL2");
}

// AddBackslash stops at a colon, so the path becomes D:CONFIG.SL2, not D:\CONFIG.SL2.
TEST_F(ConfigTest, SlbbsNamingADriveAloneGetsNoBackslash) {
  host_.SetEnvironment("DOS_DRIVE_D", dir_.File("d"));
  WriteBoardAt(dir_.File("d"));
  host_.SetEnvironment("SLBBS", "D:");
  ASSERT_TRUE(OpenBbsFiles(kOpenConfig));
  EXPECT_EQ(BbsDir().str(), "D:");
  EXPECT_EQ(ConfigFile().Path.str(), "D:CONFIG.SL2");
}

TEST_F(ConfigTest, SlbbsIsCutToSixtyCharacters) {
  std::string base = dir_.path() + "/";
  // Padded to exactly 60 characters, so the cut falls at the end of the directory name: of the 73
  // characters in SLBBS the last 13 are dropped, and the added backslash brings BbsDir to 61, its
  // full capacity. base must not exceed 60 characters, or the subtraction wraps around.
  std::string board = base + std::string(60 - base.size(), 'b');
  ASSERT_EQ(board.size(), 60u);
  WriteBoardAt(board);
  host_.SetEnvironment("SLBBS", board + "/ignored/part");
  ASSERT_TRUE(OpenBbsFiles(kOpenConfig));
  EXPECT_EQ(BbsDir().str(), board + "\\");
  EXPECT_EQ(ConfigFile().Path.str(), board + "\\CONFIG.SL2");
}

TEST_F(ConfigTest, NotFoundAnywhere) {
  EXPECT_FALSE(OpenBbsFiles(kOpenConfig | kOpenNodes));
  EXPECT_EQ(BbsDir().str(), "");
  // One search before SLBBS is asked for and one after. BbsDir is still empty the second time, so
  // both look for the same bare name.
  EXPECT_EQ(host_.CallCount(HostCall::kFindFirst), 2);
  EXPECT_EQ(host_.CallCount(HostCall::kOpen), 0);
  EXPECT_FALSE(ConfigFile().IsOpen);
  EXPECT_EQ(host_.Console(), "");
}

// The search mask admits read-only and archive files but no directories, so the name is passed
// over before an open is tried.
TEST_F(ConfigTest, ADirectoryNamedConfigIsNotFound) {
  ASSERT_TRUE(test_support::MakeDir(dir_.File("cwd/CONFIG.SL2")));
  EXPECT_FALSE(OpenBbsFiles(kOpenConfig));
  EXPECT_EQ(host_.CallCount(HostCall::kOpen), 0);
  EXPECT_EQ(host_.Console(), "");
}

// The search mask lets a read-only file through, so the refusal comes from the open. That gives a
// plain false with nothing on the console, and the single open shows that the node step was
// skipped.
TEST_F(ConfigTest, AReadOnlyConfigIsFoundButItsOpenIsRefused) {
  WriteBoardAt(dir_.File("cwd"));
  ASSERT_TRUE(test_support::MakeReadOnly(dir_.File("cwd/CONFIG.SL2")));
  EXPECT_FALSE(OpenBbsFiles(kOpenConfig | kOpenNodes));
  EXPECT_EQ(host_.CallCount(HostCall::kOpen), 1);
  EXPECT_FALSE(ConfigFile().IsOpen);
  EXPECT_FALSE(NodeFileOpen());
  EXPECT_EQ(host_.Console(), "");
}

TEST_F(ConfigTest, WrongSizeIsAVersionMismatchBeforeTheOpen) {
  for (size_t size : {kConfigSize - 1, kConfigSize + 1, size_t{0}}) {
    std::vector<uint8_t> bytes = sampleboard::ConfigFileBytes(spec_);
    bytes.resize(size);
    WriteConfigBytes(dir_.File("cwd"), bytes);
    host_.ClearConsole();
    // The host's count runs on over the three sizes, so it is compared with its value before this
    // load. The size comes from the search result, which lets the mismatch end the run ahead of
    // OpenSharedFile.
    int opens = host_.CallCount(HostCall::kOpen);
    EXPECT_EQ(host_.RunUntilExit([] { OpenBbsFiles(kOpenConfig); }), 1)
        << size;
    EXPECT_EQ(host_.Console(), kMismatchLine) << size;
    EXPECT_EQ(host_.CallCount(HostCall::kOpen), opens) << size;
  }
}

TEST_F(ConfigTest, VersionBelowTwoHundredIsAMismatchAfterTheRead) {
  struct Case {
    int16_t version;
    bool accepted;
  };
  // The version is compared as a signed word: -1 is stored as 0xFFFF, which would pass as 65535 if
  // read unsigned. The limit itself, 200, is accepted.
  const std::vector<Case> cases = {
      {199, false}, {-1, false}, {-32768, false}, {0, false},
      {200, true},  {201, true}, {32767, true},
  };
  // Supplies the NODES.SL2 that the accepted versions need; the loop replaces just CONFIG.SL2.
  WriteBoardAt(dir_.File("cwd"));
  for (const Case& c : cases) {
    spec_.ConfigVersion = c.version;
    WriteConfigBytes(dir_.File("cwd"), sampleboard::ConfigFileBytes(spec_));
    host_.ClearConsole();
    int code = host_.RunUntilExit([] {
      EXPECT_TRUE(OpenBbsFiles(kOpenConfig | kOpenNodes));
    });
    if (c.accepted) {
      EXPECT_EQ(code, -1) << c.version;
      EXPECT_EQ(host_.Console(), "") << c.version;
      EXPECT_EQ(ConfigVersion(), c.version);
    } else {
      EXPECT_EQ(code, 1) << c.version;
      EXPECT_EQ(host_.Console(), kMismatchLine) << c.version;
    }
    CloseBbsFiles();
    EXPECT_FALSE(ConfigFile().IsOpen);
    EXPECT_FALSE(NodeFileOpen());
  }
}

TEST_F(ConfigTest, NodeCountSetsMultinodeSharingAndWaitMethodIsCopied) {
  struct Case {
    int16_t node_count;
    uint8_t wait_method;
    bool multinode;
  };
  // Sharing needs a signed count above 1, so 0, -1 and -32768 leave it off. The wait method is
  // passed on as the whole byte, 255 included.
  const std::vector<Case> cases = {
      {1, 0, false}, {0, 1, false}, {-1, 2, false}, {-32768, 7, false},
      {2, 7, true},  {300, 255, true},
  };
  for (const Case& c : cases) {
    spec_.NodeCount = c.node_count;
    spec_.WaitMethod = c.wait_method;
    WriteConfigBytes(dir_.File("cwd"), sampleboard::ConfigFileBytes(spec_));
    // Both settings start at values the load must change: the opposite sharing mark, and 99, which
    // no case uses. A load that left them alone would fail.
    sharedio::SetMultinodeSharing(!c.multinode);
    platform::SetWaitMethod(99);
    ASSERT_TRUE(OpenBbsFiles(kOpenConfig));
    EXPECT_EQ(sharedio::MultinodeSharing(), c.multinode) << c.node_count;
    EXPECT_EQ(platform::WaitMethod(), c.wait_method) << c.node_count;
    EXPECT_EQ(NodeCount(), c.node_count);
    CloseBbsFiles();
  }
}

TEST_F(ConfigTest, BoardValuesAndTheOpenMode) {
  EXPECT_EQ(sharedio::FileOpenMode(), 66);
  spec_.NodeNumber = -5;
  spec_.CallerUserNumber = -2;
  spec_.DayFirstDates = 3;
  WriteConfigBytes(dir_.File("cwd"), sampleboard::ConfigFileBytes(spec_));
  ASSERT_TRUE(OpenBbsFiles(kOpenConfig));
  EXPECT_EQ(NodeNumber(), -5);
  EXPECT_EQ(CallerUserNumber(), -2);
  EXPECT_EQ(DayFirstDates(), 3);
  std::vector<uint8_t> expected = sampleboard::ConfigFileBytes(spec_);
  EXPECT_EQ(std::vector<uint8_t>(BbsConfig(), BbsConfig() + kConfigSize),
            expected);
  CloseBbsFiles();
  // The values outlive the close.
  EXPECT_EQ(NodeNumber(), -5);
  EXPECT_EQ(DataPath().str(), spec_.DataPath);
}

// A length byte of 255 claims more than the field's 46 characters, and AssignPrefixed is given
// that limit. The letters run on over the bytes after the field, so DataPath alone is compared,
// and the node step is left out because the cut path names no real directory.
TEST_F(ConfigTest, DataPathLengthByteBeyondItsFieldIsCut) {
  std::vector<uint8_t> bytes = sampleboard::ConfigFileBytes(spec_);
  bytes[kDataPathOffset] = 255;
  for (size_t i = 1; i <= 254; ++i) {
    bytes[kDataPathOffset + i] = static_cast<uint8_t>('A' + i % 26);
  }
  WriteConfigBytes(dir_.File("cwd"), bytes);
  ASSERT_TRUE(OpenBbsFiles(kOpenConfig));
  ASSERT_EQ(DataPath().size(), kDataPathChars);
  EXPECT_EQ(DataPath().str(),
            std::string(reinterpret_cast<const char*>(bytes.data()) +
                            kDataPathOffset + 1,
                        kDataPathChars));
}

// The config step succeeds, then the node file is missing from both places, so OpenBbsFiles closes
// what it had opened. The count rises by one, for CONFIG.SL2, since the node file was not marked
// open.
TEST_F(ConfigTest, AFailedNodeStepClosesTheConfigToo) {
  spec_.WriteNodes = false;
  WriteBoardAt(dir_.File("cwd"));
  int closes = host_.CallCount(HostCall::kClose);
  EXPECT_FALSE(OpenBbsFiles(kOpenConfig | kOpenNodes));
  EXPECT_FALSE(ConfigFile().IsOpen);
  EXPECT_FALSE(NodeFileOpen());
  EXPECT_EQ(host_.CallCount(HostCall::kClose), closes + 1);
  EXPECT_FALSE(test_support::FileExists(dir_.File("data/NODES.SL2")));
}

TEST_F(ConfigTest, ClosingTwiceClosesOnce) {
  WriteBoardAt(dir_.File("cwd"));
  ASSERT_TRUE(OpenBbsFiles(kOpenConfig | kOpenNodes));
  int closes = host_.CallCount(HostCall::kClose);
  CloseBbsFiles();
  CloseBbsFiles();
  // Two files, one close each; the second call finds both open marks cleared.
  EXPECT_EQ(host_.CallCount(HostCall::kClose), closes + 2);
}

// A short read does not come back as false: ReadExactOrDie ends the run, and the exit code is the
// error number in the console line.
TEST_F(ConfigTest, AFailedReadOfTheRecordIsARuntimeError) {
  WriteBoardAt(dir_.File("cwd"));
  host_.ShortTransfer(HostCall::kRead, 1, 100);
  EXPECT_EQ(host_.RunUntilExit([] { OpenBbsFiles(kOpenConfig); }), 100);
  EXPECT_EQ(host_.Console(), "Runtime error 100 at read CONFIG.SL2.\r\n");
}

TEST_F(ConfigTest, WithoutTheConfigFlagTheNodeStepUsesTheLastLoad) {
  WriteBoardAt(dir_.File("cwd"));
  // Nothing loaded yet: DataPath and BbsDir are empty, so NODES.SL2 is
  // looked for in the current directory only.
  EXPECT_FALSE(OpenBbsFiles(kOpenNodes));
  ASSERT_TRUE(OpenBbsFiles(kOpenConfig));
  // The close keeps DataPath and the node values, so the node step below works without CONFIG.SL2.
  CloseBbsFiles();
  ASSERT_TRUE(OpenBbsFiles(kOpenNodes));
  EXPECT_FALSE(ConfigFile().IsOpen);
  EXPECT_EQ(NodeFile().Path.str(), spec_.DataPath + "NODES.SL2");
}

// What the loader tells the host's diagnostics: nothing on success (also
// after a first look in the current directory), each place looked at
// when both fail, and the reason of a version mismatch.
TEST_F(ConfigTest, ExplainsEachPlaceLookedAtOnlyWhenTheBoardIsNotFound) {
  const std::string board = dir_.File("board");
  WriteBoardAt(board);
  host_.SetEnvironment("SLBBS", board);
  ASSERT_TRUE(OpenBbsFiles(kOpenConfig | kOpenNodes));
  CloseBbsFiles();
  EXPECT_TRUE(host_.Explanations().empty());

  // Empties BbsDir; without this the next load would go straight back to the directory found above
  // and succeed.
  InitBbsFiles();
  host_.SetEnvironment("SLBBS", dir_.File("nowhere"));
  EXPECT_FALSE(OpenBbsFiles(kOpenConfig | kOpenNodes));
  ASSERT_EQ(host_.Explanations().size(), 2u);
  EXPECT_EQ(host_.Explanations()[0].dos_path, "CONFIG.SL2");
  EXPECT_EQ(host_.Explanations()[0].detail, "");
  EXPECT_EQ(host_.Explanations()[1].dos_path,
            dir_.File("nowhere") + "\\CONFIG.SL2");
  EXPECT_NE(host_.Explanations()[1].code, platform::kOk);

  // Without SLBBS the current directory is the only place.
  test_support::FakeHost bare;
  InitBbsFiles();
  EXPECT_FALSE(OpenBbsFiles(kOpenConfig | kOpenNodes));
  ASSERT_EQ(bare.Explanations().size(), 1u);
  EXPECT_EQ(bare.Explanations()[0].detail, "SLBBS is not set");
}

TEST_F(ConfigTest, ExplainsAVersionMismatchAndAMissingNodeFile) {
  spec_.ConfigVersion = 150;
  WriteBoardAt(dir_.File("cwd"));
  EXPECT_EQ(host_.RunUntilExit([] { OpenBbsFiles(kOpenConfig); }), 1);
  ASSERT_EQ(host_.Explanations().size(), 1u);
  EXPECT_EQ(host_.Explanations()[0].dos_path, "CONFIG.SL2");
  // The search and the read went well, so the code is kOk and the detail alone carries the reason.
  EXPECT_EQ(host_.Explanations()[0].code, platform::kOk);
  EXPECT_EQ(host_.Explanations()[0].detail,
            "version 150; at least 200 is needed");

  test_support::FakeHost second;
  spec_.ConfigVersion = 200;
  WriteBoardAt(dir_.File("cwd"));
  ASSERT_TRUE(test_support::RemoveFile(dir_.File("data/NODES.SL2")));
  InitBbsFiles();
  EXPECT_FALSE(OpenBbsFiles(kOpenConfig | kOpenNodes));
  ASSERT_EQ(second.Explanations().size(), 2u);
  EXPECT_EQ(second.Explanations()[0].dos_path,
            dir_.path() + "/data/NODES.SL2");
  EXPECT_EQ(second.Explanations()[0].code, platform::kFileNotFound);
  // BbsDir is empty, so the second place is the bare name. Were it equal to the data path's file,
  // one explanation would be given instead of two.
  EXPECT_EQ(second.Explanations()[1].dos_path, "NODES.SL2");
}

}  // namespace
}  // namespace bbsfiles
