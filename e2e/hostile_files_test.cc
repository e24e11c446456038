// The built programs against odd and hostile files and limits: special
// files and links where a board file or activity.log should be, files
// the 32-bit positions cannot reach, a node file of 32,768 records or
// more, a record number that wraps, names that would forge a line, a
// file-size limit, and a run killed while it makes the system log.
#include <errno.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "testing/fixtures/test_board.h"
#include "testing/runners/host_run.h"
#include "testing/fixtures/test_files.h"
#include "sampleboard/sample_board.h"

namespace {

using test_support::kBannerText;
using test_support::kNoBoardText;
using test_support::kStampInDoneText;
using test_support::kStampOutDoneText;
using test_support::TestBoard;
using test_support::WriteBoardIn;
using test_support::Launch;
using test_support::Outcome;
using sampleboard::BoardSpec;
using test_support::ByteAt;
using test_support::FileSize;
using test_support::MakeSparse;
using test_support::ReadText;
using test_support::TempDir;
using test_support::WriteText;

constexpr uid_t kNobody = 65534;
constexpr uint64_t kFourGiB = 0x100000000ULL;

const char kInLine[] = "A 950614 0905 14 - Test User\r\n";
const char kRefusedLog[] = "Runtime error 5 at open activity.log.\r\n";

// What a name of the board's directory is, as lstat sees it: a write,
// a cut or a new file in its place all change it.
struct Fingerprint {
  bool exists = false;
  ino_t inode = 0;
  off_t size = 0;
  long long modified = 0;  // nanoseconds
  bool operator==(const Fingerprint& other) const {
    return exists == other.exists && inode == other.inode &&
           size == other.size && modified == other.modified;
  }
};

Fingerprint FingerprintOf(const std::string& path) {
  Fingerprint print;
  struct stat info;
  if (lstat(path.c_str(), &info) != 0) return print;
  print.exists = true;
  print.inode = info.st_ino;
  print.size = info.st_size;
  print.modified = info.st_mtim.tv_sec * 1000000000LL + info.st_mtim.tv_nsec;
  return print;
}

// Every name in dir (not below it) and what it is.
std::map<std::string, Fingerprint> Listing(const std::string& dir) {
  std::map<std::string, Fingerprint> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    names[entry.path().filename().string()] =
        FingerprintOf(entry.path().string());
  }
  return names;
}

// The names whose fingerprints differ, but the ones a run may change.
std::string Changed(const std::map<std::string, Fingerprint>& before,
                    const std::map<std::string, Fingerprint>& after,
                    const std::vector<std::string>& may_change) {
  std::string names;
  auto allowed = [&may_change](const std::string& name) {
    for (const std::string& m : may_change) {
      if (m == name) return true;
    }
    return false;
  };
  for (const auto& [name, print] : after) {
    if (allowed(name)) continue;
    auto old = before.find(name);
    if (old == before.end() || !(old->second == print)) names += name + " ";
  }
  for (const auto& entry : before) {
    if (after.count(entry.first) == 0 && !allowed(entry.first)) {
      names += entry.first + "(gone) ";
    }
  }
  return names;
}

bool Fifo(const std::string& path) { return mkfifo(path.c_str(), 0666) == 0; }

bool Socket(const std::string& path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  if (fd < 0) return false;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return false;
  path.copy(address.sun_path, path.size());
  const bool bound =
      bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);  // the name stays, with no one listening
  return bound;
}

// A symbolic link at `link` to `target`, owned by `owner`.
bool LinkOf(const std::string& target, const std::string& link,
            uid_t owner) {
  return symlink(target.c_str(), link.c_str()) == 0 &&
         lchown(link.c_str(), owner, static_cast<gid_t>(-1)) == 0;
}

// The file replaced by something else that `make` puts at the path.
std::function<bool(const std::string&)> Replace(
    std::string name, std::function<bool(const std::string&)> make) {
  return [name, make](const std::string& dir) {
    const std::string path = dir + "/" + name;
    return std::remove(path.c_str()) == 0 && make(path);
  };
}

