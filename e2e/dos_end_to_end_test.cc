// The DOS programs in DOSBox against the host build, on the same boards:
// each case writes its board twice, runs the host programs on one copy
// and STAMPIN.EXE / STAMPOUT.EXE in one DOSBox session on the other, and
// compares each program's standard output and exit code and every file
// of the two trees byte for byte (names without regard to case).
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "activitylog/test_board.h"
#include "e2e/dosbox_session.h"
#include "e2e/file_tree.h"
#include "e2e/host_run.h"
#include "platform/testing/test_files.h"
#include "sampleboard/sample_board.h"

namespace {

using activitylog_testing::LogonRecord;
using activitylog_testing::TestBoard;
using activitylog_testing::kBannerText;
using sampleboard::BoardSpec;
using test_files::FileExists;
using test_files::MakeDir;
using test_files::TempDir;
using test_files::WriteText;

// The drive holding the DOS programs in a session.
constexpr char kProgramDrive = 'X';

// Where a case's drives and current directory are inside its tree.
struct Layout {
  // Drive letter and the folder of the tree it is ("" = the tree itself).
  std::vector<std::pair<char, std::string>> drives = {{'C', ""}};
  std::string current = "C:\\";
  // The DOS environment (SLBBS) of every program.
  std::vector<std::pair<std::string, std::string>> environment;
};

struct DosCase {
  const char* name;
  // Writes the case's board and files into the tree at root.
  std::function<bool(const std::string& root)> make;
  std::vector<std::string> programs = {"stampin", "stampout"};
  Layout layout = {};
};

void PrintTo(const DosCase& c, std::ostream* os) { *os << c.name; }

std::string DosDir() {
  const char* dir = std::getenv("STAMP_DOS_DIR");
  return dir != nullptr ? dir : "";
}

std::string DriveDir(const std::string& root, const std::string& folder) {
  return folder.empty() ? root : root + "/" + folder;
}

// The host directory of a DOS directory of the layout.
std::string HostDir(const Layout& layout, const std::string& root,
                    const std::string& dos_dir) {
  for (const auto& [letter, folder] : layout.drives) {
    if (dos_dir[0] != letter) continue;
    std::string rest = dos_dir.substr(2);
    for (char& c : rest) {
      if (c == '\\') c = '/';
    }
    return DriveDir(root, folder) + rest;
  }
  return "";
}

// "HHMM" of the local time now; stampout writes it into its line.
std::string ClockNow() {
  std::time_t now = std::time(nullptr);
  std::tm local;
  localtime_r(&now, &local);
  char text[8];
  std::snprintf(text, sizeof text, "%02d%02d", local.tm_hour, local.tm_min);
  return text;
}

struct Runs {
  std::vector<host_run::Outcome> programs;
  file_tree::Tree tree;
};

Runs RunOnHost(const DosCase& c, const std::string& root) {
  host_run::Environment env;
  for (const auto& [letter, folder] : c.layout.drives) {
    env[std::string("DOS_DRIVE_") + letter] = DriveDir(root, folder);
  }
  for (const auto& [name, value] : c.layout.environment) env[name] = value;
  const std::string dir = HostDir(c.layout, root, c.layout.current);
  Runs runs;
  for (const std::string& program : c.programs) {
    runs.programs.push_back(host_run::Run(program, dir, env));
  }
  runs.tree = file_tree::Read(root);
  return runs;
}

// The DOS name of a program of STAMP_DOS_DIR.
std::string DosProgram(const std::string& program) {
  std::string name = std::string(1, kProgramDrive) + ":\\";
  for (char c : program) {
    name += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  }
  return name + ".EXE";
}

bool RunInDosBox(const DosCase& c, const std::string& root, Runs* runs,
                 std::string* error) {
  dosbox_session::Session session;
  for (const auto& [letter, folder] : c.layout.drives) {
    session.drives.push_back({letter, DriveDir(root, folder)});
  }
  session.drives.push_back({kProgramDrive, DosDir()});
  session.current_dir = c.layout.current;
  session.environment = c.layout.environment;
  for (const std::string& program : c.programs) {
    session.commands.push_back(DosProgram(program));
  }
  dosbox_session::SessionResult result = dosbox_session::Run(session);
  if (!result.ok) {
    *error = result.error;
    return false;
  }
  for (const dosbox_session::ProgramResult& program : result.programs) {
    runs->programs.push_back({program.exit_code, program.output});
  }
  runs->tree = file_tree::Read(root);
  return true;
}

class DosBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_FALSE(dosbox_session::FindDosBox(&error).empty()) << error;
    ASSERT_TRUE(FileExists(host_run::ProgramPath("stampin")))
        << "STAMP_BIN_DIR must name the build directory";
    ASSERT_TRUE(FileExists(DosDir() + "/STAMPIN.EXE") &&
                FileExists(DosDir() + "/STAMPOUT.EXE"))
        << "STAMP_DOS_DIR (\"" << DosDir() << "\") must hold STAMPIN.EXE "
        << "and STAMPOUT.EXE: build the target dos_programs "
        << "(apt-get install g++-multilib)";
  }

  // Runs the case on the host and in DOSBox and compares the results. A
  // minute that turns over between the runs changes stampout's line:
  // then both runs are made again on fresh boards.
  void Compare(const DosCase& c) {
    for (int attempt = 1; attempt <= 3; ++attempt) {
      TempDir host_root;
      TempDir dos_root;
      ASSERT_TRUE(c.make(host_root.path()) && c.make(dos_root.path()));
      const std::string before = ClockNow();
      const Runs host = RunOnHost(c, host_root.path());
      Runs dos;
      std::string error;
      ASSERT_TRUE(RunInDosBox(c, dos_root.path(), &dos, &error)) << error;
      if (ClockNow() != before && attempt < 3) continue;
      ASSERT_EQ(dos.programs.size(), host.programs.size());
      for (size_t i = 0; i < host.programs.size(); ++i) {
        EXPECT_EQ(dos.programs[i].output, host.programs[i].output)
            << c.programs[i];
        EXPECT_EQ(dos.programs[i].exit_code, host.programs[i].exit_code)
            << c.programs[i];
      }
      EXPECT_EQ(file_tree::Differences(host.tree, dos.tree), "")
          << "the DOS run's files against the host run's";
      return;
    }
  }
};

