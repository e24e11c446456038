// Tests of the POSIX host's clocks, probes, console and process: the
// local clock, pauses, colours on a terminal and none on a pipe, closed
// standard descriptors and Ctrl-Break.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "platform/emulation/dos_clock.h"
#include "platform/platform_services.h"
#include "platform/posix/host_posix_fixture.h"

namespace platform {
namespace {

// The native host's platform services: the clocks, the probes, the
// console and the process end.
PlatformServices& Services() { return PlatformAccess::Of(NativeHost()); }

// Runs the calendar check on its own edges: SetDate answers 0x00 for a date that exists within
// 1980 to 2099 and 0xFF otherwise, and in neither case sets anything. The test compares GetDate
// before and after the table to show that.
TEST(HostClock, SetDateAcceptsRealDatesAndNeverMovesTheClock) {
  struct DateCase {
    DosDate date;
    uint8_t answer;
  };
  // Each limit stands beside its neighbour: 1979 and 2100 fall just outside the years, 29 February
  // passes in 2000 and 2024 but not in 2023, and April ends at 30. The last entry is out of range
  // in all three fields: year 17477, month 83, day 81.
  const std::vector<DateCase> cases = {
      {{1980, 1, 1}, 0x00},   {{2099, 12, 31}, 0x00},
      {{2000, 2, 29}, 0x00},  {{2024, 2, 29}, 0x00},
      {{2023, 4, 30}, 0x00},  {{1979, 12, 31}, 0xFF},
      {{2100, 1, 1}, 0xFF},   {{2023, 2, 29}, 0xFF},
      {{2023, 4, 31}, 0xFF},  {{2023, 0, 10}, 0xFF},
      {{2023, 13, 1}, 0xFF},  {{2023, 1, 0}, 0xFF},
      {{2023, 1, 32}, 0xFF},  {{0x4445, 0x53, 0x51}, 0xFF},
  };
  Host& host = NativeHost();
  const DosDate before = host.GetDate();
  for (const DateCase& c : cases) {
    EXPECT_EQ(Services().SetDate(c.date), c.answer)
        << c.date.Year << "-" << int{c.date.Month} << "-" << int{c.date.Day};
  }
  const DosDate after = host.GetDate();
  EXPECT_GE(after.Year, 2020);
  // The host's date is untouched (allowing for a midnight in between).
  const bool same = after.Year == before.Year &&
                    after.Month == before.Month && after.Day == before.Day;
  // Fails only when the date changed to a 1st from a day before the 28th. A midnight may turn 31
  // into 1, but 15 into 1 would mean that a SetDate call moved the clock.
  EXPECT_TRUE(same || after.Day != 1 || before.Day >= 28);
}

// The order of the readings matters: the tick counter is read after the time of day and the BIOS
// clock after the counter, so each later value may be equal or larger, never smaller, as long as
// no midnight falls between.
TEST(HostClock, ReadingsFollowTheLocalClock) {
  Host& host = NativeHost();
  const time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  const DosDate date = host.GetDate();
  const DosTime time_of_day = host.GetTime();
  const uint32_t ticks = Services().ReadTickCounter();
  const BiosClock bios = Services().ReadBiosClock();
  // At midnight the date changes and the ticks start again from zero, so the comparisons below
  // would fail for a correct clock.
  if (local.tm_hour == 23 && local.tm_min == 59) {
    GTEST_SKIP() << "too close to midnight to compare readings";
  }
  EXPECT_EQ(date.Year, local.tm_year + 1900);
  EXPECT_EQ(date.Month, local.tm_mon + 1);
  EXPECT_EQ(date.Day, local.tm_mday);
  EXPECT_EQ(time_of_day.Hour, local.tm_hour);
  EXPECT_LT(time_of_day.Hundredths, 100);
  // Ticks worked out from the earlier GetTime reading are a lower bound. Hundredths times 10000
  // gives microseconds, with the part below a hundredth already dropped.
  const uint32_t expected = BiosTicksAt(
      time_of_day.Hour, time_of_day.Minute, time_of_day.Second,
      long{time_of_day.Hundredths} * 10000);
  EXPECT_GE(ticks, expected);
  EXPECT_LE(ticks, expected + 20);  // a second at most between readings
  EXPECT_GE(bios.Ticks, ticks);
  EXPECT_LE(bios.Ticks, ticks + 20);
}

// Twenty pauses must take 60 ms of real time or more, 3 ms each on average, while clock() counts
// only processor time. A loop that spun for those 60 ms would use about 0.06 s of it and break the
// 0.03 s limit.
TEST(HostClock, PausesSleepWithoutSpinning) {
  using Clock = std::chrono::steady_clock;
  const auto wall_start = Clock::now();
  const clock_t cpu_start = clock();
  for (int i = 0; i < 10; ++i) Services().PauseBriefly();
  for (int i = 0; i < 10; ++i) Services().DosIdle();
  const auto wall = Clock::now() - wall_start;
  const double cpu = double(clock() - cpu_start) / CLOCKS_PER_SEC;
  EXPECT_GE(wall, std::chrono::milliseconds(60));
  EXPECT_LT(cpu, 0.03);
}

TEST(HostProbes, NoMultitaskerAndDos500) {
  Host& host = NativeHost();
  EXPECT_EQ(Services().DesqViewProbe(), 0xFF);
  EXPECT_EQ(Services().WindowsEnhancedProbe(), 0x00);
  EXPECT_EQ(Services().WindowsStandardProbe(), 0x4680);
  EXPECT_EQ(Services().DoubleDosProbe(), 0x00);
  EXPECT_EQ(Services().MultiplexRelease(), 0x80);
  const DosVersionNumber version = host.GetDosVersion();
  EXPECT_EQ(version.Major, 5);
  EXPECT_EQ(version.Minor, 0);
  EXPECT_EQ(Services().StartupTextAttribute(), 0x07);
}

// ---- Console ----------------------------------------------------------------

TEST(HostConsole, ColourOnlyOnATerminalWithoutNoColorOrDumbTerm) {
  struct ColourCase {
    bool terminal;
    bool no_color;
    const char* term;
    bool colour;
  };
  // ColourWanted gets the three facts as arguments, so no terminal is needed here. A missing or
  // empty TERM still allows colour, and only the exact word "dumb" forbids it: "dumber" does not.
  const std::vector<ColourCase> cases = {
      {true, false, "xterm", true},   {true, false, nullptr, true},
      {true, false, "", true},        {true, false, "dumber", true},
      {true, true, "xterm", false},   {true, false, "dumb", false},
      {false, false, "xterm", false}, {false, true, "dumb", false},
  };
  for (const ColourCase& c : cases) {
    EXPECT_EQ(posix::ColourWanted(c.terminal, c.no_color, c.term), c.colour)
        << c.terminal << " " << c.no_color << " "
        << (c.term != nullptr ? c.term : "(unset)");
  }
}

TEST(HostConsole, PcAttributesBecomeAnsiColours) {
  struct ColourCase {
    uint8_t attribute;
    const char* sequence;
  };
  // PC colours have blue in bit 0 and red in bit 2, ANSI the other way round, so 0x01 gives 34 and
  // 0x04 gives 31. Bit 3 moves the colour to the 90s (0x09 gives 94), and a background other than
  // black adds a code in the 40s (0x1F adds 44).
  const std::vector<ColourCase> cases = {
      {0x00, "\x1b[0;30m"}, {0x01, "\x1b[0;34m"}, {0x02, "\x1b[0;32m"},
      {0x03, "\x1b[0;36m"}, {0x04, "\x1b[0;31m"}, {0x05, "\x1b[0;35m"},
      {0x06, "\x1b[0;33m"}, {0x0F, "\x1b[0;97m"}, {0x09, "\x1b[0;94m"},
      {0x0E, "\x1b[0;93m"}, {0x1F, "\x1b[0;97;44m"},
      {0x8C, "\x1b[0;91m"},  // blink is ignored
      {0x74, "\x1b[0;31;47m"},
  };
  for (const ColourCase& c : cases) {
    EXPECT_EQ(posix::AnsiSequenceFor(c.attribute), c.sequence)
        << int{c.attribute};
  }
}

// Runs body in a child whose standard output is fd, and gives back what
// the child wrote there and its exit code.
struct ChildOutput {
  std::string text;
  // Stays -1 when the child did not exit normally.
  int code;
};

ChildOutput RunWithStdout(int write_end, int read_end,
                          const std::function<void()>& body) {
  pid_t pid = fork();
  if (pid == 0) {
    close(read_end);
    dup2(write_end, STDOUT_FILENO);
    close(write_end);
    body();
    // Reached only when body returns. WriteColouredLine ends the process itself with 3, so 100
    // shows that Terminate did not.
    _exit(100);
  }
  // The parent's copy must go before the read: while it is open the reader would not see the end
  // of the output. Reading comes before waitpid, so a child with much to write cannot block on a
  // full pipe.
  close(write_end);
  ChildOutput output{ReadAll(read_end), -1};
  close(read_end);
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) output.code = WEXITSTATUS(status);
  return output;
}

// On a terminal this sends a colour, "Hi", the reset for 0x07, "/", a second colour and "ok".
// Terminate adds the last reset because a colour is still in effect.
void WriteColouredLine() {
  Services().SetTextAttribute(0x0C);
  Services().ConsoleWrite("Hi", 2);
  Services().SetTextAttribute(0x07);
  Services().ConsoleWrite("/", 1);
  Services().SetTextAttribute(0x0A);
  Services().ConsoleWrite("ok", 2);
  Services().Terminate(3);
}

TEST(HostConsole, PipeGetsTextWithoutEscapes) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  // The host decides about colour once and keeps the answer, so the decision has to fall in the
  // child, after its standard output and NO_COLOR are set.
  ChildOutput output = RunWithStdout(ends[1], ends[0], [] {
    unsetenv("NO_COLOR");
    WriteColouredLine();
  });
  EXPECT_EQ(output.text, "Hi/ok");
  EXPECT_EQ(output.code, 3);
}

