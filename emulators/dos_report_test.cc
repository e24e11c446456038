// STAMPREP.EXE in DOSBox 0.74 against the host's stamp-report on the same
// logs (see emulators/dos_comparison.h): standard output, exit code and every
// file afterwards, byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "emulators/dos_comparison.h"
#include "emulators/file_tree.h"
#include "testing/fixtures/test_files.h"
#include "sampleboard/sample_board.h"

namespace {

using dos_comparison::BoardThen;
using dos_comparison::DosCase;
using dos_comparison::DosProgramsTest;
using sampleboard::BoardSpec;
using test_support::WriteText;

// The logs of the report cases: two nodes with a call past midnight, one
// in progress and one without a date, odd lines, years 95 and 05, a name
// of 25 code-page characters, an empty log.
bool WriteLogs(const std::string& root) {
  const std::pair<const char*, std::string> logs[] = {
      {"NODE1.LOG",
       "A 950601 0905 14 - Test User\r\n  950601 1042\r\n"
       "A 951406 2350 14 - Night Owl\r\n  951406 0010\r\n"
       "A ------ 0000 14 - \r\n  ------ 0030\r\n"
       "B 951406 2355  L - Test User\r\n"},
      {"NODE2.LOG",
       "A 951306 2130 14 - Night Owl\r\n  951306 2200\r\n"
       "garbage\r\n  951406 0800\r\n"
       "A 951406 2130 14 - J\x81rgen Fr\x82" "d\x82ric M\x81ller-Lu\r\n"
       "  951406 2131\r\n"},
      {"YEARS.LOG",
       "A 051406 0905 14 - Later\r\n  051406 0910\r\n"
       "A 953112 2300 14 - Earlier\r\n  953112 2310\r\n"},
      {"EMPTY.LOG", ""},
  };
  for (const auto& [name, text] : logs) {
    if (!WriteText(root + "/" + name, text)) return false;
  }
  return true;
}

// A day-first board, so that the date order comes from CONFIG.SL2.
const DosCase kReportCase{
    "ReportOfLogs",
    BoardThen([](BoardSpec& spec) { spec.DayFirstDates = 1; }, WriteLogs),
    {"stamp-report", "stamp-report", "stamp-report", "stamp-report",
     "stamp-report", "stamp-report", "stamp-report", "stamp-report",
     "stamp-report", "stamp-report", "stamp-report"},
    {},
    "",
    "",
    false,
    {
        {{"NODE1.LOG", "NODE2.LOG"}, "NODE1.LOG NODE2.LOG"},
        {{"--stats", "NODE1.LOG", "NODE2.LOG"}, "/S NODE1.LOG NODE2.LOG"},
        {{"--last=3", "--stats", "--format=ansi", "NODE1.LOG", "NODE2.LOG"},
         "/L:3 /S /A NODE1.LOG NODE2.LOG"},
        {{"--format=ansi", "--output=LAST.ANS", "YEARS.LOG", "EMPTY.LOG"},
         "/A /O:LAST.ANS YEARS.LOG EMPTY.LOG"},
        {{"--month-first", "--stats", "--output=STATS.TXT", "NODE2.LOG"},
         "/M /S /O:STATS.TXT NODE2.LOG"},
        {{"EMPTY.LOG"}, "EMPTY.LOG"},
        // Refusals: a bad option and a missing log write nothing.
        {{"--last=100", "--output=BAD.TXT"}, "/L:100 /O:BAD.TXT"},
        {{"--output=BAD.TXT", "NONE.LOG"}, "/O:BAD.TXT NONE.LOG"},
        {{"--format=ansi", "--last=18"}, "/A /L:18"},
        // An output that is one of the logs read, by another spelling of
        // its name: refused, the log as it was.
        {{"--output=node1.log", "NODE2.LOG", "NODE1.LOG"},
         "/O:node1.log NODE2.LOG NODE1.LOG"},
        {{"--output=.\\NODE2.LOG", "NODE2.LOG"}, "/O:.\\NODE2.LOG NODE2.LOG"},
    }};

// ---- The sysop's own layout ----------------------------------------------

// Today's date on a day-first board (YYDDMM) and as the report writes it
// (DD/MM/YY), and the time of day (HH:MM), from the local clock.
std::string LocalClock(const char* format) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, format, &local);
  return text;
}

