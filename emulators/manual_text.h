// The examples of a plain-text manual: its indented blocks of lines, each
// ended by a blank line, as a sysop would copy them; and those of a
// Markdown guide, its fenced blocks.
#ifndef EMULATORS_MANUAL_TEXT_H_
#define EMULATORS_MANUAL_TEXT_H_

#include <string>
#include <vector>

namespace manual_text {

// The lines, without their indent, of the first indented block of the
// manual at `path` whose first line is `first` and, unless `holding` is
// empty, that has a line `holding`; empty when there is none.
std::vector<std::string> Example(const std::string& path,
                                 const std::string& first,
                                 const std::string& holding = "");

// The lines of the first fenced block (```) of the Markdown document at
// `path` whose first line is `first`; empty when there is none.
std::vector<std::string> FencedExample(const std::string& path,
                                       const std::string& first);

// Every `from` in the lines made `to`: the manual's "the same with
// NODE2 in place of NODE1".
std::vector<std::string> Replaced(std::vector<std::string> lines,
                                  const std::string& from,
                                  const std::string& to);

}  // namespace manual_text

#endif  // EMULATORS_MANUAL_TEXT_H_
