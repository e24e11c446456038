// The shared-file layer's start-up.
#ifndef SHAREDIO_SHARED_IO_H_
#define SHAREDIO_SHARED_IO_H_

namespace sharedio {

// Clears LastIoResult, takes the DOS version, clears MultinodeSharing and
// registers IoErrorExitReport as an exit handler.
void InitSharedIo();

}  // namespace sharedio

#endif  // SHAREDIO_SHARED_IO_H_
