// The seam's contract table (testing/doubles/host_contract_cases.h) on a real
// DOS with SHARE, or with PC-MOS's own locks: each case, as a script, run by
// CONTRACT.EXE through the DOS host, and each answer held against the one the
// table gives the model. The other process is a second PSP of CONTRACT.EXE's
// own, which SHARE (and PC-MOS) counts as another owner of opens and locks.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "emulators/dos_comparison.h"
#include "emulators/realdos.h"
#include "testing/doubles/host_contract_cases.h"
#include "testing/fixtures/test_files.h"

namespace {

using namespace test_support::host_contract;  // NOLINT: the table's own words
using platform::IoResult;
using platform::kOk;

std::string Hex(const std::string& bytes) {
  if (bytes.empty()) return "-";
  std::string hex;
  for (char c : bytes) {
    char pair[3];
    std::snprintf(pair, sizeof pair, "%02X", static_cast<uint8_t>(c));
    hex += pair;
  }
  return hex;
}

std::string Unhex(const std::string& hex) {
  std::string bytes;
  if (hex == "-") return bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  }
  return bytes;
}

char Letter(Op op) {
  switch (op) {
    case Op::kOpen: return 'o';
    case Op::kCreate: return 'c';
    case Op::kCreateNew: return 'n';
    case Op::kClose: return 'x';
    case Op::kRead: return 'r';
    case Op::kWrite: return 'w';
    case Op::kSeek: return 's';
    case Op::kSize: return 'z';
    case Op::kLock: return 'l';
    case Op::kUnlock: return 'u';
    case Op::kContent: return 'h';
    case Op::kRename: return 'm';
    case Op::kReplace: return 'p';
    case Op::kCreateTemporary: return 't';
    case Op::kCreateWhole: return 'e';
    case Op::kLockWaiting: return 'k';
    case Op::kOpenOutput: return 'q';
    case Op::kWriteOutput: return 'v';
    case Op::kCloseOutput: return 'y';
  }
  return '?';
}

// The case as CONTRACT.EXE's script.
std::string Script(const ContractCase& c) {
  std::ostringstream script;
  for (const FileSpec& file : c.files) {
    script << "F " << file.name << ' '
           << (file.read_only ? 1 : 0) + (file.directory ? 2 : 0) << ' '
           << Hex(file.bytes) << "\r\n";
  }
  for (const Step& step : c.steps) {
    script << "S "
           << (step.who == Actor::kA   ? 'A'
               : step.who == Actor::kB ? 'B'
                                       : 'O')
           << ' ' << Letter(step.op) << ' '
           << (step.path != nullptr ? step.path : "-") << ' '
           << static_cast<int>(step.mode) << ' ' << step.offset << ' '
           << step.length << ' ' << static_cast<int>(step.from) << ' '
           << Hex(step.bytes) << "\r\n";
  }
  return script.str();
}

struct Answer {
  int index = 0;
  long long result = -1;
  long long value = 0;
  int moved = 0;
  std::string bytes;
};

std::vector<Answer> Answers(const std::string& output) {
  std::vector<Answer> answers;
  std::istringstream lines(output);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    Answer a;
    std::string hex;
    if (words >> a.index >> a.result >> a.value >> a.moved >> hex) {
      a.bytes = Unhex(hex);
      answers.push_back(a);
    }
  }
  return answers;
}

