// The test host whose files and locks are those of the in-memory model
// of DOS with SHARE (dos_model.h), as one process of it, so that tests
// see what a run does to a board without touching the disk; its other
// services are scripted (scripted_host.h). The test-file helpers
// (test_files.h) write and read the same model, and a ModelProcess
// stands for another node.
#ifndef TESTING_DOUBLES_MODEL_HOST_H_
#define TESTING_DOUBLES_MODEL_HOST_H_

#include <string>
#include <vector>

#include "platform/host.h"
#include "testing/doubles/dos_model.h"
#include "testing/doubles/scripted_host.h"

namespace test_support {

// The seam's own names, used here unqualified.
using platform::FoundFile;
using platform::IoResult;
using platform::SeekFrom;

class ModelHost : public ScriptedHost {
 public:
  // The model's drives (DOS_DRIVE_<X>) come from this host's environment,
  // as the program sees it.
  ModelHost();
  // Ends its process of the model, which closes the files it left open
  // and drops their locks, as DOS does at a program's end.
  ~ModelHost() override;
  ModelHost(const ModelHost&) = delete;
  ModelHost& operator=(const ModelHost&) = delete;

  // The words CommandArgument() answers, the first as index 1; the names
  // they give are host names to the model (dos_names::FromCommandLine).
  void SetArguments(std::vector<std::string> arguments);
  // Whether CreateWhole and LockRegionWaiting are there, as on the POSIX
  // host (the start); without them they answer kInvalidFunction and do
  // nothing, as the DOS host does, and the callers take their fallbacks.
  void SetWholeCreateAndWaitingLock(bool present);

  IoResult Open(const char* dos_path, uint8_t open_mode,
                Handle* handle) override;
  IoResult Create(const char* dos_path, Handle* handle) override;
  IoResult CreateNew(const char* dos_path, Handle* handle) override;
  IoResult Close(Handle handle) override;
  IoResult Read(Handle handle, void* buffer, uint16_t count,
                uint16_t* transferred) override;
  IoResult Write(Handle handle, const void* buffer, uint16_t count,
                 uint16_t* transferred) override;
  IoResult Seek(Handle handle, int32_t offset, SeekFrom from,
                uint32_t* position) override;
  IoResult Size(Handle handle, uint32_t* size) override;
  IoResult GetAttributes(const char* dos_path, uint8_t* attributes) override;
  IoResult FindFirst(const char* dos_path, uint8_t attribute_mask,
                     FoundFile* found) override;
  IoResult Delete(const char* dos_path) override;
  IoResult MakeDirectory(const char* dos_path) override;
  IoResult RemoveDirectory(const char* dos_path) override;
  IoResult EntryStamp(const char* dos_path, uint32_t* stamp) override;
  // The model matches names as DOS does, and its handles write where
  // they are put, as DOS's: both answer 1 (invalid function).
  IoResult CountSpellings(const char* dos_path, uint16_t* count) override;
  IoResult AppendAtEnd(Handle handle) override;
  IoResult Rename(const char* from, const char* to) override;
  IoResult CreateTemporary(const char* directory, Text<79>* path,
                           Handle* handle) override;
  IoResult Replace(const char* from, const char* to) override;
  // The new file made and written at once: nothing else runs meanwhile.
  IoResult CreateWhole(const char* dos_path, const void* bytes,
                       uint16_t count, const char** failed) override;
  IoResult SameFile(const char* first, const char* second,
                    bool* same) override;
  // Written through a temporary file and Replace, as the DOS host writes
  // a file (no device is modelled).
  IoResult OpenOutput(const char* dos_path,
                      platform::OutputFile* output) override;
  IoResult WriteOutput(platform::OutputFile* output, const void* bytes,
                       uint16_t count, uint16_t* written) override;
  IoResult CloseOutput(platform::OutputFile* output, bool keep) override;
  bool OutputIsTerminal(const platform::OutputFile& output) override;
  IoResult LockRegion(Handle handle, uint32_t offset, uint32_t length) override;
  // No other process of the model runs during the wait: a lock held by
  // one is held to the end of it (kLockViolation).
  IoResult LockRegionWaiting(Handle handle, uint32_t offset, uint32_t length,
                             uint32_t milliseconds) override;
  IoResult UnlockRegion(Handle handle, uint32_t offset,
                        uint32_t length) override;

 private:
  DosModel::Pid pid_;
  bool whole_create_and_waiting_lock_ = true;
};

}  // namespace test_support

#endif  // TESTING_DOUBLES_MODEL_HOST_H_
