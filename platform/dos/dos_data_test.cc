// Tests of the decoding of DOS data structures: environment blocks, the
// find-first data area and the IOCTL device word.
#include "platform/dos/dos_data.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace platform {
namespace dos {
namespace {

// An environment block as DOS lays it out, read byte by byte; bytes past
// its end read as 'X', so that a search that runs over shows.
struct Block {
  std::vector<uint8_t> bytes;
  size_t reads_past_end = 0;
};

uint8_t ReadBlock(const void* context, uint16_t offset) {
  auto* block = static_cast<Block*>(const_cast<void*>(context));
  if (offset >= block->bytes.size()) {
    ++block->reads_past_end;
    return 'X';
  }
  return block->bytes[offset];
}

// "A=1", "B=2" -> the strings, each with its zero, and the final zero.
Block MakeBlock(const std::vector<std::string>& strings, bool terminated) {
  Block block;
  for (const std::string& s : strings) {
    block.bytes.insert(block.bytes.end(), s.begin(), s.end());
    block.bytes.push_back(0);
  }
  if (terminated) block.bytes.push_back(0);
  return block;
}

TEST(FindEnvironmentValue, FindsTheVariableByItsExactName) {
  struct Case {
    const char* name;
    bool found;
    const char* value;
  };
  const Case cases[] = {
      {"SLBBS", true, "C:\\SLBBS"},
      {"PATH", true, "C:\\DOS;C:\\UTIL"},
      {"COMSPEC", true, "C:\\COMMAND.COM"},
      {"EMPTY", true, ""},
      {"SLBB", false, ""},      // a prefix of a name is not the name
      {"SLBBSX", false, ""},    // nor is a longer name
      {"slbbs", false, ""},     // names match exactly
      {"C:\\SLBBS", false, ""}, // nor is a value taken for a name
  };
  for (const Case& c : cases) {
    Block block = MakeBlock({"COMSPEC=C:\\COMMAND.COM", "PATH=C:\\DOS;C:\\UTIL",
                             "SLBBS=C:\\SLBBS", "EMPTY="},
                            true);
    Text<255> value("stale");
    EXPECT_EQ(FindEnvironmentValue(ReadBlock, &block, c.name, &value),
              c.found)
        << c.name;
    EXPECT_EQ(value.view(), c.value) << c.name;
    EXPECT_EQ(block.reads_past_end, 0u) << c.name;
  }
}

TEST(FindEnvironmentValue, TheFirstOfTwoEntriesWins) {
  Block block = MakeBlock({"SLBBS=C:\\ONE", "SLBBS=C:\\TWO"}, true);
  Text<255> value;
  ASSERT_TRUE(FindEnvironmentValue(ReadBlock, &block, "SLBBS", &value));
  EXPECT_EQ(value.view(), "C:\\ONE");
}

TEST(FindEnvironmentValue, AnEmptyBlockHoldsNothing) {
  Block block = MakeBlock({}, true);
  Text<255> value;
  EXPECT_FALSE(FindEnvironmentValue(ReadBlock, &block, "SLBBS", &value));
  EXPECT_EQ(block.reads_past_end, 0u);
}

TEST(FindEnvironmentValue, ALongValueIsCutTo255Characters) {
  Block block = MakeBlock({"LONG=" + std::string(300, 'v')}, true);
  Text<255> value;
  ASSERT_TRUE(FindEnvironmentValue(ReadBlock, &block, "LONG", &value));
  EXPECT_EQ(value.size(), 255u);
}

TEST(FindEnvironmentValue, ABlockWithoutItsEndStopsAt32KiB) {
  // No zero anywhere: the search must give up at the largest block DOS
  // makes instead of reading on for ever.
  Block block;
  block.bytes.assign(kEnvironmentLimit, 'Q');
  Text<255> value;
  EXPECT_FALSE(FindEnvironmentValue(ReadBlock, &block, "SLBBS", &value));
  EXPECT_EQ(block.reads_past_end, 0u);
}

TEST(DecodeFindData, TakesAttributesSizeAndName) {
  uint8_t data[kFindDataBytes];
  std::memset(data, 0xEE, sizeof data);  // reserved bytes hold anything
  data[21] = kAttrReadOnly | kAttrArchive;
  data[26] = 0x78;
  data[27] = 0x56;
  data[28] = 0x34;
  data[29] = 0x12;
  std::memcpy(data + 30, "SYSLOG.DBF", 11);
  FoundFile found = DecodeFindData(data);
  EXPECT_EQ(found.Attributes, kAttrReadOnly | kAttrArchive);
  EXPECT_EQ(found.Size, 0x12345678u);
  EXPECT_EQ(found.Name.view(), "SYSLOG.DBF");
}

TEST(DecodeFindData, ANameWithoutItsZeroStopsAtTheArea) {
  uint8_t data[kFindDataBytes] = {};
  std::memset(data + 30, 'A', 13);  // 13 bytes, no terminating zero
  FoundFile found = DecodeFindData(data);
  EXPECT_EQ(found.Name.size(), 12u);  // the name field holds 12 at most
}

TEST(FindDataStamp, IsTheEntrysDateAboveItsTime) {
  uint8_t data[kFindDataBytes];
  std::memset(data, 0xEE, sizeof data);
  data[22] = 0x34;  // time 1234h
  data[23] = 0x12;
  data[24] = 0x78;  // date 5678h
  data[25] = 0x56;
  EXPECT_EQ(FindDataStamp(data), 0x56781234u);
  data[22] = 0x35;  // two seconds later
  EXPECT_EQ(FindDataStamp(data), 0x56781235u);
}

TEST(IsConsoleOutput, OnlyTheConsoleDeviceCounts) {
  struct Case {
    uint16_t word;
    bool console;
  };
  const Case cases[] = {
      {0x80D3, true},   // CON: device, standard input and output
      {0x80D2, true},   // standard output only
      {0x0002, false},  // a file (bit 7 clear) whatever bit 1 holds
      {0x0040, false},  // a file on drive A:
      {0x8084, false},  // NUL: a device, not standard output
      {0x80A0, false},  // a printer or serial device
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsConsoleOutput(c.word), c.console) << std::hex << c.word;
  }
}

TEST(CommandTailWord, SplitsAtBlanksAndTabsUpToTheCarriageReturn) {
  struct Case {
    const char* tail;
    int index;
    bool found;
    const char* word;
  };
  const Case cases[] = {
      {" /L:10 /S\r", 1, true, "/L:10"},
      {" /L:10 /S\r", 2, true, "/S"},
      {" /L:10 /S\r", 3, false, ""},
      {"\t/A\t\tNODE1.LOG", 2, true, "NODE1.LOG"},
      {" /S\r AFTER", 2, false, ""},  // nothing counts past the CR
      {"", 1, false, ""},
      {"   ", 1, false, ""},
  };
  for (const Case& c : cases) {
    Text<127> word("stale");
    const size_t length = std::strlen(c.tail);
    EXPECT_EQ(CommandTailWord(reinterpret_cast<const uint8_t*>(c.tail),
                              static_cast<uint8_t>(length), c.index, &word),
              c.found)
        << c.tail << " #" << c.index;
    EXPECT_EQ(word.view(), c.word) << c.tail << " #" << c.index;
  }
}

TEST(CommandTailWord, StopsAtTheTailsLengthWithoutACarriageReturn) {
  const char tail[] = " ONE TWO";
  Text<127> word;
  EXPECT_TRUE(CommandTailWord(reinterpret_cast<const uint8_t*>(tail), 7, 2,
                              &word));
  EXPECT_EQ(word.view(), "TW");
}

// The full names that TRUENAME gives, made without it (as on PC-MOS,
// whose 60h answers the program's own name): a report's output and its
// input logs are compared by them.
TEST(BuildFullName, ResolvesTheDriveTheDirectoriesAndTheParts) {
  struct Case {
    char drive;
    const char* current;
    const char* name;
    const char* full;  // nullptr: refused
  };
  const Case cases[] = {
      {'C', "SLBBS", "TEXT\\LASTCALL.ANS", "C:\\SLBBS\\TEXT\\LASTCALL.ANS"},
      {'c', "slbbs", "node1/activity.log", "C:\\SLBBS\\NODE1\\ACTIVITY.LOG"},
      {'C', "SLBBS\\NODE1", "..\\NODE2\\.\\ACTIVITY.LOG",
       "C:\\SLBBS\\NODE2\\ACTIVITY.LOG"},
      {'C', "SLBBS", "\\DATA\\USER.SL2", "C:\\DATA\\USER.SL2"},
      {'C', "SLBBS", "D:\\X", "D:\\X"},
      {'C', "", "LONGFILENAME.TEXT", "C:\\LONGFILE.TEX"},
      {'C', "", "NAME.", "C:\\NAME"},
      {'C', "", ".", "C:\\"},
      {'C', "A", "..\\..", nullptr},
      {'C', "", "..", nullptr},
  };
  for (const Case& c : cases) {
    char full[128] = "unchanged";
    const bool built = BuildFullName(c.drive, c.current, c.name, full,
                                     sizeof full);
    EXPECT_EQ(built, c.full != nullptr) << c.current << " + " << c.name;
    if (built && c.full != nullptr) {
      EXPECT_STREQ(full, c.full) << c.current << " + " << c.name;
    }
  }
}

TEST(BuildFullName, RefusesANameThatDoesNotFit) {
  std::string deep;
  for (int i = 0; i < 20; ++i) deep += "DIRECTRY\\";
  char full[128];
  EXPECT_FALSE(BuildFullName('C', "", (deep + "X").c_str(), full,
                             sizeof full));
  char small[12];
  EXPECT_TRUE(BuildFullName('C', "", "ABCDEFGH", small, sizeof small));
  EXPECT_STREQ(small, "C:\\ABCDEFGH");
  EXPECT_FALSE(BuildFullName('C', "", "ABCDEFGH.T", small, sizeof small));
}

TEST(NamesLastPart, TellsATrueNameFromAnotherFilesName) {
  EXPECT_TRUE(NamesLastPart("text\\lastcall.ans",
                            "C:\\SLBBS\\TEXT\\LASTCALL.ANS"));
  EXPECT_TRUE(NamesLastPart("C:longfilename.text", "C:\\LONGFILE.TEX"));
  EXPECT_TRUE(NamesLastPart("NAME.", "C:\\NAME"));
  // PC-MOS's answer: the program's own name.
  EXPECT_FALSE(NamesLastPart("ACTIVITY.LOG", "A:\\STAMPREP.EXE"));
  EXPECT_FALSE(NamesLastPart("LOG", "C:\\LOG.TXT"));
  EXPECT_FALSE(NamesLastPart("LOG.TXT", "C:\\LOG"));
  EXPECT_FALSE(NamesLastPart("C:\\DIR\\", "C:\\DIR"));
}

}  // namespace
}  // namespace dos
}  // namespace platform
