// stamp-report run as a process: its options, its refusals, which write
// nothing, and an output file that is replaced whole or left as it was.
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "testing/runners/host_run.h"
#include "testing/fixtures/test_files.h"
#include "sampleboard/sample_board.h"
#include "stamp_version.h"

namespace {

using test_support::FileExists;
using test_support::ReadText;
using test_support::TempDir;
using test_support::WriteText;

// Two calls by two callers, each a sign-on line and a sign-off line ended by CR LF. The second
// call passes midnight: on at 2350 and off at 0010 with the same date 950614 on both lines, so its
// length cannot come from a plain subtraction. The expected page gives it 20 minutes, ten before
// midnight and ten after.
const char kLog[] =
    "A 950614 0905 14 - Test User\r\n  950614 1042\r\n"
    "B 950614 2350  L - Night Owl\r\n  950614 0010\r\n";

// The whole page that --month-first makes of kLog, compared byte for byte, so the column widths
// and the CR LF ends count. The newest call stands first but keeps its number from the log, 2. The
// minutes follow from the times: 09:05 to 10:42 is 97. The date 950614 is read as year, month, day
// and shown as 06-14-95.
const char kLastCallers[] =
    "Last callers\r\n"
    "   Call Node  Name                       Date      On     Off     "
    "Min  Note\r\n"
    "------- ----  -------------------------  --------  -----  -----  "
    "----  ----\r\n"
    "      2    1  Night Owl                  06-14-95  23:50  00:10    "
    "20  B  L\r\n"
    "      1    1  Test User                  06-14-95  09:05  10:42    "
    "97  A 14\r\n"
    "2 calls in the logs\r\n";

// gtest builds a new fixture for each test, so files that one test leaves in dir_ are not seen by
// the next. Tests that name no log rely on the activity.log that SetUp puts there.
class ReportProcessTest : public ::testing::Test {
 protected:
  // A fatal failure in SetUp keeps the test body from running, so a wrong build directory shows as
  // this message and not as a row of failed runs.
  void SetUp() override {
    ASSERT_TRUE(FileExists(test_support::ProgramPath("stamp-report")))
        << "STAMP_BIN_DIR must name the build directory";
    ASSERT_TRUE(WriteText(dir_.File("activity.log"), kLog));
  }
  // Runs the program with the test's directory as its board directory. The words go in as they
  // stand: no date order is added, so a test that compares a page passes --month-first or names a
  // board through env.
  test_support::Outcome Run(const std::vector<std::string>& words,
                            const test_support::Environment& env = {}) {
    return test_support::Run("stamp-report", dir_.path(), env, words);
  }
  TempDir dir_;
};

TEST_F(ReportProcessTest, WritesTheBulletinToStandardOutput) {
  const test_support::Outcome run = Run({"--month-first"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.output, kLastCallers);
  EXPECT_EQ(run.errors, "");
}

TEST_F(ReportProcessTest, FindsTheBoardThroughSlbbsForTheDateOrder) {
  TempDir board;
  sampleboard::BoardSpec spec;
  // The date order is to come from the board's CONFIG.SL2, so this run is given no --month-first.
  spec.DayFirstDates = 1;
  ASSERT_TRUE(test_support::WriteBytes(board.File("CONFIG.SL2"),
                                       sampleboard::ConfigFileBytes(spec)));
  // With the day first, the digits after the year are day and then month: 951406 is 14 June. Read
  // the other way it would be month 14, so the row expected below cannot come from the wrong
  // order.
  ASSERT_TRUE(WriteText(dir_.File("activity.log"),
                        "A 951406 0905 14 - Test User\r\n  951406 1042\r\n"));
  // SLBBS holds a DOS path, and DOS_DRIVE_E ties its drive letter to the temporary board
  // directory. Both are needed to reach CONFIG.SL2, which is not in the directory that holds the
  // log.
  const test_support::Outcome run =
      Run({}, {{"DOS_DRIVE_E", board.path()}, {"SLBBS", "E:\\"}});
  EXPECT_EQ(run.exit_code, 0) << run.errors;
  EXPECT_NE(run.output.find(" 14/06/95  09:05  10:42    97 "),
            std::string::npos)
      << run.output;
}

TEST_F(ReportProcessTest, TheFileHoldsWhatStandardOutputWouldHold) {
  // The rounds share one REPORT.TXT. The first creates it and the later ones replace the page of
  // the round before, so text left over from an earlier page would show in the comparison.
  for (const std::vector<std::string>& words :
       std::vector<std::vector<std::string>>{
           {"--month-first"},
           {"--month-first", "--stats"},
           {"--month-first", "--format=ansi", "--last=17", "--stats"},
           {"--month-first", "--format=html", "--last=99", "--stats"}}) {
    // The same options without --output give the expected text, so the test needs no copy of the
    // ANSI and HTML pages.
    const test_support::Outcome to_console = Run(words);
    std::vector<std::string> to_file = words;
    to_file.push_back("--output=REPORT.TXT");
    const test_support::Outcome run = Run(to_file);
    EXPECT_EQ(run.exit_code, 0) << words.back();
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(ReadText(dir_.File("REPORT.TXT")), to_console.output)
        << words.back();
  }
}

TEST_F(ReportProcessTest, BadOptionsAreOneLineAndExitTwoWritingNothing) {
  ASSERT_TRUE(WriteText(dir_.File("REPORT.TXT"), "old\r\n"));
  // The last entry is a valid option by itself; it becomes a bad one through the --last=18 added
  // below. The test above has --last=17 accepted with the same format, so the pair marks the limit
  // from both sides.
  for (const char* bad :
       {"--bogus", "--last=0", "--format=pdf", "-l", "--format=ansi"}) {
    // The output file is named before the bad word, so a program that opened its output while
    // still reading the options would damage the old report.
    std::vector<std::string> words = {"--output=REPORT.TXT", bad};
    if (std::string(bad) == "--format=ansi") words.push_back("--last=18");
    const test_support::Outcome run = Run(words);
    EXPECT_EQ(run.exit_code, 2) << bad;
    EXPECT_EQ(run.output, "") << bad;
    // Searching backwards from position 0 can match at the start alone, so this asks that the text
    // begins with the program's name.
    EXPECT_EQ(run.errors.rfind("stamp-report: ", 0), 0u) << run.errors;
    // The first line feed must be the last character, which makes it exactly one line. An empty
    // text would pass here, as both sides wrap to the same largest value; the line above rules
    // that out.
    EXPECT_EQ(run.errors.find('\n'), run.errors.size() - 1) << run.errors;
    EXPECT_EQ(ReadText(dir_.File("REPORT.TXT")), "old\r\n") << bad;
  }
}

TEST_F(ReportProcessTest, HelpAndVersion) {
  const test_support::Outcome help = Run({"--help"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_NE(help.output.find("--output=FILE"), std::string::npos);
  const test_support::Outcome version = Run({"--version"});
  EXPECT_EQ(version.exit_code, 0);
  EXPECT_EQ(version.output,
            std::string("stamp-report ") + STAMP_VERSION_TEXT + "\r\n");
}

// A template is opened as a log is: a FIFO (whose open could wait for a
// writer forever) or a directory is refused at once, exit code 3, and an
// output that is the template by another name (a symbolic link) is
// refused with exit code 4; nothing is written, and the template stays.
TEST_F(ReportProcessTest, ATemplateThatIsNoPlainFileOrIsTheOutput) {
  // The line between @ROWS@ and @END@ is repeated for each call, so with kLog this template gives
  // two names and nothing else.
  const std::string tpl = "@ROWS@\r\n@NAME@\r\n@END@\r\n";
  ASSERT_TRUE(WriteText(dir_.File("LAST.TPL"), tpl));
  ASSERT_EQ(mkfifo(dir_.File("FIFO.TPL").c_str(), 0644), 0);
  ASSERT_TRUE(test_support::MakeDir(dir_.File("DIR.TPL")));
  // The target is relative and so is looked up beside the link. The two names have nothing in
  // common, so comparing names cannot show that they are one file.
  ASSERT_EQ(symlink("LAST.TPL", dir_.File("link.ans").c_str()), 0);
  struct Case {
    std::vector<std::string> words;
    int exit_code;
    const char* error_part;
  };
  const Case cases[] = {
      {{"--template=FIFO.TPL"}, 3, "cannot open FIFO.TPL"},
      {{"--template=DIR.TPL"}, 3, "cannot open DIR.TPL"},
      {{"--template=LAST.TPL", "--output=link.ans"}, 4,
       "will not write link.ans: it is the template LAST.TPL"},
  };
  for (const Case& c : cases) {
    // OUT.TXT is the output for the first two cases. The third adds a second --output, which takes
    // effect in its place, as the expected message shows by naming link.ans. OUT.TXT must
    // therefore be absent after all three.
    std::vector<std::string> words = {"--month-first", "--output=OUT.TXT"};
    words.insert(words.end(), c.words.begin(), c.words.end());
    const test_support::Outcome run = Run(words);
    EXPECT_EQ(run.exit_code, c.exit_code) << c.words[0];
    EXPECT_NE(run.errors.find(c.error_part), std::string::npos) << run.errors;
    EXPECT_FALSE(FileExists(dir_.File("OUT.TXT"))) << c.words[0];
  }
  // Writing through link.ans would have changed the template itself, and the exit code alone would
  // not show that.
  EXPECT_EQ(ReadText(dir_.File("LAST.TPL")), tpl);
  // The same template where it is a plain file: the names, newest first.
  const test_support::Outcome run =
      Run({"--month-first", "--template", "LAST.TPL"});
  EXPECT_EQ(run.exit_code, 0) << run.errors;
  EXPECT_EQ(run.output, "Night Owl\r\nTest User\r\n");
}

// The file is replaced by another one of its name: a hard link to the old
// file still holds the old report, whole.
TEST_F(ReportProcessTest, TheOutputFileIsReplacedNotRewritten) {
  ASSERT_TRUE(WriteText(dir_.File("REPORT.TXT"), "old\r\n"));
  // Both names now lead to the same file. Writing into it in place would change OLD.TXT too;
  // putting a new file under the name REPORT.TXT leaves OLD.TXT with the old contents.
  ASSERT_EQ(link(dir_.File("REPORT.TXT").c_str(),
                 dir_.File("OLD.TXT").c_str()),
            0);
  const test_support::Outcome run =
      Run({"--month-first", "--output=REPORT.TXT"});
  EXPECT_EQ(run.exit_code, 0) << run.errors;
  EXPECT_EQ(ReadText(dir_.File("REPORT.TXT")), kLastCallers);
  EXPECT_EQ(ReadText(dir_.File("OLD.TXT")), "old\r\n");
}

// A web server that reads the page while runs replace it reads one
// whole page, the old or the new, every time.
TEST_F(ReportProcessTest, AReaderOfThePageSeesOnlyWholePages) {
  const std::vector<std::string> one = {"--month-first", "--format=html",
                                        "--last=1", "--stats"};
  std::vector<std::string> two = one;
  // Index 2 is the --last word of the list above, so a word put in before it would make this
  // change the wrong option.
  two[2] = "--last=2";
  // The two whole pages, taken from standard output, are what the reader compares with. They must
  // differ, or a replacement could not be told from no change.
  const std::string pages[2] = {Run(one).output, Run(two).output};
  ASSERT_NE(pages[0], pages[1]);
  ASSERT_NE(pages[0].find("</html>\n"), std::string::npos);
  std::vector<std::string> to_file = one;
  to_file.push_back("--output=index.html");
  // The page has to exist before the reader starts, since the reader counts whatever is not one of
  // the two pages as torn.
  ASSERT_EQ(Run(to_file).exit_code, 0);
  // Shared with the reader thread and therefore atomic. The reader does the counting, and the
  // totals are checked after it has been joined.
  std::atomic<bool> writing{true};
  std::atomic<int> reads{0};
  std::atomic<int> torn{0};
  std::thread reader([&] {
    while (writing) {
      const std::string page = ReadText(dir_.File("index.html"));
      if (page != pages[0] && page != pages[1]) ++torn;
      ++reads;
    }
  });
  for (int run = 0; run < 40; ++run) {
    // The file starts as page one, so run 0 writes page two, run 1 page one, and so on: every run
    // changes the contents.
    to_file = run % 2 == 0 ? two : one;
    to_file.push_back("--output=index.html");
    // A check that does not return. Leaving the test here with the thread still joinable would end
    // the whole test program.
    EXPECT_EQ(Run(to_file).exit_code, 0);
  }
  // Must come before the join, as the reader loops until it sees this.
  writing = false;
  reader.join();
  // More reads than the 40 runs, as a sign that the reader was busy while the page was being
  // replaced. With few reads, zero torn pages would prove little.
  EXPECT_GT(reads.load(), 40);
  EXPECT_EQ(torn.load(), 0);
}

// In a directory where the run may not create a file, the old report
// stays and no temporary file is left. Root may write anywhere, so as
// root the run is nobody's.
TEST_F(ReportProcessTest, AnUnwritableDirectoryLeavesTheOldFile) {
  ASSERT_TRUE(test_support::MakeDir(dir_.File("OUT")));
  ASSERT_TRUE(WriteText(dir_.File("OUT/REPORT.TXT"), "old\r\n"));
  // Another user must be able to pass through this directory to reach the log and OUT.
  ASSERT_EQ(chmod(dir_.path().c_str(), 0755), 0);
  // Mode 0555 allows listing and entering but no new names, so neither a temporary file nor a
  // replacement can be made in OUT.
  ASSERT_EQ(chmod(dir_.File("OUT").c_str(), 0555), 0);
  test_support::Launch launch;
  launch.program = "stamp-report";
  launch.dir = dir_.path();
  // The output is given as a DOS path with a backslash, while the test finds the file at
  // OUT/REPORT.TXT. The message checked below repeats the name as it was given.
  launch.arguments = {"--month-first", "--output=OUT\\REPORT.TXT"};
  launch.as_other_user = geteuid() == 0;
  // nobody may not reach the build directory: it runs a copy.
  TempDir programs;
  std::string why;
  // The copy is made for a root run alone. Otherwise launch.path stays unset, and the current user
  // is already held back by the directory's mode.
  if (launch.as_other_user &&
      !test_support::CopyForOtherUser(test_support::ProgramPath("stamp-report"),
                                      programs.path(), &launch.path, &why)) {
    GTEST_SKIP() << why;
  }
  const test_support::Outcome run = test_support::Run(launch);
  EXPECT_EQ(run.exit_code, 4);
  EXPECT_EQ(run.output, "");
  EXPECT_NE(run.errors.find("stamp-report: cannot write OUT\\REPORT.TXT"),
            std::string::npos)
      << run.errors;
  EXPECT_EQ(ReadText(dir_.File("OUT/REPORT.TXT")), "old\r\n");
  // Gives the owner write permission again, without which a user other than root could not delete
  // the files in OUT.
  ASSERT_EQ(chmod(dir_.File("OUT").c_str(), 0755), 0);
  std::vector<std::string> names;
  for (const auto& entry :
       std::filesystem::directory_iterator(dir_.File("OUT"))) {
    names.push_back(entry.path().filename().string());
  }
  // The list must match exactly, so a temporary file left behind under whatever name fails the
  // test.
  EXPECT_EQ(names, std::vector<std::string>{"REPORT.TXT"});
}

TEST_F(ReportProcessTest, AMissingLogIsExitThree) {
  // activity.log is present in the directory, so this also shows that a missing log named on the
  // command line is not replaced by the default one. DOS error 2 is "file not found".
  const test_support::Outcome run = Run({"--month-first", "NODE2.LOG"});
  EXPECT_EQ(run.exit_code, 3);
  EXPECT_EQ(run.output, "");
  EXPECT_NE(run.errors.find("stamp-report: cannot open NODE2.LOG (DOS error "
                            "2)\r\n"),
            std::string::npos)
      << run.errors;
}

// ---- Where the output goes ----------------------------------------------

// The names in a directory, sorted.
std::vector<std::string> NamesIn(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  // The iterator gives no fixed order. Sorting is by character code, which puts capitals before
  // small letters, so expected lists must have OUT.TXT ahead of activity.log.
  std::sort(names.begin(), names.end());
  return names;
}

std::string TypeOf(const std::string& path) {
  struct stat info;
  // lstat looks at the name itself, so a symbolic link is reported as a link and not as what it
  // leads to. A missing name gives "none".
  if (lstat(path.c_str(), &info) != 0) return "none";
  switch (info.st_mode & S_IFMT) {
    case S_IFREG: return "file";
    case S_IFLNK: return "link";
    case S_IFCHR: return "device";
    case S_IFIFO: return "fifo";
    case S_IFSOCK: return "socket";
    case S_IFDIR: return "directory";
  }
  return "other";
}

// A reader of a FIFO, open before the run starts, that collects what
// the run writes until the run closes it.
class FifoReader {
 public:
  // O_NONBLOCK lets the open return although no writer has come yet; a blocking open would wait
  // for one. O_CLOEXEC keeps this reading end out of the program under test. The thread is started
  // in the body, when got_, declared after it, already exists.
  explicit FifoReader(const std::string& path)
      : fd_(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)) {
    if (fd_ >= 0) thread_ = std::thread([this] { Collect(); });
  }
  ~FifoReader() { Join(); }
  bool is_open() const { return fd_ >= 0; }
  // The text may be read only after the thread has ended, and the descriptor is closed after that
  // because Collect still polls it. A second call, such as the destructor's, finds nothing left to
  // do and returns the same text.
  const std::string& Join() {
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    return got_;
  }

 private:
  void Collect() {
    bool writer_seen = false;
    for (int spell = 0; spell < 200; ++spell) {  // 10 s at the most
      pollfd poll_fd{fd_, POLLIN, 0};
      // A timeout or a failed poll uses up one of the 200 rounds, which bounds the wait when no
      // writer ever comes.
      if (poll(&poll_fd, 1, 50) <= 0) continue;
      char block[4096];
      const ssize_t n = read(fd_, block, sizeof block);
      if (n > 0) {
        got_.append(block, static_cast<size_t>(n));
        // A read of 0 bytes can mean that no writer has come yet or that the last one has closed.
        // It counts as the end once data has arrived, or when poll reports a hang-up, which also
        // covers a writer that closed without writing.
        writer_seen = true;
      } else if (n == 0 && (writer_seen || (poll_fd.revents & POLLHUP))) {
        return;
      }
    }
  }
  int fd_;
  std::thread thread_;
  std::string got_;
};

// One case of --output: what the name leads to before the run, the run,
// and what must hold afterwards ("" when all does).
struct OutputCase {
  const char* name;
  // Makes what the output's name leads to in the board directory; false
  // when the test cannot make it here (the case is then skipped).
  std::function<bool(const TempDir&)> make;
  std::vector<std::string> words;
  // The exit code expected; -1 stands for a run ended by a signal.
  int exit_code;
  // Gets the directory after the run and the run's outcome, and returns the failed conditions
  // joined together, so one failure does not hide the next.
  std::function<std::string(const TempDir&, const test_support::Outcome&)>
      check;
  test_support::Console console = test_support::Console::kPipe;
  std::string variant;
  test_support::Environment env;
};

// Made to be joined with +: conditions that hold add nothing, and one that fails adds its text,
// such as "the link is gone; ".
std::string Expect(bool holds, const std::string& what) {
  return holds ? "" : what + "; ";
}

// The log and the other files as the run found them, nothing added.
std::string LogKept(const TempDir& dir) {
  return Expect(ReadText(dir.File("activity.log")) == kLog,
                "activity.log changed");
}

// The lists must be equal, so a name that has vanished fails as well as one that was added. Give
// the names in the order that NamesIn sorts them.
std::string NothingAdded(const TempDir& dir,
                         const std::vector<std::string>& names) {
  return Expect(NamesIn(dir.path()) == names, "other names in the directory");
}

// Takes the directory without using it, to fit OutputCase::check. The DOS error number is left
// open, so the cases for a full disk and for a reader that is gone can share it.
std::string SaidStandardOutputFailed(const TempDir&,
                                     const test_support::Outcome& run) {
  return Expect(run.errors.find("stamp-report: cannot write standard "
                                "output (DOS error ") != std::string::npos,
                "said nothing: '" + run.errors + "'");
}

bool MakeSocket(const std::string& path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  if (fd < 0) return false;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The structure was zeroed and one byte is held back, so the path stays ended by a zero.
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  const bool bound =
      bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) ==
      0;
  // Closing the descriptor does not remove the name that bind made, so the socket file stays for
  // the run to find.
  close(fd);
  return bound;
}

// Carries the reader from a case's make to its check, two separate functions that are handed no
// common state but the directory. The test clears it after the check.
std::unique_ptr<FifoReader> fifo_reader;

// Each case names its output in words that follow --month-first. Exit code 0 goes with a report
// that was delivered, 4 with an output that was refused or failed, and -1 with the killed run.
// Nearly every check also looks at what the name leads to afterwards, since the right exit code
// does not show that nothing was destroyed.
const OutputCase kOutputCases[] = {
    {"TheLogInCapitals", [](const TempDir&) { return true; },
     {"--output=ACTIVITY.LOG"}, 4,
     [](const TempDir& dir, const test_support::Outcome& run) {
       // To DOS the two names are one file, but a file system that tells capitals apart would
       // accept ACTIVITY.LOG as a second file. The list of names would show it.
       return LogKept(dir) + NothingAdded(dir, {"activity.log"}) +
              Expect(run.errors.find("it is the log activity.log") !=
                         std::string::npos,
                     "no reason given");
     },
     test_support::Console::kPipe, "", {}},
    {"ALogNamedAsTheOutput",
     [](const TempDir& dir) {
       // The output matches the second log on the command line, and in other letters, so checking
       // it against the first log or by exact spelling is not enough.
       return WriteText(dir.File("NODE2.LOG"), kLog);
     },
     {"--output=node2.log", "activity.log", "NODE2.LOG"}, 4,
     [](const TempDir& dir, const test_support::Outcome&) {
       return Expect(ReadText(dir.File("NODE2.LOG")) == kLog,
                     "NODE2.LOG changed") +
              LogKept(dir);
     },
     test_support::Console::kPipe, "", {}},
    {"AHardLinkToTheLog",
     [](const TempDir& dir) {
       // A second name for the same file, with no link to follow and no likeness in the names: it
       // can be recognised only by the identity of the file.
       return link(dir.File("activity.log").c_str(),
                   dir.File("OUT.TXT").c_str()) == 0;
     },
     {"--output=OUT.TXT"}, 4,
     [](const TempDir& dir, const test_support::Outcome&) {
       return LogKept(dir) + NothingAdded(dir, {"OUT.TXT", "activity.log"});
     },
     test_support::Console::kPipe, "", {}},
    {"ASymbolicLinkToTheLog",
     [](const TempDir& dir) {
       return symlink("activity.log", dir.File("OUT.TXT").c_str()) == 0;
     },
     {"--output=OUT.TXT"}, 4,
     [](const TempDir& dir, const test_support::Outcome&) {
       return LogKept(dir) + Expect(TypeOf(dir.File("OUT.TXT")) == "link",
                                    "the link is gone");
     },
     test_support::Console::kPipe, "", {}},
    // A copy of /dev/null made with mknod needs root; the link to the
    // device itself is open to every user.
    {"ACharacterDeviceIsWrittenInPlace",
     [](const TempDir& dir) {
       // Without root the answer is false and the case is skipped.
       return geteuid() == 0 &&
              mknod(dir.File("NULL").c_str(), S_IFCHR | 0666,
                    makedev(1, 3)) == 0;
     },
     {"--output=NULL"}, 0,
     [](const TempDir& dir, const test_support::Outcome&) {
       // Putting a new file under the name would succeed and leave an ordinary file where the
       // device was, so the type is what tells the two apart.
       return Expect(TypeOf(dir.File("NULL")) == "device",
                     "the device became a " + TypeOf(dir.File("NULL"))) +
              NothingAdded(dir, {"NULL", "activity.log"});
     },
     test_support::Console::kPipe, "", {}},
    {"ALinkToDevNull",
     [](const TempDir& dir) {
       return symlink("/dev/null", dir.File("NULL").c_str()) == 0;
     },
     {"--output=NULL"}, 0,
     [](const TempDir& dir, const test_support::Outcome&) {
       // Both ends are checked: replacing the name would lose the link, and a run as root that
       // replaced the target would lose the device for the whole machine.
       return Expect(TypeOf(dir.File("NULL")) == "link", "the link is gone") +
              Expect(TypeOf("/dev/null") == "device", "/dev/null replaced");
     },
     test_support::Console::kPipe, "", {}},
    {"AFifoWithAReaderGetsTheReport",
     [](const TempDir& dir) {
       if (mkfifo(dir.File("PIPE").c_str(), 0600) != 0) return false;
       // The reader must be open before the run starts, or this would be the same as the case
       // below, where the FIFO has no reader.
       fifo_reader = std::make_unique<FifoReader>(dir.File("PIPE"));
       return fifo_reader->is_open();
     },
     {"--output=PIPE"}, 0,
     [](const TempDir& dir, const test_support::Outcome&) {
       // Waits until the run has closed the FIFO or the reader's rounds are used up; before that
       // the text may be incomplete.
       const std::string got = fifo_reader->Join();
       return Expect(got == kLastCallers, "the reader got '" + got + "'") +
              Expect(TypeOf(dir.File("PIPE")) == "fifo", "the FIFO is gone");
     },
     test_support::Console::kPipe, "", {}},
    {"AFifoWithoutAReaderIsRefusedAtOnce",
     [](const TempDir& dir) {
       // Opening a FIFO for writing normally waits until a reader comes, so a run that did that
       // would hang until the alarm set in the test.
       return mkfifo(dir.File("PIPE").c_str(), 0600) == 0;
     },
     {"--output=PIPE"}, 4,
     [](const TempDir& dir, const test_support::Outcome&) {
       return Expect(TypeOf(dir.File("PIPE")) == "fifo", "the FIFO is gone") +
              NothingAdded(dir, {"PIPE", "activity.log"});
     },
     test_support::Console::kPipe, "", {}},
    {"ASocketIsRefused",
     [](const TempDir& dir) { return MakeSocket(dir.File("SOCK")); },
     {"--output=SOCK"}, 4,
     [](const TempDir& dir, const test_support::Outcome&) {
       return Expect(TypeOf(dir.File("SOCK")) == "socket",
                     "the socket is gone") +
              NothingAdded(dir, {"SOCK", "activity.log"});
     },
     test_support::Console::kPipe, "", {}},
    {"ADirectoryIsRefused",
     [](const TempDir& dir) { return test_support::MakeDir(dir.File("OUT")); },
     {"--output=OUT"}, 4,
     [](const TempDir& dir, const test_support::Outcome&) {
       return Expect(TypeOf(dir.File("OUT")) == "directory",
                     "the directory is gone") +
              Expect(NamesIn(dir.File("OUT")).empty(), "a file in it");
     },
     test_support::Console::kPipe, "", {}},
    // Standard output is a pipe here: the link leads to no file that
    // may be written, and stays a link.
    {"ALinkToStandardOutput",
     [](const TempDir& dir) {
       // /proc/self is resolved by the process that opens it, so the link leads to the run's own
       // standard output and not to the test's.
       return symlink("/proc/self/fd/1", dir.File("OUT").c_str()) == 0;
     },
     {"--output=OUT"}, 4,
     [](const TempDir& dir, const test_support::Outcome& run) {
       return Expect(TypeOf(dir.File("OUT")) == "link", "the link is gone") +
              Expect(run.output.empty(), "standard output written");
     },
     test_support::Console::kPipe, "", {}},
    // The file that the link names is replaced; it keeps its mode and,
    // where the run may give them (as root), its owner and group.
    {"ALinkToABulletinReplacesTheBulletin",
     [](const TempDir& dir) {
       // Mode 0640 is chosen to be noticed: under the common umask 022 a new file would get 0644.
       if (!WriteText(dir.File("BULL.TXT"), "old\r\n") ||
           chmod(dir.File("BULL.TXT").c_str(), 0640) != 0 ||
           symlink("BULL.TXT", dir.File("LINK.TXT").c_str()) != 0) {
         return false;
       }
       const passwd* nobody = getpwnam("nobody");
       // As root the bulletin is given to nobody, because a new file made by root would belong to
       // root and the loss of the owner would show.
       if (geteuid() == 0 && nobody != nullptr) {
         return chown(dir.File("BULL.TXT").c_str(), nobody->pw_uid,
                      nobody->pw_gid) == 0;
       }
       return true;
     },
     {"--output=LINK.TXT"}, 0,
     [](const TempDir& dir, const test_support::Outcome&) {
       // Zeroed first, so if BULL.TXT is gone the mode reads as 0 and the mode check fails.
       struct stat info {};
       lstat(dir.File("BULL.TXT").c_str(), &info);
       const passwd* nobody = getpwnam("nobody");
       // Holds without a look at the file wherever make did not change the owner: the condition is
       // the opposite of the one there.
       const bool owner_kept =
           geteuid() != 0 || nobody == nullptr ||
           (info.st_uid == nobody->pw_uid && info.st_gid == nobody->pw_gid);
       return Expect(ReadText(dir.File("BULL.TXT")) == kLastCallers,
                     "the bulletin not replaced") +
              Expect(TypeOf(dir.File("LINK.TXT")) == "link",
                     "the link was replaced") +
              Expect((info.st_mode & 07777) == 0640, "mode not kept") +
              Expect(owner_kept, "owner or group not kept") +
              NothingAdded(dir, {"BULL.TXT", "LINK.TXT", "activity.log"});
     },
     test_support::Console::kPipe, "", {}},
    // Another user's link in the sysop's directory is not followed:
    // the file it names stays as it was.
    {"AnotherUsersLinkIsNotFollowed",
     [](const TempDir& dir) {
       const passwd* nobody = getpwnam("nobody");
       // lchown gives away the link itself; chown would follow it and change the owner of
       // BULL.TXT. It needs root, so the case is skipped for other users.
       return geteuid() == 0 && nobody != nullptr &&
              WriteText(dir.File("BULL.TXT"), "old\r\n") &&
              symlink("BULL.TXT", dir.File("LINK.TXT").c_str()) == 0 &&
              lchown(dir.File("LINK.TXT").c_str(), nobody->pw_uid,
                     nobody->pw_gid) == 0;
     },
     {"--output=LINK.TXT"}, 4,
     [](const TempDir& dir, const test_support::Outcome&) {
       return Expect(ReadText(dir.File("BULL.TXT")) == "old\r\n",
                     "the file behind the link changed") +
              Expect(TypeOf(dir.File("LINK.TXT")) == "link",
                     "the link was replaced") +
              NothingAdded(dir, {"BULL.TXT", "LINK.TXT", "activity.log"});
     },
     test_support::Console::kPipe, "", {}},
    {"AReadOnlyBulletinIsKept",
     [](const TempDir& dir) {
       // Replacing a file by name needs write permission on its directory and not on the file, so
       // the system would allow it in spite of 0444. The refusal has to come from the program's
       // own look at the mode.
       return WriteText(dir.File("BULL.TXT"), "old\r\n") &&
              chmod(dir.File("BULL.TXT").c_str(), 0444) == 0;
     },
     {"--output=BULL.TXT"}, 4,
     [](const TempDir& dir, const test_support::Outcome&) {
       return Expect(ReadText(dir.File("BULL.TXT")) == "old\r\n",
                     "the bulletin changed");
     },
     test_support::Console::kPipe, "", {}},
    // Killed at the very call that would name the whole new file: the
    // file has no name yet, so nothing is left behind.
    {"AKilledRunLeavesNoFile",
     [](const TempDir& dir) {
       return WriteText(dir.File("BULL.TXT"), "old\r\n");
     },
     {"--output=BULL.TXT"}, -1,
     [](const TempDir& dir, const test_support::Outcome& run) {
       // The signal is checked because an unchanged bulletin and a clean directory would also be
       // the result of a run that failed early for some other reason.
       return Expect(run.signal == SIGKILL, "not killed") +
              Expect(ReadText(dir.File("BULL.TXT")) == "old\r\n",
                     "the bulletin changed") +
              NothingAdded(dir, {"BULL.TXT", "activity.log"});
     },
     test_support::Console::kPipe, "killnaming", {{"KILL_BEFORE_NAMING", "1"}}},
    {"AFullDiskOnStandardOutputIsSaid", [](const TempDir&) { return true; },
     {}, 4,
     SaidStandardOutputFailed,
     test_support::Console::kFullDisk, "", {}},
    {"AReaderGoneOnStandardOutputIsSaid", [](const TempDir&) { return true; },
     {}, 4,
     SaidStandardOutputFailed,
     test_support::Console::kReaderGone, "", {}},
};

class ReportOutputTest : public ::testing::TestWithParam<OutputCase> {};

TEST_P(ReportOutputTest, NeverDestroysWhatTheNameLeadsTo) {
  const OutputCase& c = GetParam();
  TempDir dir(test_support::Where::kOnDisk);
  ASSERT_TRUE(WriteText(dir.File("activity.log"), kLog));
  // Runs before the launch and may need root or a file type that cannot be made here; false means
  // skipped, not failed.
  if (!c.make(dir)) GTEST_SKIP() << "cannot make the case's file here";
  test_support::Launch launch;
  launch.program = "stamp-report";
  launch.dir = dir.path();
  launch.arguments = {"--month-first"};
  launch.arguments.insert(launch.arguments.end(), c.words.begin(),
                          c.words.end());
  launch.console = c.console;
  launch.variant = c.variant;
  launch.env = c.env;
  launch.alarm_seconds = 20;  // a run that waits for a reader hangs
  const test_support::Outcome run = test_support::Run(launch);
  // Not fatal, so the check below still tells what became of the files when the exit code is
  // wrong.
  EXPECT_EQ(run.exit_code, c.exit_code) << run.errors;
  EXPECT_EQ(c.check(dir, run), "") << run.errors;
  // Destroying the reader joins its thread and closes the FIFO, so nothing is carried into the
  // next case.
  fifo_reader.reset();
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, ReportOutputTest, ::testing::ValuesIn(kOutputCases),
    [](const ::testing::TestParamInfo<OutputCase>& param) {
      // Becomes part of the test's name, so the names in the table must be unique and made of
      // letters, digits and underscores.
      return std::string(param.param.name);
    });

// The value of an option may be the word after it, as getopt_long
// takes it.
TEST_F(ReportProcessTest, AnOptionsValueMayBeTheNextWord) {
  // The same option in both forms, as one word and as two. The page from the joined form is the
  // expected one for the form set apart.
  const std::vector<std::vector<std::string>> pairs[] = {
      {{"--last=1"}, {"--last", "1"}},
      {{"--format=ansi"}, {"--format", "ansi"}},
      {{"--charset=utf-8"}, {"--charset", "utf-8"}},
  };
  for (const auto& pair : pairs) {
    std::vector<std::string> joined = {"--month-first"};
    joined.insert(joined.end(), pair[0].begin(), pair[0].end());
    std::vector<std::string> apart = {"--month-first"};
    apart.insert(apart.end(), pair[1].begin(), pair[1].end());
    const test_support::Outcome one = Run(joined);
    const test_support::Outcome other = Run(apart);
    EXPECT_EQ(one.exit_code, 0) << pair[0][0];
    EXPECT_EQ(other.exit_code, 0) << other.errors;
    EXPECT_EQ(other.output, one.output) << pair[0][0];
  }
  // If the next word were not taken as the value, REPORT.TXT would be left over as the name of a
  // log.
  const test_support::Outcome run =
      Run({"--month-first", "--output", "REPORT.TXT"});
  EXPECT_EQ(run.exit_code, 0) << run.errors;
  EXPECT_EQ(ReadText(dir_.File("REPORT.TXT")), kLastCallers);
  // --last is the final word here, so there is no next word to take; this is refused like other
  // bad options, with exit code 2.
  const test_support::Outcome missing = Run({"--month-first", "--last"});
  EXPECT_EQ(missing.exit_code, 2);
  EXPECT_EQ(missing.errors,
            "stamp-report: option '--last' needs a value (try --help)\r\n");
}

}  // namespace
