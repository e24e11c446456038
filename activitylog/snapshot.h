// The caller snapshot and the text forms both line writers use.
#ifndef ACTIVITYLOG_SNAPSHOT_H_
#define ACTIVITYLOG_SNAPSHOT_H_

#include <cstdint>

#include "platform/text.h"

namespace activitylog {

struct CallerInfo {
  platform::Text<25> CallerName;
  platform::Text<255> CallDateText;
  uint8_t CallHour = 0;
  uint8_t CallMinute = 0;
};

// Fills the caller information from the board's files.
void TakeCallerSnapshot();
const CallerInfo& Caller();
// Empties the caller information (start-up state).
void ResetCallerInfo();

// The six-character date stamp of a date text.
platform::Text<6> DateStamp(const platform::Text<255>& text);
// A number in two digits.
platform::Text<2> TwoDigits(uint16_t n);

}  // namespace activitylog

#endif  // ACTIVITYLOG_SNAPSHOT_H_
