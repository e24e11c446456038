// The programs run by root against a user, nobody, who may write some of
// the directories they work in. Started as root, a program acts as the
// owner of its working directory, trusts a directory only when it is
// that user's or root's and no one else may write it, walks every name
// once on descriptors, writes a FIFO or device only of that user or
// root and never for long, keeps its lock wait's deadline, shows every
// byte of a name safely, and says when descriptors run out.
#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sampleboard/sample_board.h"
#include "testing/runners/host_run.h"
#include "testing/fixtures/test_board.h"
#include "testing/fixtures/test_files.h"

namespace {

using sampleboard::BoardSpec;
using test_support::FileExists;
using test_support::Launch;
using test_support::Outcome;
using test_support::ReadText;
using test_support::ReadTree;
using test_support::TempDir;
using test_support::TestBoard;
using test_support::WriteText;

constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;

// Runs `step` in a child process as nobody; true when it returned true.
bool AsNobody(const std::function<bool()>& step) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (setgroups(0, nullptr) != 0 || setgid(kNogroup) != 0 ||
        setuid(kNobody) != 0) {
      _exit(2);
    }
    _exit(step() ? 0 : 1);
  }
  int status = 0;
  return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

bool MakeDirectory(const std::string& path, uid_t owner, mode_t mode) {
  return mkdir(path.c_str(), mode) == 0 &&
         chown(path.c_str(), owner, owner == 0 ? 0 : kNogroup) == 0 &&
         chmod(path.c_str(), mode) == 0;
}

// A log of two calls, the second by a caller whose name holds bytes that
// a terminal could take for controls: 9Bh (CSI in code page 437 bytes
// shown raw) and C2h 9Bh (CSI in UTF-8).
const char kLog[] =
    "A 950601 1226 14 - Sue Smith\r\n  950601 1257\r\n"
    "A 950601 2245 14 - Eve \x9B" "2J \xC2\x9B" "2J\r\n  950601 2301\r\n";

// Whether bytes are UTF-8 without a C1 control (U+0080 to U+009F): what
// a terminal may be sent.
bool SafeForTerminal(const std::string& bytes) {
  for (size_t i = 0; i < bytes.size();) {
    const unsigned char lead = static_cast<unsigned char>(bytes[i]);
    if (lead < 0x80) {
      ++i;
      continue;
    }
    const size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
    if (length == 0 || i + length > bytes.size()) return false;
    unsigned code = lead & (0xFF >> (length + 1));
    for (size_t k = 1; k < length; ++k) {
      const unsigned char c = static_cast<unsigned char>(bytes[i + k]);
      if ((c & 0xC0) != 0x80) return false;
      code = (code << 6) | (c & 0x3F);
    }
    if (code >= 0x80 && code <= 0x9F) return false;
    i += length;
  }
  return true;
}

class OwnerRightsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(FileExists(test_support::ProgramPath("stampin")))
        << "STAMP_BIN_DIR must name the build directory";
    if (geteuid() != 0) GTEST_SKIP() << "the other user needs root";
    ASSERT_EQ(chmod(top_.path().c_str(), 0755), 0);
    const std::string top = top_.path();
    if (!AsNobody([top] { return access(top.c_str(), X_OK) == 0; })) {
      GTEST_SKIP() << "user nobody cannot reach " << top;
    }
  }
  std::string Path(const std::string& name) const { return top_.File(name); }
  Outcome Run(const std::string& program, const std::string& dir,
              const std::vector<std::string>& arguments = {},
              const test_support::Environment& env = {}) const {
    Launch launch;
    launch.program = program;
    launch.dir = dir;
    launch.arguments = arguments;
    launch.env = env;
    launch.alarm_seconds = 30;
    return test_support::Run(launch);
  }

  TempDir top_{test_support::Where::kOnDisk};
};

// A root-only board, as the victim of a steered run: its files must stay
// as they are, and no caller of it may reach a log.
struct RootOnlyBoard {
  std::string dir;
  test_support::Tree before;
};

