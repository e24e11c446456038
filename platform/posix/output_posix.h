// A program's output file on POSIX: where the name leads, resolved once
// through descriptors, and the new file that replaces a regular file
// whole, or the device or FIFO that is written in place.
#ifndef PLATFORM_POSIX_OUTPUT_POSIX_H_
#define PLATFORM_POSIX_OUTPUT_POSIX_H_

#include <sys/stat.h>

#include <string>

#include "platform/host.h"

namespace platform {
namespace posix {

// What an output name leads to: its directory, open (O_PATH), and the
// last name in it, as the host's walk (DosWalk) found them.
struct OutputPlace {
  int Directory = -1;
  std::string Name;
  bool Exists = false;
  struct stat Info {};  // the name's own (lstat) when it exists
};

// An output being written.
struct OutputState {
  OutputPlace Place;
  int Fd = -1;
  bool InPlace = false;    // a device or a FIFO, written where it is
  bool Unnamed = false;    // O_TMPFILE: no name until it is whole
  std::string Temporary;   // the new file's name in the directory, if any
};

// Opens the output at the place: a new file in its directory (unnamed
// where the file system allows) for a free name or a regular file; the
// file itself for a character device or a FIFO of this user or root
// (never waiting for a reader: kAccessDenied when the FIFO has none);
// kAccessDenied for anything else. The place passes to *state, which owns it from here.
IoResult OpenOutputAt(OutputPlace* place, OutputState* state);

// Writes to the output: a file whole (WriteFully); a FIFO or a device in
// place waits for room at most a few seconds at a time, then stores no
// more (a short write, as a full disk reports).
IoResult WriteOutputBytes(OutputState* state, const void* bytes, size_t count,
                          size_t* written);

// keep: the new file takes the old one's mode, owner and group where it
// may, is synced, gets the name in one rename and the directory is
// synced; an output in place is closed. !keep, or on a failure: the new
// file goes. Every descriptor of *state is closed.
IoResult FinishOutput(OutputState* state, bool keep);

// Closes every descriptor of the place.
void ClosePlace(OutputPlace* place);

}  // namespace posix
}  // namespace platform

#endif  // PLATFORM_POSIX_OUTPUT_POSIX_H_