std::string Repeat(char c, size_t count) { return std::string(count, c); }

// The logs and templates of the template cases, on a day-first board:
// two nodes with a call in progress, a call made today and a name of 25
// code-page characters; a name of controls; an empty log. The templates:
// every code, every code in a width, unknown codes and text that only
// looks like a code, a hostile name, ANSI and code-page bytes with
// controls and a Ctrl-Z, and the broken ones.
bool WriteTemplateFiles(const std::string& root) {
  const std::string today = LocalClock("%y%d%m");
  const std::pair<const char*, std::string> files[] = {
      {"NODE1.LOG",
       "A 951406 2350 14 - Night Owl\r\n  951406 0010\r\n"
       "B 951506 0012  L - Early Bird\r\n"
       "A " + today + " 0001 14 - Today Caller\r\n  " + today + " 0002\r\n"},
      {"NODE2.LOG",
       "A 951306 2130 14 - Night Owl\r\n  951306 2200\r\n"
       "A 951406 2130 14 - J\x81rgen Fr\x82" "d\x82ric M\x81ller-Lu\r\n"
       "  951406 2131\r\n"},
      {"HOSTILE.LOG",
       "A 951406 0905 \x1b\x07 - \x1b[2J\x9b\x07" "Be\x7fll\xff\r\n"
       "  951406 0910\r\n"},
      {"EMPTY.LOG", ""},
      {"EVERY.TPL",
       "@BOARD@|@UPDATED@|@CALLS@|@TODAY@|@NODES@\r\n@ROWS@\r\n"
       "@CALL@|@NODE@|@NAME@|@DATE@|@ON@|@OFF@|@MIN@|@NOTE@|@CALLS@|"
       "@BOARD@\r\n@END@\r\n@TOP@\r\n@RANK@|@NAME@|@CALLS@|@MIN@|@NODES@\r\n"
       "@END@\r\n"},
      {"WIDTHS.TPL",
       "[@BOARD:5@][@BOARD:14@][@UPDATED:8@][@CALLS:4@][@TODAY:3@]"
       "[@NODES:1@]\r\n@ROWS@\r\n"
       "[@CALL:3@][@NODE:2@][@NAME:10@][@NAME:30@][@DATE:5@][@ON:6@]"
       "[@OFF:2@][@MIN:4@][@NOTE:6@]\r\n@END@\r\n@TOP@\r\n"
       "[@RANK:2@][@NAME:3@][@CALLS:3@][@MIN:5@][@MIN:1@]\r\n@END@\r\n"},
      {"UNKNOWN.TPL",
       "@FOO@ @NODE@ @FOO@ @NAME:0@ @NAME:256@ @TOOLONGXX@ @name@ a@b.c @@ "
       "@NAME:@ @CALLS:1234@ @CALLS@@TODAY@ @\n@ROWS@\n@RANK@ @NAME@ @FOO@\n"
       "@END@\n@TOP@\n@NODE@ @DATE@ @NAME@\n@END@\n@BAR@"},
      {"HOSTILE.TPL", "@ROWS@\r\n<@NAME@|@NAME:3@|@NOTE@>\r\n@END@\r\n"},
      {"PASS.TPL",
       std::string("\x1b[0;1;33m\xc9\xcd\xcd\xbb\x00\x01\x08\x7f\xff\xfe\r\n",
                   20) +
           "\xba @BOARD:6@ \xba\x1b[0m\r\n@ROWS@\n\x1b[1;37m\xb3@NAME:12@\xb3\n"
           "@END@   \r\ntail \xdb\x1aSAUCE00 @NAME@ @ROWS@\r\n"},
      {"LONG.TPL", Repeat('x', 8181) + "@CALLS:6@\r\n\x1a" + Repeat('y', 50)},
      {"BIG.TPL", Repeat('x', 8193)},
      {"NOEND.TPL", "head\r\n@ROWS@\r\n@NAME@\r\n"},
      {"NESTED.TPL", "@ROWS@\r\n@TOP@\r\n@END@\r\n@END@\r\n"},
      {"STRAY.TPL", "x\r\n@END@\r\n"},
  };
  for (const auto& [name, text] : files) {
    if (!WriteText(root + "/" + name, text)) return false;
  }
  // The example templates that the archive and the package hold.
  for (const char* name : {"LASTCALL.TPL", "LASTANSI.TPL"}) {
    const std::string text =
        test_support::ReadText(std::string(STAMP_TEMPLATES) + "/" + name);
    if (text.empty() || !WriteText(root + "/" + name, text)) return false;
  }
  return true;
}

