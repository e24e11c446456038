// The I/O error report at the end of the run.
#include "sharedio/exit_report.h"

#include "platform/console.h"
#include "platform/text.h"
#include "platform/waits.h"
#include "sharedio/shared_file.h"

namespace sharedio {

// The code is read once and left as it is, so whatever runs after the report still finds it.
void IoErrorExitReport() {
  const platform::IoResult code = LastIoResult();
  if (code == 0) return;
  // The label takes 17 characters, so even a number as long as -32768 makes 23 and fits the 32.
  platform::Text<32> line("I/O Error Code = ");
  line.AppendDecimal(code);
  platform::ConsoleWriteLine(line.view());
  if (code == platform::kTooManyOpenFiles) {
    // Both advice texts are compared character for character in exit_report_test.cc, spelling and
    // closing blank line included.
    platform::ConsoleWriteLine(
        "This error may be due to lack of file handles. Increase the "
        "FILES= statement");
    platform::ConsoleWriteLine(
        "in your CONFIG.SYS file, reboot your system and try again.");
    platform::ConsoleWriteLine("");
  }
  if (code == platform::kShortRead) {
    platform::ConsoleWriteLine(
        "This error usually indicates that a data file is corrupt. If the "
        "error occured");
    platform::ConsoleWriteLine(
        "on a message subboard or file area, use the CONFIG program to "
        "repair the area.");
    platform::ConsoleWriteLine(
        "If it occured on the User or Alias file, run User/Balance. If you "
        "cannot");
    platform::ConsoleWriteLine(
        "resolve the problem, try restoring the affected files from your "
        "last backup.");
    platform::ConsoleWriteLine("");
  }
  // Reached for each code but 0, with or without advice, after the whole text is out.
  platform::WaitTicks(4);
}

}  // namespace sharedio
