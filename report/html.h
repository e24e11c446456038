// The report as one web page: HTML5 in UTF-8 (the log's code page 437
// translated), its style inline, no script and nothing fetched, so that
// the file alone is the page. The newest callers and the statistics are
// tables with headers; the calls per day and per hour are also drawn as
// inline SVG bars, each picture with its title and a text equivalent.
// Everything that comes from a log is written as text, never as markup.
#ifndef REPORT_HTML_H_
#define REPORT_HTML_H_

#include "report/render.h"

namespace report {

// Writes the whole page to sink: the newest callers, the statistics, or
// both, from the report's state.
void WriteWebPage(bool callers, bool statistics, ByteSink sink,
                  void* context);

// Writes the bytes of a name or a note as the page's text: markup
// characters as references, control characters as '?', code page 437 as
// UTF-8.
void WriteHtmlText(const char* bytes, size_t length, ByteSink sink,
                   void* context);

}  // namespace report

#endif  // REPORT_HTML_H_
