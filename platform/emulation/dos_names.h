// DOS names as DOS itself reads them, for the hosts that are not DOS:
// the POSIX host's walk on descriptors and the in-memory model of the
// tests both take a DOS path apart here, so that the two find the same
// file for the same text.
//
// A name is folded to the form DOS stores: capitals, the base cut to
// eight characters and the extension to three, a trailing dot an empty
// extension. A drive is X: with the host directory that the environment
// variable DOS_DRIVE_X names; "X:\NAME" starts at that directory and
// "X:NAME" at the drive's current directory, which is the program's
// working directory when that lies inside the drive and the drive's root
// otherwise (DOS starts every drive at its root). "." and ".." are taken
// out of the text before any name is looked up, as DOS does; a ".."
// above a drive's root is "path not found".
#ifndef PLATFORM_EMULATION_DOS_NAMES_H_
#define PLATFORM_EMULATION_DOS_NAMES_H_

// Host-only: the DOS programs have the real services.
#ifdef STAMP_PLATFORM_DOS
#error "platform/emulation/ is not part of the DOS build"
#endif

#include <functional>
#include <string>
#include <vector>

#include "platform/host.h"

namespace platform {
namespace dos_names {

// The name as DOS stores it, or false for a name that DOS refuses: an
// empty base ("" or ".X"), a second dot, a wildcard, a control
// character or one of the bytes DOS keeps out of names.
bool FoldName(const std::string& name, std::string* folded);

// Whether a name on disk is one that DOS could see under the folded
// name: it is already an 8.3 name and equal to it without regard to
// case.
bool MatchesFolded(const std::string& on_disk, const std::string& folded);

// The name a create makes of a DOS name: the spelling given (DOS keeps
// it in capitals, the hosts keep the letters as given), its base cut to
// eight characters and its extension to three, a trailing dot dropped.
// A name that DOS refuses comes back as it is.
std::string CreatedName(const std::string& given);

// The value of an environment variable, false when it is not set.
using Environment =
    std::function<bool(const std::string& name, std::string* value)>;

// Where a drive's current directory lies, given the drive's root as the
// environment names it: the names from the root down to the working
// directory when that lies inside the drive (host names, as spelt), or
// false when it does not.
using CurrentInside = std::function<bool(const std::string& drive_root,
                                         std::vector<std::string>* names)>;

// One name of a taken-apart path.
struct PathName {
  std::string Text;  // as given (or as on disk, for a host name)
  // A name of the working directory as the host spells it: matched as
  // it is, never folded.
  bool HostName = false;
};

// A DOS path taken apart.
struct DosPath {
  char Drive = '\0';       // in capitals; '\0' for a path without one
  std::string DriveRoot;   // the drive's host directory, as the variable says
  bool FromRoot = false;   // without a drive: "\NAME", the host's root
  std::vector<PathName> Names;  // from the drive's root, or the start
  // For "X:NAME": the drive's current directory as DOS names it, where
  // the path was looked for (C:\ for the root, C:\RUN inside it).
  std::string StartedIn;
  // Why the path names no place, for a sysop: set with kPathNotFound.
  std::string Why;
};

// Takes dos_path apart. kPathNotFound for an empty path, a drive whose
// variable is unset or empty, or a ".." above the drive's root; *parsed
// says why. Without a drive, "." and ".." stay in the names (the host
// walks them in its own directories) and the path starts at the host's
// root ("\NAME") or its working directory.
IoResult ParseDosPath(const char* dos_path, const Environment& environment,
                      const CurrentInside& current, DosPath* parsed);

// Whether path is a name that the program's command line gave (one of
// `words`, or the value of a word "--NAME=VALUE"), or a name in the
// directory that such a name names: a host name that the sysop typed,
// which the hosts take as spelt (nothing cut or refused), where a name
// from the board's files is a DOS name.
bool FromCommandLine(const std::string& path,
                     const std::vector<std::string>& words);

// The name of the variable that maps drive `letter`.
std::string DriveVariable(char letter);

}  // namespace dos_names
}  // namespace platform

#endif  // PLATFORM_EMULATION_DOS_NAMES_H_
