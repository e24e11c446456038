// The test double for the host. Files go to the in-memory model of DOS
// (dos_model.h); every other service is scripted here.
#include "platform/testing/fake_host.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <utility>

#include "platform/dos_clock.h"
#include "platform/testing/dos_model.h"
#include "platform/testing/test_files.h"
#include "platform/waits.h"

namespace platform {
namespace {

// A test that runs on the double keeps its files in the model.
[[maybe_unused]] const bool kFilesInModel =
    test_files::KeepFilesInModel();

// kCount stands last in HostCall, so its value is the number of kinds and sizes State::calls. A
// new kind must go before it, or its index falls outside that array.
constexpr int kKinds = static_cast<int>(HostCall::kCount);
// The highest reading is 0x1800AF; the step after it gives 0 and reports midnight.
constexpr uint32_t kTicksPerDay = 0x1800B0;  // BIOS ticks from midnight

// Here nth is the absolute number of the call since construction, not the relative one a test
// passes; FailCall converts it. The rule covers calls nth to nth + times - 1.
struct FailRule {
  HostCall kind;
  int nth;
  IoResult code;
  int times;  // < 0: for good
};

// Applies to exactly one call, whose absolute number is nth. It needs no countdown, because the
// call counter moves past it.
struct ShortRule {
  HostCall kind;
  int nth;
  uint16_t bytes;
};

// attempts is counted down as the lock answers. At 0 the entry stays in the list but is skipped.
struct ForeignLock {
  std::string suffix;
  uint32_t offset;
  uint32_t length;
  int attempts;  // < 0: for good
};

struct StaleSize {
  std::string suffix;
  uint32_t size;
  int times;  // < 0: for good
};

// A suffix longer than the text cannot match; an empty one matches every text. The casts matter
// because tolower is undefined for negative char values other than EOF.
bool EndsWithNoCase(const std::string& text, const std::string& suffix) {
  if (suffix.size() > text.size()) return false;
  size_t start = text.size() - suffix.size();
  for (size_t i = 0; i < suffix.size(); ++i) {
    int a = std::tolower(static_cast<unsigned char>(text[start + i]));
    int b = std::tolower(static_cast<unsigned char>(suffix[i]));
    if (a != b) return false;
  }
  return true;
}

// Ranges are half-open: 0 to 10 and 10 to 20 only touch, so they do not overlap. The 64-bit
// parameters keep the sums of 32-bit offsets and lengths from wrapping: offset 0xFFFFFFFF with
// length 1 ends at 0x100000000.
bool Overlaps(uint64_t a_offset, uint64_t a_length, uint64_t b_offset,
              uint64_t b_length) {
  return a_offset < b_offset + b_length && b_offset < a_offset + a_length;
}

// Carries day into month and month into year: 31 December 1995 becomes day 32, then day 1 of month
// 13, then 1 January 1996. The month's length is taken before the month moves.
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

struct FakeHost::State {
  // Indexed by HostCall; only Count() raises these, and the rules above are matched against them.
  int calls[kKinds] = {};
  std::vector<FailRule> fail_rules;
  std::vector<ShortRule> short_rules;
  std::vector<ForeignLock> foreign_locks;
  std::vector<StaleSize> stale_sizes;
  // Each FakeHost gets a process of its own in the model, so handles are opened and used under
  // this pid until the destructor ends it.
  DosModel::Pid pid = TheModel().NewProcess();  // the program's process

  DosVersionNumber version{5, 0};
  uint8_t desqview_al = 0xFF;
  uint8_t win_enhanced_al = 0x00;
  uint16_t win_standard_ax = 0x4680;
  uint8_t doubledos_al = 0x00;
  uint8_t multiplex_al = 0x80;

  DosDate date{1995, 6, 15};
  DosTime time{12, 0, 0, 0};
  uint32_t bios_ticks = 0;
  uint32_t tick_counter = 0;
  // Each script gives up its front entry per reading. Once it is empty, the clock goes back to
  // stepping by itself.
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
  // Raised only by unscripted readings, whereas clock_reads counts scripted ones as well.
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

