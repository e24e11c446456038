// The DOS programs in DOSBox-X (the npm package `emulators`, run from
// Node) against the host build. With its file sharing on, DOSBox-X
// answers region locks (5Ch) as DOS with SHARE does, so the multi-node
// board takes the system log's header lock and the append lock and
// releases both: a failed lock or unlock would end the run with a
// message. DOSBox-X does not hold one handle's lock against another, so
// conflicts between nodes stay with the host build's tests.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "activitylog/test_board.h"
#include "e2e/dos_comparison.h"
#include "platform/testing/test_files.h"

namespace {

using dos_comparison::Board;
using dos_comparison::BoardThen;
using dos_comparison::CountThree;
using dos_comparison::DosCase;
using dos_comparison::NoChange;
using dosbox_session::Emulator;

class DosBoxXTest : public dos_comparison::DosProgramsTest {};

class DosBoxXCaseTest : public DosBoxXTest,
                        public ::testing::WithParamInterface<DosCase> {};

TEST_P(DosBoxXCaseTest, MatchesTheHostBuildWithSharing) {
  Compare(GetParam(), Emulator::kDosBoxXShare);
}

void SingleNode(sampleboard::BoardSpec& spec) { spec.node_count = 1; }

INSTANTIATE_TEST_SUITE_P(
    Boards, DosBoxXCaseTest,
    ::testing::Values(
        // Two nodes: the append lock.
        DosCase{"TwoNodes", Board()},
        // The header lock as well, in both programs, twice.
        DosCase{"CountAndLengthDisagree", BoardThen(NoChange, CountThree),
                {"stampin", "stampout", "stampin", "stampout"}},
        // One node takes neither lock.
        DosCase{"SingleNode", BoardThen(SingleNode, CountThree)},
        // The append lock held while the Ctrl-Z tail is cut.
        DosCase{"CtrlZTail",
                BoardThen(NoChange,
                          [](const std::string& root) {
                            return test_files::WriteText(
                                root + "/ACTIVITY.LOG", "old\r\n\x1A");
                          })}),
    [](const ::testing::TestParamInfo<DosCase>& param) {
      return std::string(param.param.name);
    });

// With its file sharing off DOSBox-X answers 1 to 5Ch as DOSBox 0.74
// does: the same board then ends with the message and code 2, which
// shows that the run above really took the header lock.
TEST_F(DosBoxXTest, WithoutSharingTheHeaderLockFails) {
  const DosCase c{"", BoardThen(NoChange, CountThree)};
  test_files::TempDir root;
  ASSERT_TRUE(c.make(root.path()));
  dos_comparison::Runs runs;
  std::string error;
  ASSERT_TRUE(dos_comparison::RunInEmulator(
      c, root.path(), Emulator::kDosBoxXNoShare, &runs, &error))
      << error;
  ASSERT_EQ(runs.programs.size(), 2u);
  for (const host_run::Outcome& program : runs.programs) {
    EXPECT_EQ(program.output,
              std::string(activitylog_testing::kBannerText) +
                  "\r\nShare not detected.  Load SHARE.EXE or "
                  "equivalent.\r\n");
    EXPECT_EQ(program.exit_code, 2);
  }
  std::string log;
  EXPECT_TRUE(file_tree::Find(runs.tree, "activity.log", &log));
  EXPECT_EQ(log, "");
}

// ---- The processor ---------------------------------------------------

// A 386 runs the programs as the host build does.
TEST_F(DosBoxXTest, On386TheProgramsMatchTheHostBuild) {
  DosCase c{"", Board()};
  c.cputype = "386";
  Compare(c, Emulator::kDosBoxXShare);
}

// On an older processor each program prints the one line, ends with
// code 99 and leaves every file of the board as it was (activity.log is
// not even created).
TEST_F(DosBoxXTest, OnOlderProcessorsTheProgramsRefuseToRun) {
  for (const char* cputype : {"8086", "80186", "286"}) {
    SCOPED_TRACE(cputype);
    DosCase c{"", Board()};
    c.cputype = cputype;
    test_files::TempDir root;
    ASSERT_TRUE(c.make(root.path()));
    const file_tree::Tree before = file_tree::Read(root.path());
    dos_comparison::Runs runs;
    std::string error;
    ASSERT_TRUE(dos_comparison::RunInEmulator(
        c, root.path(), Emulator::kDosBoxXShare, &runs, &error))
        << error;
    ASSERT_EQ(runs.programs.size(), 2u);
    for (const host_run::Outcome& program : runs.programs) {
      EXPECT_EQ(program.output,
                "This program needs an 80386 or later processor.\r\n");
      EXPECT_EQ(program.exit_code, 99);
    }
    EXPECT_EQ(file_tree::Differences(before, runs.tree), "");
  }
}

// ---- The screen's attributes ---------------------------------------------

constexpr int kColumns = 80;
constexpr int kRows = 25;
constexpr uint8_t kNormal = 0x1F;  // SCREEN.COM's: white on blue
constexpr uint8_t kBanner = 0x14;  // red on the normal background

// The lines of a text, without their line ends.
std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find("\r\n", start)) != std::string::npos;
       start = end + 2) {
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

// Where the text and the attributes of a screen dump disagree with a
// screen whose last rows hold `lines` (written in `attributes`, the rest
// of each row and every other row in kNormal) above one empty bottom row;
// "" when they agree.
std::string ScreenDifferences(const std::string& dump,
                              const std::vector<std::string>& lines,
                              const std::vector<uint8_t>& attributes) {
  if (dump.size() != static_cast<size_t>(kColumns * kRows * 2)) {
    return "the dump holds " + std::to_string(dump.size()) + " bytes";
  }
  std::string differences;
  const int first = kRows - 1 - static_cast<int>(lines.size());
  for (int row = 0; row < kRows; ++row) {
    const int line = row - first;
    const bool written = line >= 0 && line < static_cast<int>(lines.size());
    const std::string text = written ? lines[line] : "";
    std::string seen;
    bool told = false;  // one attribute difference per row is enough
    for (int column = 0; column < kColumns; ++column) {
      const size_t cell = static_cast<size_t>(row * kColumns + column) * 2;
      seen += dump[cell];
      const bool in_text = column < static_cast<int>(text.size());
      const uint8_t expected = in_text ? attributes[line] : kNormal;
      const uint8_t attribute = static_cast<uint8_t>(dump[cell + 1]);
      if (attribute != expected && !told) {
        char where[64];
        std::snprintf(where, sizeof where,
                      "row %d column %d: attribute %02X, not %02X\n", row,
                      column, attribute, expected);
        differences += where;
        told = true;
      }
    }
    const std::string padded = text + std::string(kColumns - text.size(), ' ');
    if (seen != padded) {
      differences += "row " + std::to_string(row) + ": \"" + seen + "\"\n";
    }
  }
  return differences;
}

// With the banner printed on the bottom line, every line that the screen
// scrolls in takes the normal attribute found at start-up: the rest of
// each banner row, the final message's row and the empty row below it.
// SCREEN.COM clears the screen in white on blue first and reads it back
// after each program.
TEST_F(DosBoxXTest, LinesScrolledInAfterTheBannerTakeTheNormalAttribute) {
  const std::string probes = STAMP_DOSPROBES_DIR;
  ASSERT_TRUE(test_files::FileExists(probes + "/SCREEN.COM"))
      << "build the target dosprobes (apt-get install nasm)";
  test_files::TempDir root;
  ASSERT_TRUE(Board()(root.path()));
  dosbox_session::Session session;
  session.drives = {{'C', root.path()},
                    {'X', dos_comparison::DosDir(), true},
                    {'P', probes, true}};
  session.to_screen = true;
  session.commands = {"P:\\SCREEN.COM P", "X:\\STAMPIN.EXE",
                      "P:\\SCREEN.COM D C:\\SCREEN1.BIN",
                      "P:\\SCREEN.COM P", "X:\\STAMPOUT.EXE",
                      "P:\\SCREEN.COM D C:\\SCREEN2.BIN"};
  const dosbox_session::SessionResult result =
      dosbox_session::Run(session, Emulator::kDosBoxXShare);
  ASSERT_TRUE(result.ok) << result.error;
  for (const dosbox_session::ProgramResult& program : result.programs) {
    EXPECT_EQ(program.exit_code, 0);
  }
  const struct {
    const char* dump;
    const char* done;
  } screens[] = {{"SCREEN1.BIN", activitylog_testing::kStampInDoneText},
                 {"SCREEN2.BIN", activitylog_testing::kStampOutDoneText}};
  for (const auto& screen : screens) {
    SCOPED_TRACE(screen.dump);
    std::vector<std::string> lines =
        LinesOf(std::string(activitylog_testing::kBannerText) + screen.done);
    std::vector<uint8_t> attributes(lines.size(), kBanner);
    attributes.back() = kNormal;
    EXPECT_EQ(ScreenDifferences(
                  test_files::ReadText(root.File(screen.dump)), lines,
                  attributes),
              "");
  }
}

}  // namespace
