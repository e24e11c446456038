// The report program's output: a block that goes out when full, to a
// file that the host replaces whole or to standard output, with code
// page 437 turned into UTF-8 on the way where the rules say so.
#include "stampreport/output.h"

#include "platform/console.h"
#include "platform/process.h"
#include "platform/text.h"
#include "report/cp437.h"

namespace stampreport {

namespace {

constexpr uint16_t kOutputBlock = 512;

struct Writer {
  const OutputRules* Rules = nullptr;
  platform::OutputFile File;
  uint16_t Filled = 0;
  bool Utf8 = false;
  char Block[kOutputBlock];
};

Writer writer;

// A write to standard output that failed: there is nowhere else to say
// so than standard error, and nothing to take back.
[[noreturn]] void FailConsole(platform::IoResult code) {
  platform::Text<120> text("cannot write standard output (DOS error ");
  text.AppendDecimal(code);
  text.Append(code == platform::kShortWrite
                  ? "): the disk is full or the reader has gone"
                  : ")");
  ErrorLineOut(text.view());
  platform::ExitProgram(kExitOutputUnwritable);
}

void Flush() {
  if (writer.Filled == 0) return;
  platform::Host& host = platform::CurrentHost();
  const uint16_t count = writer.Filled;
  writer.Filled = 0;
  if (writer.Rules->File == nullptr) {
    // A Ctrl-Break ends the run after the write.
    const platform::IoResult code =
        platform::ConsoleWriteAnswering(writer.Block, count);
    if (code != platform::kOk) FailConsole(code);
    return;
  }
  uint16_t written = 0;
  platform::IoResult code =
      host.WriteOutput(&writer.File, writer.Block, count, &written);
  if (code == platform::kOk && written < count) code = platform::kShortWrite;
  if (code != platform::kOk) {
    host.CloseOutput(&writer.File, false);
    FailFile(kExitOutputUnwritable, "cannot write ", *writer.Rules->File,
             code);
  }
}

void PutBytes(void*, std::string_view bytes) {
  for (char c : bytes) {
    if (writer.Filled == kOutputBlock) Flush();
    writer.Block[writer.Filled++] = c;
  }
}

void PutOutput(void*, std::string_view bytes) {
  if (writer.Utf8) {
    report::TranslateCp437(bytes, PutBytes, nullptr);
  } else {
    PutBytes(nullptr, bytes);
  }
}

// Refuses, before anything is made, an output that is one of the files
// the report was made from: writing it would replace the logs with their
// own report.
void RefuseAnInput(const OutputRules& rules) {
  platform::Host& host = platform::CurrentHost();
  for (uint8_t i = 0; i < rules.InputCount; ++i) {
    bool same = false;
    if (host.SameFile(rules.File->c_str(), rules.Inputs[i].c_str(), &same) !=
            platform::kOk ||
        !same) {
      continue;
    }
    platform::Text<200> text("will not write ");
    text.Append(*rules.File);
    text.Append(": it is the log ");
    text.Append(rules.Inputs[i]);
    text.Append(", which the report is made from");
    ErrorLineOut(text.view());
    platform::ExitProgram(kExitOutputUnwritable);
  }
}

}  // namespace

void ErrorLineOut(std::string_view text) {
  platform::Text<240> line(kProgram);
  line.Append(": ");
  line.Append(text);
  line.Append("\r\n");
  platform::CurrentHost().ErrorWrite(line.data(), line.size());
}

void FailFile(int exit_code, const char* what, const report::LogName& name,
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

void WriteOutput(const OutputRules& rules, Produce produce, void* context) {
  writer.Rules = &rules;
  writer.Filled = 0;
  writer.Utf8 = rules.Utf8;
  platform::Host& host = platform::CurrentHost();
  if (rules.File != nullptr) {
    RefuseAnInput(rules);
    const platform::IoResult code =
        host.OpenOutput(rules.File->c_str(), &writer.File);
    if (code != platform::kOk) {
      FailFile(kExitOutputUnwritable, "cannot write ", *rules.File, code);
    }
    // What was opened decides: a terminal never gets the board's bytes.
    if (rules.Utf8OnTerminal && host.OutputIsTerminal(writer.File)) {
      writer.Utf8 = true;
    }
  }
  produce(context, PutOutput, nullptr);
  Flush();
  if (rules.File != nullptr) {
    const platform::IoResult code = host.CloseOutput(&writer.File, true);
    if (code != platform::kOk) {
      FailFile(kExitOutputUnwritable, "cannot write ", *rules.File, code);
    }
  }
  writer.Rules = nullptr;
}

}  // namespace stampreport
