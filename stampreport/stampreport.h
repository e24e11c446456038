// The report program: the newest callers and the call statistics of the
// board's activity logs.
#ifndef STAMPREPORT_STAMPREPORT_H_
#define STAMPREPORT_STAMPREPORT_H_

namespace stampreport {

// Exit codes besides 0 (and the board programs' own, such as 1 for a
// CONFIG.SL2 of another version).
constexpr int kExitUsage = 2;
constexpr int kExitLogUnreadable = 3;
constexpr int kExitOutputUnwritable = 4;

// The whole program, its command line read through the host; ends the
// process.
[[noreturn]] void RunStampReport();

}  // namespace stampreport

#endif  // STAMPREPORT_STAMPREPORT_H_
