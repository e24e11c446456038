// The report program's flow: the command line, the date order, the logs
// read to their ends, and only then the output, to standard output or to
// a file that is written under a temporary name and then put in place.
#include "stampreport/stampreport.h"

#include "bbsfiles/config.h"
#include "platform/console.h"
#include "platform/host.h"
#include "platform/multitasker.h"
#include "platform/platform_limits.h"
#include "platform/process.h"
#include "platform/text.h"
#include "report/logs.h"
#include "report/render.h"
#include "report/report.h"
#include "stampreport/options.h"
#include "stamp_version.h"

namespace stampreport {

namespace {

constexpr const char* kProgram =
    platform::kDosCommandLine ? "STAMPREP" : "stamp-report";
// The release's version, as the build gives it.
constexpr const char* kVersion = STAMP_VERSION_TEXT;
constexpr const char* kDefaultLog = "activity.log";
constexpr uint16_t kOutputBlock = 512;

const char* const kGnuHelp[] = {
    "Usage: stamp-report [OPTION]... [LOG]...",
    "Writes a last-callers bulletin or call statistics from the activity",
    "logs (default: activity.log), one log per node, merged by time.",
    "",
    "  --last=N         the newest N callers, 1 to 99 (default 10)",
    "  --stats          the call statistics (with --last: both)",
    "  --format=text    plain text, CR LF, at most 79 columns (default)",
    "  --format=ansi    an ANSI screen in code page 437 (at most 17 callers)",
    "  --output=FILE    write FILE whole or not at all (default: stdout)",
    "  --day-first      dates are day first (default: as CONFIG.SL2 says)",
    "  --month-first    dates are month first",
    "  --help           this text",
    "  --version        the version",
    "",
    "Exit status: 0 done, 1 CONFIG.SL2 of another version, 2 bad option,",
    "3 a log cannot be read, 4 the output cannot be written.",
};

const char* const kDosHelp[] = {
    "Usage: STAMPREP [/L:n] [/S] [/A] [/O:file] [/D|/M] [log...]",
    "Writes a last-callers bulletin or call statistics from the activity",
    "logs (default: activity.log), one log per node, merged by time.",
    "",
    "  /L:n     the newest n callers, 1 to 99 (default 10)",
    "  /S       the call statistics (with /L: both)",
    "  /A       an ANSI screen (at most 17 callers); /T plain text",
    "  /O:file  write the file whole or not at all (default: the screen)",
    "  /D  /M   dates day first or month first (default: CONFIG.SL2)",
    "  /V       the version    /?  this text",
    "",
    "Errorlevel: 0 done, 1 CONFIG.SL2 of another version, 2 bad switch,",
    "3 a log cannot be read, 4 the output cannot be written.",
};

Options options;

void ErrorLineOut(std::string_view text) {
  platform::Text<200> line(kProgram);
  line.Append(": ");
  line.Append(text);
  line.Append("\r\n");
  platform::CurrentHost().ErrorWrite(line.data(), line.size());
}

[[noreturn]] void FailFile(int exit_code, const char* what,
                           const report::LogName& name,
                           platform::IoResult code) {
  platform::CurrentHost().ExplainFailure(name.c_str(), code, nullptr);
  platform::Text<160> text(what);
  text.Append(name);
  text.Append(" (DOS error ");
  text.AppendDecimal(code);
  text.Append(")");
  ErrorLineOut(text.view());
  platform::ExitProgram(exit_code);
}

void ReadCommandLine() {
  options = Options();
  platform::Text<127> word;
  ErrorLine error;
  for (int index = 1;
       platform::CurrentHost().CommandArgument(index, &word); ++index) {
    const bool taken = platform::kDosCommandLine
                           ? TakeDosWord(word.view(), &options, &error)
                           : TakeGnuWord(word.view(), &options, &error);
    if (!taken) {
      ErrorLineOut(error.view());
      platform::ExitProgram(kExitUsage);
    }
  }
  if (!CheckOptions(options, platform::kDosCommandLine, &error)) {
    ErrorLineOut(error.view());
    platform::ExitProgram(kExitUsage);
  }
}

// The date order: the option's, or CONFIG.SL2's where the board programs
// find it; month first when there is no board.
report::DateOrder BoardDateOrder() {
  if (options.Dates == DateChoice::kDayFirst) {
    return report::DateOrder::kDayFirst;
  }
  if (options.Dates == DateChoice::kMonthFirst) {
    return report::DateOrder::kMonthFirst;
  }
  if (!bbsfiles::OpenBbsFiles(bbsfiles::kOpenConfig)) {
    ErrorLineOut(platform::kDosCommandLine
                     ? "no CONFIG.SL2: dates read month first (/D: day first)"
                     : "no CONFIG.SL2: dates read month first "
                       "(--day-first to change)");
    return report::DateOrder::kMonthFirst;
  }
  const bool day_first = bbsfiles::DayFirstDates() != 0;
  bbsfiles::CloseBbsFiles();
  return day_first ? report::DateOrder::kDayFirst
                   : report::DateOrder::kMonthFirst;
}

// Where the output's bytes go: a block that is written out when full.
struct Output {
  platform::Handle Handle = platform::kNoHandle;  // none: the console
  platform::IoResult Failure = platform::kOk;
  uint16_t Filled = 0;
  char Block[kOutputBlock];
};

Output output;

void Flush() {
  if (output.Filled == 0) return;
  if (output.Handle == platform::kNoHandle) {
    platform::ConsoleWrite(std::string_view(output.Block, output.Filled));
  } else if (output.Failure == platform::kOk) {
    uint16_t written = 0;
    output.Failure = platform::CurrentHost().Write(
        output.Handle, output.Block, output.Filled, &written);
    if (output.Failure == platform::kOk && written < output.Filled) {
      output.Failure = platform::kShortWrite;
    }
  }
  output.Filled = 0;
}

void PutBytes(void*, std::string_view bytes) {
  for (char c : bytes) {
    if (output.Filled == kOutputBlock) Flush();
    output.Block[output.Filled++] = c;
  }
}

void WriteReport() {
  report::Renderer renderer;
  renderer.Format = options.Format;
  renderer.Sink = PutBytes;
  renderer.Context = nullptr;
  const bool callers = options.LastGiven || !options.Stats;
  if (callers) {
    report::BeginScreen(&renderer);
    report::LayOutLastCallers(report::RenderLine, &renderer);
    report::EndScreen(&renderer);
  }
  if (options.Stats) {
    report::BeginScreen(&renderer);
    report::LayOutStatistics(report::RenderLine, &renderer);
    report::EndScreen(&renderer);
  }
  Flush();
}

// The output file: written whole under a temporary name in its directory,
// then given its name; on any failure the temporary file goes and the
// file keeps what it held.
void WriteReportFile() {
  platform::Host& host = platform::CurrentHost();
  const report::LogName& name = options.Output;
  size_t directory_length = 0;
  for (size_t i = 0; i < name.size(); ++i) {
    if (platform::EndsDirectory(name[i])) directory_length = i + 1;
  }
  report::LogName directory;
  directory.Assign(name.data(), directory_length);
  platform::Text<79> temporary;
  platform::IoResult code =
      host.CreateTemporary(directory.c_str(), &temporary, &output.Handle);
  if (code != platform::kOk) {
    output.Handle = platform::kNoHandle;
    FailFile(kExitOutputUnwritable, "cannot write ", name, code);
  }
  WriteReport();
  code = host.Close(output.Handle);
  output.Handle = platform::kNoHandle;
  if (output.Failure != platform::kOk) code = output.Failure;
  if (code == platform::kOk) code = host.Replace(temporary.c_str(), name.c_str());
  if (code != platform::kOk) {
    host.Delete(temporary.c_str());
    FailFile(kExitOutputUnwritable, "cannot write ", name, code);
  }
}

void ShowHelp() {
  if (platform::kDosCommandLine) {
    for (const char* line : kDosHelp) platform::ConsoleWriteLine(line);
  } else {
    for (const char* line : kGnuHelp) platform::ConsoleWriteLine(line);
  }
}

}  // namespace

void RunStampReport() {
  platform::StartRunTime();
  platform::DetectMultitasker();
  bbsfiles::InitBbsFiles();
  platform::InitConsole();
  output.Handle = platform::kNoHandle;
  output.Failure = platform::kOk;
  output.Filled = 0;
  ReadCommandLine();
  if (options.Help) {
    ShowHelp();
    platform::ExitProgram(0);
  }
  if (options.Version) {
    platform::Text<40> line(kProgram);
    line.Append(' ');
    line.Append(kVersion);
    platform::ConsoleWriteLine(line.view());
    platform::ExitProgram(0);
  }
  const report::DateOrder order = BoardDateOrder();
  if (options.LogCount == 0) options.Logs[options.LogCount++] = kDefaultLog;

  report::StartReport(options.Last, order);
  report::LogFailure failure;
  if (!report::OpenLogs(options.Logs, options.LogCount, &failure)) {
    FailFile(kExitLogUnreadable, "cannot open ", options.Logs[failure.Log],
             failure.Code);
  }
  if (!report::ReadLogs(order, kProgram, &failure)) {
    FailFile(kExitLogUnreadable, "cannot read ", options.Logs[failure.Log],
             failure.Code);
  }
  if (options.OutputGiven) {
    WriteReportFile();
  } else {
    WriteReport();
  }
  platform::ExitProgram(0);
}

}  // namespace stampreport