RootOnlyBoard MakeRootOnlyBoard(const std::string& dir,
                                const std::string& data_path) {
  BoardSpec spec = TestBoard({"A 1244"});
  spec.Users[0].Name = "Secret Caller";
  spec.DataPath = data_path;
  EXPECT_TRUE(sampleboard::WriteBoard(dir, dir, spec));
  // A node file of one byte, which a run extends to its records.
  EXPECT_EQ(truncate((dir + "/NODES.SL2").c_str(), 1), 0);
  EXPECT_EQ(chmod(dir.c_str(), 0700), 0);
  for (const char* name : {"CONFIG.SL2", "NODES.SL2", "USER.SL2",
                           "ALIAS.SL2"}) {
    EXPECT_EQ(chmod((dir + "/" + name).c_str(), 0600), 0) << name;
  }
  return {dir, ReadTree(dir, true)};
}

// Case 3: the directory that holds the drive belongs to nobody, who puts
// a link to a root-only board in the drive's place. Root's run refuses
// the directory, naming it; the same link of root's own is followed.
TEST_F(OwnerRightsTest, ADriveReachedThroughAnotherUsersDirectoryIsRefused) {
  ASSERT_TRUE(MakeDirectory(Path("secret"), 0, 0700));
  const RootOnlyBoard board = MakeRootOnlyBoard(Path("secret/board"), "C:\\");
  ASSERT_TRUE(MakeDirectory(Path("nob"), kNobody, 0755));
  ASSERT_TRUE(MakeDirectory(Path("node"), 0, 0755));
  ASSERT_TRUE(WriteText(Path("node/syslog.dbf"), ""));
  const std::string drive = Path("nob/c");
  const std::string target = board.dir;
  ASSERT_TRUE(AsNobody(
      [&] { return symlink(target.c_str(), drive.c_str()) == 0; }));
  const test_support::Environment env = {{"DOS_DRIVE_C", drive},
                                         {"SLBBS", "C:\\"}};
  const Outcome steered = Run("stampin", Path("node"), {}, env);
  EXPECT_EQ(ReadTree(board.dir, true), board.before);
  EXPECT_NE(steered.errors.find("the directory " + Path("nob") +
                                " belongs to user 65534, not to user 0"),
            std::string::npos)
      << steered.errors;
  EXPECT_EQ(ReadText(Path("node/activity.log")).find("Secret"),
            std::string::npos);

  // The directory given to root: the same link, now behind root's own
  // directory, is the sysop's, and the board is used.
  ASSERT_EQ(chown(Path("nob").c_str(), 0, 0), 0);
  ASSERT_EQ(lchown(drive.c_str(), 0, 0), 0);
  const Outcome own = Run("stampin", Path("node"), {}, env);
  EXPECT_EQ(own.exit_code, 0) << own.output << own.errors;
  EXPECT_NE(ReadText(Path("node/activity.log")).find("Secret Caller"),
            std::string::npos)
      << own.output << ReadText(Path("node/activity.log"));
}

