// The in-memory model of DOS with SHARE.
#include "testing/doubles/dos_model.h"

#include "platform/emulation/dos_names.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace test_support {

// The seam's own names, used here unqualified.
using platform::AsciiUpper;
using platform::EndsDirectory;
using platform::FoundFile;
using platform::Handle;
using platform::IoResult;
using platform::IsPathSeparator;
using platform::SeekFrom;
using platform::Text;
using platform::kAccessDenied;
using platform::kAccessRead;
using platform::kAccessReadWrite;
using platform::kAccessWrite;
using platform::kAttrArchive;
using platform::kAttrDirectory;
using platform::kAttrHidden;
using platform::kAttrReadOnly;
using platform::kAttrSystem;
using platform::kFileExists;
using platform::kFileNotFound;
using platform::kInvalidAccessCode;
using platform::kInvalidFunction;
using platform::kInvalidHandle;
using platform::kLockViolation;
using platform::kNoHandle;
using platform::kNoMoreFiles;
using platform::kOk;
using platform::kPathNotFound;
using platform::kShareCompatibility;
using platform::kShareDenyNone;
using platform::kSharingBufferOverflow;
using platform::kSharingViolation;
namespace dos_names = platform::dos_names;

namespace {

constexpr Handle kFirstHandle = 5;  // 0-4 are the standard devices

// The name as DOS stores it (dos_names.h), the key of its directory
// entry; a name that DOS refuses keeps no key.
std::string Fold(const std::string& name) {
  std::string folded;
  // The empty string stands for a refused name, so callers that look up a key test it for being
  // empty.
  return dos_names::FoldName(name, &folded) ? folded : std::string();
}

// Ranges are half open: 0-9 and 10-19 only touch and do not overlap. The sums are made in 64 bits,
// because an offset near the end of the 32-bit range plus a length would wrap.
bool Overlaps(uint64_t a_offset, uint64_t a_length, uint64_t b_offset,
              uint64_t b_length) {
  return a_offset < b_offset + b_length && b_offset < a_offset + a_length;
}

// The low three bits of an open mode hold the access, bits 4 to 6 the sharing mode.
uint8_t Access(uint8_t open_mode) { return open_mode & 0x07; }
uint8_t Sharing(uint8_t open_mode) { return open_mode & 0x70; }
bool Reads(uint8_t open_mode) { return Access(open_mode) != kAccessWrite; }
bool Writes(uint8_t open_mode) { return Access(open_mode) != kAccessRead; }
}  // namespace

// A directory entry, file or directory. It is shared: the parent's children hold it, and so does
// each open handle, which lets a deleted file's bytes live until the last handle is closed.
struct DosModel::Node {
  bool directory = false;
  std::string name;  // as spelt when made
  uint8_t attributes = kAttrArchive;
  std::vector<uint8_t> bytes;
  std::map<std::string, std::shared_ptr<Node>> children;  // by folded name
  uint32_t made = 0;  // EntryStamp: which making this is
};

// One open handle. The position belongs to the handle, so two opens of a file move independently
// over the same bytes; path is the text given to the open.
struct DosModel::OpenFile {
  Pid pid;
  std::shared_ptr<Node> node;
  uint8_t mode;
  uint32_t position;
  std::string path;
};

// A locked byte range. The node pointer does not own anything and is only compared; it stays valid
// because Close removes a handle's locks, and until then the handle keeps the node alive.
struct DosModel::Lock {
  const Node* node;
  Pid pid;
  Handle handle;
  uint32_t offset;
  uint32_t length;
};

// A path looked up: the directory that holds its last name, the name as
// given and folded, and the entry when there is one. For the root
// itself, parent is empty and node is the root.
struct DosModel::Where {
  std::vector<std::string> names;  // from the root, as given
  std::shared_ptr<Node> parent;
  std::string name;
  std::string key;
  std::shared_ptr<Node> node;
};

DosModel::DosModel() : root_(std::make_shared<Node>()) {
  root_->directory = true;
  root_->attributes = kAttrDirectory;
}

DosModel::~DosModel() = default;

// The one disk that all model processes share, made at the first call.
DosModel& TheModel() {
  static DosModel model;
  return model;
}

DosModel::Pid DosModel::NewProcess() { return next_pid_++; }