struct HostileCase {
  const char* name;
  std::function<void(BoardSpec&)> change;      // of the test board
  std::function<bool(const std::string&)> make;  // then done in its dir
  const char* program;
  int exit_code;
  std::string output;
  // A text that standard error holds ("" when it stays empty).
  std::string diagnostic;
  // The names of the run's directory that may change; every other one
  // stays exactly as it was (contents, size, inode).
  std::vector<std::string> may_change;
  // What activity.log holds afterwards, when it is a file of the
  // directory that the case looks at.
  const char* log = nullptr;
  unsigned long file_size_limit = 0;
};

void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

void NoChange(BoardSpec&) {}
bool Nothing(const std::string&) { return true; }

const std::string kBanner = kBannerText;
const std::string kInDone = kBanner + kStampInDoneText;
const std::string kOutDone = kBanner + kStampOutDoneText;

std::vector<HostileCase> Cases() {
  std::vector<HostileCase> cases = {
      // Special files where activity.log is: refused at once, nothing
      // waits, nothing is written anywhere.
      {"FifoAsActivityLog", NoChange, Replace("activity.log", Fifo),
       "stampin", 5, kBanner + kRefusedLog, "is not a regular file", {}},
      {"FifoAsActivityLogForStampout", NoChange,
       Replace("activity.log", Fifo), "stampout", 5, kBanner + kRefusedLog,
       "is not a regular file", {}},
      {"SocketAsActivityLog", NoChange, Replace("activity.log", Socket),
       "stampin", 5, kBanner + kRefusedLog, "is not a regular file", {}},
      {"ActivityLogLinkedToDevNull", NoChange,
       Replace("activity.log",
               [](const std::string& p) {
                 return LinkOf("/dev/null", p, geteuid());
               }),
       "stampin", 5, kBanner + kRefusedLog, "is not a regular file", {}},
      {"ActivityLogLinkedToDevZero", NoChange,
       Replace("activity.log",
               [](const std::string& p) {
                 return LinkOf("/dev/zero", p, geteuid());
               }),
       "stampout", 5, kBanner + kRefusedLog, "is not a regular file", {}},
      // Another user's link in this user's directory is not followed.
      {"ActivityLogLinkOfAnotherUser", NoChange,
       [](const std::string& d) {
         return std::remove((d + "/activity.log").c_str()) == 0 &&
                WriteText(d + "/target.txt", "keep\x1A") &&
                LinkOf("target.txt", d + "/activity.log", kNobody);
       },
       "stampin", 5, kBanner + kRefusedLog,
       "belongs to user 65534, not to user 0 that this program runs as, "
       "nor to root, so it is not followed",
       {}},
      // A board of another user, run by root: root acts as the board's
      // owner, so that user's link to a file of root's, or second name
      // for one, leads to a file the run may not open.
      {"NodeFileLinkOfTheDirectoryOwner", NoChange,
       [](const std::string& d) {
         return test_support::GiveTree(d, kNobody, kNobody) &&
                std::remove((d + "/NODES.SL2").c_str()) == 0 &&
                WriteText(d + "/root-only", "keep") &&
                chmod((d + "/root-only").c_str(), 0600) == 0 &&
                LinkOf("root-only", d + "/NODES.SL2", kNobody);
       },
       "stampin", 0, kNoBoardText,
       "root-only: Permission denied (for reading and writing, as user "
       "65534)",
       {}},
      {"ActivityLogHardLinkInTheDirectoryOwnersBoard", NoChange,
       [](const std::string& d) {
         return test_support::GiveTree(d, kNobody, kNobody) &&
                std::remove((d + "/activity.log").c_str()) == 0 &&
                WriteText(d + "/root-only", "keep") &&
                chmod((d + "/root-only").c_str(), 0600) == 0 &&
                link((d + "/root-only").c_str(),
                     (d + "/activity.log").c_str()) == 0;
       },
       "stampin", 5, kBanner + kRefusedLog,
       "activity.log: Permission denied", {}},
      // A directory that every user may write holds no board file, sticky
      // or not.
      {"NodeFileHardLinkInADirectoryAnyoneMayWrite", NoChange,
       [](const std::string& d) {
         return chmod(d.c_str(), 01777) == 0 &&
                std::remove((d + "/NODES.SL2").c_str()) == 0 &&
                WriteText(d + "/root-only", "keep") &&
                link((d + "/root-only").c_str(),
                     (d + "/NODES.SL2").c_str()) == 0;
       },
       "stampout", 0, kNoBoardText,
       "may be written by every user (mode 1777), not only by user 0", {}},
      // The sysop's own link to a log elsewhere is followed.
      {"ActivityLogLinkOfTheSysop", NoChange,
       [](const std::string& d) {
         return std::remove((d + "/activity.log").c_str()) == 0 &&
                WriteText(d + "/shared.log", "old\r\n") &&
                LinkOf("shared.log", d + "/activity.log", geteuid());
       },
       "stampin", 0, kInDone, "", {"shared.log"}},
      // Special files where a board file is: refused as a file that
      // cannot be opened, with the message the programs give for it.
      {"FifoAsNodeFile", NoChange, Replace("NODES.SL2", Fifo), "stampin", 0,
       kNoBoardText, "NODES.SL2", {}},
      {"FifoAsConfig", NoChange, Replace("CONFIG.SL2", Fifo), "stampout", 0,
       kNoBoardText, "CONFIG.SL2", {}},
      {"FifoAsUserFile", NoChange, Replace("USER.SL2", Fifo), "stampin", 0,
       kInDone + "I/O Error Code = 5\r\n", "is not a regular file",
       {"activity.log"}, "A ------ 0000 14 - \r\n"},
      {"FifoAsAliasFile", NoChange, Replace("ALIAS.SL2", Fifo), "stampin", 0,
       kInDone, "is not a regular file", {"activity.log"}, kInLine},
      {"FifoAsSysLog", NoChange, Replace("SYSLOG.DBF", Fifo), "stampin", 0,
       kInDone, "is not a regular file", {"activity.log"},
       " 950614 0905 14 - Test User\r\n"},
      // Files that the 32-bit positions cannot reach (sparse).
      {"ActivityLogOf5GiB", NoChange,
       [](const std::string& d) {
         return MakeSparse(d + "/activity.log", 5 * (kFourGiB / 4),
                           {{5 * (kFourGiB / 4) - 1, '\n'}});
       },
       "stampin", 5, kBanner + kRefusedLog, "4 GiB or more", {}},
      {"NodeFileOf4GiB", NoChange,
       [](const std::string& d) {
         return MakeSparse(d + "/NODES.SL2", kFourGiB);
       },
       "stampin", 0, kNoBoardText, "4 GiB or more", {}},
      {"UserFileOf4GiB", NoChange,
       [](const std::string& d) {
         return MakeSparse(d + "/USER.SL2", kFourGiB + 12);
       },
       "stampout", 0, kOutDone + "I/O Error Code = 5\r\n", "4 GiB or more",
       {"activity.log"}},
      // A node file of 32,768 records or more is left as it is.
      {"NodeFileOf32768Records", NoChange,
       [](const std::string& d) {
         return MakeSparse(d + "/NODES.SL2", 32768 * 128, {{129, 0x5A}});
       },
       "stampin", 0, kInDone, "", {"activity.log"}, kInLine},
      {"NodeFileOf65536Records", NoChange,
       [](const std::string& d) {
         return MakeSparse(d + "/NODES.SL2", 65536 * 128, {{129, 0x5A}});
       },
       "stampout", 0, kOutDone, "", {"activity.log"}},
      // Names and notes that would forge or cut a line.
      {"NameWithLineEndAndCtrlZ",
       [](BoardSpec& s) {
         s.Users[0].Name = std::string("Eve\r\n\x1A\x1b[2J\0!", 12);
       },
       Nothing, "stampin", 0, kInDone, "", {"activity.log"},
       "A 950614 0905 14 - Eve????[2J?!\r\n"},
      {"NoteWithControls",
       [](BoardSpec& s) {
         s.SysLogRecords = {test_support::LogonRecord(
             "Test User", "\x1b 12\r\x7f")};
       },
       Nothing, "stampin", 0, kInDone, "", {"activity.log"},
       "? 950614 0905 ?? - Test User\r\n"},
      // A limit on the size of files the run may write: the line that
      // does not fit is taken back whole, as on a full disk.
      {"FileSizeLimit", NoChange,
       [](const std::string& d) {
         return WriteText(d + "/activity.log", std::string(100, 'x'));
       },
       "stampin", 101, kBanner + "Runtime error 101 at write activity.log.\r\n",
       "activity.log", {"activity.log"}, nullptr, 110},
  };
  return cases;
}

