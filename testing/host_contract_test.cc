// One table of the seam's file and lock contracts (platform/host.h), run
// over the POSIX host on real files and over the in-memory model of DOS
// behind FakeHost, so that each answer the model gives the unit tests is
// shown to be the host's. Another process stands for another node: a
// forked child that calls the POSIX host, or a process of the model.
//
// Where the contract lets the hosts differ (the POSIX host accepts every
// sharing mode, DOS with SHARE enforces them), a step names both answers.
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "platform/host.h"
#include "testing/dos_model.h"
#include "testing/fake_host.h"
#include "testing/test_files.h"

namespace platform {

using test_support::FakeHost;
using test_support::ModelProcess;

namespace {

// Plays scripted file and lock calls against a host and compares every answer with the one the
// script names. A case is plain data: the files to place first and a list of Steps, filled in by
// small builders such as OpenAs and LockAs. For each pairing of side and case the test builds a
// fresh Seam, places the files and hands the steps to RunStep in order. RunStep calls the Host for
// the two handles of this process and an OtherProcess for the third actor. Handles, positions,
// contents and locks carry over from step to step, so the order within a case is part of its
// meaning.
constexpr uint8_t kReader = kAccessRead | kShareDenyNone;
constexpr uint8_t kWriter = kAccessWrite | kShareDenyNone;
constexpr uint8_t kBoard = kAccessReadWrite | kShareDenyNone;  // 42h

// Who makes a call: two handles of this process, or another process.
enum class Actor { kA, kB, kOther };

// The notes name the Step fields that a call uses. The other process knows only open, close, lock,
// unlock and write; RunStep fails a step that asks anything else of it.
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
};

// Marks posix_want as not given, so that RunStep falls back to want. It has to differ from kOk,
// since kOk is a real answer that OnPosix names.
constexpr IoResult kSameAnswer = -1;  // no DOS code
// Only a seek step honours this, and skips the position check. Write and size steps of this
// process compare want_value in any case, so they need a real number there.
constexpr int64_t kUnchecked = -1;

// The builders below fill this by position, so a field added or moved here must be added or moved
// in each of them. For the other process only the result is compared, not want_value.
struct Step {
  Actor who;
  Op op;
  const char* path;
  uint8_t mode;
  // Wide enough for both a negative seek distance such as -11 and an unsigned 32-bit lock offset;
  // RunStep narrows it to what the call takes.
  int64_t offset;  // or a count
  uint32_t length;
  SeekFrom from;
  std::string bytes;  // written, or expected to be read or held
  IoResult want;
  // 64 bits keep the largest position, 0xFFFFFFFF, apart from kUnchecked, which is -1; in 32 bits
  // the two would be the same.
  int64_t want_value;  // count, position or size
  IoResult posix_want;  // where the POSIX host answers otherwise
};

Step OpenAs(Actor who, const char* path, uint8_t mode, IoResult want) {
  return {who, Op::kOpen, path, mode, 0, 0, SeekFrom::kStart, "",
          want, kUnchecked, kSameAnswer};
}
Step Make(Actor who, Op op, const char* path, IoResult want) {
  return {who, op, path, 0, 0, 0, SeekFrom::kStart, "",
          want, kUnchecked, kSameAnswer};
}
Step CloseAs(Actor who, IoResult want = kOk) {
  return {who, Op::kClose, nullptr, 0, 0, 0, SeekFrom::kStart, "",
          want, kUnchecked, kSameAnswer};
}
// The count travels in the offset field, as a read has no offset of its own: it starts at the
// position of the handle.
Step ReadAs(Actor who, uint16_t count, IoResult want, std::string arrives) {
  return {who, Op::kRead, nullptr, 0, count, 0, SeekFrom::kStart, arrives,
          want, kUnchecked, kSameAnswer};
}
// The other process writes at an offset (it has no position here).
Step WriteAs(Actor who, std::string bytes, IoResult want, int64_t stored,
             int64_t at = 0) {
  // RunStep passes the offset on only for the other process. For the two handles of this process
  // it is ignored, and an earlier seek step has to set the place.
  return {who, Op::kWrite, nullptr, 0, at, 0, SeekFrom::kStart, bytes,
          want, stored, kSameAnswer};
}
Step SeekAs(Actor who, int64_t offset, SeekFrom from, IoResult want,
            int64_t position) {
  return {who, Op::kSeek, nullptr, 0, offset, 0, from, "",
          want, position, kSameAnswer};
}
Step SizeAs(Actor who, int64_t size) {
  return {who, Op::kSize, nullptr, 0, 0, 0, SeekFrom::kStart, "",
          kOk, size, kSameAnswer};
}
Step LockAs(Actor who, uint32_t offset, uint32_t length, IoResult want) {
  return {who, Op::kLock, nullptr, 0, offset, length, SeekFrom::kStart,
          "", want, kUnchecked, kSameAnswer};
}
Step UnlockAs(Actor who, uint32_t offset, uint32_t length, IoResult want) {
  return {who, Op::kUnlock, nullptr, 0, offset, length, SeekFrom::kStart,
          "", want, kUnchecked, kSameAnswer};
}
// The actor is named only so that RunStep does not take its branch for the other process. The name
// is bare, without "C:\\", because it is looked up in the temporary directory and not through the
// host.
Step Holds(const char* name, std::string bytes) {
  return {Actor::kA, Op::kContent, name, 0, 0, 0, SeekFrom::kStart, bytes,
          kOk, kUnchecked, kSameAnswer};
}
// The same step, answered otherwise by the POSIX host.
Step OnPosix(Step step, IoResult posix_want) {
  // Only posix_want changes; the model is still held to want.
  step.posix_want = posix_want;
  return step;
}

// A file, or a directory, in the drive's root before the first step.
struct FileSpec {
  const char* name;
  std::string bytes;
  bool read_only = false;
  // When set, bytes and read_only are ignored, as the test makes the directory and goes on to the
  // next entry.
  bool directory = false;
};

// The name becomes part of the test's name, so it must be unique in the table and hold only
// letters, digits and underscores.
struct ContractCase {
  const char* name;
  std::vector<FileSpec> files;
  std::vector<Step> steps;
};

constexpr Actor A = Actor::kA;
constexpr Actor B = Actor::kB;
constexpr Actor O = Actor::kOther;

// Ranges are an offset and a length. A lock of 100 bytes at 100 covers 100 to 199: a read of 1 at
// 199 is refused, one at 200 is not, and one of 3 at 98 is, because it reaches byte 100. In the
// same way a lock of 101 bytes at 0 collides and one of 100 bytes does not. Expected bytes that
// contain zeros are built with an explicit length, since a plain literal would end at the first
// zero. The other process must open the file before its lock and write steps.
const ContractCase kCases[] = {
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
      OpenAs(A, "C:\\DATA.BIN", kAccessReadWrite + 1, kInvalidAccessCode),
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
      Make(A, Op::kCreateNew, "C:\\LOCKED.BIN", kAccessDenied),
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
      SizeAs(A, 6), Holds("DATA.BIN", std::string("0123\0\0", 6))}},
    {"AWritePastTheEndFillsTheGapWithZeros",
     {{"DATA.BIN", "01", false}},
     {OpenAs(A, "C:\\DATA.BIN", kBoard, kOk),
      SeekAs(A, 4, SeekFrom::kStart, kOk, 4), WriteAs(A, "x", kOk, 1),
      SeekAs(A, 0, SeekFrom::kCurrent, kOk, 5), SizeAs(A, 5),
      SeekAs(A, 1, SeekFrom::kStart, kOk, 1),
      ReadAs(A, 4, kOk, std::string("1\0\0x", 4))}},

    // ---- Locks and their owners ---------------------------------------------
    {"AnotherProcesssLockRefusesTransfersAndLocksThatTouchIt",
     {{"DATA.BIN", std::string(300, 'x'), false}},
     {OpenAs(O, "C:\\DATA.BIN", kBoard, kOk), LockAs(O, 100, 100, kOk),
      OpenAs(A, "C:\\DATA.BIN", kBoard, kOk),
      LockAs(A, 150, 10, kLockViolation), LockAs(A, 0, 101, kLockViolation),
      SeekAs(A, 199, SeekFrom::kStart, kOk, 199),
      ReadAs(A, 1, kLockViolation, ""), WriteAs(A, "y", kLockViolation, 0),
      // A refused transfer moves nothing.
      SeekAs(A, 0, SeekFrom::kCurrent, kOk, 199), Holds("DATA.BIN",
      std::string(300, 'x')),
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
      LockAs(B, 6, 2, kOk), ReadAs(B, 10, kOk, "0123456789"),
      ReadAs(A, 10, kOk, "0123456789"),
      // Overlapping locks are refused, through either handle.
      LockAs(B, 3, 1, kLockViolation), LockAs(A, 3, 1, kLockViolation),
      LockAs(A, 7, 5, kLockViolation),
      OpenAs(O, "C:\\DATA.BIN", kBoard, kOk), LockAs(O, 4, 2, kOk),
      SeekAs(B, 0, SeekFrom::kStart, kOk, 0),
      ReadAs(B, 10, kLockViolation, ""), ReadAs(B, 4, kOk, "0123")}},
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
      ReadAs(A, 0, kOk, ""), WriteAs(A, "", kOk, 0), SizeAs(A, 10)}},
    {"AReadOnlyHandleLocksToo",
     {{"DATA.BIN", std::string(100, 'x'), false}},
     {OpenAs(A, "C:\\DATA.BIN", kReader, kOk), LockAs(A, 0, 10, kOk),
      OpenAs(O, "C:\\DATA.BIN", kBoard, kOk), LockAs(O, 5, 1, kLockViolation),
      WriteAs(O, "y", kLockViolation, 0, 9), WriteAs(O, "y", kOk, 1, 10),
      UnlockAs(A, 0, 10, kOk), LockAs(O, 5, 1, kOk)}},
};

