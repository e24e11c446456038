// The caller snapshot: what the board's files say about the caller, and
// the two text forms that both line writers build from it.
#include "activitylog/snapshot.h"

#include "bbsfiles/config.h"
#include "bbsfiles/node_file.h"
#include "bbsfiles/text_helpers.h"
#include "bbsfiles/user_files.h"

namespace activitylog {

namespace {

CallerInfo caller_info;

}  // namespace

void ResetCallerInfo() { caller_info = CallerInfo(); }

const CallerInfo& Caller() { return caller_info; }

void TakeCallerSnapshot() {
  if (!bbsfiles::OpenBbsFiles(bbsfiles::kOpenConfig | bbsfiles::kOpenNodes)) {
    return;
  }
  if (!bbsfiles::OpenUserFiles()) return;
  bbsfiles::ReadUserRecord(bbsfiles::UserRecordBuffer(),
                           bbsfiles::CallerUserNumber());
  const bbsfiles::UserRecord record =
      bbsfiles::DecodeUserRecord(bbsfiles::UserRecordBuffer());
  // Node record 0 and each node's record are read as the board's own
  // utilities do; their contents are not needed here.
  bbsfiles::ReadNodeRecord(bbsfiles::NodeRecord(), 0);
  caller_info.CallerName = record.Name;
  const int16_t node_count = bbsfiles::NodeCount();
  for (int16_t node = 1; node <= node_count; ++node) {
    bbsfiles::ReadNodeRecord(bbsfiles::NodeRecord(), node);
    caller_info.CallDateText = bbsfiles::FormatDate(record.CallDate);
    caller_info.CallHour = record.CallHour;
    caller_info.CallMinute = record.CallMinute;
    if (node == INT16_MAX) break;
  }
  bbsfiles::CloseUserFiles();
  bbsfiles::CloseBbsFiles();
}

platform::Text<6> DateStamp(const platform::Text<255>& text) {
  // A text too short to hold a date (no snapshot reached it) gets a stamp
  // that no real date produces, so a reader of the log can tell.
  if (text.size() < 8) return platform::Text<6>("------");
  platform::Text<6> stamp;
  stamp.Append(text[6]);
  stamp.Append(text[7]);
  stamp.Append(text[0] == ' ' ? '0' : text[0]);
  stamp.Append(text[1]);
  stamp.Append(text[3]);
  stamp.Append(text[4]);
  return stamp;
}

platform::Text<2> TwoDigits(uint16_t n) {
  platform::Text<2> result;
  if (n < 10) result.Append('0');
  result.AppendDecimal(n);
  return result;
}

}  // namespace activitylog
