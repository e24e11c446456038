// The model's files and locks behind the seam, for one process of it.
#include "testing/doubles/model_host.h"

#include <utility>

namespace test_support {

// The seam's own names, used here unqualified.
using platform::FoundFile;
using platform::IoResult;
using platform::SeekFrom;
using platform::kAccessDenied;
using platform::kAttrDirectory;
using platform::kAttrReadOnly;
using platform::kInvalidFunction;
using platform::kOk;
using platform::kShortWrite;
using platform::OutputFile;

// The lookup given to the model captures this object's address, so the model can ask for variables
// set on this host at any later time. The host must therefore stay at one address until its
// destructor takes the lookup back.
ModelHost::ModelHost() : pid_(TheModel().NewProcess()) {
  TheModel().SetEnvironment(
      [this](const std::string& name, std::string* value) {
        return EnvironmentValue(name, value);
      });
}

// The lookup is withdrawn first, as it points at this object. The command line is emptied so that
// the next host does not inherit it, and the process is ended last.
ModelHost::~ModelHost() {
  TheModel().SetEnvironment(nullptr);
  TheModel().SetCommandLine({});
  TheModel().EndProcess(pid_);
}

void ModelHost::SetArguments(std::vector<std::string> arguments) {
  // The model is given the arguments before the move below, which may leave the vector empty.
  TheModel().SetCommandLine(arguments);
  ScriptedHost::SetArguments(std::move(arguments));
}

// With false, CreateWhole and LockRegionWaiting answer kInvalidFunction before touching the model,
// so a test can play a host that lacks them. No other method here looks at the flag.
void ModelHost::SetWholeCreateAndWaitingLock(bool present) {
  whole_create_and_waiting_lock_ = present;
}

IoResult ModelHost::CreateWhole(const char* dos_path, const void* bytes,
                                uint16_t count, const char** failed) {
  *failed = nullptr;
  if (!whole_create_and_waiting_lock_) return kInvalidFunction;
  // Any entry of that name, a read-only file or a directory too.
  uint8_t attributes = 0;
  // Any failure of this lookup, not just a missing name, falls through to CreateNew, whose own
  // result then becomes the answer, as for a directory that does not exist.
  if (TheModel().GetAttributes(dos_path, &attributes) == kOk) {
    return platform::kFileExists;
  }
  Handle handle = platform::kNoHandle;
  IoResult result = TheModel().CreateNew(pid_, dos_path, &handle);
  if (result != kOk) return result;
  uint16_t written = 0;
  result = TheModel().Write(pid_, handle, bytes, count, &written);
  // The model may report success with fewer bytes than asked: 3 written of 10 becomes kShortWrite
  // here, so a partial file never counts as whole.
  if (result == kOk && written < count) result = kShortWrite;
  // Closes whether or not the write succeeded, so the handle is released before the file is
  // deleted below.
  const IoResult closed = TheModel().Close(pid_, handle);
  // A write error takes precedence over a close error, both in the returned result and in the word
  // left in failed. The outcome of the Delete is not reported.
  if (result != kOk || closed != kOk) {
    *failed = result != kOk ? "write" : "close";
    TheModel().Delete(dos_path);
    return result != kOk ? result : closed;
  }
  return kOk;
}

IoResult ModelHost::OpenOutput(const char* dos_path, OutputFile* output) {
  // The three output calls hand this host to the platform's shared routines, which work on the
  // same OutputFile from open to close. They belong together: replacing one of them means checking
  // the other two.
  return platform::OpenOutputByTemporary(*this, dos_path, output);
}

IoResult ModelHost::WriteOutput(OutputFile* output, const void* bytes,
                                uint16_t count, uint16_t* written) {
  return platform::WriteOutputByHandle(*this, output, bytes, count, written);
}

IoResult ModelHost::CloseOutput(OutputFile* output, bool keep) {
  return platform::CloseOutputByReplace(*this, output, keep);
}

// The model has no terminal, so the answer is the same for every output.
bool ModelHost::OutputIsTerminal(const OutputFile&) { return false; }

IoResult ModelHost::SameFile(const char* first, const char* second,
                             bool* same) {
  return TheModel().SameFile(first, second, same);
}

IoResult ModelHost::Open(const char* dos_path, uint8_t open_mode,
                         Handle* handle) {
  // The process number goes with each call that makes or uses a handle; calls that work on names
  // alone, such as Delete and Rename, go without it.
  return TheModel().Open(pid_, dos_path, open_mode, handle);
}

IoResult ModelHost::Create(const char* dos_path, Handle* handle) {
  return TheModel().Create(pid_, dos_path, handle);
}

IoResult ModelHost::CreateNew(const char* dos_path, Handle* handle) {
  return TheModel().CreateNew(pid_, dos_path, handle);
}

IoResult ModelHost::Close(Handle handle) {
  return TheModel().Close(pid_, handle);
}

IoResult ModelHost::Read(Handle handle, void* buffer, uint16_t count,
                         uint16_t* transferred) {
  return TheModel().Read(pid_, handle, buffer, count, transferred);
}

IoResult ModelHost::Write(Handle handle, const void* buffer, uint16_t count,
                          uint16_t* transferred) {
  return TheModel().Write(pid_, handle, buffer, count, transferred);
}

IoResult ModelHost::Seek(Handle handle, int32_t offset, SeekFrom from,
                         uint32_t* position) {
  return TheModel().Seek(pid_, handle, offset, from, position);
}

IoResult ModelHost::Size(Handle handle, uint32_t* size) {
  return TheModel().Size(pid_, handle, size);
}

IoResult ModelHost::GetAttributes(const char* dos_path, uint8_t* attributes) {
  return TheModel().GetAttributes(dos_path, attributes);
}

IoResult ModelHost::FindFirst(const char* dos_path, uint8_t attribute_mask,
                              FoundFile* found) {
  return TheModel().FindFirst(dos_path, attribute_mask, found);
}

IoResult ModelHost::Delete(const char* dos_path) {
  return TheModel().Delete(dos_path);
}

IoResult ModelHost::MakeDirectory(const char* dos_path) {
  return TheModel().MakeDirectory(dos_path);
}

IoResult ModelHost::RemoveDirectory(const char* dos_path) {
  return TheModel().RemoveDirectory(dos_path);
}

IoResult ModelHost::EntryStamp(const char* dos_path, uint32_t* stamp) {
  return TheModel().EntryStamp(dos_path, stamp);
}

// Not offered by the model: the count is zeroed so that the caller does not read an unset value,
// and the result says that the call is missing.
IoResult ModelHost::CountSpellings(const char*, uint16_t* count) {
  *count = 0;
  return kInvalidFunction;
}

// Also not offered; a caller needs another way to reach the end of the file, such as Seek.
IoResult ModelHost::AppendAtEnd(Handle) { return kInvalidFunction; }

IoResult ModelHost::Rename(const char* from, const char* to) {
  return TheModel().Rename(from, to);
}

IoResult ModelHost::CreateTemporary(const char* directory, Text<79>* path,
                                    Handle* handle) {
  return TheModel().CreateTemporary(pid_, directory, path, handle);
}

// As DOS replaces: the old file goes, then the new one takes its name.
IoResult ModelHost::Replace(const char* from, const char* to) {
  // If the lookup fails, the target is taken as absent and the rename is tried directly.
  uint8_t attributes = 0;
  if (TheModel().GetAttributes(to, &attributes) == kOk) {
    // Refused before anything is changed, so a read-only file or a directory keeps its name and
    // the new file keeps its own.
    if ((attributes & (kAttrReadOnly | kAttrDirectory)) != 0) {
      return kAccessDenied;
    }
    const IoResult deleted = TheModel().Delete(to);
    if (deleted != kOk) return deleted;
  }
  // By now the old file is gone, so an error from this call leaves no file under the target name.
  // The two steps are separate calls on the model, not one atomic change.
  return TheModel().Rename(from, to);
}

IoResult ModelHost::LockRegion(Handle handle, uint32_t offset,
                               uint32_t length) {
  return TheModel().LockRegion(pid_, handle, offset, length);
}

// The waiting time is ignored and the lock is tried just once, so a region held by another process
// gets LockRegion's own answer straight away.
IoResult ModelHost::LockRegionWaiting(Handle handle, uint32_t offset,
                                      uint32_t length, uint32_t) {
  if (!whole_create_and_waiting_lock_) return kInvalidFunction;
  return TheModel().LockRegion(pid_, handle, offset, length);
}

IoResult ModelHost::UnlockRegion(Handle handle, uint32_t offset,
                                 uint32_t length) {
  return TheModel().UnlockRegion(pid_, handle, offset, length);
}

}  // namespace test_support