class HostileFilesTest : public ::testing::TestWithParam<HostileCase> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(test_support::FileExists(test_support::ProgramPath("stampin")))
        << "STAMP_BIN_DIR must name the build directory";
    if (geteuid() != 0) GTEST_SKIP() << "links of another user need root";
  }
};

TEST_P(HostileFilesTest, RefusedOrHeldWithoutHarm) {
  const HostileCase& c = GetParam();
  TempDir dir;
  BoardSpec spec = TestBoard({"A 1244"});
  c.change(spec);
  ASSERT_TRUE(WriteBoardIn(dir.path(), spec));
  ASSERT_TRUE(WriteText(dir.File("activity.log"), ""));
  ASSERT_TRUE(c.make(dir.path()));
  const auto before = Listing(dir.path());
  Launch launch;
  launch.program = c.program;
  launch.dir = dir.path();
  launch.file_size_limit = c.file_size_limit;
  launch.alarm_seconds = 20;
  const Outcome outcome = test_support::Run(launch);
  EXPECT_EQ(outcome.signal, 0);
  EXPECT_EQ(outcome.exit_code, c.exit_code);
  EXPECT_EQ(outcome.output, c.output);
  if (c.diagnostic.empty()) {
    EXPECT_EQ(outcome.errors, "");
  } else {
    EXPECT_NE(outcome.errors.find(c.diagnostic), std::string::npos)
        << outcome.errors;
  }
  EXPECT_EQ(Changed(before, Listing(dir.path()), c.may_change), "");
  if (c.log != nullptr) {
    EXPECT_EQ(ReadText(dir.File("activity.log")), c.log);
  }
}

class HostileRunsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(test_support::FileExists(test_support::ProgramPath("stampin")))
        << "STAMP_BIN_DIR must name the build directory";
    ASSERT_TRUE(WriteBoardIn(dir_.path(), TestBoard({"A 1244"})));
  }
  Outcome Run(const char* program, unsigned long file_size_limit = 0) {
    Launch launch;
    launch.program = program;
    launch.dir = dir_.path();
    launch.file_size_limit = file_size_limit;
    launch.alarm_seconds = 20;
    return test_support::Run(launch);
  }
  std::string Log() const { return ReadText(dir_.File("activity.log")); }

  TempDir dir_;
};

// The sysop's own link to a log kept elsewhere: the line goes there,
// through links of root's and of the user the node runs as. A board of
// nobody's, run by nobody as its owner, follows nobody's links; so does
// root, which acts as the board's owner.
TEST_F(HostileRunsTest, LinksOfTheNodesOwnUserAreFollowedOthersAreNot) {
  if (geteuid() != 0) GTEST_SKIP() << "links of another user need root";
  ASSERT_TRUE(test_support::MakeDir(dir_.File("shared")));
  ASSERT_TRUE(WriteText(dir_.File("shared/activity.log"), "old\r\n"));
  ASSERT_TRUE(LinkOf("activity.log", dir_.File("shared/link"), geteuid()));
  ASSERT_TRUE(LinkOf("shared/link", dir_.File("activity.log"), geteuid()));
  const Outcome in = Run("stampin");
  EXPECT_EQ(in.exit_code, 0) << in.output << in.errors;
  EXPECT_EQ(in.output, kInDone);
  EXPECT_EQ(ReadText(dir_.File("shared/activity.log")),
            std::string("old\r\n") + kInLine);

  // The same board given to nobody, links and all.
  TempDir programs(test_support::Where::kOnDisk);
  std::string copy;
  std::string why;
  if (!test_support::CopyForOtherUser(test_support::ProgramPath("stampin"),
                                      programs.path(), &copy, &why)) {
    GTEST_SKIP() << why;
  }
  ASSERT_EQ(chmod(dir_.path().c_str(), 0755), 0);
  for (const char* name :
       {"", "/shared", "/shared/activity.log", "/shared/link",
        "/activity.log", "/CONFIG.SL2", "/NODES.SL2", "/USER.SL2",
        "/ALIAS.SL2", "/SYSLOG.DBF"}) {
    ASSERT_EQ(lchown((dir_.path() + name).c_str(), kNobody, kNobody), 0)
        << name;
  }
  Launch launch;
  launch.program = "stampin";
  launch.path = copy;
  launch.dir = dir_.path();
  launch.alarm_seconds = 20;
  launch.as_other_user = true;
  const Outcome owner = test_support::Run(launch);
  EXPECT_EQ(owner.exit_code, 0) << owner.output << owner.errors;
  EXPECT_EQ(owner.output, kInDone);
  EXPECT_EQ(ReadText(dir_.File("shared/activity.log")),
            std::string("old\r\n") + kInLine + kInLine);

  // Root acts as the board's owner, so nobody's links are followed as
  // nobody's own run follows them, with nobody's rights.
  const Outcome root = Run("stampin");
  EXPECT_EQ(root.exit_code, 0) << root.output << root.errors;
  EXPECT_EQ(root.output, kInDone);
  EXPECT_EQ(root.errors, "");
  EXPECT_EQ(ReadText(dir_.File("shared/activity.log")),
            std::string("old\r\n") + kInLine + kInLine + kInLine);
}

