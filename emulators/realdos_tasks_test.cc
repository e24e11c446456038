// Nodes of one board running at the same moment on one PC-MOS/386
// machine: each node a task of its own (ADDTASK), running STAMPIN.EXE and
// STAMPOUT.EXE one after the other, again and again, on the board's
// shared data files and one shared activity.log, with nothing between
// them but the kernel's own locks. Every run must end as the host
// build's run of the same node ends, every line must be whole and none
// lost, each node's lines in the order it wrote them, and the data files
// must be what the host build's runs leave.
#include <gtest/gtest.h>

#include <cctype>
#include <iostream>
#include <string>
#include <vector>

#include "emulators/dos_comparison.h"
#include "emulators/file_tree.h"
#include "emulators/realdos.h"
#include "sampleboard/sample_board.h"
#include "testing/fixtures/test_files.h"

namespace {

using dos_comparison::DosCase;
using test_support::TempDir;

// Three nodes of 30 calls each: 180 runs, 180 lines, in some 20 s.
constexpr int kNodes = 3;
constexpr int kCallsPerNode = 30;
// The shared log, as file_tree names it.
constexpr char kLog[] = "DATA/ACTIVITY.LOG";

// The board: its data in C:\DATA\, which is also every node's current
// directory (with the shared activity.log), and each node's CONFIG.SL2
// in C:\NODEn\, which SLBBS names. Each node's caller is a user of its
// own, who called on a day of his own, so that each line tells its node.
// The system log's length disagrees with its count: every run takes its
// header lock.
bool MakeBoard(const std::string& root) {
  sampleboard::BoardSpec spec;
  spec.NodeCount = kNodes;
  spec.DataPath = "C:\\DATA\\";
  for (int n = 1; n <= kNodes; ++n) {
    spec.Users.push_back({"Node " + std::to_string(n) + " Caller", 95, 6,
                          static_cast<uint8_t>(10 + n), 9,
                          static_cast<uint8_t>(n)});
  }
  spec.SysLogRecords = {sampleboard::MakeSysLogRecord(
      {' ', "SLBBS", "Node 1 Caller", "1", "19950611", "09:01", 'O',
       "A 1244"})};
  const std::string data = root + "/DATA";
  for (int n = 1; n <= kNodes; ++n) {
    spec.NodeNumber = static_cast<int16_t>(n);
    spec.CallerUserNumber = n;
    if (!sampleboard::WriteBoard(root + "/NODE" + std::to_string(n), data,
                                 spec)) {
      return false;
    }
  }
  return test_support::WriteText(
      data + "/SYSLOG.DBF",
      test_support::ReadText(data + "/SYSLOG.DBF") + "x");
}

DosCase NodeCase(int n) {
  DosCase c{"", MakeBoard};
  c.layout.current = "C:\\DATA\\";
  c.layout.environment = {{"SLBBS", "C:\\NODE" + std::to_string(n) + "\\"}};
  return c;
}

std::vector<std::string> Lines(const std::string& log) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < log.size()) {
    const size_t end = log.find("\r\n", at);
    if (end == std::string::npos) {
      lines.push_back(log.substr(at));  // an unfinished line
      break;
    }
    lines.push_back(log.substr(at, end + 2 - at));
    at = end + 2;
  }
  return lines;
}

// stampout's line as the host's run of the same node wrote it, but for
// the time of day (its four digits).
bool SameStampOutLine(const std::string& line, const std::string& host) {
  if (line.size() != host.size() || host.size() != 15) return false;
  for (size_t i = 0; i < line.size(); ++i) {
    const bool time = i >= 9 && i < 13;
    if (time ? !std::isdigit(static_cast<unsigned char>(line[i]))
             : line[i] != host[i]) {
      return false;
    }
  }
  return true;
}

