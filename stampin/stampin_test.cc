// stampin as a whole, run in this process through the fake host.
#include "stampin/stampin.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "testing/fixtures/test_board.h"
#include "testing/doubles/fake_host.h"
#include "testing/fixtures/test_files.h"

namespace stampin {
namespace {

using test_support::TestBoard;
using test_support::WriteBoardIn;
using test_support::kBannerText;
using test_support::kStampInDoneText;
using test_support::ReadText;
using test_support::TempDir;
using test_support::WriteText;

// Each test puts a board and, where needed, an older log or a foreign lock into its own directory,
// runs the whole program against the fake host, and then compares activity.log byte for byte and
// often the console too. The directory is entered in SetUp, before a board is written, so the run
// works on this test's files. dir_ and host_ live as long as the test, so a second run in the same
// test meets the log that the first one left.
class StampInTest : public ::testing::Test {
 protected:
  void SetUp() override { dir_.Enter(); }

  // RunStampIn is noreturn, so RunUntilExit is what brings control back, with the exit code. A
  // failed ASSERT_TRUE leaves this helper but not the calling test. The log is not emptied here:
  // further runs append to it.
  void Run(const sampleboard::BoardSpec& spec, int expected_code = 0) {
    ASSERT_TRUE(WriteBoardIn(dir_.path(), spec));
    EXPECT_EQ(host_.RunUntilExit([] { RunStampIn(); }), expected_code)
        << host_.Console();
  }
  std::string Log() const { return ReadText(dir_.File("activity.log")); }

