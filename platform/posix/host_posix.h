// The pieces of the POSIX host that carry its rules: path resolution,
// the one mapping from errno to DOS codes with the transfer loops, the
// renames and temporary names, and the console's colour decision (the
// DOS clock arithmetic is portable: platform/dos_clock.h). host_posix.cc builds
// the Host on them; the tests call them directly, so that midnight, a
// terminal or a full disk need not be waited for.
#ifndef PLATFORM_HOST_POSIX_H_
#define PLATFORM_HOST_POSIX_H_

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/host.h"

struct stat;

namespace platform {
namespace posix {

// ---- Paths (dos_path_posix.cc) -------------------------------------------


// A DOS path taken apart as ResolveDosPath walks it: *drive is its drive
// letter in capitals ('\0' for a path without one, set before any
// failure), *base the host directory it starts from (the drive's, "/" or
// "" for the current directory) and *names its components in order. On a
// drive "." and ".." are gone from them: ".." drops the name before it,
// whether or not that exists, and at the root stays there.
// kPathNotFound: an empty path, or a drive whose variable is unset or
// names no directory.
IoResult SplitDosPath(const char* dos_path, char* drive, std::string* base,
                      std::vector<std::string>* names);

// Turns a DOS path into a host path. Backslash and slash both separate
// components. "X:" (any letter case) roots the path in the host directory
// that the environment variable DOS_DRIVE_X names; "X:NAME" is NAME in that
// directory. A path without a drive is a host path, relative to the
// current directory or absolute. Each component is the exact name when it
// exists, otherwise an entry of the same name without regard to case (the
// first in byte order when several match). A last component that does not
// exist keeps the spelling given and *exists is false.
// kPathNotFound: a drive without variable, an empty path, or a directory
// on the way that is missing or not a directory.
IoResult ResolveDosPath(const char* dos_path, std::string* host_path,
                        bool* exists);
// The same; when the last component exists and is no symbolic link,
// *entry receives what the lookup learnt of it (its stat) and *known is
// true, so that the caller need not ask again.
IoResult ResolveDosPath(const char* dos_path, std::string* host_path,
                        bool* exists, struct stat* entry, bool* known);

// ---- Errors and transfers (errno_map_posix.cc) ---------------------------

// What the host was doing when the operating system refused.
enum class HostOp {
  kOpen,
  kCreate,
  kClose,
  kRead,
  kWrite,
  kSeek,
  kSize,
  kAttributes,
  kLock,
  kConsole,
  kDelete,
  kRename,
};

// The one mapping from errno to a DOS result code. For ENOENT host_path
// (when given) decides between a missing file (2) and a missing
// directory on the way (3).
IoResult DosErrorFromErrno(int error, HostOp op,
                           const char* host_path = nullptr);

// The offset argument of ReadFully and WriteFully that transfers at the
// descriptor's own offset (read(2), write(2)); any other offset is a
// positioned transfer there (pread(2), pwrite(2)), which leaves the
// descriptor's offset alone.
constexpr off_t kAtDescriptorOffset = -1;

// Reads until count bytes have arrived or the end of the file; EINTR is
// retried. An error after some bytes reports those bytes with kOk.
IoResult ReadFully(int fd, void* buffer, size_t count, size_t* transferred,
                   off_t at = kAtDescriptorOffset);
// Writes until every byte is stored; EINTR is retried. A full disk
// (ENOSPC, EFBIG, EDQUOT) or a pipe without reader (EPIPE) ends the loop
// with the stored count and kOk, as DOS reports a full disk; another
// error after some bytes also reports the count.
IoResult WriteFully(int fd, const void* buffer, size_t count,
                    size_t* transferred, HostOp op = HostOp::kWrite,
                    off_t at = kAtDescriptorOffset);

// The errno behind the last code that DosErrorFromErrno made, and that
// code in *code.
int LastMappedErrno(IoResult* code);

// ---- Diagnostics (explain_posix.cc) --------------------------------------

// Why a DOS path failed, as one text: the host path it resolves to (made
// absolute), or why there is none ("no host path: DOS_DRIVE_C is not
// set"), then the reason: the system's reason for the first part that
// does not resolve, or what the host finds at the end now (a directory, a
// read-only file, a file this user may not read and write, a file too
// short), else the system's last error (last_errno when not 0), else what
// the DOS code means. detail, when given, is added after it. A code of
// kOk (a refusal of the programs' own) takes no host reason.
std::string ExplainDosPath(const char* dos_path, IoResult code,
                           const char* detail, int last_errno);

// ---- Names (file_names_posix.cc) -----------------------------------------

// Gives the file at host path `from` the name `to` unless `to` exists:
// kAccessDenied then, and nothing changes. The new name appears at once
// with the whole file behind it. Tries the kernel's rename that never
// replaces, then a hard link and the removal of the old name, then, on a
// file system that has neither, RenameIfFree.
IoResult RenameNoReplace(const char* from, const char* to);
// The second way: link(to), then unlink(from). kInvalidFunction when the
// file system has no hard links.
IoResult RenameByLink(const char* from, const char* to);
// The last way: rename(2) when `to` does not exist. The look and the
// rename are two steps, so a name made in between would be replaced;
// only used where the file system offers nothing better.
IoResult RenameIfFree(const char* from, const char* to);

// Gives the unnamed file open as fd (O_TMPFILE) the host path `to`,
// never replacing: kFileExists when `to` is taken; kInvalidFunction when
// this process can do neither (no /proc, and AT_EMPTY_PATH needs a
// capability it lacks).
IoResult LinkUnnamed(int fd, const char* to);

// Whether a DOS directory prefix ends in a backslash, slash or colon.
bool EndsInSeparator(const char* directory);
// The 8.3 name that CreateTemporary tries for a seed: STMP, four capital
// hex digits of the seed and .TMP, so that a sysop who finds one left by
// a killed run can tell what it is (a half-made file of these programs).
std::string TemporaryName(uint32_t seed);

// ---- Files that are not opened (file_checks_posix.cc) --------------------

// Why the host refuses to open the file that host_path leads to as a
// board file, or "" when it does not. A symbolic link on the way is
// followed only where the kernel's protected_symlinks rule would follow
// it, in every directory and not only in sticky ones: when the link
// belongs to this (effective) user or to the owner of the directory that
// holds it. The file at the end must be a regular file (FileRefusal).
// When the path leads to a file, *target is its stat and *exists true. A
// path that does not resolve (a missing part, a loop) is no refusal: the
// open itself tells why.
std::string OpenRefusal(const std::string& host_path, struct stat* target,
                        bool* exists);
// Why a file as stat describes it is not opened, or "": anything but a
// regular file or a directory (a FIFO, a device, a socket), and a file of
// 4 GiB or more, which the 32-bit positions of DOS cannot reach.
std::string FileRefusal(const struct stat& info);

// The text as a terminal may show it: each byte below 20h, DEL, and each
// byte that is not part of a well-formed UTF-8 character (or that forms
// a C1 control character) becomes \xHH.
std::string EscapeForTerminal(const std::string& text);

// ---- Process start (host_posix.cc) ---------------------------------------

// Opens each of descriptors 0, 1 and 2 that is closed on /dev/null (0 for
// reading, 1 and 2 for writing), so that no file opened later can become
// the console.
void OpenStandardHandles();
// OpenStandardHandles, and SIGPIPE and SIGXFSZ ignored: a console write
// to a pipe whose reader has gone, and a write past the file-size limit,
// fail and are reported (the limit as a full disk). Runs before main.
void PrepareProcess();

// ---- Console (host_posix.cc) ---------------------------------------------

// Whether text attributes become colours: only on a terminal, only when
// NO_COLOR is not set (to any value), and not when TERM is "dumb" (a
// terminal that shows escape sequences as text); term may be null.
bool ColourWanted(bool stdout_is_terminal, bool no_color_set,
                  const char* term);

// The ANSI sequence for a PC text attribute: bright foregrounds as 90-97,
// a black background as the terminal's own, blink ignored.
std::string AnsiSequenceFor(uint8_t attribute);
constexpr const char* kAnsiReset = "\x1b[0m";

}  // namespace posix
}  // namespace platform

#endif  // PLATFORM_HOST_POSIX_H_