// Opens a pseudo-terminal: its controller end and the terminal end.
bool OpenTerminal(int* controller, int* terminal) {
  *controller = posix_openpt(O_RDWR | O_NOCTTY);
  if (*controller < 0) return false;
  // The terminal end can be opened only after both calls have succeeded.
  if (grantpt(*controller) != 0 || unlockpt(*controller) != 0) return false;
  const char* name = ptsname(*controller);
  if (name == nullptr) return false;
  *terminal = open(name, O_RDWR | O_NOCTTY);
  return *terminal >= 0;
}

TEST(HostConsole, TerminalGetsColoursAndEndsReset) {
  int controller = -1;
  int terminal = -1;
  if (!OpenTerminal(&controller, &terminal)) {
    GTEST_SKIP() << "no pseudo-terminal available";
  }
  ChildOutput output = RunWithStdout(terminal, controller, [] {
    unsetenv("NO_COLOR");
    WriteColouredLine();
  });
  EXPECT_EQ(output.text,
            "\x1b[0;91mHi\x1b[0m/\x1b[0;92mok\x1b[0m");
  EXPECT_EQ(output.code, 3);
}

TEST(HostConsole, NoColorKeepsATerminalPlain) {
  int controller = -1;
  int terminal = -1;
  if (!OpenTerminal(&controller, &terminal)) {
    GTEST_SKIP() << "no pseudo-terminal available";
  }
  ChildOutput output = RunWithStdout(terminal, controller, [] {
    // The presence of the variable decides, whatever its value.
    setenv("NO_COLOR", "1", 1);
    WriteColouredLine();
  });
  EXPECT_EQ(output.text, "Hi/ok");
  EXPECT_EQ(output.code, 3);
}

