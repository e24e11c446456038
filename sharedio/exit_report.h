// The I/O error report at the end of the run (InitSharedIo registers it).
#ifndef SHAREDIO_EXIT_REPORT_H_
#define SHAREDIO_EXIT_REPORT_H_

namespace sharedio {

// Prints "I/O Error Code = <n>" (with advice for 4 and 100) and waits 4
// ticks when LastIoResult is not 0; prints nothing otherwise.
void IoErrorExitReport();

}  // namespace sharedio

#endif  // SHAREDIO_EXIT_REPORT_H_
