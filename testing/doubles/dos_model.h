// A model of DOS with SHARE loaded, in memory, for the tests.
//
// Files are bytes in a directory tree whose names match as DOS matches
// them: without regard to case, each name folded to 8.3 (the base cut to
// eight characters, the extension to three). A name keeps the spelling
// it was made with. Every open file has a position, an access and a
// sharing mode, and belongs to a process of the model; opens are refused
// as SHARE refuses them, and the lock table remembers which process and
// handle holds each lock. A second process of the model stands for
// another node of the board.
//
// Paths are DOS paths, taken apart as the POSIX host takes them apart
// (dos_names.h): "\NAME" starts at the root, other paths at the current
// directory; "X:" names a drive, which DOS_DRIVE_<X> in the environment
// the model is given (SetEnvironment: the FakeHost's own) maps to a
// directory of the model; an unmapped drive is not there. "X:NAME"
// starts at the drive's current directory.
//
// The answers follow the seam's contracts in platform/host.h, and
// host_contract_test.cc holds them against the POSIX host's. The model
// is one for the whole test process (TheModel()): files outlive the
// FakeHost that made them, as files outlive a run.
#ifndef TESTING_DOUBLES_DOS_MODEL_H_
#define TESTING_DOUBLES_DOS_MODEL_H_

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/emulation/dos_names.h"
#include "platform/host.h"

namespace test_support {

// The seam's own names, used here unqualified.
using platform::FoundFile;
using platform::Handle;
using platform::IoResult;
using platform::SeekFrom;
using platform::Text;
namespace dos_names = platform::dos_names;

class DosModel {
 public:
  // A process of the model: FakeHost takes one for the program it runs,
  // ModelProcess one for each other node.
  using Pid = int;

  DosModel();
  ~DosModel();
  DosModel(const DosModel&) = delete;
  DosModel& operator=(const DosModel&) = delete;

  // The environment that maps drives (DOS_DRIVE_<X>); none maps no drive.
  void SetEnvironment(dos_names::Environment environment);

  // The words of the program's command line: names given there are host
  // names (dos_names::FromCommandLine), kept as spelt.
  void SetCommandLine(std::vector<std::string> words);

  Pid NewProcess();
  // Closes every file the process left open, as DOS does at its end.
  void EndProcess(Pid pid);

  // ---- The seam's file and lock calls, for one process -----------------
  IoResult Open(Pid pid, const char* path, uint8_t open_mode,
                Handle* handle);
  IoResult Create(Pid pid, const char* path, Handle* handle);
  IoResult CreateNew(Pid pid, const char* path, Handle* handle);
  IoResult Close(Pid pid, Handle handle);
  IoResult Read(Pid pid, Handle handle, void* buffer, uint16_t count,
                uint16_t* transferred);
  IoResult Write(Pid pid, Handle handle, const void* buffer, uint16_t count,
                 uint16_t* transferred);
  IoResult Seek(Pid pid, Handle handle, int32_t offset, SeekFrom from,
                uint32_t* position);
  IoResult Size(Pid pid, Handle handle, uint32_t* size);
  IoResult GetAttributes(const char* path, uint8_t* attributes);
  IoResult FindFirst(const char* path, uint8_t attribute_mask,
                     FoundFile* found);
  IoResult Delete(const char* path);
  // 39h and 3Ah; the stamp of an entry is the count of entries made
  // before it, so that each making has its own.
  IoResult MakeDirectory(const char* path);
  IoResult RemoveDirectory(const char* path);
  IoResult EntryStamp(const char* path, uint32_t* stamp);
  IoResult Rename(const char* from, const char* to);
  IoResult CreateTemporary(Pid pid, const char* directory, Text<79>* path,
                           Handle* handle);
  // Whether both paths lead to the same entry; false when either leads
  // to none.
  IoResult SameFile(const char* first, const char* second, bool* same) const;
  IoResult LockRegion(Pid pid, Handle handle, uint32_t offset,
                      uint32_t length);
  IoResult UnlockRegion(Pid pid, Handle handle, uint32_t offset,
                        uint32_t length);

  // The position of an open handle and the path it was opened with;
  // false for a handle that is not open.
  bool Position(Handle handle, uint32_t* position) const;
  bool OpenPath(Handle handle, std::string* path) const;
  // Entries the lock table holds at most (SHARE's /L); 20 to start.
  void SetLockTableSize(size_t entries);

  // ---- The test's own view: no sharing, no locks ----------------------
  // Whole files: false when a directory on the way is missing or the
  // name is a directory. Writing keeps a file's attributes and every
  // handle open on it.
  bool ReadWhole(const std::string& path, std::vector<uint8_t>* bytes) const;
  bool WriteWhole(const std::string& path, const std::vector<uint8_t>& bytes,
                  bool append);
  bool Exists(const std::string& path) const;
  bool IsDirectory(const std::string& path) const;
  // The directory and its missing parents.
  bool MakeDirectories(const std::string& path);
  bool SetAttributes(const std::string& path, uint8_t attributes);
  // A file, or a directory with everything in it; also when open.
  bool Remove(const std::string& path);
  // Every file under the directory, by its path from there with "/"
  // between names, as spelt; with_directories adds each directory, with
  // "/" at its end and no bytes.
  std::map<std::string, std::vector<uint8_t>> Tree(
      const std::string& directory, bool with_directories) const;
  // Where relative paths start; false when it is not a directory.
  bool ChangeDirectory(const std::string& path);
  std::string CurrentDirectory() const;

 private:
  struct Node;
  struct OpenFile;
  struct Lock;
  struct Where;

  IoResult Locate(const char* path, Where* where) const;
  IoResult OpenNode(Pid pid, const char* path, std::shared_ptr<Node> node,
                    uint8_t open_mode, Handle* handle);
  IoResult MakeFile(Pid pid, const char* path, bool only_new,
                    Handle* handle);
  OpenFile* Find(Pid pid, Handle handle);
  IoResult SharingAllows(const Node* node, uint8_t open_mode) const;
  bool LockedByOther(const OpenFile& file, uint32_t offset,
                     uint32_t length) const;
  bool IsOpen(const Node* node) const;

  std::shared_ptr<Node> root_;
  std::vector<std::string> cwd_;  // names from the root, as spelt
  dos_names::Environment environment_;
  std::vector<std::string> command_line_;
  std::map<Handle, std::unique_ptr<OpenFile>> open_;
  std::vector<Lock> locks_;
  size_t lock_table_size_ = 20;
  Pid next_pid_ = 1;
  uint32_t temporary_seed_ = 0;
  uint32_t entries_made_ = 0;
};

// The model that FakeHost, ModelProcess and the test-file helpers share.
DosModel& TheModel();

// Another process of the model: another node working on the same files.
// Its files are closed, and its locks gone, when it ends.
class ModelProcess {
 public:
  ModelProcess();
  ~ModelProcess();
  ModelProcess(const ModelProcess&) = delete;
  ModelProcess& operator=(const ModelProcess&) = delete;

  IoResult Open(const char* path, uint8_t open_mode, Handle* handle);
  IoResult Close(Handle handle);
  IoResult LockRegion(Handle handle, uint32_t offset, uint32_t length);
  IoResult UnlockRegion(Handle handle, uint32_t offset, uint32_t length);
  IoResult Write(Handle handle, uint32_t offset,
                 const std::vector<uint8_t>& bytes);
  // Ends the process now (the destructor does nothing more).
  void End();

 private:
  DosModel::Pid pid_;
  bool ended_ = false;
};

}  // namespace test_support

#endif  // TESTING_DOUBLES_DOS_MODEL_H_
