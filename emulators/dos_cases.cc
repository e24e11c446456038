#include "emulators/dos_cases.h"

#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "testing/fixtures/test_board.h"
#include "testing/fixtures/test_files.h"
#include "sampleboard/sample_board.h"

namespace dos_cases {
namespace {

using test_support::LogonRecord;
using test_support::TestBoard;
using dos_comparison::Board;
using dos_comparison::BoardThen;
using dos_comparison::DosCase;
using dos_comparison::Layout;
using dos_comparison::MakeTree;
using dos_comparison::NoChange;
using sampleboard::BoardSpec;
using test_support::MakeDir;
using test_support::WriteText;

std::function<void(BoardSpec&)> WithNote(std::string note) {
  return [note](BoardSpec& spec) {
    spec.SysLogRecords = {LogonRecord("Test User", note)};
  };
}

// A system log of `count` records: a logon note "B 12oc" at record 10,
// "A 1244" in the newest record, and records that make no note between.
std::function<void(BoardSpec&)> LongSysLog(int count) {
  return [count](BoardSpec& spec) {
    spec.SysLogRecords.assign(static_cast<size_t>(count),
                               LogonRecord("Test User", "files", 'D'));
    spec.SysLogRecords[10] = LogonRecord("Test User", "B 12oc");
    spec.SysLogRecords.back() = LogonRecord("Test User", "A 1244");
  };
}

// The file `name` in the tree's root, holding `text`.
MakeTree WriteFile(std::string name, std::string text) {
  return [name, text](const std::string& root) {
    return WriteText(root + "/" + name, text);
  };
}

// C:\BBS holds the board, C:\BBS\DATA\ its data; the programs run in
// C:\NODE1, which holds a syslog.dbf of its own.
bool BoardFoundThroughSlbbs(const std::string& root) {
  BoardSpec spec = TestBoard({"A 1244"});
  spec.DataPath = "C:\\BBS\\DATA\\";
  return sampleboard::WriteBoard(root + "/C/BBS", root + "/C/BBS/DATA",
                                 spec) &&
         MakeDir(root + "/C/NODE1") &&
         WriteText(root + "/C/NODE1/SYSLOG.DBF", "");
}

// The board in C:\, its data in D:\DATA\.
bool DataOnDriveD(const std::string& root) {
  BoardSpec spec = TestBoard({"B 12oc"});
  spec.DataPath = "D:\\DATA\\";
  return sampleboard::WriteBoard(root + "/C", root + "/D/DATA", spec) &&
         WriteText(root + "/C/SYSLOG.DBF", "");
}

}  // namespace

MakeTree DataPathAboveTheRoot(bool bbs_exists) {
  return [bbs_exists](const std::string& root) {
    BoardSpec spec = TestBoard({"A 1244"});
    spec.DataPath = "C:\\BBS\\..\\..\\DATA\\";
    return sampleboard::WriteBoard(root + "/C", root + "/C/DATA", spec) &&
           WriteText(root + "/C/SYSLOG.DBF", "") &&
           (!bbs_exists || MakeDir(root + "/C/BBS"));
  };
}

namespace {

bool DemoBoard(const std::string& root) {
  return test_support::WriteBoardIn(root, sampleboard::DemoBoard());
}

// The board's data in DATA\ below it; syslog.dbf only there.
bool DataBelowWithoutLocalSysLog(const std::string& root) {
  BoardSpec spec = TestBoard({"A 1244"});
  spec.DataPath = "DATA\\";
  return sampleboard::WriteBoard(root, root + "/DATA", spec);
}

// The board's data in DATA\ without a system log; syslog.dbf in the
// current directory: the reader creates the log in DATA\.
bool SysLogMadeInDataPath(const std::string& root) {
  BoardSpec spec = TestBoard({});
  spec.DataPath = "DATA\\";
  spec.WriteSysLog = false;
  return sampleboard::WriteBoard(root, root + "/DATA", spec) &&
         WriteText(root + "/SYSLOG.DBF", "");
}

// SysLogMadeInDataPath with one node, as a board under DOS 2 has.
bool Dos2Board(const std::string& root) {
  BoardSpec spec = TestBoard({});
  spec.NodeCount = 1;
  spec.DataPath = "DATA\\";
  spec.WriteSysLog = false;
  return sampleboard::WriteBoard(root, root + "/DATA", spec) &&
         WriteText(root + "/SYSLOG.DBF", "");
}

bool ConfigOneByteTooLong(const std::string& root) {
  std::vector<uint8_t> config = sampleboard::ConfigFileBytes(TestBoard({}));
  config.push_back(0);
  return Board()(root) &&
         sampleboard::WriteFileBytes(root + "/CONFIG.SL2", config);
}

bool Nothing(const std::string&) { return true; }

// The file `name` of the tree's root made read-only; first cut to `size`
// bytes (made when missing) unless size is negative.
MakeTree ReadOnly(std::string name, long size) {
  return [name, size](const std::string& root) {
    const std::string path = root + "/" + name;
    return (size < 0 ||
            test_support::MakeSparse(path, static_cast<uint64_t>(size))) &&
           test_support::MakeReadOnly(path);
  };
}

// A NODES.SL2 of that many records, with a mark in record 1 and in the
// last byte, in place of the board's own.
MakeTree NodeFileOf(uint32_t records) {
  return BoardThen(NoChange, [records](const std::string& root) {
    const uint64_t size = uint64_t{records} * 128;
    return test_support::MakeSparse(root + "/NODES.SL2", size,
                                    {{129, 0x5A}, {size - 1, 0xA5}});
  });
}

// DOS path forms. The board in C:\SLBBS with its data in `data_dir`
// below it (a host folder), DataPath as given; the programs run in
// C:\SLBBS.
MakeTree BoardInSlbbs(std::string data_path, std::string data_dir) {
  return [data_path, data_dir](const std::string& root) {
    BoardSpec spec = TestBoard({"A 1244"});
    spec.DataPath = data_path;
    return sampleboard::WriteBoard(root + "/C/SLBBS",
                                   root + "/C/SLBBS/" + data_dir, spec);
  };
}

// The board in C:\SLBBS (data in C:\SLBBS\DATA\), another one in
// C:\RUN\SLBBS when `second` is set, and the programs in C:\RUN with an
// empty syslog.dbf of their own.
MakeTree BoardBesideRun(bool second) {
  return [second](const std::string& root) {
    BoardSpec spec = TestBoard({"A 1244"});
    spec.DataPath = "C:\\SLBBS\\DATA\\";
    BoardSpec other = TestBoard({"B 12oc"});
    other.DataPath = "C:\\RUN\\SLBBS\\";
    other.Users[0].Name = "Other Board";
    return sampleboard::WriteBoard(root + "/C/SLBBS", root + "/C/SLBBS/DATA",
                                   spec) &&
           MakeDir(root + "/C/RUN") &&
           WriteText(root + "/C/RUN/SYSLOG.DBF", "") &&
           (!second || sampleboard::WriteBoard(root + "/C/RUN/SLBBS",
                                               root + "/C/RUN/SLBBS", other));
  };
}

// The board's files in the root with DataPath `data_path`, which DOS
// finds no directory for: the data files are then looked for (and the
// system log made) under names that DataPath and the file's name make
// together, or not at all. A host folder `decoy` (when given) holds
// another board's data under the name as written, which no DOS sees.
MakeTree BoardWithDataPathOnly(std::string data_path,
                               std::string decoy = "") {
  return [data_path, decoy](const std::string& root) {
    BoardSpec spec = TestBoard({"A 1244"});
    spec.DataPath = data_path;
    spec.WriteSysLog = false;
    BoardSpec other = TestBoard({"B 12oc"});
    other.Users[0].Name = "Other Board";
    return sampleboard::WriteBoard(root, root, spec) &&
           WriteText(root + "/SYSLOG.DBF", "") &&
           (decoy.empty() ||
            sampleboard::WriteBoard(root + "/" + decoy, root + "/" + decoy,
                                    other));
  };
}

Layout InSlbbs() { return {{{'C', "C"}}, "C:\\SLBBS", {}}; }
Layout InRun(std::string slbbs) {
  return {{{'C', "C"}}, "C:\\RUN", {{"SLBBS", slbbs}}};
}

const Layout kSlbbsLayout = {
    {{'C', "C"}}, "C:\\NODE1", {{"SLBBS", "C:\\BBS"}}};
const Layout kTwoDrives = {{{'C', "C"}, {'D', "D"}}, "C:\\", {}};
const Layout kDriveInAFolder = {{{'C', "C"}}, "C:\\", {}};

}  // namespace

std::vector<DosCase> Boards() {
  return {
        DosCase{"TwoNodes", Board()},
        DosCase{"SingleNodeWithoutShare",
                Board([](BoardSpec& s) { s.NodeCount = 1; })},
        DosCase{"SingleNodeCountAndLengthDisagree",
                BoardThen([](BoardSpec& s) { s.NodeCount = 1; },
                          dos_comparison::CountThree)},
        DosCase{"NoNote", Board([](BoardSpec& s) {
                  s.SysLogRecords.clear();
                })},
        DosCase{"NoteOc", Board(WithNote("B 12oc"))},
        DosCase{"NoteOC", Board(WithNote("B 12OC"))},
        DosCase{"FiveCharacterNote", Board(WithNote("C 129"))},
        DosCase{"ThreeCharacterNote", Board(WithNote("C 1"))},
        DosCase{"DayFirstDates",
                Board([](BoardSpec& s) { s.DayFirstDates = 1; })},
        DosCase{"LateInTheYear",
                Board([](BoardSpec& s) {
                  s.Users[0] = {"Test User", 3, 12, 25, 23, 59};
                })},
        DosCase{"EmptyName",
                Board([](BoardSpec& s) { s.Users[0].Name = ""; })},
        DosCase{"NoNodes", Board([](BoardSpec& s) {
                  s.NodeCount = 0;
                  s.NodeNumber = 0;
                })},
        DosCase{"ShortNodeFileExtended",
                Board([](BoardSpec& s) { s.WriteNodes = false; })},
        DosCase{"SysLogOf40000Records", Board(LongSysLog(40000))},
        DosCase{"SysLogOf70000Records", Board(LongSysLog(70000))},
        DosCase{"NodeFileOf32768Records", NodeFileOf(32768)},
        DosCase{"NodeFileOf65536Records", NodeFileOf(65536)},
        DosCase{"NameWithControlCharacters",
                Board([](BoardSpec& s) {
                  s.Users[0].Name =
                      std::string("Eve\r\n\x1A\x1b[2J\0\x7f\x81\xe9!", 15);
                })},
        DosCase{"NoteWithControlCharacters",
                Board(WithNote("\x1b 12\r\x1A"))},
        DosCase{"CallerRecordPast4GiB",
                Board([](BoardSpec& s) { s.CallerUserNumber = 16777217; })},
        DosCase{"NoConfig", Nothing},
        DosCase{"VersionBelow200",
                Board([](BoardSpec& s) { s.ConfigVersion = 199; })},
        DosCase{"ConfigOneByteTooLong", ConfigOneByteTooLong},
        DosCase{"MissingUserFile",
                BoardThen(NoChange,
                          [](const std::string& root) {
                            return std::remove(
                                       (root + "/USER.SL2").c_str()) == 0;
                          })},
        DosCase{"CtrlZAtTheEndIsReplaced",
                BoardThen(NoChange,
                          WriteFile("ACTIVITY.LOG", "old\r\n\x1A"))},
        DosCase{"CtrlZBeforeTheLast128BytesStays",
                BoardThen(NoChange,
                          WriteFile("ACTIVITY.LOG",
                                    "old\r\n\x1A" + std::string(199, 'x')))},
        DosCase{"CtrlZInTheMiddleOfTheTail",
                BoardThen(NoChange,
                          WriteFile("ACTIVITY.LOG",
                                    "one\r\n\x1Atwo\r\n\x1Athree"))},
        DosCase{"DirectoryNamedActivityLog",
                BoardThen(NoChange,
                          [](const std::string& root) {
                            return MakeDir(root + "/ACTIVITY.LOG");
                          })},
        DosCase{"NoSysLogInTheCurrentDirectory", DataBelowWithoutLocalSysLog},
        DosCase{"SysLogCreatedInTheDataPath", SysLogMadeInDataPath},
        DosCase{"BoardFoundThroughSlbbs", BoardFoundThroughSlbbs,
                {"stampin", "stampout"}, kSlbbsLayout},
        DosCase{"DataPathOnAnotherDrive", DataOnDriveD,
                {"stampin", "stampout"}, kTwoDrives},
        DosCase{"DemoBoard", DemoBoard},
        DosCase{"TwoEntries", Board(),
                {"stampin", "stampout", "stampin", "stampout"}},
        // DOS path forms: a drive without a backslash after its colon
        // starts in that drive's current directory; names are cut to
        // 8.3, a trailing dot is an empty extension, and the names that
        // a create makes are cut the same way.
        DosCase{"DriveRelativeDataPath", BoardInSlbbs("C:DATA\\", "DATA"),
                {"stampin", "stampout"}, InSlbbs()},
        DosCase{"DriveRelativeDataPathWithDotDot",
                BoardInSlbbs("C:..\\SLBBS\\DATA\\", "DATA"),
                {"stampin", "stampout"}, InSlbbs()},
        DosCase{"DriveRelativeSlbbsWithDotDot", BoardBesideRun(false),
                {"stampin", "stampout"}, InRun("C:..\\SLBBS")},
        DosCase{"DriveRelativeSlbbsNotInTheCurrentDirectory",
                BoardBesideRun(false), {"stampin", "stampout"},
                InRun("C:SLBBS")},
        DosCase{"DriveRelativeSlbbsInTheCurrentDirectory",
                BoardBesideRun(true), {"stampin", "stampout"},
                InRun("C:SLBBS")},
        DosCase{"LongDataPathNameIsCut",
                BoardInSlbbs("C:\\SLBBS\\DATAFILES\\", "DATAFILE"),
                {"stampin", "stampout"}, InSlbbs()},
        DosCase{"LongRelativeDataPathNameIsCut",
                BoardInSlbbs("DATAFILESANDMORE\\", "DATAFILE"),
                {"stampin", "stampout"}, InSlbbs()},
        DosCase{"DataPathWithATrailingDot", BoardInSlbbs("DATA.\\", "DATA"),
                {"stampin", "stampout"}, InSlbbs()},
        DosCase{"DataPathWithALongExtension",
                BoardInSlbbs("C:\\SLBBS\\DATA.FILES\\", "DATA.FIL"),
                {"stampin", "stampout"}, InSlbbs()},
        DosCase{"DataPathWithoutASeparator", BoardWithDataPathOnly("DATA")},
        DosCase{"DataPathWithTwoDots",
                BoardWithDataPathOnly("DATA.X.Y\\", "DATA.X.Y")},
        DosCase{"DataPathWithAComma",
                BoardWithDataPathOnly("DA,TA\\", "DA,TA")},
        DosCase{"DataPathWithASemicolon",
                BoardWithDataPathOnly("DA;TA\\", "DA;TA")},
        DosCase{"DataPathWithAnEqualsSign",
                BoardWithDataPathOnly("DA=TA\\", "DA=TA")},
        DosCase{"DataPathWithABracket",
                BoardWithDataPathOnly("DA[TA\\", "DA[TA")},
        DosCase{"DataPathWithABlank",
                BoardWithDataPathOnly("DA TA\\", "DA TA")}};
}

std::vector<DosCase> EmulatorBoards() {
  return {
      // Permissions: both sides as user nobody (see dos_comparison.h).
      DosCase{"ReadOnlyShortNodeFile",
              BoardThen(NoChange, ReadOnly("NODES.SL2", 100)),
              {"stampin", "stampout"}, {}, "", "", true},
      DosCase{"ReadOnlyActivityLog",
              BoardThen(NoChange, ReadOnly("ACTIVITY.LOG", 0)),
              {"stampin", "stampout"}, {}, "", "", true},
      DosCase{"ReadOnlyUserFile",
              BoardThen(NoChange, ReadOnly("USER.SL2", -1)),
              {"stampin", "stampout"}, {}, "", "", true},
      // A DOS 2 board (no create-new, no temporary files): the plain
      // create makes activity.log and the system log all the same.
      DosCase{"Dos2MakesTheLogsWithThePlainCreate",
              Dos2Board, {"stampin", "stampout"}, {}, "", "2 11"}};
}

std::vector<DosCase> NamesOnlyDosRefuses() {
  return {DosCase{"DataPathWithAPlus",
                  BoardWithDataPathOnly("DA+TA\\", "DA+TA")}};
}

std::vector<DosCase> AboveTheRoot() {
  return {DosCase{"DataPathAboveTheRoot", DataPathAboveTheRoot(true),
                  {"stampin", "stampout"}, kDriveInAFolder},
          DosCase{"DataPathThroughAMissingDirectory",
                  DataPathAboveTheRoot(false), {"stampin", "stampout"},
                  kDriveInAFolder}};
}

}  // namespace dos_cases