// The handles are gathered first, because Close erases from open_ and would invalidate the
// iterator of a loop over it. Closing them also releases the process's locks.
void DosModel::EndProcess(Pid pid) {
  std::vector<Handle> handles;
  for (const auto& entry : open_) {
    if (entry.second->pid == pid) handles.push_back(entry.first);
  }
  for (Handle handle : handles) Close(pid, handle);
}

void DosModel::SetEnvironment(dos_names::Environment environment) {
  environment_ = std::move(environment);
}

void DosModel::SetCommandLine(std::vector<std::string> words) {
  command_line_ = std::move(words);
}

// Resolves a path for the operations on names. A result of kOk with an empty node means that the
// directory exists but the last name does not, so callers must test node before they use it. An
// empty parent means the root, which cannot be made, renamed or removed. A missing directory on
// the way is kPathNotFound.
IoResult DosModel::Locate(const char* path, Where* where) const {
  *where = Where();
  if (path == nullptr || path[0] == '\0') return kPathNotFound;
  // Where the program works, for a drive's current directory: the names
  // below the drive's root when the current directory lies inside it.
  const auto current = [this](const std::string& root,
                              std::vector<std::string>* inside) {
    Where drive;
    // A drive root that itself names a drive is refused; looking it up would come back to this
    // function and might never end.
    if (root.size() > 1 && root[1] == ':') return false;
    if (Locate(root.c_str(), &drive) != kOk) return false;
    if (drive.names.size() > cwd_.size()) return false;
    for (size_t i = 0; i < drive.names.size(); ++i) {
      if (Fold(drive.names[i]) != Fold(cwd_[i])) return false;
    }
    // With a drive root of \BOARD and a current directory of \BOARD\DATA, what remains is DATA.
    inside->assign(
        cwd_.begin() + static_cast<std::ptrdiff_t>(drive.names.size()),
        cwd_.end());
    return true;
  };
  // Stands in when no environment was set, since calling an empty std::function would throw.
  const dos_names::Environment none = [](const std::string&, std::string*) {
    return false;
  };
  dos_names::DosPath parsed;
  IoResult result = dos_names::ParseDosPath(
      path, environment_ ? environment_ : none, current, &parsed);
  if (result != kOk) return result;
  // The start is one of three: the drive's directory, nothing for a path from the root, or the
  // current directory. The path's own names are then applied to it.
  std::vector<std::string> names;
  if (parsed.Drive != '\0') {
    // A drive's directory is a directory of the model, never another
    // drive.
    const std::string& root = parsed.DriveRoot;
    Where drive;
    if ((root.size() > 1 && root[1] == ':') ||
        Locate(root.c_str(), &drive) != kOk || drive.node == nullptr ||
        !drive.node->directory) {
      return kPathNotFound;
    }
    names = drive.names;
  } else if (!parsed.FromRoot) {
    names = cwd_;
  }
  for (const dos_names::PathName& name : parsed.Names) {
    if (name.Text == "..") {  // in front of a path that starts here
      // With \A\B as the current directory, ..\C becomes \A\C. Climbing above the root is an error
      // and does not stop there.
      if (names.empty()) return kPathNotFound;
      names.pop_back();
      continue;
    }
    names.push_back(name.Text);
  }
  where->names = names;

  std::shared_ptr<Node> directory = root_;
  if (names.empty()) {
    where->node = root_;
    return kOk;
  }
  // Only the names before the last must exist and be directories; the last one is looked up
  // separately, so that a file still to be made can be located.
  for (size_t i = 0; i + 1 < names.size(); ++i) {
    const std::string key = Fold(names[i]);
    auto entry = directory->children.find(key);
    if (key.empty() || entry == directory->children.end() ||
        !entry->second->directory) {
      return kPathNotFound;
    }
    directory = entry->second;
  }
  where->parent = directory;
  if (dos_names::FromCommandLine(path, command_line_)) {
    // A host name: kept as spelt, and found under its DOS name too.
    where->name = names.back();
    where->key = Fold(names.back());
    if (where->key.empty()) {
      // A host name that DOS would refuse has no folded form, so its upper-case spelling serves as
      // the key.
      for (char c : names.back()) where->key += AsciiUpper(c);
    }
  } else {
    where->name = dos_names::CreatedName(names.back());
    where->key = Fold(names.back());
    if (where->key.empty()) return kFileNotFound;  // a name DOS refuses
  }
  // No entry is still kOk: node stays empty and the caller decides whether that is an error.
  auto entry = directory->children.find(where->key);
  if (entry != directory->children.end()) where->node = entry->second;
  return kOk;
}

