// The seam to the host: every DOS, BIOS and multitasker service that the
// programs use, behind one narrow interface.
//
// The rest of the system calls these services through CurrentHost() and
// never talks to the operating system itself. Each program links one
// implementation: the POSIX host (posix/host_posix_impl.h) in the host
// programs, the DOS host (dos/dos_host_impl.h) in the DOS programs. Unit
// tests install a FakeHost (testing/doubles/fake_host.h), which answers
// from the in-memory model of DOS, with SetHost().
//
// Outside platform/, the modules call only what Host itself declares:
// the files, the region locks, the output, the environment, the
// diagnostics, GetDosVersion, GetDate and GetTime. The clocks' waits, the
// multitasker, the console, the command line and the process end are
// PlatformServices, a private base of Host that only platform's own
// modules (waits.h, multitasker.h, console.h, process.h, through
// platform_services.h) reach, so that a module calling one does not
// compile.
//
// Every call answers with a DOS result code (the IoResult values below),
// never with errno or an exception. Paths are DOS paths exactly as the
// board's files hold them; the host resolves them as DOS does
// (dos_names.h: drives come from DOS_DRIVE_<letter>, "X:NAME" starts in
// the drive's current directory, names are cut to 8.3 and match without
// regard to case; on POSIX see DosWalk in host_posix.h).
#ifndef PLATFORM_HOST_H_
#define PLATFORM_HOST_H_

#include <cstddef>
#include <cstdint>

#include "platform/text.h"

namespace platform {

// One numbering of results for the whole system: a signed 16-bit number,
// which the shared-file layer keeps as its LastIoResult.
using IoResult = int16_t;
constexpr IoResult kOk = 0;
constexpr IoResult kInvalidFunction = 1;  // also: no lock support (SHARE)
constexpr IoResult kFileNotFound = 2;
constexpr IoResult kPathNotFound = 3;
constexpr IoResult kTooManyOpenFiles = 4;
constexpr IoResult kAccessDenied = 5;
constexpr IoResult kInvalidHandle = 6;
constexpr IoResult kInvalidData = 13;
constexpr IoResult kInvalidAccessCode = 12;
constexpr IoResult kNoMoreFiles = 18;
constexpr IoResult kWriteFault = 29;
constexpr IoResult kReadFault = 30;
constexpr IoResult kGeneralFailure = 31;
constexpr IoResult kSharingViolation = 32;
constexpr IoResult kLockViolation = 33;
constexpr IoResult kSharingBufferOverflow = 36;
constexpr IoResult kFileExists = 80;
constexpr IoResult kShortRead = 100;   // fewer bytes arrived than asked
constexpr IoResult kShortWrite = 101;  // fewer bytes stored than asked
constexpr IoResult kFileNotOpen = 103;
constexpr IoResult kHeapOverflow = 203;

// A DOS file handle. kNoHandle is never a valid one.
using Handle = int32_t;
constexpr Handle kNoHandle = -1;

// The DOS open-mode byte: access in bits 0-2, sharing mode in bits 4-6.
constexpr uint8_t kAccessRead = 0x00;
constexpr uint8_t kAccessWrite = 0x01;
constexpr uint8_t kAccessReadWrite = 0x02;
constexpr uint8_t kShareCompatibility = 0x00;
constexpr uint8_t kShareDenyAll = 0x10;
constexpr uint8_t kShareDenyWrite = 0x20;
constexpr uint8_t kShareDenyRead = 0x30;
constexpr uint8_t kShareDenyNone = 0x40;

// DOS file attributes.
constexpr uint8_t kAttrReadOnly = 0x01;
constexpr uint8_t kAttrHidden = 0x02;
constexpr uint8_t kAttrSystem = 0x04;
constexpr uint8_t kAttrVolumeLabel = 0x08;
constexpr uint8_t kAttrDirectory = 0x10;
constexpr uint8_t kAttrArchive = 0x20;

// Whether c ends the directory part of a DOS path: a backslash, a slash
// or the colon after a drive letter.
constexpr bool EndsDirectory(char c) {
  return c == '\\' || c == '/' || c == ':';
}

// Whether c separates the names of a DOS path: a backslash or a slash.
constexpr bool IsPathSeparator(char c) { return c == '\\' || c == '/'; }

// A letter in capitals, as DOS compares names; other bytes as they are.
constexpr char AsciiUpper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// The next name of a DOS path from p, separators before it skipped: its
// *length bytes start at *name, and the rest of the path follows the
// returned pointer. *length is 0 at the end of the path.
inline const char* NextPathName(const char* p, const char** name,
                                size_t* length) {
  while (IsPathSeparator(*p)) ++p;
  *name = p;
  while (*p != '\0' && !IsPathSeparator(*p)) ++p;
  *length = static_cast<size_t>(p - *name);
  return p;
}

enum class SeekFrom { kStart, kCurrent, kEnd };

struct FoundFile {
  Text<12> Name;  // 8.3 name as found
  uint32_t Size = 0;
  uint8_t Attributes = 0;
};

struct DosVersionNumber {
  uint8_t Major = 0;
  uint8_t Minor = 0;  // hundredths: 3.30 is major 3, minor 30
};

struct DosDate {
  uint16_t Year = 1980;
  uint8_t Month = 1;  // 1 to 12
  uint8_t Day = 1;    // 1 to 31
};

struct DosTime {
  uint8_t Hour = 0;
  uint8_t Minute = 0;
  uint8_t Second = 0;
  uint8_t Hundredths = 0;
};

// INT 1Ah function 00h: ticks since midnight (CX:DX) and the midnight
// flag (AL). Reading it clears the flag.
struct BiosClock {
  uint32_t Ticks = 0;
  uint8_t MidnightFlag = 0;
};

// A program's output file between Host::OpenOutput and CloseOutput.
struct OutputFile {
  platform::Handle Handle = kNoHandle;
  Text<79> Name;       // as the program gave it
  Text<79> Temporary;  // where the new file is written until it is kept;
                       // empty for an output written in place
};

// The services that only platform/ calls: the command line, the clocks
// that waits.h steps by, the multitasker, the console and the process
// end. A private base of Host: platform's modules reach it through
// PlatformAccess (platform_services.h); the rest of the system through
// those modules.
class PlatformServices {
 public:
  virtual ~PlatformServices() = default;