TEST(HostConsole, FailedOutputIsADosCode) {
  const int code = RunInChild([] {
    // /dev/full refuses the bytes with ENOSPC. WriteFully reports that as success with 0 stored,
    // and ConsoleWrite turns the missing 4 bytes into kShortWrite.
    int full = open("/dev/full", O_WRONLY);
    if (full < 0) return 90;
    dup2(full, STDOUT_FILENO);
    return int{Services().ConsoleWrite("text", 4)};
  });
  EXPECT_EQ(code, kShortWrite);
  // A pipe whose reader has gone: the same short write, and the process
  // lives on to report it.
  const int broken = RunInChild([] {
    int ends[2];
    if (pipe(ends) != 0) return 90;
    close(ends[0]);
    dup2(ends[1], STDOUT_FILENO);
    // Has to come before the write: by default SIGPIPE would end the child, and no code would come
    // back.
    posix::PrepareProcess();
    return int{Services().ConsoleWrite("text", 4)};
  });
  EXPECT_EQ(broken, kShortWrite);
  const int closed = RunInChild([] {
    close(STDOUT_FILENO);
    return int{Services().ConsoleWrite("text", 4)};
  });
  EXPECT_EQ(closed, kInvalidHandle);
}

// Closed standard descriptors come back on /dev/null, so a file opened
// afterwards never becomes the console; open ones are left alone.
TEST(HostProcess, ClosedStandardHandlesAreOpenedOnDevNull) {
  const int code = RunInChild([] {
    close(STDIN_FILENO);
    close(STDOUT_FILENO);
    close(STDERR_FILENO);
    posix::OpenStandardHandles();
    struct stat null_info;
    if (stat("/dev/null", &null_info) != 0) return 90;
    for (int fd = 0; fd <= 2; ++fd) {
      struct stat info;
      // The tens of the code name the failed check and the units the descriptor: 21 means that
      // descriptor 1 is open on something other than /dev/null.
      if (fstat(fd, &info) != 0) return 10 + fd;
      if (info.st_rdev != null_info.st_rdev) return 20 + fd;
      const int access = fcntl(fd, F_GETFL) & O_ACCMODE;
      if (access != (fd == 0 ? O_RDONLY : O_WRONLY)) return 30 + fd;
    }
    char name[] = "/tmp/host_std_test.XXXXXX";
    // A new file gets the lowest free number, so a number above 2 proves that 0, 1 and 2 are all
    // taken.
    int file = mkstemp(name);
    unlink(name);
    return file > 2 ? 0 : 40;
  });
  EXPECT_EQ(code, 0);
  const int untouched = RunInChild([] {
    int ends[2];
    if (pipe(ends) != 0) return 90;
    dup2(ends[1], STDOUT_FILENO);
    posix::OpenStandardHandles();
    struct stat info;
    fstat(STDOUT_FILENO, &info);
    return S_ISFIFO(info.st_mode) ? 0 : 1;
  });
  EXPECT_EQ(untouched, 0);
}