TEST(RealDosTasksTest, NodesOfOneMachineLoseNoLine) {
  const std::string missing = realdos::Missing(true);
  if (!missing.empty()) GTEST_SKIP() << missing;
  ASSERT_TRUE(realdos::IsPcMos()) << "only PC-MOS runs tasks side by side";

  // The host build: each node's stampin and stampout once, on a board of
  // its own, for the lines and the console of each node.
  std::vector<dos_comparison::Runs> host(kNodes);
  std::vector<std::string> stampin_line(kNodes);
  std::vector<std::string> stampout_line(kNodes);
  TempDir host_root;
  ASSERT_TRUE(MakeBoard(host_root.path()));
  std::string host_log;
  for (int n = 0; n < kNodes; ++n) {
    const size_t before = host_log.size();
    host[n] = dos_comparison::RunOnHost(NodeCase(n + 1), host_root.path());
    ASSERT_TRUE(file_tree::Find(host[n].tree, kLog, &host_log));
    const std::vector<std::string> added = Lines(host_log.substr(before));
    ASSERT_EQ(added.size(), 2u);
    stampin_line[n] = added[0];
    stampout_line[n] = added[1];
    for (const test_support::Outcome& program : host[n].programs) {
      ASSERT_EQ(program.exit_code, 0) << program.output;
    }
  }
  file_tree::Tree host_data = host[kNodes - 1].tree;
  host_data.erase(kLog);

  TempDir root;
  ASSERT_TRUE(MakeBoard(root.path()));
  dosbox_session::Session session;
  session.drives = {{'C', root.path()},
                    {'X', dos_comparison::DosDir(), true}};
  session.timeout_seconds = 150;
  realdos::Options options;
  for (int n = 1; n <= kNodes; ++n) {
    dosbox_session::Session node;
    node.current_dir = "C:\\DATA\\";
    node.environment = {{"SLBBS", "C:\\NODE" + std::to_string(n) + "\\"}};
    for (int call = 0; call < kCallsPerNode; ++call) {
      node.commands.push_back("X:\\STAMPIN.EXE");
      node.commands.push_back("X:\\STAMPOUT.EXE");
    }
    options.tasks.push_back(node);
  }
  const realdos::Result dos = realdos::Run(session, options);
  ASSERT_TRUE(dos.session.ok) << dos.session.error;
  ASSERT_EQ(dos.tasks.size(), static_cast<size_t>(kNodes));

  // Each run ended as the host's run of its node.
  for (int n = 0; n < kNodes; ++n) {
    ASSERT_EQ(dos.tasks[n].size(), 2u * kCallsPerNode);
    for (size_t i = 0; i < dos.tasks[n].size(); ++i) {
      const test_support::Outcome& want = host[n].programs[i % 2];
      EXPECT_EQ(dos.tasks[n][i].output, want.output)
          << "node " << n + 1 << ", run " << i + 1;
      EXPECT_EQ(dos.tasks[n][i].exit_code, want.exit_code)
          << "node " << n + 1 << ", run " << i + 1;
    }
  }

  // Every line whole and some node's; each node's lines alternate, its
  // stampin's first, as many as it made.
  file_tree::Tree after = file_tree::Read(root.path());
  std::string log;
  ASSERT_TRUE(file_tree::Find(after, kLog, &log));
  const std::vector<std::string> lines = Lines(log);
  std::vector<int> made(kNodes, 0);
  int switches = 0;
  int last_node = -1;
  for (const std::string& line : lines) {
    int node = -1;
    bool stampin = false;
    for (int n = 0; n < kNodes && node < 0; ++n) {
      if (line == stampin_line[n]) {
        node = n;
        stampin = true;
      } else if (SameStampOutLine(line, stampout_line[n])) {
        node = n;
      }
    }
    if (node < 0) {
      ADD_FAILURE() << "not a whole line of a node: \"" << line << "\"";
      continue;
    }
    EXPECT_EQ(stampin, made[node] % 2 == 0)
        << "node " << node + 1 << "'s line " << made[node] + 1 << ": "
        << line;
    ++made[node];
    if (last_node >= 0 && node != last_node) ++switches;
    last_node = node;
  }
  for (int n = 0; n < kNodes; ++n) {
    EXPECT_EQ(made[n], 2 * kCallsPerNode) << "node " << n + 1;
  }
  // The nodes ran at the same moment: their lines interleave.
  EXPECT_GT(switches, kNodes) << "the tasks ran one after the other";

  // The board's files as the host build's runs leave them.
  after.erase(kLog);
  EXPECT_EQ(file_tree::Differences(host_data, after), "");
  std::cout << kNodes << " tasks, " << 2 * kCallsPerNode
            << " runs each: " << lines.size() << " lines, "
            << switches << " changes of node between lines, in "
            << dos.session.seconds << " s\n";
}

}  // namespace