// ---- Opening and sharing ---------------------------------------------------

namespace {

// SHARE's answer to an open of a file that is open already, by the mode
// of the open before (row) and of the new one (column), each as sharing
// mode (compatibility, deny all, deny write, deny read, deny none) and
// access (read, write, both): Y it succeeds, N it is refused, R it
// succeeds for a read-only file only. DOS refuses with 5, through a
// critical error for some, and its extended error says 32; the seam
// answers kSharingViolation for every such refusal.
constexpr char kShareTable[15][16] = {
    "YYYNNNRNNNNNRNN", "YYYNNNNNNNNNNNN", "YYYNNNNNNNNNNNN",
    "NNNNNNNNNNNNNNN", "NNNNNNNNNNNNNNN", "NNNNNNNNNNNNNNN",
    "RNNNNNYNNNNNYNN", "NNNNNNNNNYNNYNN", "NNNNNNNNNNNNYNN",
    "NNNNNNNYNNNNNYN", "NNNNNNNNNNYNNYN", "NNNNNNNNNNNNNYN",
    "RNNNNNYYYNNNYYY", "NNNNNNNNNYYYYYY", "NNNNNNNNNNNNYYY",
};

int ShareIndex(uint8_t open_mode) {
  // Gives the row or column in the table. Deny none with read and write, 0x42, is 4 * 3 + 2 = 14,
  // the last one. The mode must have passed Open's range check, or the index would leave the
  // table.
  return (Sharing(open_mode) >> 4) * 3 + Access(open_mode);
}

}  // namespace

// Tests the new mode against each open of the same file, those of the asking process included. A
// single refusal is enough.
IoResult DosModel::SharingAllows(const Node* node, uint8_t open_mode) const {
  const bool read_only = (node->attributes & kAttrReadOnly) != 0;
  for (const auto& entry : open_) {
    const OpenFile& other = *entry.second;
    if (other.node.get() != node) continue;
    const char answer =
        kShareTable[ShareIndex(other.mode)][ShareIndex(open_mode)];
    if (answer == 'N' || (answer == 'R' && !read_only)) {
      return kSharingViolation;
    }
  }
  return kOk;
}

bool DosModel::IsOpen(const Node* node) const {
  for (const auto& entry : open_) {
    if (entry.second->node.get() == node) return true;
  }
  return false;
}

// Hands out the lowest free number from 5 up, so a closed handle's number is used again. Numbers
// are unique across all processes. Nothing is checked here: the caller has already settled
// attributes and sharing.
IoResult DosModel::OpenNode(Pid pid, const char* path,
                            std::shared_ptr<Node> node, uint8_t open_mode,
                            Handle* handle) {
  Handle free = kFirstHandle;
  while (open_.count(free) != 0) ++free;
  open_[free] = std::unique_ptr<OpenFile>(
      new OpenFile{pid, std::move(node), open_mode, 0, path});
  *handle = free;
  return kOk;
}

// A handle that belongs to another process is treated like one that is not open.
DosModel::OpenFile* DosModel::Find(Pid pid, Handle handle) {
  auto entry = open_.find(handle);
  if (entry == open_.end() || entry->second->pid != pid) return nullptr;
  return entry->second.get();
}

IoResult DosModel::Open(Pid pid, const char* path, uint8_t open_mode,
                        Handle* handle) {
  *handle = kNoHandle;
  // This comes before everything else, because the sharing table has room only for these modes.
  if (Access(open_mode) > kAccessReadWrite ||
      Sharing(open_mode) > kShareDenyNone) {
    return kInvalidAccessCode;
  }
  Where where;
  IoResult result = Locate(path, &where);
  if (result != kOk) return result;
  if (where.node == nullptr) return kFileNotFound;
  if (where.node->directory) return kAccessDenied;
  // The attribute is tested before sharing, so writing to a read-only file gives kAccessDenied
  // even while others have it open.
  if (Writes(open_mode) && (where.node->attributes & kAttrReadOnly) != 0) {
    return kAccessDenied;
  }
  result = SharingAllows(where.node.get(), open_mode);
  if (result != kOk) return result;
  return OpenNode(pid, path, where.node, open_mode, handle);
}

