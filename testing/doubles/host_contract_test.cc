// The table of the seam's file, output and lock contracts
// (testing/doubles/host_contract_cases.h), run over the POSIX host on real files
// and over the in-memory model of DOS behind FakeHost, so that each answer
// the model gives the unit tests is shown to be the host's. Another
// process stands for another node: a forked child that calls the POSIX
// host, or a process of the model.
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
#include "testing/doubles/host_contract_cases.h"
#include "testing/doubles/dos_model.h"
#include "testing/doubles/fake_host.h"
#include "testing/fixtures/test_files.h"

namespace platform {

using test_support::FakeHost;
using test_support::ModelProcess;

namespace {

// The table's own words.
using test_support::host_contract::Actor;
using test_support::host_contract::ContractCase;
using test_support::host_contract::FileSpec;
using test_support::host_contract::kCases;
using test_support::host_contract::kLockWaitMilliseconds;
using test_support::host_contract::kSameAnswer;
using test_support::host_contract::kUnchecked;
using test_support::host_contract::Op;
using test_support::host_contract::Shown;
using test_support::host_contract::Step;

// ---- The two sides ---------------------------------------------------------

// Another process, as the seam's other node: opens one file at a time.
class OtherProcess {
 public:
  // Seam owns the other process through a pointer to this base, so the virtual destructor is what
  // lets ChildOther close its pipes and reap its child.
  virtual ~OtherProcess() = default;
  virtual IoResult Open(const char* path, uint8_t mode) = 0;
  virtual IoResult Close() = 0;
  virtual IoResult Lock(uint32_t offset, uint32_t length) = 0;
  virtual IoResult Unlock(uint32_t offset, uint32_t length) = 0;
  virtual IoResult WriteAt(uint32_t offset, const std::string& bytes) = 0;
};

// A process of the model.
class ModelOther : public OtherProcess {
 public:
  // Writes the handle into the member that the calls below use, so a second Open replaces the one
  // remembered here.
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
  // If a pipe or the fork fails, pid_ stays or becomes -1 and ok() is false; Seam passes that on,
  // and the test stops before any step.
  ChildOther() {
    int to_child[2];
    int from_child[2];
    if (pipe(to_child) != 0 || pipe(from_child) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      // The child drops the parent's ends. If it kept its copy of the command pipe's write end,
      // its read would never see end of file, and the destructor would wait for it forever.
      close(to_child[1]);
      close(from_child[0]);
      // Serve does not return, so the child never runs the parent's lines below nor any of the
      // test itself.
      Serve(to_child[0], from_child[1]);
    }
    // The parent drops the child's ends too. With the answer pipe's write end still open here, a
    // child that died would leave Ask blocked in read instead of giving it end of file.
    close(to_child[0]);
    close(from_child[1]);
    to_ = to_child[1];
    from_ = from_child[0];
  }
  // Closing the command pipe is what ends the child's loop, so it must come before waitpid. When
  // waitpid returns the child has exited, and the kernel has released its open files and their
  // locks before the next case starts.
  ~ChildOther() override {
    if (pid_ <= 0) return;
    close(to_);
    close(from_);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  bool ok() const { return pid_ > 0; }

  IoResult Open(const char* path, uint8_t mode) override {
    // The text starts as zeros and strncpy fills at most 95 of its 96 bytes, so the path always
    // arrives with its terminator.
    Command c{'o', mode, 0, 0, {}};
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
    Command c{'w', 0, offset, static_cast<uint32_t>(bytes.size()), {}};
    std::memcpy(c.text, bytes.data(), std::min(bytes.size(), sizeof c.text));
    return Ask(c);
  }

 private:
  // Both ends are the same program image, so the struct crosses the pipe as raw bytes with no
  // encoding. It is also far smaller than the 512 bytes that POSIX lets a pipe write carry in one
  // piece, which is why a single read can expect all of it.
  struct Command {
    char op;
    uint8_t mode;
    uint32_t offset;
    uint32_t length;
    char text[96];
  };

  // Answers each command with one IoResult, in lockstep with Ask. The handle lives outside the
  // loop, so an 'o' command serves the lock, write and close commands that follow it.
  [[noreturn]] static void Serve(int in, int out) {
    Host& host = NativeHost();
    Handle handle = kNoHandle;
    Command c{};
    // A closed pipe gives 0 here and an error gives -1; either one ends the loop, as a partial
    // command would.
    while (read(in, &c, sizeof c) == static_cast<ssize_t>(sizeof c)) {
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
          // The seam's Write goes to the current position, so the offset needs a Seek first. If
          // the Seek fails, its result is the answer and nothing is written. The count in done
          // stays in the child; the parent sees only the result.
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
        break;
      }
    }
    // _exit skips the exit handlers and stdio buffers that were copied from the test process by
    // the fork; a plain exit could print the parent's pending output a second time.
    _exit(0);
  }

