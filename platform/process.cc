// The exit handler chain and the run-time error report.
#include "platform/process.h"

#include <cstdio>
#include <cstdlib>
#include <new>

#include "platform/host.h"
#include "platform/platform_services.h"

namespace platform {
namespace {

constexpr int kMaxExitHandlers = 16;

ExitHandler exit_handlers[kMaxExitHandlers];
int exit_handler_count = 0;

// Runs every handler still on the chain, newest first. Each is taken off
// before it runs, so a handler that ends the process again (and so comes
// back here) does not run twice.
void RunExitHandlers() {
  while (exit_handler_count > 0) {
    --exit_handler_count;
    ExitHandler handler = exit_handlers[exit_handler_count];
    exit_handlers[exit_handler_count] = nullptr;
    handler();
  }
}

void HeapFailure() { RuntimeError(kHeapOverflow, "heap allocation", ""); }

}  // namespace

bool CommandArgument(int index, Text<127>* argument) {
  return CurrentServices().CommandArgument(index, argument);
}

void RegisterExitHandler(ExitHandler handler) {
  // A fixed chain: more handlers than this is a fault of the program.
  if (handler == nullptr || exit_handler_count >= kMaxExitHandlers) {
    std::abort();
  }
  exit_handlers[exit_handler_count++] = handler;
}

void ExitProgram(int exit_code) {
  RunExitHandlers();
  CurrentServices().Terminate(exit_code);
  std::abort();  // a host's Terminate never comes back
}

void RuntimeError(uint16_t code, const char* operation, const char* file) {
  RunExitHandlers();
  if (operation == nullptr) operation = "";
  // Written straight to the host: the console module would end the
  // process again on a failed write. A failure here is ignored.
  char line[320];
  int length;
  if (file == nullptr || file[0] == '\0') {
    length = std::snprintf(line, sizeof line, "Runtime error %u at %s.\r\n",
                           static_cast<unsigned>(code), operation);
  } else {
    length = std::snprintf(line, sizeof line,
                           "Runtime error %u at %s %s.\r\n",
                           static_cast<unsigned>(code), operation, file);
  }
  if (length > 0) {
    size_t size = static_cast<size_t>(length);
    if (size >= sizeof line) {
      // Cut, but keep the line end.
      size = sizeof line - 1;
      line[size - 3] = '.';
      line[size - 2] = '\r';
      line[size - 1] = '\n';
    }
    CurrentServices().ConsoleWrite(line, size);
  }
  CurrentServices().Terminate(code);
  std::abort();
}

void StartRunTime() {
  for (ExitHandler& handler : exit_handlers) handler = nullptr;
  exit_handler_count = 0;
  std::set_new_handler(HeapFailure);
}

}  // namespace platform
