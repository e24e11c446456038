// The test double installed as the host.
#include "testing/fake_host.h"

namespace platform {

FakeHost::FakeHost() { SetHost(this); }

FakeHost::~FakeHost() { SetHost(nullptr); }

}  // namespace platform
