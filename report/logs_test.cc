// The logs read as streams: lines found wherever the reads cut them.
#include "report/logs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "report/report.h"
#include "testing/doubles/fake_host.h"
#include "testing/fixtures/test_files.h"

namespace report {
namespace {

struct Outcome {
  bool Read = false;
  std::vector<std::string> Lines;  // the last callers, then the statistics
  std::string Errors;
};

void Collect(void* context, LineStyle, std::string_view text) {
  static_cast<std::vector<std::string>*>(context)->emplace_back(text);
}

// The report of one log holding `text`; the first read gives at most
// `first_read` bytes (0: as many as asked).
Outcome ReportOf(const std::string& text, uint16_t first_read = 0) {
  test_support::FakeHost host;
  test_support::TempDir dir;
  dir.Enter();
  EXPECT_TRUE(test_support::WriteText("NODE1.LOG", text));
  if (first_read > 0) host.ShortTransfer(test_support::HostCall::kRead, 1,
                                         first_read);
  StartReport(kMaxLast, DateOrder::kMonthFirst);
  const LogName names[1] = {LogName("NODE1.LOG")};
  LogFailure failure;
  Outcome outcome;
  outcome.Read = OpenLogs(names, 1, &failure) &&
                 ReadLogs(DateOrder::kMonthFirst, "report", &failure);
  LayOutLastCallers(Collect, &outcome.Lines);
  LayOutStatistics(Collect, &outcome.Lines);
  outcome.Errors = host.Errors();
  return outcome;
}

// Three calls, each line ending in CR LF, and lines of each kind that
// are skipped: one too long (81 characters and CR LF), an odd one that
// just fits (79 and CR), a logoff line without its logon.
const std::string kMixed =
    "A 950614 0910 14 - Ann Smith\r\n"
    "  950614 0915\r\n" +
    std::string(81, 'x') + "\r\n" + std::string(79, 'y') + "\r\n" +
    "  950614 0920\r\n"
    " 950614 1000 7 - Bob\r\n"
    "  950614 1042\r\n"
    "B 950615 2350 14 - Cy\n";

TEST(Logs, ALineCutByAReadAnywhereReadsAsAWholeOne) {
  const Outcome whole = ReportOf(kMixed);
  ASSERT_TRUE(whole.Read);
  EXPECT_EQ(whole.Errors,
            "report: NODE1.LOG line 3: line too long, skipped\r\n"
            "report: NODE1.LOG line 4: not a line of an entry, skipped\r\n"
            "report: NODE1.LOG line 5: logoff line without its logon "
            "line, skipped\r\n");
  // Every place of the first cut, so that the block ends inside each
  // line, between CR and LF, and just before and after each line end.
  for (uint16_t cut = 1; cut < kMixed.size(); ++cut) {
    const Outcome split = ReportOf(kMixed, cut);
    EXPECT_TRUE(split.Read);
    EXPECT_EQ(split.Lines, whole.Lines) << "first read of " << cut;
    EXPECT_EQ(split.Errors, whole.Errors) << "first read of " << cut;
  }
}

TEST(Logs, TheCallsAndTheirOrderAsTheLogHoldsThem) {
  const Outcome whole = ReportOf(kMixed);
  ASSERT_GE(whole.Lines.size(), 6u);
  // Newest first: Cy's call is in progress (no logoff line at the end).
  EXPECT_EQ(whole.Lines[3].substr(0, 16), "      3    1  Cy");
  EXPECT_NE(whole.Lines[3].find("--:--"), std::string::npos);
  EXPECT_EQ(whole.Lines[4].substr(0, 17), "      2    1  Bob");
  EXPECT_NE(whole.Lines[4].find("10:42"), std::string::npos);
  EXPECT_EQ(whole.Lines[5].substr(0, 23), "      1    1  Ann Smith");
}

struct EndCase {
  const char* Name;
  std::string Text;
  size_t Calls;  // rows of the last callers
  std::string Errors;
};

TEST(Logs, AControlZEndsTheLogAndAnyLineEndsWithIt) {
  const std::string call = "A 950614 0910 14 - Ann\r\n  950614 0915\r\n";
  const std::vector<EndCase> cases = {
      {"Ctrl-Z after the last line", call + "\x1A" + call, 1, ""},
      {"Ctrl-Z inside a line ends it",
       call + "A 950614 1010 14 - Bo\x1A" + "b\r\n", 2, ""},
      {"Ctrl-Z first", "\x1A" + call, 0, ""},
      {"the last line without its line end",
       call + "A 950614 1010 14 - Bob", 2, ""},
      {"a blank line is skipped", call + "\r\n" + call, 2,
       "report: NODE1.LOG line 3: not a line of an entry, skipped\r\n"},
  };
  for (const EndCase& c : cases) {
    for (uint16_t cut = 0; cut < c.Text.size(); ++cut) {
      const Outcome outcome = ReportOf(c.Text, cut);
      EXPECT_TRUE(outcome.Read) << c.Name;
      // Title, heading and rule, then one row a call, then the statistics.
      size_t rows = 0;
      for (size_t i = 3; i < outcome.Lines.size(); ++i) {
        // A row: the call's number, then node 1.
        if (outcome.Lines[i].compare(7, 7, "    1  ") != 0) break;
        ++rows;
      }
      EXPECT_EQ(rows, c.Calls) << c.Name << ", first read of " << cut;
      EXPECT_EQ(outcome.Errors, c.Errors) << c.Name << ", cut " << cut;
    }
  }
}

}  // namespace
}  // namespace report
