// The report program: its command line goes to the host, which answers
// the program's questions about it.
#include "platform/host.h"
#include "stampreport/stampreport.h"

int main(int argc, char** argv) {
  platform::KeepArguments(argc, argv);
  stampreport::RunStampReport();
}