class DosBoxCaseTest : public DosBoxTest,
                       public ::testing::WithParamInterface<DosCase> {};

TEST_P(DosBoxCaseTest, MatchesTheHostBuild) { Compare(GetParam()); }

// The case's board in the tree's root, where the programs run.
std::function<bool(const std::string&)> Board(
    std::function<void(BoardSpec&)> change = [](BoardSpec&) {}) {
  return [change](const std::string& root) {
    BoardSpec spec = TestBoard({"A 1244"});
    change(spec);
    return activitylog_testing::WriteBoardIn(root, spec);
  };
}

// The board of Board(change), then `more` done in its root.
std::function<bool(const std::string&)> BoardThen(
    std::function<void(BoardSpec&)> change,
    std::function<bool(const std::string&)> more) {
  return [change, more](const std::string& root) {
    return Board(change)(root) && more(root);
  };
}

void NoChange(BoardSpec&) {}

std::function<void(BoardSpec&)> WithNote(std::string note) {
  return [note](BoardSpec& spec) {
    spec.syslog_records = {LogonRecord("Test User", note)};
  };
}

// A system log of `count` records: a logon note "B 12oc" at record 10,
// "A 1244" in the newest record, and records that make no note between.
std::function<void(BoardSpec&)> LongSysLog(int count) {
  return [count](BoardSpec& spec) {
    spec.syslog_records.assign(static_cast<size_t>(count),
                               LogonRecord("Test User", "files", 'D'));
    spec.syslog_records[10] = LogonRecord("Test User", "B 12oc");
    spec.syslog_records.back() = LogonRecord("Test User", "A 1244");
  };
}

std::function<bool(const std::string&)> WriteFile(std::string name,
                                                  std::string text) {
  return [name, text](const std::string& root) {
    return WriteText(root + "/" + name, text);
  };
}

// C:\BBS holds the board, C:\BBS\DATA\ its data; the programs run in
// C:\NODE1, which holds a syslog.dbf of its own.
bool BoardFoundThroughSlbbs(const std::string& root) {
  BoardSpec spec = TestBoard({"A 1244"});
  spec.data_path = "C:\\BBS\\DATA\\";
  return sampleboard::WriteBoard(root + "/C/BBS", root + "/C/BBS/DATA",
                                 spec) &&
         MakeDir(root + "/C/NODE1") &&
         WriteText(root + "/C/NODE1/SYSLOG.DBF", "");
}

// The board in C:\, its data in D:\DATA\.
bool DataOnDriveD(const std::string& root) {
  BoardSpec spec = TestBoard({"B 12oc"});
  spec.data_path = "D:\\DATA\\";
  return sampleboard::WriteBoard(root + "/C", root + "/D/DATA", spec) &&
         WriteText(root + "/C/SYSLOG.DBF", "");
}

// The board's data in DATA\ below it; syslog.dbf only there.
bool DataBelowWithoutLocalSysLog(const std::string& root) {
  BoardSpec spec = TestBoard({"A 1244"});
  spec.data_path = "DATA\\";
  return sampleboard::WriteBoard(root, root + "/DATA", spec);
}