// Should a standard descriptor be closed after the start all the same, a
// file the host opens still never takes its number.
TEST_F(HostFilesTest, AFileNeverTakesAStandardDescriptor) {
  MakeFile("A.TXT", "abc");
  const std::string path = HostPath("A.TXT");
  const int code = RunInChild([&] {
    close(STDIN_FILENO);
    close(STDOUT_FILENO);
    Handle handle = kNoHandle;
    if (host_.Open(path.c_str(), kReadDenyNone, &handle) != kOk) return 1;
    // The host's open had 0 and 1 free to take. F_GETFD failing on both shows that it left them
    // closed and put the file higher.
    if (fcntl(STDIN_FILENO, F_GETFD) != -1) return 2;
    if (fcntl(STDOUT_FILENO, F_GETFD) != -1) return 3;
    char text[4] = {};
    uint16_t got = 0;
    if (host_.Read(handle, text, 3, &got) != kOk || got != 3) return 4;
    return std::string(text) == "abc" ? 0 : 5;
  });
  EXPECT_EQ(code, 0);
}

TEST(HostConsole, CtrlBreakIsTakenOnce) {
  // In a child, so the handler for SIGINT and the noted break do not stay behind in the test
  // process.
  const int code = RunInChild([] {
    Services().EnableBreakCheck();
    if (Services().TakeBreak()) return 1;
    raise(SIGINT);  // the handler only notes it
    if (!Services().TakeBreak()) return 2;
    if (Services().TakeBreak()) return 3;
    return 0;
  });
  EXPECT_EQ(code, 0);
}

}  // namespace
}  // namespace platform
