// stamp-report on a log made of the fuzzer's bytes, run in this process
// through the fake host. Input: one byte of settings (bit 0 the ANSI
// screen, bit 1 the statistics, bit 2 day-first dates, the rest the
// number of callers), then the log. Every run must end with 0 and keep
// the forms' rules: CR LF after every line, no line wider than its form
// allows, an ANSI screen of at most 23 lines, and one diagnostic for each
// odd line that the report counts. The same log and choices also make
// the web page, which must be UTF-8 with no control character but the
// line feed, one whole document, and hold every name and note as text:
// no markup inside a cell that a log fills.
#include <cstddef>
#include <cstdint>
#include <regex>
#include <string>
#include <vector>

#include "testing/fixtures/fuzz_board.h"
#include "testing/doubles/fake_host.h"
#include "testing/runners/run_check.h"
#include "stampreport/stampreport.h"

namespace {

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find("\r\n", start)) != std::string::npos;
       start = end + 2) {
    lines.push_back(text.substr(start, end - start));
  }
  test_support::Require(start == text.size() ? "" : "text after the last CR LF",
                        "report");
  return lines;
}

// An ANSI line without its escape sequences: what a screen shows.
std::string WithoutEscapes(const std::string& line) {
  std::string text;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '\x1b') {
      while (i < line.size() && line[i] != 'm' && line[i] != 'J' &&
             line[i] != 'H') {
        ++i;
      }
      continue;
    }
    text += line[i];
  }
  return text;
}

size_t VisibleWidth(const std::string& line) {
  return WithoutEscapes(line).size();
}

// The text inside an ANSI line's frame, without the blanks that fill it.
std::string FramedText(const std::string& line) {
  std::string text = WithoutEscapes(line);
  if (text.size() < 4) return "";
  text = text.substr(2, text.size() - 4);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

size_t CountOf(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos;
       at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

// Whether the bytes are UTF-8: every sequence whole and shortest.
bool IsUtf8(const std::string& text) {
  for (size_t i = 0; i < text.size();) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    const size_t length = lead < 0x80 ? 1 : lead >= 0xC2 && lead < 0xE0 ? 2
                          : lead >= 0xE0 && lead < 0xF0              ? 3
                                                                      : 0;
    if (length == 0 || i + length > text.size()) return false;
    for (size_t k = 1; k < length; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) {
        return false;
      }
    }
    i += length;
  }
  return true;
}

void CheckWebPage(const std::vector<std::string>& words) {
  std::vector<std::string> page_words = words;
  page_words.push_back("--format=html");
  test_support::FakeHost host;
  host.SetArguments(page_words);
  const int code = host.RunUntilExit([] { stampreport::RunStampReport(); });
  test_support::Require(
      code == 0 ? "" : "page: exit code " + std::to_string(code), "report");
  const std::string& page = host.Console();
  test_support::Require(IsUtf8(page) ? "" : "a page that is not UTF-8",
                        "report");
  for (char c : page) {
    const unsigned char byte = static_cast<unsigned char>(c);
    test_support::Require((byte < 0x20 && c != '\n') || byte == 0x7F
                           ? "a control character in the page"
                           : "",
                       "report");
  }
  const std::string start = "<!DOCTYPE html>\n";
  const std::string end = "</body>\n</html>\n";
  test_support::Require(page.rfind(start, 0) == 0 &&
                             page.size() > end.size() &&
                             page.substr(page.size() - end.size()) == end
                         ? ""
                         : "not one whole page",
                     "report");
  // The cells that a log fills: the names, and the note that ends each
  // of the newest calls' rows (its three bytes cannot spell a tag).
  std::vector<std::string> cells;
  const std::string name = "<td class=\"name\">";
  for (size_t at = page.find(name); at != std::string::npos;
       at = page.find(name, at + 1)) {
    const size_t from = at + name.size();
    cells.push_back(page.substr(from, page.find("</td>", from) - from));
  }
  const size_t section = page.find("<section aria-labelledby=\"callers\">");
  const size_t section_end = page.find("</section>", section);
  for (size_t at = page.find("</td></tr>", section);
       section != std::string::npos && at < section_end;
       at = page.find("</td></tr>", at + 1)) {
    const size_t from = page.rfind("<td>", at) + 4;
    cells.push_back(page.substr(from, at - from));
  }
  for (const std::string& cell : cells) {
    test_support::Require(cell.find_first_of("<>\"") == std::string::npos
                           ? ""
                           : "markup in a cell: " + cell,
                       "report");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool ansi = (data[0] & 1) != 0;
  const bool stats = (data[0] & 2) != 0;
  const bool day_first = (data[0] & 4) != 0;
  const int last = 1 + (data[0] >> 3) % (ansi ? 17 : 31);
  test_support::InScratchDirectory scratch;
  test_support::ReplaceFiles(
      test_support::ScratchDirectory(),
      {{"activity.log",
        std::string(reinterpret_cast<const char*>(data + 1), size - 1)}});
  std::vector<std::string> words = {"--last=" + std::to_string(last),
                                    day_first ? "--day-first"
                                              : "--month-first"};
  if (ansi) words.push_back("--format=ansi");
  if (stats) words.push_back("--stats");
  test_support::FakeHost host;
  host.SetArguments(words);
  const int code = host.RunUntilExit([] { stampreport::RunStampReport(); });
  test_support::Require(code == 0 ? "" : "exit code " + std::to_string(code),
                        "report");

  const std::vector<std::string> lines = Lines(host.Console());
  size_t screen_lines = 0;
  for (const std::string& line : lines) {
    if (ansi) {
      if (line.find("\x1b[2J") != std::string::npos) screen_lines = 0;
      ++screen_lines;
      test_support::Require(screen_lines <= 23 ? "" : "a screen over 23 lines",
                            "report");
      test_support::Require(VisibleWidth(line) == 79 ? "" : "an ANSI line not "
                                                         "79 wide: " + line,
                         "report");
    } else {
      test_support::Require(line.size() <= 75 ? "" : "a line over 75: " + line,
                            "report");
    }
  }
  // The skipped lines that the report counts are the ones it named, and
  // past the first few of a log, the ones it counted at the log's end
  // ("<log>: <n> more odd lines skipped").
  size_t told = CountOf(host.Errors(), ", skipped\r\n");
  const std::string errors = host.Errors();
  const std::regex untold(": (\\d+) more odd lines skipped\r\n");
  for (std::sregex_iterator it(errors.begin(), errors.end(), untold), end;
       it != end; ++it) {
    told += std::stoul((*it)[1].str());
  }
  // The count is in the footer "[<n> calls in the logs; ]<n> odd line(s)
  // skipped" (maybe with more after "; "); a row begins with its number
  // or a caller's name and ends with a number, so it never has that
  // shape.
  const std::regex footer(
      "^(?:\\d+ calls? in the logs(?:, \\d+ today)?; )?"
      "(\\d+) odd lines? skipped(; .*)?$");
  size_t counted = 0;
  for (const std::string& line : lines) {
    std::smatch match;
    const std::string text = ansi ? FramedText(line) : line;
    if (std::regex_match(text, match, footer)) {
      counted = std::stoul(match[1].str());
      break;
    }
  }
  test_support::Require(told == counted ? "" : "told " + std::to_string(told) +
                                                " odd lines, counted " +
                                                std::to_string(counted),
                     "report");
  CheckWebPage(words);
  return 0;
}