// One run of the table: the words on the host and the DOS command tail,
// the exit code, standard output ({UPDATED} and {TODAY} stand for the
// report's time and today's date) and a part of standard error.
struct TemplateRun {
  std::vector<std::string> words;
  std::string tail;
  int exit_code;
  std::string output;
  std::string error_part;
};

const std::vector<TemplateRun>& TemplateRuns() {
  static const std::vector<TemplateRun> runs = {
      {{"--template=EVERY.TPL", "--title=Lonely Board", "--last=3",
        "NODE1.LOG", "NODE2.LOG"},
       "/T:EVERY.TPL /N:\"Lonely Board\" /L:3 NODE1.LOG NODE2.LOG",
       0,
       "Lonely Board|{UPDATED}|5|1|2\r\n"
       "5|1|Today Caller|{TODAY}|00:01|00:02|1|A 14|5|Lonely Board\r\n"
       "4|1|Early Bird|15/06/95|00:12|--:--|-|B  L|5|Lonely Board\r\n"
       "3|1|Night Owl|14/06/95|23:50|00:10|20|A 14|5|Lonely Board\r\n"
       "1|Night Owl|2|50|2\r\n"
       "2|J\x81rgen Fr\x82" "d\x82ric M\x81ller-Lu|1|1|2\r\n"
       "3|Today Caller|1|1|2\r\n4|Early Bird|1|0|2\r\n",
       ""},
      {{"--template=WIDTHS.TPL", "--title=Lonely Board", "--last=2",
        "NODE1.LOG", "NODE2.LOG"},
       "/T:WIDTHS.TPL /N:\"Lonely Board\" /L:2 NODE1.LOG NODE2.LOG",
       0,
       "[Lonel][Lonely Board  ][{DATE}][   5][  1][2]\r\n"
       "[  5][ 1][Today Call][Today Caller                  ][{DAY}]"
       "[00:01 ][00][   1][A 14  ]\r\n"
       "[  4][ 1][Early Bird][Early Bird                    ][15/06]"
       "[00:12 ][--][   -][B  L  ]\r\n"
       "[ 1][Nig][  2][   50][50]\r\n[ 2][J\x81r][  1][    1][1]\r\n"
       "[ 3][Tod][  1][    1][1]\r\n[ 4][Ear][  1][    0][0]\r\n",
       ""},
      {{"--template=UNKNOWN.TPL", "--last=1", "NODE1.LOG", "NODE2.LOG"},
       "/T:UNKNOWN.TPL /L:1 NODE1.LOG NODE2.LOG",
       0,
       "@FOO@ @NODE@ @FOO@ @NAME:0@ @NAME:256@ @TOOLONGXX@ @name@ a@b.c @@ "
       "@NAME:@ @CALLS:1234@ 51 @\n@RANK@ Today Caller @FOO@\n"
       "@NODE@ @DATE@ Night Owl\n"
       "@NODE@ @DATE@ J\x81rgen Fr\x82" "d\x82ric M\x81ller-Lu\n"
       "@NODE@ @DATE@ Today Caller\n@NODE@ @DATE@ Early Bird\n@BAR@",
       "UNKNOWN.TPL line 1: unknown code @FOO@, written as it stands"},
      {{"--template=HOSTILE.TPL", "HOSTILE.LOG"},
       "/T:HOSTILE.TPL HOSTILE.LOG",
       0,
       "<?[2J\x9b?Be?ll\xff|?[2|A ?" "?>\r\n",
       ""},
      {{"--template=EVERY.TPL", "EMPTY.LOG"},
       "/T:EVERY.TPL EMPTY.LOG",
       0,
       "|{UPDATED}|0|0|1\r\n",
       ""},
      {{"--template=PASS.TPL", "--title=Tiny", "--last=2", "NODE1.LOG"},
       "/T:PASS.TPL /N:Tiny /L:2 NODE1.LOG",
       0,
       std::string("\x1b[0;1;33m\xc9\xcd\xcd\xbb\x00\x01\x08\x7f\xff\xfe\r\n",
                   20) +
           "\xba Tiny   \xba\x1b[0m\r\n\x1b[1;37m\xb3Today Caller\xb3\n"
           "\x1b[1;37m\xb3" "Early Bird  \xb3\ntail \xdb",
       ""},
      {{"--template=LONG.TPL", "NODE1.LOG"},
       "/T:LONG.TPL NODE1.LOG",
       0,
       Repeat('x', 8181) + "     3\r\n",
       ""},
      // The example templates: the same bytes from both builds.
      {{"--template=LASTCALL.TPL", "--title=Lonely Board", "NODE1.LOG",
        "NODE2.LOG"},
       "/T:LASTCALL.TPL /N:\"Lonely Board\" NODE1.LOG NODE2.LOG",
       0,
       "",
       ""},
      {{"--template=LASTANSI.TPL", "--title=Lonely Board", "NODE1.LOG",
        "NODE2.LOG"},
       "/T:LASTANSI.TPL /N:\"Lonely Board\" NODE1.LOG NODE2.LOG",
       0,
       "",
       ""},
      // The built-in layouts with the board's name and the time.
      {{"--title=Lonely Board", "--last=2", "NODE1.LOG", "NODE2.LOG"},
       "/N:\"Lonely Board\" /L:2 NODE1.LOG NODE2.LOG",
       0,
       "Lonely Board, {UPDATED}\r\nLast callers\r\n"
       "   Call Node  Name                       Date      On     Off     "
       "Min  Note\r\n"
       "------- ----  -------------------------  --------  -----  -----  "
       "----  ----\r\n"
       "      5    1  Today Caller               {TODAY}  00:01  00:02     "
       "1  A 14\r\n"
       "      4    1  Early Bird                 15/06/95  00:12  --:--     "
       "-  B  L\r\n"
       "5 calls in the logs, 1 today\r\n",
       ""},
      {{"--title=Lonely Board", "--last=3", "--stats", "--format=ansi",
        "NODE1.LOG", "NODE2.LOG"},
       "/N:\"Lonely Board\" /L:3 /S /A NODE1.LOG NODE2.LOG",
       0,
       "",
       ""},
      // Refusals: nothing is written.
      {{"--template=NOEND.TPL", "--output=OUT.TXT"}, "/T:NOEND.TPL /O:OUT.TXT",
       3, "", "NOEND.TPL line 2: the section has no @END@"},
      {{"--template=NESTED.TPL", "--output=OUT.TXT"},
       "/T:NESTED.TPL /O:OUT.TXT", 3, "",
       "NESTED.TPL line 2: a section inside the section of line 1"},
      {{"--template=STRAY.TPL", "--output=OUT.TXT"}, "/T:STRAY.TPL /O:OUT.TXT",
       3, "", "STRAY.TPL line 2: @END@ without its @ROWS@ or @TOP@"},
      {{"--template=BIG.TPL", "--output=OUT.TXT"}, "/T:BIG.TPL /O:OUT.TXT", 3,
       "", "BIG.TPL: more than 8192 bytes"},
      {{"--template=NONE.TPL", "--output=OUT.TXT"}, "/T:NONE.TPL /O:OUT.TXT",
       3, "", "cannot open NONE.TPL (DOS error 2)"},
      {{"--template=EVERY.TPL", "--output=every.tpl", "NODE1.LOG"},
       "/T:EVERY.TPL /O:every.tpl NODE1.LOG", 4, "",
       "will not write every.tpl: it is the template EVERY.TPL"},
      {{"--template=EVERY.TPL", "--stats", "--output=OUT.TXT"},
       "/T:EVERY.TPL /S /O:OUT.TXT", 2, "", "a layout of its own"},
      {{"--title=" + Repeat('n', 51), "--output=OUT.TXT"},
       "/N:" + Repeat('n', 51) + " /O:OUT.TXT", 2, "",
       "is at most 50 characters"},
  };
  return runs;
}

