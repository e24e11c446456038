// Test support for files and the process environment: a temporary
// directory, the current directory or an environment variable changed
// for one scope, and whole files written and read back.
//
// In a test that links the FakeHost the files are the in-memory model's
// (testing/dos_model.h): temporary directories are made there,
// and every path that is not a host's absolute path ("/...") names a
// file of the model. Elsewhere, and for paths that start with "/", they
// are the host's own files on disk.
#ifndef TESTING_TEST_FILES_H_
#define TESTING_TEST_FILES_H_

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace test_support {

// The contents of a file.
using Bytes = std::vector<uint8_t>;

// Makes temporary directories and relative paths the model's: the main
// of a test program built with the model host (testing/test_main.cc)
// and the fuzz targets' scratch directory call it before anything else.
bool KeepFilesInModel();
// Whether path names a file of the model.
bool InModel(const std::string& path);

// Where a TempDir is made.
enum class Where { kDefault, kOnDisk };

// Changes the current directory until the end of the scope.
class InDirectory {
 public:
  explicit InDirectory(const std::string& dir);
  ~InDirectory();
  InDirectory(const InDirectory&) = delete;
  InDirectory& operator=(const InDirectory&) = delete;
  bool ok() const { return ok_; }

 private:
  std::string saved_;
  bool in_model_ = false;
  bool ok_ = false;
};

// A fresh directory, removed with everything in it at the end: in the
// model, or (kOnDisk, and in tests without the FakeHost) made with
// mkdtemp under $TMPDIR (else /tmp). Enter() makes it the current
// directory until the object goes.
class TempDir {
 public:
  explicit TempDir(Where where = Where::kDefault);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // True while the directory exists.
  bool ok() const;
  const std::string& path() const { return path_; }
  // The host path of a name inside the directory.
  std::string File(const std::string& name) const;
  void Enter();

 private:
  std::string path_;
  std::unique_ptr<InDirectory> entered_;
};

// Sets a variable of the process environment until the end of the scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::string old_;
  bool had_ = false;
};

// The bytes of a file (none when it cannot be read).
Bytes ReadBytes(const std::string& path);
// The file made to hold exactly these bytes, or these added at its end.
bool WriteBytes(const std::string& path, const Bytes& bytes);
bool AppendBytes(const std::string& path, const Bytes& bytes);
// The same for text files such as activity.log, whose contents the tests
// hold as strings.
std::string ReadText(const std::string& path);
bool WriteText(const std::string& path, const std::string& text);
// The same bytes as text and back: plain copies, cheap for the big files
// of the fuzz boards.
std::string AsText(const Bytes& bytes);
Bytes AsBytes(const std::string& text);

bool FileExists(const std::string& path);
// Removes a file; false when there was none.
bool RemoveFile(const std::string& path);
// Removes a file, or a directory with everything in it, read-only files
// too; false when there was none.
bool RemovePath(const std::string& path);
// The directory and any missing parents; true when it is there.
bool MakeDir(const std::string& path);
// Clears every write permission bit of the file (in the model: sets the
// read-only attribute).
bool MakeReadOnly(const std::string& path);
// The file (made when missing) cut or extended to size bytes without
// writing them (a sparse file), then each (position, byte) of marks
// written: big files for the tests that cost almost no disk. In the
// model the file is made whole, since it keeps bytes in memory.
bool MakeSparse(const std::string& path, uint64_t size,
                const std::vector<std::pair<uint64_t, uint8_t>>& marks = {});
// The directory and everything in it given to the user and group (links
// themselves, not what they lead to); false on any failure.
bool GiveTree(const std::string& path, uint32_t user, uint32_t group);
// The byte at a position of a file (0 when there is none).
uint8_t ByteAt(const std::string& path, uint64_t at);
// The length of a file (0 when it is not there).
uint64_t FileSize(const std::string& path);

// Every file under a directory: its path from there, names as spelt
// with "/" between them, to its bytes. Directories are listed too, with
// a "/" at the end and no bytes, when with_directories is set.
using Tree = std::map<std::string, std::string>;
Tree ReadTree(const std::string& dir, bool with_directories = false);

// The text with its ASCII letters in capitals, as DOS keeps names.
std::string Upper(std::string text);

}  // namespace test_support

#endif  // TESTING_TEST_FILES_H_