// ---- The two sides ---------------------------------------------------------

// Another process, as the seam's other node: opens one file at a time.
class OtherProcess {
 public:
  // Seam deletes the object through this base, and for the forked child the derived destructor is
  // what ends and reaps the process.
  virtual ~OtherProcess() = default;
  // Each implementation keeps a single handle that the calls below act on, so a script closes the
  // file before it opens the next one.
  virtual IoResult Open(const char* path, uint8_t mode) = 0;
  virtual IoResult Close() = 0;
  virtual IoResult Lock(uint32_t offset, uint32_t length) = 0;
  virtual IoResult Unlock(uint32_t offset, uint32_t length) = 0;
  // Reports only the result; the count stored does not come back.
  virtual IoResult WriteAt(uint32_t offset, const std::string& bytes) = 0;
};

// A process of the model.
class ModelOther : public OtherProcess {
 public:
  IoResult Open(const char* path, uint8_t mode) override {
    return process_.Open(path, mode, &handle_);
  }
  IoResult Close() override { return process_.Close(handle_); }
  IoResult Lock(uint32_t offset, uint32_t length) override {
    return process_.LockRegion(handle_, offset, length);
  }
  IoResult Unlock(uint32_t offset, uint32_t length) override {
    return process_.UnlockRegion(handle_, offset, length);
  }
  IoResult WriteAt(uint32_t offset, const std::string& bytes) override {
    // The model's write takes the offset with the call, so no seek comes first, unlike in the
    // child's 'w' command.
    return process_.Write(handle_, offset, test_support::AsBytes(bytes));
  }

