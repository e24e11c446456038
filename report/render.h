// The two forms of a report's lines: plain text (each line as it is,
// with CR LF) and an ANSI screen in code page 437 (a double frame, the
// lines in colour, rules and bars drawn with line and block characters).
#ifndef REPORT_RENDER_H_
#define REPORT_RENDER_H_

#include <cstddef>
#include <string_view>

#include "report/report.h"

namespace report {

// kHtml is the web page of html.h, written whole by WriteWebPage; the
// Renderer takes the line forms only.
enum class Form : unsigned char { kText, kAnsi, kHtml };

// Receives the bytes of the report.
using ByteSink = void (*)(void* context, std::string_view bytes);

struct Renderer {
  Form Format = Form::kText;
  ByteSink Sink = nullptr;
  void* Context = nullptr;
  bool AnyScreen = false;
  bool FrameTopDue = false;  // the ANSI frame's top waits for its text
};

// Width of an ANSI screen's lines, frame included; the text form's lines
// are at most kLineChars.
constexpr size_t kAnsiWidth = kLineChars + 4;

// Starts a screen: a blank line between two in the text form; the ANSI
// form clears the screen, and its frame's top comes with the first line
// (a kBoard line is drawn in it).
void BeginScreen(Renderer* renderer);
// The LineSink for a Renderer (its context).
void RenderLine(void* renderer, LineStyle style, std::string_view text);
// Ends a screen: the ANSI form draws the frame's bottom.
void EndScreen(Renderer* renderer);

}  // namespace report

#endif  // REPORT_RENDER_H_
