// stampout: the line that completes an activity.log entry, with the
// caller's call date and the time of day at which it runs.
#include "stampout/stampout.h"

#include "activitylog/activity_file.h"
#include "activitylog/prologue.h"
#include "activitylog/snapshot.h"
#include "platform/console.h"
#include "platform/host.h"
#include "platform/process.h"
#include "platform/text.h"

namespace stampout {

void RunStampOut() {
  activitylog::RunCommonPrologue();
  activitylog::TakeCallerSnapshot();
  const platform::Text<6> stamp =
      activitylog::DateStamp(activitylog::Caller().CallDateText);
  const platform::DosTime now = platform::CurrentHost().GetTime();
  activitylog::OpenActivityLogForAppend();
  const platform::Text<2> hour = activitylog::TwoDigits(now.Hour);
  const platform::Text<2> minute = activitylog::TwoDigits(now.Minute);

  activitylog::WriteActivityLog("  ");
  activitylog::WriteActivityLog(stamp.view());
  activitylog::WriteActivityLog(" ");
  activitylog::WriteActivityLog(hour.view());
  activitylog::WriteActivityLog(minute.view());
  activitylog::WriteActivityLog("\r\n");
  activitylog::CloseActivityLog();

  platform::ConsoleWriteLine("Activity.log entry completed ");
  platform::ExitProgram(0);
}

}  // namespace stampout
