// What the table-driven tests share: names for parameterised cases, and
// a FakeHost set up as one multitasker or another.
#ifndef TESTING_TEST_CASES_H_
#define TESTING_TEST_CASES_H_

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "platform/multitasker.h"
#include "testing/doubles/fake_host.h"

namespace test_support {

// Names parameterised cases by the name field of their parameter.
struct CaseName {
  template <class Param>
  std::string operator()(const ::testing::TestParamInfo<Param>& i) const {
    return i.param.name;
  }
};

// Probe answers of plain DOS: DESQview refused, no Windows, no DoubleDOS.
constexpr uint8_t kNoDesqView = 0xFF;
constexpr uint16_t kNoWinStandard = 0x4680;

// What the multitasker probes answer, and the DOS major version; plain
// DOS 5 unless a case says otherwise.
struct Probes {
  uint8_t desqview_al = kNoDesqView;
  uint8_t win_enhanced_al = 0x00;
  uint16_t win_standard_ax = kNoWinStandard;
  uint8_t doubledos_al = 0x00;
  uint8_t dos_major = 5;
};

// DESQview, whose every time-slice release is one host call.
constexpr Probes kDesqViewProbes{0x00, 0x00, kNoWinStandard, 0x00, 5};

// Gives the fake those answers, then lets the multitasker layer detect.
inline void DetectWith(FakeHost& fake, const Probes& probes) {
  fake.SetProbeAnswers(probes.desqview_al, probes.win_enhanced_al,
                       probes.win_standard_ax, probes.doubledos_al);
  fake.SetDosVersion(probes.dos_major, 0);
  platform::DetectMultitasker();
}

}  // namespace test_support

#endif  // TESTING_TEST_CASES_H_
