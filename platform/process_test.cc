/*
 * Drives the exit handler chain and the run-time error report against a fake host, whose
 * RunUntilExit hands back the exit code where a real process would end. The handlers append
 * letters to one shared trace, so a single string shows which ran and in what order. The chain is
 * static and outlives a test, so the fixture empties both it and the trace before each body.
 */
#include "platform/process.h"

#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "testing/doubles/fake_host.h"

namespace platform {

using test_support::FakeHost;
using test_support::HostCall;

namespace {

// What the handlers did, in order.
std::string trace;

void HandlerA() { trace += 'A'; }
void HandlerB() { trace += 'B'; }
void HandlerC() { trace += 'C'; }
void HandlerEndingAgain() {
  trace += 'E';
  ExitProgram(7);
}
void HandlerReportingError() {
  trace += 'R';
  RuntimeError(101, "write", "activity.log");
}
void HandlerWritingConsole() {
  CurrentServices().ConsoleWrite("bye\r\n", 5);
}

class ProcessTest : public ::testing::Test {
 protected:
  ProcessTest() {
    trace.clear();
    StartRunTime();
  }
  FakeHost fake_;
};

TEST_F(ProcessTest, HandlersRunNewestFirstAndExitCodeKept) {
  RegisterExitHandler(HandlerA);
  RegisterExitHandler(HandlerB);
  RegisterExitHandler(HandlerC);
  EXPECT_EQ(fake_.RunUntilExit([] { ExitProgram(3); }), 3);
  EXPECT_EQ(trace, "CBA");
  // They were taken off the chain: a second end runs none.
  EXPECT_EQ(fake_.RunUntilExit([] { ExitProgram(0); }), 0);
  EXPECT_EQ(trace, "CBA");
}

TEST_F(ProcessTest, HandlerThatEndsAgainLetsTheRestRun) {
  RegisterExitHandler(HandlerA);
  RegisterExitHandler(HandlerEndingAgain);
  RegisterExitHandler(HandlerC);
  // C runs first, then E calls ExitProgram(7), whose own loop runs A and terminates with 7. The
  // outer call never gets as far as terminating with 3.
  EXPECT_EQ(fake_.RunUntilExit([] { ExitProgram(3); }), 7);
  EXPECT_EQ(trace, "CEA");
}

TEST_F(ProcessTest, HandlerReportingAnErrorLetsTheRestRun) {
  RegisterExitHandler(HandlerA);
  RegisterExitHandler(HandlerReportingError);
  // The nested report runs A before it prints, and its code 101 replaces the 0.
  EXPECT_EQ(fake_.RunUntilExit([] { ExitProgram(0); }), 101);
  EXPECT_EQ(trace, "RA");
  EXPECT_EQ(fake_.Console(), "Runtime error 101 at write activity.log.\r\n");
}

TEST_F(ProcessTest, StartUpForgetsTheHandlersOfAnEarlierRun) {
  RegisterExitHandler(HandlerA);
  RegisterExitHandler(HandlerB);
  {
    FakeHost second;
    EXPECT_EQ(second.RunUntilExit([] {
      // Resets the count without calling anything, so A and B are dropped unrun.
      StartRunTime();
      ExitProgram(1);
    }),
              1);
  }
  EXPECT_EQ(trace, "");
}

TEST_F(ProcessTest, BodyThatReturnsGivesMinusOne) {
  RegisterExitHandler(HandlerA);
  EXPECT_EQ(fake_.RunUntilExit([] {}), -1);
  EXPECT_EQ(trace, "");
}

struct ErrorCase {
  uint16_t code;
  const char* operation;
  const char* file;
  std::string line;
};

class RuntimeErrorTest : public ProcessTest,
                         public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(RuntimeErrorTest, RunsHandlersThenReportsAndExitsWithCode) {
  const ErrorCase& c = GetParam();
  // Writes to the same console as the report, which makes the order of the two visible.
  RegisterExitHandler(HandlerWritingConsole);
  int code = fake_.RunUntilExit(
      [&c] { RuntimeError(c.code, c.operation, c.file); });
  EXPECT_EQ(code, c.code);
  EXPECT_EQ(fake_.Console(), "bye\r\n" + c.line);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, RuntimeErrorTest,
    ::testing::Values(
        ErrorCase{5, "create", "activity.log",
                  "Runtime error 5 at create activity.log.\r\n"},
        ErrorCase{100, "read", "C:\\SLBBS\\USER.SL2",
                  "Runtime error 100 at read C:\\SLBBS\\USER.SL2.\r\n"},
        ErrorCase{103, "close", "activity.log",
                  "Runtime error 103 at close activity.log.\r\n"},
        ErrorCase{29, "console output", "",
                  "Runtime error 29 at console output.\r\n"}));

TEST_F(ProcessTest, FailedReportWriteStillEnds) {
  fake_.FailCall(HostCall::kConsoleWrite, 1, kWriteFault, -1);
  RegisterExitHandler(HandlerA);
  EXPECT_EQ(fake_.RunUntilExit([] { RuntimeError(5, "open", "X"); }), 5);
  // RuntimeError ignores the failed write and goes on to Terminate; the single call below shows
  // that it does not retry.
  EXPECT_EQ(trace, "A");
  EXPECT_EQ(fake_.Console(), "");
  EXPECT_EQ(fake_.CallCount(HostCall::kConsoleWrite), 1);
}

TEST_F(ProcessTest, HeapFailureIsRuntimeError203) {
  std::new_handler before = std::get_new_handler();
  // The fixture has already installed a handler; clearing it proves that the one found below comes
  // from this StartRunTime.
  std::set_new_handler(nullptr);
  StartRunTime();
  std::new_handler handler = std::get_new_handler();
  // Restored before the assertion, which would leave the test early on failure.
  std::set_new_handler(before);
  ASSERT_NE(handler, nullptr);
  RegisterExitHandler(HandlerA);
  EXPECT_EQ(fake_.RunUntilExit(handler), 203);
  EXPECT_EQ(trace, "A");
  EXPECT_EQ(fake_.Console(), "Runtime error 203 at heap allocation.\r\n");
}

TEST(ProcessDeathTest, TooManyHandlersAbort) {
  FakeHost fake;
  StartRunTime();
  // Fills the chain to kMaxExitHandlers in process.cc, so the two numbers must change together;
  // the 17th registration aborts.
  for (int i = 0; i < 16; ++i) RegisterExitHandler(HandlerA);
  EXPECT_DEATH(RegisterExitHandler(HandlerA), "");
}

}  // namespace
}  // namespace platform