  TempDir dir_;
  test_support::FakeHost host_;
};

struct NoteCase {
  const char* name;
  std::vector<std::string> notes;  // logon notes in the system log
  // The whole log expected after the run, line end included, not just the code.
  std::string line;
};

// Tests are listed under the case's name.
void PrintTo(const NoteCase& c, std::ostream* os) { *os << c.name; }

class NoteCodeTest : public StampInTest,
                     public ::testing::WithParamInterface<NoteCase> {};

TEST_P(NoteCodeTest, WritesTheLineWithTheCodeOfTheNote) {
  Run(TestBoard(GetParam().notes));
  EXPECT_EQ(Log(), GetParam().line);
  EXPECT_EQ(host_.Console(), std::string(kBannerText) + kStampInDoneText);
}

// NoteCode takes what follows the fourth character of a note cut to six: "A 1244" gives "44",
// which turns into "14", "C 129" gives "9", and "C 1" is too short, so its empty code falls back
// to "14". The comparison is case-sensitive, hence "oc" and "OC" differ. Without a note the lead
// is empty as well, and the line starts with the separator.
INSTANTIATE_TEST_SUITE_P(
    Cases, NoteCodeTest,
    ::testing::Values(
        NoteCase{"Code44BecomesCode14", {"A 1244"},
                 "A 950614 0905 14 - Test User\r\n"},
        NoteCase{"NoNoteBeginsWithTheBlank", {},
                 " 950614 0905 14 - Test User\r\n"},
        NoteCase{"LowerCaseOcBecomesBlankL", {"B 12oc"},
                 "B 950614 0905  L - Test User\r\n"},
        NoteCase{"UpperCaseOcStays", {"B 12OC"},
                 "B 950614 0905 OC - Test User\r\n"},
        NoteCase{"FiveCharactersGiveOneCharacter", {"C 129"},
                 "C 950614 0905 9 - Test User\r\n"},
        NoteCase{"ThreeCharactersGiveCode14", {"C 1"},
                 "C 950614 0905 14 - Test User\r\n"},
        NoteCase{"OtherCodesStay", {"X 1277"},
                 "X 950614 0905 77 - Test User\r\n"},
        NoteCase{"OnlyTheSixFirstCharactersCount", {"X 1244 logged on"},
                 "X 950614 0905 14 - Test User\r\n"},
        NoteCase{"TheLastNoteCounts", {"A 1277", "B 12oc"},
                 "B 950614 0905  L - Test User\r\n"}),
    [](const ::testing::TestParamInfo<NoteCase>& param) {
      // googletest takes letters, digits and underscores here and refuses duplicates, so a new
      // case needs a unique name of that kind.
      return std::string(param.param.name);
    });

// The name and the note come from files that callers fill in: every
// control character and DEL in them becomes '?', so that no name ends
// the line (a forged entry), cuts it at a Ctrl-Z or reaches a terminal
// as an escape sequence. Bytes 80h-FFh of the code page stay.
TEST_F(StampInTest, ControlCharactersOfNameAndNoteBecomeQuestionMarks) {
  struct Case {
    // A std::string, since one name holds a NUL that would end a C string.
    std::string name;
    std::string note;
    std::string line;
  };
  const Case cases[] = {
      {"Ann\r\n  950614 0905", "A 1244",
       "A 950614 0905 14 - Ann??  950614 0905\r\n"},
      {std::string("Z\x1a\x1b[2J\x7f\0end", 11), "A 1244",
       "A 950614 0905 14 - Z??[2J??end\r\n"},
      {"M\x81ller \xe9\xff", "A 1244",
       "A 950614 0905 14 - M\x81ller \xe9\xff\r\n"},
      {"Test User", "A 12\r\n", "A 950614 0905 ?? - Test User\r\n"},
      {"Test User", "\x1b 12\x1a", "? 950614 0905 ? - Test User\r\n"},
      {"Test User", "A 12\x7fz", "A 950614 0905 ?z - Test User\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    sampleboard::BoardSpec spec = TestBoard({c.note});
    spec.Users[0].Name = c.name;
    // The cases share one directory and the program appends, so the log is emptied to leave just
    // this case's line.
    ASSERT_TRUE(WriteText(dir_.File("activity.log"), ""));
    Run(spec);
    EXPECT_EQ(Log(), c.line);
  }
}

// The stamp's day and month change places, 950614 to 951406. Of the hour 123 the first two digits
// reach the line, followed by the minute 05, which keeps the time field four characters wide.
TEST_F(StampInTest, DayFirstBoardAndLongHour) {
  sampleboard::BoardSpec spec = TestBoard({"A 1244"});
  spec.DayFirstDates = 1;
  spec.Users[0].CallHour = 123;
  Run(spec);
  EXPECT_EQ(Log(), "A 951406 1205 14 - Test User\r\n");
}

// The separator " - " is written whatever the name holds, so its trailing blank stays before the
// line end.
TEST_F(StampInTest, EmptyNameEndsTheLineWithTheHyphen) {
  sampleboard::BoardSpec spec = TestBoard({"A 1244"});
  spec.Users[0].Name = "";
  Run(spec);
  EXPECT_EQ(Log(), "A 950614 0905 14 - \r\n");
}

// Just the date and time fall back, to six hyphens and 0000; the note's code and the caller's name
// still arrive.
TEST_F(StampInTest, BoardWithoutNodesWritesTheNoDateStamp) {
  sampleboard::BoardSpec spec = TestBoard({"A 1244"});
  spec.NodeCount = 0;
  spec.NodeNumber = 0;
  Run(spec);
  EXPECT_EQ(Log(), "A ------ 0000 14 - Test User\r\n");
}

TEST_F(StampInTest, MissingUserFileStillWritesAndReportsCode2) {
  // The board is written here and not through Run, because the file has to be removed between
  // writing and running. The I/O error appears after the closing message and leaves the exit code
  // at 0.
  ASSERT_TRUE(WriteBoardIn(dir_.path(), TestBoard({"A 1244"})));
  ASSERT_TRUE(test_support::RemoveFile(dir_.File("USER.SL2")));
  EXPECT_EQ(host_.RunUntilExit([] { RunStampIn(); }), 0);
  EXPECT_EQ(Log(), "A ------ 0000 14 - \r\n");
  EXPECT_EQ(host_.Console(),
            std::string(kBannerText) + kStampInDoneText +
                "I/O Error Code = 2\r\n");
}

TEST_F(StampInTest, AppendsBelowWhatTheLogHolds) {
  // The old log ends in Ctrl-Z, the DOS end-of-file mark. The new line has to replace it, or a
  // reader that stops at the mark would miss the entry.
  ASSERT_TRUE(WriteText(dir_.File("activity.log"), "earlier\r\n\x1A"));
  Run(TestBoard({"A 1244"}));
  EXPECT_EQ(Log(), "earlier\r\nA 950614 0905 14 - Test User\r\n");
}

TEST_F(StampInTest, LogLockedByAnotherNodeForGoodLosesNoLineSilently) {
  ASSERT_TRUE(WriteText(dir_.File("activity.log"), "earlier\r\n"));
  // The last argument sets this test apart from the next: with -1 the lock outlasts the program's
  // waiting, with 30 it goes away in time.
  host_.HoldForeignLock("activity.log", 0x7FFFFFFF, 1, -1);
  // The run ends at the lock, before the first write, so the log is unchanged and the closing
  // message is missing.
  Run(TestBoard({"A 1244"}), 33);
  EXPECT_EQ(Log(), "earlier\r\n");
  EXPECT_EQ(host_.Console(), std::string(kBannerText) +
                                 "Runtime error 33 at lock activity.log.\r\n");
}

TEST_F(StampInTest, LogLockedByAnotherNodeForAWhileIsWaitedFor) {
  host_.HoldForeignLock("activity.log", 0x7FFFFFFF, 1, 30);
  Run(TestBoard({"A 1244"}));
  EXPECT_EQ(Log(), "A 950614 0905 14 - Test User\r\n");
  EXPECT_EQ(host_.Console(), std::string(kBannerText) + kStampInDoneText);
}

TEST_F(StampInTest, RunsAgainInTheSameProcessFromAFreshStart) {
  Run(TestBoard({"A 1244"}));
  // The second board has no note, no nodes and no user file: nothing of
  // the first run may show through.
  sampleboard::BoardSpec spec = TestBoard({});
  // With these fields zero the stamp must fall back to hyphens, so a date left over from the first
  // run would show.
  spec.NodeCount = 0;
  spec.NodeNumber = 0;
  ASSERT_TRUE(WriteBoardIn(dir_.path(), spec));
  ASSERT_TRUE(test_support::RemoveFile(dir_.File("USER.SL2")));
  host_.ClearConsole();
  EXPECT_EQ(host_.RunUntilExit([] { RunStampIn(); }), 0);
  EXPECT_EQ(Log(),
            "A 950614 0905 14 - Test User\r\n"
            " ------ 0000 14 - \r\n");
}

}  // namespace
}  // namespace stampin
