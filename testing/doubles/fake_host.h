// The test double for the host: the model's files and locks
// (model_host.h), the scripted clocks, console and process end
// (scripted_host.h), and fault injection in front of both
// (fault_injection.h). While it lives it is the host that CurrentHost()
// answers.
#ifndef TESTING_DOUBLES_FAKE_HOST_H_
#define TESTING_DOUBLES_FAKE_HOST_H_

#include "platform/host.h"
#include "testing/doubles/fault_injection.h"
#include "testing/doubles/model_host.h"
#include "testing/doubles/scripted_host.h"

namespace test_support {

class FakeHost : public FaultInjection<ModelHost> {
 public:
  // Installs itself with SetHost(); the destructor puts the native host
  // back, and its process of the model ends, which closes the files it
  // left open and drops their locks.
  FakeHost();
  ~FakeHost() override;
};

}  // namespace test_support

#endif  // TESTING_DOUBLES_FAKE_HOST_H_