 private:
  ModelProcess process_;
  Handle handle_ = kNoHandle;
};

// A forked child that makes the calls through its own POSIX host, one
// command at a time over a pipe. It is forked before this process opens
// any file, so it shares none of its open file descriptions (whose locks
// would otherwise outlive a close here).
class ChildOther : public OtherProcess {
 public:
  // Sets up one pipe for commands and one for answers, then forks. If a pipe or the fork fails,
  // pid_ is -1 and ok() is false, which the test checks before its first step.
  ChildOther() {
    int to_child[2];
    int from_child[2];
    if (pipe(to_child) != 0 || pipe(from_child) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      // Each side closes the ends it does not use. If the child kept this write end, its own read
      // would never see the end of the pipe, and the destructor here would wait for ever.
      close(to_child[1]);
      close(from_child[0]);
      // Does not return, so the child never runs the parent's lines below or any of the test's
      // code.
      Serve(to_child[0], from_child[1]);
    }
    close(to_child[0]);
    // With the parent's copy closed, a child that has died shows as end of file in Ask instead of
    // a read that blocks.
    close(from_child[1]);
    to_ = to_child[1];
    from_ = from_child[0];
  }
  ~ChildOther() override {
    if (pid_ <= 0) return;
    // Closing the command pipe is the signal to quit: the read in Serve comes up short and the
    // child exits. It has to come before waitpid.
    close(to_);
    close(from_);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  bool ok() const { return pid_ > 0; }

  IoResult Open(const char* path, uint8_t mode) override {
    Command c{'o', mode, 0, 0, {}};
    // The array starts zeroed and its last byte is never written, so the text always ends in a
    // zero; a path has room for 95 characters.
    std::strncpy(c.text, path, sizeof c.text - 1);
    return Ask(c);
  }
  IoResult Close() override { return Ask({'c', 0, 0, 0, {}}); }
  IoResult Lock(uint32_t offset, uint32_t length) override {
    return Ask({'l', 0, offset, length, {}});
  }
  IoResult Unlock(uint32_t offset, uint32_t length) override {
    return Ask({'u', 0, offset, length, {}});
  }
  IoResult WriteAt(uint32_t offset, const std::string& bytes) override {
    // The size goes along in length, because the bytes may contain zeros and text has no end mark
    // for them.
    Command c{'w', 0, offset, static_cast<uint32_t>(bytes.size()), {}};
    std::memcpy(c.text, bytes.data(), std::min(bytes.size(), sizeof c.text));
    return Ask(c);
  }

 private:
  // Sent as raw memory, which works because a forked child has the same layout. At little more
  // than 100 bytes it is under the 512 that POSIX guarantees a pipe writes in one piece, so one
  // write matches one read.
  struct Command {
    char op;
    uint8_t mode;
    uint32_t offset;
    uint32_t length;
    char text[96];
  };

  // The child's loop: read a command, make the call, write back the result. The handle lives here
  // between commands, so the parent never sees its number.
  [[noreturn]] static void Serve(int in, int out) {
    Host& host = NativeHost();
    Handle handle = kNoHandle;
    Command c{};
    while (read(in, &c, sizeof c) == static_cast<ssize_t>(sizeof c)) {
      // The answer to a command letter that the switch does not know.
      IoResult result = kInvalidFunction;
      uint32_t position = 0;
      uint16_t done = 0;
      switch (c.op) {
        case 'o':
          result = host.Open(c.text, c.mode, &handle);
          break;
        case 'c':
          result = host.Close(handle);
          break;
        case 'l':
          result = host.LockRegion(handle, c.offset, c.length);
          break;
        case 'u':
          result = host.UnlockRegion(handle, c.offset, c.length);
          break;
        case 'w':
          // The host writes at the handle's position, so the offset is set first; if the seek is
          // refused, its result is the answer and nothing is written.
          result = host.Seek(handle, static_cast<int32_t>(c.offset),
                             SeekFrom::kStart, &position);
          if (result == kOk) {
            result = host.Write(handle, c.text,
                                static_cast<uint16_t>(c.length), &done);
          }
          break;
      }
      if (write(out, &result, sizeof result) !=
          static_cast<ssize_t>(sizeof result)) {
        // Stands after the switch, so it leaves the while loop and ends the child.
        break;
      }
    }
    // Unlike exit, this runs no exit handlers and flushes no stdio buffers, so test output that
    // was pending at the fork is not printed a second time.
    _exit(0);
  }

  // Waits for the answer before it returns, so the child's call is finished when the next step
  // begins. The lock steps rely on that order. A broken pipe is recorded as a test failure and
  // gives kGeneralFailure.
  IoResult Ask(const Command& c) {
    IoResult result = kGeneralFailure;
    if (write(to_, &c, sizeof c) != static_cast<ssize_t>(sizeof c) ||
        read(from_, &result, sizeof result) !=
            static_cast<ssize_t>(sizeof result)) {
      ADD_FAILURE() << "the other process did not answer";
      return kGeneralFailure;
    }
    return result;
  }

  pid_t pid_ = -1;
  int to_ = -1;
  int from_ = -1;
};

enum class Side { kPosix, kModel };

// The host under test with drive C: in a fresh directory, and another
// process beside it.
class Seam {
 public:
  // The drive variable is set by the initializers, before the body forks the child, so the child
  // inherits it and finds the same C: as this process.
  explicit Seam(Side side)
      : side_(side),
        dir_(side == Side::kPosix ? test_support::Where::kOnDisk
                                  : test_support::Where::kDefault),
        drive_("DOS_DRIVE_C", dir_.path()) {
    if (side == Side::kModel) {
      fake_.reset(new FakeHost);
      // The model's drives are its host's environment.
      fake_->SetEnvironment("DOS_DRIVE_C", dir_.path());
      other_.reset(new ModelOther);
    } else {
      // Kept as its own type for a moment, because ok() is not part of OtherProcess.
      ChildOther* child = new ChildOther;
      other_.reset(child);
      child_ok_ = child->ok();
    }
  }
  // Closes what the script left open while the host and the directory still exist, as members go
  // only after this body. A handle that a step already closed is still named here; the result of
  // closing it again is ignored.
  ~Seam() {
    for (Handle handle : handles_) {
      if (handle != kNoHandle) host().Close(handle);
    }
  }