// Case 4: nobody, who may write the node's directory, puts a CONFIG.SL2
// of its own there whose DataPath names a root-only board. Root's run
// either refuses the directory (every user may write it) or acts as its
// owner, nobody, who may not reach the board: the board stays as it was
// and none of its callers reaches activity.log.
TEST_F(OwnerRightsTest, AnotherUsersConfigNeverSteersRoot) {
  struct NodeDirectory {
    const char* name;
    uid_t owner;
    mode_t mode;
    bool open_config;  // root's CONFIG.SL2 there, mode 0666
    const char* said;  // on standard error
  };
  const NodeDirectory cases[] = {
      {"every user may write it", 0, 0777, false,
       "may be written by every user (mode 0777)"},
      {"nobody's own", kNobody, 0755, false, "Permission denied"},
      {"root's, with a CONFIG.SL2 every user may write", 0, 0755, true,
       "names the board's directories, and every user may write it (mode "
       "0666)"},
  };
  ASSERT_TRUE(MakeDirectory(Path("secret"), 0, 0700));
  const RootOnlyBoard board =
      MakeRootOnlyBoard(Path("secret/board"), Path("secret/board") + "/");
  const std::vector<uint8_t> config = sampleboard::ConfigFileBytes([&] {
    BoardSpec spec = TestBoard({});
    spec.DataPath = board.dir + "/";
    return spec;
  }());
  int round = 0;
  for (const NodeDirectory& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string node = Path("node" + std::to_string(round++));
    ASSERT_TRUE(MakeDirectory(node, c.owner, c.mode));
    if (c.open_config) {
      ASSERT_TRUE(WriteText(node + "/CONFIG.SL2", ""));
      ASSERT_TRUE(WriteText(node + "/syslog.dbf", ""));
      ASSERT_EQ(chmod((node + "/CONFIG.SL2").c_str(), 0666), 0);
      ASSERT_EQ(chmod((node + "/syslog.dbf").c_str(), 0666), 0);
    }
    ASSERT_TRUE(AsNobody([&] {
      return test_support::WriteBytes(node + "/CONFIG.SL2", config) &&
             WriteText(node + "/syslog.dbf", "");
    }));
    for (const char* program : {"stampin", "stampout"}) {
      const Outcome run = Run(program, node);
      EXPECT_NE(run.errors.find(c.said), std::string::npos)
          << program << ": " << run.errors;
    }
    EXPECT_EQ(ReadTree(board.dir, true), board.before);
    EXPECT_EQ(ReadText(node + "/activity.log").find("Secret"),
              std::string::npos);
  }
}

// Case 5: a drive that is a link (c -> deep/c2) and a link in it with a
// ".." (C:\L -> ../out). The text of the path names out/, the directories
// name deep/out/: the page goes beside the log it reads through the same
// name, and the log itself is never the output.
TEST_F(OwnerRightsTest, TwoNamesForOnePlaceAreOnePlace) {
  ASSERT_TRUE(test_support::MakeDir(Path("deep")));
  ASSERT_TRUE(test_support::MakeDir(Path("deep/c2")));
  ASSERT_TRUE(test_support::MakeDir(Path("deep/out")));
  ASSERT_TRUE(test_support::MakeDir(Path("out")));
  ASSERT_EQ(symlink("deep/c2", Path("c").c_str()), 0);
  ASSERT_EQ(symlink("../out", Path("deep/c2/L").c_str()), 0);
  ASSERT_TRUE(WriteText(Path("deep/out/NODE1.LOG"), kLog));
  const test_support::Environment env = {{"DOS_DRIVE_C", Path("c")}};
  const Outcome page = Run(
      "stamp-report", top_.path(),
      {"--month-first", "--output=C:\\L\\PAGE.TXT", "C:\\L\\NODE1.LOG"}, env);
  EXPECT_EQ(page.exit_code, 0) << page.errors;
  EXPECT_TRUE(FileExists(Path("deep/out/PAGE.TXT")));
  EXPECT_FALSE(FileExists(Path("out/PAGE.TXT")));

  const Outcome over = Run("stamp-report", top_.path(),
                           {"--month-first",
                            "--output=" + Path("deep/out/NODE1.LOG"),
                            "C:\\L\\NODE1.LOG"},
                           env);
  EXPECT_EQ(over.exit_code, 4) << over.errors;
  EXPECT_EQ(ReadText(Path("deep/out/NODE1.LOG")), kLog);
}

