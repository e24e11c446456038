// activity.log in the current directory: opening it for appending, the
// buffered writes and the close.
#ifndef ACTIVITYLOG_ACTIVITY_FILE_H_
#define ACTIVITYLOG_ACTIVITY_FILE_H_

#include <string_view>

namespace activitylog {

constexpr const char* kActivityLogName = "activity.log";

// Opens activity.log for appending: a trailing Ctrl-Z among its last 128
// bytes is cut. An open that another process's hold refuses (a sharing
// or lock violation) is tried again, and from here to CloseActivityLog
// the process holds the append lock that every copy of these programs
// takes; both are retried as the shared-file layer retries, about a
// minute; where the host can wait for the lock itself it waits a minute
// of real time, whatever the wait method. Any other failure, and a hold
// that outlasts the wait, ends the process with the run-time error
// report.
void OpenActivityLogForAppend();
// Buffers the text (128 bytes) and writes it out when the buffer fills.
// A write that fails or stores only part of the text cuts the log back
// to where this append began before the run ends with the error report.
void WriteActivityLog(std::string_view text);
// Writes out the buffer and closes the file.
void CloseActivityLog();

}  // namespace activitylog

#endif  // ACTIVITYLOG_ACTIVITY_FILE_H_