  // Counts a call of the kind; answers the injected failure for it, or
  // kOk when the call is to go ahead.
  IoResult Count(HostCall kind) {
    // The count goes up before the rules are looked at, so numbers are 1-based and a call that is
    // made to fail still uses up its number.
    int n = ++calls[static_cast<int>(kind)];
    for (const FailRule& rule : fail_rules) {
      if (rule.kind != kind || n < rule.nth) continue;
      // With nth 5 and times 2, calls 5 and 6 give differences 0 and 1 and fail; call 7 gives 2
      // and falls through to later rules. The first live rule in the list decides the code.
      if (rule.times < 0 || n - rule.nth < rule.times) return rule.code;
    }
    return kOk;
  }

  // The byte count that the current Read or Write may move.
  uint16_t Limit(HostCall kind, uint16_t count) const {
    // Reads the counter without raising it, so Count() must already have run for this same call;
    // otherwise the rule would be matched against the previous one.
    int n = calls[static_cast<int>(kind)];
    for (const ShortRule& rule : short_rules) {
      if (rule.kind == kind && rule.nth == n) {
        // When several rules name the same call, the smallest limit wins, and the result never
        // exceeds the count asked for.
        count = std::min(count, rule.bytes);
      }
    }
    return count;
  }

  // Whether a pretended foreign lock covers part of the range of the
  // handle's file; a lock that answers uses up one attempt.
  bool ForeignLockHit(Handle handle, uint32_t offset, uint32_t length) {
    std::string path;
    // A handle for which the model gives no path is not refused here; the model's own call then
    // decides the answer.
    if (!TheModel().OpenPath(handle, &path)) return false;
    for (ForeignLock& lock : foreign_locks) {
      // A used-up lock is passed over, so another entry for the same file can still answer.
      if (lock.attempts == 0) continue;
      if (!EndsWithNoCase(path, lock.suffix)) continue;
      if (!Overlaps(offset, length, lock.offset, lock.length)) continue;
      // Only the first matching lock is charged, even when several cover the range. A negative
      // count is left alone and so never runs out.
      if (lock.attempts > 0) --lock.attempts;
      return true;
    }
    return false;
  }