  // Blocks until the child has answered, so the steps of the two processes happen strictly in
  // table order. A broken pipe exchange is recorded as a test failure in its own right, since
  // kGeneralFailure alone could be taken for the host's answer.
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
  // The members are built in the order of their declaration: dir_ first, as drive_ needs its path,
  // and both before the body forks the child. The child therefore starts with the same DOS_DRIVE_C
  // setting, and C: means the same directory in both processes.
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
      ChildOther* child = new ChildOther;
      other_.reset(child);
      child_ok_ = child->ok();
    }
  }
  // Output still open after a failed or short case is closed without being kept. Results are
  // ignored, because a kClose step leaves its handle in handles_. The members go afterwards in
  // reverse order, so the other process ends before the directory is taken away.
  ~Seam() {
    if (output_.Handle != kNoHandle) host().CloseOutput(&output_, false);
    for (Handle handle : handles_) {
      if (handle != kNoHandle) host().Close(handle);
    }
  }

  bool ok() const { return dir_.ok() && child_ok_; }
  Side side() const { return side_; }
  Host& host() { return side_ == Side::kPosix ? NativeHost() : *fake_; }
  OtherProcess& other() { return *other_; }
  std::string File(const std::string& name) const { return dir_.File(name); }
  // Any actor but kA gets the second slot; RunStep turns kOther away before it comes here, as that
  // process keeps a handle of its own.
  Handle& handle(Actor who) { return handles_[who == Actor::kA ? 0 : 1]; }
  OutputFile& output() { return output_; }

 private:
  Side side_;
  test_support::TempDir dir_;
  test_support::ScopedEnv drive_;
  std::unique_ptr<FakeHost> fake_;
  std::unique_ptr<OtherProcess> other_;
  bool child_ok_ = true;
  Handle handles_[2] = {kNoHandle, kNoHandle};
  OutputFile output_;
};

// Whether the name that CreateTemporary made is the directory followed
// by an 8.3 name of its own, and a file of that name is there.
bool AFileOfItsOwnName(Host& host, const char* directory,
                       const Text<79>& path) {
  const std::string made = path.c_str();
  const std::string prefix = directory;
  // The directory must match letter for letter and carry its own separator. For "C:\SUB" and a
  // made path of "C:\SUB\X.TMP" the rest would be "\X.TMP", which the separator check below
  // refuses.
  if (made.compare(0, prefix.size(), prefix) != 0) return false;
  const std::string name = made.substr(prefix.size());
  const size_t dot = name.find('.');
  const size_t base = dot == std::string::npos ? name.size() : dot;
  // The extension's length counts its dot: "ABCDEFGH.TMP" has a base of 8 and 12 - 8 = 4 left,
  // which passes, while ".TMP" has a base of 0 and fails. A name with no dot is all base.
  if (base == 0 || base > 8 || name.size() - base > 4) return false;
  if (name.find_first_of("\\/:") != std::string::npos) return false;
  uint8_t attributes = 0;
  return host.GetAttributes(made.c_str(), &attributes) == kOk &&
         (attributes & kAttrDirectory) == 0;
}