// The common part of the three creates. With only_new an existing file is left as it is; otherwise
// it is emptied in place and keeps its stamp, while a new entry gets the next one.
IoResult DosModel::MakeFile(Pid pid, const char* path, bool only_new,
                            Handle* handle) {
  *handle = kNoHandle;
  Where where;
  IoResult result = Locate(path, &where);
  if (result != kOk) return result;
  if (where.parent == nullptr) return kAccessDenied;  // the root
  const uint8_t mode = kAccessReadWrite | kShareCompatibility;
  if (where.node != nullptr) {
    // A read-only file answers kAccessDenied here even when only_new is set; kFileExists is for
    // files that could have been replaced.
    if (where.node->directory ||
        (where.node->attributes & kAttrReadOnly) != 0) {
      return kAccessDenied;
    }
    if (only_new) return kFileExists;
    // Sharing must be settled before the bytes are cleared, or a refused create would still have
    // emptied a file that someone has open.
    result = SharingAllows(where.node.get(), mode);
    if (result != kOk) return result;
    where.node->bytes.clear();
    where.node->attributes = kAttrArchive;
  } else {
    where.node = std::make_shared<Node>();
    where.node->name = where.name;
    where.node->made = ++entries_made_;
    where.parent->children[where.key] = where.node;
  }
  return OpenNode(pid, path, where.node, mode, handle);
}

IoResult DosModel::Create(Pid pid, const char* path, Handle* handle) {
  return MakeFile(pid, path, false, handle);
}

IoResult DosModel::CreateNew(Pid pid, const char* path, Handle* handle) {
  return MakeFile(pid, path, true, handle);
}

IoResult DosModel::CreateTemporary(Pid pid, const char* directory,
                                   Text<79>* path, Handle* handle) {
  *handle = kNoHandle;
  const size_t length = std::strlen(directory);
  // The name is appended directly, so a directory text that is not empty must end in a separator
  // or colon as EndsDirectory decides.
  if (length > 0 && !EndsDirectory(directory[length - 1])) {
    return kPathNotFound;
  }
  static const char kDigits[] = "0123456789ABCDEF";
  for (int attempt = 0; attempt < 100; ++attempt) {
    // The seed is never set back, so later calls go on with new names and do not retry those
    // already used.
    uint32_t seed = ++temporary_seed_;
    char name[9];
    // Fills the eight digits from the right, four bits at a time: a seed of 26 gives 0000001A.
    for (int i = 7; i >= 0; --i) {
      name[i] = kDigits[seed & 0x0F];
      seed >>= 4;
    }
    name[8] = '\0';
    Text<79> candidate(directory);
    candidate.Append(name);
    IoResult result = MakeFile(pid, candidate.c_str(), true, handle);
    // Only a name already taken is worth another try; any other failure would repeat itself and is
    // returned at once.
    if (result == kFileExists) continue;
    if (result == kOk) *path = candidate;
    return result;
  }
  return kFileExists;
}

IoResult DosModel::SameFile(const char* first, const char* second,
                            bool* same) const {
  *same = false;
  Where one;
  Where other;
  const IoResult result = Locate(first, &one);
  if (result != kOk) return result;
  const IoResult other_result = Locate(second, &other);
  // Compares the entries and not the spellings, so two different paths to one file are the same.
  // When neither file exists both nodes are empty, and the test for null keeps that from counting
  // as equal.
  if (other_result != kOk) return other_result;
  *same = one.node != nullptr && one.node == other.node;
  return kOk;
}

IoResult DosModel::Close(Pid pid, Handle handle) {
  if (Find(pid, handle) == nullptr) return kInvalidHandle;
  // The locks go with the handle. Left behind, they would point to a node that may be gone and
  // would pass to the next open that gets the same number. The handle alone identifies them, as
  // numbers are unique across processes.
  locks_.erase(std::remove_if(locks_.begin(), locks_.end(),
                              [handle](const Lock& lock) {
                                return lock.handle == handle;
                              }),
               locks_.end());
  open_.erase(handle);
  return kOk;
}

// ---- Transfers ---------------------------------------------------------

bool DosModel::LockedByOther(const OpenFile& file, uint32_t offset,
                             uint32_t length) const {
  // A process is not stopped by its own locks, not even by those it took through another handle.
  for (const Lock& lock : locks_) {
    if (lock.node == file.node.get() && lock.pid != file.pid &&
        Overlaps(offset, length, lock.offset, lock.length)) {
      return true;
    }
  }
  return false;
}