  // The words of the program's command line, index 1 for the first; false
  // (and the text cleared) past the last. On POSIX the arguments that
  // main() handed to KeepArguments; on DOS the command tail in the PSP,
  // split at blanks and tabs (at most 127 characters in all).
  virtual bool CommandArgument(int index, Text<127>* argument) = 0;

  // ---- Clocks ----------------------------------------------------------

  // 2Bh: 0 when accepted, FFh for an impossible date.
  virtual uint8_t SetDate(const DosDate& date) = 0;
  // INT 1Ah function 00h. On the host: ticks since local midnight; the
  // flag is 1 on the first reading after the local date has changed since
  // the previous reading.
  virtual BiosClock ReadBiosClock() = 0;
  // The 32-bit BIOS tick counter at 0040h:006Ch (it restarts at
  // midnight; reading it leaves the midnight flag alone).
  virtual uint32_t ReadTickCounter() = 0;
  // A very short pause for a loop that waits for a clock to step; it
  // keeps the processor free without giving up the time slice.
  virtual void PauseBriefly() = 0;

  // ---- Multitasker interfaces --------------------------------------------

  virtual uint8_t DesqViewProbe() = 0;           // AL after 21h/2B01h
  virtual uint8_t WindowsEnhancedProbe() = 0;    // AL after 2Fh/1600h
  virtual uint16_t WindowsStandardProbe() = 0;   // AX after 2Fh/4680h
  virtual uint8_t DoubleDosProbe() = 0;          // AL after 21h/E4h
  virtual void DesqViewRelease() = 0;            // INT 15h AX=1000h
  virtual void DoubleDosRelease() = 0;           // INT 21h AX=EE01h
  virtual uint8_t MultiplexRelease() = 0;        // AL after 2Fh/1680h
  virtual void DosIdle() = 0;                    // INT 28h

