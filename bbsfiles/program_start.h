// The start-up that the three programs share.
#ifndef BBSFILES_PROGRAM_START_H_
#define BBSFILES_PROGRAM_START_H_

namespace bbsfiles {

// The run time's own start-up (an empty chain of exit handlers), the
// multitasker's detection, the board files' defaults, the shared-file
// layer (the DOS version, the I/O error report at the end) and the
// console; in this order, before any other step of a program, so that a
// run begins as a fresh process does, also when runs follow each other
// in one process.
void StartProgram();

}  // namespace bbsfiles

#endif  // BBSFILES_PROGRAM_START_H_
