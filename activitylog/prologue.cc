// The start-up of both programs, the banner and the common prologue.
#include "activitylog/prologue.h"

#include <cstdint>

#include "activitylog/activity_file.h"
#include "activitylog/append_lock.h"
#include "activitylog/snapshot.h"
#include "bbsfiles/config.h"
#include "bbsfiles/program_start.h"
#include "bbsfiles/user_files.h"
#include "platform/console.h"
#include "platform/host.h"
#include "platform/process.h"
#include "syslog/logon_scan.h"
#include "syslog/syslog.h"

namespace activitylog {

namespace {

constexpr const char* kSysLogName = "syslog.dbf";
constexpr char kLogonAction = 'O';
constexpr uint8_t kBannerColour = 4;  // red

platform::Text<6> action_note;

}  // namespace

const platform::Text<6>& ActionNote() { return action_note; }

void RunCommonPrologue() {
  StartServices();
  EnsureActivityLog();
  RequireSysLog();
  ScanSysLog();
}

void StartServices() {
  // Every module's state is set here: the run time's and the program's
  // own first, then each layer's by its start-up step (an append's state
  // is its open's). So a run begins as a fresh process does, also when
  // runs follow each other in one process.
  bbsfiles::StartProgram();
  action_note.Clear();
  ResetCallerInfo();
  CheckBoardAndShowBanner();
  bbsfiles::InitUserFiles();
}

void CheckBoardAndShowBanner() {
  platform::SetForegroundColour(kBannerColour);
  if (!bbsfiles::OpenBbsFiles(bbsfiles::kOpenConfig | bbsfiles::kOpenNodes)) {
    platform::ConsoleWriteLine("could not open Searchlight files");
    platform::ConsoleWriteLine(
        "check to see if you have set slbbs=c:\\slbbs or");
    platform::ConsoleWriteLine(
        "whatever directory your Searchlight BBS is located");
    platform::ExitProgram(0);
  }
  platform::ConsoleWriteLine("STAMPIN / STAMPOUT  caller activity log");
  platform::ConsoleWriteLine(
      "stampin  writes the first line of a caller's entry to activity.log");
  platform::ConsoleWriteLine(
      "stampout completes the entry with the time the call ended");
  platform::ConsoleWriteLine(
      "Both take every detail from the board's own files.");
  bbsfiles::CloseBbsFiles();
  platform::SetTextAttribute(platform::NormalTextAttribute());
}

bool FilePresent(const char* name) {
  uint8_t attributes = 0;
  if (platform::CurrentHost().GetAttributes(name, &attributes) !=
      platform::kOk) {
    return false;
  }
  return (attributes & (platform::kAttrDirectory |
                        platform::kAttrVolumeLabel)) == 0;
}

// A failure of the create: the append lock goes back first.
[[noreturn]] void FailCreate(platform::IoResult code, const char* operation) {
  platform::CurrentHost().ExplainFailure(kActivityLogName, code, nullptr);
  GiveBackAppendLock();
  platform::RuntimeError(code, operation, kActivityLogName);
}

void EnsureActivityLog() {
  if (FilePresent(kActivityLogName)) return;
  // Made under the append lock, and looked for again under it: making
  // the lock's directory makes DOSBox read the directory afresh, so that
  // it sees a log that a host node made since, where it would otherwise
  // make a second one in capitals beside it.
  TakeAppendLock();
  if (FilePresent(kActivityLogName)) {
    GiveBackAppendLock();
    return;
  }
  platform::Host& host = platform::CurrentHost();
  platform::Handle handle = platform::kNoHandle;
  // Only a file that does not exist at this very moment is created:
  // another node may have made it, and a line in it, meanwhile.
  platform::IoResult code = host.CreateNew(kActivityLogName, &handle);
  if (code == platform::kFileExists) {
    GiveBackAppendLock();
    return;
  }
  // A DOS before 3.0 has no create-new (1). It has no file sharing
  // either, so no other node can make the file meanwhile: the plain
  // create cuts nothing.
  if (code == platform::kInvalidFunction) {
    code = host.Create(kActivityLogName, &handle);
  }
  if (code != platform::kOk) FailCreate(code, "create");
  code = host.Close(handle);
  if (code != platform::kOk) FailCreate(code, "close");
  GiveBackAppendLock();
}

void RequireSysLog() {
  if (FilePresent(kSysLogName)) return;
  platform::CurrentHost().ExplainFailure(
      kSysLogName, platform::kFileNotFound,
      "it must be in the directory the programs run in");
  platform::ConsoleWriteLine(
      "I could not find SYSLOG.DBF are you in the slbbs directory?");
  platform::ExitProgram(0);
}

void ScanSysLog() {
  if (syslogdb::OpenSysLog()) {
    // The note of the last logon in file order, among the records that
    // the header counts and the file holds: the search runs from the end
    // backwards and stops at the first one it meets.
    syslogdb::SysLogEntry entry;
    if (syslogdb::FindLastEntry(syslogdb::SysLogCount(), kLogonAction,
                                entry)) {
      action_note = entry.Msg;
    }
  }
  syslogdb::CloseSysLog();
}

}  // namespace activitylog
