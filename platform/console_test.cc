/*
 * Checks the console's attributes, line ends, Ctrl-Break handling and failed writes against a fake
 * host that records what reaches it. The fixture calls InitConsole for every test, since the
 * console keeps its attributes in variables that outlive a test. Code that may end the program
 * runs inside RunUntilExit, which answers the exit code, or -1 when the body simply returns. An
 * exit handler that prints a line shows what still gets out while the program is ending.
 */
#include "platform/console.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/doubles/fake_host.h"
#include "testing/fixtures/test_cases.h"
#include "platform/process.h"

namespace platform {

using test_support::FakeHost;
using test_support::HostCall;

namespace {

using test_support::CaseName;

// Prints through the ordinary console path, so its line meets the same break check and the same
// failures as any other output.
void HandlerSayingBye() { ConsoleWriteLine("bye"); }

class ConsoleTest : public ::testing::Test {
 protected:
  // The member fake_ is constructed before this body runs, so InitConsole already talks to the
  // fake.
  ConsoleTest() { InitConsole(); }
  FakeHost fake_;
};

TEST_F(ConsoleTest, InitTakesStartupAttributeAndEnablesBreak) {
  fake_.SetStartupAttribute(0x1E);
  // The fixture's own call came before the attribute was changed, so a second one is needed to
  // pick up 0x1E.
  InitConsole();
  EXPECT_EQ(NormalTextAttribute(), 0x1E);
  EXPECT_EQ(CurrentTextAttribute(), 0x1E);
  EXPECT_TRUE(fake_.BreakCheckEnabled());
}

TEST_F(ConsoleTest, SetTextAttributeReachesHost) {
  SetTextAttribute(0x4F);
  SetTextAttribute(NormalTextAttribute());
  EXPECT_EQ(fake_.AttributesSet(), (std::vector<uint8_t>{0x4F, 0x07}));
  EXPECT_EQ(CurrentTextAttribute(), 0x07);
}

// The expected value is (before & 0x70) | (colour & 0x0F): 0x9E with colour 4 gives 0x10 | 0x04 =
// 0x14.
struct ColourCase {
  uint8_t before;
  uint8_t colour;
  uint8_t after;
};

class ForegroundTest : public ConsoleTest,
                       public ::testing::WithParamInterface<ColourCase> {};

TEST_P(ForegroundTest, KeepsBackgroundClearsBlink) {
  const ColourCase& c = GetParam();
  SetTextAttribute(c.before);
  SetForegroundColour(c.colour);
  EXPECT_EQ(CurrentTextAttribute(), c.after);
  // Stops the test here when nothing was set, since back() on an empty vector is undefined.
  ASSERT_FALSE(fake_.AttributesSet().empty());
  EXPECT_EQ(fake_.AttributesSet().back(), c.after);
}

INSTANTIATE_TEST_SUITE_P(
    Colours, ForegroundTest,
    ::testing::Values(ColourCase{0x07, 4, 0x04},    // grey on black
                      ColourCase{0x1F, 4, 0x14},    // keeps blue background
                      ColourCase{0x9E, 4, 0x14},    // blink goes off
                      ColourCase{0xF0, 15, 0x7F},   // white on grey
                      ColourCase{0x4F, 0, 0x40},    // black on red
                      ColourCase{0x00, 0x1C, 0x0C}  // only 4 bits of colour
                      ));

struct LineCase {
  std::string text;
  std::string console;
  int writes;
};

class WriteLineTest : public ConsoleTest,
                      public ::testing::WithParamInterface<LineCase> {};

TEST_P(WriteLineTest, EndsWithCarriageReturnLineFeed) {
  const LineCase& c = GetParam();
  ConsoleWriteLine(c.text);
  EXPECT_EQ(fake_.Console(), c.console);
  EXPECT_EQ(fake_.CallCount(HostCall::kConsoleWrite), c.writes);
}

// The line buffer holds 258 bytes: 255 characters and the line end make 257 and go out in one
// write, while 400 characters need a second write for the line end.
INSTANTIATE_TEST_SUITE_P(
    Lines, WriteLineTest,
    ::testing::Values(LineCase{"hello", "hello\r\n", 1},
                      LineCase{"", "\r\n", 1},
                      LineCase{std::string(255, 'x'),
                               std::string(255, 'x') + "\r\n", 1},
                      LineCase{std::string(400, 'y'),
                               std::string(400, 'y') + "\r\n", 2}));

TEST_F(ConsoleTest, WriteAddsNoLineEnd) {
  ConsoleWrite("Activity.log entry completed ");
  ConsoleWrite("");
  EXPECT_EQ(fake_.Console(), "Activity.log entry completed ");
}

struct BreakCase {
  std::string name;
  bool line;  // ConsoleWriteLine, else ConsoleWrite
  std::string console;
};

class BreakTest : public ConsoleTest,
                  public ::testing::WithParamInterface<BreakCase> {};

TEST_P(BreakTest, EndsAfterTheOutputWithCaretC) {
  const BreakCase& c = GetParam();
  RegisterExitHandler(HandlerSayingBye);
  // The break is already pending before the output, yet "text" appears whole, because the check
  // follows the write. "never" is not reached, and the handler's line brings no second "^C" since
  // the break was taken once.
  fake_.PressBreak();
  int code = fake_.RunUntilExit([&c] {
    if (c.line) {
      ConsoleWriteLine("text");
    } else {
      ConsoleWrite("text");
    }
    ConsoleWriteLine("never");
  });
  EXPECT_EQ(code, 255);
  EXPECT_EQ(fake_.Console(), c.console);
}

INSTANTIATE_TEST_SUITE_P(
    Breaks, BreakTest,
    ::testing::Values(BreakCase{"Line", true, "text\r\n^C\r\nbye\r\n"},
                      BreakCase{"Text", false, "text^C\r\nbye\r\n"}),
    CaseName());

TEST_F(ConsoleTest, NoBreakNoEnd) {
  EXPECT_EQ(fake_.RunUntilExit([] { ConsoleWriteLine("a"); }), -1);
  fake_.PressBreak();
  EXPECT_EQ(fake_.RunUntilExit([] { ConsoleWriteLine("b"); }), 255);
  EXPECT_EQ(fake_.Console(), "a\r\nb\r\n^C\r\n");
}

TEST_F(ConsoleTest, FailedWriteIsRuntimeError) {
  RegisterExitHandler(HandlerSayingBye);
  // Only the second write fails, so the handler's line and then the error report still get out, in
  // that order.
  fake_.FailCall(HostCall::kConsoleWrite, 2, kWriteFault);
  int code = fake_.RunUntilExit([] {
    ConsoleWriteLine("first");
    ConsoleWriteLine("second");
  });
  EXPECT_EQ(code, kWriteFault);
  EXPECT_EQ(fake_.Console(),
            "first\r\nbye\r\nRuntime error 29 at console output.\r\n");
}

TEST_F(ConsoleTest, ConsoleThatKeepsFailingStillEnds) {
  RegisterExitHandler(HandlerSayingBye);
  // The -1 makes every write fail from the first one on. The handler's write and the report fail
  // too, and the run must still end with the first error's code.
  fake_.FailCall(HostCall::kConsoleWrite, 1, kAccessDenied, -1);
  EXPECT_EQ(fake_.RunUntilExit([] { ConsoleWriteLine("x"); }),
            kAccessDenied);
  EXPECT_EQ(fake_.Console(), "");
}

}  // namespace
}  // namespace platform
