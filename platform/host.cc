// The host in use: the build's own unless a test has installed another.
#include "platform/host.h"

namespace platform {

namespace {
Host* installed_host = nullptr;
}  // namespace

Host& CurrentHost() {
  return installed_host != nullptr ? *installed_host : NativeHost();
}

void SetHost(Host* host) { installed_host = host; }

}  // namespace platform
