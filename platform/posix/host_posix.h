// The pieces of the POSIX host that carry its rules: path resolution,
// the one mapping from errno to DOS codes with the transfer loops, the
// renames and temporary names, and the console's colour decision (the
// DOS clock arithmetic is the emulation's: platform/emulation/dos_clock.h).
// PosixHost (host_posix_impl.h) builds the Host on them; the tests call
// them directly, so that midnight, a terminal or a full disk need not be
// waited for.
#ifndef PLATFORM_POSIX_HOST_POSIX_H_
#define PLATFORM_POSIX_HOST_POSIX_H_

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/emulation/dos_names.h"
#include "platform/host.h"

namespace platform {
namespace posix {

// ---- Paths (dos_walk_posix.cc) -------------------------------------------

// A file descriptor that closes itself.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor();
  Descriptor(Descriptor&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  Descriptor& operator=(Descriptor&& other) noexcept;
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int Get() const { return fd_; }
  void Reset(int fd = -1);
  int Release();

 private:
  int fd_;
};

// A DOS path walked on descriptors to the directory that holds its last
// name (dos_names.h says how the path is taken apart and how names
// match). The walk starts at the drive's directory (DOS_DRIVE_<X>), the
// host's root ("\NAME") or the working directory, and enters one name at
// a time with O_PATH | O_NOFOLLOW from the directory it holds open. Each
// name is matched once in that directory: the exact name (in a path from
// the host's root, which is a host path, or when it is an 8.3 name
// already), else the name in capitals, else the first 8.3 entry in byte
// order that is the same name without regard to case. A name that DOS
// refuses is found nowhere but in a host path (one from the host's root,
// or one from the command line: FromCommandLine). A symbolic link is
// decided on and read from its own descriptor, and followed only when it
// belongs to this (effective) user or to root (LinkRefusal); its names
// are host names, walked the same way. Every directory the walk holds,
// from the host's root (or, for the working directory, its parents up to
// the root), is checked on its own descriptor by the trust rule
// (DirectoryRefusal, EntryRefusal): kAccessDenied with Refusal() saying
// which directory and what to change. The last name is looked at
// (without following) but not opened: the host opens, creates, links or
// removes it relative to Directory(), and checks what it opened on its
// own descriptor.
class DosWalk {
 public:
  DosWalk();
  // Walks to the last name. kPathNotFound: no such drive, a ".." above
  // its root, a directory on the way missing or no directory;
  // kAccessDenied: a link on the way refused (Refusal() says why);
  // kFileNotFound: a last name that DOS does not allow. A last name that
  // is not there is kOk with Exists() false, and Name() is then the name
  // a create makes: the spelling given, cut to 8.3.
  IoResult Walk(const char* dos_path);
  // When the last name is a symbolic link: follows it as the walk
  // follows links on the way (kAccessDenied when refused), so that the
  // last name is then the link's target.
  IoResult FollowLast();

  int Directory() const { return directory_.Get(); }
  const std::string& Name() const { return last_; }  // "" for a directory
                                                     // walked to itself
  bool Exists() const { return exists_; }
  // The last entry as found, without following it (valid when Exists()).
  const struct stat& Entry() const { return entry_; }
  // The host path walked, as text for diagnostics.
  std::string HostPath() const;
  const std::string& Refusal() const { return refusal_; }
  // Why the walk failed, for a sysop ("" when it did not).
  const std::string& Why() const { return why_; }
  // For "X:NAME": the drive's current directory it started from.
  const std::string& StartedIn() const { return started_in_; }
  // The system's error for a look at a name that failed otherwise than
  // as missing (a directory that may not be searched), or 0.
  int LookupErrno() const { return lookup_errno_; }
  // The owner and group of the directory that Refusal() names when it was
  // refused only for belonging to another user (RefusedOwner() is then
  // not 0), so that the report as root may act as that user instead.
  uid_t RefusedOwner() const { return refused_owner_; }
  gid_t RefusedGroup() const { return refused_group_; }

 private:
  IoResult Start(const char* dos_path);
  IoResult FindName(const dos_names::PathName& given, bool last,
                    std::string* actual, struct stat* found);
  IoResult Enter(const std::string& name);
  IoResult FollowLink(int link, const struct stat& info,
                      const std::string& text, std::string* last);
  IoResult StartAt(const std::string& host_path);
  IoResult HoldRoot();
  IoResult FinalRefusal();
  IoResult OpenFailed(int error);