DosCase TemplateCase() {
  DosCase c{"TemplateCases",
            BoardThen([](BoardSpec& spec) { spec.DayFirstDates = 1; },
                      WriteTemplateFiles)};
  c.programs.clear();
  for (const TemplateRun& run : TemplateRuns()) {
    c.programs.push_back("stamp-report");
    c.arguments.push_back({run.words, run.tail});
  }
  return c;
}

std::string Filled(std::string text, const std::string& updated) {
  const std::pair<std::string, std::string> fields[] = {
      {"{UPDATED}", updated},
      {"{TODAY}", LocalClock("%d/%m/%y")},
      {"{DATE}", updated.substr(0, 8)},
      {"{DAY}", LocalClock("%d/%m")},
  };
  for (const auto& [field, value] : fields) {
    for (size_t at; (at = text.find(field)) != std::string::npos;) {
      text.replace(at, field.size(), value);
    }
  }
  return text;
}

class DosReportTest : public DosProgramsTest {};

// The template cases on the host, each against its expected bytes; the
// runs are made again when the minute turns over during them.
TEST_F(DosReportTest, TheTemplateCasesOnTheHost) {
  const DosCase c = TemplateCase();
  const std::vector<TemplateRun>& table = TemplateRuns();
  for (int attempt = 1; attempt <= 3; ++attempt) {
    test_support::TempDir root;
    ASSERT_TRUE(c.make(root.path()));
    const std::string updated = LocalClock("%d/%m/%y %H:%M");
    const dos_comparison::Runs runs = dos_comparison::RunOnHost(c, root.path());
    if (LocalClock("%d/%m/%y %H:%M") != updated && attempt < 3) continue;
    ASSERT_EQ(runs.programs.size(), table.size());
    for (size_t i = 0; i < table.size(); ++i) {
      const TemplateRun& want = table[i];
      const test_support::Outcome& run = runs.programs[i];
      EXPECT_EQ(run.exit_code, want.exit_code) << want.tail << run.errors;
      if (!want.output.empty()) {
        EXPECT_EQ(run.output, Filled(want.output, updated)) << want.tail;
      }
      EXPECT_NE(run.errors.find(want.error_part), std::string::npos)
          << want.tail << ": " << run.errors;
      if (want.error_part.empty()) {
        EXPECT_EQ(run.errors, "") << want.tail;
      }
    }
    // Each unknown code is named once, with its line.
    const std::string& errors = runs.programs[2].errors;
    for (const char* code : {"@FOO@", "@NODE@", "@NAME:0@", "@NAME:256@",
                             "line 3: unknown code @RANK@",
                             "line 6: unknown code @DATE@",
                             "line 8: unknown code @BAR@"}) {
      const size_t first = errors.find(code);
      EXPECT_NE(first, std::string::npos) << code << "\n" << errors;
      EXPECT_EQ(errors.find(code, first + 1), std::string::npos) << code;
    }
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 7) << errors;
    // The example templates, filled in.
    EXPECT_EQ(runs.programs[7].output.rfind(
                  "Lonely Board: the last callers, updated " + updated +
                      "\r\n",
                  0),
              0u)
        << runs.programs[7].output;
    EXPECT_NE(runs.programs[8].output.find(
                  "\xba\x1b[0;37m     5     1  \x1b[1;33mToday Caller    "),
              std::string::npos)
        << runs.programs[8].output;
    // The ANSI screen with the board's name in its frame's top.
    const std::string& ansi = runs.programs[10].output;
    EXPECT_NE(ansi.find("\xcd \x1b[0;1;37mLonely Board, " + updated +
                        "\x1b[0;1;34m \xcd"),
              std::string::npos);
    EXPECT_NE(ansi.find("Call statistics: 5 calls (1 today), 13/06/95 to "),
              std::string::npos);
    // Refused runs wrote nothing and left the template as it was.
    EXPECT_FALSE(test_support::FileExists(root.File("OUT.TXT")));
    EXPECT_EQ(
        test_support::ReadText(root.File("EVERY.TPL")).rfind("@BOARD@", 0),
        0u);
    return;
  }
}

