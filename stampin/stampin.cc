// stampin: the first line of an activity.log entry, with the logon note
// of the system log, the caller's call date and time, a code and the
// caller's name.
#include "stampin/stampin.h"

#include "activitylog/activity_file.h"
#include "activitylog/prologue.h"
#include "activitylog/snapshot.h"
#include "bbsfiles/text_helpers.h"
#include "platform/console.h"
#include "platform/process.h"
#include "platform/text.h"

namespace stampin {

namespace {

// The first character of the note; empty when there is no note.
platform::Text<1> NoteLead(const platform::Text<6>& note) {
  return platform::Text<1>(note.view());
}

// Characters 5 and 6 of the note, with the board's three replacements.
platform::Text<2> NoteCode(const platform::Text<6>& note) {
  platform::Text<2> code;
  if (note.size() > 4) code = note.view().substr(4);
  if (code == "44") code = "14";
  if (code == "oc") code = " L";
  if (code.empty()) code = "14";
  return code;
}

}  // namespace

void RunStampIn() {
  activitylog::RunCommonPrologue();
  activitylog::TakeCallerSnapshot();
  const activitylog::CallerInfo& caller = activitylog::Caller();
  const platform::Text<6> stamp = activitylog::DateStamp(caller.CallDateText);
  activitylog::OpenActivityLogForAppend();
  const platform::Text<6>& note = activitylog::ActionNote();
  // The note and the name come from files that callers fill in.
  platform::Text<1> lead = NoteLead(note);
  platform::Text<2> code = NoteCode(note);
  platform::Text<25> name = caller.CallerName;
  bbsfiles::MaskControls(lead);
  bbsfiles::MaskControls(code);
  bbsfiles::MaskControls(name);
  const platform::Text<2> hour = activitylog::TwoDigits(caller.CallHour);
  const platform::Text<2> minute = activitylog::TwoDigits(caller.CallMinute);

  activitylog::WriteActivityLog(lead.view());
  activitylog::WriteActivityLog(" ");
  activitylog::WriteActivityLog(stamp.view());
  activitylog::WriteActivityLog(" ");
  activitylog::WriteActivityLog(hour.view());
  activitylog::WriteActivityLog(minute.view());
  activitylog::WriteActivityLog(" ");
  activitylog::WriteActivityLog(code.view());
  activitylog::WriteActivityLog(" - ");
  activitylog::WriteActivityLog(name.view());
  activitylog::WriteActivityLog("\r\n");
  activitylog::CloseActivityLog();

  platform::ConsoleWriteLine(
      "First line of Activity.log written now run stampout.exe");
  platform::ExitProgram(0);
}

}  // namespace stampin
