// Both conventions fill the same Options; neither writes anything.
#include "stampreport/options.h"

#include "platform/host.h"

namespace stampreport {

namespace {

// The word from `from` on (string_view's substr would need exceptions).
std::string_view Tail(std::string_view word, size_t from) {
  // A start at or past the end gives an empty view, which is how TakeOutput comes to see a bare
  // "/O:" as a missing name.
  return from < word.size()
             ? std::string_view(word.data() + from, word.size() - from)
             : std::string_view();
}

bool StartsWith(std::string_view word, std::string_view prefix) {
  // The size is compared first, so the prefix view cannot reach past the word's end.
  return word.size() >= prefix.size() &&
         std::string_view(word.data(), prefix.size()) == prefix;
}

// 1 to kMaxLast, digits only.
bool ParseCount(std::string_view digits, uint8_t* count) {
  // Two digits at most keep the sum below 100, so it cannot overflow. The length counts, not the
  // value: "07" passes and "007" does not.
  if (digits.empty() || digits.size() > 2) return false;
  uint32_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<uint32_t>(c - '0');
  }
  // The count is stored after this test, so a refused word leaves the caller's value as it was.
  if (value < 1 || value > report::kMaxLast) return false;
  *count = static_cast<uint8_t>(value);
  return true;
}

// Returns false in every case, so that a caller can build the message and refuse the word in one
// return statement.
bool Fail(ErrorLine* error, std::string_view what, std::string_view word,
          std::string_view hint) {
  *error = what;
  error->Append(word);
  error->Append(hint);
  return false;
}

bool AddLog(std::string_view word, Options* options, ErrorLine* error) {
  // Checked before the store below, because LogCount is the index of the next free place in Logs.
  if (options->LogCount >= report::kMaxLogs) {
    *error = "at most 10 logs";
    return false;
  }
  if (word.size() > report::LogName::kCapacity) {
    return Fail(error, "name too long: ", word, "");
  }
  options->Logs[options->LogCount++] = word;
  return true;
}

// The name is the value alone, the word is the option as typed and serves the message. A repeated
// option replaces the earlier name.
bool TakeOutput(std::string_view name, Options* options, ErrorLine* error,
                std::string_view word) {
  if (name.empty() || name.size() > report::LogName::kCapacity) {
    return Fail(error, "no usable file name in ", word, "");
  }
  options->OutputGiven = true;
  options->Output = name;
  return true;
}

bool TakeTemplate(std::string_view name, Options* options, ErrorLine* error,
                  std::string_view word) {
  if (name.empty() || name.size() > report::LogName::kCapacity) {
    return Fail(error, "no usable file name in ", word, "");
  }
  options->TemplateGiven = true;
  options->Template = name;
  return true;
}

// An empty title is accepted, unlike an empty file name. The text in what names the option in the
// message, as --title and /N: share this check.
bool TakeTitle(std::string_view title, Options* options, ErrorLine* error,
               std::string_view what) {
  if (title.size() > report::kBoardChars) {
    *error = what;
    error->Append(" is at most 50 characters");
    static_assert(report::kBoardChars == 50, "the message names the limit");
    return false;
  }
  options->Title = title;
  return true;
}

// A DOS title in quotes may hold blanks: /N:"Lonely Board" is two words
// of the command line, joined here with one blank.
bool TakeDosTitle(std::string_view word, Options* options, ErrorLine* error) {
  constexpr std::string_view kWhat = "/N: (the board's name)";
  // TitleOpen carries the state from word to word. For /N:"Lonely, Old, Board" the title grows
  // from "Lonely" to "Lonely Old" to "Lonely Old Board", and the last word closes it.
  const bool open = options->TitleOpen;
  if (!open && (word.empty() || word[0] != '"')) {
    return TakeTitle(word, options, error, kWhat);
  }
  // The opening quote goes first, so that it is not taken for the closing one: /N:" stays open,
  // while /N:"" closes at once with an empty title.
  if (!open) word = Tail(word, 1);
  const bool closed = !word.empty() && word[word.size() - 1] == '"';
  if (closed) word = std::string_view(word.data(), word.size() - 1);
  // One character more than the limit, so that a title that is too long shows in the size: 30
  // characters, the blank and 20 more make 51.
  platform::Text<report::kBoardChars + 1> title;
  if (open) {
    title = options->Title;
    title.Append(' ');
  }
  title.Append(word);
  options->TitleOpen = !closed;
  if (title.size() > report::kBoardChars) {
    // Called for its message; at this size TakeTitle refuses.
    return TakeTitle(title.view(), options, error, kWhat);
  }
  options->Title = title;
  return true;
}

}  // namespace

// The long options that take a value, as "--NAME=VALUE" or as "--NAME"
// and the value in the next word.
const char* const kValued[] = {"--last",     "--format", "--output",
                               "--charset",  "--template", "--title"};