IoResult DosModel::Read(Pid pid, Handle handle, void* buffer,
                        uint16_t count, uint16_t* transferred) {
  *transferred = 0;
  OpenFile* file = Find(pid, handle);
  if (file == nullptr) return kInvalidHandle;
  if (!Reads(file->mode)) return kAccessDenied;
  if (count == 0) return kOk;
  // The whole requested range is tested, not just the part that exists. With 513 bytes in the
  // file, reading 128 at 500 is refused if another process has locked byte 600.
  if (LockedByOther(*file, file->position, count)) return kLockViolation;
  const std::vector<uint8_t>& bytes = file->node->bytes;
  // Reading at or past the end succeeds with nothing transferred, so callers recognise the end by
  // the count.
  if (file->position >= bytes.size()) return kOk;
  const size_t n = std::min<size_t>(count, bytes.size() - file->position);
  std::memcpy(buffer, bytes.data() + file->position, n);
  file->position += static_cast<uint32_t>(n);
  *transferred = static_cast<uint16_t>(n);
  return kOk;
}

IoResult DosModel::Write(Pid pid, Handle handle, const void* buffer,
                         uint16_t count, uint16_t* transferred) {
  *transferred = 0;
  OpenFile* file = Find(pid, handle);
  if (file == nullptr) return kInvalidHandle;
  if (!Writes(file->mode)) return kAccessDenied;
  std::vector<uint8_t>& bytes = file->node->bytes;
  if (count == 0) {  // cuts or extends the file at the position
    bytes.resize(file->position);
    return kOk;
  }
  if (LockedByOther(*file, file->position, count)) return kLockViolation;
  // Worked out in size_t, so that a position near the 32-bit limit does not wrap where size_t is
  // wider. After a seek past the end, resize fills the gap with zero bytes.
  const size_t end = static_cast<size_t>(file->position) + count;
  if (bytes.size() < end) bytes.resize(end);
  std::memcpy(bytes.data() + file->position, buffer, count);
  file->position += count;
  *transferred = count;
  return kOk;
}

IoResult DosModel::Seek(Pid pid, Handle handle, int32_t offset,
                        SeekFrom from, uint32_t* position) {
  OpenFile* file = Find(pid, handle);
  if (file == nullptr) return kInvalidHandle;
  int64_t target = 0;
  switch (from) {
    case SeekFrom::kStart:
      // From the start the offset counts as unsigned, which makes positions from 2 GB up
      // reachable: -1 means 4294967295.
      target = static_cast<uint32_t>(offset);
      break;
    case SeekFrom::kCurrent:
      target = static_cast<int64_t>(file->position) + offset;
      break;
    case SeekFrom::kEnd:
      target = static_cast<int64_t>(file->node->bytes.size()) + offset;
      break;
  }
  // A target before the start is refused and the position stays as it was. A target past the end
  // is allowed; what it means is left to the next read or write.
  if (target < 0) return kInvalidFunction;
  file->position = static_cast<uint32_t>(target);
  *position = file->position;
  return kOk;
}

IoResult DosModel::Size(Pid pid, Handle handle, uint32_t* size) {
  OpenFile* file = Find(pid, handle);
  if (file == nullptr) return kInvalidHandle;
  *size = static_cast<uint32_t>(file->node->bytes.size());
  return kOk;
}

// ---- Names ---------------------------------------------------------------

IoResult DosModel::GetAttributes(const char* path, uint8_t* attributes) {
  Where where;
  IoResult result = Locate(path, &where);
  if (result != kOk) return result;
  if (where.node == nullptr) return kFileNotFound;
  *attributes = where.node->attributes;
  return kOk;
}