// Case 6: a FIFO at the output whose reader never reads. One of the web
// directory's owner is written, but only for a bounded time; one of
// another user's is refused at once. Either way the run ends.
TEST_F(OwnerRightsTest, AFifoThatIsNeverReadCannotHoldTheReport) {
  struct FifoCase {
    const char* name;
    uid_t directory_owner;
    bool refused_at_once;
  };
  const FifoCase cases[] = {{"in nobody's web directory", kNobody, false},
                            {"nobody's, in root's directory", 0, true}};
  ASSERT_TRUE(WriteText(Path("NODE1.LOG"), kLog));
  int round = 0;
  for (const FifoCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string web = Path("web" + std::to_string(round++));
    ASSERT_TRUE(MakeDirectory(web, c.directory_owner, 0755));
    const std::string fifo = web + "/callers.html";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    ASSERT_EQ(lchown(fifo.c_str(), kNobody, kNogroup), 0);
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    fcntl(reader, F_SETPIPE_SZ, 4096);
    const auto started = std::chrono::steady_clock::now();
    const Outcome run =
        Run("stamp-report", top_.path(),
            {"--month-first", "--format=html", "--stats", "--last=10",
             "--output=" + fifo, "NODE1.LOG"});
    const double took = std::chrono::duration<double>(
                            std::chrono::steady_clock::now() - started)
                            .count();
    char byte;
    const bool got_any = read(reader, &byte, 1) == 1;
    close(reader);
    EXPECT_EQ(run.signal, 0) << "still writing when ended by the alarm";
    EXPECT_EQ(run.exit_code, 4) << run.errors;
    EXPECT_LT(took, 20.0);
    if (c.refused_at_once) {
      EXPECT_FALSE(got_any);
      EXPECT_LT(took, 2.0);
    }
  }
}

// Case 7: another node holds the append lock for good. With SIGALRM
// blocked (a mask inherited through exec) the wait still ends at its
// deadline (on the copy whose clocks run ahead, a few seconds); and an
// alarm that the parent set ends the run on time, not after the wait.
TEST_F(OwnerRightsTest, TheLockWaitKeepsItsDeadlineAndTheParentsAlarm) {
  ASSERT_TRUE(test_support::WriteBoardIn(Path("node"),
                                         TestBoard({"A 1244"})));
  ASSERT_TRUE(WriteText(Path("node/activity.log"), ""));
  const int holder =
      open(Path("node/activity.log").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  struct flock all {};
  all.l_type = F_WRLCK;
  all.l_whence = SEEK_SET;
  ASSERT_EQ(fcntl(holder, F_OFD_SETLK, &all), 0);
  // The holder lets go when both runs are over, or after 15 s: a run
  // that hangs would wait for that.
  std::mutex done_lock;
  std::condition_variable done_changed;
  bool done = false;
  std::thread release([&] {
    std::unique_lock<std::mutex> hold(done_lock);
    done_changed.wait_for(hold, std::chrono::seconds(15), [&] { return done; });
    close(holder);
  });
  using Clock = std::chrono::steady_clock;

  Launch blocked;
  blocked.program = "stampin";
  blocked.variant = "fastclock";
  blocked.dir = Path("node");
  blocked.alarm_blocked = true;
  auto started = Clock::now();
  const Outcome waited = test_support::Run(blocked);
  const double wait_took =
      std::chrono::duration<double>(Clock::now() - started).count();
  EXPECT_EQ(waited.exit_code, 33) << waited.output << waited.errors;
  EXPECT_LT(wait_took, 12.0);

  Launch alarmed;
  alarmed.program = "stampin";
  alarmed.dir = Path("node");
  alarmed.alarm_seconds = 2;
  started = Clock::now();
  const Outcome ended = test_support::Run(alarmed);
  const double alarm_took =
      std::chrono::duration<double>(Clock::now() - started).count();
  {
    const std::lock_guard<std::mutex> hold(done_lock);
    done = true;
  }
  done_changed.notify_one();
  release.join();
  EXPECT_EQ(ended.signal, SIGALRM);
  EXPECT_LT(alarm_took, 8.0);
}

}  // namespace

// A pseudo-terminal's side for the run: its name and the test's end.
struct Terminal {
  int master = -1;
  std::string slave;
};

