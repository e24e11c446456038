// The shared-file layer's start-up.
#include "sharedio/shared_io.h"

#include "platform/process.h"
#include "sharedio/exit_report.h"
#include "sharedio/region_lock.h"
#include "sharedio/shared_file.h"

namespace sharedio {

// LastIoResult is cleared before anything else, and the exit handler is registered last, once the
// other state is set.
void InitSharedIo() {
  SetLastIoResult(0);
  TakeDosVersion();
  SetMultinodeSharing(false);
  platform::RegisterExitHandler(IoErrorExitReport);
}

}  // namespace sharedio
