// The report program: the newest callers and the call statistics of the
// board's activity logs.
#ifndef STAMPREPORT_STAMPREPORT_H_
#define STAMPREPORT_STAMPREPORT_H_

#include "stampreport/output.h"

namespace stampreport {

// Its exit codes are in stampreport/output.h.

// The whole program, its command line read through the host; ends the
// process.
[[noreturn]] void RunStampReport();

}  // namespace stampreport

#endif  // STAMPREPORT_STAMPREPORT_H_
