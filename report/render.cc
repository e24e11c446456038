// The text and ANSI forms of the report's lines.
#include "report/render.h"

namespace report {

namespace {

// These are single code page 437 bytes, one per screen column, so the width arithmetic below can
// count bytes as columns.
constexpr char kDoubleTopLeft = '\xC9';
constexpr char kDoubleTopRight = '\xBB';
constexpr char kDoubleBottomLeft = '\xC8';
constexpr char kDoubleBottomRight = '\xBC';
constexpr char kDoubleHorizontal = '\xCD';
constexpr char kDoubleVertical = '\xBA';
constexpr char kSingleHorizontal = '\xC4';
constexpr char kFullBlock = '\xDB';

constexpr std::string_view kLineEnd = "\r\n";
// The leading 0 resets earlier attributes, so nothing from a line's own colour carries over into
// the frame.
constexpr std::string_view kFrameColour = "\x1b[0;1;34m";

void Put(Renderer* r, std::string_view bytes) { r->Sink(r->Context, bytes); }

// A count above kAnsiWidth is cut to the size of the block, which goes to the sink in one call.
void PutRepeated(Renderer* r, char c, size_t count) {
  char block[kAnsiWidth];
  for (size_t i = 0; i < count && i < kAnsiWidth; ++i) block[i] = c;
  Put(r, std::string_view(block, count < kAnsiWidth ? count : kAnsiWidth));
}

// The SGR colour of each kind of line.
std::string_view Colour(LineStyle style) {
  switch (style) {
    case LineStyle::kTitle:
      return "\x1b[0;1;33m";  // yellow
    case LineStyle::kHeading:
      return "\x1b[0;1;36m";  // light cyan
    case LineStyle::kRule:
      return "\x1b[0;34m";  // blue
    case LineStyle::kRow:
      return "\x1b[0;37m";  // light grey
    case LineStyle::kBars:
      return "\x1b[0;1;32m";  // light green
    case LineStyle::kLabels:
      return "\x1b[0;36m";  // cyan
    case LineStyle::kFooter:
      return "\x1b[0;33m";  // brown
  }
  // Reached only by a value outside the enumerators; it falls back to the terminal's default
  // colours.
  return "\x1b[0m";
}

// One frame line: the corners around the double line.
void PutFrame(Renderer* r, char left, char right) {
  Put(r, kFrameColour);
  Put(r, std::string_view(&left, 1));
  // The two corners take the other columns, leaving kLineChars + 2: the text and the blank on
  // either side of it in RenderLine.
  PutRepeated(r, kDoubleHorizontal, kAnsiWidth - 2);
  Put(r, std::string_view(&right, 1));
}

}  // namespace

void BeginScreen(Renderer* r) {
  if (r->Format == Form::kText) {
    // Only the second and later screens get the blank line, so the text does not open with one.
    if (r->AnyScreen) Put(r, kLineEnd);
  } else {
    Put(r, "\x1b[0m\x1b[2J\x1b[H");
    PutFrame(r, kDoubleTopLeft, kDoubleTopRight);
    Put(r, kLineEnd);
  }
  r->AnyScreen = true;
}

void RenderLine(void* context, LineStyle style, std::string_view text) {
  Renderer* r = static_cast<Renderer*>(context);
  if (text.size() > kLineChars) text = std::string_view(text.data(), kLineChars);
  if (r->Format == Form::kText) {
    Put(r, text);
    Put(r, kLineEnd);
    return;
  }
  Put(r, kFrameColour);
  Put(r, std::string_view(&kDoubleVertical, 1));
  Put(r, Colour(style));
  Put(r, " ");
  char line[kLineChars];
  // Short text is padded with blanks to keep the right border in its column. Substitution depends
  // on the style: the hyphens of a date such as 06-14-95 in a kRow line stay as they are.
  for (size_t i = 0; i < kLineChars; ++i) {
    char c = i < text.size() ? text[i] : ' ';
    if (style == LineStyle::kRule && c == '-') c = kSingleHorizontal;
    if (style == LineStyle::kBars && c == '#') c = kFullBlock;
    line[i] = c;
  }
  Put(r, std::string_view(line, kLineChars));
  Put(r, " ");
  Put(r, kFrameColour);
  Put(r, std::string_view(&kDoubleVertical, 1));
  Put(r, kLineEnd);
}

void EndScreen(Renderer* r) {
  if (r->Format == Form::kAnsi) {
    PutFrame(r, kDoubleBottomLeft, kDoubleBottomRight);
    // Resets before the line end so that the frame's colour does not carry on into whatever is
    // shown next.
    Put(r, "\x1b[0m");
    Put(r, kLineEnd);
  }
}

}  // namespace report