// Looks up the one name it is given and expands no wildcards.
IoResult DosModel::FindFirst(const char* path, uint8_t attribute_mask,
                             FoundFile* found) {
  *found = FoundFile();
  Where where;
  IoResult result = Locate(path, &where);
  if (result != kOk) return result;
  if (where.node == nullptr) return kFileNotFound;
  const uint8_t attributes = where.node->attributes;
  const uint8_t only_when_asked = kAttrHidden | kAttrSystem | kAttrDirectory;
  // An entry with one of these attributes is reported only if the mask holds each of them that it
  // has, so a hidden directory needs both bits. Read-only and archive never keep a file out.
  if ((attributes & only_when_asked & ~attribute_mask) != 0) {
    return kNoMoreFiles;
  }
  // Twelve characters are the longest DOS form, 8 + 1 + 3; a longer host name is reported in its
  // folded form.
  found->Name = where.node->name.size() <= 12 ? where.node->name
                                              : Fold(where.node->name);
  found->Size = where.node->directory
                    ? 0
                    : static_cast<uint32_t>(where.node->bytes.size());
  found->Attributes = attributes;
  return kOk;
}

IoResult DosModel::Delete(const char* path) {
  Where where;
  IoResult result = Locate(path, &where);
  if (result != kOk) return result;
  if (where.node == nullptr) return kFileNotFound;
  // The root is a directory and is refused here, so parent is set when the entry is erased below.
  if (where.node->directory ||
      (where.node->attributes & kAttrReadOnly) != 0) {
    return kAccessDenied;
  }
  // An open file goes as well (its handles keep the bytes until they are
  // closed), as on the POSIX host; the seam asks no more.
  where.parent->children.erase(where.key);
  return kOk;
}

IoResult DosModel::MakeDirectory(const char* path) {
  Where where;
  IoResult result = Locate(path, &where);
  if (result != kOk) return result;
  // An existing entry is refused whether it is a file or a directory.
  if (where.node != nullptr || where.parent == nullptr) return kAccessDenied;
  auto directory = std::make_shared<Node>();
  directory->directory = true;
  directory->name = where.name;
  directory->attributes = kAttrDirectory;
  directory->made = ++entries_made_;
  where.parent->children[where.key] = directory;
  return kOk;
}

IoResult DosModel::RemoveDirectory(const char* path) {
  Where where;
  IoResult result = Locate(path, &where);
  if (result != kOk) return result;
  if (where.node == nullptr) return kPathNotFound;
  // Only an empty directory can be removed, and never the root.
  if (!where.node->directory || where.parent == nullptr ||
      !where.node->children.empty()) {
    return kAccessDenied;
  }
  where.parent->children.erase(where.key);
  return kOk;
}

// Tells whether a name still refers to the same making of an entry. Deleting and creating it again
// changes the stamp; writing, emptying or renaming the file does not.
IoResult DosModel::EntryStamp(const char* path, uint32_t* stamp) {
  *stamp = 0;
  Where where;
  IoResult result = Locate(path, &where);
  if (result != kOk) return result;
  if (where.node == nullptr) return kFileNotFound;
  *stamp = where.node->made;
  return kOk;
}

IoResult DosModel::Rename(const char* from, const char* to) {
  Where old_name;
  IoResult result = Locate(from, &old_name);
  if (result != kOk) return result;
  if (old_name.node == nullptr) return kFileNotFound;
  if (old_name.parent == nullptr) return kAccessDenied;
  // Both paths are resolved before anything is changed, so a failed rename leaves the old entry in
  // place.
  Where new_name;
  result = Locate(to, &new_name);
  if (result != kOk) return result;
  // An existing target is never replaced, and the file to be renamed must not be open in any
  // process.
  if (new_name.node != nullptr || new_name.parent == nullptr ||
      IsOpen(old_name.node.get())) {
    return kAccessDenied;
  }
  // Only the directory entry moves. old_name.node keeps the file alive between the erase and the
  // insertion, so bytes, attributes and stamp are carried over, even into another directory.
  old_name.parent->children.erase(old_name.key);
  old_name.node->name = new_name.name;
  new_name.parent->children[new_name.key] = old_name.node;
  return kOk;
}

// ---- Locks -----------------------------------------------------------------

IoResult DosModel::LockRegion(Pid pid, Handle handle, uint32_t offset,
                              uint32_t length) {
  OpenFile* file = Find(pid, handle);
  if (file == nullptr) return kInvalidHandle;
  if (length == 0) return kOk;
  // Unlike transfers, a new lock is refused by any overlapping one, including those of the same
  // process.
  for (const Lock& lock : locks_) {
    if (lock.node == file->node.get() &&
        Overlaps(offset, length, lock.offset, lock.length)) {
      return kLockViolation;
    }
  }
  // The table is shared by all processes. It is tested after the overlap, so a range that is
  // already locked answers kLockViolation even when the table is full.
  if (locks_.size() >= lock_table_size_) return kSharingBufferOverflow;
  locks_.push_back({file->node.get(), pid, handle, offset, length});
  return kOk;
}