  bool ok() const { return dir_.ok() && child_ok_; }
  Side side() const { return side_; }
  Host& host() { return side_ == Side::kPosix ? NativeHost() : *fake_; }
  OtherProcess& other() { return *other_; }
  std::string File(const std::string& name) const { return dir_.File(name); }
  // Anything but kA gets the second slot, so it must not be asked for the other process; RunStep
  // returns before that.
  Handle& handle(Actor who) { return handles_[who == Actor::kA ? 0 : 1]; }

 private:
  Side side_;
  // The order of the members matters: drive_ is built from the path in dir_, so dir_ must be
  // declared first. On the way out other_ goes before the drive variable and the directory.
  test_support::TempDir dir_;
  test_support::ScopedEnv drive_;
  std::unique_ptr<FakeHost> fake_;
  std::unique_ptr<OtherProcess> other_;
  // Stays true for the model, which has no child that could fail to start.
  bool child_ok_ = true;
  Handle handles_[2] = {kNoHandle, kNoHandle};
};

// Makes bytes readable in a failure message: "01" followed by a zero byte is shown as 01\x00.
std::string Shown(const std::string& bytes) {
  std::string shown;
  for (char c : bytes) {
    if (c >= ' ' && c <= '~') {
      shown += c;
    } else {
      char hex[8];
      // Without the cast a char above 7Fh could be sign-extended where char is signed, and A5h
      // would print as FFFFFFA5, too long for the array.
      std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<uint8_t>(c));
      shown += hex;
    }
  }
  return shown;
}

