// The scripted services of the test hosts: clocks that step by
// themselves or by script, the console and standard error collected, the
// process end as an exception.
#include "testing/doubles/scripted_host.h"

#include <deque>
#include <map>
#include <utility>

#include "platform/emulation/dos_clock.h"
#include "platform/waits.h"

namespace test_support {

// The seam's own names, used here unqualified.
using platform::BiosClock;
using platform::DosDate;
using platform::DosTime;
using platform::DosVersionNumber;
using platform::IoResult;
using platform::IsValidDosDate;
using platform::MonthLength;
using platform::Text;
using platform::kOk;

namespace {

// BIOS tick readings run from 0 to 1800AFh; a count that reaches this value becomes 0 of the next
// day.
constexpr uint32_t kTicksPerDay = 0x1800B0;  // BIOS ticks from midnight

// Adds one day and carries into month and year. 31 December 1995 goes to day 32, past the month's
// 31, so the day becomes 1; month 13 becomes 1 and the year 1996. The length is taken before the
// month changes, so it is that of the month being left.
void NextDay(DosDate* date) {
  if (++date->Day > MonthLength(date->Year, date->Month)) {
    date->Day = 1;
    if (++date->Month > 12) {
      date->Month = 1;
      ++date->Year;
    }
  }
}

}  // namespace

struct ScriptedHost::State {
  DosVersionNumber version{5, 0};
  uint8_t desqview_al = 0xFF;
  uint8_t win_enhanced_al = 0x00;
  uint16_t win_standard_ax = 0x4680;
  uint8_t doubledos_al = 0x00;
  uint8_t multiplex_al = 0x80;

  // The date and time move together, through GetTime(). The two tick counts below are separate:
  // reading one clock does not move another.
  DosDate date{1995, 6, 15};
  DosTime time{12, 0, 0, 0};
  uint32_t bios_ticks = 0;
  uint32_t tick_counter = 0;
  // Each scripted reading is taken from the front and used once. When a queue is empty, its clock
  // steps by itself again.
  std::deque<BiosClock> bios_script;
  std::deque<uint8_t> hundredths_script;
  std::deque<uint32_t> tick_script;

  int desqview_releases = 0;
  int doubledos_releases = 0;
  int multiplex_releases = 0;
  int idle_calls = 0;
  int clock_reads = 0;
  int set_date_calls = 0;
  int pauses = 0;
  uint64_t ticks_elapsed = 0;
  bool console_is_terminal = false;

  std::map<std::string, std::string> environment;

