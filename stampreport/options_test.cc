// Both conventions of the command line fill the same options.
#include "stampreport/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace stampreport {
namespace {

// The words taken one by one, as the program takes its command line,
// then the whole checked; false at the first refusal.
bool Parse(const std::vector<std::string>& words, bool dos, Options* options,
           ErrorLine* error) {
  // Stops at the first refused word, so the error line is about that word and CheckOptions is not
  // reached.
  for (const std::string& word : words) {
    if (!(dos ? TakeDosWord(word, options, error)
              : TakeGnuWord(word, options, error))) {
      return false;
    }
  }
  return CheckOptions(*options, dos, error);
}

// For a case with ok false just the refusal and a non-empty error line are checked; the fields
// below are then placeholders.
struct OptionCase {
  bool dos;
  std::vector<std::string> words;
  bool ok;
  // What the words give: last (0: not given), stats, ansi, output, dates,
  // logs joined with '|'.
  int last;
  bool stats;
  bool ansi;
  // An empty string also demands that OutputGiven is false.
  const char* output;
  DateChoice dates;
  const char* logs;
};

// Joins the names in the order given, so a comparison covers their number and order as well as
// their text. No logs give an empty string.
std::string Logs(const Options& o) {
  std::string logs;
  for (uint8_t i = 0; i < o.LogCount; ++i) {
    if (i > 0) logs += '|';
    logs += o.Logs[i].str();
  }
  return logs;
}

TEST(Options, BothConventions) {
  constexpr DateChoice kB = DateChoice::kBoard;
  constexpr DateChoice kD = DateChoice::kDayFirst;
  constexpr DateChoice kM = DateChoice::kMonthFirst;
  // Some cases hold one word against both conventions: "/S" is a log name for GNU and "--stats" is
  // one for DOS. Others fix the order of the checks: "--output" takes "--stats" as its value,
  // whereas "--last" after "--" is a log. A later form replaces an earlier one, so ansi followed
  // by text ends as text. Refusals come from the word itself, as with "--last=0", or from the
  // final check, as with "--output" at the end of the line.
  const OptionCase cases[] = {
      {false, {}, true, 0, false, false, "", kB, ""},
      {false,
       {"--last=17", "--stats", "--format=ansi", "--output=B.ANS",
        "--day-first", "N1.LOG", "N2.LOG"},
       true, 17, true, true, "B.ANS", kD, "N1.LOG|N2.LOG"},
      {false, {"--format=ansi", "--format=text", "--month-first"}, true, 0,
       false, false, "", kM, ""},
      {false, {"--", "--stats"}, true, 0, false, false, "", kB, "--stats"},
      {false, {"--last=99"}, true, 99, false, false, "", kB, ""},
      {false, {"--last=0"}, false, 0, false, false, "", kB, ""},
      {false, {"--last=-1"}, false, 0, false, false, "", kB, ""},
      {false, {"--stat"}, false, 0, false, false, "", kB, ""},
      {false, {"/S"}, true, 0, false, false, "", kB, "/S"},  // a log name
      {false, {"--format=ansi", "--last=18"}, false, 0, false, false, "", kB,
       ""},
      // Statistics alone fit a screen whatever the count.
      {false, {"--format=ansi", "--stats"}, true, 0, true, true, "", kB, ""},
      {true,
       {"/l:17", "/s", "/a", "/o:C:\\BBS\\LAST.ANS", "/d", "NODE1.LOG"},
       true, 17, true, true, "C:\\BBS\\LAST.ANS", kD, "NODE1.LOG"},
      {true, {"/L:5", "/M", "/A", "/T"}, true, 5, false, false, "", kM, ""},
      {true, {"/L"}, false, 0, false, false, "", kB, ""},
      {true, {"/L:100"}, false, 0, false, false, "", kB, ""},
      {true, {"/X"}, false, 0, false, false, "", kB, ""},
      {true, {"/SA"}, false, 0, false, false, "", kB, ""},
      {true, {"/O:"}, false, 0, false, false, "", kB, ""},
      {true, {"/A", "/L:18"}, false, 0, false, false, "", kB, ""},
      {true, {"--stats"}, true, 0, false, false, "", kB, "--stats"},
      // A value in the next word, as getopt_long takes it.
      {false,
       {"--last", "17", "--format", "ansi", "--output", "B.ANS", "N1.LOG"},
       true, 17, false, true, "B.ANS", kB, "N1.LOG"},
      {false, {"--output", "--stats"}, true, 0, false, false, "--stats", kB,
       ""},
      {false, {"--last", "x"}, false, 0, false, false, "", kB, ""},
      {false, {"--output"}, false, 0, false, false, "", kB, ""},
      {false, {"--", "--last", "5"}, true, 0, false, false, "", kB,
       "--last|5"},
  };
  for (const OptionCase& c : cases) {
    Options options;
    ErrorLine error;
    const bool ok = Parse(c.words, c.dos, &options, &error);
    // The last word labels a failure. The case without words needs a text of its own, since back()
    // on an empty vector is undefined.
    const std::string trace =
        c.words.empty() ? std::string("(none)") : c.words.back();
    // An assertion, not an expectation: after a wrong verdict the comparisons below would mean
    // nothing, so the test ends here.
    ASSERT_EQ(ok, c.ok) << trace << ": " << error.str();
    if (!ok) {
      EXPECT_FALSE(error.empty()) << trace;
      // A refusal can leave the options half filled, so their values are not compared.
      continue;
    }
    // Zero can mean "not given" because ParseCount refuses 0 as a count.
    EXPECT_EQ(options.LastGiven, c.last != 0) << trace;
    if (c.last != 0) {
      EXPECT_EQ(options.Last, c.last) << trace;
    }
    EXPECT_EQ(options.Stats, c.stats) << trace;
    EXPECT_EQ(options.Format == report::Form::kAnsi, c.ansi) << trace;
    EXPECT_EQ(options.Output.str(), c.output) << trace;
    EXPECT_EQ(options.OutputGiven, *c.output != '\0') << trace;
    EXPECT_EQ(options.Dates, c.dates) << trace;
    EXPECT_EQ(Logs(options), c.logs) << trace;
  }
}

// The template and the board's name in both conventions: the DOS name in
// quotes may span words (the command tail splits at blanks), joined by
// one blank; a template is no form of its own to mix with another.
TEST(Options, TemplateAndTitle) {
  struct TitleCase {
    bool dos;
    std::vector<std::string> words;
    bool ok;
    const char* tpl;    // "" for none
    const char* title;
    const char* logs;
  };
  // The limit is tried from both sides, with 50 characters and with 51. In the DOS case of 30 and
  // 20 characters each part fits, but the joining blank makes 51. An empty title passes and an
  // empty template name does not. The quoted name without a closing quote is taken word by word
  // and refused in CheckOptions, as are the mixtures of a template with statistics or another
  // form.
  const TitleCase cases[] = {
      {false, {"--template=LAST.ANS", "--title=Lonely Board", "N1.LOG"},
       true, "LAST.ANS", "Lonely Board", "N1.LOG"},
      {false, {"--template", "LAST.ANS", "--title", "B", "--last=99"}, true,
       "LAST.ANS", "B", ""},
      {false, {"--title="}, true, "", "", ""},
      {false, {"--title=" + std::string(50, 'n')}, true, "",
       "nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn", ""},
      {false, {"--title=" + std::string(51, 'n')}, false, "", "", ""},
      {false, {"--template="}, false, "", "", ""},
      {false, {"--template=T", "--stats"}, false, "", "", ""},
      {false, {"--template=T", "--format=ansi"}, false, "", "", ""},
      {false, {"--template=T", "--format=html"}, false, "", "", ""},
      {false, {"--template=T", "--format=text"}, true, "T", "", ""},
      {true, {"/T:LAST.ANS", "/N:Lonely", "/L:3", "N1.LOG"}, true,
       "LAST.ANS", "Lonely", "N1.LOG"},
      {true, {"/n:\"Lonely", "Old", "Board\"", "N1.LOG"}, true, "",
       "Lonely Old Board", "N1.LOG"},
      {true, {"/N:\"One\""}, true, "", "One", ""},
      {true, {"/N:\"\"", "N1.LOG"}, true, "", "", "N1.LOG"},
      {true, {"/N:\"Lonely", "Board"}, false, "", "", ""},
      {true, {"/N:\"" + std::string(30, 'a'), std::string(20, 'b') + "\""},
       false, "", "", ""},
      {true, {"/T:"}, false, "", "", ""},
      {true, {"/T:T", "/A"}, false, "", "", ""},
      {true, {"/T:T", "/S"}, false, "", "", ""},
      // /T alone is still the text form.
      {true, {"/T:T", "/T"}, true, "T", "", ""},
  };
  for (const TitleCase& c : cases) {
    Options options;
    ErrorLine error;
    const bool ok = Parse(c.words, c.dos, &options, &error);
    // Every case here has at least one word, so back() needs no guard.
    const std::string trace = c.words.back();
    ASSERT_EQ(ok, c.ok) << trace << ": " << error.str();
    if (!ok) {
      EXPECT_FALSE(error.empty()) << trace;
      continue;
    }
    // TemplateGiven is compared separately from the name, because CheckOptions goes by the flag.
    EXPECT_EQ(options.TemplateGiven, *c.tpl != '\0') << trace;
    EXPECT_EQ(options.Template.str(), c.tpl) << trace;
    EXPECT_EQ(options.Title.str(), c.title) << trace;
    EXPECT_EQ(Logs(options), c.logs) << trace;
  }
}

// The web page takes every count; only the host's convention has it.
TEST(Options, TheWebPageIsTheHostsAlone) {
  struct FormCase {
    bool dos;
    std::vector<std::string> words;
    bool ok;
    report::Form format;
  };
  // The limit of 17 callers is judged by the last form given, so ansi, then html, then "--last=18"
  // passes. Values must match exactly: "HTML" and "html5" are refused. DOS switches ignore the
  // case of their letter, but none is called H or F.
  const FormCase cases[] = {
      {false, {"--format=html", "--last=99", "--stats"}, true,
       report::Form::kHtml},
      {false, {"--format=ansi", "--format=html", "--last=18"}, true,
       report::Form::kHtml},
      {false, {"--format=html", "--format=text"}, true, report::Form::kText},
      {false, {"--format=HTML"}, false, report::Form::kText},
      {false, {"--format=html5"}, false, report::Form::kText},
      {true, {"/H"}, false, report::Form::kText},
      {true, {"/F:HTML"}, false, report::Form::kText},
  };
  for (const FormCase& c : cases) {
    Options options;
    ErrorLine error;
    const bool ok = Parse(c.words, c.dos, &options, &error);
    EXPECT_EQ(ok, c.ok) << c.words.back() << ": " << error.str();
    // The form is compared after acceptance alone; the value in a refused case is a filler.
    if (ok) {
      EXPECT_EQ(options.Format, c.format) << c.words.back();
    }
  }
}

// Feeds TakeGnuWord directly, because the limit is enforced as each word arrives and not in
// CheckOptions. N0 to N9 fill the ten places, and the eleventh name is refused with a message that
// does not quote it.
TEST(Options, AtMostTenLogs) {
  Options options;
  ErrorLine error;
  for (int i = 0; i < 10; ++i) {
    ASSERT_TRUE(TakeGnuWord("N" + std::to_string(i), &options, &error));
  }
  EXPECT_FALSE(TakeGnuWord("N10", &options, &error));
  EXPECT_EQ(error.str(), "at most 10 logs");
}

TEST(Options, TheCharsetIsChosenInEitherForm) {
  // The case with three words sets UTF-8 and then returns to auto, which shows that the last
  // choice wins whichever way the value is written.
  const std::pair<std::vector<std::string>, Charset> cases[] = {
      {{}, Charset::kAuto},
      {{"--charset=cp437"}, Charset::kCp437},
      {{"--charset=utf-8"}, Charset::kUtf8},
      {{"--charset", "utf-8", "--charset=auto"}, Charset::kAuto},
      {{"--charset", "cp437"}, Charset::kCp437},
  };
  for (const auto& [words, charset] : cases) {
    Options options;
    ErrorLine error;
    for (const std::string& word : words) {
      ASSERT_TRUE(TakeGnuWord(word, &options, &error)) << error.str();
    }
    // Would also fail if an option were still waiting for its value.
    ASSERT_TRUE(CheckOptions(options, false, &error)) << error.str();
    EXPECT_EQ(options.Characters, charset) << words.size();
  }
  // Fresh objects, so nothing from the loop above plays a part in the refusal.
  Options options;
  ErrorLine error;
  EXPECT_FALSE(TakeGnuWord("--charset=latin1", &options, &error));
  // The message quotes the whole word. "--charset" followed by "latin1" would give the same text,
  // since the two are joined with '=' before they are judged.
  EXPECT_EQ(error.str(),
            "--charset is auto, cp437 or utf-8: '--charset=latin1' (try "
            "--help)");
}

}  // namespace
}  // namespace stampreport
