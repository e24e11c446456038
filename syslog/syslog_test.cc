/*
 * Runs the system log's reader and creator against a FakeHost and a board in a temporary
 * directory. A test loads the board first, because the log's path and the node count come from its
 * configuration, then puts a log in the data directory or leaves it missing, opens it and reads
 * it. Results are judged by decoded values, the bytes on disk, the console text and how often the
 * host was called. The log object and the host's call counters outlive a single pass of a loop, so
 * looping tests start with a fresh log where it matters and mostly compare counter differences.
 */
#include "syslog/syslog.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "bbsfiles/config.h"
#include "sampleboard/sample_board.h"
#include "testing/fixtures/board_files_fixture.h"
#include "testing/doubles/fake_host.h"
#include "testing/fixtures/test_board.h"
#include "testing/fixtures/test_files.h"

namespace syslogdb {
namespace {

using test_support::FakeHost;
using test_support::HostCall;
using sampleboard::MakeSysLogRecord;
using sampleboard::SysLogFields;
using sampleboard::SysLogRecordBytes;

// Gives each test a closed log, a board without a log file, and helpers that work on
// data/SYSLOG.DBF below the temporary directory.
class SysLogTest : public test_support::BoardFilesTest {
 protected:
  void SetUp() override {
    // The base comes first: it starts the run time and the modules, and sets the DataPath that
    // LoadBoard later writes into the configuration.
    BoardFilesTest::SetUp();
    // The log is one object for the whole process, so it is replaced here lest a test begin with
    // the state of an earlier one.
    TheSysLog() = SysLog();
    // The board is written without a log, so a test that wants one calls WriteLog and the others
    // see it missing.
    spec_.WriteSysLog = false;
  }
  // Some tests have closed the log already, so CloseSysLog has to accept a log that is not open.
  void TearDown() override { CloseSysLog(); }

  // Writes the board and loads its CONFIG.SL2 (DataPath, NodeCount).
  void LoadBoard(int16_t node_count) {
    // The count must be in the spec before the board is written, because the modules learn it only
    // by reading CONFIG.SL2 back.
    spec_.NodeCount = node_count;
    WriteBoardInItsDirectory();
    // Opening is what loads the configuration; the values stay loaded after the close, and
    // OpenSysLog relies on them.
    ASSERT_TRUE(bbsfiles::OpenBbsFiles(bbsfiles::kOpenConfig));
    bbsfiles::CloseBbsFiles();
  }
  std::string LogPath() const { return dir_.File("data/SYSLOG.DBF"); }
  void WriteLog(const std::vector<uint8_t>& bytes) {
    ASSERT_TRUE(test_support::WriteBytes(LogPath(), bytes));
  }