  std::string console;
  std::string errors;
  std::vector<std::string> arguments;
  std::vector<uint8_t> attributes_set;
  uint8_t startup_attribute = 0x07;
  bool break_check = false;
  bool break_pending = false;
  std::vector<Explanation> explanations;
};

ScriptedHost::ScriptedHost() : state_(new State) {}
// Defaulted here and not in the header, because unique_ptr can delete State only where the type is
// complete.
ScriptedHost::~ScriptedHost() = default;

void ScriptedHost::SetDosVersion(uint8_t major, uint8_t minor) {
  state_->version = {major, minor};
}

void ScriptedHost::SetProbeAnswers(uint8_t desqview_al, uint8_t win_enhanced_al,
                                   uint16_t win_standard_ax,
                                   uint8_t doubledos_al) {
  state_->desqview_al = desqview_al;
  state_->win_enhanced_al = win_enhanced_al;
  state_->win_standard_ax = win_standard_ax;
  state_->doubledos_al = doubledos_al;
}

void ScriptedHost::SetMultiplexReleaseAnswer(uint8_t al) {
  state_->multiplex_al = al;
}

// Stored without a validity test and not counted in SetDateCalls(), unlike SetDate().
void ScriptedHost::SetFakeDate(const DosDate& date) { state_->date = date; }
DosDate ScriptedHost::FakeDate() const { return state_->date; }

void ScriptedHost::ScriptBiosClock(std::vector<BiosClock> readings) {
  // Replaces what was left of an earlier script; an empty vector puts the clock back to stepping
  // by itself.
  state_->bios_script.assign(readings.begin(), readings.end());
}

void ScriptedHost::ScriptDosHundredths(std::vector<uint8_t> readings) {
  state_->hundredths_script.assign(readings.begin(), readings.end());
}

void ScriptedHost::ScriptTickCounter(std::vector<uint32_t> readings) {
  state_->tick_script.assign(readings.begin(), readings.end());
}

void ScriptedHost::SetTime(const DosTime& time) { state_->time = time; }

int ScriptedHost::DesqViewReleases() const { return state_->desqview_releases; }
int ScriptedHost::DoubleDosReleases() const {
  return state_->doubledos_releases;
}
int ScriptedHost::MultiplexReleases() const {
  return state_->multiplex_releases;
}
int ScriptedHost::IdleCalls() const { return state_->idle_calls; }
int ScriptedHost::ClockReads() const { return state_->clock_reads; }
int ScriptedHost::SetDateCalls() const { return state_->set_date_calls; }
int ScriptedHost::Pauses() const { return state_->pauses; }
uint64_t ScriptedHost::TicksElapsed() const { return state_->ticks_elapsed; }

void ScriptedHost::SetEnvironment(const std::string& name,
                                  const std::string& value) {
  state_->environment[name] = value;
}

// The reference is to the live buffer: later writes and ClearConsole() show through it, and it
// must not outlive the host.
const std::string& ScriptedHost::Console() const { return state_->console; }
void ScriptedHost::ClearConsole() { state_->console.clear(); }
const std::vector<uint8_t>& ScriptedHost::AttributesSet() const {
  return state_->attributes_set;
}
void ScriptedHost::SetStartupAttribute(uint8_t attribute) {
  state_->startup_attribute = attribute;
}
void ScriptedHost::SetConsoleIsTerminal(bool terminal) {
  state_->console_is_terminal = terminal;
}

bool ScriptedHost::ConsoleIsTerminal() { return state_->console_is_terminal; }

bool ScriptedHost::EnvironmentValue(const std::string& name,
                                    std::string* value) const {
  // Names match exactly, case included. When the name is not found, the caller's value is left as
  // it was.
  auto entry = state_->environment.find(name);
  if (entry == state_->environment.end()) return false;
  *value = entry->second;
  return true;
}

void ScriptedHost::PressBreak() { state_->break_pending = true; }
bool ScriptedHost::BreakCheckEnabled() const { return state_->break_check; }

// Only FakeExit is caught; any other exception goes on to the caller. Leaving body by exception
// runs the destructors of its locals, which happens before the exit code is returned here.
int ScriptedHost::RunUntilExit(const std::function<void()>& body) {
  try {
    body();
  } catch (const FakeExit& exit) {
    return exit.code;
  }
  return -1;
}

void ScriptedHost::SetArguments(std::vector<std::string> arguments) {
  state_->arguments = std::move(arguments);
}

bool ScriptedHost::CommandArgument(int index, Text<127>* argument) {
  // The test for less than 1 comes first, so that a negative index is never cast to a huge size_t.
  // With two words set, indexes 1 and 2 answer elements 0 and 1, while 0 and 3 fail.
  if (index < 1 || static_cast<size_t>(index) > state_->arguments.size()) {
    // A missing word empties the caller's text, whereas GetEnvironment() leaves its value
    // untouched for a missing name.
    argument->Clear();
    return false;
  }
  *argument = state_->arguments[static_cast<size_t>(index) - 1];
  return true;
}

const std::string& ScriptedHost::Errors() const { return state_->errors; }

void ScriptedHost::ErrorWrite(const char* text, size_t length) {
  state_->errors.append(text, length);
}

bool ScriptedHost::GetEnvironment(const char* name, Text<255>* value) {
  auto entry = state_->environment.find(name);
  if (entry == state_->environment.end()) return false;
  *value = entry->second;
  return true;
}

// ---- Version, date and clocks ---------------------------------------------

DosVersionNumber ScriptedHost::GetDosVersion() { return state_->version; }

DosDate ScriptedHost::GetDate() { return state_->date; }

uint8_t ScriptedHost::SetDate(const DosDate& date) {
  // Counted before the test, so refused dates count too.
  ++state_->set_date_calls;
  // FFh tells the caller that the date was refused; the old date stays.
  if (!IsValidDosDate(date)) return 0xFF;
  state_->date = date;
  return 0;
}

DosTime ScriptedHost::GetTime() {
  State& s = *state_;
  ++s.clock_reads;
  // A scripted reading replaces only the hundredths: going from 99 to 0 carries nothing into the
  // seconds, and no elapsed tick is counted. The value stays in the time, so the first unscripted
  // step goes on from it.
  if (!s.hundredths_script.empty()) {
    s.time.Hundredths = s.hundredths_script.front();
    s.hundredths_script.pop_front();
    return s.time;
  }
  ++s.ticks_elapsed;
  DosTime& t = s.time;
  // The step comes before the answer, so a clock set to 12:00:00.00 first reads 12:00:00.06.
  int hundredths = t.Hundredths + 6;
  t.Hundredths = static_cast<uint8_t>(hundredths % 100);
  // Each unit is raised only when the one below it wrapped. From 23:59:59.98 the sum is 104,
  // leaving 4 hundredths; seconds, minutes and hours each wrap to 0, and the answer is 00:00:00.04
  // with the date moved to the next day.
  if (hundredths >= 100 && ++t.Second >= 60) {
    t.Second = 0;
    if (++t.Minute >= 60) {
      t.Minute = 0;
      if (++t.Hour >= 24) {
        t.Hour = 0;
        NextDay(&s.date);
      }
    }
  }
  return t;
}

BiosClock ScriptedHost::ReadBiosClock() {
  State& s = *state_;
  ++s.clock_reads;
  // Scripted readings are handed out whole, midnight flag included, and leave the running tick
  // count where it was.
  if (!s.bios_script.empty()) {
    BiosClock reading = s.bios_script.front();
    s.bios_script.pop_front();
    return reading;
  }
  ++s.ticks_elapsed;
  BiosClock reading;
  // The count is raised before the comparison, so the first reading is 1, and the one after
  // 1800AFh is 0 with the midnight flag set. The DOS date does not move with this wrap; only
  // GetTime() carries into it.
  if (++s.bios_ticks >= kTicksPerDay) {
    s.bios_ticks = 0;
    reading.MidnightFlag = 1;
  }
  reading.Ticks = s.bios_ticks;
  return reading;
}

uint32_t ScriptedHost::ReadTickCounter() {
  State& s = *state_;
  ++s.clock_reads;
  if (!s.tick_script.empty()) {
    uint32_t reading = s.tick_script.front();
    s.tick_script.pop_front();
    return reading;
  }
  ++s.ticks_elapsed;
  // The first unscripted reading is 1; after FFFFFFFFh the unsigned count goes on from 0.
  return ++s.tick_counter;
}

// No clock moves during a pause, so a loop that waits for time to pass must also read a clock to
// come to its end.
void ScriptedHost::PauseBriefly() { ++state_->pauses; }

// ---- Multitasker interfaces -------------------------------------------------

uint8_t ScriptedHost::DesqViewProbe() { return state_->desqview_al; }
uint8_t ScriptedHost::WindowsEnhancedProbe() { return state_->win_enhanced_al; }
uint16_t ScriptedHost::WindowsStandardProbe() {
  return state_->win_standard_ax;
}
uint8_t ScriptedHost::DoubleDosProbe() { return state_->doubledos_al; }
void ScriptedHost::DesqViewRelease() { ++state_->desqview_releases; }
void ScriptedHost::DoubleDosRelease() { ++state_->doubledos_releases; }

uint8_t ScriptedHost::MultiplexRelease() {
  // Counts the attempt whatever the answer, so a refused release is counted as well.
  ++state_->multiplex_releases;
  return state_->multiplex_al;
}

void ScriptedHost::DosIdle() { ++state_->idle_calls; }

// ---- Console and process ----------------------------------------------------

IoResult ScriptedHost::ConsoleWrite(const char* text, size_t length) {
  state_->console.append(text, length);
  return kOk;
}

void ScriptedHost::SetTextAttribute(uint8_t attribute) {
  // Repeats are kept: setting the same attribute twice gives two entries.
  state_->attributes_set.push_back(attribute);
}

uint8_t ScriptedHost::StartupTextAttribute() {
  return state_->startup_attribute;
}
void ScriptedHost::EnableBreakCheck() { state_->break_check = true; }

// Reading the break also clears it, so one press is reported once, and several presses before a
// call count as one. The answer does not depend on EnableBreakCheck().
bool ScriptedHost::TakeBreak() {
  bool pressed = state_->break_pending;
  state_->break_pending = false;
  return pressed;
}

const std::vector<Explanation>& ScriptedHost::Explanations() const {
  return state_->explanations;
}

void ScriptedHost::ExplainFailure(const char* dos_path, IoResult code,
                                  const char* detail) {
  // The strings are copied, so the caller may reuse its buffers. A null detail is stored as empty,
  // since std::string cannot be made from a null pointer; dos_path has no such test and must not
  // be null.
  state_->explanations.push_back(
      {dos_path, code, detail != nullptr ? detail : ""});
}

// FakeExit does not derive from std::exception, so a handler for that type lets it pass, but a
// catch-all between here and RunUntilExit() would stop it. It must not cross a noexcept function,
// which would end the test process itself.
void ScriptedHost::Terminate(int exit_code) { throw FakeExit{exit_code}; }

}  // namespace test_support
