// FormatDate, DateStamp and TwoDigits against the text forms worked out
// here on their own. Input: year, month, day, the day-first byte, two
// bytes of a number, then a text for DateStamp.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "activitylog/snapshot.h"
#include "bbsfiles/config.h"
#include "bbsfiles/text_helpers.h"
#include "testing/fixtures/fuzz_board.h"
#include "layout/little_endian.h"
#include "testing/doubles/fake_host.h"
#include "testing/runners/run_check.h"
#include "sampleboard/sample_board.h"

namespace {

// It outlives a single input, so the board is loaded again only when the order changes. -1 matches
// neither order, which makes the first input load one.
int loaded_order = -1;  // the DayFirstDates of the loaded CONFIG.SL2

// DayFirstDates comes from CONFIG.SL2: load one with that byte.
void LoadDateOrder(uint8_t day_first) {
  // Any nonzero byte means day first, so 1 and 255 share one cached order and the second does not
  // load again.
  const int order = day_first != 0 ? 1 : 0;
  if (order == loaded_order) return;
  sampleboard::BoardSpec spec;
  spec.DayFirstDates = day_first;
  const std::vector<uint8_t> config = sampleboard::ConfigFileBytes(spec);
  test_support::ReplaceFiles(
      test_support::ScratchDirectory(),
      {{"CONFIG.SL2", std::string(config.begin(), config.end())}});
  test_support::FakeHost host;
  bbsfiles::InitBbsFiles();
  // The exit code is dropped here; the comparison below is what notices an order that did not
  // arrive.
  host.RunUntilExit([] {
    if (bbsfiles::OpenBbsFiles(bbsfiles::kOpenConfig)) {
      bbsfiles::CloseBbsFiles();
    }
  });
  if ((bbsfiles::DayFirstDates() != 0 ? 1 : 0) != order) {
    test_support::Require("the date order did not load", "dates");
  }
  // Set only after the check, so the cache names an order that was seen loaded.
  loaded_order = order;
}

// Two is the least width, not the most: 7 gives " 7" or "07", while 123 stays "123".
std::string Field(unsigned value, bool zeros) {
  char text[8];
  std::snprintf(text, sizeof text, "%2u", value);
  std::string field = text;
  if (zeros && field[0] == ' ') field[0] = '0';
  return field;
}

// Only the leading field keeps its blank: 95, 6, 14 gives " 6-14-95" month first, and 3, 12, 25
// gives "25/12/03" day first.
std::string WantDate(const bbsfiles::BbsDate& d, bool day_first) {
  const std::string year = Field(d.Year, true);
  if (day_first) {
    return Field(d.Day, false) + "/" + Field(d.Month, true) + "/" + year;
  }
  return Field(d.Month, false) + "-" + Field(d.Day, true) + "-" + year;
}

// Picks characters by position and ignores the date order: " 6-14-95" gives "950614", and
// "25/12/03" gives "032512". An empty result tells CheckStamp to compare no content.
std::string WantStamp(const std::string& text) {
  if (text.size() < 8) return "";  // the open point: only its length counts
  std::string stamp = text.substr(6, 2);
  stamp += text[0] == ' ' ? '0' : text[0];
  stamp += text[1];
  stamp += text.substr(3, 2);
  return stamp;
}

// Larger numbers keep their first two digits, not their last: 9 gives "09", 123 gives "12".
std::string WantTwoDigits(unsigned n) {
  std::string digits = std::to_string(n);
  return n < 10 ? "0" + digits : digits.substr(0, 2);
}

// The expected stamp is worked out from what the Text<255> holds, not from the raw text, so both
// sides start from the same characters.
void CheckStamp(const std::string& text) {
  platform::Text<255> input(text);
  const std::string stamp = activitylog::DateStamp(input).str();
  const std::string want = WantStamp(input.str());
  if (stamp.size() != 6 || (!want.empty() && stamp != want)) {
    test_support::Require("\"" + stamp + "\" for \"" + text + "\"",
                          "DateStamp");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  test_support::InScratchDirectory in_scratch;
  if (size < 6) return 0;
  bbsfiles::BbsDate date;
  date.Year = data[0];
  date.Month = data[1];
  date.Day = data[2];
  LoadDateOrder(data[3]);
  const std::string text = bbsfiles::FormatDate(date).str();
  if (text != WantDate(date, data[3] != 0)) {
    test_support::Require(text, "FormatDate");
  }
  // A formatted date goes through DateStamp too, including forms with a three-digit field, such as
  // " 1-02-100", whose stamp is "100102".
  CheckStamp(text);
  CheckStamp(std::string(reinterpret_cast<const char*>(data) + 6, size - 6));
  const unsigned n = layout::Get16(data + 4);
  if (activitylog::TwoDigits(static_cast<uint16_t>(n)).str() !=
      WantTwoDigits(n)) {
    test_support::Require(std::to_string(n), "TwoDigits");
  }
  return 0;
}
