// A module's calls to the host, for the layering check (check.cmake):
// built as it stands it must compile; with PRIVATE_CALL set to one of
// the cases below it must not, as each calls one of the platform's own
// services past the modules that are their interface.
#include "platform/console.h"
#include "platform/host.h"
#include "platform/process.h"

namespace module_under_check {

int Use() {
  platform::Host& host = platform::CurrentHost();
  int sum = host.GetTime().Hour + host.GetDate().Day;
  platform::Text<255> value;
  sum += host.GetEnvironment("SLBBS", &value) ? 1 : 0;
  platform::Text<127> word;
  sum += platform::CommandArgument(1, &word) ? 1 : 0;
  sum += platform::ConsoleIsTerminal() ? 1 : 0;
#if PRIVATE_CALL == 1
  host.ConsoleWrite("x", 1);
#elif PRIVATE_CALL == 2
  sum += host.CommandArgument(1, &word) ? 1 : 0;
#elif PRIVATE_CALL == 3
  sum += host.ConsoleIsTerminal() ? 1 : 0;
#elif PRIVATE_CALL == 4
  host.Terminate(1);
#elif PRIVATE_CALL == 5
  sum += static_cast<int>(host.ReadTickCounter());
#elif PRIVATE_CALL == 6
  platform::PlatformServices& services = host;
  services.DosIdle();
#endif
  return sum;
}

}  // namespace module_under_check
