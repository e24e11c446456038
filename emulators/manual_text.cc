/*
 * Cuts examples out of documents line by line and replaces text in them. Both searches gather
 * lines while a flag says they are inside a block and judge it only where it ends: at a blank line
 * or the end of the text for an indented block, at the closing fence for a fenced one.
 */
#include "emulators/manual_text.h"

#include "testing/fixtures/test_files.h"

namespace manual_text {

std::vector<std::string> Example(const std::string& path,
                                 const std::string& first,
                                 const std::string& holding) {
  const std::string manual = test_support::ReadText(path);
  std::vector<std::string> block;
  bool inside = false;
  size_t start = 0;
  while (start < manual.size()) {
    size_t end = manual.find('\n', start);
    if (end == std::string::npos) end = manual.size();
    std::string line = manual.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t text = line.find_first_not_of(' ');
    const std::string trimmed =
        text == std::string::npos ? "" : line.substr(text);
    // Once inside, a repeat of the first line is kept as an ordinary line.
    if (!inside && text != std::string::npos && text > 0 &&
        trimmed == first) {
      inside = true;
      block.clear();
    }
    if (!inside) continue;
    if (!trimmed.empty()) {
      block.push_back(trimmed);
      // After the manual's last line no blank line can follow, so the block is judged at once.
      if (start < manual.size()) continue;
    }
    inside = false;
    if (holding.empty()) return block;
    for (const std::string& kept : block) {
      if (kept == holding) return block;
    }
  }
  return {};
}

std::vector<std::string> FencedExample(const std::string& path,
                                       const std::string& first) {
  const std::string text = test_support::ReadText(path);
  std::vector<std::string> block;
  bool inside = false;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    // Compares the line's start only, so an opening fence may carry a language name.
    if (line.rfind("```", 0) == 0) {
      if (inside && !block.empty() && block.front() == first) return block;
      inside = !inside;
      block.clear();
      continue;
    }
    if (inside) block.push_back(line);
  }
  return {};
}

std::vector<std::string> Replaced(std::vector<std::string> lines,
                                  const std::string& from,
                                  const std::string& to) {
  for (std::string& line : lines) {
    // The search goes on past the inserted text, so it ends even when `to` contains `from`: with A
    // made AA, "AB" becomes "AAB".
    for (size_t at = line.find(from); at != std::string::npos;
         at = line.find(from, at + to.size())) {
      line.replace(at, from.size(), to);
    }
  }
  return lines;
}

}  // namespace manual_text
