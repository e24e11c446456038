// Tests of the POSIX host's transfers and its errors: reads, writes and
// seeks on real files, the handle table, a full disk, and errno as the
// DOS code.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/posix/host_posix_fixture.h"

namespace platform {
namespace {

// Reaching the end of the file is not an error: Read answers kOk and only the count tells. From
// position 4 of ten bytes a request for 16 delivers the 6 that are left, and the next one,
// standing at the end, delivers 0.
TEST_F(HostFilesTest, ReadAtTheEndDeliversWhatIsThere) {
  MakeFile("Ten.dat", "0123456789");
  Handle handle = kNoHandle;
  ASSERT_EQ(Open("C:\\TEN.DAT", kReadDenyNone, &handle), kOk);
  uint32_t position = 0;
  ASSERT_EQ(host_.Seek(handle, 4, SeekFrom::kStart, &position), kOk);
  char buffer[16];
  // Starts at a value neither read should deliver, so a count that Read left unset would show.
  uint16_t got = 99;
  EXPECT_EQ(host_.Read(handle, buffer, 16, &got), kOk);
  EXPECT_EQ(got, 6);
  EXPECT_EQ(std::string(buffer, got), "456789");
  EXPECT_EQ(host_.Read(handle, buffer, 16, &got), kOk);
  EXPECT_EQ(got, 0);
}

// A write of no bytes sets the file's size to the handle's position. At position 4 the ten bytes
// are cut to "0123"; at position 8, past the new end, the file grows to eight bytes.
TEST_F(HostFilesTest, WriteOfZeroBytesCutsOrExtendsAtThePosition) {
  Handle handle = kNoHandle;
  ASSERT_EQ(Create("C:\\CUT.DAT", &handle), kOk);
  uint16_t stored = 0;
  ASSERT_EQ(host_.Write(handle, "0123456789", 10, &stored), kOk);
  EXPECT_EQ(stored, 10);
  uint32_t position = 0;
  uint32_t size = 0;
  ASSERT_EQ(host_.Seek(handle, 4, SeekFrom::kStart, &position), kOk);
  ASSERT_EQ(host_.Write(handle, "", 0, &stored), kOk);
  EXPECT_EQ(stored, 0);
  ASSERT_EQ(host_.Size(handle, &size), kOk);
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(Content("CUT.DAT"), "0123");
  ASSERT_EQ(host_.Seek(handle, 8, SeekFrom::kStart, &position), kOk);
  ASSERT_EQ(host_.Write(handle, "", 0, &stored), kOk);
  // The length is passed because a string built from the literal alone would end at the first zero
  // byte and compare as "0123".
  EXPECT_EQ(Content("CUT.DAT"), std::string("0123\0\0\0\0", 8));
}

TEST_F(HostFilesTest, SeekAndSize) {
  MakeFile("Data.dat", "abcdefghij");
  Handle handle = kNoHandle;
  ASSERT_EQ(Open("C:\\DATA.DAT", kBoardMode, &handle), kOk);
  uint32_t position = 0;
  // Ten bytes less 3 gives 7, and 2 back from there gives 5, where the read of "fg" further down
  // starts.
  ASSERT_EQ(host_.Seek(handle, -3, SeekFrom::kEnd, &position), kOk);
  EXPECT_EQ(position, 7u);
  ASSERT_EQ(host_.Seek(handle, -2, SeekFrom::kCurrent, &position), kOk);
  EXPECT_EQ(position, 5u);
  uint32_t size = 0;
  ASSERT_EQ(host_.Size(handle, &size), kOk);
  EXPECT_EQ(size, 10u);
  EXPECT_EQ(ReadText(handle, 2), "fg");  // Size left the position alone
  // From the start the offset is unsigned, as DOS takes CX:DX.
  ASSERT_EQ(host_.Seek(handle, -1, SeekFrom::kStart, &position), kOk);
  EXPECT_EQ(position, 0xFFFFFFFFu);
  // Before the start of the file is refused.
  ASSERT_EQ(host_.Seek(handle, 0, SeekFrom::kStart, &position), kOk);
  // The seek back to 0 just above is needed: from the 0xFFFFFFFF reached before, one step back
  // would still be a valid position.
  EXPECT_EQ(host_.Seek(handle, -1, SeekFrom::kCurrent, &position),
            kInvalidFunction);
}

// The position is the handle's own: each transfer moves it by what it
// moved, and another handle of the file keeps its own.
TEST_F(HostFilesTest, TransfersMoveTheirHandlesPositionByWhatMoved) {
  Handle first = kNoHandle;
  Handle second = kNoHandle;
  ASSERT_EQ(Create("C:\\MOVE.DAT", &first), kOk);
  uint16_t done = 0;
  uint32_t position = 0;
  ASSERT_EQ(host_.Write(first, "0123456789", 10, &done), kOk);
  ASSERT_EQ(host_.Seek(first, 0, SeekFrom::kCurrent, &position), kOk);
  EXPECT_EQ(position, 10u);
  ASSERT_EQ(Open("C:\\MOVE.DAT", kBoardMode, &second), kOk);
  EXPECT_EQ(ReadText(second, 3), "012");
  ASSERT_EQ(host_.Seek(first, 2, SeekFrom::kStart, &position), kOk);
  ASSERT_EQ(host_.Write(first, "ab", 2, &done), kOk);
  // The second handle stands at 3 after its first read. The write at 2 has turned the file into
  // "01ab456789", so the four bytes from 3 begin with the new "b", and this handle moves on to 7.
  EXPECT_EQ(ReadText(second, 4), "b456");  // the other handle's write
  ASSERT_EQ(host_.Seek(first, 0, SeekFrom::kCurrent, &position), kOk);
  EXPECT_EQ(position, 4u);
  // The write left this handle at 4, so only six of the eight bytes asked for exist. The position
  // then goes to 10, by what was read and not by what was requested.
  EXPECT_EQ(ReadText(first, 8), "456789");
  ASSERT_EQ(host_.Seek(first, 0, SeekFrom::kCurrent, &position), kOk);
  EXPECT_EQ(position, 10u);
  ASSERT_EQ(host_.Seek(second, -7, SeekFrom::kCurrent, &position), kOk);
  EXPECT_EQ(position, 0u);
  EXPECT_EQ(ReadText(second, 4), "01ab");
  EXPECT_EQ(host_.Close(second), kOk);
  EXPECT_EQ(host_.Close(first), kOk);
}

TEST_F(HostFilesTest, HandleRulesAndAccessDirection) {
  MakeFile("A.txt", "abc");
  Handle reader = kNoHandle;
  Handle writer = kNoHandle;
  ASSERT_EQ(Open("C:\\A.TXT", kReadDenyNone, &reader), kOk);
  ASSERT_EQ(Open("C:\\A.TXT", kWriteDenyNone, &writer), kOk);
  EXPECT_NE(reader, writer);
  char buffer[4];
  uint16_t count = 0;
  uint32_t value = 0;
  EXPECT_EQ(host_.Write(reader, "x", 1, &count), kAccessDenied);
  EXPECT_EQ(host_.Read(writer, buffer, 1, &count), kAccessDenied);
  EXPECT_EQ(Content("A.txt"), "abc");
  CloseHandle(writer);
  // The closed writer comes first: nothing was opened since, so its number cannot have been given
  // out again, and its Close in the loop is a second close. The others were never returned by an
  // open here.
  for (Handle bad : {writer, kNoHandle, Handle{0}, Handle{4}, Handle{9999}}) {
    EXPECT_EQ(host_.Read(bad, buffer, 1, &count), kInvalidHandle) << bad;
    EXPECT_EQ(host_.Write(bad, "x", 1, &count), kInvalidHandle) << bad;
    EXPECT_EQ(host_.Seek(bad, 0, SeekFrom::kStart, &value), kInvalidHandle);
    EXPECT_EQ(host_.Size(bad, &value), kInvalidHandle) << bad;
    EXPECT_EQ(host_.LockRegion(bad, 0, 1), kInvalidHandle) << bad;
    EXPECT_EQ(host_.UnlockRegion(bad, 0, 1), kInvalidHandle) << bad;
    EXPECT_EQ(host_.Close(bad), kInvalidHandle) << bad;
  }
}

TEST_F(HostFilesTest, FullHandleTableIsTooManyOpenFiles) {
  MakeFile("A.txt", "a");
  IoResult result = kOk;
  // The bound only keeps the loop finite. Should the table never fill, result is still kOk after
  // 1000 opens and the check below fails.
  for (int i = 0; i < 1000 && result == kOk; ++i) {
    Handle handle = kNoHandle;
    result = Open("C:\\A.TXT", kReadDenyNone, &handle);
  }
  EXPECT_EQ(result, kTooManyOpenFiles);
  // A closed handle makes room again.
  CloseHandle(handles_.back());
  Handle handle = kNoHandle;
  EXPECT_EQ(Open("C:\\A.TXT", kReadDenyNone, &handle), kOk);
}

// ---- Errors -----------------------------------------------------------------

struct ErrnoCase {
  int error;
  // Part of the case because the same errno can give different codes: EACCES is kAccessDenied for
  // an open but kLockViolation for a lock, and EIO is a read or a write fault.
  posix::HostOp op;
  IoResult result;
};

// No host path is passed here, so ENOENT comes out as kFileNotFound without a look at any
// directory.
TEST(HostErrors, ErrnoBecomesTheDosCode) {
  using posix::HostOp;
  // ENOTSUP and EOPNOTSUPP may be the same number, as on Linux. Both can stand as rows here, while
  // the switch in MapErrno needs its #if to avoid a duplicate case label.
  const std::vector<ErrnoCase> cases = {
      {ENOENT, HostOp::kOpen, kFileNotFound},
      {ENOTDIR, HostOp::kOpen, kPathNotFound},
      {EMFILE, HostOp::kOpen, kTooManyOpenFiles},
      {ENFILE, HostOp::kCreate, kTooManyOpenFiles},
      {EACCES, HostOp::kOpen, kAccessDenied},
      {EPERM, HostOp::kCreate, kAccessDenied},
      {EISDIR, HostOp::kOpen, kAccessDenied},
      {EROFS, HostOp::kCreate, kAccessDenied},
      {EBADF, HostOp::kRead, kInvalidHandle},
      {EEXIST, HostOp::kCreate, kFileExists},
      {EIO, HostOp::kRead, kReadFault},
      {EIO, HostOp::kWrite, kWriteFault},
      {ENOSPC, HostOp::kCreate, kWriteFault},
      {EAGAIN, HostOp::kLock, kLockViolation},
      {EACCES, HostOp::kLock, kLockViolation},
      {EINVAL, HostOp::kLock, kInvalidFunction},
      {ENOTSUP, HostOp::kLock, kInvalidFunction},
      {EOPNOTSUPP, HostOp::kLock, kInvalidFunction},
      {ENOSYS, HostOp::kLock, kInvalidFunction},
      {ENOLCK, HostOp::kLock, kInvalidFunction},
      {EBADF, HostOp::kLock, kInvalidHandle},
      {EBUSY, HostOp::kOpen, kSharingViolation},
      {EBUSY, HostOp::kRead, kGeneralFailure},
  };
  for (const ErrnoCase& c : cases) {
    // EXPECT and not ASSERT, so that one wrong row does not hide the rows after it.
    EXPECT_EQ(posix::DosErrorFromErrno(c.error, c.op), c.result)
        << std::strerror(c.error) << " in op " << static_cast<int>(c.op);
  }
}

// With a host path given, ENOENT is decided by a stat of the parent directory: "Data" exists, so
// "Data/none" is a missing file, while "none/none" lacks its directory and is a missing path.
// Nothing is opened; the errno is simply handed in.
TEST_F(HostFilesTest, MissingEntryIsAFileOrAPathByItsParent) {
  MakeDir("Data");
  const std::string in_data = HostPath("Data/none");
  const std::string in_none = HostPath("none/none");
  EXPECT_EQ(posix::DosErrorFromErrno(ENOENT, posix::HostOp::kOpen,
                                     in_data.c_str()),
            kFileNotFound);
  EXPECT_EQ(posix::DosErrorFromErrno(ENOENT, posix::HostOp::kOpen,
                                     in_none.c_str()),
            kPathNotFound);
}

}  // namespace
}  // namespace platform
