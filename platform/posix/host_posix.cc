// The host for POSIX systems: DOS services made of files, OFD locks, the
// local clock and standard output. This file holds the process's start
// (standard descriptors, signals, the user acted as), the command line
// and NativeHost(); the class's other methods are defined by topic in
// host_posix_files.cc, host_posix_locks.cc and host_posix_services.cc.
#include "platform/posix/host_posix.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/posix/host_posix_impl.h"

namespace platform {

namespace posix {

void OpenStandardHandles() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int flags = (fd == STDIN_FILENO ? O_RDONLY : O_WRONLY) | O_NOCTTY;
    int opened;
    do {
      opened = open("/dev/null", flags);
    } while (opened < 0 && errno == EINTR);
    // The lowest free descriptor is the closed one; dup2 only in case.
    if (opened >= 0 && opened != fd) {
      dup2(opened, fd);
      close(opened);
    }
  }
}

void PrepareProcess() {
  OpenStandardHandles();
  // A reader that has gone makes a console write fail, not the process;
  // a write past the file-size limit stores what fits and then fails
  // with EFBIG, which the writes take for a full disk.
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
}

bool ColourWanted(bool stdout_is_terminal, bool no_color_set,
                  const char* term) {
  const bool dumb = term != nullptr && std::strcmp(term, "dumb") == 0;
  return stdout_is_terminal && !no_color_set && !dumb;
}

std::string AnsiSequenceFor(uint8_t attribute) {
  // PC colour order (blue before red) to ANSI order (red before blue).
  static const int kAnsiOf[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  const int foreground = attribute & 0x07;
  const bool bright = (attribute & 0x08) != 0;
  const int background = (attribute >> 4) & 0x07;
  std::string sequence = "\x1b[0;";
  sequence += std::to_string((bright ? 90 : 30) + kAnsiOf[foreground]);
  if (background != 0) {
    sequence += ';';
    sequence += std::to_string(40 + kAnsiOf[background]);
  }
  sequence += 'm';
  return sequence;
}

}  // namespace posix

namespace {

// What main() handed over through KeepArguments().
int kept_argc = 0;
const char* const* kept_argv = nullptr;

// Before main and before any file of the board is opened: the standard
// descriptors, the signals, and the user the program acts as.
struct ProcessStart {
  ProcessStart() {
    posix::PrepareProcess();
    posix::ActAsOwnerOfWorkingDirectory();
  }
} process_start;

}  // namespace

namespace posix {

bool PosixHost::CommandArgument(int index, Text<127>* argument) {
  const char* word =
      index >= 1 && index < kept_argc ? kept_argv[index] : nullptr;
  if (word == nullptr) {
    argument->Clear();
    return false;
  }
  *argument = word;
  return true;
}

bool FromCommandLine(const char* path) {
  std::vector<std::string> words;
  for (int i = 1; i < kept_argc; ++i) {
    if (kept_argv[i] != nullptr) words.emplace_back(kept_argv[i]);
  }
  return dos_names::FromCommandLine(path, words);
}

}  // namespace posix

void KeepArguments(int argc, const char* const* argv) {
  kept_argc = argv != nullptr && argc > 0 ? argc : 0;
  kept_argv = argv;
}

Host& NativeHost() {
  static posix::PosixHost host;
  return host;
}

}  // namespace platform