// Under a file-size limit the first write stores part of the line and
// the next one fails: the part is cut away again, the run ends with 101,
// and the next run's line starts on a line of its own.
TEST_F(HostileRunsTest, AFileSizeLimitLeavesNoBrokenLine) {
  ASSERT_TRUE(WriteText(dir_.File("activity.log"), "old\r\n"));
  const Outcome in = Run("stampin", 20);
  EXPECT_EQ(in.signal, 0);
  EXPECT_EQ(in.exit_code, 101);
  EXPECT_EQ(Log(), "old\r\n");
  const Outcome out = Run("stampout");
  EXPECT_EQ(out.exit_code, 0);
  EXPECT_EQ(Log().substr(0, 14), "old\r\n  950614 ");
}

// A caller number whose record position passes 4 GiB (2^24 records of
// 256 bytes) reads nothing nearer the start: the run ends exactly as for
// a record beyond the end of USER.SL2.
TEST_F(HostileRunsTest, ARecordPositionPast4GiBIsAMissingRecord) {
  BoardSpec spec = TestBoard({"A 1244"});
  spec.CallerUserNumber = 16777217;
  ASSERT_TRUE(WriteBoardIn(dir_.path(), spec));
  const Outcome wrapped = Run("stampin");
  // One past the last record.
  spec.CallerUserNumber = static_cast<int32_t>(spec.Users.size()) + 1;
  ASSERT_TRUE(WriteBoardIn(dir_.path(), spec));
  const Outcome missing = Run("stampin");
  EXPECT_EQ(wrapped.exit_code, 2);
  EXPECT_EQ(wrapped.output, missing.output);
  EXPECT_EQ(wrapped.output.substr(0, kBanner.size() + 33),
            kBanner + "READ Error 100 on file USER.SL2\r\n");
  EXPECT_EQ(Log(), "");
}

// A DataPath that holds an escape sequence reaches standard error with
// its bytes shown, not sent to the terminal.
TEST_F(HostileRunsTest, DiagnosticsShowControlBytesEscaped) {
  BoardSpec spec = TestBoard({"A 1244"});
  spec.DataPath = "DATA\x1b[2J\\";
  ASSERT_TRUE(WriteBoardIn(dir_.path(), spec));
  ASSERT_EQ(std::remove(dir_.File("NODES.SL2").c_str()), 0);
  const Outcome in = Run("stampin");
  EXPECT_EQ(in.output, kNoBoardText);
  EXPECT_EQ(in.errors.find('\x1b'), std::string::npos) << in.errors;
  EXPECT_NE(in.errors.find("DATA\\x1b[2J\\NODES.SL2"), std::string::npos)
      << in.errors;
}

