// The process: its command line, one chain of exit handlers and the
// run-time error report.
#ifndef PLATFORM_PROCESS_H_
#define PLATFORM_PROCESS_H_

#include <cstdint>

#include "platform/text.h"

namespace platform {

// The words of the program's command line, index 1 for the first; false
// (and the text cleared) past the last.
bool CommandArgument(int index, Text<127>* argument);

using ExitHandler = void (*)();

// Adds a handler to the chain. At every end of the process the handlers
// run once each, in the reverse order of registration; a handler is
// taken off the chain before it runs, so one that ends the process again
// lets the rest of the chain go on.
void RegisterExitHandler(ExitHandler handler);

// Runs the exit handlers, leaves the console in its normal colours and
// ends the process with the exit code.
[[noreturn]] void ExitProgram(int exit_code);

// The run-time error report: runs the exit handlers, then prints
// "Runtime error <code> at <operation> <file>." and ends the process with
// the code as exit code. operation is a verb such as "open" or "write";
// file the name as the system was given it (may be empty).
[[noreturn]] void RuntimeError(uint16_t code, const char* operation,
                               const char* file);

// The run time's own start-up, before every other step of a program:
// the chain of exit handlers starts empty and the heap-exhaustion
// handler (run-time error 203) is installed.
void StartRunTime();

}  // namespace platform

#endif  // PLATFORM_PROCESS_H_