  // ---- Console -----------------------------------------------------------

  // Writes the bytes to the console (standard output) in the current
  // text attribute. A failure, or fewer bytes written, gives a DOS code.
  virtual IoResult ConsoleWrite(const char* text, size_t length) = 0;
  // The PC text attribute: foreground in bits 0-3, background in bits
  // 4-6, blink in bit 7. On POSIX it becomes an ANSI colour only when
  // standard output is a terminal and NO_COLOR is not set; otherwise no
  // escape sequence is ever written.
  virtual void SetTextAttribute(uint8_t attribute) = 0;
  virtual uint8_t StartupTextAttribute() = 0;
  // Whether the console is a terminal that shows text as Unicode
  // (UTF-8) rather than as the board's code page. On POSIX: standard
  // output is a terminal. The DOS console shows code page 437 itself.
  virtual bool ConsoleIsTerminal() = 0;
  // Turns Ctrl-Break detection on.
  virtual void EnableBreakCheck() = 0;
  // True once for each Ctrl-Break pressed since the last call.
  virtual bool TakeBreak() = 0;

  // ---- Process -----------------------------------------------------------

  // Ends the process with the exit code; the console is left in its
  // normal colours. Does not run the exit handlers (process.h does).
  [[noreturn]] virtual void Terminate(int exit_code) = 0;
};

class Host : private PlatformServices {
 public:
  ~Host() override = default;

  // ---- Files (INT 21h) ---------------------------------------------------

