// The console: standard output with a current text attribute, and
// Ctrl-Break.
//
// Every line ends with carriage return and line feed. After each output
// the console looks for a pending Ctrl-Break: when one is there it writes
// "^C" and a line end and ends the process through ExitProgram(255). A
// failed output ends the process with the run-time error report.
#ifndef PLATFORM_CONSOLE_H_
#define PLATFORM_CONSOLE_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/host.h"

namespace platform {

// Takes the normal attribute from the screen and turns Ctrl-Break
// handling on.
void InitConsole();

// The attribute found at start-up.
uint8_t NormalTextAttribute();
uint8_t CurrentTextAttribute();
void SetTextAttribute(uint8_t attribute);
// Sets the foreground colour (0-15), keeping the background, blink off.
void SetForegroundColour(uint8_t colour);

// Writes the text without a line end.
void ConsoleWrite(std::string_view text);
// Writes the text and a line end.
void ConsoleWriteLine(std::string_view text);
// Writes the bytes for a program that tells of a failed write itself: the
// host's code is answered instead of the run-time error report; after a
// write that worked a pending Ctrl-Break still ends the run.
IoResult ConsoleWriteAnswering(const char* bytes, size_t length);

// Whether the console is a terminal that shows text as Unicode (UTF-8)
// rather than as the board's code page (on DOS never).
bool ConsoleIsTerminal();

}  // namespace platform

#endif  // PLATFORM_CONSOLE_H_
