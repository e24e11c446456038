#include "syslog/logon_scan.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "bbsfiles/config.h"
#include "testing/fixtures/test_board.h"
#include "testing/doubles/fake_host.h"
#include "platform/process.h"
#include "testing/fixtures/test_files.h"
#include "sampleboard/sample_board.h"
#include "sharedio/shared_io.h"
#include "sharedio/shared_file.h"

namespace syslogdb {
namespace {

using test_support::FakeHost;
using test_support::HostCall;
using sampleboard::MakeSysLogRecord;
using sampleboard::SysLogFields;
using sampleboard::SysLogRecordBytes;

constexpr char kLogon = 'O';

// An entry as one line of text, every field in it.
std::string Describe(const SysLogEntry& e) {
  return e.ProgId.str() + "|" + e.User.str() + "|" + std::to_string(e.Node) +
         "|" + std::to_string(e.Date.Year) + "-" +
         std::to_string(e.Date.Month) + "-" + std::to_string(e.Date.Day) +
         "|" + std::to_string(e.Hour) + ":" + std::to_string(e.Minute) +
         "|" + std::to_string(static_cast<int>(e.Action)) + "|" + e.Msg.str();
}

bool IsMatch(const SysLogEntry& entry) {
  return !entry.User.empty() && entry.Action == kLogon && !entry.Msg.empty();
}

// The whole records after the header of a file of that length.
int32_t WholeRecords(uint32_t length) {
  return length < 385 ? 0 : static_cast<int32_t>((length - 385) / 128);
}

// The scan as the programs had it, with the header's full count: every
// record read by itself from the first on, the last match kept. The
// count is cut to the records that the file holds as the handle shows it
// once the first record's look at the count and the length is taken (and
// has refreshed the size on a multi-node board, if it had to): that look
// is the first thing either scan does, so both cut at the same view of
// the file, and records appended later are searched by neither.
// Returns the matching entry described ("" when none).
std::string RecordByRecordScan() {
  std::string found;
  if (OpenSysLog()) {
    int32_t end = SysLogCount();
    SysLogEntry entry;
    for (int32_t index = 0; index < end; ++index) {
      ReadSysLogEntry(index, entry);
      if (index == 0) {
        const int32_t held =
            WholeRecords(sharedio::SizeOrDie(TheSysLog().File));
        if (held < end) end = held;
        if (end == 0) break;
      }
      if (IsMatch(entry)) found = Describe(entry);
    }
  }
  return found;
}

std::string BlockScan() {
  std::string found;
  if (OpenSysLog()) {
    SysLogEntry entry;
    if (FindLastEntry(SysLogCount(), kLogon, entry)) {
      EXPECT_TRUE(IsMatch(entry));
      found = Describe(entry);
    } else {
      EXPECT_EQ(Describe(entry), Describe(SysLogEntry()));
    }
  }
  return found;
}

// What a host does to a run: injected at the first calls of the scan,
// where both scans make the same calls in the same order.
struct Fault {
  enum Kind { kNone, kFailCall, kForeignLock, kStaleSize, kShortRead,
              kOldDos };
  Kind kind = kNone;
  HostCall call = HostCall::kRead;
  int nth = 1;
  platform::IoResult code = 0;
  int times = 1;  // also: foreign lock attempts; stale size readings
  uint32_t size = 0;

  std::string Name() const {
    static const char* const kNames[] = {"none", "fail", "foreign lock",
                                         "stale size", "short read",
                                         "old DOS"};
    return std::string(kNames[kind]) + " call " +
           std::to_string(static_cast<int>(call)) + " nth " +
           std::to_string(nth) + " code " + std::to_string(code) +
           " times " + std::to_string(times) + " size " +
           std::to_string(size);
  }
};

struct Outcome {
  int exit_code = 0;
  bool returned = false;
  int reads = 0;  // host reads of the scan
  std::string match;  // the entry found, described
  std::string console;
  std::vector<uint8_t> log;
};

class LogScanTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(dir_.path().empty()); }

  std::string LogPath() const { return dir_.File("data/SYSLOG.DBF"); }

