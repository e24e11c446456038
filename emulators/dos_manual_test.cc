// The DOS manual STAMP.TXT followed as printed: the archive unpacked into
// C:\STAMP, the line it gives for AUTOEXEC.BAT, then its sample board,
// its board with one node and its board with two nodes, each with the
// commands and batch files taken from the manual's text, in DOSBox 0.74,
// DOSBox-X with file sharing, MS-DOS 4.00 with SHARE, FreeDOS 1.3 with
// SHARE and PC-MOS/386 5.02. A step that the manual no longer shows, or
// that does not work as printed, fails the test.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <memory>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "emulators/dosbox_session.h"
#include "emulators/manual_text.h"
#include "emulators/realdos.h"
#include "testing/test_files.h"
#include "sampleboard/sample_board.h"

namespace {

using dosbox_session::Emulator;
using manual_text::Example;
using manual_text::Replaced;
using test_support::FileExists;
using test_support::ReadText;
using test_support::TempDir;

// Where the emulator runs: which one, and for a real DOS its folder in
// ../shared/realdos.
struct Machine {
  const char* name;
  Emulator emulator;
  const char* shared_dos;
};

const Machine kMachines[] = {
    {"DosBox", Emulator::kDosBox, ""},
    {"DosBoxX", Emulator::kDosBoxXShare, ""},
    {"MsDos4Share", Emulator::kRealDosShare, "msdos4"},
    {"FreeDos13Share", Emulator::kRealDosShare, "freedos13"},
    {"PcMos502", Emulator::kRealDosShare, "pcmos502"},
};

void PrintTo(const Machine& m, std::ostream* os) { *os << m.name; }

// A batch file's text: DOS wants CR LF.
std::string Batch(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// The archive unpacked into the drive's STAMP folder, as the manual says.
bool Unpack(const std::string& drive) {
  const std::string dir = drive + "/STAMP";
  if (!test_support::MakeDir(dir)) return false;
  const pid_t pid = dosbox_session::Start(
      {"/bin/sh", "-c",
       "cd \"$0\" && exec \"$1\" -E tar xf \"$2\"", dir, STAMP_CMAKE,
       STAMP_DOS_ARCHIVE},
      {}, drive + "/../unpack.log");
  const int status = dosbox_session::WaitAtMost(pid, 60);
  return status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The ERRORLEVEL pattern of the manual leaves a NODEn.ERR only when a
// program failed.
void ExpectNoErrorFiles(const std::string& dir) {
  for (const char* name : {"NODE1.ERR", "NODE2.ERR"}) {
    EXPECT_FALSE(FileExists(dir + "/" + name))
        << dir << "/" << name << ": " << ReadText(dir + "/" + name);
  }
}

// A node's ACTIVITY.LOG: the logon line, then its logoff line.
void ExpectEntry(const std::string& dir, const std::string& logon) {
  const std::string log = ReadText(dir + "/ACTIVITY.LOG");
  EXPECT_EQ(log.substr(0, logon.size()), logon) << dir;
  const std::regex logoff("  " + logon.substr(2, 6) + " [0-2][0-9][0-5][0-9]"
                          "\r\n");
  EXPECT_TRUE(log.size() > logon.size() &&
              std::regex_match(log.substr(logon.size()), logoff))
      << dir << ":\n" << log;
}

// One setup of the manual: the board it starts from, and the batch files
// it runs, each written to the drive and CALLed in turn.
struct Step {
  std::string dos_path;  // C:\... of the batch file
  std::vector<std::string> lines;
};

class DosManualTest : public ::testing::TestWithParam<Machine> {
 protected:
  void SetUp() override {
    const Machine& m = GetParam();
    if (m.emulator == Emulator::kRealDosShare) {
      dos_env_ = std::make_unique<test_support::ScopedEnv>(
          "STAMP_REALDOS_SHARED", m.shared_dos);
      const std::string missing = realdos::Missing(true);
      if (!missing.empty()) GTEST_SKIP() << missing;
    }
    ASSERT_TRUE(FileExists(STAMP_DOS_ARCHIVE))
        << STAMP_DOS_ARCHIVE << " is missing: build the target dos_dist";
    drive_ = root_.path() + "/C";
    ASSERT_TRUE(test_support::MakeDir(drive_));
    ASSERT_TRUE(Unpack(drive_)) << ReadText(root_.path() + "/unpack.log");
    path_line_ = Example(STAMP_MANUAL, "SET PATH=%PATH%;C:\\STAMP");
    ASSERT_EQ(path_line_.size(), 1u)
        << "STAMP.TXT shows no PATH line for C:\\STAMP";
  }

  // Writes the steps and runs them in one session after the PATH line,
  // which is CALLed so that the PATH stays set. Each step runs in a
  // shell of its own (COMSPEC /C), whose output a batch file's does
  // follow; none may be refused by DOS.
  dosbox_session::SessionResult RunSteps(std::vector<Step> steps) {
    steps.insert(steps.begin(), {"C:\\AUTOPATH.BAT", path_line_});
    dosbox_session::Session session;
    session.drives = {{'C', drive_}};
    // A PATH as a machine's AUTOEXEC.BAT would leave it.
    session.environment = {{"PATH", "C:\\DOS"}};
    session.timeout_seconds = 120;
    for (const Step& step : steps) {
      std::string host = drive_ + "/" + step.dos_path.substr(3);
      for (char& c : host) {
        if (c == '\\') c = '/';
      }
      EXPECT_TRUE(test_support::WriteText(host, Batch(step.lines))) << host;
      session.commands.push_back(
          (session.commands.empty() ? "CALL " : "%COMSPEC% /C ") +
          step.dos_path);
    }
    const Machine& m = GetParam();
    // PC-MOS's CALL takes only a label of the same batch file: there the
    // PATH line is a command of the session's own.
    if (m.emulator == Emulator::kRealDosShare && realdos::IsPcMos()) {
      session.commands.front() = path_line_.front();
    }
    dosbox_session::SessionResult result;
    if (m.emulator == Emulator::kRealDosShare) {
      realdos::Options options;
      options.share = true;
      const realdos::Result run = realdos::Run(session, options);
      result = run.session;
      console_ = run.console;
    } else {
      result = dosbox_session::Run(session, m.emulator);
    }
    EXPECT_TRUE(result.ok) << result.error;
    for (size_t i = 0; i < result.programs.size(); ++i) {
      const std::string& output = result.programs[i].output;
      for (const char* refusal :
           {"Bad command", "Illegal command", "not found", "Unable to"}) {
        EXPECT_EQ(output.find(refusal), std::string::npos)
            << steps[i].dos_path << ":\n" << output << console_;
      }
    }
    return result;
  }

  // A board of `nodes` nodes laid out as the manual shows it: one node in
  // C:\SLBBS, or C:\SLBBS\DATA and a folder NODEn with its CONFIG.SL2 for
  // each node, as the board itself leaves them (no SYSLOG.DBF there).
  void WriteManualBoard(int nodes) {
    sampleboard::BoardSpec spec = sampleboard::DemoBoard();
    spec.NodeCount = static_cast<int16_t>(nodes);
    const std::string board = drive_ + "/SLBBS";
    if (nodes == 1) {
      ASSERT_TRUE(sampleboard::WriteBoard(board, board, spec));
      return;
    }
    spec.DataPath = "C:\\SLBBS\\DATA\\";
    for (int node = 1; node <= nodes; ++node) {
      spec.NodeNumber = static_cast<int16_t>(node);
      spec.CallerUserNumber = node == 1 ? 1 : 3;  // Test User, Jane Caller
      ASSERT_TRUE(sampleboard::WriteBoard(
          board + "/NODE" + std::to_string(node), board + "/DATA", spec));
    }
  }

  TempDir root_;
  std::string drive_;
  std::vector<std::string> path_line_;
  std::string console_;
  std::unique_ptr<test_support::ScopedEnv> dos_env_;
};

const char kTestUserLogon[] = "A 950614 0905 14 - Test User\r\n";
const char kJaneCallerLogon[] = "A 950612 1830 14 - Jane Caller\r\n";

TEST_P(DosManualTest, SampleBoardOfTheArchive) {
  const std::vector<std::string> run =
      Example(STAMP_MANUAL, "CD \\STAMP\\SAMPLE");
  ASSERT_EQ(run, (std::vector<std::string>{"CD \\STAMP\\SAMPLE", "SAMPLE"}))
      << "STAMP.TXT shows no way to run the sample board";
  const dosbox_session::SessionResult result =
      RunSteps({{"C:\\TRYIT.BAT", run}});
  const std::string sample = drive_ + "/STAMP/SAMPLE";
  ExpectEntry(sample + "/NODE1", "A 950614 0000 14 - Test User\r\n");
  ExpectEntry(sample + "/NODE2", "A 950612 0000 14 - Jane Caller\r\n");
  // What the batch file showed: both bulletins, with both callers.
  const std::string shown =
      result.programs.size() == 2 ? result.programs[1].output : "";
  EXPECT_EQ(shown.find("SAMPLE stopped"), std::string::npos) << shown;
  const std::regex on_line(
      "Jane Caller +06-12-95 00:00 --:-- +- A +14\r\n");
  const std::regex off_line(
      "Jane Caller +06-12-95 00:00 [0-2][0-9]:[0-5][0-9] +[0-9]+ A +14\r\n");
  EXPECT_TRUE(std::regex_search(shown, on_line)) << shown;
  EXPECT_TRUE(std::regex_search(shown, off_line)) << shown;
  EXPECT_NE(shown.find("---- NODE2\\ACTIVITY.LOG"), std::string::npos)
      << shown;
}

TEST_P(DosManualTest, BoardWithOneNode) {
  WriteManualBoard(1);
  const std::vector<std::string> logon =
      Example(STAMP_MANUAL, "CD \\SLBBS", "STAMPIN");
  const std::vector<std::string> logoff =
      Example(STAMP_MANUAL, "CD \\SLBBS", "STAMPOUT");
  ASSERT_GE(logon.size(), 3u) << "no logon batch file for one node";
  ASSERT_GE(logoff.size(), 3u) << "no logoff batch file for one node";
  RunSteps({{"C:\\SLBBS\\LOGON.BAT", logon},
            {"C:\\SLBBS\\LOGOFF.BAT", logoff}});
  ExpectEntry(drive_ + "/SLBBS", kTestUserLogon);
  ExpectNoErrorFiles(drive_ + "/SLBBS");
}

TEST_P(DosManualTest, BoardWithTwoNodesAndTheirBulletin) {
  WriteManualBoard(2);
  const std::string node1 = "CD \\SLBBS\\NODE1";
  const std::vector<std::string> marker = Example(
      STAMP_MANUAL, node1, "ECHO Looked for by STAMPIN and STAMPOUT> "
                           "SYSLOG.DBF");
  const std::vector<std::string> logon =
      Example(STAMP_MANUAL, node1, "STAMPIN");
  const std::vector<std::string> logoff =
      Example(STAMP_MANUAL, node1, "STAMPOUT");
  const std::vector<std::string> text_dir =
      Example(STAMP_MANUAL, "MD C:\\SLBBS\\TEXT");
  std::vector<std::string> bulletin = Example(
      STAMP_MANUAL, "CD \\SLBBS",
      "STAMPREP /A /O:TEXT\\LASTCALL.ANS NODE1\\ACTIVITY.LOG "
      "NODE2\\ACTIVITY.LOG");
  ASSERT_EQ(marker.size(), 2u) << "no way to make a node's SYSLOG.DBF";
  ASSERT_GE(logon.size(), 3u) << "no logon batch file for node 1";
  ASSERT_GE(logoff.size(), 3u) << "no logoff batch file for node 1";
  ASSERT_EQ(text_dir.size(), 1u) << "no MD of the bulletin's directory";
  ASSERT_EQ(bulletin.size(), 2u) << "no bulletin of both nodes";
  // The bulletin at the end of each node's logoff batch file.
  std::vector<std::string> logoff_bulletin = logoff;
  logoff_bulletin.insert(logoff_bulletin.end(), bulletin.begin(),
                         bulletin.end());
  const auto node2 = [](const std::vector<std::string>& lines) {
    return Replaced(lines, "NODE1", "NODE2");
  };
  const std::string board = drive_ + "/SLBBS";
  RunSteps({{"C:\\SLBBS\\MARK1.BAT", marker},
            {"C:\\SLBBS\\MARK2.BAT", node2(marker)},
            {"C:\\SLBBS\\TEXTDIR.BAT", text_dir},
            {"C:\\SLBBS\\NODE1\\LOGON.BAT", logon},
            {"C:\\SLBBS\\NODE2\\LOGON.BAT", node2(logon)},
            {"C:\\SLBBS\\NODE2\\LOGOFF.BAT", node2(logoff_bulletin)},
            {"C:\\SLBBS\\NODE1\\LOGOFF.BAT", logoff_bulletin}});
  ExpectEntry(board + "/NODE1", kTestUserLogon);
  ExpectEntry(board + "/NODE2", kJaneCallerLogon);
  ExpectNoErrorFiles(board + "/NODE1");
  ExpectNoErrorFiles(board + "/NODE2");
  // The shared system log is not the node's marker.
  EXPECT_EQ(test_support::ReadBytes(board + "/DATA/SYSLOG.DBF").size(),
            385u + 3u * 128u);
  const std::string ansi = ReadText(board + "/TEXT/LASTCALL.ANS");
  EXPECT_NE(ansi.find("Test User"), std::string::npos) << ansi;
  EXPECT_NE(ansi.find("Jane Caller"), std::string::npos) << ansi;
  EXPECT_EQ(ansi.find("--:--"), std::string::npos)
      << "a call of the bulletin is still in progress:\n" << ansi;
}

INSTANTIATE_TEST_SUITE_P(
    AsPrinted, DosManualTest, ::testing::ValuesIn(kMachines),
    [](const ::testing::TestParamInfo<Machine>& machine) {
      return std::string(machine.param.name);
    });

}  // namespace