// The board's data in DATA\ without a system log; syslog.dbf in the
// current directory: the reader creates the log in DATA\.
bool SysLogMadeInDataPath(const std::string& root) {
  BoardSpec spec = TestBoard({});
  spec.data_path = "DATA\\";
  spec.write_syslog = false;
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

const Layout kSlbbsLayout = {
    {{'C', "C"}}, "C:\\NODE1", {{"SLBBS", "C:\\BBS"}}};
const Layout kTwoDrives = {{{'C', "C"}, {'D', "D"}}, "C:\\", {}};

// A directory named activity.log is not among the cases: DOSBox 0.74
// answers a create over a directory with 2 where DOS answers 5.
INSTANTIATE_TEST_SUITE_P(
    Boards, DosBoxCaseTest,
    ::testing::Values(
        DosCase{"TwoNodes", Board()},
        DosCase{"SingleNodeWithoutShare",
                Board([](BoardSpec& s) { s.node_count = 1; })},
        DosCase{"SingleNodeCountAndLengthDisagree",
                BoardThen([](BoardSpec& s) { s.node_count = 1; },
                          [](const std::string& root) {
                            return activitylog_testing::SetSysLogCount(
                                root + "/SYSLOG.DBF", 3);
                          })},
        DosCase{"NoNote", Board([](BoardSpec& s) {
                  s.syslog_records.clear();
                })},
        DosCase{"NoteOc", Board(WithNote("B 12oc"))},
        DosCase{"NoteOC", Board(WithNote("B 12OC"))},
        DosCase{"FiveCharacterNote", Board(WithNote("C 129"))},
        DosCase{"ThreeCharacterNote", Board(WithNote("C 1"))},
        DosCase{"DayFirstDates",
                Board([](BoardSpec& s) { s.day_first_dates = 1; })},
        DosCase{"LateInTheYear",
                Board([](BoardSpec& s) {
                  s.users[0] = {"Test User", 3, 12, 25, 23, 59};
                })},
        DosCase{"EmptyName",
                Board([](BoardSpec& s) { s.users[0].name = ""; })},
        DosCase{"NoNodes", Board([](BoardSpec& s) {
                  s.node_count = 0;
                  s.node_number = 0;
                })},
        DosCase{"ShortNodeFileExtended",
                Board([](BoardSpec& s) { s.write_nodes = false; })},
        DosCase{"SysLogOf40000Records", Board(LongSysLog(40000))},
        DosCase{"SysLogOf70000Records", Board(LongSysLog(70000))},
        DosCase{"NoConfig", Nothing},
        DosCase{"VersionBelow200",
                Board([](BoardSpec& s) { s.config_version = 199; })},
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
        DosCase{"NoSysLogInTheCurrentDirectory", DataBelowWithoutLocalSysLog},
        DosCase{"SysLogCreatedInTheDataPath", SysLogMadeInDataPath},
        DosCase{"BoardFoundThroughSlbbs", BoardFoundThroughSlbbs,
                {"stampin", "stampout"}, kSlbbsLayout},
        DosCase{"DataPathOnAnotherDrive", DataOnDriveD,
                {"stampin", "stampout"}, kTwoDrives}),
    [](const ::testing::TestParamInfo<DosCase>& param) {
      return std::string(param.param.name);
    });

// DOSBox has no SHARE: every region lock answers 1. A multi-node board
// whose system-log count and length disagree needs the header lock, so
// both programs end with the message and code 2, having only created
// the empty activity.log.
TEST_F(DosBoxTest, MultiNodeBoardNeedsShareForTheHeaderLock) {
  const DosCase c{"", BoardThen(NoChange, [](const std::string& root) {
                    return activitylog_testing::SetSysLogCount(
                        root + "/SYSLOG.DBF", 3);
                  })};
  TempDir expected;
  TempDir dos_root;
  ASSERT_TRUE(c.make(expected.path()) && c.make(dos_root.path()));
  ASSERT_TRUE(WriteText(expected.File("ACTIVITY.LOG"), ""));
  Runs dos;
  std::string error;
  ASSERT_TRUE(RunInDosBox(c, dos_root.path(), &dos, &error)) << error;
  for (size_t i = 0; i < c.programs.size(); ++i) {
    EXPECT_EQ(dos.programs[i].output,
              std::string(kBannerText) +
                  "\r\nShare not detected.  Load SHARE.EXE or "
                  "equivalent.\r\n")
        << c.programs[i];
    EXPECT_EQ(dos.programs[i].exit_code, 2) << c.programs[i];
  }
  EXPECT_EQ(
      file_tree::Differences(file_tree::Read(expected.path()), dos.tree), "");
}

}  // namespace
