// What the fault injection and the fuzzing found, kept as plain cases:
// an append that cannot be made whole leaves no part of its line, and a
// tail that cannot be read whole is not appended behind.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "activitylog/activity_file.h"
#include "testing/fixtures/test_board.h"
#include "testing/doubles/fake_host.h"
#include "testing/fixtures/test_files.h"

namespace reliability {
namespace {

using test_support::HostCall;
using test_support::ReadText;
using test_support::TempDir;
using test_support::WriteText;

struct AppendCase {
  const char* name;
  std::string before;  // activity.log before the append
  std::string text;    // what the run appends
  HostCall kind;       // the call cut short...
  int nth;             // ...the nth of its kind...
  uint16_t bytes;      // ...to this many bytes
  int exit_code;
  std::string console;
  std::string after;
};

void PrintTo(const AppendCase& c, std::ostream* os) { *os << c.name; }

class CutShortAppendTest : public ::testing::TestWithParam<AppendCase> {
 protected:
  void SetUp() override { dir_.Enter(); }
  TempDir dir_;
};

TEST_P(CutShortAppendTest, LeavesTheLogWithoutAPartOfTheLine) {
  const AppendCase& c = GetParam();
  ASSERT_TRUE(WriteText(dir_.File("activity.log"), c.before));
  test_support::FakeHost host;
  host.ShortTransfer(c.kind, c.nth, c.bytes);
  const std::string text = c.text;
  EXPECT_EQ(host.RunUntilExit([&text] {
              activitylog::OpenActivityLogForAppend();
              activitylog::WriteActivityLog(text);
              activitylog::CloseActivityLog();
            }),
            c.exit_code);
  EXPECT_EQ(host.Console(), c.console);
  EXPECT_EQ(ReadText(dir_.File("activity.log")), c.after);
}

const std::string kLine = "  950614 1042\r\n";
const std::string kLong = std::string(200, 'L') + "\r\n";  // two buffers

INSTANTIATE_TEST_SUITE_P(
    Cases, CutShortAppendTest,
    ::testing::Values(
        // Write 1 is the cut at the Ctrl-Z, write 2 the line.
        AppendCase{"FullDiskAfterTheCtrlZCut", "old\r\n\x1a", kLine,
                   HostCall::kWrite, 2, 5, 101,
                   "Runtime error 101 at write activity.log.\r\n",
                   "old\r\n"},
        AppendCase{"FullDiskAtTheEnd", "old\r\n", kLine, HostCall::kWrite, 1,
                   5, 101, "Runtime error 101 at write activity.log.\r\n",
                   "old\r\n"},
        AppendCase{"FullDiskOnTheSecondBuffer", "old\r\n", kLong,
                   HostCall::kWrite, 2, 10, 101,
                   "Runtime error 101 at write activity.log.\r\n",
                   "old\r\n"},
        AppendCase{"DiskTakesNothing", "", kLine, HostCall::kWrite, 1, 0, 101,
                   "Runtime error 101 at write activity.log.\r\n", ""},
        // The tail read that would find the Ctrl-Z comes up short: the
        // line is not written behind a Ctrl-Z it could not see.
        AppendCase{"ShortTailRead", "old\r\n\x1a", kLine, HostCall::kRead, 1,
                   3, 100, "Runtime error 100 at read activity.log.\r\n",
                   "old\r\n\x1a"},
        AppendCase{"TailReadOfNothing", "old\r\n\x1a", kLine, HostCall::kRead,
                   1, 0, 100, "Runtime error 100 at read activity.log.\r\n",
                   "old\r\n\x1a"},
        AppendCase{"WholeAppendStillWorks", "old\r\n\x1a", kLine,
                   HostCall::kRead, 2, 0, -1, "", "old\r\n" + kLine}),
    [](const ::testing::TestParamInfo<AppendCase>& param_info) {
      return std::string(param_info.param.name);
    });

}  // namespace
}  // namespace reliability
