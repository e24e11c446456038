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
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "testing/fixtures/test_board.h"
#include "emulators/dos_comparison.h"
#include "testing/fixtures/test_files.h"

namespace {

using dos_comparison::Board;
using dos_comparison::BoardThen;
using dos_comparison::CountThree;
using dos_comparison::DosCase;
using dos_comparison::NoChange;
using dosbox_session::Emulator;

class DosBoxXTest : public dos_comparison::DosProgramsTest {
 protected:
  void SetUp() override {
    DosProgramsTest::SetUp();
    if (HasFatalFailure()) return;
    SKIP_WITHOUT_EMULATOR(Emulator::kDosBoxXShare);
  }
};

class DosBoxXCaseTest : public DosBoxXTest,
                        public ::testing::WithParamInterface<DosCase> {};

TEST_P(DosBoxXCaseTest, MatchesTheHostBuildWithSharing) {
  Compare(GetParam(), Emulator::kDosBoxXShare);
}

void SingleNode(sampleboard::BoardSpec& spec) { spec.NodeCount = 1; }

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
                            return test_support::WriteText(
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
  test_support::TempDir root;
  ASSERT_TRUE(c.make(root.path()));
  dos_comparison::Runs runs;
  std::string error;
  ASSERT_TRUE(dos_comparison::RunInEmulator(
      c, root.path(), Emulator::kDosBoxXNoShare, &runs, &error))
      << error;
  ASSERT_EQ(runs.programs.size(), 2u);
  for (const test_support::Outcome& program : runs.programs) {
    EXPECT_EQ(program.output,
              std::string(test_support::kBannerText) +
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
    test_support::TempDir root;
    ASSERT_TRUE(c.make(root.path()));
    const file_tree::Tree before = file_tree::Read(root.path());
    dos_comparison::Runs runs;
    std::string error;
    ASSERT_TRUE(dos_comparison::RunInEmulator(
        c, root.path(), Emulator::kDosBoxXShare, &runs, &error))
        << error;
    ASSERT_EQ(runs.programs.size(), 2u);
    for (const test_support::Outcome& program : runs.programs) {
      EXPECT_EQ(program.output,
                "This program needs an 80386 or later processor.\r\n");
      EXPECT_EQ(program.exit_code, 99);
    }
    EXPECT_EQ(file_tree::Differences(before, runs.tree), "");
  }
}

// ---- The screen's attributes ---------------------------------------------

constexpr int kRows = 25;
constexpr size_t kDumpBytes = 4000;  // what SCREEN.COM writes
constexpr uint8_t kNormal = 0x1F;  // SCREEN.COM's: white on blue
constexpr uint8_t kBanner = 0x14;  // red on the normal background

// One row of a screen as the programs should leave it.
struct Row {
  std::string text;
  uint8_t attribute;  // of the text; the rest of the row is kNormal
};

// The rows that a text of CR LF lines fills on a screen `columns` wide:
// a longer line wraps onto the next row. The banner's lines are in its
// colour, the rest in the normal attribute.
std::vector<Row> RowsOf(const std::string& banner, const std::string& rest,
                        int columns) {
  std::vector<Row> rows;
  const std::pair<const std::string*, uint8_t> parts[] = {
      {&banner, kBanner}, {&rest, kNormal}};
  for (const auto& [part, attribute] : parts) {
    const std::string& text = *part;
    size_t start = 0;
    for (size_t end; (end = text.find("\r\n", start)) != std::string::npos;
         start = end + 2) {
      const std::string line = text.substr(start, end - start);
      for (size_t at = 0; at < line.size(); at += columns) {
        rows.push_back({line.substr(at, columns), attribute});
      }
    }
  }
  return rows;
}

// Where the text and the attributes of a screen dump disagree with a
// screen whose last rows are `rows` above one empty bottom row, every
// other cell blank in kNormal; "" when they agree.
std::string ScreenDifferences(const std::string& dump, int columns,
                              const std::vector<Row>& rows) {
  if (dump.size() != kDumpBytes) {
    return "the dump holds " + std::to_string(dump.size()) + " bytes";
  }
  std::string differences;
  const int first = kRows - 1 - static_cast<int>(rows.size());
  for (int row = 0; row < kRows; ++row) {
    const int index = row - first;
    const bool written = index >= 0 && index < static_cast<int>(rows.size());
    const Row expected = written ? rows[index] : Row{"", kNormal};
    std::string seen;
    bool told = false;  // one attribute difference per row is enough
    for (int column = 0; column < columns; ++column) {
      const size_t cell = static_cast<size_t>(row * columns + column) * 2;
      seen += dump[cell];
      const bool in_text = column < static_cast<int>(expected.text.size());
      const uint8_t attribute = static_cast<uint8_t>(dump[cell + 1]);
      const uint8_t wanted = in_text ? expected.attribute : kNormal;
      if (attribute != wanted && !told) {
        char where[64];
        std::snprintf(where, sizeof where,
                      "row %d column %d: attribute %02X, not %02X\n", row,
                      column, attribute, wanted);
        differences += where;
        told = true;
      }
    }
    const std::string padded =
        expected.text + std::string(columns - expected.text.size(), ' ');
    if (seen != padded) {
      differences += "row " + std::to_string(row) + ": \"" + seen + "\"\n";
    }
  }
  return differences;
}

// With the banner printed on the bottom line, every line that the screen
// scrolls in takes the normal attribute found at start-up: the rest of
// each banner row, the final message's rows and the empty row below
// them. SCREEN.COM clears the screen in white on blue first, 80 columns
// wide, or 40 so that the banner's longer lines wrap on the bottom row,
// and reads it back after each program.
TEST_F(DosBoxXTest, LinesScrolledInAfterTheBannerTakeTheNormalAttribute) {
  const std::string probes = STAMP_DOSPROBES_DIR;
  if (!test_support::FileExists(probes + "/SCREEN.COM")) {
    GTEST_SKIP() << "the DOS probe SCREEN.COM is not built in " << probes
                 << ": apt-get install nasm, then build again";
  }
  test_support::TempDir root;
  ASSERT_TRUE(Board()(root.path()));
  const struct {
    const char* program;
    const char* prepare;  // SCREEN.COM's command
    int columns;
    const char* done;
  } runs[] = {
      {"STAMPIN", "P", 80, test_support::kStampInDoneText},
      {"STAMPOUT", "P", 80, test_support::kStampOutDoneText},
      {"STAMPIN", "N", 40, test_support::kStampInDoneText},
      {"STAMPOUT", "N", 40, test_support::kStampOutDoneText},
  };
  dosbox_session::Session session;
  session.drives = {{'C', root.path()},
                    {'X', dos_comparison::DosDir(), true},
                    {'P', probes, true}};
  session.to_screen = true;
  for (size_t i = 0; i < std::size(runs); ++i) {
    session.commands.push_back(std::string("P:\\SCREEN.COM ") +
                               runs[i].prepare);
    session.commands.push_back(std::string("X:\\") + runs[i].program +
                               ".EXE");
    session.commands.push_back("P:\\SCREEN.COM D C:\\SCREEN" +
                               std::to_string(i) + ".BIN");
  }
  const dosbox_session::SessionResult result =
      dosbox_session::Run(session, Emulator::kDosBoxXShare);
  ASSERT_TRUE(result.ok) << result.error;
  for (const dosbox_session::ProgramResult& program : result.programs) {
    EXPECT_EQ(program.exit_code, 0);
  }
  for (size_t i = 0; i < std::size(runs); ++i) {
    SCOPED_TRACE(std::string(runs[i].program) + ", " +
                 std::to_string(runs[i].columns) + " columns");
    EXPECT_EQ(ScreenDifferences(
                  test_support::ReadText(root.File("SCREEN" +
                                                   std::to_string(i) + ".BIN")),
                  runs[i].columns,
                  RowsOf(test_support::kBannerText, runs[i].done,
                         runs[i].columns)),
              "");
  }
}

}  // namespace
