// The DOS manual STAMP.TXT followed as printed: the archive unpacked into
// C:\STAMP, the line it gives for AUTOEXEC.BAT, then its sample board,
// its board with one node and its board with two nodes, each with the
// commands and batch files taken from the manual's text, in DOSBox 0.74,
// DOSBox-X with file sharing, MS-DOS 4.00 with SHARE, FreeDOS 1.3 with
// SHARE and PC-MOS/386 5.02; and its setup under DOSBox, which the
// sysop's guide shows too. A step that the manual no longer shows, or
// that does not work as printed, fails the test.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <memory>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "emulators/dosbox_session.h"
#include "emulators/manual_text.h"
#include "emulators/realdos.h"
#include "testing/fixtures/test_files.h"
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
    // What the programs said on the screen (standard error), where the
    // emulator gives the screen's text: nothing of STAMPREP's, such as
    // its notice that it found no CONFIG.SL2.
    EXPECT_EQ(console_.find("STAMPREP:"), std::string::npos) << console_;
    return result;
  }

  // A board of `nodes` nodes laid out as the manual shows it: one node in
  // C:\SLBBS, or C:\SLBBS\DATA and a folder NODEn with its CONFIG.SL2 for
  // each node, as the board itself leaves them (no SYSLOG.DBF there); it
  // writes dates day first when `day_first`. A board written before is
  // taken away first.
  void WriteManualBoard(int nodes, bool day_first = false) {
    sampleboard::BoardSpec spec = sampleboard::DemoBoard();
    spec.NodeCount = static_cast<int16_t>(nodes);
    spec.DayFirstDates = day_first ? 1 : 0;
    const std::string board = drive_ + "/SLBBS";
    test_support::RemovePath(board);
    ASSERT_FALSE(FileExists(board));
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
  ExpectEntry(sample + "/NODE2", "A 950614 0000 14 - Jane Caller\r\n");
  // What the batch file showed: both bulletins, with both callers.
  const std::string shown =
      result.programs.size() == 2 ? result.programs[1].output : "";
  EXPECT_EQ(shown.find("SAMPLE stopped"), std::string::npos) << shown;
  const std::regex on_line(
      "Jane Caller +06-14-95  00:00  --:-- +-  A 14\r\n");
  const std::regex off_line(
      "Jane Caller +06-14-95  00:00  [0-2][0-9]:[0-5][0-9] +[0-9]+  A 14\r\n");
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

// The board with two nodes, month first and day first: the bulletin
// line, the same at the end of every node's logoff batch file, runs in
// node 1's directory and takes the date order from its CONFIG.SL2 (in
// C:\SLBBS, which holds none, a day-first board's dates would be read
// month first, and Test User's 14th month skipped as an odd line).
TEST_P(DosManualTest, BoardWithTwoNodesAndTheirBulletin) {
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
  const std::vector<std::string> bulletin = Example(
      STAMP_MANUAL, node1,
      "STAMPREP /A /O:..\\TEXT\\LASTCALL.ANS ACTIVITY.LOG "
      "..\\NODE2\\ACTIVITY.LOG");
  ASSERT_EQ(marker.size(), 2u) << "no way to make a node's SYSLOG.DBF";
  ASSERT_GE(logon.size(), 3u) << "no logon batch file for node 1";
  ASSERT_GE(logoff.size(), 3u) << "no logoff batch file for node 1";
  ASSERT_EQ(text_dir.size(), 1u) << "no MD of the bulletin's directory";
  ASSERT_EQ(bulletin.size(), 2u) << "no bulletin of both nodes";
  const auto node2 = [](const std::vector<std::string>& lines) {
    return Replaced(lines, "NODE1", "NODE2");
  };
  // The bulletin's lines at the end of each node's logoff batch file, as
  // they stand.
  const auto with_bulletin = [&bulletin](std::vector<std::string> lines) {
    lines.insert(lines.end(), bulletin.begin(), bulletin.end());
    return lines;
  };
  const struct {
    const char* name;
    bool day_first;
    const char* test_user;  // the first line, and the bulletin's date
    const char* jane_caller;
    const char* test_user_date;
    const char* jane_caller_date;
  } orders[] = {
      {"month first", false, kTestUserLogon, kJaneCallerLogon, "06-14-95",
       "06-12-95"},
      {"day first", true, "A 951406 0905 14 - Test User\r\n",
       "A 951206 1830 14 - Jane Caller\r\n", "14/06/95", "12/06/95"},
  };
  for (const auto& order : orders) {
    SCOPED_TRACE(order.name);
    WriteManualBoard(2, order.day_first);
    const std::string board = drive_ + "/SLBBS";
    RunSteps({{"C:\\SLBBS\\MARK1.BAT", marker},
              {"C:\\SLBBS\\MARK2.BAT", node2(marker)},
              {"C:\\SLBBS\\TEXTDIR.BAT", text_dir},
              {"C:\\SLBBS\\NODE1\\LOGON.BAT", logon},
              {"C:\\SLBBS\\NODE2\\LOGON.BAT", node2(logon)},
              {"C:\\SLBBS\\NODE1\\LOGOFF.BAT", with_bulletin(logoff)},
              {"C:\\SLBBS\\NODE2\\LOGOFF.BAT",
               with_bulletin(node2(logoff))}});
    ExpectEntry(board + "/NODE1", order.test_user);
    ExpectEntry(board + "/NODE2", order.jane_caller);
    ExpectNoErrorFiles(board + "/NODE1");
    ExpectNoErrorFiles(board + "/NODE2");
    // The shared system log is not the node's marker.
    EXPECT_EQ(test_support::ReadBytes(board + "/DATA/SYSLOG.DBF").size(),
              385u + 3u * 128u);
    // Made at node 2's logoff, the last: both calls, ended, with their
    // dates in the board's order, and no line skipped.
    const std::string ansi = ReadText(board + "/TEXT/LASTCALL.ANS");
    for (const char* shown : {"Test User", "Jane Caller",
                              order.test_user_date, order.jane_caller_date}) {
      EXPECT_NE(ansi.find(shown), std::string::npos) << shown << ":\n"
                                                     << ansi;
    }
    EXPECT_EQ(ansi.find("--:--"), std::string::npos)
        << "a call of the bulletin is still in progress:\n" << ansi;
    EXPECT_EQ(ansi.find("odd line"), std::string::npos) << ansi;
  }
}

// "Under DOSBox" as printed, in DOSBox 0.74, on the sysop's guide's own
// two-node board (stamp-sample-board with its DataPath C:\SLBBS\DATA\):
// the archive unpacked into the board's drive as C:\STAMP, the manual's
// lines in the [autoexec] section of DOSBox's configuration, then its
// lines typed at the prompt. The guide shows the same lines.
TEST(DosBoxSetupTest, AutoexecAndNodeAsPrinted) {
  SKIP_WITHOUT_EMULATOR(Emulator::kDosBox);
  const std::vector<std::string> autoexec =
      Example(STAMP_MANUAL, "[autoexec]");
  const std::vector<std::string> typed = Example(STAMP_MANUAL, "C:");
  ASSERT_GE(autoexec.size(), 3u) << "STAMP.TXT shows no [autoexec] for DOSBox";
  ASSERT_FALSE(typed.empty()) << "STAMP.TXT shows no lines to type in DOSBox";
  EXPECT_EQ(manual_text::FencedExample(STAMP_SYSOP_GUIDE, "[autoexec]"),
            autoexec)
      << "the sysop's guide shows another [autoexec]";
  EXPECT_EQ(manual_text::FencedExample(STAMP_SYSOP_GUIDE, "C:"), typed)
      << "the sysop's guide shows other lines to type";
  // The guide's DOS bulletin lines are the manual's, which the tests run.
  EXPECT_EQ(manual_text::FencedExample(STAMP_SYSOP_GUIDE, "CD \\SLBBS\\NODE1"),
            Example(STAMP_MANUAL, "CD \\SLBBS\\NODE1",
                    "STAMPREP /A /O:..\\TEXT\\LASTCALL.ANS ACTIVITY.LOG "
                    "..\\NODE2\\ACTIVITY.LOG"));

  TempDir root;
  // The configuration file that the manual names is the one DOSBox
  // writes in ~/.dosbox at its first start, with its [autoexec] section.
  std::string error;
  const pid_t first_start = dosbox_session::Start(
      {dosbox_session::FindDosBox(&error), "-c", "exit"},
      {"HOME=" + root.path(), "SDL_VIDEODRIVER=dummy",
       "SDL_AUDIODRIVER=dummy"},
      root.path() + "/first-start.log");
  const int started = dosbox_session::WaitAtMost(first_start, 60);
  ASSERT_TRUE(started >= 0 && WIFEXITED(started))
      << ReadText(root.path() + "/first-start.log");
  std::vector<std::string> written;
  std::error_code no_dir;
  for (const auto& entry : std::filesystem::directory_iterator(
           root.path() + "/.dosbox", no_dir)) {
    written.push_back(entry.path().filename().string());
  }
  ASSERT_EQ(written.size(), 1u) << "DOSBox wrote no one configuration file";
  const std::string conf = "~/.dosbox/" + written[0];
  EXPECT_NE(ReadText(root.path() + "/.dosbox/" + written[0])
                .find("\n[autoexec]"),
            std::string::npos);
  EXPECT_NE(ReadText(STAMP_MANUAL).find(conf), std::string::npos)
      << "STAMP.TXT does not name " << conf;
  EXPECT_NE(ReadText(STAMP_SYSOP_GUIDE).find(conf), std::string::npos)
      << "the sysop's guide does not name " << conf;

  const std::string drive = root.path() + "/c";
  const pid_t tool = dosbox_session::Start(
      {STAMP_SAMPLE_BOARD_TOOL, "--data-path=C:\\SLBBS\\DATA\\", "--nodes=2",
       drive},
      {}, root.path() + "/tool.log");
  const int status = dosbox_session::WaitAtMost(tool, 30);
  ASSERT_TRUE(status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << ReadText(root.path() + "/tool.log");
  ASSERT_TRUE(Unpack(drive)) << ReadText(root.path() + "/unpack.log");

  dosbox_session::Session session;
  for (const std::string& line : autoexec) {
    if (line == "[autoexec]") continue;
    session.autoexec.push_back(
        Replaced({line}, "/srv/bbs/c", drive).front());
  }
  ASSERT_TRUE(test_support::WriteText(drive + "/TYPED.BAT", Batch(typed)));
  session.commands = {"%COMSPEC% /C C:\\TYPED.BAT"};
  const dosbox_session::SessionResult result = dosbox_session::Run(session);
  ASSERT_TRUE(result.ok) << result.error;
  ASSERT_EQ(result.programs.size(), 1u);
  const std::string& output = result.programs[0].output;
  for (const char* refusal : {"Illegal command", "could not open"}) {
    EXPECT_EQ(output.find(refusal), std::string::npos) << output;
  }
  EXPECT_NE(output.find("First line of Activity.log written"),
            std::string::npos)
      << output;
  EXPECT_EQ(result.programs[0].exit_code, 0);
  const std::string log = ReadText(drive + "/SLBBS/NODE1/ACTIVITY.LOG");
  EXPECT_TRUE(std::regex_match(
      log, std::regex("A [0-9]{6} [0-2][0-9][0-5][0-9] 14 - Test User\r\n")))
      << log;
}

INSTANTIATE_TEST_SUITE_P(
    AsPrinted, DosManualTest, ::testing::ValuesIn(kMachines),
    [](const ::testing::TestParamInfo<Machine>& machine) {
      return std::string(machine.param.name);
    });

}  // namespace
