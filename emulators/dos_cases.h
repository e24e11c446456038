// The boards on which the DOS programs are held against the host build
// in every DOS they are tested in (see emulators/dos_comparison.h).
#ifndef EMULATORS_DOS_CASES_H_
#define EMULATORS_DOS_CASES_H_

#include <vector>

#include "emulators/dos_comparison.h"

namespace dos_cases {

std::vector<dos_comparison::DosCase> Boards();
// The boards that need what only an emulator session gives: host files
// read-only to the user both sides run as, or DOSBox's VER SET.
std::vector<dos_comparison::DosCase> EmulatorBoards();

// Boards whose DataPath holds a name that MS-DOS refuses and DOSBox
// takes (a "+"): the host refuses it as MS-DOS does.
std::vector<dos_comparison::DosCase> NamesOnlyDosRefuses();

// The board in C:\, its DataPath C:\BBS\..\..\DATA\ climbing above the
// root of C: (through C:\BBS when `bbs_exists`, else through a missing
// directory; DOS takes "." and ".." out of a path by its text). MS-DOS
// answers "path not found"; DOSBox reads the root's ".." as the root.
dos_comparison::MakeTree DataPathAboveTheRoot(bool bbs_exists);
// Both boards, in C: as a folder of the tree.
std::vector<dos_comparison::DosCase> AboveTheRoot();

}  // namespace dos_cases

#endif  // EMULATORS_DOS_CASES_H_
