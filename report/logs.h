// The activity logs that a report reads: one per node, each read as a
// stream, their entries merged into the report in the order of their
// calls.
#ifndef REPORT_LOGS_H_
#define REPORT_LOGS_H_

#include <cstdint>

#include "platform/host.h"
#include "platform/text.h"
#include "report/log_line.h"

namespace report {

constexpr uint8_t kMaxLogs = 10;

using LogName = platform::Text<79>;

// Which log failed and how.
struct LogFailure {
  uint8_t Log = 0;  // index into the names
  platform::IoResult Code = platform::kOk;
};

// Opens every log for reading (deny none: the nodes go on writing).
// False, and nothing left open, when one cannot be opened.
bool OpenLogs(const LogName* names, uint8_t count, LogFailure* failure);

// Reads the open logs to their ends and gives every entry to the report
// (AddEntry) in the order of the calls: by date and logon time, a log's
// entry without a date where that log has it, and on equal times the
// earlier log first. The log at index i is node i + 1. Every skipped line
// is counted (CountSkippedLine) and told on standard error, after
// `program` and with its log and line number. False on a read that
// fails; the logs are closed either way.
bool ReadLogs(DateOrder order, const char* program, LogFailure* failure);

void CloseLogs();

}  // namespace report

#endif  // REPORT_LOGS_H_