// A run killed at the moment its new SYSLOG.DBF would get its name
// leaves nothing in the data directory: until then the file has none.
// The next run makes the log.
TEST_F(HostileRunsTest, ARunKilledWhileMakingTheSysLogLeavesNoFile) {
  BoardSpec spec = TestBoard({});
  spec.DataPath = "DATA/";
  spec.WriteSysLog = false;
  ASSERT_TRUE(sampleboard::WriteBoard(dir_.path(), dir_.File("DATA"), spec));
  ASSERT_EQ(std::remove(dir_.File("SYSLOG.DBF").c_str()), 0);
  ASSERT_TRUE(WriteText(dir_.File("syslog.dbf"), ""));
  const auto before = Listing(dir_.File("DATA"));
  for (const char* program : {"stampin", "stampout"}) {
    SCOPED_TRACE(program);
    Launch launch;
    launch.program = program;
    launch.dir = dir_.path();
    launch.variant = "killnaming";
    launch.env = {{"KILL_BEFORE_NAMING", "1"}};
    const Outcome killed = test_support::Run(launch);
    EXPECT_EQ(killed.signal, SIGKILL);
    EXPECT_EQ(Changed(before, Listing(dir_.File("DATA")), {}), "");
  }
  const Outcome in = Run("stampin");
  EXPECT_EQ(in.exit_code, 0) << in.output << in.errors;
  EXPECT_EQ(test_support::ReadBytes(dir_.File("DATA/SYSLOG.DBF")),
            sampleboard::SysLogFileBytes({}));
}

// Where the file system has neither unnamed files, nor hard links, nor
// the rename that never replaces, a new SYSLOG.DBF is named by a look and
// a rename, and another node's rename may give the name to its own file
// while a node opens it. Many nodes making the log at once: each opens
// the log that holds the name and scans it, none skips its scan.
TEST_F(HostileRunsTest, NodesMakingTheSysLogAtOnceEachScanIt) {
  constexpr int kNodes = 40;
  constexpr int kRounds = 10;
  BoardSpec spec = TestBoard({});
  spec.DataPath = "DATA/";
  spec.WriteSysLog = false;
  ASSERT_TRUE(sampleboard::WriteBoard(dir_.path(), dir_.File("DATA"), spec));
  ASSERT_EQ(std::remove(dir_.File("SYSLOG.DBF").c_str()), 0);
  ASSERT_TRUE(WriteText(dir_.File("syslog.dbf"), ""));
  for (int round = 0; round < kRounds; ++round) {
    std::remove(dir_.File("DATA/SYSLOG.DBF").c_str());
    std::vector<test_support::Child> children;
    for (int node = 0; node < kNodes; ++node) {
      Launch launch;
      launch.program = "stampin";
      launch.dir = dir_.path();
      launch.variant = "lastresort";
      launch.env = {{"NAMING_PAUSE_US", "2000"}};
      launch.alarm_seconds = 60;
      children.push_back(test_support::Start(launch));
      ASSERT_GT(children.back().pid, 0);
    }
    int skipped = 0;
    for (const test_support::Child& child : children) {
      const Outcome run = test_support::Finish(child);
      EXPECT_EQ(run.exit_code, 0) << run.output << run.errors;
      if (run.errors.find("SYSLOG.DBF") != std::string::npos) {
        ++skipped;
        ADD_FAILURE() << "round " << round << ": " << run.errors;
      }
    }
    ASSERT_EQ(skipped, 0);
    ASSERT_EQ(test_support::ReadBytes(dir_.File("DATA/SYSLOG.DBF")),
              sampleboard::SysLogFileBytes({}));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Files, HostileFilesTest, ::testing::ValuesIn(Cases()),
    [](const ::testing::TestParamInfo<HostileCase>& param) {
      return std::string(param.param.name);
    });

}  // namespace