// Runs one row and compares the host's answer with the table's. The ASSERT and FAIL macros return
// from this function only, so the caller's loop still goes on to the next step.
void RunStep(Seam& seam, const Step& step, size_t index) {
  SCOPED_TRACE("step " + std::to_string(index + 1));
  // One expected answer serves both sides unless the row gives the POSIX host its own; the model
  // is held to step.want in either case.
  const IoResult want = seam.side() == Side::kPosix &&
                                step.posix_want != kSameAnswer
                            ? step.posix_want
                            : step.want;
  Host& host = seam.host();
  // Only the result is compared for the other process; a row's want_value is not looked at here.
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
  Handle& handle = seam.handle(step.who);
  switch (step.op) {
    case Op::kOpen:
    case Op::kCreate:
    case Op::kCreateNew: {
      // The new handle goes into a local first. A refused open then leaves the actor's earlier
      // handle in use, and a successful one closes the earlier handle only after the new file is
      // open.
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
      std::string buffer(count, '\xA5');
      // Starts at a value no row expects, so that a host which leaves it unset shows up. With a
      // count of 10, arrived becomes 10 and ten filler bytes are compared with the row's text.
      uint16_t transferred = 0xFFFF;
      EXPECT_EQ(host.Read(handle, &buffer[0], count, &transferred), want);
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
      // Checked after a refused write as well, so the host must set the count even when it fails.
      EXPECT_EQ(transferred, step.want_value);
      return;
    }
    case Op::kSeek: {
      uint32_t position = 0;
      EXPECT_EQ(host.Seek(handle, static_cast<int32_t>(step.offset),
                          step.from, &position),
                want);
      // A row can leave the position open, for instance where only the result of the Seek matters.
      if (step.want_value != kUnchecked) {
        EXPECT_EQ(position, step.want_value);
      }
      return;
    }
    case Op::kSize: {
      uint32_t before = 0;
      uint32_t size = 0;
      uint32_t after = 0;
      // These two seeks of 0 from the current position only measure, so their failure ends the
      // step rather than counting as an answer under test.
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
      // Reads the file from the directory itself and not through the host's handles. The row's
      // path is thus a bare name in that directory, without the drive that the host's calls are
      // given.
      EXPECT_EQ(Shown(test_support::ReadText(seam.File(step.path))),
                Shown(step.bytes));
      return;
    case Op::kRename:
      // Rename and Replace have two paths; the second travels in the row's bytes field.
      EXPECT_EQ(host.Rename(step.path, step.bytes.c_str()), want);
      return;
    case Op::kReplace:
      EXPECT_EQ(host.Replace(step.path, step.bytes.c_str()), want);
      return;
    case Op::kCreateTemporary: {
      Text<79> path;
      Handle made = kNoHandle;
      const IoResult got = host.CreateTemporary(step.path, &path, &made);
      EXPECT_EQ(got, want);
      if (got != kOk) return;
      EXPECT_TRUE(AFileOfItsOwnName(host, step.path, path)) << path.c_str();
      if (handle != kNoHandle) host.Close(handle);
      handle = made;
      return;
    }
    case Op::kCreateWhole: {
      // The host must set this to null itself when it refuses: the filler text would fail the
      // check below if it were left alone.
      const char* failed = "unset";
      EXPECT_EQ(host.CreateWhole(step.path, step.bytes.data(),
                                 static_cast<uint16_t>(step.bytes.size()),
                                 &failed),
                want);
      // A name taken, a missing directory: no file was made at all.
      if (want != kOk) {
        EXPECT_EQ(failed, nullptr);
      } else {
        // Cuts the three characters of the drive and root, so "C:\NEW.DAT" is looked up as
        // "NEW.DAT".
        EXPECT_EQ(Shown(test_support::ReadText(seam.File(
                      std::string(step.path).substr(3)))),
                  Shown(step.bytes));
      }
      return;
    }
    case Op::kLockWaiting:
      EXPECT_EQ(host.LockRegionWaiting(handle,
                                       static_cast<uint32_t>(step.offset),
                                       step.length, kLockWaitMilliseconds),
                want);
      return;
    case Op::kOpenOutput:
      EXPECT_EQ(host.OpenOutput(step.path, &seam.output()), want);
      return;
    case Op::kWriteOutput: {
      uint16_t written = 0xFFFF;
      EXPECT_EQ(host.WriteOutput(&seam.output(), step.bytes.data(),
                                 static_cast<uint16_t>(step.bytes.size()),
                                 &written),
                want);
      EXPECT_EQ(written, step.want_value);
      return;
    }
    case Op::kCloseOutput:
      // A mode of 1 in the row means that the output is kept; any other value discards it.
      EXPECT_EQ(host.CloseOutput(&seam.output(), step.mode == 1), want);
      // Holds for a failed close too. The cleared handle is also what tells Seam's destructor that
      // no output is left to close.
      EXPECT_EQ(seam.output().Handle, kNoHandle);
      return;
  }
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// Side.
void PrintTo(Side side, std::ostream* os) {
  *os << (side == Side::kPosix ? "POSIX host" : "model");
}

class HostContractTest
    : public ::testing::TestWithParam<std::tuple<Side, ContractCase>> {};

TEST_P(HostContractTest, AnswersAsTheSeamPromises) {
  const Side side = std::get<0>(GetParam());
  const ContractCase& c = std::get<1>(GetParam());
  Seam seam(side);
  ASSERT_TRUE(seam.ok());
  // Files are made in the order listed, so a directory must come before anything inside it. The
  // read-only mark is set last, since it could stop the file's own text from being written.
  for (const FileSpec& file : c.files) {
    const std::string path = seam.File(file.name);
    if (file.directory) {
      ASSERT_TRUE(test_support::MakeDir(path)) << file.name;
      continue;
    }
    ASSERT_TRUE(test_support::WriteText(path, file.bytes)) << file.name;
    if (file.read_only) {
      ASSERT_TRUE(test_support::MakeReadOnly(path)) << file.name;
    }
  }
  for (size_t i = 0; i < c.steps.size(); ++i) RunStep(seam, c.steps[i], i);
}

// Pairs every case with both sides. The names built below must be unique and hold only letters,
// digits and underscores, so the same goes for the names in the table.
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
