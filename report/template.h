// The sysop's own layout: a bulletin drawn in code page 437, with ANSI
// sequences and box characters as the sysop's editor wrote them, and
// codes such as @NAME@ where the report's facts go. Its bytes are written
// as they are but for the codes; a line holding only @ROWS@ or @TOP@
// starts a section written once for each call shown or each top caller,
// and a line holding only @END@ ends it.
//
// The template is held whole in a fixed buffer of kTemplateBytes; a
// larger one is refused. A Ctrl-Z ends it, as it ends a DOS text file
// (an ANSI editor's SAUCE record after it is not part of the screen).
#ifndef REPORT_TEMPLATE_H_
#define REPORT_TEMPLATE_H_

#include <cstdint>
#include <string_view>

#include "platform/host.h"
#include "report/render.h"

namespace report {

constexpr uint16_t kTemplateBytes = 8192;
// The widest @CODE:N@.
constexpr uint8_t kMostCodeWidth = 255;

enum class TemplateProblem : uint8_t {
  kNone,
  kCannotOpen,   // Code says why
  kCannotRead,   // Code says why
  kTooLarge,     // more than kTemplateBytes before any Ctrl-Z
  kStrayEnd,     // @END@ outside a section
  kNested,       // @ROWS@ or @TOP@ inside a section
  kNoEnd,        // a section that the template ends inside
};

struct TemplateFailure {
  TemplateProblem Problem = TemplateProblem::kNone;
  platform::IoResult Code = platform::kOk;
  uint16_t Line = 0;         // the line at fault, from 1
  uint16_t SectionLine = 0;  // kNested: the line of the section's start
};

// Told once for each different code that is not known where it stands
// (a code of a call's row outside @ROWS@, say); `code` is its text,
// '@' to '@', of letters, digits and one ':' only.
using UnknownCode = void (*)(void* context, std::string_view code,
                             uint16_t line);

// Reads the template from the named file, opened as the logs are (read
// only, deny none; on the host only a regular file opens), then checks
// its sections and tells its unknown codes. False, with *failure, when
// it cannot be read or used.
bool LoadTemplate(const char* dos_name, TemplateFailure* failure,
                  UnknownCode unknown, void* context);
// The same for bytes already read (at most kTemplateBytes are taken).
bool UseTemplate(std::string_view bytes, TemplateFailure* failure,
                 UnknownCode unknown, void* context);

// Writes the template loaded last, filled in from the report.
void WriteTemplate(ByteSink sink, void* context);

}  // namespace report

#endif  // REPORT_TEMPLATE_H_
