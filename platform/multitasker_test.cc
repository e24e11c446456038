/*
 * Runs multitasker detection and time-slice release against a FakeHost, whose probe answers a test
 * chooses and whose counters show which host calls were made. One table of cases checks the kind
 * that detection settles on, another checks which calls a series of releases makes, and a single
 * test between them checks that a new detection clears what an earlier one left. The kind, the
 * wait method and the release flag are read through free functions, not from the fake, so each
 * test runs detection before it checks them.
 */
#include "platform/multitasker.h"

#include <gtest/gtest.h>

#include <string>

#include "testing/doubles/fake_host.h"
#include "testing/fixtures/test_cases.h"
#include "platform/waits.h"

namespace platform {

using test_support::FakeHost;

namespace {

using test_support::CaseName;

using test_support::DetectWith;
using test_support::kNoDesqView;
using test_support::kNoWinStandard;
using test_support::Probes;

// The rows are flat lists: the five values after the name fill probes in order, and the last is
// the kind. In the Os2 row, kNoDesqView, 0x00, kNoWinStandard, 0 and 20 go to probes and kOs2 to
// kind. A field added to Probes would shift every value after it.
struct ProbeCase {
  std::string name;
  Probes probes;
  uint8_t kind;
};

class DetectTest : public ::testing::TestWithParam<ProbeCase> {};

TEST_P(DetectTest, FirstProbeThatAnswersSetsTheKind) {
  const ProbeCase& c = GetParam();
  FakeHost fake;
  DetectWith(fake, c.probes);
  EXPECT_EQ(MultitaskerKind(), c.kind);
}

// Rows in which several probes answer pin the order: DESQview, enhanced Windows, OS/2, standard
// Windows, DoubleDOS. In Os2BeatsStandardAndDoubleDos, 0x80 rules out enhanced Windows, so 20
// gives kOs2 before 0x0000 or 1 counts.
INSTANTIATE_TEST_SUITE_P(
    Probes, DetectTest,
    ::testing::Values(
        ProbeCase{"PlainDos", kNoDesqView, 0x00, kNoWinStandard, 0, 5,
                  kNoMultitasker},
        ProbeCase{"DesqView", 0x00, 0x00, kNoWinStandard, 0, 5, kDesqView},
        ProbeCase{"DesqViewBeatsEverything", 0x02, 0x03, 0x0000, 1, 20,
                  kDesqView},
        ProbeCase{"WindowsEnhanced", kNoDesqView, 0x03, kNoWinStandard, 0,
                  5, kWindowsEnhanced},
        ProbeCase{"WindowsEnhanced01", kNoDesqView, 0x01, kNoWinStandard, 0,
                  5, kWindowsEnhanced},
        ProbeCase{"WindowsEnhancedFF", kNoDesqView, 0xFF, kNoWinStandard, 0,
                  5, kWindowsEnhanced},
        ProbeCase{"Answer80IsNoWindows", kNoDesqView, 0x80, kNoWinStandard,
                  0, 5, kNoMultitasker},
        ProbeCase{"EnhancedBeatsOs2", kNoDesqView, 0x04, 0x0000, 1, 20,
                  kWindowsEnhanced},
        ProbeCase{"Os2", kNoDesqView, 0x00, kNoWinStandard, 0, 20, kOs2},
        ProbeCase{"Os2BeatsStandardAndDoubleDos", kNoDesqView, 0x80, 0x0000,
                  1, 20, kOs2},
        ProbeCase{"Major10IsNotOs2", kNoDesqView, 0x00, kNoWinStandard, 0,
                  10, kNoMultitasker},
        ProbeCase{"WindowsStandard", kNoDesqView, 0x00, 0x0000, 0, 5,
                  kWindowsStandard},
        ProbeCase{"StandardBeatsDoubleDos", kNoDesqView, 0x00, 0x0000, 1, 3,
                  kWindowsStandard},
        ProbeCase{"StandardNeedsAxZero", kNoDesqView, 0x00, 0x0001, 0, 5,
                  kNoMultitasker},
        ProbeCase{"DoubleDos", kNoDesqView, 0x00, kNoWinStandard, 0x01, 5,
                  kDoubleDos},
        ProbeCase{"DoubleDosAnyNonZero", kNoDesqView, 0x80, kNoWinStandard,
                  0xFF, 5, kDoubleDos}),
    CaseName());

TEST(DetectMultitaskerTest, ResetsWaitMethodAndSliceRelease) {
  FakeHost fake;
  DetectMultitasker();
  ReleaseTimeSlice();  // plain DOS: the multiplex call is refused
  // Fatal on purpose: unless the flag has really gone false here, finding it true after the second
  // detection would prove nothing.
  ASSERT_FALSE(SliceReleaseSupported());
  // Any value other than kWaitDosClock will do, so that the reset shows.
  SetWaitMethod(7);
  fake.SetProbeAnswers(0x00, 0x00, kNoWinStandard, 0);
  DetectMultitasker();
  EXPECT_TRUE(SliceReleaseSupported());
  EXPECT_EQ(WaitMethod(), kWaitDosClock);
  EXPECT_EQ(MultitaskerKind(), kDesqView);
}

// Laid out flat like ProbeCase, with the multiplex answer, the number of releases, four call
// counts and the final flag after the probes.
struct ReleaseCase {
  std::string name;
  Probes probes;
  uint8_t multiplex_al;
  int releases;
  // What the releases used, in host calls.
  int desqview;
  int doubledos;
  int multiplex;
  int idle;
  bool supported_after;
};

class ReleaseTest : public ::testing::TestWithParam<ReleaseCase> {};

TEST_P(ReleaseTest, UsesTheMultitaskersOwnCall) {
  const ReleaseCase& c = GetParam();
  FakeHost fake;
  // Has to be set before the first release, because one refusal settles how later releases behave.
  fake.SetMultiplexReleaseAnswer(c.multiplex_al);
  DetectWith(fake, c.probes);
  // Repeating shows what is remembered: in PlainDosLater the first of four releases tries the
  // multiplex call and idles, and the other three only idle, giving counts of 1 and 4.
  for (int i = 0; i < c.releases; ++i) ReleaseTimeSlice();
  // All four counters are compared, zeros included, so an extra call of the wrong kind fails too.
  EXPECT_EQ(fake.DesqViewReleases(), c.desqview);
  EXPECT_EQ(fake.DoubleDosReleases(), c.doubledos);
  EXPECT_EQ(fake.MultiplexReleases(), c.multiplex);
  EXPECT_EQ(fake.IdleCalls(), c.idle);
  EXPECT_EQ(SliceReleaseSupported(), c.supported_after);
}

INSTANTIATE_TEST_SUITE_P(
    Releases, ReleaseTest,
    ::testing::Values(
        // Plain DOS: one refused multiplex call, then only the idle call.
        ReleaseCase{"PlainDosFirst", kNoDesqView, 0, kNoWinStandard, 0, 5,
                    0x80, 1, 0, 0, 1, 1, false},
        ReleaseCase{"PlainDosLater", kNoDesqView, 0, kNoWinStandard, 0, 5,
                    0x80, 4, 0, 0, 1, 4, false},
        // Any answer but 00h is a refusal.
        ReleaseCase{"RefusedWith01", kNoDesqView, 0, kNoWinStandard, 0, 5,
                    0x01, 3, 0, 0, 1, 3, false},
        ReleaseCase{"WindowsEnhancedNeverIdles", kNoDesqView, 0x03,
                    kNoWinStandard, 0, 5, 0x00, 4, 0, 0, 4, 0, true},
        ReleaseCase{"WindowsStandardLikePlainDos", kNoDesqView, 0, 0x0000, 0,
                    5, 0x80, 3, 0, 0, 1, 3, false},
        ReleaseCase{"Os2LikePlainDos", kNoDesqView, 0, kNoWinStandard, 0, 20,
                    0x80, 3, 0, 0, 1, 3, false},
        ReleaseCase{"DesqView", 0x00, 0, kNoWinStandard, 0, 5, 0x80, 3, 3, 0,
                    0, 0, true},
        ReleaseCase{"DesqViewIgnoresMultiplex", 0x00, 0, kNoWinStandard, 0, 5,
                    0x00, 3, 3, 0, 0, 0, true},
        ReleaseCase{"DoubleDos", kNoDesqView, 0, kNoWinStandard, 1, 5, 0x80,
                    3, 0, 3, 0, 0, true}),
    CaseName());

}  // namespace
}  // namespace platform