  Descriptor directory_;
  struct stat held_ {};  // directory_'s own
  std::string text_;
  std::vector<dos_names::PathName> names_;
  std::string last_;
  bool exists_ = false;
  bool host_path_ = false;
  struct stat entry_ {};
  int links_ = 0;
  int lookup_errno_ = 0;
  uid_t refused_owner_ = 0;
  gid_t refused_group_ = 0;
  std::string refusal_;
  std::string why_;
  std::string started_in_;
};

// Why a symbolic link is not followed, or "": it belongs neither to this
// (effective) user nor to root. (The kernel's protected_symlinks rule
// also trusts the owner of the link's directory; a node run by root in a
// directory of another user must not.)
std::string LinkRefusal(const struct stat& link, const std::string& text);
// Why a regular file is not opened, or "": it has more than one name and
// its directory (as `directory` describes it) may be written by a user
// other than this one or root, who could have linked any file there.
std::string HardLinkRefusal(const struct stat& file,
                            const struct stat& directory,
                            const std::string& text);
// dos_names::FromCommandLine over the words that main() handed to
// KeepArguments: DosWalk takes such a path as the host spells it (exact
// names first, nothing cut or refused), as it takes a path from the
// host's root.
bool FromCommandLine(const char* path);

// The host path that a DOS path walks to (DosWalk), as text: *exists
// tells whether the last name is there. Used for diagnostics and tests;
// the file calls work on the walk's descriptors.
IoResult ResolveDosPath(const char* dos_path, std::string* host_path,
                        bool* exists);

// ---- Who the programs act as (trust_posix.cc) ----------------------------

// Started as root, the program acts as the user who owns the working
// directory, with that directory's group, for good (ActAs); an all-root
// board stays root's. Runs before main.
void ActAsOwnerOfWorkingDirectory();
// Sets every user and group id of the process to user and group, the
// added groups to that group alone; false when not all of it was done.
bool ActAs(uid_t user, gid_t group);
// Whether a file of this owner may be trusted: root's, or the acting
// (effective) user's.
bool TrustedOwner(uid_t owner);
// Why the directory (as fstat of fd gave it) is not trusted, or "": it
// belongs to neither the acting user nor root, or users other than its
// owner may write it (every user, or a group the acting user is not in)
// and it is not sticky. The message names the directory by fd.
std::string DirectoryRefusal(const struct stat& directory, int fd,
                             const std::string& fallback);
// Why an entry (nullptr: a name that is not there, or a file) is not
// taken from a trusted directory that others may write (a sticky one):
// only a directory or a link of the acting user or root is.
std::string EntryRefusal(const struct stat& directory, int fd,
                         const struct stat* entry,
                         const std::string& fallback);
// Why a file that names the board's other paths (CONFIG.SL2, whose
// DataPath says where the board's files are) is not read, or "": it
// belongs to neither the acting user nor root, or others may write it.
std::string NamingFileRefusal(const struct stat& file, const std::string& name,
                              const std::string& text);
// DirectoryRefusal and EntryRefusal of the directory fd and each of its
// parents up to the host's root, in *refusal ("" when all are trusted);
// the system's error when one could not be looked at (then none is), or 0.
int AncestryRefusal(int directory, std::string* refusal);
// The host path of an open descriptor, from /proc, or fallback.
std::string DescriptorPath(int fd, const std::string& fallback);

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

// openat(2), tried again while a signal cuts it short.
int OpenAt(int dir, const char* name, int flags, mode_t mode = 0);
// An unnamed file in the directory (O_TMPFILE with flags, O_RDWR or
// O_WRONLY, and mode less the umask), or -1 with errno, which is
// EOPNOTSUPP when the directory's file system has no unnamed files.
int OpenUnnamed(int dir, int flags, mode_t mode = 0666);
// The mode that the board's files are made with (less the umask): the
// owner and the group read and write, no other user may open them, so
// none can hold a lock on them.
constexpr mode_t kBoardFileMode = 0660;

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

// Gives the file `from` in directory from_dir the name `to` in to_dir
// (descriptors, or AT_FDCWD for host paths) unless `to` exists:
// kAccessDenied then, and nothing changes. The new name appears at once
// with the whole file behind it. Tries the kernel's rename that never
// replaces, then a hard link and the removal of the old name, then, on a
// file system that has neither, RenameIfFree.
IoResult RenameNoReplace(int from_dir, const char* from, int to_dir,
                         const char* to);
// The second way: link `to`, then unlink `from`. kInvalidFunction when
// the file system has no hard links.
IoResult RenameByLink(int from_dir, const char* from, int to_dir,
                      const char* to);
// The last way: rename when `to` does not exist. The look and the rename
// are two steps, so a name made in between would be replaced; only used
// where the file system offers nothing better.
IoResult RenameIfFree(int from_dir, const char* from, int to_dir,
                      const char* to);

// Gives the unnamed file open as fd (O_TMPFILE) the name `to` in the
// directory to_dir, never replacing: kFileExists when `to` is taken;
// kInvalidFunction when this process can do neither (no /proc, and
// AT_EMPTY_PATH needs a capability it lacks).
IoResult LinkUnnamed(int fd, int to_dir, const char* to);

// The names of a host path between its slashes, in order.
std::vector<std::string> PathNames(const std::string& path);

// Whether a DOS directory prefix ends in a backslash, slash or colon.
bool EndsInSeparator(const char* directory);
// The 8.3 name that CreateTemporary tries for a seed: STMP, four capital
// hex digits of the seed and .TMP, so that a sysop who finds one left by
// a killed run can tell what it is (a half-made file of these programs).
std::string TemporaryName(uint32_t seed);

// ---- Directories as locks (lock_dirs_posix.cc) --------------------------

// Host::MakeDirectory, RemoveDirectory, EntryStamp and CountSpellings:
// the name walked once (DosWalk), the call made in the directory that
// holds it. mkdirat(2) decides a race; a link of that name is neither
// followed nor removed; the stamp hashes the entry's device, inode and
// change time; the count reads the directory once.
IoResult MakeDirectoryAt(const char* dos_path);
IoResult RemoveDirectoryAt(const char* dos_path);
IoResult EntryStampOf(const char* dos_path, uint32_t* stamp);
IoResult CountSpellingsOf(const char* dos_path, uint16_t* count);

// ---- Files that are not opened (file_checks_posix.cc) --------------------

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

#endif  // PLATFORM_POSIX_HOST_POSIX_H_