  // 3Dh: opens an existing file with the open-mode byte. A read-only file
  // opened for writing, or a directory, gives kAccessDenied; a missing
  // file kFileNotFound; a missing directory on the way kPathNotFound; an
  // access value above 2 kInvalidAccessCode. kSharingViolation (or
  // kLockViolation) when another process holds the file in a way that
  // excludes this open: DOS with SHARE, or a network, while another node
  // has it open; kAccessDenied is kept for a refusal that waiting cannot
  // change. Every sharing mode is accepted; the POSIX host does not
  // enforce deny modes (region locks keep the nodes apart) and answers
  // kSharingViolation only where the file system refuses for another
  // holder (EBUSY, as an SMB mount answers a sharing violation), and
  // where the name leads to another file at the open than at the look
  // before it (another process gave it to a new file meanwhile).
  // The POSIX host looks each name up once, on descriptors, opens only
  // regular files below 4 GiB, never waits in an open, follows a
  // symbolic link only when it belongs to the running (effective) user
  // or to root, and opens a file with a second name only in a directory
  // that no other user may write (posix::LinkRefusal, HardLinkRefusal);
  // any other file gives kAccessDenied. Create keeps the same rules for a
  // file that exists.
  virtual IoResult Open(const char* dos_path, uint8_t open_mode,
                        Handle* handle) = 0;
  // 3Ch: creates the file with normal attributes, or cuts an existing one
  // to 0 bytes; the handle is open for reading and writing. A read-only
  // file or a directory of that name gives kAccessDenied. A new file keeps
  // the spelling given.
  virtual IoResult Create(const char* dos_path, Handle* handle) = 0;
  // 5Bh: like Create, but only when no file of that name exists at that
  // moment; otherwise kFileExists (kAccessDenied for a read-only file or a
  // directory) and nothing is touched. kInvalidFunction, and nothing
  // touched, on a DOS before 3.0, which has no such function (nor file
  // sharing: there the caller may use Create, no other node being able
  // to make the file meanwhile).
  virtual IoResult CreateNew(const char* dos_path, Handle* handle) = 0;
  // 3Eh. Drops the locks held through this handle; closing never drops a
  // region lock held through another handle.
  virtual IoResult Close(Handle handle) = 0;
  // 3Fh: reads up to count bytes at the handle's position; *transferred
  // tells how many arrived (fewer at the end of the file, no error). The
  // buffer past those bytes is left as it was, on a refusal all of it.
  // kAccessDenied on a handle opened for writing only. kLockViolation,
  // and nothing read, when another process holds a region lock on any
  // byte of [position, position + count); the locks of this process never
  // count, and a file system that cannot tell about locks has none.
  virtual IoResult Read(Handle handle, void* buffer, uint16_t count,
                        uint16_t* transferred) = 0;
  // 40h: writes count bytes at the position; *transferred tells how many
  // were stored (fewer on a full disk, no error). A count of 0 cuts (or
  // extends) the file at the position and is never refused for a lock.
  // kAccessDenied on a handle opened for reading only; kLockViolation as
  // for Read, and nothing written.
  virtual IoResult Write(Handle handle, const void* buffer, uint16_t count,
                         uint16_t* transferred) = 0;
  // 42h: moves the position; *position receives the new one. From the
  // start the offset is taken as unsigned (CX:DX); a position before the
  // start of the file gives kInvalidFunction.
  virtual IoResult Seek(Handle handle, int32_t offset, SeekFrom from,
                        uint32_t* position) = 0;
  // The length of the file as this handle sees it (42h to the end and
  // back); the position is left unchanged.
  virtual IoResult Size(Handle handle, uint32_t* size) = 0;
  // 43h: the attributes of a file or directory.
  virtual IoResult GetAttributes(const char* dos_path,
                                 uint8_t* attributes) = 0;
  // 4Eh: finds the file of that name (no wildcards are used here) when
  // its attributes pass the mask: read-only and archive files always;
  // hidden, system and directories only when the mask names them.
  // kNoMoreFiles (or kFileNotFound / kPathNotFound) when none.
  virtual IoResult FindFirst(const char* dos_path, uint8_t attribute_mask,
                             FoundFile* found) = 0;
  // 41h: deletes the file. kFileNotFound / kPathNotFound when it is not
  // there; kAccessDenied for a read-only file or a directory.
  virtual IoResult Delete(const char* dos_path) = 0;

  // 56h: gives the file `from` the name `to` (same directory). Never
  // replaces: when `to` exists the answer is kAccessDenied and nothing
  // changes. The file should not be open.
  virtual IoResult Rename(const char* from, const char* to) = 0;

  // 5Ah: creates a new file with a name of its own choosing that no file
  // in `directory` has, and opens it for reading and writing.
  // `directory` is a DOS path prefix: empty for the current directory, or
  // ending in a backslash, slash or colon. *path receives `directory`
  // followed by the new 8.3 name. kInvalidFunction, and nothing made, on
  // a DOS before 3.0, as for CreateNew.
  virtual IoResult CreateTemporary(const char* directory, Text<79>* path,
                                   Handle* handle) = 0;

  // Gives the file `from` the name `to`, replacing a file `to` that is
  // there, so that a reader of `to` finds either the old file or the new
  // one, whole. On POSIX one rename(2); on DOS 41h on `to` (when it is
  // there), then 56h: between the two a reader finds no `to` at all, but
  // never a part of one. kAccessDenied when `to` is read-only or a
  // directory; `from` is then left as it was.
  virtual IoResult Replace(const char* from, const char* to) = 0;

  // Makes the new file dos_path holding exactly the count bytes so that
  // it appears under its name whole, at once, and never in place of a
  // file of that name: kFileExists, with nothing changed, when the name
  // is taken. Until then the file has no name, so a run that ends half
  // way leaves nothing behind. On another failure nothing is left behind
  // either, and *failed is null when no file was made at all, else the
  // step that failed ("write" or "close").
  // kInvalidFunction when the host or its file system has no such way:
  // the caller then makes the file under a temporary name and renames
  // it. The DOS host has none.
  virtual IoResult CreateWhole(const char* dos_path, const void* bytes,
                               uint16_t count, const char** failed) = 0;

