// The shared-file layer's start-up and the I/O error report at the end of
// the run.
#ifndef SHAREDIO_EXIT_REPORT_H_
#define SHAREDIO_EXIT_REPORT_H_

namespace sharedio {

// Clears LastIoResult, takes the DOS version, clears MultinodeSharing and
// registers IoErrorExitReport as an exit handler.
void InitSharedIo();

// Prints "I/O Error Code = <n>" (with advice for 4 and 100) and waits 4
// ticks when LastIoResult is not 0; prints nothing otherwise.
void IoErrorExitReport();

}  // namespace sharedio

#endif  // SHAREDIO_EXIT_REPORT_H_
