// Finding the board through CONFIG.SL2, reading its record, and the
// loader that opens CONFIG.SL2 and NODES.SL2 together.
#include "bbsfiles/config.h"

#include <cstdio>
#include <cstring>

#include "bbsfiles/node_file.h"
#include "layout/little_endian.h"
#include "platform/console.h"
#include "platform/host.h"
#include "platform/platform_limits.h"
#include "platform/process.h"
#include "platform/waits.h"
#include "sharedio/region_lock.h"

namespace bbsfiles {
namespace {

// Read-only and archive: an ordinary file, never a hidden or system file
// or a directory.
constexpr uint8_t kConfigSearchMask =
    platform::kAttrReadOnly | platform::kAttrArchive;
constexpr size_t kSlbbsChars = 60;
constexpr int kVersionMismatchExitCode = 1;

// Filled with zeros by InitBbsFiles, the module's first step.
STAMP_FILLED_BEFORE_USE uint8_t g_config[kConfigSize] = {};
platform::Text<61> g_bbs_dir;
sharedio::SharedFile g_config_file;
bool g_config_open = false;

int16_t g_node_number = 0;
int16_t g_node_count = 0;
int16_t g_config_version = 0;
platform::Text<kDataPathChars> g_data_path;

int16_t Word(size_t offset) {
  return static_cast<int16_t>(layout::Get16(g_config + offset));
}

platform::Text<79> ConfigPath() {
  platform::Text<79> path = g_bbs_dir;
  path.Append("CONFIG.SL2");
  return path;
}

// Whether find-first sees CONFIG.SL2 in BbsDir; size gets its length,
// *code the search's result.
bool FindConfig(uint32_t* size, platform::IoResult* code) {
  platform::FoundFile found;
  *code = platform::CurrentHost().FindFirst(ConfigPath().c_str(),
                                            kConfigSearchMask, &found);
  if (*code != platform::kOk) return false;
  *size = found.Size;
  return true;
}

// The version-mismatch stop; reason tells the host's diagnostics why.
[[noreturn]] void VersionMismatch(const char* reason) {
  platform::CurrentHost().ExplainFailure(ConfigPath().c_str(), platform::kOk,
                                         reason);
  platform::ConsoleWriteLine("Version mismatch -- Please run CONFIG program");
  CloseBbsFiles();
  platform::ExitProgram(kVersionMismatchExitCode);
}

// Finds and opens CONFIG.SL2: first in BbsDir (the current directory while
// it is empty), then, when BbsDir was empty, in the directory SLBBS names.
bool OpenConfigFile() {
  platform::Host& host = platform::CurrentHost();
  AddBackslash(g_bbs_dir);
  uint32_t size = 0;
  platform::IoResult code = platform::kOk;
  bool found = FindConfig(&size, &code);
  if (!found && g_bbs_dir.empty()) {
    const platform::IoResult here_code = code;
    platform::Text<255> slbbs;
    const bool slbbs_set = host.GetEnvironment("SLBBS", &slbbs);
    if (!slbbs_set) slbbs.Clear();
    g_bbs_dir.Assign(slbbs.data(),
                     slbbs.size() < kSlbbsChars ? slbbs.size() : kSlbbsChars);
    AddBackslash(g_bbs_dir);
    found = FindConfig(&size, &code);
    if (!found) {
      // Both places looked at, for the diagnostics.
      host.ExplainFailure("CONFIG.SL2", here_code,
                          slbbs_set ? nullptr : "SLBBS is not set");
      if (!g_bbs_dir.empty()) {
        host.ExplainFailure(
            ConfigPath().c_str(), code,
            slbbs.size() > kSlbbsChars
                ? "SLBBS is cut to its first 60 characters"
                : nullptr);
      }
    }
  } else if (!found) {
    host.ExplainFailure(ConfigPath().c_str(), code, nullptr);
  }
  if (!found) return false;
  if (size != kConfigSize) {
    char reason[64];
    std::snprintf(reason, sizeof reason,
                  "%lu bytes long; a CONFIG.SL2 is 6858 bytes",
                  static_cast<unsigned long>(size));
    VersionMismatch(reason);
  }
  code = sharedio::OpenSharedFile(g_config_file, ConfigPath().c_str());
  if (code != platform::kOk) {
    host.ExplainFailure(ConfigPath().c_str(), code, nullptr);
    return false;
  }
  g_config_open = true;
  return true;
}

// Takes the board values from the record just read.
void LoadBoardValues() {
  g_config_version = Word(kConfigVersionOffset);
  sharedio::SetMultinodeSharing(Word(kNodeCountOffset) > 1);
  platform::SetWaitMethod(g_config[kWaitMethodOffset]);
  if (g_config_version < kMinConfigVersion) {
    char reason[64];
    std::snprintf(reason, sizeof reason, "version %d; at least %d is needed",
                  g_config_version, kMinConfigVersion);
    VersionMismatch(reason);
  }
  g_node_number = Word(kNodeNumberOffset);
  g_node_count = Word(kNodeCountOffset);
}

}  // namespace

void InitBbsFiles() {
  g_config_open = false;
  InitNodeFile();
  sharedio::SetFileOpenMode(sharedio::kBoardOpenMode);
  g_bbs_dir.Clear();
  std::memset(g_config, 0, sizeof g_config);
  g_data_path.Clear();
  g_node_number = 0;
  g_node_count = 0;
  g_config_version = 0;
}

// Without flag 1 the node step works with the values of the last load
// (all zero before the first one): DataPath, BbsDir, NodeCount and
// NodeNumber as they stand.
bool OpenBbsFiles(uint8_t flags) {
  bool ok = true;
  if ((flags & kOpenConfig) != 0) {
    ok = OpenConfigFile();
    if (ok) {
      ReadBbsConfig();
      LoadBoardValues();
    }
  }
  if (ok && (flags & kOpenNodes) != 0) ok = OpenNodeFile();
  if (!ok) CloseBbsFiles();
  return ok;
}

void CloseBbsFiles() {
  if (g_config_open) {
    sharedio::CloseSharedFile(g_config_file);
    g_config_open = false;
  }
  CloseNodeFile();
}

void ReadBbsConfig() {
  // The read fills the whole record or ends the run.
  sharedio::SeekOrDie(g_config_file, 0);
  sharedio::ReadExactOrDie(g_config_file, g_config,
                           static_cast<uint16_t>(kConfigSize));
  // The field holds a length byte and at most 46 characters; a larger
  // length byte is cut so that the read stays inside the field.
  g_data_path.AssignPrefixed(g_config + kDataPathOffset, kDataPathChars);
}

const uint8_t* BbsConfig() { return g_config; }
platform::Text<61>& BbsDir() { return g_bbs_dir; }
sharedio::SharedFile& ConfigFile() { return g_config_file; }

int16_t NodeNumber() { return g_node_number; }
int16_t NodeCount() { return g_node_count; }
int16_t ConfigVersion() { return g_config_version; }
const platform::Text<kDataPathChars>& DataPath() { return g_data_path; }

int32_t CallerUserNumber() {
  return static_cast<int32_t>(
      layout::Get32(g_config + kCallerUserNumberOffset));
}

uint8_t DayFirstDates() { return g_config[kDayFirstDatesOffset]; }

}  // namespace bbsfiles