  // ---- Directories as locks (39h, 3Ah) ----------------------------------

  // 39h: makes the directory dos_path, keeping the spelling given. Of
  // processes that make the same name at once exactly one gets kOk: the
  // file system decides (DOSBox passes it on as one mkdir(2)).
  // kAccessDenied when anything of that name is there already, or the
  // directory may not be written; kPathNotFound for a missing directory
  // on the way. kInvalidFunction where the host has no such call.
  virtual IoResult MakeDirectory(const char* dos_path) = 0;
  // 3Ah: removes the empty directory dos_path. kPathNotFound (or
  // kFileNotFound) when it is not there; kAccessDenied when it holds
  // anything, is a file or the current directory.
  virtual IoResult RemoveDirectory(const char* dos_path) = 0;
  // A number for the present making of the entry dos_path (a file or a
  // directory; a last link not followed): it stays while the entry is
  // there and differs for an entry of that name made anew two seconds or
  // more later. On DOS the date and time of its directory entry (4Eh,
  // two-second steps); on POSIX its device, inode and change time.
  // kFileNotFound (or kPathNotFound) when there is none.
  virtual IoResult EntryStamp(const char* dos_path, uint32_t* stamp) = 0;
  // How many entries of the name's directory are this DOS name without
  // regard to case: a POSIX file system may hold both "activity.log" and
  // "ACTIVITY.LOG", which DOS would take for one. kInvalidFunction where
  // there can be only one (DOS itself).
  virtual IoResult CountSpellings(const char* dos_path, uint16_t* count) = 0;
  // From now on each write through the handle goes to the end of the
  // file as it is at that moment (O_APPEND), whatever the position, so
  // that two processes' writes never overlap; the position then follows
  // the end. kInvalidFunction where the host has no such mode (DOS).
  virtual IoResult AppendAtEnd(Handle handle) = 0;

  // Whether the two names lead to the same file: on POSIX the same
  // device and inode, a link followed as Open follows it; on DOS the same
  // full name after TRUENAME (60h). *same is false when either name
  // leads to no file (no name, on DOS). SameFileByName compares the
  // names as given, where a host can do no better.
  virtual IoResult SameFile(const char* first, const char* second,
                            bool* same) = 0;

  // The file that a program's output goes to, written so that what the
  // name leads to is never destroyed. A regular file (or a name that is
  // free) is replaced whole, or not at all, by a new file that CloseOutput
  // names; it takes the old file's mode, owner and group where the
  // process may set them. A character device (a terminal, /dev/null) or a
  // FIFO is written in place, and a FIFO without a reader is refused at
  // once (kAccessDenied) rather than waited for. Anything else (a
  // directory, a socket, a block device) is refused with kAccessDenied.
  // A symbolic link is followed as Open follows one, and the file it
  // names is what is written. OpenOutputByTemporary makes the new file
  // with CreateTemporary in the name's directory (the DOS host writes a
  // device, NUL, CON or PRN, in place).
  virtual IoResult OpenOutput(const char* dos_path, OutputFile* output) = 0;
  // Writes count bytes to the output; *written tells how many were
  // stored (fewer on a full disk or a reader that has gone, no error).
  virtual IoResult WriteOutput(OutputFile* output, const void* bytes,
                               uint16_t count, uint16_t* written) = 0;
  // Ends the output. keep: the new file is synced and gets its name in
  // one step (the directory synced after it), an output in place is
  // closed; the answer tells whether that worked, and on a failure the
  // old file is left as it was. !keep: the new file goes, nothing is
  // named. Either way the handle is closed.
  virtual IoResult CloseOutput(OutputFile* output, bool keep) = 0;
  // Whether the open output is a terminal that shows text as Unicode, as
  // ConsoleIsTerminal tells of the console (POSIX: a tty opened in
  // place). The DOS devices show code page 437 themselves.
  virtual bool OutputIsTerminal(const OutputFile& output) = 0;

