// The report program's flow: the command line, the date order, the logs
// read to their ends, and only then the output (stampreport/output.h).
#include "stampreport/stampreport.h"

#include "bbsfiles/config.h"
#include "bbsfiles/program_start.h"
#include "platform/console.h"
#include "platform/host.h"
#include "platform/platform_limits.h"
#include "platform/process.h"
#include "platform/text.h"
#include "report/html.h"
#include "report/logs.h"
#include "report/render.h"
#include "report/report.h"
#include "report/template.h"
#include "stampreport/options.h"
#include "stampreport/output.h"
#include "stamp_version.h"

namespace stampreport {

namespace {

// The release's version, as the build gives it.
constexpr const char* kVersion = STAMP_VERSION_TEXT;
// Taken when the command line names no log. The name has no directory, so it is looked for in the
// current one.
constexpr const char* kDefaultLog = "activity.log";

// The lines carry no line end of their own, since ProduceLines adds CR LF after each. The count is
// taken with sizeof where the table is written, so a line can be added or dropped here alone.
const char* const kGnuHelp[] = {
    "Usage: stamp-report [OPTION]... [LOG]...",
    "Writes a last-callers bulletin or call statistics from the activity",
    "logs (default: activity.log), one log per node, merged by time.",
    "",
    "  --last=N         the newest N callers, 1 to 99 (default 10)",
    "  --stats          the call statistics (with --last: both)",
    "  --format=text    plain text, CR LF, at most 75 columns (default)",
    "  --format=ansi    an ANSI screen in code page 437 (at most 17 callers)",
    "  --format=html    a web page in UTF-8, style inline, no script",
    "  --output=FILE    write FILE whole or not at all (default: stdout)",
    "  --template=FILE  the sysop's own layout, its codes filled in",
    "  --title=TEXT     the board's name, shown with the time of the report",
    "  --charset=auto   UTF-8 on a terminal, else code page 437 (default)",
    "  --charset=cp437  the board's bytes as they are",
    "  --charset=utf-8  code page 437 turned into UTF-8",
    "  --day-first      dates are day first (default: as CONFIG.SL2 says)",
    "  --month-first    dates are month first",
    "  --help           this text",
    "  --version        the version",
    "",
    "An option's value may also be the next word: --last 5.",
    "",
    "Exit status: 0 done, 1 CONFIG.SL2 of another version, 2 bad option,",
    "3 a log cannot be read, 4 the output cannot be written (or is a log).",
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
    "  /T:file  the sysop's own layout    /N:name  the board's name",
    "  /D  /M   dates day first or month first (default: CONFIG.SL2)",
    "  /V       the version    /?  this text",
    "",
    "Errorlevel: 0 done, 1 CONFIG.SL2 of another version, 2 bad switch,",
    "3 a log cannot be read, 4 the output cannot be written (or is a log).",
};

// Shared by the whole run: ProduceReport gets a null context and reads its choices here, and the
// output rules point at the names held here, so these must stay unchanged until WriteOutput has
// returned.
Options options;

void ReadCommandLine() {
  // Several runs can share one process, as under the fake host, so each begins from the defaults
  // and not from the options of the run before.
  options = Options();
  platform::Text<127> word;
  ErrorLine error;
  for (int index = 1;
       platform::CommandArgument(index, &word); ++index) {
    const bool taken = platform::kDosCommandLine
                           ? TakeDosWord(word.view(), &options, &error)
                           : TakeGnuWord(word.view(), &options, &error);
    if (!taken) {
      ErrorLineOut(error.view());
      platform::ExitProgram(kExitUsage);
    }
  }
  // The options are checked together only after the last word, when what one option means for
  // another no longer depends on their order.
  if (!CheckOptions(options, platform::kDosCommandLine, &error)) {
    ErrorLineOut(error.view());
    platform::ExitProgram(kExitUsage);
  }
}

// The date order: the option's, or CONFIG.SL2's where the board programs
// find it; month first when there is no board.
report::DateOrder BoardDateOrder() {
  // An order given as an option wins, and CONFIG.SL2 is then not opened at all, so such a run
  // needs no board and prints no notice about a missing one.
  if (options.Dates == DateChoice::kDayFirst) {
    return report::DateOrder::kDayFirst;
  }
  if (options.Dates == DateChoice::kMonthFirst) {
    return report::DateOrder::kMonthFirst;
  }
  // A missing board is no failure. The notice goes to standard error, apart from the report's own
  // bytes, and the run goes on.
  if (!bbsfiles::OpenBbsFiles(bbsfiles::kOpenConfig)) {
    ErrorLineOut(platform::kDosCommandLine
                     ? "no CONFIG.SL2: dates read month first (/D: day first)"
                     : "no CONFIG.SL2: dates read month first "
                       "(--day-first to change)");
    return report::DateOrder::kMonthFirst;
  }
  // Read while the files are open; only the plain answer outlives the close.
  const bool day_first = bbsfiles::DayFirstDates() != 0;
  bbsfiles::CloseBbsFiles();
  return day_first ? report::DateOrder::kDayFirst
                   : report::DateOrder::kMonthFirst;
}

// The clock's date and time, read so that a midnight between the two
// reads gives the new day's date with its time.
report::ReportTime ReportClock() {
  platform::Host& host = platform::CurrentHost();
  platform::DosDate date = host.GetDate();
  platform::DosTime time = host.GetTime();
  const platform::DosDate again = host.GetDate();
  // Comparing the day of the month is enough, since two neighbouring dates never share it.
  // Example: the date reads the 31st, the time 23:59, the second date the 1st. Taking the new date
  // alone would give the 1st at 23:59, nearly a day ahead, so the time is read again and gives
  // 00:00.
  if (again.Day != date.Day) {
    date = again;
    time = host.GetTime();
  }
  report::ReportTime now;
  now.Known = true;
  now.Date.Known = true;
  now.Date.Year = date.Year;
  now.Date.Month = date.Month;
  now.Date.Day = date.Day;
  now.Hour = time.Hour;
  now.Minute = time.Minute;
  return now;
}

// A line of standard error about the template: its name, the line.
void TemplateLine(uint16_t line, std::string_view text) {
  platform::Text<200> message("template ");
  message.Append(options.Template);
  if (line > 0) {
    message.Append(" line ");
    message.AppendDecimal(line);
  }
  message.Append(": ");
  message.Append(text);
  ErrorLineOut(message.view());
}

// Called back by LoadTemplate. It only prints a notice and returns, so an unknown code does not
// end the run from here.
void TellUnknownCode(void*, std::string_view code, uint16_t line) {
  // This code stands for further unknown codes that are not named one by one, so it gets a message
  // without a name.
  if (code == "@MORE@") {
    TemplateLine(line, "more unknown codes, written as they stand");
    return;
  }
  platform::Text<60> text("unknown code ");
  text.Append(code);
  text.Append(", written as it stands");
  TemplateLine(line, text.view());
}

// Reads the template before any log, so that nothing is read in vain;
// a template that cannot be used ends the run as a log that cannot be
// read does.
void LoadTheTemplate() {
  report::TemplateFailure failure;
  if (report::LoadTemplate(options.Template.c_str(), &failure,
                           TellUnknownCode, nullptr)) {
    return;
  }
  // FailFile does not return, so the two cases that call it need no break. The others print their
  // own line and meet at the exit below the switch.
  switch (failure.Problem) {
    case report::TemplateProblem::kCannotOpen:
      FailFile(kExitLogUnreadable, "cannot open ", options.Template,
               failure.Code);
    case report::TemplateProblem::kCannotRead:
      FailFile(kExitLogUnreadable, "cannot read ", options.Template,
               failure.Code);
    case report::TemplateProblem::kTooLarge:
      TemplateLine(0, "more than 8192 bytes (the most a template holds)");
      // Ties the number written in the message to the real limit: changing kTemplateBytes stops
      // the build until the text agrees.
      static_assert(report::kTemplateBytes == 8192, "the message's limit");
      break;
    case report::TemplateProblem::kStrayEnd:
      TemplateLine(failure.Line, "@END@ without its @ROWS@ or @TOP@");
      break;
    case report::TemplateProblem::kNested: {
      platform::Text<60> text("a section inside the section of line ");
      text.AppendDecimal(failure.SectionLine);
      TemplateLine(failure.Line, text.view());
      break;
    }
    case report::TemplateProblem::kNoEnd:
      TemplateLine(failure.Line, "the section has no @END@");
      break;
    case report::TemplateProblem::kNone:
      break;
  }
  platform::ExitProgram(kExitLogUnreadable);
}

// The output must not be the template: the sysop's layout would be
// replaced by its own report.
void RefuseTheTemplate() {
  // WriteOutput compares the output only with the logs in its rules, so the template needs this
  // check of its own. It refuses only when the comparison succeeded and found one file; otherwise
  // the run goes on.
  if (!options.TemplateGiven || !options.OutputGiven) return;
  bool same = false;
  if (platform::CurrentHost().SameFile(options.Output.c_str(),
                                       options.Template.c_str(),
                                       &same) != platform::kOk ||
      !same) {
    return;
  }
  platform::Text<200> text("will not write ");
  text.Append(options.Output);
  text.Append(": it is the template ");
  text.Append(options.Template);
  ErrorLineOut(text.view());
  platform::ExitProgram(kExitOutputUnwritable);
}

// The report in its form, to the output's sink.
void ProduceReport(void*, report::ByteSink sink, void* sink_context) {
  // A template replaces the built-in forms entirely: neither the format nor the choice of callers
  // and statistics is looked at here.
  if (options.TemplateGiven) {
    report::WriteTemplate(sink, sink_context);
    return;
  }
  // With neither option the callers are written, with --stats alone only the statistics, and with
  // --last and --stats both.
  const bool callers = options.LastGiven || !options.Stats;
  // Only the host's command line asks for the web page, and only the
  // host program has it.
  if constexpr (!platform::kDosCommandLine) {
    // The page takes both choices in one call, as it is a single document; the forms below write
    // each part as a screen of its own.
    if (options.Format == report::Form::kHtml) {
      report::WriteWebPage(callers, options.Stats, sink, sink_context);
      return;
    }
  }
  report::Renderer renderer;
  renderer.Format = options.Format;
  renderer.Sink = sink;
  renderer.Context = sink_context;
  if (callers) {
    // Each part is laid out between its own begin and end, and both go through the one renderer,
    // callers first.
    report::BeginScreen(&renderer);
    report::LayOutLastCallers(report::RenderLine, &renderer);
    report::EndScreen(&renderer);
  }
  if (options.Stats) {
    report::BeginScreen(&renderer);
    report::LayOutStatistics(report::RenderLine, &renderer);
    report::EndScreen(&renderer);
  }
}

// Lines of text (the help, the version), each with CR LF.
struct TextLines {
  const char* const* Lines;
  size_t Count;
};

// The context must be the TextLines that WriteLines passes.
void ProduceLines(void* context, report::ByteSink sink, void* sink_context) {
  const TextLines* text = static_cast<const TextLines*>(context);
  for (size_t i = 0; i < text->Count; ++i) {
    sink(sink_context, text->Lines[i]);
    sink(sink_context, "\r\n");
  }
}

void WriteLines(const char* const* lines, size_t count) {
  // May live on the stack, because WriteOutput calls ProduceLines before it returns and keeps no
  // pointer to it afterwards.
  TextLines text{lines, count};
  // Default rules name no file and ask for no translation, so the lines go to standard output byte
  // for byte.
  WriteOutput(OutputRules(), ProduceLines, &text);
}

// UTF-8 only for a terminal, unless the option says otherwise; the DOS
// console shows code page 437 itself. The web page is UTF-8 already.
bool WantsUtf8() {
  // Comes before the charset options, so that even --charset=utf-8 leaves the page alone.
  // Translating it again would take each byte of a UTF-8 character for a character of code page
  // 437: the two bytes C3 A9 of one letter would come out as two wrong ones.
  if (options.Format == report::Form::kHtml) return false;
  if (options.Characters == Charset::kUtf8) return true;
  if (options.Characters == Charset::kCp437) return false;
  // Left to decide for itself, this answers for standard output only. A named file is not open
  // yet, so WriteOutput asks about it later through Utf8OnTerminal.
  return !options.OutputGiven && platform::ConsoleIsTerminal();
}

}  // namespace

void RunStampReport() {
  bbsfiles::StartProgram();
  ReadCommandLine();
  // Help and version are answered before the board, the template or a log is touched, so they work
  // in any directory.
  if (options.Help) {
    if (platform::kDosCommandLine) {
      WriteLines(kDosHelp, sizeof kDosHelp / sizeof kDosHelp[0]);
    } else {
      WriteLines(kGnuHelp, sizeof kGnuHelp / sizeof kGnuHelp[0]);
    }
    platform::ExitProgram(0);
  }
  if (options.Version) {
    platform::Text<40> line(kProgram);
    line.Append(' ');
    line.Append(kVersion);
    const char* const lines[] = {line.c_str()};
    WriteLines(lines, 1);
    platform::ExitProgram(0);
  }
  const report::DateOrder order = BoardDateOrder();
  // The default goes into the list as if it had been named, so the count, the failure messages and
  // the check against overwriting a log all cover it.
  if (options.LogCount == 0) options.Logs[options.LogCount++] = kDefaultLog;
  if (options.TemplateGiven) LoadTheTemplate();

  // The report is started with its size and date order before any log is opened or read into it.
  report::StartReport(options.Last, order);
  report::SetReportFacts(options.Title.view(), ReportClock(),
                         options.LogCount);
  report::LogFailure failure;
  if (!report::OpenLogs(options.Logs, options.LogCount, &failure)) {
    // The failure carries the index of the log in the list, which gives the message its name.
    FailFile(kExitLogUnreadable, "cannot open ", options.Logs[failure.Log],
             failure.Code);
  }
  // All logs are read to their ends before the output is opened, so a log that fails here leaves
  // an earlier report file as it was.
  if (!report::ReadLogs(order, kProgram, &failure)) {
    FailFile(kExitLogUnreadable, "cannot read ", options.Logs[failure.Log],
             failure.Code);
  }
  OutputRules rules;
  // Null selects standard output. This and the inputs are pointers into options, not copies.
  rules.File = options.OutputGiven ? &options.Output : nullptr;
  rules.Inputs = options.Logs;
  rules.InputCount = options.LogCount;
  rules.Utf8 = WantsUtf8();
  // True only for the automatic charset: --charset=cp437 must keep the bytes even on a terminal,
  // and --charset=utf-8 has already set Utf8.
  rules.Utf8OnTerminal = options.Format != report::Form::kHtml &&
                         options.Characters == Charset::kAuto;
  // Must come before WriteOutput, which opens the file.
  RefuseTheTemplate();
  WriteOutput(rules, ProduceReport, nullptr);
  // Reached only when the output was written; each failure above has ended the process with its
  // own code.
  platform::ExitProgram(0);
}

}  // namespace stampreport