bool TakeGnuWord(std::string_view word, Options* options, ErrorLine* error) {
  constexpr std::string_view kHint = "' (try --help)";
  // Comes before every other test, so the word is a value even when it looks like an option:
  // "--output" and then "--stats" name a file "--stats".
  if (options->Awaiting != nullptr) {
    platform::Text<140> joined(options->Awaiting);
    joined.Append('=');
    joined.Append(word);
    // Must be cleared before the call below, which would otherwise join the word again without
    // end.
    options->Awaiting = nullptr;
    // A full buffer already counts as too long, so the joined word may have at most 139
    // characters.
    if (joined.size() >= joined.kCapacity) {
      return Fail(error, "no usable value in '", joined.view(), kHint);
    }
    // Goes one level deep: the joined word contains '=', so it equals none of the names in
    // kValued.
    return TakeGnuWord(joined.view(), options, error);
  }
  for (const char* valued : kValued) {
    if (word == valued && !options->OptionsEnded) {
      // Points into kValued, whose strings last for the whole program, not into the word, which
      // may be gone by the next call.
      options->Awaiting = valued;
      return true;
    }
  }
  // A single "-" is a log name, and so is every word after "--", a second "--" included.
  if (options->OptionsEnded || word.empty() || word[0] != '-' ||
      word == "-") {
    return AddLog(word, options, error);
  }
  if (word == "--") {
    options->OptionsEnded = true;
  } else if (word == "--help") {
    options->Help = true;
  } else if (word == "--version") {
    options->Version = true;
  } else if (word == "--stats") {
    options->Stats = true;
  } else if (word == "--day-first") {
    options->Dates = DateChoice::kDayFirst;
  } else if (word == "--month-first") {
    options->Dates = DateChoice::kMonthFirst;
  } else if (StartsWith(word, "--last=")) {
    // The offsets given to Tail are the prefix lengths: 7 for "--last=", 9 for "--output=", 11 for
    // "--template=" and 8 for "--title=".
    if (!ParseCount(Tail(word, 7), &options->Last)) {
      return Fail(error, "--last needs a number from 1 to 99: '", word,
                  kHint);
    }
    options->LastGiven = true;
  } else if (word == "--format=text") {
    options->Format = report::Form::kText;
  } else if (word == "--format=ansi") {
    options->Format = report::Form::kAnsi;
  } else if (word == "--format=html") {
    options->Format = report::Form::kHtml;
  } else if (StartsWith(word, "--format=")) {
    // Has to stay below the exact values, which it would otherwise refuse too; the same holds for
    // --charset.
    return Fail(error, "--format is text, ansi or html: '", word, kHint);
  } else if (word == "--charset=auto") {
    options->Characters = Charset::kAuto;
  } else if (word == "--charset=cp437") {
    options->Characters = Charset::kCp437;
  } else if (word == "--charset=utf-8") {
    options->Characters = Charset::kUtf8;
  } else if (StartsWith(word, "--charset=")) {
    return Fail(error, "--charset is auto, cp437 or utf-8: '", word, kHint);
  } else if (StartsWith(word, "--output=")) {
    return TakeOutput(Tail(word, 9), options, error, word);
  } else if (StartsWith(word, "--template=")) {
    return TakeTemplate(Tail(word, 11), options, error, word);
  } else if (StartsWith(word, "--title=")) {
    return TakeTitle(Tail(word, 8), options, error, "--title");
  } else {
    return Fail(error, "unknown option '", word, kHint);
  }
  return true;
}

bool TakeDosWord(std::string_view word, Options* options, ErrorLine* error) {
  constexpr std::string_view kHint = " (try /?)";
  // While a quoted title is open each word belongs to it, even one such as /S.
  if (options->TitleOpen) return TakeDosTitle(word, options, error);
  if (word.empty() || word[0] != '/') return AddLog(word, options, error);
  // A bare "/" gets the letter '\0', which matches no switch and ends in the error below.
  const char letter = word.size() >= 2 ? platform::AsciiUpper(word[1]) : '\0';
  // The exact length tells /T, the text form, from /T:file, the template, and makes /SA an unknown
  // switch.
  const bool alone = word.size() == 2;
  const bool valued = word.size() >= 3 && word[2] == ':';
  if (alone && letter == '?') {
    options->Help = true;
  } else if (alone && letter == 'S') {
    options->Stats = true;
  } else if (alone && letter == 'A') {
    options->Format = report::Form::kAnsi;
  } else if (alone && letter == 'T') {
    options->Format = report::Form::kText;
  } else if (alone && letter == 'D') {
    options->Dates = DateChoice::kDayFirst;
  } else if (alone && letter == 'M') {
    options->Dates = DateChoice::kMonthFirst;
  } else if (alone && letter == 'V') {
    options->Version = true;
  } else if (valued && letter == 'L') {
    if (!ParseCount(Tail(word, 3), &options->Last)) {
      return Fail(error, "/L: needs a number from 1 to 99: ", word, kHint);
    }
    options->LastGiven = true;
  } else if (valued && letter == 'O') {
    return TakeOutput(Tail(word, 3), options, error, word);
  } else if (valued && letter == 'T') {
    return TakeTemplate(Tail(word, 3), options, error, word);
  } else if (valued && letter == 'N') {
    return TakeDosTitle(Tail(word, 3), options, error);
  } else {
    return Fail(error, "unknown switch ", word, kHint);
  }
  return true;
}

// Runs once after the last word, because these rules depend on the final values: the order of the
// options does not matter, and an ANSI form later changed back to text does not clash with a
// template.
bool CheckOptions(const Options& options, bool dos_style, ErrorLine* error) {
  if (options.Awaiting != nullptr) {
    return Fail(error, "option '", options.Awaiting,
                "' needs a value (try --help)");
  }
  if (options.TitleOpen) {
    *error = "/N:\" has no closing quote";
    return false;
  }
  if (options.TemplateGiven &&
      (options.Stats || options.Format != report::Form::kText)) {
    *error = dos_style ? "/T:file is a layout of its own: no /S or /A with it"
                       : "--template is a layout of its own: no --stats or "
                         "--format with it";
    return false;
  }
  // Statistics alone list no callers, so the ANSI limit does not apply to them. An explicit count
  // brings the list back: with --stats and --last=18 the ANSI form is refused.
  const bool lists_callers = options.LastGiven || !options.Stats;
  if (options.Format == report::Form::kAnsi && lists_callers &&
      options.Last > kMaxAnsiLast) {
    *error = dos_style ? "/A shows at most 17 callers (/L:17)"
                       : "--format=ansi shows at most 17 callers (--last=17)";
    return false;
  }
  return true;
}

}  // namespace stampreport