  // One run of a scan in a fresh process on the board: the start-up of
  // the layers it uses, the board's CONFIG.SL2, the fault, the scan, and
  // the end of the process with its exit handlers.
  Outcome Run(const std::vector<uint8_t>& log, int16_t node_count,
              const Fault& fault, std::string (*scan)()) {
    Outcome outcome;
    sampleboard::BoardSpec spec;
    spec.NodeCount = node_count;
    spec.DataPath = dir_.path() + "/data/";
    spec.WriteSysLog = false;
    EXPECT_TRUE(test_support::WriteBoard(dir_.File("board"), dir_.File("data"),
                                        spec));
    EXPECT_TRUE(test_support::WriteBytes(LogPath(), log));
    FakeHost host;
    if (fault.kind == Fault::kOldDos) host.SetDosVersion(3, 20);
    platform::StartRunTime();
    bbsfiles::InitBbsFiles();
    sharedio::InitSharedIo();
    TheSysLog() = SysLog();
    bbsfiles::BbsDir() = dir_.path() + "/board/";
    EXPECT_TRUE(bbsfiles::OpenBbsFiles(bbsfiles::kOpenConfig));
    bbsfiles::CloseBbsFiles();
    host.ClearConsole();
    switch (fault.kind) {
      case Fault::kFailCall:
        host.FailCall(fault.call, fault.nth, fault.code, fault.times);
        break;
      case Fault::kForeignLock:
        host.HoldForeignLock("SYSLOG.DBF", 0, 385, fault.times);
        break;
      case Fault::kStaleSize:
        host.ReportStaleSize("SYSLOG.DBF", fault.size, fault.times);
        break;
      case Fault::kShortRead:
        host.ShortTransfer(HostCall::kRead, fault.nth, 2);
        break;
      default:
        break;
    }
    const int reads_before = host.CallCount(HostCall::kRead);
    outcome.exit_code = host.RunUntilExit([&] {
      outcome.match = scan();
      outcome.returned = true;
      CloseSysLog();
      platform::ExitProgram(0);
    });
    outcome.reads = host.CallCount(HostCall::kRead) - reads_before;
    outcome.console = host.Console();
    outcome.log = test_support::ReadBytes(LogPath());
    return outcome;
  }

  // Both scans on the log; everything a run shows must be the same.
  void ExpectSameOutcome(const std::vector<uint8_t>& log, int16_t nodes,
                         const Fault& fault) {
    SCOPED_TRACE("nodes " + std::to_string(nodes) + ", " + fault.Name());
    const Outcome reference = Run(log, nodes, fault, RecordByRecordScan);
    const Outcome blocks = Run(log, nodes, fault, BlockScan);
    EXPECT_EQ(blocks.exit_code, reference.exit_code);
    EXPECT_EQ(blocks.console, reference.console);
    EXPECT_EQ(blocks.returned, reference.returned);
    if (reference.returned) {
      EXPECT_EQ(blocks.match, reference.match);
    }
    EXPECT_EQ(blocks.log, reference.log);
    EXPECT_EQ(blocks.log, log);
  }

  test_support::TempDir dir_;
};

// ---- Chosen logs ----------------------------------------------------------

SysLogRecordBytes Logon(const std::string& msg, char action = kLogon,
                        const std::string& user = "Test User") {
  SysLogFields fields;
  fields.User = user;
  fields.Action = action;
  fields.Msg = msg;
  return MakeSysLogRecord(fields);
}

SysLogRecordBytes Other() { return Logon("Read mail", 'M', "Jane"); }

std::vector<uint8_t> LogBytes(const std::vector<SysLogRecordBytes>& records,
                              int64_t count = -1, size_t stray = 0) {
  std::vector<uint8_t> bytes = sampleboard::SysLogFileBytes(records);
  if (count >= 0) {
    for (int i = 0; i < 4; ++i) {
      bytes[4 + static_cast<size_t>(i)] =
          static_cast<uint8_t>(static_cast<uint64_t>(count) >> (8 * i));
    }
  }
  bytes.insert(bytes.end(), stray, 0x1A);
  return bytes;
}

// n records of other actions with logons (message = index) at `at`.
std::vector<SysLogRecordBytes> Records(int n, const std::vector<int>& at) {
  std::vector<SysLogRecordBytes> records(static_cast<size_t>(n), Other());
  for (int i : at) records[static_cast<size_t>(i)] =
      Logon("N" + std::to_string(i));
  return records;
}

// The Msg of a described entry ("" for none).
std::string MsgOf(const std::string& described) {
  const size_t bar = described.rfind('|');
  return bar == std::string::npos ? "" : described.substr(bar + 1);
}