TEST_F(DosReportTest, TheTemplateCasesMatchTheHostBuildInDosBox) {
  ASSERT_TRUE(test_support::FileExists(dos_comparison::DosDir() +
                                       "/STAMPREP.EXE"));
  Compare(TemplateCase(), dosbox_session::Emulator::kDosBox);
}

// The case's runs on the host do what they are for, so that the DOS
// program is held against reports rather than against refusals.
TEST_F(DosReportTest, TheHostRunsGiveReportsAndRefusals) {
  test_support::TempDir root;
  ASSERT_TRUE(kReportCase.make(root.path()));
  const dos_comparison::Runs runs =
      dos_comparison::RunOnHost(kReportCase, root.path());
  const int codes[] = {0, 0, 0, 0, 0, 0, 2, 3, 2, 4, 4};
  ASSERT_EQ(runs.programs.size(), std::size(codes));
  for (size_t i = 0; i < runs.programs.size(); ++i) {
    EXPECT_EQ(runs.programs[i].exit_code, codes[i]) << i;
    const bool to_console = i != 3 && i != 4 && codes[i] == 0;
    EXPECT_EQ(runs.programs[i].output.empty(), !to_console) << i;
  }
  // CONFIG.SL2 says day first: 14 June is 14/06/95.
  EXPECT_NE(runs.programs[0].output.find(" 14/06/95  23:50  00:10    20  "),
            std::string::npos);
  EXPECT_TRUE(test_support::FileExists(root.File("LAST.ANS")));
  EXPECT_TRUE(test_support::FileExists(root.File("STATS.TXT")));
  EXPECT_FALSE(test_support::FileExists(root.File("BAD.TXT")));
  // The refused outputs left the logs as they were.
  for (const char* log : {"NODE1.LOG", "NODE2.LOG"}) {
    EXPECT_EQ(test_support::ReadText(root.File(log)).rfind("A 95", 0), 0u)
        << log;
  }
}