Terminal OpenTerminal() {
  Terminal terminal;
  terminal.master = posix_openpt(O_RDWR | O_NOCTTY);
  if (terminal.master < 0 || grantpt(terminal.master) != 0 ||
      unlockpt(terminal.master) != 0) {
    return terminal;
  }
  terminal.slave = ptsname(terminal.master);
  return terminal;
}

// stamp-report run with the terminal as its standard output and its
// controlling terminal; what the terminal was sent.
std::string ReportOnTerminal(const Terminal& terminal, const std::string& dir,
                             const std::vector<std::string>& arguments) {
  const std::string program = test_support::ProgramPath("stamp-report");
  const pid_t pid = fork();
  if (pid == 0) {
    setsid();
    const int slave = open(terminal.slave.c_str(), O_RDWR);  // controlling
    if (slave < 0 || dup2(slave, STDOUT_FILENO) < 0 || chdir(dir.c_str()) != 0) {
      _exit(126);
    }
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDERR_FILENO);
    close(terminal.master);
    std::vector<char*> argv = {const_cast<char*>(program.c_str())};
    for (const std::string& word : arguments) {
      argv.push_back(const_cast<char*>(word.c_str()));
    }
    argv.push_back(nullptr);
    alarm(30);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  std::string sent;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(terminal.master, buffer, sizeof buffer);
    if (n <= 0) break;  // EIO once the run has closed the terminal
    sent.append(buffer, static_cast<size_t>(n));
  }
  waitpid(pid, nullptr, 0);
  return sent;
}

// Case 8: a name's bytes that a terminal could take for controls. The
// report to a terminal named by --output (--charset=auto) is UTF-8 with
// no C1 control; the report's own lines on standard error and the
// DataPath that stampin shows on standard output carry no control byte.
TEST_F(OwnerRightsTest, NoControlOfANameReachesATerminal) {
  ASSERT_TRUE(WriteText(Path("NODE1.LOG"), kLog));
  for (const char* output : {"--output=/dev/stdout", "--output=/dev/tty"}) {
    SCOPED_TRACE(output);
    const Terminal terminal = OpenTerminal();
    ASSERT_GE(terminal.master, 0);
    const std::string sent = ReportOnTerminal(
        terminal, top_.path(), {"--month-first", output, "NODE1.LOG"});
    close(terminal.master);
    EXPECT_NE(sent.find("Sue Smith"), std::string::npos) << sent;
    EXPECT_TRUE(SafeForTerminal(sent)) << ::testing::PrintToString(sent);
  }

  // A log name with an escape sequence and a bell: missing, then with an
  // odd line in it.
  const std::string name = "ODD\x1b]0;owned\x07.LOG";
  const Outcome missing =
      Run("stamp-report", top_.path(), {"--month-first", name});
  EXPECT_EQ(missing.exit_code, 3) << missing.errors;
  ASSERT_TRUE(WriteText(Path(name), "not a line of an entry\r\n"));
  const Outcome odd = Run("stamp-report", top_.path(), {"--month-first", name});
  EXPECT_NE(odd.errors.find("skipped"), std::string::npos) << odd.errors;
  for (const Outcome* run : {&missing, &odd}) {
    EXPECT_EQ(run->errors.find_first_of("\x1b\x07"), std::string::npos)
        << ::testing::PrintToString(run->errors);
  }

  // A DataPath with a title sequence, and a caller number past the end of
  // USER.SL2: the read error shows the file's name on standard output.
  BoardSpec spec = TestBoard({"A 1244"});
  const std::string data = Path("DATA\x1b]0;owned\x07");
  spec.DataPath = data + "/";
  spec.CallerUserNumber = 9;
  ASSERT_TRUE(sampleboard::WriteBoard(Path("node"), data, spec));
  ASSERT_TRUE(WriteText(Path("node/syslog.dbf"), ""));
  const Outcome in = Run("stampin", Path("node"));
  EXPECT_NE(in.output.find("READ Error 100 on file"), std::string::npos)
      << in.output;
  EXPECT_EQ(in.output.find_first_of("\x1b\x07"), std::string::npos)
      << ::testing::PrintToString(in.output);
  EXPECT_EQ(in.errors.find_first_of("\x1b\x07"), std::string::npos)
      << ::testing::PrintToString(in.errors);
}

