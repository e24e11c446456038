// The start-up of both programs, the banner and the common prologue.
#ifndef ACTIVITYLOG_PROLOGUE_H_
#define ACTIVITYLOG_PROLOGUE_H_

#include "platform/text.h"

namespace activitylog {

// StartServices, EnsureActivityLog, RequireSysLog, ScanSysLog.
void RunCommonPrologue();
// Sets the state of every module: the programs' common start-up
// (bbsfiles::StartProgram), the note and the caller information emptied,
// the board check with its banner, the user-file layer; in this order.
void StartServices();
void CheckBoardAndShowBanner();
// Whether a file (not a directory or volume label) of that name is in
// the current directory.
bool FilePresent(const char* name);
void EnsureActivityLog();
void RequireSysLog();
void ScanSysLog();

// Msg (cut to 6) of the last logon record of the system log.
const platform::Text<6>& ActionNote();

}  // namespace activitylog

#endif  // ACTIVITYLOG_PROLOGUE_H_