  // Whether a pretended foreign lock covers part of the count bytes at
  // the handle's position; a count of 0 is never refused.
  bool ForeignLockAhead(Handle handle, uint16_t count) {
    // Without this test an empty transfer at position 5 inside a lock on 0 to 10 would count as
    // overlapping, since 5 < 10 and 0 < 5.
    if (count == 0) return false;
    uint32_t position = 0;
    if (!TheModel().Position(handle, &position)) return false;
    return ForeignLockHit(handle, position, count);
  }
};

// The state is built in the initializer, before SetHost() makes this object reachable as the host.
FakeHost::FakeHost() : state_(new State) { SetHost(this); }

FakeHost::~FakeHost() {
  // The end of the program's process: the files it left open are closed,
  // as DOS would close them.
  TheModel().EndProcess(state_->pid);
  SetHost(nullptr);
  // Must come last: EndProcess() above still reads the pid from the state.
  delete state_;
}

// ---- Scripting -----------------------------------------------------------

void FakeHost::FailCall(HostCall kind, int nth, IoResult code, int times) {
  // Turns the relative number into an absolute one: after 3 calls of the kind, nth 1 is stored as
  // 4, the very next call.
  state_->fail_rules.push_back(
      {kind, state_->calls[static_cast<int>(kind)] + nth, code, times});
}

void FakeHost::ShortTransfer(HostCall kind, int nth, uint16_t bytes) {
  // Same conversion as in FailCall: after 2 writes, nth 1 is stored as 3.
  state_->short_rules.push_back(
      {kind, state_->calls[static_cast<int>(kind)] + nth, bytes});
}

int FakeHost::CallCount(HostCall kind) const {
  // Includes calls that were failed by a rule or refused by a pretended lock, since both are
  // counted first.
  return state_->calls[static_cast<int>(kind)];
}

void FakeHost::HoldForeignLock(const std::string& path_suffix,
                               uint32_t offset, uint32_t length,
                               int attempts) {
  state_->foreign_locks.push_back({path_suffix, offset, length, attempts});
}

void FakeHost::ReportStaleSize(const std::string& path_suffix, uint32_t size,
                               int times) {
  state_->stale_sizes.push_back({path_suffix, size, times});
}

void FakeHost::SetDosVersion(uint8_t major, uint8_t minor) {
  state_->version = {major, minor};
}

void FakeHost::SetProbeAnswers(uint8_t desqview_al, uint8_t win_enhanced_al,
                               uint16_t win_standard_ax,
                               uint8_t doubledos_al) {
  state_->desqview_al = desqview_al;
  state_->win_enhanced_al = win_enhanced_al;
  state_->win_standard_ax = win_standard_ax;
  state_->doubledos_al = doubledos_al;
}

void FakeHost::SetMultiplexReleaseAnswer(uint8_t al) {
  state_->multiplex_al = al;
}

// Stores the date directly, without the validity check of SetDate() and without raising its call
// count.
void FakeHost::SetFakeDate(const DosDate& date) { state_->date = date; }
DosDate FakeHost::FakeDate() const { return state_->date; }

void FakeHost::ScriptBiosClock(std::vector<BiosClock> readings) {
  // Replaces what is left of an earlier script; an empty list puts the clock back to stepping by
  // itself.
  state_->bios_script.assign(readings.begin(), readings.end());
}

void FakeHost::ScriptDosHundredths(std::vector<uint8_t> readings) {
  // Scripts the hundredths only; hour, minute and second stay as they are while the script lasts.
  state_->hundredths_script.assign(readings.begin(), readings.end());
}

void FakeHost::ScriptTickCounter(std::vector<uint32_t> readings) {
  state_->tick_script.assign(readings.begin(), readings.end());
}

void FakeHost::SetTime(const DosTime& time) { state_->time = time; }

int FakeHost::DesqViewReleases() const { return state_->desqview_releases; }
int FakeHost::DoubleDosReleases() const {
  return state_->doubledos_releases;
}
int FakeHost::MultiplexReleases() const {
  return state_->multiplex_releases;
}
int FakeHost::IdleCalls() const { return state_->idle_calls; }
int FakeHost::ClockReads() const { return state_->clock_reads; }
int FakeHost::SetDateCalls() const { return state_->set_date_calls; }
int FakeHost::Pauses() const { return state_->pauses; }
uint64_t FakeHost::TicksElapsed() const { return state_->ticks_elapsed; }

void FakeHost::SetEnvironment(const std::string& name,
                              const std::string& value) {
  // Setting a name again replaces its value. Names are compared exactly, including case.
  state_->environment[name] = value;
}

// Refers to the live buffer, so later writes show through it. Copy it if it must outlast
// ClearConsole() or the host.
const std::string& FakeHost::Console() const { return state_->console; }
void FakeHost::ClearConsole() { state_->console.clear(); }
const std::vector<uint8_t>& FakeHost::AttributesSet() const {
  return state_->attributes_set;
}
void FakeHost::SetStartupAttribute(uint8_t attribute) {
  state_->startup_attribute = attribute;
}
void FakeHost::PressBreak() { state_->break_pending = true; }
bool FakeHost::BreakCheckEnabled() const { return state_->break_check; }

void FakeHost::SetConsoleIsTerminal(bool terminal) {
  state_->console_is_terminal = terminal;
}

bool FakeHost::ConsoleIsTerminal() { return state_->console_is_terminal; }

// Has no HostCall kind, so it is neither counted nor open to injected failures.
IoResult FakeHost::SameFile(const char* first, const char* second,
                            bool* same) {
  return TheModel().SameFile(first, second, same);
}

// Catches FakeExit alone; other exceptions pass through to the test. The throw unwinds body, so
// destructors of its locals run before the code is returned.
int FakeHost::RunUntilExit(const std::function<void()>& body) {
  try {
    body();
  } catch (const FakeExit& exit) {
    return exit.code;
  }
  return -1;
}

// ---- Files: injection, then the model ----------------------------------

IoResult FakeHost::Open(const char* dos_path, uint8_t open_mode,
                        Handle* handle) {
  // The pattern of the file services: count first, and on an injected failure return before the
  // model is touched, leaving the files as they were and the out parameters unset here.
  IoResult injected = state_->Count(HostCall::kOpen);
  if (injected != kOk) return injected;
  return TheModel().Open(state_->pid, dos_path, open_mode, handle);
}

IoResult FakeHost::Create(const char* dos_path, Handle* handle) {
  IoResult injected = state_->Count(HostCall::kCreate);
  if (injected != kOk) return injected;
  return TheModel().Create(state_->pid, dos_path, handle);
}

IoResult FakeHost::CreateNew(const char* dos_path, Handle* handle) {
  IoResult injected = state_->Count(HostCall::kCreateNew);
  if (injected != kOk) return injected;
  return TheModel().CreateNew(state_->pid, dos_path, handle);
}

IoResult FakeHost::Close(Handle handle) {
  IoResult injected = state_->Count(HostCall::kClose);
  // After an injected failure the handle is still open in the model, until a later Close() or the
  // end of the process.
  if (injected != kOk) return injected;
  return TheModel().Close(state_->pid, handle);
}

IoResult FakeHost::Read(Handle handle, void* buffer, uint16_t count,
                        uint16_t* transferred) {
  *transferred = 0;
  // The order matters: Count() numbers the call, the lock check may refuse it, and Limit() then
  // looks up the number just given. The early returns report 0 bytes, set above.
  IoResult injected = state_->Count(HostCall::kRead);
  if (injected != kOk) return injected;
  // Checks the full count asked for, not the shortened one, so a lock beyond a short transfer's
  // end still refuses the call.
  if (state_->ForeignLockAhead(handle, count)) return kLockViolation;
  return TheModel().Read(state_->pid, handle, buffer,
                         state_->Limit(HostCall::kRead, count), transferred);
}

IoResult FakeHost::Write(Handle handle, const void* buffer, uint16_t count,
                         uint16_t* transferred) {
  *transferred = 0;
  IoResult injected = state_->Count(HostCall::kWrite);
  if (injected != kOk) return injected;
  if (state_->ForeignLockAhead(handle, count)) return kLockViolation;
  const uint16_t limit = state_->Limit(HostCall::kWrite, count);
  // A full disk that takes no byte stores nothing; it must not become a
  // write of 0 bytes, which cuts the file.
  if (limit == 0 && count > 0) {
    *transferred = 0;
    // Success with 0 bytes moved: the caller can see the full disk only by comparing transferred
    // with count.
    return kOk;
  }
  return TheModel().Write(state_->pid, handle, buffer, limit, transferred);
}

IoResult FakeHost::Seek(Handle handle, int32_t offset, SeekFrom from,
                        uint32_t* position) {
  IoResult injected = state_->Count(HostCall::kSeek);
  if (injected != kOk) return injected;
  return TheModel().Seek(state_->pid, handle, offset, from, position);
}

IoResult FakeHost::Size(Handle handle, uint32_t* size) {
  IoResult injected = state_->Count(HostCall::kSize);
  if (injected != kOk) return injected;
  std::string path;
  // A stale answer replaces only the reported size; the file in the model is not changed. Without
  // a match the true size comes from the model.
  if (TheModel().OpenPath(handle, &path)) {
    for (StaleSize& stale : state_->stale_sizes) {
      if (stale.times == 0) continue;
      if (!EndsWithNoCase(path, stale.suffix)) continue;
      if (stale.times > 0) --stale.times;
      *size = stale.size;
      return kOk;
    }
  }
  return TheModel().Size(state_->pid, handle, size);
}

IoResult FakeHost::GetAttributes(const char* dos_path, uint8_t* attributes) {
  IoResult injected = state_->Count(HostCall::kGetAttributes);
  if (injected != kOk) return injected;
  return TheModel().GetAttributes(dos_path, attributes);
}

IoResult FakeHost::FindFirst(const char* dos_path, uint8_t attribute_mask,
                             FoundFile* found) {
  IoResult injected = state_->Count(HostCall::kFindFirst);
  if (injected != kOk) return injected;
  return TheModel().FindFirst(dos_path, attribute_mask, found);
}

IoResult FakeHost::Delete(const char* dos_path) {
  IoResult injected = state_->Count(HostCall::kDelete);
  if (injected != kOk) return injected;
  return TheModel().Delete(dos_path);
}

IoResult FakeHost::Rename(const char* from, const char* to) {
  IoResult injected = state_->Count(HostCall::kRename);
  if (injected != kOk) return injected;
  return TheModel().Rename(from, to);
}

IoResult FakeHost::CreateTemporary(const char* directory, Text<79>* path,
                                   Handle* handle) {
  IoResult injected = state_->Count(HostCall::kCreateTemporary);
  if (injected != kOk) return injected;
  return TheModel().CreateTemporary(state_->pid, directory, path, handle);
}

// As DOS replaces: the old file goes, then the new one takes its name.
IoResult FakeHost::Replace(const char* from, const char* to) {
  IoResult injected = state_->Count(HostCall::kReplace);
  if (injected != kOk) return injected;
  uint8_t attributes = 0;
  // Any answer but kOk, such as for a missing target, skips the removal and goes straight to the
  // rename.
  if (TheModel().GetAttributes(to, &attributes) == kOk) {
    if ((attributes & (kAttrReadOnly | kAttrDirectory)) != 0) {
      return kAccessDenied;
    }
    // Goes to the model directly, so neither this nor the rename below counts as kDelete or
    // kRename or meets their rules. If the rename then fails, the old target is already gone.
    const IoResult deleted = TheModel().Delete(to);
    if (deleted != kOk) return deleted;
  }
  return TheModel().Rename(from, to);
}

void FakeHost::SetArguments(std::vector<std::string> arguments) {
  state_->arguments = std::move(arguments);
}

bool FakeHost::CommandArgument(int index, Text<127>* argument) {
  // The test for index < 1 comes first, so a negative index never reaches the cast, where it would
  // turn into a huge number.
  if (index < 1 || static_cast<size_t>(index) > state_->arguments.size()) {
    argument->Clear();
    return false;
  }
  *argument = state_->arguments[static_cast<size_t>(index) - 1];
  return true;
}

const std::string& FakeHost::Errors() const { return state_->errors; }

void FakeHost::ErrorWrite(const char* text, size_t length) {
  state_->errors.append(text, length);
}

bool FakeHost::GetEnvironment(const char* name, Text<255>* value) {
  auto entry = state_->environment.find(name);
  // For a name that was not set, value is left untouched; the caller must go by the return value.
  if (entry == state_->environment.end()) return false;
  *value = entry->second;
  return true;
}

IoResult FakeHost::LockRegion(Handle handle, uint32_t offset,
                              uint32_t length) {
  IoResult injected = state_->Count(HostCall::kLockRegion);
  if (injected != kOk) return injected;
  // Pretended locks are asked before the model, so a refused call leaves no lock of this process
  // behind.
  if (state_->ForeignLockHit(handle, offset, length)) return kLockViolation;
  return TheModel().LockRegion(state_->pid, handle, offset, length);
}

IoResult FakeHost::UnlockRegion(Handle handle, uint32_t offset,
                                uint32_t length) {
  IoResult injected = state_->Count(HostCall::kUnlockRegion);
  if (injected != kOk) return injected;
  return TheModel().UnlockRegion(state_->pid, handle, offset, length);
}

// ---- Version, date and clocks ---------------------------------------------

DosVersionNumber FakeHost::GetDosVersion() { return state_->version; }

DosDate FakeHost::GetDate() { return state_->date; }

uint8_t FakeHost::SetDate(const DosDate& date) {
  // Counts refused attempts too. An invalid date answers 0xFF and keeps the old one.
  ++state_->set_date_calls;
  if (!IsValidDosDate(date)) return 0xFF;
  state_->date = date;
  return 0;
}

DosTime FakeHost::GetTime() {
  State& s = *state_;
  ++s.clock_reads;
  if (!s.hundredths_script.empty()) {
    // The scripted value is stored in the running time, so unscripted stepping later continues
    // from it. This path does not add to ticks_elapsed.
    s.time.Hundredths = s.hundredths_script.front();
    s.hundredths_script.pop_front();
    return s.time;
  }
  ++s.ticks_elapsed;
  DosTime& t = s.time;
  // Computed as an int so the sum can pass 99 before it is split into carry and remainder.
  int hundredths = t.Hundredths + 6;
  t.Hundredths = static_cast<uint8_t>(hundredths % 100);
  // The seconds move only on a carry, as && stops otherwise. From 23:59:59.96 the sum is 102:
  // hundredths become 2, each larger unit wraps to 0, and the date moves on a day.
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

BiosClock FakeHost::ReadBiosClock() {
  State& s = *state_;
  ++s.clock_reads;
  // Scripted readings are returned as given and leave bios_ticks alone, so the count later resumes
  // where it stood.
  if (!s.bios_script.empty()) {
    BiosClock reading = s.bios_script.front();
    s.bios_script.pop_front();
    return reading;
  }
  ++s.ticks_elapsed;
  BiosClock reading;
  // Midnight on this clock sets the flag but does not move the DOS date; only GetTime() rolls that
  // over.
  if (++s.bios_ticks >= kTicksPerDay) {
    s.bios_ticks = 0;
    reading.MidnightFlag = 1;
  }
  reading.Ticks = s.bios_ticks;
  return reading;
}

uint32_t FakeHost::ReadTickCounter() {
  State& s = *state_;
  ++s.clock_reads;
  if (!s.tick_script.empty()) {
    uint32_t reading = s.tick_script.front();
    s.tick_script.pop_front();
    return reading;
  }
  ++s.ticks_elapsed;
  // The first unscripted reading is 1, and after 0xFFFFFFFF the unsigned counter wraps to 0.
  return ++s.tick_counter;
}

// Moves no clock. A waiting loop makes progress through its clock readings, not through its
// pauses.
void FakeHost::PauseBriefly() { ++state_->pauses; }

// ---- Multitasker interfaces -------------------------------------------------

uint8_t FakeHost::DesqViewProbe() { return state_->desqview_al; }
uint8_t FakeHost::WindowsEnhancedProbe() { return state_->win_enhanced_al; }
uint16_t FakeHost::WindowsStandardProbe() { return state_->win_standard_ax; }
uint8_t FakeHost::DoubleDosProbe() { return state_->doubledos_al; }
void FakeHost::DesqViewRelease() { ++state_->desqview_releases; }
void FakeHost::DoubleDosRelease() { ++state_->doubledos_releases; }

uint8_t FakeHost::MultiplexRelease() {
  // Counted whatever the answer is, so a refused release shows up in MultiplexReleases() too.
  ++state_->multiplex_releases;
  return state_->multiplex_al;
}

void FakeHost::DosIdle() { ++state_->idle_calls; }

// ---- Console and process ----------------------------------------------------

IoResult FakeHost::ConsoleWrite(const char* text, size_t length) {
  // A failed write leaves nothing in Console(), not even part of the text.
  IoResult injected = state_->Count(HostCall::kConsoleWrite);
  if (injected != kOk) return injected;
  state_->console.append(text, length);
  return kOk;
}

void FakeHost::SetTextAttribute(uint8_t attribute) {
  state_->attributes_set.push_back(attribute);
}

uint8_t FakeHost::StartupTextAttribute() { return state_->startup_attribute; }
void FakeHost::EnableBreakCheck() { state_->break_check = true; }

// Taking the break clears it, so several PressBreak() calls before one TakeBreak() give a single
// true.
bool FakeHost::TakeBreak() {
  bool pressed = state_->break_pending;
  state_->break_pending = false;
  return pressed;
}

const std::vector<Explanation>& FakeHost::Explanations() const {
  return state_->explanations;
}

void FakeHost::ExplainFailure(const char* dos_path, IoResult code,
                              const char* detail) {
  // The null test is needed because building a std::string from a null pointer is undefined. The
  // texts are copied, so the caller's buffers need not live on.
  state_->explanations.push_back(
      {dos_path, code, detail != nullptr ? detail : ""});
}

// Never returns, as the interface demands, but leaves by exception. Run such code inside
// RunUntilExit(), and with no noexcept function in between, where the throw would end the test
// program.
void FakeHost::Terminate(int exit_code) { throw FakeExit{exit_code}; }

}  // namespace platform