// Case 9: a log of 200,000 empty lines tells ten of them and then one
// line with the count of the rest, not a line for each.
TEST_F(OwnerRightsTest, OddLinesAreToldBoundedOnStandardError) {
  std::string lines;
  for (int i = 0; i < 200000; ++i) lines += "\r\n";
  ASSERT_TRUE(WriteText(Path("NODE1.LOG"), lines + kLog));
  const Outcome run =
      Run("stamp-report", top_.path(), {"--month-first", "NODE1.LOG"});
  EXPECT_EQ(run.exit_code, 0);
  size_t count = 0;
  for (char c : run.errors) count += c == '\n';
  EXPECT_EQ(count, 11u) << run.errors.substr(0, 400);
  EXPECT_NE(run.errors.find("NODE1.LOG: 199990 more odd lines skipped"),
            std::string::npos)
      << run.errors.substr(run.errors.size() > 300 ? run.errors.size() - 300
                                                   : 0);
  EXPECT_NE(run.output.find("Sue Smith"), std::string::npos);
}

// Case 10: whoever may open a board file may hold a shared lock on it
// that stops every node. The sample board's files, and the files the
// programs make, give other users no access at all: nobody opens none.
TEST_F(OwnerRightsTest, NoOtherUserMayOpenTheBoardsFiles) {
  Launch make;
  make.path = test_support::BinDir() + "/sampleboard/stamp-sample-board";
  make.dir = top_.path();
  make.arguments = {"--data-path=C:\\SLBBS\\DATA\\", "--nodes=2", Path("c")};
  const Outcome made = test_support::Run(make);
  ASSERT_EQ(made.exit_code, 0) << made.errors;
  const std::string node = Path("c/SLBBS/NODE1");
  const test_support::Environment env = {{"DOS_DRIVE_C", Path("c")},
                                         {"SLBBS", "C:\\SLBBS\\NODE1"}};
  const Outcome in = Run("stampin", node, {}, env);
  ASSERT_EQ(in.exit_code, 0) << in.output << in.errors;
  ASSERT_TRUE(FileExists(node + "/activity.log"));
  std::vector<std::string> files;
  for (const auto& entry : ReadTree(Path("c"))) {
    files.push_back(Path("c/" + entry.first));
  }
  ASSERT_GE(files.size(), 6u);
  for (const std::string& file : files) {
    EXPECT_FALSE(AsNobody([&file] {
      const int fd = open(file.c_str(), O_RDONLY);
      if (fd < 0) return false;
      struct flock shared {};
      shared.l_type = F_RDLCK;
      shared.l_whence = SEEK_SET;
      return fcntl(fd, F_OFD_SETLK, &shared) == 0;
    })) << "nobody holds a lock on " << file;
  }
}

// Case 11: too few descriptors for the walk's directories. Wherever the
// run runs out, the answer is DOS's 4 with its FILES= advice, and
// standard error names the real cause, never a missing directory.
TEST_F(OwnerRightsTest, TooFewDescriptorsAreSaidAsSuch) {
  BoardSpec spec = TestBoard({"A 1244"});
  spec.DataPath = "DATA\\SUB\\";
  ASSERT_TRUE(sampleboard::WriteBoard(Path("node"), Path("node/DATA/SUB"),
                                      spec));
  ASSERT_TRUE(WriteText(Path("node/syslog.dbf"), ""));
  int out_of_descriptors = 0;
  for (unsigned long limit = 3; limit <= 12; ++limit) {
    SCOPED_TRACE("descriptors: " + std::to_string(limit));
    Launch launch;
    launch.program = "stampin";
    launch.dir = Path("node");
    launch.open_files_limit = limit;
    launch.alarm_seconds = 30;
    const Outcome run = test_support::Run(launch);
    EXPECT_EQ(run.output.find("I/O Error Code = 3"), std::string::npos)
        << run.output << run.errors;
    EXPECT_EQ(run.errors.find("not a directory"), std::string::npos)
        << run.errors;
    if (run.output.find("I/O Error Code = 4") != std::string::npos) {
      ++out_of_descriptors;
      EXPECT_NE(run.output.find("Increase the FILES= statement"),
                std::string::npos);
      EXPECT_NE(run.errors.find("Too many open files"), std::string::npos)
          << run.errors;
    }
  }
  EXPECT_GT(out_of_descriptors, 0);
}