struct ChosenLog {
  const char* name;
  std::vector<uint8_t> bytes;
  std::string msg;  // Msg of the entry found ("" when none)
};

void PrintTo(const ChosenLog& c, std::ostream* os) { *os << c.name; }

class ChosenLogTest : public LogScanTest,
                      public ::testing::WithParamInterface<ChosenLog> {};

TEST_P(ChosenLogTest, FindsTheLastLogonAsTheRecordByRecordScan) {
  const ChosenLog& c = GetParam();
  for (int16_t nodes : {int16_t{1}, int16_t{2}}) {
    const Outcome outcome = Run(c.bytes, nodes, Fault(), BlockScan);
    ASSERT_TRUE(outcome.returned) << outcome.console;
    EXPECT_EQ(MsgOf(outcome.match), c.msg);
    ExpectSameOutcome(c.bytes, nodes, Fault());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChosenLogTest,
    ::testing::Values(
        ChosenLog{"Empty", LogBytes({}), ""},
        // From the end of 1100 records the blocks are 1068-1099, 1004-1067,
        // 876-1003, 620-875, 108-619 (read as 109-619, the largest
        // transfer, and 108) and 0-107.
        ChosenLog{"OnlyTheFirstOfSixBlocks", LogBytes(Records(1100, {0})),
                  "N0"},
        ChosenLog{"FirstOfTheFirstBlock",
                  LogBytes(Records(1100, {0, 1068})), "N1068"},
        ChosenLog{"LastOfTheSecondBlock",
                  LogBytes(Records(1100, {0, 1067})), "N1067"},
        ChosenLog{"LastOfALargestBlock", LogBytes(Records(1100, {5, 619})),
                  "N619"},
        ChosenLog{"FirstOfALargestBlock", LogBytes(Records(1100, {5, 109})),
                  "N109"},
        ChosenLog{"LastOfTheLastBlock", LogBytes(Records(1100, {108})),
                  "N108"},
        ChosenLog{"TwoLargestBlocks", LogBytes(Records(1600, {97, 98})),
                  "N98"},
        // From the end of 6200 records the blocks are 6168-6199,
        // 6104-6167, 5976-6103, 5720-5975, 5208-5719, 4184-5207,
        // 2140-4183 and 96-2139 (the largest, of four transfers each:
        // 3673-4183, 3162-3672, 2651-3161 and 2140-2650 in the first of
        // them) and 0-95.
        ChosenLog{"LastOfAWholeBlock", LogBytes(Records(6200, {5, 4183})),
                  "N4183"},
        ChosenLog{"FirstOfASecondTransfer",
                  LogBytes(Records(6200, {5, 3162, 2140})), "N3162"},
        ChosenLog{"LastOfASecondTransfer",
                  LogBytes(Records(6200, {5, 3672, 2140})), "N3672"},
        ChosenLog{"FirstOfAWholeBlock", LogBytes(Records(6200, {5, 2140})),
                  "N2140"},
        ChosenLog{"BeforeAWholeBlock", LogBytes(Records(6200, {2139})),
                  "N2139"},
        ChosenLog{"TheVeryLast", LogBytes(Records(1022, {5, 1021})),
                  "N1021"},
        ChosenLog{"AMatchWithoutMsgIsPassedOver",
                  LogBytes({Logon("A 1244"), Logon("      ")}), "A 1244"},
        ChosenLog{"ZeroBytesInUserAreText",
                  LogBytes({Logon("B 12", kLogon, std::string(3, '\0'))}),
                  "B 12"},
        ChosenLog{"LowerCaseAndBlankUserAreNoLogons",
                  LogBytes({Logon("A 1244"), Logon("C 1", 'o'),
                            Logon("D 2", kLogon, "   ")}),
                  "A 1244"},
        ChosenLog{"RecordsPastTheCountAreNotRead",
                  LogBytes(Records(600, {100, 599}), 599), "N100"},
        ChosenLog{"CountFarBeyondTheData",
                  LogBytes(Records(3, {1}), 0x7FFF), "N1"},
        ChosenLog{"CountOverSixteenBitsOverFewerRecords",
                  LogBytes(Records(700, {1, 650}), 0x20000 + 640), "N650"},
        ChosenLog{"CountThatWrapsTheLengthToTheData",
                  LogBytes(Records(700, {1, 650}), (int64_t{1} << 25) + 700),
                  "N650"},
        ChosenLog{"AHalfRecordAtTheEndIsNotRead",
                  [] {
                    std::vector<uint8_t> bytes =
                        LogBytes(Records(2, {0}), 3);
                    SysLogRecordBytes last = Logon("Z 9");
                    bytes.insert(bytes.end(), last.begin(), last.begin() + 100);
                    return bytes;
                  }(),
                  "N0"},
        ChosenLog{"StrayByteAfterTheRecords",
                  LogBytes(Records(1030, {2, 1000}), -1, 1), "N1000"}),
    [](const ::testing::TestParamInfo<ChosenLog>& param) {
      return std::string(param.param.name);
    });

// ---- The header's count over a few records --------------------------------

TEST_F(LogScanTest, TheWholeCountIsCutToTheRecordsTheFileHolds) {
  struct CountCase {
    int64_t count;  // the header's 32 bits
    const char* msg;
  };
  const CountCase cases[] = {
      {32767, "N2"},      {32768, "N2"},      {65535, "N2"},
      {65536, "N2"},      {70000, "N2"},      {2000000000, "N2"},
      {0x7FFFFFFF, "N2"}, {3, "N2"},          {2, "N0"},
      {1, "N0"},          {0, ""},
      // Negative in 32 bits, among them counts whose low 16 bits are
      // positive.
      {0xFFFFFFFF, ""},   {0x80000000, ""},   {0xFFFF8000, ""},
      {0x80000003, ""},   {0xFFFF0002, ""},
  };
  // Three records, logons in the first and the last.
  const std::vector<SysLogRecordBytes> records = Records(3, {0, 2});
  for (const CountCase& c : cases) {
    for (size_t stray : {size_t{0}, size_t{1}}) {
      const std::vector<uint8_t> log = LogBytes(records, c.count, stray);
      for (int16_t nodes : {int16_t{1}, int16_t{2}}) {
        SCOPED_TRACE("count " + std::to_string(c.count) + ", stray " +
                     std::to_string(stray) + ", nodes " +
                     std::to_string(nodes));
        const Outcome outcome = Run(log, nodes, Fault(), BlockScan);
        ASSERT_TRUE(outcome.returned) << outcome.console;
        EXPECT_EQ(MsgOf(outcome.match), c.msg);
        // At once: the count and the first look (twice under the header
        // lock) and one block, whatever the count says.
        EXPECT_LE(outcome.reads, 4);
        ExpectSameOutcome(log, nodes, Fault());
      }
    }
  }
}

// ---- Logs past 32,767 records -------------------------------------------

TEST_F(LogScanTest, LongLogsAreSearchedFromTheirNewestRecord) {
  struct LongLog {
    int records;
    std::vector<int> logons;
    const char* msg;
  };
  const LongLog logs[] = {
      {32767, {10, 32766}, "N32766"}, {32768, {10, 32767}, "N32767"},
      {65535, {10, 65534}, "N65534"}, {70000, {10, 69999}, "N69999"},
      // The whole way back, through blocks of every size.
      {70000, {10}, "N10"},
  };
  for (const LongLog& l : logs) {
    const std::vector<uint8_t> log = LogBytes(Records(l.records, l.logons));
    for (int16_t nodes : {int16_t{1}, int16_t{2}}) {
      SCOPED_TRACE(std::to_string(l.records) + " records, expected " +
                   l.msg + ", nodes " + std::to_string(nodes));
      const Outcome outcome = Run(log, nodes, Fault(), BlockScan);
      ASSERT_TRUE(outcome.returned) << outcome.console;
      EXPECT_EQ(MsgOf(outcome.match), l.msg);
    }
    // A settled log takes no lock, so one node count is enough for the
    // slow record-by-record comparison.
    ExpectSameOutcome(log, 2, Fault());
  }
}

// ---- Faults at the start of the scan --------------------------------------

Fault Fail(HostCall call, int nth, platform::IoResult code, int times) {
  Fault f;
  f.kind = Fault::kFailCall;
  f.call = call;
  f.nth = nth;
  f.code = code;
  f.times = times;
  return f;
}

Fault Other(Fault::Kind kind, int times, uint32_t size = 0, int nth = 1) {
  Fault f;
  f.kind = kind;
  f.times = times;
  f.size = size;
  f.nth = nth;
  return f;
}

// Faults of the calls that both scans make alike: the count that the scan
// starts from, and the first look at the count and length (with the lock
// and the size refresh), the length after it, the first seek and the
// first read of records.
// Later calls differ by design: the block scan makes fewer of them.
// `lasting` are those that act on every look (slow on long logs).
std::vector<Fault> FirstStepFaults(bool lasting) {
  if (lasting) {
    return {
        Fail(HostCall::kRead, 2, platform::kReadFault, -1),
        Fail(HostCall::kSeek, 3, platform::kGeneralFailure, -1),
        Fail(HostCall::kSize, 1, platform::kGeneralFailure, -1),
        Fail(HostCall::kLockRegion, 1, platform::kLockViolation, -1),
        Fail(HostCall::kUnlockRegion, 1, platform::kLockViolation, -1),
        Fail(HostCall::kOpen, 2, platform::kTooManyOpenFiles, -1),
        Fail(HostCall::kWrite, 1, platform::kWriteFault, -1),
        Other(Fault::kForeignLock, 50),
        Other(Fault::kForeignLock, -1),
        Other(Fault::kStaleSize, -1, 385),
    };
  }
  return {
      Fail(HostCall::kRead, 1, platform::kReadFault, 1),
      Fail(HostCall::kRead, 3, platform::kReadFault, 1),
      Fail(HostCall::kSeek, 2, platform::kGeneralFailure, 1),
      Fail(HostCall::kSize, 1, platform::kGeneralFailure, 1),
      Fail(HostCall::kLockRegion, 1, platform::kInvalidFunction, 1),
      Fail(HostCall::kLockRegion, 1, platform::kInvalidHandle, 1),
      Fail(HostCall::kLockRegion, 1, platform::kSharingBufferOverflow, 1),
      Fail(HostCall::kLockRegion, 1, platform::kLockViolation, 5),
      Other(Fault::kForeignLock, 3),
      Other(Fault::kStaleSize, 1, 385),
      Other(Fault::kStaleSize, 3, 385),
      Other(Fault::kShortRead, 1, 0, 1),
      Other(Fault::kShortRead, 1, 0, 2),
      Other(Fault::kOldDos, 1),
  };
}

TEST_F(LogScanTest, FaultsAtTheStartEndOrPassTheRunAlike) {
  const std::vector<SysLogRecordBytes> long_log = Records(700, {3, 690});
  const std::vector<SysLogRecordBytes> short_log = Records(30, {3});
  for (bool lasting : {false, true}) {
    const std::vector<SysLogRecordBytes>& records =
        lasting ? short_log : long_log;
    for (const Fault& fault : FirstStepFaults(lasting)) {
      for (int16_t nodes : {int16_t{1}, int16_t{2}}) {
        ExpectSameOutcome(LogBytes(records), nodes, fault);
        ExpectSameOutcome(LogBytes(records, -1, 1), nodes, fault);
      }
    }
  }
}

// ---- A record that another node has just appended -------------------------

// The handle still shows the log without its newest record (another node
// appended it through its own handle); the header counts it. On a
// multi-node board the first look refreshes the view under the header
// lock, so the newest record is among those the file holds and is found;
// a single-node board takes the view as it is.
TEST_F(LogScanTest, TheRefreshedViewBringsInTheNewestRecord) {
  const std::vector<uint8_t> log = LogBytes(Records(40, {5, 39}));
  const uint32_t without_newest = 385 + 39 * 128;
  for (int times : {1, 3}) {
    SCOPED_TRACE("stale readings " + std::to_string(times));
    const Fault stale = Other(Fault::kStaleSize, times, without_newest);
    const Outcome outcome = Run(log, 2, stale, BlockScan);
    ASSERT_TRUE(outcome.returned) << outcome.console;
    EXPECT_EQ(MsgOf(outcome.match), "N39");
    ExpectSameOutcome(log, 2, stale);
  }
  // Two stale readings on a single-node board: the first look's and the
  // length after it.
  const Fault stale = Other(Fault::kStaleSize, 2, without_newest);
  const Outcome outcome = Run(log, 1, stale, BlockScan);
  ASSERT_TRUE(outcome.returned) << outcome.console;
  EXPECT_EQ(MsgOf(outcome.match), "N5");
  ExpectSameOutcome(log, 1, stale);
}

// ---- Random logs ----------------------------------------------------------

// A log of random records: logons and near misses, deleted flags, junk in
// the numeric fields, whole records of random bytes; a count that may be
// the number of records, beyond or short of it, of 16 bits and more (far
// beyond the records), negative, or one whose settled length wraps round
// to the length of the data; and a tail of stray bytes or half a record.
std::vector<uint8_t> RandomLog(std::mt19937& rng) {
  auto pick = [&rng](int n) {
    return static_cast<int>(rng() % static_cast<uint32_t>(n));
  };
  static const char* const kUsers[] = {"Test User", "Jane", "", "   ",
                                       " x ", "Sysop"};
  static const char* const kMsgs[] = {"A 1244 logged on", "", "      ",
                                      "ABCDEFGHIJ", "  Z 1", "C 12oc"};
  static const char kActions[] = {'O', 'o', 'M', ' ', 'S', '\0'};
  const int size_class = pick(10);
  const int n = size_class < 4 ? pick(13)
                : size_class < 8 ? 13 + pick(600)
                                 : 600 + pick(1000);
  // How often a record is a logon: from never to nearly always.
  const int logon_share = std::vector<int>{0, 1, 20, 60}[
      static_cast<size_t>(pick(4))];
  std::vector<SysLogRecordBytes> records;
  for (int i = 0; i < n; ++i) {
    if (pick(40) == 0) {
      SysLogRecordBytes junk;
      for (uint8_t& b : junk) b = static_cast<uint8_t>(rng());
      if (pick(2) == 0) junk[kActionPos] = kLogon;
      records.push_back(junk);
      continue;
    }
    SysLogFields fields;
    fields.DeletionFlag = pick(5) == 0 ? '*' : ' ';
    const bool logon = pick(100) < logon_share;
    fields.Action = logon ? kLogon : kActions[pick(6)];
    fields.User = logon && pick(4) != 0 ? "Test User" : kUsers[pick(6)];
    fields.Msg = kMsgs[pick(6)];
    if (pick(3) == 0) fields.Msg += std::to_string(i);
    fields.Node = std::to_string(pick(12000) - 100);
    fields.Date = pick(8) == 0 ? "19x50614" : std::to_string(19000101 +
                                                             pick(2000000));
    fields.Time = std::to_string(pick(30)) + ":" + std::to_string(pick(80));
    records.push_back(MakeSysLogRecord(fields));
  }
  int64_t count = -1;  // the number of records
  switch (pick(9)) {
    case 0:
      count = n + 1 + pick(700);
      break;
    case 1:
      count = n > 0 ? pick(n) : 0;
      break;
    case 2:
      count = 0x8000 + pick(0x8000);
      break;
    case 3:
      count = int64_t{0x10000} * (1 + pick(200)) + n - pick(3);
      break;
    case 4:
      count = pick(12) == 0 ? 0x7FFF : n + 1;
      break;
    case 5:
      // Negative in 32 bits: written as its unsigned 32-bit pattern.
      count = pick(2) == 0 ? 0xFFFFFFFF - pick(0x10000)
                           : 0x80000000 + pick(0x10000);
      break;
    case 6:
      count = pick(2) == 0 ? 0x7FFFFFFF - pick(3)
                           : (int64_t{1} << 25) + n - pick(2);
      break;
    default:
      break;
  }
  if (count < -1) count = 0;
  std::vector<uint8_t> bytes = LogBytes(records, count);
  switch (pick(5)) {
    case 0:
      bytes.push_back(0x1A);
      break;
    case 1:
      bytes.insert(bytes.end(), 1 + static_cast<size_t>(pick(127)), 'O');
      break;
    default:
      break;
  }
  return bytes;
}

TEST_F(LogScanTest, RandomLogsGiveTheResultsOfTheRecordByRecordScan) {
  std::mt19937 rng(20240611);
  const std::vector<Fault> faults = FirstStepFaults(false);
  int found = 0;
  for (int round = 0; round < 300; ++round) {
    const std::vector<uint8_t> log = RandomLog(rng);
    const int16_t nodes = static_cast<int16_t>(rng() % 3 == 0 ? 1 : 2);
    // One round in four with a fault at the start of the scan.
    Fault fault;
    if (rng() % 4 == 0) fault = faults[rng() % faults.size()];
    SCOPED_TRACE("round " + std::to_string(round));
    ExpectSameOutcome(log, nodes, fault);
    found += Run(log, nodes, Fault(), BlockScan).match.empty() ? 0 : 1;
  }
  // The rounds cover both answers, not only "nothing found".
  EXPECT_GT(found, 50);
  EXPECT_LT(found, 250);
}

}  // namespace
}  // namespace syslogdb