  // Names in the data directory that look like DOS's temporary files
  // (eight hex digits): left-overs of a log's creation.
  std::vector<std::string> TemporaryFiles() const {
    std::vector<std::string> names;
    // A listing of no directory would find none.
    EXPECT_TRUE(test_support::FileExists(dir_.File("data")));
    for (const auto& entry : test_support::ReadTree(dir_.File("data"))) {
      const std::string& name = entry.first;
      // SYSLOG.DBF has ten characters and so is never counted, while a name such as 0000001A is.
      // Lower-case digits do not match.
      if (name.size() == 8 &&
          name.find_first_not_of("0123456789ABCDEF") == std::string::npos) {
        names.push_back(name);
      }
    }
    return names;
  }
};

TEST(SysLogHeaderTemplateTest, IsTheFixedHeaderByteForByte) {
  // A log made of no records is the header alone, so the sample board's own builder serves as an
  // independent copy to compare with.
  std::vector<uint8_t> expected = sampleboard::SysLogFileBytes({});
  ASSERT_EQ(expected.size(), kSysLogHeaderSize);
  EXPECT_EQ(std::vector<uint8_t>(SysLogHeaderTemplate,
                                 SysLogHeaderTemplate + kSysLogHeaderSize),
            expected);
  // The dBase III header starts with the version, the date as year, month and day, and a four-byte
  // record count. Two lengths follow, low byte first: the header's is 129 + 1 * 256 = 385 and the
  // record's is 128 + 0 * 256 = 128.
  const std::vector<uint8_t> start = {3, 95, 4, 6, 0, 0, 0, 0, 129, 1, 128, 0};
  EXPECT_EQ(std::vector<uint8_t>(SysLogHeaderTemplate,
                                 SysLogHeaderTemplate + 12),
            start);
  // The first field descriptor begins at byte 32, with the field's name.
  EXPECT_EQ(SysLogHeaderTemplate[32], 'P');
  EXPECT_EQ(SysLogHeaderTemplate[44], 1);
  EXPECT_EQ(SysLogHeaderTemplate[45], 0);
  // Byte 384 is the last of the 385: the mark 13 that ends the field descriptors, so records start
  // right after it.
  EXPECT_EQ(SysLogHeaderTemplate[384], 13);
}

// Where the host makes a file whole (POSIX), the log is made so; where
// it cannot (DOS), under a name of its own and renamed. Either way
// nothing else is left.
TEST_F(SysLogTest, CreatedWithTheTemplateWhereMissing) {
  for (const bool whole : {true, false}) {
    SCOPED_TRACE(whole ? "whole create" : "temporary file");
    LoadBoard(2);
    TheSysLog() = SysLog();
    host_.SetWholeCreateAndWaitingLock(whole);
    // The counters run on through both passes, so each pass notes them first and checks only what
    // it added.
    const int whole_calls = host_.CallCount(HostCall::kCreateWhole);
    const int temporaries = host_.CallCount(HostCall::kCreateTemporary);
    const int renames = host_.CallCount(HostCall::kRename);
    const int creates = host_.CallCount(HostCall::kCreateNew);
    ASSERT_TRUE(OpenSysLog());
    EXPECT_EQ(SysLogCount(), 0);
    EXPECT_EQ(TheSysLog().File.Path.str(), spec_.DataPath + "SYSLOG.DBF");
    CloseSysLog();
    EXPECT_FALSE(TheSysLog().IsOpen);
    EXPECT_EQ(test_support::ReadBytes(LogPath()),
              std::vector<uint8_t>(SysLogHeaderTemplate,
                                   SysLogHeaderTemplate + kSysLogHeaderSize));
    // The whole create is tried in both passes. Where the host cannot do it, that one refused call
    // is what leads on to the temporary file and the rename.
    EXPECT_EQ(host_.CallCount(HostCall::kCreateWhole) - whole_calls, 1);
    EXPECT_EQ(host_.CallCount(HostCall::kCreateTemporary) - temporaries,
              whole ? 0 : 1);
    EXPECT_EQ(host_.CallCount(HostCall::kRename) - renames, whole ? 0 : 1);
    EXPECT_EQ(host_.CallCount(HostCall::kCreateNew) - creates, 0);
    EXPECT_TRUE(TemporaryFiles().empty());
    EXPECT_EQ(host_.Console(), "");
    // The second pass needs the log to be missing again, or it would only open the one made here.
    ASSERT_TRUE(test_support::RemoveFile(LogPath()));
  }
}

// A step of the creation that fails: the temporary file never stays, an
// existing log is never touched, and only the header's write and close
// end the run.
TEST_F(SysLogTest, AFailedCreationLeavesNoTemporaryFile) {
  // The three ways a log comes into being: in one host call, under a temporary name that is then
  // renamed, or directly under its own name where temporary files are unknown.
  enum class Way { kWhole, kTemporary, kDos2 };
  struct Case {
    const char* name;
    HostCall failing;
    platform::IoResult code;  // 0: the write stores 100 bytes only
    int exit_code;            // -1: no end of the run
    Way way = Way::kTemporary;
  };
  // A refused create or rename only makes OpenSysLog return false. Once the header is being
  // written, a failure ends the run: 29 for a write fault, 101 when only 100 bytes of the header
  // are stored, 6 for a failed close.
  const Case cases[] = {
      {"whole create", HostCall::kCreateWhole, platform::kAccessDenied, -1,
       Way::kWhole},
      {"whole create short", HostCall::kCreateWhole, 0, 101, Way::kWhole},
      {"temporary file", HostCall::kCreateTemporary, platform::kAccessDenied,
       -1},
      {"header write", HostCall::kWrite, platform::kWriteFault, 29},
      {"short header", HostCall::kWrite, 0, 101},
      {"close", HostCall::kClose, platform::kInvalidHandle, 6},
      {"rename", HostCall::kRename, platform::kAccessDenied, -1},
      {"DOS 2 create", HostCall::kCreate, platform::kAccessDenied, -1,
       Way::kDos2},
      {"DOS 2 header write", HostCall::kWrite, platform::kWriteFault, 29,
       Way::kDos2},
      {"DOS 2 short header", HostCall::kWrite, 0, 101, Way::kDos2},
      {"DOS 2 close", HostCall::kClose, platform::kInvalidHandle, 6,
       Way::kDos2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoadBoard(2);
    TheSysLog() = SysLog();
    host_.SetWholeCreateAndWaitingLock(c.way == Way::kWhole);
    if (c.way == Way::kDos2) {
      // Refusing the temporary create as an unknown function is what sends the creation to the
      // plain create.
      host_.FailCall(HostCall::kCreateTemporary, 1,
                     platform::kInvalidFunction);
    }
    // A code of 0 is no error to inject; it selects a transfer that reports success but stores
    // only 100 bytes.
    if (c.code == 0) {
      host_.ShortTransfer(c.failing, 1, 100);
    } else {
      host_.FailCall(c.failing, 1, c.code);
    }
    // The host is shared by all cases, so the message of the case before would otherwise still be
    // on the console.
    host_.ClearConsole();
    bool opened = true;
    // A result of -1 means that OpenSysLog returned normally. When the run ends inside it, opened
    // is never assigned and keeps its initial true, so it is checked only for the cases with -1.
    EXPECT_EQ(host_.RunUntilExit([&] { opened = OpenSysLog(); }),
              c.exit_code);
    if (c.exit_code < 0) {
      EXPECT_FALSE(opened);
    }
    EXPECT_TRUE(TemporaryFiles().empty());
    // This holds for the DOS 2 cases as well, where the incomplete file already bore the log's own
    // name and has to be deleted.
    EXPECT_FALSE(test_support::FileExists(LogPath()));
    if (c.exit_code >= 0) {
      // A short whole create is reported as a write too, and the message names SYSLOG.DBF even
      // when the bytes were going to a temporary file.
      const char* operation = c.failing == HostCall::kClose ? "close"
                                                            : "write";
      EXPECT_EQ(host_.Console(), "Runtime error " +
                                     std::to_string(c.exit_code) + " at " +
                                     operation + " " + spec_.DataPath +
                                     "SYSLOG.DBF.\r\n");
    } else {
      EXPECT_EQ(host_.Console(), "");
    }
    CloseSysLog();
  }
}

// A DOS before 3.0 has no temporary files (1): the log is made under
// its own name with the plain create, whole.
TEST_F(SysLogTest, WithoutTemporaryFilesTheLogIsCreatedInPlace) {
  LoadBoard(1);
  host_.SetWholeCreateAndWaitingLock(false);
  host_.FailCall(HostCall::kCreateTemporary, 1, platform::kInvalidFunction);
  ASSERT_TRUE(OpenSysLog());
  EXPECT_EQ(SysLogCount(), 0);
  CloseSysLog();
  EXPECT_EQ(test_support::ReadBytes(LogPath()),
            std::vector<uint8_t>(SysLogHeaderTemplate,
                                 SysLogHeaderTemplate + kSysLogHeaderSize));
  EXPECT_EQ(host_.CallCount(HostCall::kCreate), 1);
  EXPECT_EQ(host_.CallCount(HostCall::kRename), 0);
  EXPECT_TRUE(TemporaryFiles().empty());
  EXPECT_EQ(host_.Console(), "");
}

TEST_F(SysLogTest, NotCreatedWhereTheDirectoryIsMissing) {
  // Only the configured path changes: the board's files still go to dir_/data, so the
  // configuration loads but points to a directory that does not exist.
  spec_.DataPath = dir_.path() + "/nodir/";
  LoadBoard(2);
  EXPECT_FALSE(OpenSysLog());
  // Counting a log that did not open gives 0 and does not end the run.
  EXPECT_EQ(SysLogCount(), 0);
  CloseSysLog();
  EXPECT_EQ(host_.CallCount(HostCall::kCreateNew), 0);
  EXPECT_EQ(host_.CallCount(HostCall::kCreate), 0);
  EXPECT_FALSE(test_support::FileExists(dir_.File("nodir")));
  EXPECT_EQ(host_.Console(), "");
}

TEST_F(SysLogTest, AnExistingLogThatCannotBeOpenedIsNeverCreatedAnew) {
  LoadBoard(2);
  std::vector<uint8_t> log = sampleboard::SysLogFileBytes(
      {MakeSysLogRecord(SysLogFields())});
  WriteLog(log);
  // Access denied says nothing about the file being absent. Only "not found" may lead to a
  // creation, or a log that is briefly unavailable would be replaced by an empty one.
  host_.FailCall(HostCall::kOpen, 1, platform::kAccessDenied);
  EXPECT_FALSE(OpenSysLog());
  EXPECT_EQ(host_.CallCount(HostCall::kCreateNew), 0);
  EXPECT_EQ(test_support::ReadBytes(LogPath()), log);
}

// Another node makes the log between this node's look and its create:
// the whole create finds the name taken, the rename of the temporary
// file is refused; either way the other node's log is opened as it is.
TEST_F(SysLogTest, ALogThatAppearsMeanwhileIsOpenedNotTruncated) {
  for (const bool whole : {true, false}) {
    SCOPED_TRACE(whole ? "whole create" : "temporary file");
    LoadBoard(2);
    TheSysLog() = SysLog();
    host_.SetWholeCreateAndWaitingLock(whole);
    std::vector<uint8_t> log = sampleboard::SysLogFileBytes(
        {MakeSysLogRecord(SysLogFields())});
    // The other node's log is on disk from the start; only the injected answer to the first open
    // makes it look absent.
    WriteLog(log);
    const int temporaries = host_.CallCount(HostCall::kCreateTemporary);
    const int renames = host_.CallCount(HostCall::kRename);
    const int deletes = host_.CallCount(HostCall::kDelete);
    // The first open answers "not found" as if another node created the
    // file just after it.
    host_.FailCall(HostCall::kOpen, 1, platform::kFileNotFound);
    ASSERT_TRUE(OpenSysLog());
    EXPECT_EQ(host_.CallCount(HostCall::kCreateTemporary) - temporaries,
              whole ? 0 : 1);
    EXPECT_EQ(host_.CallCount(HostCall::kRename) - renames, whole ? 0 : 1);
    // The one delete is the temporary file being removed after its rename was refused; the whole
    // create leaves nothing to remove.
    EXPECT_EQ(host_.CallCount(HostCall::kDelete) - deletes, whole ? 0 : 1);
    // One record shows that the other node's log was opened: a newly made one would count 0.
    EXPECT_EQ(SysLogCount(), 1);
    CloseSysLog();
    EXPECT_EQ(test_support::ReadBytes(LogPath()), log);
    EXPECT_TRUE(TemporaryFiles().empty());
  }
}

TEST_F(SysLogTest, AnEmptyLogOpensAndItsCountIsARuntimeError) {
  LoadBoard(1);
  WriteLog({});
  ASSERT_TRUE(OpenSysLog());
  // Opening does not need the header, but counting does, and a file of no bytes cannot supply it,
  // so the run ends with 100.
  EXPECT_EQ(host_.RunUntilExit([] { SysLogCount(); }), 100);
  EXPECT_EQ(host_.Console(),
            "Runtime error 100 at read " + spec_.DataPath + "SYSLOG.DBF.\r\n");
}

// The raw field texts of one record, followed by the values expected from them; what only labels a
// failure.
struct DecodeCase {
  const char* what;
  SysLogFields fields;
  std::string prog_id, user;
  int16_t node;
  uint8_t year, month, day, hour, minute;
  char action;
  std::string msg;
};

SysLogFields Fields(std::string user, std::string node, std::string date,
                    std::string time, char action, std::string msg) {
  // ProgId and DeletionFlag keep their defaults, which is why most cases expect "SLBBS" as the
  // program.
  SysLogFields f;
  f.User = std::move(user);
  f.Node = std::move(node);
  f.Date = std::move(date);
  f.Time = std::move(time);
  f.Action = action;
  f.Msg = std::move(msg);
  return f;
}

TEST_F(SysLogTest, RecordsAreDecodedFieldByField) {
  // The explicit length keeps the two zero bytes; from the literal alone the string would stop at
  // "Ann".
  const std::string zeros("Ann\0\0", 5);
  SysLogFields deleted = Fields("Dee", "2", "19950614", "10:11", 'O', "x");
  deleted.DeletionFlag = '*';
  SysLogFields padded = Fields("  Bob  ", "9999", "20001231", "23:59", 'M',
                               "  two  words  ");
  padded.ProgId = " SL ";
  // 1995 is kept as 95, 2000 as 0 and 2003 as 3. 1899 gives -1, which is 255 in a byte, and a
  // blank year gives 0 - 1900 = -1900, whose low byte is 148. Parts are read separately and not
  // checked for range: in "1995x614" the month "x6" is 0 while the day is still 14, and month 13
  // or hour 75 passes through. Separators are ignored, so " 9x05" is 9:05.
  const std::vector<DecodeCase> cases = {
      {"1995", Fields("Test User", "1", "19950614", "09:05", 'O',
                      "A 1244 logged on"),
       "SLBBS", "Test User", 1, 95, 6, 14, 9, 5, 'O', "A 1244 logged on"},
      {"2003", Fields("U", "12", "20030102", "00:00", 'O', "m"),
       "SLBBS", "U", 12, 3, 1, 2, 0, 0, 'O', "m"},
      {"1899", Fields("U", "12", "18991231", "12:30", 'O', "m"),
       "SLBBS", "U", 12, 255, 12, 31, 12, 30, 'O', "m"},
      {"blank date", Fields("U", "", "        ", "     ", ' ',
                            std::string(60, ' ')),
       "SLBBS", "U", 0, 148, 0, 0, 0, 0, ' ', ""},
      {"node with letter", Fields("U", "12a", "1995x614", " 9x05", 'O', "m"),
       "SLBBS", "U", 0, 95, 0, 14, 9, 5, 'O', "m"},
      {"node with blank inside", Fields("U", "12 x", "19951306", "75:99", 'O',
                                        "m"),
       "SLBBS", "U", 0, 95, 13, 6, 75, 99, 'O', "m"},
      {"signed node", Fields("U", "-1", "-001+1-1", "-1:+2", 'o', "m"),
       "SLBBS", "U", -1, 147, 1, 255, 255, 2, 'o', "m"},
      {"zero bytes kept", Fields(zeros, "1", "19950614", "09:05", 'O', "m"),
       "SLBBS", zeros, 1, 95, 6, 14, 9, 5, 'O', "m"},
      {"deleted", deleted, "SLBBS", "Dee", 2, 95, 6, 14, 10, 11, 'O', "x"},
      {"blanks trimmed", padded, "SL", "Bob", 9999, 0, 12, 31, 23, 59, 'M',
       "two  words"},
  };
  std::vector<SysLogRecordBytes> records;
  for (const DecodeCase& c : cases) {
    records.push_back(MakeSysLogRecord(c.fields));
  }
  LoadBoard(1);
  WriteLog(sampleboard::SysLogFileBytes(records));
  ASSERT_TRUE(OpenSysLog());
  // The record flagged as deleted is counted like the others, and the loop below expects it to be
  // decoded too.
  ASSERT_EQ(SysLogCount(), static_cast<int32_t>(cases.size()));
  for (size_t i = 0; i < cases.size(); ++i) {
    const DecodeCase& c = cases[i];
    SysLogEntry entry;
    ASSERT_TRUE(ReadSysLogEntry(static_cast<int32_t>(i), entry)) << c.what;
    EXPECT_EQ(entry.ProgId.str(), c.prog_id) << c.what;
    EXPECT_EQ(entry.User.str(), c.user) << c.what;
    EXPECT_EQ(entry.Node, c.node) << c.what;
    EXPECT_EQ(entry.Date.Year, c.year) << c.what;
    EXPECT_EQ(entry.Date.Month, c.month) << c.what;
    EXPECT_EQ(entry.Date.Day, c.day) << c.what;
    EXPECT_EQ(entry.Hour, c.hour) << c.what;
    EXPECT_EQ(entry.Minute, c.minute) << c.what;
    EXPECT_EQ(entry.Action, c.action) << c.what;
    EXPECT_EQ(entry.Msg.str(), c.msg) << c.what;
  }
}

TEST_F(SysLogTest, IndexPastTheLastRecordGivesFalseAndAZeroEntry) {
  LoadBoard(1);
  WriteLog(sampleboard::SysLogFileBytes(
      {MakeSysLogRecord(Fields("A", "1", "19950614", "09:05", 'O', "m")),
       MakeSysLogRecord(Fields("B", "2", "19950614", "09:06", 'O', "n"))}));
  ASSERT_TRUE(OpenSysLog());
  SysLogEntry entry;
  // With two records the last index is 1. This read fills the entry, so that the failing read
  // after it has something to clear.
  ASSERT_TRUE(ReadSysLogEntry(1, entry));
  EXPECT_EQ(entry.User.str(), "B");
  // The entry keeps nothing of the previous read.
  EXPECT_FALSE(ReadSysLogEntry(2, entry));
  EXPECT_TRUE(entry.ProgId.empty());
  EXPECT_TRUE(entry.User.empty());
  EXPECT_TRUE(entry.Msg.empty());
  EXPECT_EQ(entry.Node, 0);
  EXPECT_EQ(entry.Date.Year, 0);
  EXPECT_EQ(entry.Date.Month, 0);
  EXPECT_EQ(entry.Date.Day, 0);
  EXPECT_EQ(entry.Hour, 0);
  EXPECT_EQ(entry.Minute, 0);
  EXPECT_EQ(entry.Action, '\0');
  // A read past the end does not spoil the log: an earlier record can be read afterwards.
  ASSERT_TRUE(ReadSysLogEntry(0, entry));
  EXPECT_EQ(entry.User.str(), "A");
}

TEST(ReadNumberTest, AWholeSignedDecimalOrZero) {
  struct Case {
    std::string text;
    int32_t value;
  };
  // Only blanks are trimmed, so a tab makes the text invalid. A sign needs digits after it, and a
  // value outside 32 bits gives 0 rather than wrapping: 2147483647 is read, 2147483648 is not.
  const std::vector<Case> cases = {
      {"", 0},           {"    ", 0},         {"  12", 12},
      {"12  ", 12},      {"+7", 7},           {"-7", -7},
      {"+", 0},          {"-", 0},            {"12a", 0},
      {"12 x", 0},       {"1 2", 0},          {"\t5", 0},
      {"--5", 0},        {"5-", 0},           {"0009", 9},
      {"2147483647", INT32_MAX},              {"-2147483648", INT32_MIN},
      {"2147483648", 0}, {"-2147483649", 0},  {"99999999999999", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReadNumber(reinterpret_cast<const uint8_t*>(c.text.data()),
                         c.text.size()),
              c.value)
        << "[" << c.text << "]";
  }
}

// A log one byte longer than its count says, as another dBase writer may
// leave it.
std::vector<uint8_t> LogWithExtraByte() {
  // Header and record take 385 + 128 = 513 bytes; with the extra byte the file has 514, which no
  // record count explains.
  std::vector<uint8_t> log = sampleboard::SysLogFileBytes(
      {MakeSysLogRecord(Fields("A", "1", "19950614", "09:05", 'O', "m"))});
  log.push_back(0x1A);
  return log;
}

TEST_F(SysLogTest, HeaderLockedForEachReadOfAnUnsettledFileOnMultiNode) {
  // Two nodes make the lock necessary; with one node the same file is read without it.
  LoadBoard(2);
  WriteLog(LogWithExtraByte());
  ASSERT_TRUE(OpenSysLog());
  SysLogEntry entry;
  for (int read = 1; read <= 2; ++read) {
    int opens = host_.CallCount(HostCall::kOpen);
    ASSERT_TRUE(ReadSysLogEntry(0, entry));
    EXPECT_EQ(entry.User.str(), "A");
    // The reader does not remember the earlier look: each read finds the mismatch again, so after
    // the second read there have been two locks and two unlocks.
    EXPECT_EQ(host_.CallCount(HostCall::kLockRegion), read);
    EXPECT_EQ(host_.CallCount(HostCall::kUnlockRegion), read);
    // Still unsettled under the lock: the size refresh opens a second
    // handle.
    EXPECT_EQ(host_.CallCount(HostCall::kOpen), opens + 1);
  }
  // The extra byte does not count as a second record.
  EXPECT_FALSE(ReadSysLogEntry(1, entry));
  EXPECT_EQ(host_.Console(), "");
}

TEST_F(SysLogTest, NoLockOnASingleNodeBoardOrForASettledFile) {
  struct Case {
    int16_t node_count;
    bool extra_byte;
  };
  // Node counts of 1, 0 and -3 all pass for a single node, even with the extra byte. The last case
  // has two nodes, but a file whose length agrees with its count.
  for (const Case& c : std::vector<Case>{{1, true}, {0, true}, {-3, true},
                                         {2, false}}) {
    LoadBoard(c.node_count);
    std::vector<uint8_t> log = LogWithExtraByte();
    if (!c.extra_byte) log.pop_back();
    WriteLog(log);
    ASSERT_TRUE(OpenSysLog());
    int opens = host_.CallCount(HostCall::kOpen);
    SysLogEntry entry;
    EXPECT_TRUE(ReadSysLogEntry(0, entry));
    EXPECT_FALSE(ReadSysLogEntry(1, entry));
    // The totals can be compared with 0 directly, since no case of the loop may lock at all.
    EXPECT_EQ(host_.CallCount(HostCall::kLockRegion), 0) << c.node_count;
    EXPECT_EQ(host_.CallCount(HostCall::kUnlockRegion), 0) << c.node_count;
    EXPECT_EQ(host_.CallCount(HostCall::kOpen), opens) << c.node_count;
    CloseSysLog();
  }
}

TEST_F(SysLogTest, ASecondLookThatAgreesNeedsNoRefresh) {
  LoadBoard(2);
  std::vector<uint8_t> log = LogWithExtraByte();
  // Without the extra byte the file really has 513 bytes; the disagreement comes only from the
  // stale size of 385, the header alone.
  log.pop_back();
  WriteLog(log);
  ASSERT_TRUE(OpenSysLog());
  // The first size query sees a stale, shorter file; under the lock the
  // size agrees with the count again.
  host_.ReportStaleSize("SYSLOG.DBF", 385, 1);
  // Taken after the log is open, so that any further open would be the second handle of a size
  // refresh.
  int opens = host_.CallCount(HostCall::kOpen);
  SysLogEntry entry;
  ASSERT_TRUE(ReadSysLogEntry(0, entry));
  EXPECT_EQ(host_.CallCount(HostCall::kLockRegion), 1);
  EXPECT_EQ(host_.CallCount(HostCall::kUnlockRegion), 1);
  EXPECT_EQ(host_.CallCount(HostCall::kOpen), opens);
}

TEST_F(SysLogTest, AHeaderLockThatIsNotGrantedStillReadsTheRecord) {
  LoadBoard(2);
  WriteLog(LogWithExtraByte());
  ASSERT_TRUE(OpenSysLog());
  // Another node keeps the header lock: every lock attempt is refused.
  host_.FailCall(HostCall::kLockRegion, 1, platform::kLockViolation, -1);
  SysLogEntry entry;
  ASSERT_TRUE(ReadSysLogEntry(0, entry));
  EXPECT_EQ(entry.User.str(), "A");
  // All 46 attempts are refused before the reader goes on without the lock. As nothing was
  // granted, nothing may be unlocked.
  EXPECT_EQ(host_.CallCount(HostCall::kLockRegion), 46);
  EXPECT_EQ(host_.CallCount(HostCall::kUnlockRegion), 0);
}

}  // namespace
}  // namespace syslogdb
