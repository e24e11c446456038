/*
 * Carries out file, directory and environment operations for the tests, either in the in-memory
 * DOS model or through the host's own file calls. Most helpers ask InModel about the path they are
 * given and branch on the answer, so one switch and the spelling of the path decide together where
 * the data lives. Whole-file writes meet in one helper, and the text versions convert and pass
 * through the byte versions. The scoped classes save the earlier state when constructed and put it
 * back when destroyed, so nested ones must end in reverse order.
 */
#include "testing/test_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "platform/host.h"
#include "testing/doubles/dos_model.h"

namespace test_support {
namespace {

// Set by KeepFilesInModel and never cleared. A path tested before and after that call could be
// sent to different places, so the call has to come first.
bool g_files_in_model = false;
int g_model_directories = 0;  // for the names of the model's TempDirs

DosModel& Model() { return TheModel(); }

bool Put(const std::string& path, const Bytes& bytes,
         std::ios::openmode mode) {
  // The model takes only the append bit of mode; without it the bytes replace the whole file.
  if (InModel(path)) {
    return Model().WriteWhole(path, bytes, (mode & std::ios::app) != 0);
  }
  std::ofstream out(path, std::ios::binary | mode);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// A fresh directory on disk made with mkdtemp under $TMPDIR (else /tmp).
std::string MakeDiskTemporary() {
  std::error_code error;
  std::string base = std::filesystem::temp_directory_path(error).string();
  if (error || base.empty()) base = "/tmp";
  std::string pattern = base + "/stamp-test-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  // mkdtemp overwrites the six X characters in place, so it needs a writable buffer ending in a
  // null.
  name.push_back('\0');
  // A test cannot go on without its directory, and an empty path would
  // put its files at the root.
  if (mkdtemp(name.data()) == nullptr) {
    std::perror("mkdtemp");
    std::abort();
  }
  return name.data();
}

}  // namespace

bool KeepFilesInModel() {
  g_files_in_model = true;
  return true;
}

bool InModel(const std::string& path) {
  // An empty or relative path belongs to the model, and so does a DOS path such as "\T0000001",
  // since only a forward slash in front marks a host path.
  return g_files_in_model && (path.empty() || path[0] != '/');
}

InDirectory::InDirectory(const std::string& dir) {
  if (InModel(dir)) {
    in_model_ = true;
    saved_ = Model().CurrentDirectory();
    ok_ = Model().ChangeDirectory(dir);
    return;
  }
  char buffer[4096];
  // If getcwd fails, saved_ stays empty and the destructor leaves the current directory alone.
  if (getcwd(buffer, sizeof buffer) != nullptr) saved_ = buffer;
  ok_ = chdir(dir.c_str()) == 0;
}

InDirectory::~InDirectory() {
  if (in_model_) {
    Model().ChangeDirectory(saved_);
    return;
  }
  // Going on in the wrong directory would make later relative paths name other files, so a failed
  // return ends the program.
  if (!saved_.empty() && chdir(saved_.c_str()) != 0) std::abort();
}

TempDir::TempDir(Where where) {
  if (where == Where::kOnDisk || !g_files_in_model) {
    path_ = MakeDiskTemporary();
    return;
  }
  // An 8.3 name at the model's root, as a DOS path.
  char name[16];
  // The counter is raised before use, so the first directory is \T0000001: T and seven hex digits
  // fill the eight characters of a DOS name.
  std::snprintf(name, sizeof name, "\\T%07X", ++g_model_directories);
  path_ = name;
  if (!Model().MakeDirectories(path_)) std::abort();
}

TempDir::~TempDir() {
  // The earlier current directory is restored before the removal. Left to member destruction, this
  // would happen only after the directory was gone.
  entered_.reset();
  if (InModel(path_)) {
    Model().Remove(path_);
    return;
  }
  // A test may have left read-only files; removal needs the directory
  // writable only, which it is.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

bool TempDir::ok() const {
  if (InModel(path_)) return Model().IsDirectory(path_);
  std::error_code ignored;
  return std::filesystem::is_directory(path_, ignored);
}

std::string TempDir::File(const std::string& name) const {
  return path_ + "/" + name;
}

void TempDir::Enter() {
  // A second call keeps the first InDirectory, and with it the directory to return to; it does not
  // change directory again.
  if (entered_ == nullptr) entered_ = std::make_unique<InDirectory>(path_);
  if (!entered_->ok()) {
    std::perror("chdir");
    std::abort();
  }
}

ScopedEnv::ScopedEnv(const char* name, const std::string& value)
    : name_(name) {
  // The old value is copied before setenv, which may invalidate the pointer from getenv. had_
  // tells a variable that was set but empty from one that was not set.
  if (const char* old = std::getenv(name)) {
    had_ = true;
    old_ = old;
  }
  setenv(name, value.c_str(), 1);
}

ScopedEnv::~ScopedEnv() {
  if (had_) {
    setenv(name_.c_str(), old_.c_str(), 1);
  } else {
    unsetenv(name_.c_str());
  }
}

Bytes ReadBytes(const std::string& path) {
  if (InModel(path)) {
    Bytes bytes;
    Model().ReadWhole(path, &bytes);
    return bytes;
  }
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in),
               std::istreambuf_iterator<char>());
}

bool WriteBytes(const std::string& path, const Bytes& bytes) {
  return Put(path, bytes, std::ios::trunc);
}

bool AppendBytes(const std::string& path, const Bytes& bytes) {
  return Put(path, bytes, std::ios::app);
}

std::string AsText(const Bytes& bytes) {
  return std::string(reinterpret_cast<const char*>(bytes.data()),
                     bytes.size());
}

Bytes AsBytes(const std::string& text) {
  const uint8_t* first = reinterpret_cast<const uint8_t*>(text.data());
  return Bytes(first, first + text.size());
}

std::string ReadText(const std::string& path) {
  return AsText(ReadBytes(path));
}

bool WriteText(const std::string& path, const std::string& text) {
  return WriteBytes(path, AsBytes(text));
}

bool FileExists(const std::string& path) {
  if (InModel(path)) return Model().Exists(path);
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

bool RemoveFile(const std::string& path) {
  if (InModel(path)) {
    // The model's Remove also takes directories, as RemovePath relies on, so they are turned away
    // here first.
    return !Model().IsDirectory(path) && Model().Remove(path);
  }
  return std::remove(path.c_str()) == 0;
}

bool RemovePath(const std::string& path) {
  if (InModel(path)) return Model().Remove(path);
  std::error_code error;
  // remove_all gives 0 for a missing path but the largest unsigned value on failure, so the count
  // alone would pass an error as success.
  return std::filesystem::remove_all(path, error) > 0 && !error;
}

bool MakeDir(const std::string& path) {
  if (InModel(path)) return Model().MakeDirectories(path);
  std::error_code ignored;
  std::filesystem::create_directories(path, ignored);
  // create_directories returns false when the directory already exists, so the result comes from
  // looking at the path afterwards.
  return std::filesystem::is_directory(path, ignored);
}

bool MakeReadOnly(const std::string& path) {
  if (InModel(path)) {
    uint8_t attributes = 0;
    if (Model().GetAttributes(path.c_str(), &attributes) != platform::kOk) {
      return false;
    }
    // The read-only bit is added to the attributes just read, which keeps the others.
    return Model().SetAttributes(path, attributes | platform::kAttrReadOnly);
  }
  return chmod(path.c_str(), 0444) == 0;
}

Tree ReadTree(const std::string& dir, bool with_directories) {
  Tree tree;
  if (InModel(dir)) {
    for (const auto& [name, bytes] : Model().Tree(dir, with_directories)) {
      tree[name] = AsText(bytes);
    }
    return tree;
  }
  namespace fs = std::filesystem;
  std::error_code error;
  // The walk stops at the first error it meets, and the entries gathered so far are returned. With
  // dir "/tmp/x", the file "/tmp/x/A/B.TXT" gets the key "A/B.TXT".
  for (fs::recursive_directory_iterator it(dir, error), end;
       !error && it != end; it.increment(error)) {
    const std::string name =
        fs::relative(it->path(), dir, error).generic_string();
    if (it->is_directory(error)) {
      if (with_directories) tree[name + "/"] = "";
    } else if (it->is_regular_file(error)) {
      tree[name] = ReadText(it->path().string());
    }
  }
  return tree;
}

std::string Upper(std::string text) {
  for (char& c : text) c = platform::AsciiUpper(c);
  return text;
}

bool MakeSparse(const std::string& path, uint64_t size,
                const std::vector<std::pair<uint64_t, uint8_t>>& marks) {
  if (InModel(path)) {
    Bytes bytes(size, 0);
    for (const auto& [at, byte] : marks) {
      // Positions count from 0, so with size 10 the last valid mark is 9; a mark at 10 fails
      // before anything is written.
      if (at >= size) return false;
      bytes[at] = byte;
    }
    return Model().WriteWhole(path, bytes, false);
  }
  // Without O_TRUNC an existing file keeps its bytes up to size; ftruncate cuts the rest or
  // extends with zeros.
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  bool ok = ftruncate(fd, static_cast<off_t>(size)) == 0;
  for (const auto& [at, byte] : marks) {
    ok = ok && pwrite(fd, &byte, 1, static_cast<off_t>(at)) == 1;
  }
  // close stands first so that the descriptor is released even when an earlier step failed.
  return close(fd) == 0 && ok;
}

bool GiveTree(const std::string& path, uint32_t user, uint32_t group) {
  // lchown changes a link itself, and the iterator by default does not descend into linked
  // directories, so the change stays inside the tree. There is no model branch: path is always the
  // host's.
  if (lchown(path.c_str(), user, group) != 0) return false;
  std::error_code error;
  for (const auto& entry :
       std::filesystem::recursive_directory_iterator(path, error)) {
    if (lchown(entry.path().c_str(), user, group) != 0) return false;
  }
  return !error;
}

uint8_t ByteAt(const std::string& path, uint64_t at) {
  uint8_t byte = 0;
  if (InModel(path)) {
    Bytes bytes;
    if (Model().ReadWhole(path, &bytes) && at < bytes.size()) byte = bytes[at];
    return byte;
  }
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  // At or past the end pread returns 0 bytes, so the result is 0, the same as for a stored zero
  // byte.
  if (pread(fd, &byte, 1, static_cast<off_t>(at)) != 1) byte = 0;
  close(fd);
  return byte;
}

uint64_t FileSize(const std::string& path) {
  if (InModel(path)) {
    Bytes bytes;
    return Model().ReadWhole(path, &bytes) ? bytes.size() : 0;
  }
  struct stat info;
  return stat(path.c_str(), &info) == 0 ? static_cast<uint64_t>(info.st_size)
                                        : 0;
}

}  // namespace test_support