// Makes one call and checks it. Most checks are EXPECTs, so a wrong answer is reported and the
// rest of the step is still looked at.
void RunStep(Seam& seam, const Step& step, size_t index) {
  SCOPED_TRACE("step " + std::to_string(index + 1));
  // For a step wrapped in OnPosix, say a kReader open against another process's deny-all, the
  // model must answer kSharingViolation and the POSIX host kOk. Any other step has one answer for
  // both.
  const IoResult want = seam.side() == Side::kPosix &&
                                step.posix_want != kSameAnswer
                            ? step.posix_want
                            : step.want;
  Host& host = seam.host();
  if (step.who == Actor::kOther) {
    OtherProcess& other = seam.other();
    IoResult got = kInvalidFunction;
    switch (step.op) {
      case Op::kOpen:
        got = other.Open(step.path, step.mode);
        break;
      case Op::kClose:
        got = other.Close();
        break;
      case Op::kLock:
        got = other.Lock(static_cast<uint32_t>(step.offset), step.length);
        break;
      case Op::kUnlock:
        got = other.Unlock(static_cast<uint32_t>(step.offset), step.length);
        break;
      case Op::kWrite:
        got = other.WriteAt(static_cast<uint32_t>(step.offset),
                            step.bytes);
        break;
      default:
        FAIL() << "the other process has no such call";
    }
    EXPECT_EQ(got, want);
    return;
  }
  // A reference, so that a successful open below replaces the actor's handle for the later steps.
  Handle& handle = seam.handle(step.who);
  switch (step.op) {
    case Op::kOpen:
    case Op::kCreate:
    case Op::kCreateNew: {
      // Opened into a local first, so a refused open leaves the actor's present handle as it was.
      // Only after a success is the old one closed and replaced.
      Handle made = kNoHandle;
      const IoResult got =
          step.op == Op::kOpen     ? host.Open(step.path, step.mode, &made)
          : step.op == Op::kCreate ? host.Create(step.path, &made)
                                   : host.CreateNew(step.path, &made);
      EXPECT_EQ(got, want);
      if (got == kOk) {
        if (handle != kNoHandle) host.Close(handle);
        handle = made;
      }
      return;
    }
    case Op::kClose: {
      EXPECT_EQ(host.Close(handle), want);
      return;  // the handle stays named, for the calls on a closed one
    }
    case Op::kRead: {
      // The buffer past what arrived is left as it was.
      const uint16_t count = static_cast<uint16_t>(step.offset);
      // The filler is a byte that none of the table's files hold, so a stray write past the end of
      // what arrived shows up.
      std::string buffer(count, '\xA5');
      // Starts at a count that no step expects, so a host that leaves it unset is noticed.
      uint16_t transferred = 0xFFFF;
      EXPECT_EQ(host.Read(handle, &buffer[0], count, &transferred), want);
      // Capped at the count, because substr throws when it is asked to start past the end of the
      // buffer.
      const size_t arrived = std::min<size_t>(transferred, count);
      EXPECT_EQ(Shown(buffer.substr(0, arrived)), Shown(step.bytes));
      EXPECT_EQ(buffer.substr(arrived), std::string(count - arrived, '\xA5'))
          << "Read wrote past the bytes it transferred";
      return;
    }
    case Op::kWrite: {
      const std::string& bytes = step.bytes;
      uint16_t transferred = 0xFFFF;
      EXPECT_EQ(host.Write(handle, bytes.data(),
                           static_cast<uint16_t>(bytes.size()), &transferred),
                want);
      // Checked after a refusal too: a write on a read-only handle must set the count to 0 and not
      // leave it at 0xFFFF.
      EXPECT_EQ(transferred, step.want_value);
      return;
    }
    case Op::kSeek: {
      uint32_t position = 0;
      EXPECT_EQ(host.Seek(handle, static_cast<int32_t>(step.offset),
                          step.from, &position),
                want);
      // A refused seek names no position; the table shows by a following read that the handle did
      // not move.
      if (step.want_value != kUnchecked) {
        EXPECT_EQ(position, step.want_value);
      }
      return;
    }
    case Op::kSize: {
      uint32_t before = 0;
      uint32_t size = 0;
      uint32_t after = 0;
      // A seek of 0 from the current place reads the position without changing it. In a file of 10
      // bytes with the handle at 20, Size must say 10 and both seeks 20.
      ASSERT_EQ(host.Seek(handle, 0, SeekFrom::kCurrent, &before), kOk);
      EXPECT_EQ(host.Size(handle, &size), want);
      EXPECT_EQ(size, step.want_value);
      ASSERT_EQ(host.Seek(handle, 0, SeekFrom::kCurrent, &after), kOk);
      EXPECT_EQ(after, before) << "Size moved the position";
      return;
    }
    case Op::kLock:
      EXPECT_EQ(host.LockRegion(handle, static_cast<uint32_t>(step.offset),
                                step.length),
                want);
      return;
    case Op::kUnlock:
      EXPECT_EQ(host.UnlockRegion(handle, static_cast<uint32_t>(step.offset),
                                  step.length),
                want);
      return;
    case Op::kContent:
      // Reads the file in the temporary directory without a call on the host under test, so the
      // script's handles and their access modes play no part.
      EXPECT_EQ(Shown(test_support::ReadText(seam.File(step.path))),
                Shown(step.bytes));
      return;
  }
}