IoResult DosModel::UnlockRegion(Pid pid, Handle handle, uint32_t offset,
                                uint32_t length) {
  if (Find(pid, handle) == nullptr) return kInvalidHandle;
  if (length == 0) return kOk;
  for (auto lock = locks_.begin(); lock != locks_.end(); ++lock) {
    // The range must be exactly the one that was locked: after locking 10 bytes at 0, unlocking 5
    // at 0 finds nothing and gives kLockViolation.
    if (lock->handle == handle && lock->offset == offset &&
        lock->length == length) {
      locks_.erase(lock);
      return kOk;
    }
  }
  return kLockViolation;
}

// Takes no process, so a test can look at a handle whoever owns it.
bool DosModel::Position(Handle handle, uint32_t* position) const {
  auto entry = open_.find(handle);
  if (entry == open_.end()) return false;
  *position = entry->second->position;
  return true;
}

bool DosModel::OpenPath(Handle handle, std::string* path) const {
  auto entry = open_.find(handle);
  if (entry == open_.end()) return false;
  *path = entry->second->path;
  return true;
}

void DosModel::SetLockTableSize(size_t entries) {
  // Locks already held stay, even when there are more of them than the new size; only further ones
  // are refused.
  lock_table_size_ = entries;
}

// ---- The test's own view ---------------------------------------------------

bool DosModel::ReadWhole(const std::string& path,
                         std::vector<uint8_t>* bytes) const {
  // Goes straight to the bytes: open modes and locks of other processes do not hinder this view.
  Where where;
  if (Locate(path.c_str(), &where) != kOk || where.node == nullptr ||
      where.node->directory) {
    return false;
  }
  *bytes = where.node->bytes;
  return true;
}

// Creates the file if needed, but not its directory, and ignores sharing, locks and the read-only
// attribute, so a test can change a file while a program has it open.
bool DosModel::WriteWhole(const std::string& path,
                          const std::vector<uint8_t>& bytes, bool append) {
  Where where;
  if (Locate(path.c_str(), &where) != kOk || where.parent == nullptr) {
    return false;
  }
  if (where.node == nullptr) {
    where.node = std::make_shared<Node>();
    where.node->name = where.name;
    where.parent->children[where.key] = where.node;
  }
  if (where.node->directory) return false;
  if (!append) where.node->bytes.clear();
  where.node->bytes.insert(where.node->bytes.end(), bytes.begin(),
                           bytes.end());
  return true;
}

bool DosModel::Exists(const std::string& path) const {
  Where where;
  return Locate(path.c_str(), &where) == kOk && where.node != nullptr;
}

bool DosModel::IsDirectory(const std::string& path) const {
  Where where;
  return Locate(path.c_str(), &where) == kOk && where.node != nullptr &&
         where.node->directory;
}

// Makes each missing directory along the path: A\B\C is handled as A, then A\B, then A\B\C,
// because Locate needs the parent to exist. Existing directories are passed over; a file in the
// way fails, and the directories made before it stay.
bool DosModel::MakeDirectories(const std::string& path) {
  for (size_t end = 0; end <= path.size(); ++end) {
    if (end < path.size() && !IsPathSeparator(path[end])) continue;
    // A leading separator has nothing in front of it; the root always exists.
    if (end == 0) continue;
    const std::string prefix = path.substr(0, end);
    Where where;
    if (Locate(prefix.c_str(), &where) != kOk) return false;
    if (where.node != nullptr) {
      if (!where.node->directory) return false;
      continue;
    }
    auto directory = std::make_shared<Node>();
    directory->directory = true;
    directory->name = where.name;
    directory->attributes = kAttrDirectory;
    directory->made = ++entries_made_;
    where.parent->children[where.key] = directory;
  }
  return IsDirectory(path);
}

bool DosModel::SetAttributes(const std::string& path, uint8_t attributes) {
  Where where;
  if (Locate(path.c_str(), &where) != kOk || where.node == nullptr) {
    return false;
  }
  where.node->attributes = static_cast<uint8_t>(
      (where.node->attributes & kAttrDirectory) | attributes);
  return true;
}

