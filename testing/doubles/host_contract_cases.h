// The cases of the seam's file, output and lock contracts
// (platform/host.h): each
// a few files in drive C:'s root and the calls made on them, with the
// answer of each call. The same table runs over the POSIX host, over the
// in-memory model of DOS and, as a script, in CONTRACT.EXE on a real DOS,
// so an answer of the model that a host does not give fails there.
//
// Where the contract lets the hosts differ (the POSIX host accepts every
// sharing mode, DOS with SHARE enforces them), a step names both answers.
#ifndef TESTING_DOUBLES_HOST_CONTRACT_CASES_H_
#define TESTING_DOUBLES_HOST_CONTRACT_CASES_H_

#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "platform/host.h"

namespace test_support {
namespace host_contract {

// The seam's words that the table speaks in.
using platform::IoResult;
using platform::SeekFrom;
using platform::kAccessDenied;
using platform::kAccessRead;
using platform::kAccessReadWrite;
using platform::kAccessWrite;
using platform::kFileExists;
using platform::kFileNotFound;
using platform::kInvalidAccessCode;
using platform::kInvalidFunction;
using platform::kInvalidHandle;
using platform::kLockViolation;
using platform::kOk;
using platform::kPathNotFound;
using platform::kShareCompatibility;
using platform::kShareDenyAll;
using platform::kShareDenyNone;
using platform::kShareDenyWrite;
using platform::kSharingViolation;

constexpr uint8_t kReader = kAccessRead | kShareDenyNone;
constexpr uint8_t kWriter = kAccessWrite | kShareDenyNone;
constexpr uint8_t kBoard = kAccessReadWrite | kShareDenyNone;  // 42h

// Who makes a call: two handles of this process, or another process.
enum class Actor { kA, kB, kOther };

enum class Op {
  kOpen,       // path, mode
  kCreate,     // path
  kCreateNew,  // path
  kClose,
  kRead,       // count; the bytes that arrive
  kWrite,      // bytes; the count stored
  kSeek,       // offset, from; the new position
  kSize,       // the length; the position is checked to stay
  kLock,       // offset, length
  kUnlock,     // offset, length
  kContent,    // path: the file's bytes, seen from outside the seam
  kRename,     // path to the name in bytes
  kReplace,    // path to the name in bytes, replacing
  kCreateTemporary,  // path: the directory; value 1: the name made is
                     // the directory and a name of its own, a file there
  kCreateWhole,  // path, bytes
  kLockWaiting,  // offset, length; waits kLockWaitMilliseconds at most
  kOpenOutput,   // path; the one output of the case
  kWriteOutput,  // bytes; the count stored
  kCloseOutput,  // mode 1: keep, 0: drop
};

// The longest wait of a kLockWaiting step.
constexpr uint32_t kLockWaitMilliseconds = 300;

// Bytes as a failure message shows them: printable ASCII as it is,
// every other byte as \xHH.
inline std::string Shown(const std::string& bytes) {
  std::string shown;
  for (char c : bytes) {
    if (c >= ' ' && c <= '~') {
      shown += c;
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<uint8_t>(c));
      shown += hex;
    }
  }
  return shown;
}

constexpr IoResult kSameAnswer = -1;  // no DOS code
constexpr int64_t kUnchecked = -1;

struct Step {
  Actor who;
  Op op;
  const char* path;
  uint8_t mode;
  int64_t offset;  // or a count
  uint32_t length;
  SeekFrom from;
  std::string bytes;  // written, or expected to be read or held
  IoResult want;
  int64_t want_value;  // count, position or size
  IoResult posix_want;  // where the POSIX host answers otherwise
  // Where MS-DOS 4.00 with SHARE answers otherwise than the model (the
  // real-DOS tier's run of this table): its code, its count, position or
  // size, and whether the bytes are whatever its disk held.
  IoResult dos_want = kSameAnswer;
  int64_t dos_value = kUnchecked;
  bool dos_bytes_unknown = false;
  // Where PC-MOS/386 5.02, whose kernel locks files itself, answers
  // otherwise than MS-DOS 4.00: its code (the model's own when it gives
  // the model's answer, bytes and all).
  IoResult pc_mos_want = kSameAnswer;
};

inline Step OpenAs(Actor who, const char* path, uint8_t mode, IoResult want) {
  return {who, Op::kOpen, path, mode, 0, 0, SeekFrom::kStart, "",
          want, kUnchecked, kSameAnswer};
}
inline Step Make(Actor who, Op op, const char* path, IoResult want) {
  return {who, op, path, 0, 0, 0, SeekFrom::kStart, "",
          want, kUnchecked, kSameAnswer};
}
inline Step CloseAs(Actor who, IoResult want = kOk) {
  return {who, Op::kClose, nullptr, 0, 0, 0, SeekFrom::kStart, "",
          want, kUnchecked, kSameAnswer};
}
inline Step ReadAs(Actor who, uint16_t count, IoResult want, std::string arrives) {
  return {who, Op::kRead, nullptr, 0, count, 0, SeekFrom::kStart, arrives,
          want, kUnchecked, kSameAnswer};
}
// The other process writes at an offset (it has no position here).
inline Step WriteAs(Actor who, std::string bytes, IoResult want, int64_t stored,
             int64_t at = 0) {
  return {who, Op::kWrite, nullptr, 0, at, 0, SeekFrom::kStart, bytes,
          want, stored, kSameAnswer};
}
inline Step SeekAs(Actor who, int64_t offset, SeekFrom from, IoResult want,
            int64_t position) {
  return {who, Op::kSeek, nullptr, 0, offset, 0, from, "",
          want, position, kSameAnswer};
}
inline Step SizeAs(Actor who, int64_t size) {
  return {who, Op::kSize, nullptr, 0, 0, 0, SeekFrom::kStart, "",
          kOk, size, kSameAnswer};
}
inline Step LockAs(Actor who, uint32_t offset, uint32_t length, IoResult want) {
  return {who, Op::kLock, nullptr, 0, offset, length, SeekFrom::kStart,
          "", want, kUnchecked, kSameAnswer};
}
inline Step UnlockAs(Actor who, uint32_t offset, uint32_t length, IoResult want) {
  return {who, Op::kUnlock, nullptr, 0, offset, length, SeekFrom::kStart,
          "", want, kUnchecked, kSameAnswer};
}
inline Step Holds(const char* name, std::string bytes) {
  return {Actor::kA, Op::kContent, name, 0, 0, 0, SeekFrom::kStart, bytes,
          kOk, kUnchecked, kSameAnswer};
}
inline Step Renames(Op op, const char* from, const char* to, IoResult want) {
  return {Actor::kA, op, from, 0, 0, 0, SeekFrom::kStart, to,
          want, kUnchecked, kSameAnswer};
}
inline Step MakeTemporary(Actor who, const char* directory, IoResult want) {
  return {who, Op::kCreateTemporary, directory, 0, 0, 0, SeekFrom::kStart,
          "", want, want == kOk ? 1 : kUnchecked, kSameAnswer};
}
inline Step MakeWhole(const char* path, std::string bytes, IoResult want) {
  return {Actor::kA, Op::kCreateWhole, path, 0, 0, 0, SeekFrom::kStart,
          bytes, want, kUnchecked, kSameAnswer};
}
inline Step WaitForLock(Actor who, uint32_t offset, uint32_t length,
                        IoResult want) {
  return {who, Op::kLockWaiting, nullptr, 0, offset, length,
          SeekFrom::kStart, "", want, kUnchecked, kSameAnswer};
}
inline Step OutputTo(const char* path, IoResult want) {
  return {Actor::kA, Op::kOpenOutput, path, 0, 0, 0, SeekFrom::kStart, "",
          want, kUnchecked, kSameAnswer};
}
inline Step WriteOutput(std::string bytes, IoResult want, int64_t stored) {
  return {Actor::kA, Op::kWriteOutput, nullptr, 0, 0, 0, SeekFrom::kStart,
          bytes, want, stored, kSameAnswer};
}
inline Step CloseOutput(bool keep, IoResult want) {
  return {Actor::kA, Op::kCloseOutput, nullptr, uint8_t{keep}, 0, 0,
          SeekFrom::kStart, "", want, kUnchecked, kSameAnswer};
}

// The same step, answered otherwise by the POSIX host.
inline Step OnPosix(Step step, IoResult posix_want) {
  step.posix_want = posix_want;
  return step;
}

// The same step, answered otherwise by MS-DOS 4.00 with SHARE. Each one
// is a place where the model keeps the contract and a real DOS does not.
inline Step OnDos(Step step, IoResult dos_want,
                  int64_t dos_value = kUnchecked) {
  step.dos_want = dos_want;
  step.dos_value = dos_value;
  return step;
}
// The same step, whose bytes are on MS-DOS 4.00 what its disk held
// before (it fills no gap); the count is still checked.
inline Step OnDosAnyBytes(Step step) {
  step.dos_bytes_unknown = true;
  return step;
}

// The same step, answered otherwise by PC-MOS/386 5.02 than by MS-DOS.
inline Step OnPcMos(Step step, IoResult pc_mos_want) {
  step.pc_mos_want = pc_mos_want;
  return step;
}

// A file, or a directory, in the drive's root before the first step.
struct FileSpec {
  const char* name;
  std::string bytes;
  bool read_only = false;
  bool directory = false;
};

struct ContractCase {
  const char* name;
  std::vector<FileSpec> files;
  std::vector<Step> steps;
};

constexpr Actor A = Actor::kA;
constexpr Actor B = Actor::kB;
constexpr Actor O = Actor::kOther;

inline const ContractCase kCases[] = {
    // ---- Opens and creates ----------------------------------------------
    {"OpenRefusalsSayWhy",
     {{"DATA.BIN", "0123456789", false},
      {"SUB", "", false, true},
      {"LOCKED.BIN", "ro", true}},
     {OpenAs(A, "C:\\NONE.BIN", kReader, kFileNotFound),
      OpenAs(A, "C:\\NODIR\\DATA.BIN", kReader, kPathNotFound),
      OpenAs(A, "C:\\SUB", kReader, kAccessDenied),
      OpenAs(A, "C:\\LOCKED.BIN", kWriter, kAccessDenied),
      OpenAs(A, "C:\\LOCKED.BIN", kBoard, kAccessDenied),
      // PC-MOS opens with access code 3 (a handle for reading and
      // writing); the programs never ask for it.
      OnPcMos(OpenAs(A, "C:\\DATA.BIN", kAccessReadWrite + 1,
                     kInvalidAccessCode),
              kOk),
      OpenAs(A, "C:\\LOCKED.BIN", kReader, kOk),
      ReadAs(A, 10, kOk, "ro")}},
    {"CreateCutsAFileAndCreateNewLeavesIt",
     {{"DATA.BIN", "0123456789", false}},
     {Make(A, Op::kCreateNew, "C:\\DATA.BIN", kFileExists),
      Holds("DATA.BIN", "0123456789"),
      Make(A, Op::kCreate, "C:\\DATA.BIN", kOk), SizeAs(A, 0),
      Holds("DATA.BIN", ""),
      Make(B, Op::kCreateNew, "C:\\NEW.BIN", kOk),
      WriteAs(B, "hi", kOk, 2), SeekAs(B, 0, SeekFrom::kStart, kOk, 0),
      ReadAs(B, 10, kOk, "hi"), Holds("NEW.BIN", "hi")}},
    {"CreateRefusesAReadOnlyFileAndADirectory",
     {{"LOCKED.BIN", "ro", true}, {"SUB", "", false, true}},
     {Make(A, Op::kCreate, "C:\\LOCKED.BIN", kAccessDenied),
      // MS-DOS 4.00 says the read-only file exists.
      OnDos(Make(A, Op::kCreateNew, "C:\\LOCKED.BIN", kAccessDenied),
            kFileExists),
      Make(A, Op::kCreate, "C:\\SUB", kAccessDenied),
      Make(A, Op::kCreateNew, "C:\\SUB", kAccessDenied),
      Make(A, Op::kCreate, "C:\\NODIR\\NEW.BIN", kPathNotFound),
      Holds("LOCKED.BIN", "ro")}},

    // ---- Sharing modes: another process has the file open ------------------
    {"BoardOpensShareTheFile",
     {{"DATA.BIN", "0123456789", false}},
     {OpenAs(O, "C:\\DATA.BIN", kBoard, kOk),
      OpenAs(A, "C:\\DATA.BIN", kBoard, kOk),
      OpenAs(B, "C:\\DATA.BIN", kReader, kOk), ReadAs(B, 3, kOk, "012")}},
    {"DenyAllOfAnotherProcessIsASharingViolationUnderShare",
     {{"DATA.BIN", "0123456789", false}},
     {OpenAs(O, "C:\\DATA.BIN", kAccessReadWrite | kShareDenyAll, kOk),
      OnPosix(OpenAs(A, "C:\\DATA.BIN", kReader, kSharingViolation), kOk),
      OnPosix(OpenAs(B, "C:\\DATA.BIN", kBoard, kSharingViolation), kOk)}},
    {"DenyWriteOfAnotherProcessLetsOnlyReadersIn",
     {{"DATA.BIN", "0123456789", false}},
     {OpenAs(O, "C:\\DATA.BIN", kAccessRead | kShareDenyWrite, kOk),
      OpenAs(A, "C:\\DATA.BIN", kReader, kOk),
      OnPosix(OpenAs(B, "C:\\DATA.BIN", kBoard, kSharingViolation), kOk)}},
    {"CompatibilityOpenOfAnotherProcessKeepsDenyNoneOut",
     {{"DATA.BIN", "0123456789", false}},
     {OpenAs(O, "C:\\DATA.BIN", kAccessReadWrite | kShareCompatibility, kOk),
      OnPosix(OpenAs(A, "C:\\DATA.BIN", kReader, kSharingViolation), kOk),
      CloseAs(O), OpenAs(B, "C:\\DATA.BIN", kReader, kOk)}},

    // ---- Handles and their direction ---------------------------------------
    {"HandlesKeepTheirDirection",
     {{"DATA.BIN", "abc", false}},
     {OpenAs(A, "C:\\DATA.BIN", kReader, kOk),
      OpenAs(B, "C:\\DATA.BIN", kWriter, kOk),
      WriteAs(A, "x", kAccessDenied, 0), ReadAs(B, 1, kAccessDenied, ""),
      Holds("DATA.BIN", "abc"), CloseAs(B),
      ReadAs(B, 1, kInvalidHandle, ""), WriteAs(B, "x", kInvalidHandle, 0),
      SeekAs(B, 0, SeekFrom::kStart, kInvalidHandle, kUnchecked),
      LockAs(B, 0, 1, kInvalidHandle), UnlockAs(B, 0, 1, kInvalidHandle),
      CloseAs(B, kInvalidHandle)}},

    // ---- Positions -----------------------------------------------------
    {"SeeksFromEachOrigin",
     {{"DATA.BIN", "0123456789", false}},
     {OpenAs(A, "C:\\DATA.BIN", kBoard, kOk),
      SeekAs(A, 4, SeekFrom::kStart, kOk, 4),
      SeekAs(A, 3, SeekFrom::kCurrent, kOk, 7),
      SeekAs(A, -2, SeekFrom::kEnd, kOk, 8), ReadAs(A, 5, kOk, "89"),
      SeekAs(A, 20, SeekFrom::kStart, kOk, 20), SizeAs(A, 10),
      SeekAs(A, 0, SeekFrom::kCurrent, kOk, 20), ReadAs(A, 5, kOk, ""),
      // From the start the offset is unsigned, as CX:DX.
      SeekAs(A, -1, SeekFrom::kStart, kOk, 0xFFFFFFFF)}},
    {"APositionBeforeTheStartIsRefused",
     {{"DATA.BIN", "0123456789", false}},
     {OpenAs(A, "C:\\DATA.BIN", kBoard, kOk),
      SeekAs(A, 2, SeekFrom::kStart, kOk, 2),
      SeekAs(A, -3, SeekFrom::kCurrent, kInvalidFunction, kUnchecked),
      SeekAs(A, -11, SeekFrom::kEnd, kInvalidFunction, kUnchecked),
      ReadAs(A, 2, kOk, "23")}},
    {"EachHandleHasItsOwnPosition",
     {{"DATA.BIN", "0123456789", false}},
     {OpenAs(A, "C:\\DATA.BIN", kBoard, kOk),
      OpenAs(B, "C:\\DATA.BIN", kBoard, kOk), ReadAs(A, 4, kOk, "0123"),
      ReadAs(B, 2, kOk, "01"), WriteAs(B, "ab", kOk, 2),
      ReadAs(A, 4, kOk, "4567"), SeekAs(B, 0, SeekFrom::kCurrent, kOk, 4),
      SeekAs(A, 0, SeekFrom::kStart, kOk, 0), ReadAs(A, 4, kOk, "01ab")}},

    // ---- Short transfers, cuts and extensions ------------------------------
    {"AReadAtTheEndDeliversWhatIsThere",
     {{"DATA.BIN", "0123456789", false}},
     {OpenAs(A, "C:\\DATA.BIN", kReader, kOk),
      SeekAs(A, 6, SeekFrom::kStart, kOk, 6), ReadAs(A, 100, kOk, "6789"),
      SeekAs(A, 0, SeekFrom::kCurrent, kOk, 10), ReadAs(A, 100, kOk, ""),
      ReadAs(A, 0, kOk, "")}},
    {"AWriteOfNothingCutsOrExtendsAtThePosition",
     {{"DATA.BIN", "0123456789", false}},
     {OpenAs(A, "C:\\DATA.BIN", kBoard, kOk),
      SeekAs(A, 4, SeekFrom::kStart, kOk, 4), WriteAs(A, "", kOk, 0),
      SizeAs(A, 4), Holds("DATA.BIN", "0123"),
      SeekAs(A, 6, SeekFrom::kStart, kOk, 6), WriteAs(A, "", kOk, 0),
      SizeAs(A, 6),
      OnDosAnyBytes(Holds("DATA.BIN", std::string("0123\0\0", 6)))}},
    {"AWritePastTheEndFillsTheGapWithZeros",
     {{"DATA.BIN", "01", false}},
     {OpenAs(A, "C:\\DATA.BIN", kBoard, kOk),
      SeekAs(A, 4, SeekFrom::kStart, kOk, 4), WriteAs(A, "x", kOk, 1),
      SeekAs(A, 0, SeekFrom::kCurrent, kOk, 5), SizeAs(A, 5),
      SeekAs(A, 1, SeekFrom::kStart, kOk, 1),
      OnDosAnyBytes(ReadAs(A, 4, kOk, std::string("1\0\0x", 4)))}},

    // ---- Locks and their owners ---------------------------------------------
    {"AnotherProcesssLockRefusesTransfersAndLocksThatTouchIt",
     {{"DATA.BIN", std::string(300, 'x'), false}},
     {OpenAs(O, "C:\\DATA.BIN", kBoard, kOk), LockAs(O, 100, 100, kOk),
      OpenAs(A, "C:\\DATA.BIN", kBoard, kOk),
      LockAs(A, 150, 10, kLockViolation), LockAs(A, 0, 101, kLockViolation),
      SeekAs(A, 199, SeekFrom::kStart, kOk, 199),
      ReadAs(A, 1, kLockViolation, ""), WriteAs(A, "y", kLockViolation, 0),
      // A refused transfer moves nothing.
      SeekAs(A, 0, SeekFrom::kCurrent, kOk, 199),
      // On DOS the look at the file is a handle of its own, which the
      // other process's lock keeps out too.
      OnDos(Holds("DATA.BIN", std::string(300, 'x')), kLockViolation),
      SeekAs(A, 200, SeekFrom::kStart, kOk, 200), ReadAs(A, 2, kOk, "xx"),
      SeekAs(A, 98, SeekFrom::kStart, kOk, 98),
      ReadAs(A, 3, kLockViolation, ""), LockAs(A, 0, 100, kOk),
      // The other process's writes are kept out of this one's lock.
      WriteAs(O, "z", kLockViolation, 0, 99),
      UnlockAs(O, 100, 100, kOk), SeekAs(A, 100, SeekFrom::kStart, kOk, 100),
      ReadAs(A, 1, kOk, "x"), LockAs(A, 150, 10, kOk)}},
    {"LocksOfThisProcessNeverCountForItsTransfers",
     {{"DATA.BIN", "0123456789", false}},
     {OpenAs(A, "C:\\DATA.BIN", kBoard, kOk),
      OpenAs(B, "C:\\DATA.BIN", kBoard, kOk), LockAs(A, 0, 4, kOk),
      LockAs(B, 6, 2, kOk),
      // MS-DOS 4.00 owns a lock by the handle: another handle of the same
      // process is kept out as another process is.
      // PC-MOS lets B, whose own lock is the last one taken, read
      // across A's lock, but not A across B's.
      OnPcMos(OnDos(ReadAs(B, 10, kOk, "0123456789"), kLockViolation), kOk),
      OnDos(ReadAs(A, 10, kOk, "0123456789"), kLockViolation),
      // Overlapping locks are refused, through either handle.
      LockAs(B, 3, 1, kLockViolation), LockAs(A, 3, 1, kLockViolation),
      LockAs(A, 7, 5, kLockViolation),
      OpenAs(O, "C:\\DATA.BIN", kBoard, kOk), LockAs(O, 4, 2, kOk),
      SeekAs(B, 0, SeekFrom::kStart, kOk, 0),
      ReadAs(B, 10, kLockViolation, ""),
      OnDos(ReadAs(B, 4, kOk, "0123"), kLockViolation)}},
    {"OnlyTheLockingHandleUnlocksExactlyItsRange",
     {{"DATA.BIN", std::string(200, 'x'), false}},
     {OpenAs(A, "C:\\DATA.BIN", kBoard, kOk),
      OpenAs(B, "C:\\DATA.BIN", kBoard, kOk), LockAs(A, 100, 50, kOk),
      UnlockAs(A, 0, 10, kLockViolation), UnlockAs(A, 100, 10, kLockViolation),
      UnlockAs(A, 100, 60, kLockViolation),
      UnlockAs(B, 100, 50, kLockViolation),
      OpenAs(O, "C:\\DATA.BIN", kBoard, kOk), LockAs(O, 120, 1, kLockViolation),
      UnlockAs(A, 100, 50, kOk), UnlockAs(A, 100, 50, kLockViolation),
      LockAs(O, 120, 1, kOk)}},
    {"ClosingAHandleDropsItsLocksAndNoOthers",
     {{"DATA.BIN", std::string(100, 'x'), false}},
     {OpenAs(A, "C:\\DATA.BIN", kBoard, kOk),
      OpenAs(B, "C:\\DATA.BIN", kBoard, kOk), LockAs(A, 0, 10, kOk),
      LockAs(B, 50, 10, kOk), CloseAs(B),
      OpenAs(O, "C:\\DATA.BIN", kBoard, kOk), LockAs(O, 0, 10, kLockViolation),
      LockAs(O, 50, 10, kOk), CloseAs(O), LockAs(A, 50, 10, kOk),
      CloseAs(A), OpenAs(O, "C:\\DATA.BIN", kBoard, kOk),
      LockAs(O, 0, 60, kOk)}},
    {"AnEmptyRangeLocksNothingAndACutIsNeverRefused",
     {{"DATA.BIN", std::string(100, 'x'), false}},
     {OpenAs(A, "C:\\DATA.BIN", kBoard, kOk), LockAs(A, 10, 0, kOk),
      UnlockAs(A, 10, 0, kOk), OpenAs(O, "C:\\DATA.BIN", kBoard, kOk),
      LockAs(O, 0, 100, kOk), SeekAs(A, 10, SeekFrom::kStart, kOk, 10),
      ReadAs(A, 0, kOk, ""),
      // MS-DOS 4.00 refuses a cut inside another process's lock, and the
      // file keeps its length.
      OnDos(WriteAs(A, "", kOk, 0), kLockViolation),
      OnDos(SizeAs(A, 10), kOk, 100)}},
    {"AReadOnlyHandleLocksToo",
     {{"DATA.BIN", std::string(100, 'x'), false}},
     {OpenAs(A, "C:\\DATA.BIN", kReader, kOk), LockAs(A, 0, 10, kOk),
      OpenAs(O, "C:\\DATA.BIN", kBoard, kOk), LockAs(O, 5, 1, kLockViolation),
      WriteAs(O, "y", kLockViolation, 0, 9), WriteAs(O, "y", kOk, 1, 10),
      UnlockAs(A, 0, 10, kOk), LockAs(O, 5, 1, kOk)}},
    // DOS waits for no lock (1): the caller retries the plain one.
    {"AWaitingLockWaitsOutAnotherProcessOnlyForItsTime",
     {{"DATA.BIN", std::string(100, 'x'), false}},
     {OpenAs(O, "C:\\DATA.BIN", kBoard, kOk), LockAs(O, 10, 10, kOk),
      OpenAs(A, "C:\\DATA.BIN", kBoard, kOk),
      OnDos(WaitForLock(A, 15, 10, kLockViolation), kInvalidFunction),
      OnDos(WaitForLock(A, 20, 10, kOk), kInvalidFunction),
      // This process's own lock is never waited for.
      OnDos(WaitForLock(A, 25, 1, kLockViolation), kInvalidFunction),
      UnlockAs(O, 10, 10, kOk),
      OnDos(WaitForLock(A, 0, 20, kOk), kInvalidFunction),
      OnDos(LockAs(O, 5, 1, kLockViolation), kOk),
      OnDos(WaitForLock(A, 60, 0, kOk), kInvalidFunction)}},

    // ---- Names ----------------------------------------------------------
    {"RenameNeverReplacesAndReplaceDoes",
     {{"OLD.BIN", "old", false}, {"NEW.BIN", "new", false},
      {"LOCKED.BIN", "ro", true}, {"SUB", "", false, true}},
     {Renames(Op::kRename, "C:\\NEW.BIN", "C:\\OLD.BIN", kAccessDenied),
      Holds("OLD.BIN", "old"), Holds("NEW.BIN", "new"),
      Renames(Op::kRename, "C:\\NONE.BIN", "C:\\ANY.BIN", kFileNotFound),
      Renames(Op::kReplace, "C:\\NEW.BIN", "C:\\LOCKED.BIN",
              kAccessDenied),
      Renames(Op::kReplace, "C:\\NEW.BIN", "C:\\SUB", kAccessDenied),
      Holds("LOCKED.BIN", "ro"), Holds("NEW.BIN", "new"),
      Renames(Op::kReplace, "C:\\NEW.BIN", "C:\\OLD.BIN", kOk),
      Holds("OLD.BIN", "new"),
      OpenAs(A, "C:\\NEW.BIN", kReader, kFileNotFound),
      Renames(Op::kRename, "C:\\OLD.BIN", "C:\\MOVED.BIN", kOk),
      Holds("MOVED.BIN", "new"),
      Renames(Op::kReplace, "C:\\MOVED.BIN", "C:\\FRESH.BIN", kOk),
      Holds("FRESH.BIN", "new")}},
    // A temporary file is a new file of its own name, open for both
    // directions; a file made whole never takes a name that is there.
    // DOS has no whole create (1).
    {"TemporaryAndWholeFilesAreNewFiles",
     {{"DATA.BIN", "data", false}, {"LOCKED.BIN", "ro", true}},
     {MakeTemporary(A, "C:\\", kOk), WriteAs(A, "tmp", kOk, 3),
      SeekAs(A, 0, SeekFrom::kStart, kOk, 0), ReadAs(A, 10, kOk, "tmp"),
      MakeTemporary(B, "C:\\", kOk),
      MakeTemporary(B, "C:\\NODIR\\", kPathNotFound),
      OnDos(MakeWhole("C:\\WHOLE.BIN", "all of it", kOk), kInvalidFunction),
      OnDos(MakeWhole("C:\\DATA.BIN", "new", kFileExists),
            kInvalidFunction),
      OnDos(MakeWhole("C:\\LOCKED.BIN", "new", kFileExists),
            kInvalidFunction),
      OnDos(MakeWhole("C:\\NODIR\\WHOLE.BIN", "x", kPathNotFound),
            kInvalidFunction),
      Holds("DATA.BIN", "data"), Holds("LOCKED.BIN", "ro")}},

    // ---- The program's output --------------------------------------------
    // The old file stays whole until the output is kept, and stays for
    // good when it is dropped.
    {"AnOutputReplacesTheFileWholeWhenKeptOnly",
     {{"OUT.TXT", "old report", false}},
     {OutputTo("C:\\OUT.TXT", kOk), WriteOutput("new ", kOk, 4),
      WriteOutput("report", kOk, 6), Holds("OUT.TXT", "old report"),
      CloseOutput(false, kOk), Holds("OUT.TXT", "old report"),
      OutputTo("C:\\OUT.TXT", kOk), WriteOutput("new report", kOk, 10),
      Holds("OUT.TXT", "old report"), CloseOutput(true, kOk),
      Holds("OUT.TXT", "new report"),
      OutputTo("C:\\FRESH.TXT", kOk), WriteOutput("first", kOk, 5),
      CloseOutput(true, kOk), Holds("FRESH.TXT", "first"),
      OutputTo("C:\\NODIR\\OUT.TXT", kPathNotFound)}},
};

inline void PrintTo(const ContractCase& c, std::ostream* os) {
  *os << c.name;
}

}  // namespace host_contract
}  // namespace test_support

#endif  // TESTING_DOUBLES_HOST_CONTRACT_CASES_H_
