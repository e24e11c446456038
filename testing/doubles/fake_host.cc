// The test double installed as the host.
#include "testing/doubles/fake_host.h"

namespace test_support {

// The seam's own names, used here unqualified.
using platform::SetHost;

FakeHost::FakeHost() { SetHost(this); }

FakeHost::~FakeHost() { SetHost(nullptr); }

}  // namespace test_support
