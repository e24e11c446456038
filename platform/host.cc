// The host in use: the build's own unless a test has installed another;
// the compositions for a host that has nothing better.
#include "platform/host.h"

namespace platform {

namespace {
// Null selects NativeHost(). The pointer is borrowed and never deleted here, so an installed host
// must outlive its use.
Host* installed_host = nullptr;
}  // namespace

Host& CurrentHost() {
  return installed_host != nullptr ? *installed_host : NativeHost();
}

void SetHost(Host* host) { installed_host = host; }

IoResult SameFileByName(const char* first, const char* second, bool* same) {
  *same = false;
  size_t i = 0;
  // Stops where the shorter name ends; the last comparison then holds only if both ended together,
  // so "A" and "AB" differ.
  for (; first[i] != '\0' && second[i] != '\0'; ++i) {
    const bool both_separators =
        IsPathSeparator(first[i]) && IsPathSeparator(second[i]);
    if (!both_separators && AsciiUpper(first[i]) != AsciiUpper(second[i])) {
      return kOk;
    }
  }
  *same = first[i] == second[i];
  return kOk;
}

IoResult OpenOutputByTemporary(Host& host, const char* dos_path,
                               OutputFile* output) {
  output->Handle = kNoHandle;
  output->Name = dos_path;
  output->Temporary.Clear();
  // Length of the prefix through the last separator or colon: 7 for "C:\OUT\A.TXT", 2 for
  // "C:A.TXT", 0 for a bare name, which means the current directory.
  size_t directory_length = 0;
  for (size_t i = 0; dos_path[i] != '\0'; ++i) {
    if (EndsDirectory(dos_path[i])) directory_length = i + 1;
  }
  Text<79> directory;
  directory.Assign(dos_path, directory_length);
  const IoResult code = host.CreateTemporary(
      directory.c_str(), &output->Temporary, &output->Handle);
  if (code != kOk) {
    output->Handle = kNoHandle;
    output->Temporary.Clear();
  }
  return code;
}

IoResult WriteOutputByHandle(Host& host, OutputFile* output,
                             const void* bytes, uint16_t count,
                             uint16_t* written) {
  // A short write can still return kOk, so the caller must compare *written with count before
  // keeping the file.
  return host.Write(output->Handle, bytes, count, written);
}

IoResult CloseOutputByReplace(Host& host, OutputFile* output, bool keep) {
  // Closed first because the file must not be open when it is renamed; a failed close also
  // prevents the replacement.
  IoResult code = host.Close(output->Handle);
  output->Handle = kNoHandle;
  if (output->Temporary.empty()) return code;  // written in place
  if (keep && code == kOk) {
    code = host.Replace(output->Temporary.c_str(), output->Name.c_str());
  }
  // Also runs when Replace failed; the deletion's own result is dropped so that code keeps the
  // earlier one.
  if (!keep || code != kOk) host.Delete(output->Temporary.c_str());
  output->Temporary.Clear();
  return code;
}

}  // namespace platform
