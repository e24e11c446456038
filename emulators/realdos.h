// DOS programs on a real DOS: MS-DOS 4.00 (or a sysop's own DOS) booted
// headless in QEMU from a floppy image that mtools makes, a session's
// commands run by a batch file, the files copied back from the images
// and the machine powered off, under a time limit.
//
// The DOS's system files come from the directory of ../shared/realdos
// beside the source tree that $STAMP_REALDOS_SHARED names (msdos4,
// freedos13, pcmos502: ctest runs the tier once for each), else from
// $STAMP_REALDOS_DIR, else from ../shared/realdos/msdos4. That directory
// holds a boot sector (MSBOOT.BIN or BOOT.BIN), the system files the
// boot sector loads (IO.SYS and MSDOS.SYS, IBMBIO.COM and IBMDOS.COM,
// KERNEL.SYS, or PC-MOS's $$MOS.SYS and $$SHELL.SYS), COMMAND.COM and,
// for the sessions with file sharing, SHARE.EXE or SHARE.COM (PC-MOS
// needs none; its tasks need its ADDTASK.COM, MOS.COM and $386.SYS).
//
// The drives of a session: A: is the boot disk, which also holds the
// session's batch files, outputs and this tier's own DOS tools; B: is a
// second floppy (write-protected when the drive is read-only); C: and D:
// are FAT16 hard disks. A read-only drive of any other letter, such as
// the drive of the programs, has its files put on A:, and its letter in
// the commands becomes A:.
#ifndef EMULATORS_REALDOS_H_
#define EMULATORS_REALDOS_H_

#include <string>
#include <vector>

#include "emulators/dosbox_session.h"

namespace realdos {

// A key pressed through QEMU's monitor (its name for sendkey, e.g.
// "ctrl-pause" for Ctrl-Break) once the debug console (port E9h) has
// shown `after`.
struct Key {
  std::string after;
  std::string name;
};

struct Options {
  bool share = false;  // SHARE loaded before the session's commands
  std::vector<Key> keys;
  // The guest's clock counts the instructions run (QEMU's -icount), so
  // that a wait of a minute in the guest passes in seconds. For sessions
  // whose keys do not race the guest's clock.
  bool instruction_clock = false;
  // PC-MOS only: further tasks (ADDTASK), each running its session's
  // commands (in its current directory, with its environment; the drives
  // are the main session's) at the same time as the main session's. The
  // machine powers off once the main session's commands and every task
  // have ended.
  std::vector<dosbox_session::Session> tasks;
};

struct Result {
  dosbox_session::SessionResult session;
  std::string console;  // the screen's text, cursor moves taken out
  std::string debug;    // what the programs wrote to port E9h
  // Each task's programs, as session.programs holds the main session's.
  std::vector<std::vector<dosbox_session::ProgramResult>> tasks;
};

// The DOS to boot: MS-DOS or PC DOS; FreeDOS (its kernel is KERNEL.SYS),
// whose shell and SHARE answer a few things differently; PC-MOS/386
// ($$MOS.SYS), a multitasking DOS whose kernel shares and locks files
// itself, always, and whose shell's SET resets ERRORLEVEL.
enum class Dos { kMsDos, kFreeDos, kPcMos };
Dos Kind();
bool IsFreeDos();
bool IsPcMos();

// One line naming what the tier needs and does not find (the DOS's
// files, QEMU, mtools, this tier's DOS tools); empty when it can run.
// With `share`, SHARE is needed too.
std::string Missing(bool share);

// Runs the session in a fresh QEMU. The files of the writable drives are
// changed as the programs changed them.
Result Run(const dosbox_session::Session& session, const Options& options);

}  // namespace realdos

#endif  // EMULATORS_REALDOS_H_