TEST_F(DosReportTest, MatchesTheHostBuildInDosBox) {
  ASSERT_TRUE(test_support::FileExists(dos_comparison::DosDir() +
                                       "/STAMPREP.EXE"));
  Compare(kReportCase, dosbox_session::Emulator::kDosBox);
}

// A DOS device is written in place, as the host writes a character
// device: NUL and CON take the report, and no file is made or left in
// the directory. (The host has no such names: on the host
// they are plain files, so this runs in DOSBox alone.)
TEST_F(DosReportTest, ADeviceIsWrittenInPlaceInDosBox) {
  ASSERT_TRUE(test_support::FileExists(dos_comparison::DosDir() +
                                       "/STAMPREP.EXE"));
  const DosCase devices{
      "ReportToDevices",
      BoardThen([](BoardSpec&) {}, WriteLogs),
      {"stamp-report", "stamp-report"},
      {},
      "",
      "",
      false,
      {{{}, "/M /O:NUL NODE1.LOG"}, {{}, "/M /O:CON NODE1.LOG"}}};
  test_support::TempDir root;
  ASSERT_TRUE(devices.make(root.path()));
  const file_tree::Tree before = file_tree::Read(root.path());
  dos_comparison::Runs runs;
  std::string error;
  ASSERT_TRUE(dos_comparison::RunInEmulator(
      devices, root.path(), dosbox_session::Emulator::kDosBox, &runs,
      &error))
      << error;
  ASSERT_EQ(runs.programs.size(), 2u);
  for (const test_support::Outcome& run : runs.programs) {
    EXPECT_EQ(run.exit_code, 0) << run.output;
  }
  // The console of a run is its redirected standard output, which a
  // write to CON (the screen itself) does not reach.
  for (const test_support::Outcome& run : runs.programs) {
    EXPECT_EQ(run.output.find("Last callers"), std::string::npos);
  }
  EXPECT_EQ(runs.tree, before);
}

}  // namespace
