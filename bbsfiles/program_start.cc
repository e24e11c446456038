// The start-up that the three programs share.
#include "bbsfiles/program_start.h"

#include "bbsfiles/config.h"
#include "platform/console.h"
#include "platform/multitasker.h"
#include "platform/process.h"
#include "sharedio/shared_io.h"

namespace bbsfiles {

void StartProgram() {
  platform::StartRunTime();
  platform::DetectMultitasker();
  InitBbsFiles();
  sharedio::InitSharedIo();
  platform::InitConsole();
}

}  // namespace bbsfiles