// Unlike Delete and RemoveDirectory, this ignores the read-only attribute and takes a directory
// together with everything below it.
bool DosModel::Remove(const std::string& path) {
  Where where;
  if (Locate(path.c_str(), &where) != kOk || where.node == nullptr ||
      where.parent == nullptr) {
    return false;
  }
  where.parent->children.erase(where.key);
  return true;
}

namespace {

// Collects the files below a directory by their relative paths, going down into each subdirectory.
// The node type is deduced, so this free function need not name the model's nested type.
template <class NodeT>
void AddTree(const NodeT& directory, const std::string& prefix,
             bool with_directories,
             std::map<std::string, std::vector<uint8_t>>* files) {
  for (const auto& entry : directory.children) {
    const std::string path = prefix + entry.second->name;
    if (entry.second->directory) {
      // The subscript alone creates the entry: a directory appears as its path with a final slash
      // and no bytes.
      if (with_directories) (*files)[path + "/"];
      AddTree(*entry.second, path + "/", with_directories, files);
    } else {
      (*files)[path] = entry.second->bytes;
    }
  }
}

}  // namespace

std::map<std::string, std::vector<uint8_t>> DosModel::Tree(
    const std::string& directory, bool with_directories) const {
  // A missing directory gives the same empty result as an empty one, so a test that expects
  // nothing must check separately that the directory exists.
  std::map<std::string, std::vector<uint8_t>> files;
  Where where;
  if (Locate(directory.c_str(), &where) == kOk && where.node != nullptr &&
      where.node->directory) {
    AddTree(*where.node, "", with_directories, &files);
  }
  return files;
}

bool DosModel::ChangeDirectory(const std::string& path) {
  Where where;
  if (Locate(path.c_str(), &where) != kOk || where.node == nullptr ||
      !where.node->directory) {
    return false;
  }
  // The names as the entries spell them, from the root.
  std::vector<std::string> names;
  std::shared_ptr<Node> directory = root_;
  // Walks the resolved names once more to take the stored spelling, so the current directory reads
  // as the entries were made and not as the caller typed them.
  for (const std::string& name : where.names) {
    directory = directory->children.at(Fold(name));
    names.push_back(directory->name);
  }
  cwd_ = names;
  return true;
}

std::string DosModel::CurrentDirectory() const {
  // The root is a lone backslash; below it no separator is put at the end, so A and B give \A\B.
  std::string path = "\\";
  for (size_t i = 0; i < cwd_.size(); ++i) {
    if (i > 0) path += "\\";
    path += cwd_[i];
  }
  return path;
}

// ---- Another process -------------------------------------------------------

ModelProcess::ModelProcess() : pid_(TheModel().NewProcess()) {}

ModelProcess::~ModelProcess() { End(); }

void ModelProcess::End() {
  // End may be called early to model a process that stops, and the destructor calls it again; the
  // flag makes the second call do nothing.
  if (ended_) return;
  ended_ = true;
  TheModel().EndProcess(pid_);
}

IoResult ModelProcess::Open(const char* path, uint8_t open_mode,
                            Handle* handle) {
  return TheModel().Open(pid_, path, open_mode, handle);
}

IoResult ModelProcess::Close(Handle handle) {
  return TheModel().Close(pid_, handle);
}

IoResult ModelProcess::LockRegion(Handle handle, uint32_t offset,
                                  uint32_t length) {
  return TheModel().LockRegion(pid_, handle, offset, length);
}

IoResult ModelProcess::UnlockRegion(Handle handle, uint32_t offset,
                                    uint32_t length) {
  return TheModel().UnlockRegion(pid_, handle, offset, length);
}

IoResult ModelProcess::Write(Handle handle, uint32_t offset,
                             const std::vector<uint8_t>& bytes) {
  // The seek moves the handle's own position, which afterwards stands behind the bytes written.
  uint32_t position = 0;
  IoResult result = TheModel().Seek(pid_, handle, static_cast<int32_t>(offset),
                                    SeekFrom::kStart, &position);
  if (result != kOk) return result;
  uint16_t done = 0;
  // The count has 16 bits, so one call can carry at most 65535 bytes. With no bytes at all the
  // write cuts or extends the file at offset.
  return TheModel().Write(pid_, handle, bytes.data(),
                          static_cast<uint16_t>(bytes.size()), &done);
}

}  // namespace test_support
