// The template read whole whatever the reads give, its sections checked
// with the lines at fault, and its codes filled in.
#include "report/template.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "report/report.h"
#include "testing/doubles/fake_host.h"
#include "testing/fixtures/test_files.h"

namespace report {
namespace {

using test_support::HostCall;

struct Loaded {
  bool Ok = false;
  TemplateFailure Failure;
  std::string Output;  // the template written, when it loaded
  std::vector<std::string> Unknown;
};

void Append(void* context, std::string_view bytes) {
  static_cast<std::string*>(context)->append(bytes);
}

void Tell(void* context, std::string_view code, uint16_t line) {
  static_cast<std::vector<std::string>*>(context)->push_back(
      std::to_string(line) + " " + std::string(code));
}

// Loads T.TPL holding `text` (the first read giving at most `first_read`
// bytes, 0: as many as asked, or failing when `fail_read`) and writes it
// for a report of one call.
Loaded Load(const std::string& text, uint16_t first_read = 0,
            bool fail_read = false) {
  test_support::FakeHost host;
  test_support::TempDir dir;
  dir.Enter();
  EXPECT_TRUE(test_support::WriteText("T.TPL", text));
  if (first_read > 0) host.ShortTransfer(HostCall::kRead, 1, first_read);
  if (fail_read) host.FailCall(HostCall::kRead, 2, platform::kAccessDenied);
  Loaded loaded;
  loaded.Ok = LoadTemplate("T.TPL", &loaded.Failure, Tell, &loaded.Unknown);
  // Every open is closed, whatever the outcome.
  EXPECT_EQ(host.CallCount(HostCall::kOpen), host.CallCount(HostCall::kClose));
  if (loaded.Ok) {
    StartReport(kDefaultLast, DateOrder::kMonthFirst);
    Entry call;
    call.Node = 2;
    call.Name[0] = 'A';
    call.Name[1] = '\x1b';
    call.NameLength = 2;
    AddEntry(call);
    WriteTemplate(Append, &loaded.Output);
  }
  return loaded;
}

// The buffer's edge: 8,192 bytes load, one more does not, unless a Ctrl-Z
// ends the template before it; wherever the first read stops.
TEST(Template, ReadsWholeUpToItsLimitWhereverTheReadsCut) {
  const std::string full(kTemplateBytes, 'x');
  struct Case {
    const char* name;
    std::string text;
    bool ok;
    size_t written;  // bytes of the template written
  };
  const std::vector<Case> cases = {
      {"the most", full, true, kTemplateBytes},
      {"one more", full + "y", false, 0},
      {"a Ctrl-Z just past it", full + "\x1a" + std::string(500, 'y'), true,
       kTemplateBytes},
      {"a Ctrl-Z early", "head\x1a@ROWS@", true, 4},
      {"empty", "", true, 0},
  };
  for (const Case& c : cases) {
    for (int cut : {0, 1, 3, 4096, 8191}) {
      const Loaded loaded = Load(c.text, static_cast<uint16_t>(cut));
      EXPECT_EQ(loaded.Ok, c.ok) << c.name << ", cut " << cut;
      if (!c.ok) {
        EXPECT_EQ(loaded.Failure.Problem, TemplateProblem::kTooLarge);
        continue;
      }
      EXPECT_EQ(loaded.Output, c.text.substr(0, c.written))
          << c.name << ", cut " << cut;
    }
  }
}

TEST(Template, AFailedOpenOrReadSaysWhy) {
  test_support::FakeHost host;
  test_support::TempDir dir;
  dir.Enter();
  TemplateFailure failure;
  EXPECT_FALSE(LoadTemplate("NONE.TPL", &failure, nullptr, nullptr));
  EXPECT_EQ(failure.Problem, TemplateProblem::kCannotOpen);
  EXPECT_EQ(failure.Code, platform::kFileNotFound);
  const Loaded loaded = Load(std::string(600, 'x'), 100, true);
  EXPECT_FALSE(loaded.Ok);
  EXPECT_EQ(loaded.Failure.Problem, TemplateProblem::kCannotRead);
  EXPECT_EQ(loaded.Failure.Code, platform::kAccessDenied);
}

// The sections, with the lines at fault; a marker line may end in blanks
// and a CR, but holds nothing else.
TEST(Template, SectionsAreCheckedWithTheirLines) {
  struct Case {
    const char* text;
    TemplateProblem problem;
    uint16_t line;
    uint16_t section_line;
    const char* output;
    std::vector<std::string> unknown;
  };
  const Case cases[] = {
      {"a\r\n@ROWS@ \t\r\n[@NAME@]\r\n@END@\r\nb", TemplateProblem::kNone,
       0, 0, "a\r\n[A?]\r\nb", {}},
      {"@ROWS@\n@TOP@\n@END@\n@END@\n", TemplateProblem::kNested, 2, 1, "",
       {}},
      {"x\n@TOP@\n\n@ROWS@\n", TemplateProblem::kNested, 4, 2, "", {}},
      {"x\ny\n@END@\n", TemplateProblem::kStrayEnd, 3, 0, "", {}},
      {"x\n@ROWS@\n@NAME@", TemplateProblem::kNoEnd, 2, 0, "", {}},
      // Not a marker: told as the unknown code it holds.
      {" @ROWS@\n@ROWS@x\n", TemplateProblem::kNone, 0, 0, " @ROWS@\n@ROWS@x\n",
       {"1 @ROWS@"}},
      {"@ROWS@\n@NODE@ @FOO@ @RANK@\n@END@\n@FOO@ @NODE@\n",
       TemplateProblem::kNone, 0, 0, "2 @FOO@ @RANK@\n@FOO@ @NODE@\n",
       {"2 @FOO@", "2 @RANK@", "4 @NODE@"}},
  };
  for (const Case& c : cases) {
    const Loaded loaded = Load(c.text);
    EXPECT_EQ(loaded.Ok, c.problem == TemplateProblem::kNone) << c.text;
    EXPECT_EQ(loaded.Failure.Problem, c.problem) << c.text;
    EXPECT_EQ(loaded.Failure.Line, c.line) << c.text;
    EXPECT_EQ(loaded.Failure.SectionLine, c.section_line) << c.text;
    EXPECT_EQ(loaded.Output, c.output) << c.text;
    EXPECT_EQ(loaded.Unknown, c.unknown) << c.text;
  }
}

// More unknown codes than the table of those told: the rest are told
// once together, not one by one.
TEST(Template, ManyUnknownCodesAreToldOnceEach) {
  std::string text;
  for (char c = 'A'; c <= 'Z'; ++c) {
    text += std::string("@X") + c + "@ @X" + c + "@\n";
  }
  const Loaded loaded = Load(text);
  ASSERT_TRUE(loaded.Ok);
  EXPECT_EQ(loaded.Output, text);
  ASSERT_EQ(loaded.Unknown.size(), 17u);
  EXPECT_EQ(loaded.Unknown[0], "1 @XA@");
  EXPECT_EQ(loaded.Unknown[15], "16 @XP@");
  EXPECT_EQ(loaded.Unknown[16], "17 @MORE@");
}

}  // namespace
}  // namespace report
