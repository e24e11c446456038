// The way for platform's own modules (console, waits, multitasker,
// process) to the host's PlatformServices, which Host keeps private so
// that no other module can call them. Included only by platform/ and by
// the test doubles and test programs that stand in for a host.
#ifndef PLATFORM_PLATFORM_SERVICES_H_
#define PLATFORM_PLATFORM_SERVICES_H_

#include "platform/host.h"

namespace platform {

class PlatformAccess {
 public:
  static PlatformServices& Of(Host& host) { return host; }
};

// The services of the host in use.
inline PlatformServices& CurrentServices() {
  return PlatformAccess::Of(CurrentHost());
}

}  // namespace platform

#endif  // PLATFORM_PLATFORM_SERVICES_H_