// What the guide promises for nodes of one group: root's directory of
// the nodes' group, mode 2770, files 0660 of that group; a node run as a
// user of the group (here nobody, in nogroup) works. Root, not in the
// group, is refused there and says which directory.
TEST_F(OwnerRightsTest, NodesOfOneGroupWorkAndRootOutsideItIsRefused) {
  const std::string node = Path("node");
  ASSERT_TRUE(test_support::WriteBoardIn(node, TestBoard({"A 1244"})));
  ASSERT_TRUE(test_support::GiveTree(node, 0, kNogroup));
  for (const auto& entry : ReadTree(node)) {
    ASSERT_EQ(chmod((node + "/" + entry.first).c_str(), 0660), 0);
  }
  ASSERT_EQ(chmod(node.c_str(), 02770), 0);
  TempDir programs(test_support::Where::kOnDisk);
  Launch launch;
  launch.program = "stampin";
  launch.dir = node;
  launch.as_other_user = true;
  launch.alarm_seconds = 30;
  std::string why;
  if (!test_support::CopyForOtherUser(test_support::ProgramPath("stampin"),
                                      programs.path(), &launch.path, &why)) {
    GTEST_SKIP() << why;
  }
  const Outcome member = test_support::Run(launch);
  EXPECT_EQ(member.exit_code, 0) << member.output << member.errors;
  EXPECT_EQ(member.errors, "");
  EXPECT_NE(ReadText(node + "/activity.log").find("Test User"),
            std::string::npos);

  const Outcome root = Run("stampin", node);
  EXPECT_NE(root.errors.find("may be written by its group (mode 2770)"),
            std::string::npos)
      << root.errors;
}

// The report started as root in a directory of root's writes its page
// into a web directory of another user as that user: the page is made
// and is that user's, and a link of that user's to a file of root's
// leads to a file the page may not replace.
TEST_F(OwnerRightsTest, TheReportAsRootWritesAsTheWebDirectorysOwner) {
  ASSERT_TRUE(WriteText(Path("NODE1.LOG"), kLog));
  ASSERT_TRUE(MakeDirectory(Path("web"), kNobody, 0755));
  const Outcome page = Run("stamp-report", top_.path(),
                           {"--month-first", "--format=html",
                            "--output=" + Path("web/callers.html"),
                            "NODE1.LOG"});
  EXPECT_EQ(page.exit_code, 0) << page.errors;
  struct stat info;
  ASSERT_EQ(stat(Path("web/callers.html").c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, kNobody);

  ASSERT_TRUE(MakeDirectory(Path("secret"), 0, 0700));
  ASSERT_TRUE(WriteText(Path("secret/root-only"), "keep"));
  const std::string link = Path("web/stats.html");
  const std::string target = Path("secret/root-only");
  ASSERT_TRUE(AsNobody(
      [&] { return symlink(target.c_str(), link.c_str()) == 0; }));
  const Outcome steered = Run(
      "stamp-report", top_.path(),
      {"--month-first", "--output=" + link, "NODE1.LOG"});
  EXPECT_EQ(steered.exit_code, 4) << steered.errors;
  EXPECT_EQ(ReadText(target), "keep");
}