// One step's answer on DOS against the model's, or against MS-DOS's own
// where the table names it, or PC-MOS's own on PC-MOS.
void Check(const Step& step, const Answer& got, bool pc_mos) {
  IoResult want = step.want;
  if (pc_mos && step.pc_mos_want != kSameAnswer) {
    want = step.pc_mos_want;
  } else if (step.dos_want != kSameAnswer) {
    want = step.dos_want;
  }
  const bool dos_own = want != step.want;
  EXPECT_EQ(got.result, want);
  if (dos_own && want != kOk) {
    EXPECT_EQ(Shown(got.bytes), "") << "a refused call delivered bytes";
    return;
  }
  switch (step.op) {
    case Op::kRead:
      if (!step.dos_bytes_unknown) {
        EXPECT_EQ(Shown(got.bytes), Shown(step.bytes));
      }
      EXPECT_EQ(got.value, static_cast<long long>(step.bytes.size()))
          << "the count transferred";
      EXPECT_EQ(got.moved, 0) << "Read wrote past the bytes it transferred";
      break;
    case Op::kWrite:
      if (step.who != Actor::kOther) {
        EXPECT_EQ(got.value, step.want_value) << "the count stored";
      }
      break;
    case Op::kSeek:
      if (step.want_value != kUnchecked) {
        EXPECT_EQ(static_cast<uint32_t>(got.value), step.want_value)
            << "the position";
      }
      break;
    case Op::kSize:
      EXPECT_EQ(got.value,
                step.dos_value != kUnchecked ? step.dos_value
                                             : step.want_value)
          << "the size";
      EXPECT_EQ(got.moved, 0) << "Size moved the position";
      break;
    case Op::kCreateTemporary:
      if (step.want_value != kUnchecked) {
        EXPECT_EQ(got.value, step.want_value)
            << "the name made is not the directory's own";
      }
      break;
    case Op::kWriteOutput:
      EXPECT_EQ(got.value, step.want_value) << "the count stored";
      break;
    case Op::kCloseOutput:
      EXPECT_EQ(got.moved, 0) << "the output's handle stayed";
      break;
    case Op::kContent:
      if (!step.dos_bytes_unknown) {
        EXPECT_EQ(Shown(got.bytes), Shown(step.bytes)) << "the file's bytes";
      } else {
        EXPECT_EQ(got.bytes.size(), step.bytes.size()) << "the file's size";
      }
      break;
    default:
      break;
  }
}

TEST(RealDosContractTest, TheDosHostAnswersAsTheModelDoes) {
  const std::string missing = realdos::Missing(true);
  if (!missing.empty()) GTEST_SKIP() << missing;
  // The DOS answers the table names are MS-DOS 4.00's, and PC-MOS's
  // where it answers otherwise. FreeDOS 1.3's
  // SHARE gives others (its sharing refusals reach the host as 5, and a
  // handle once refused for a lock transfers after all), and a run of the
  // whole table there has been seen to hang.
  if (realdos::IsFreeDos()) {
    GTEST_SKIP() << "the table's DOS answers are MS-DOS 4.00's";
  }
  test_support::TempDir drive;
  test_support::TempDir scripts;
  ASSERT_TRUE(drive.ok() && scripts.ok());
  dosbox_session::Session session;
  session.drives = {{'C', drive.path()},
                    {'D', scripts.path()},
                    {'X', dos_comparison::DosTestDir(), true}};
  std::vector<const ContractCase*> cases;
  for (const ContractCase& c : kCases) {
    const std::string name = "CASE" + std::to_string(cases.size()) + ".TXT";
    ASSERT_TRUE(test_support::WriteText(scripts.File(name), Script(c)));
    session.commands.push_back("X:\\CONTRACT.EXE D:\\" + name);
    cases.push_back(&c);
  }
  session.timeout_seconds = 240;
  realdos::Options options;
  options.share = true;
  const realdos::Result dos = realdos::Run(session, options);
  ASSERT_TRUE(dos.session.ok) << dos.session.error;
  ASSERT_EQ(dos.session.programs.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    const ContractCase& c = *cases[i];
    SCOPED_TRACE(c.name);
    const dosbox_session::ProgramResult& run = dos.session.programs[i];
    EXPECT_EQ(run.exit_code, 0) << run.output;
    const std::vector<Answer> answers = Answers(run.output);
    ASSERT_EQ(answers.size(), c.steps.size()) << run.output;
    for (size_t s = 0; s < c.steps.size(); ++s) {
      SCOPED_TRACE("step " + std::to_string(s + 1));
      EXPECT_EQ(answers[s].index, static_cast<int>(s + 1));
      Check(c.steps[s], answers[s], realdos::IsPcMos());
    }
  }
}

}  // namespace