  // The environment block: false when the variable is not set.
  virtual bool GetEnvironment(const char* name, Text<255>* value) = 0;

  // ---- Region locks (5Ch) ------------------------------------------------

  // Exclusive lock of exactly [offset, offset + length). kLockViolation
  // when another process, another handle or this handle holds an
  // overlapping lock; kInvalidFunction when the file system has no lock
  // support; kSharingBufferOverflow when the lock table is full;
  // kInvalidHandle. A length of 0 locks nothing and succeeds. (On POSIX
  // the lock is an open-file-description lock, F_OFD_SETLK; a handle open
  // for reading only takes a shared one, which still keeps out every
  // exclusive lock of another process.)
  virtual IoResult LockRegion(Handle handle, uint32_t offset,
                              uint32_t length) = 0;
  // LockRegion that waits for another process's overlapping lock to go,
  // at most `milliseconds` of real time whatever the clocks and the wait
  // method do; kLockViolation when the time is up. kInvalidFunction, and
  // nothing locked, when the host has no such wait: the caller then
  // retries LockRegion itself. (On POSIX a blocking F_OFD_SETLKW, cut
  // short by a timer.)
  virtual IoResult LockRegionWaiting(Handle handle, uint32_t offset,
                                     uint32_t length,
                                     uint32_t milliseconds) = 0;
  // Unlocks exactly a region that this handle locked; any other range
  // gives kLockViolation, as DOS does. A length of 0 succeeds.
  virtual IoResult UnlockRegion(Handle handle, uint32_t offset,
                                uint32_t length) = 0;

  // ---- Version, date and time --------------------------------------------

  virtual DosVersionNumber GetDosVersion() = 0;  // 30h
  virtual DosDate GetDate() = 0;                 // 2Ah
  virtual DosTime GetTime() = 0;                 // 2Ch

  // ---- Diagnostics -------------------------------------------------------

  // Tells why a board file was refused or failed, beside the console's
  // message: dos_path as the programs named it, code the DOS result they
  // got (kOk for a refusal of their own) and detail, when not null, the
  // programs' own reason. The POSIX host writes one line to standard
  // error: the name, the host path it resolved to (or why there is none)
  // and the system's reason. Standard output and the exit code are never
  // touched.
  virtual void ExplainFailure(const char* dos_path, IoResult code,
                              const char* detail) = 0;
  // Writes the bytes to standard error (DOS handle 2), for diagnostics
  // beside a program's own output; a failure is ignored.
  virtual void ErrorWrite(const char* text, size_t length) = 0;

 private:
  // The one way from a Host to its PlatformServices (platform_services.h).
  friend class PlatformAccess;
};

// The host in use: the build's own implementation unless a test has
// installed another one.
Host& CurrentHost();
// Installs a host (a test double); nullptr puts the build's own back.
void SetHost(Host* host);
// The build's own implementation.
Host& NativeHost();

// Compositions of the calls above for a host that has nothing better.
// SameFile: the names as given compared in capitals, separators alike.
IoResult SameFileByName(const char* first, const char* second, bool* same);
// OpenOutput: the new file made by host.CreateTemporary in the name's
// directory; WriteOutput: host.Write; CloseOutput: the file closed, then
// given the name by host.Replace when kept, else deleted.
IoResult OpenOutputByTemporary(Host& host, const char* dos_path,
                               OutputFile* output);
IoResult WriteOutputByHandle(Host& host, OutputFile* output,
                             const void* bytes, uint16_t count,
                             uint16_t* written);
IoResult CloseOutputByReplace(Host& host, OutputFile* output, bool keep);

// main() hands over the arguments that the C start-up gave it; the POSIX
// host answers CommandArgument() from them (each half defines this). The
// DOS host reads its own command line and ignores them.
void KeepArguments(int argc, const char* const* argv);

}  // namespace platform

#endif  // PLATFORM_HOST_H_