// GoogleTest finds these by argument type, so they must stay in the namespace of the types.
// Without them it would print a parameter as raw bytes.
void PrintTo(const ContractCase& c, std::ostream* os) { *os << c.name; }
void PrintTo(Side side, std::ostream* os) {
  *os << (side == Side::kPosix ? "POSIX host" : "model");
}

class HostContractTest
    : public ::testing::TestWithParam<std::tuple<Side, ContractCase>> {};

// The Seam comes first, since the files are placed in its directory, and the steps run only once
// every file is in place.
TEST_P(HostContractTest, AnswersAsTheSeamPromises) {
  const Side side = std::get<0>(GetParam());
  const ContractCase& c = std::get<1>(GetParam());
  Seam seam(side);
  ASSERT_TRUE(seam.ok());
  for (const FileSpec& file : c.files) {
    const std::string path = seam.File(file.name);
    if (file.directory) {
      ASSERT_TRUE(test_support::MakeDir(path)) << file.name;
      continue;
    }
    ASSERT_TRUE(test_support::WriteText(path, file.bytes)) << file.name;
    if (file.read_only) {
      // Comes last, because the file could not be written after it.
      ASSERT_TRUE(test_support::MakeReadOnly(path)) << file.name;
    }
  }
  // The loop goes on after a failed step, so one wrong answer can bring further failures behind
  // it; the lowest step number is the one to look at first.
  for (size_t i = 0; i < c.steps.size(); ++i) RunStep(seam, c.steps[i], i);
}

// Every case runs on both sides under names such as Posix_SeeksFromEachOrigin. The prefix is
// spelled out here because the "POSIX host" of PrintTo has a space, which a test name may not
// contain.
INSTANTIATE_TEST_SUITE_P(
    Hosts, HostContractTest,
    ::testing::Combine(::testing::Values(Side::kPosix, Side::kModel),
                       ::testing::ValuesIn(kCases)),
    [](const ::testing::TestParamInfo<std::tuple<Side, ContractCase>>& i) {
      return std::string(std::get<0>(i.param) == Side::kPosix ? "Posix_"
                                                              : "Model_") +
             std::get<1>(i.param).name;
    });

}  // namespace
}  // namespace platform
