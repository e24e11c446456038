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
    case LineStyle::kBoard:
      return "\x1b[0;1;37m";  // white
    case LineStyle::kTitle:
      return "\x1b[0;1;33m";  // yellow
    case LineStyle::kHeading:
      return "\x1b[0;1;36m";  // light cyan
    case LineStyle::kRule:
      return "\x1b[0;1;34m";  // light blue, as the frame
    case LineStyle::kRow:
      return "\x1b[0;37m";  // light grey
    case LineStyle::kBars:
      return "\x1b[0;1;32m";  // light green
    case LineStyle::kLabels:
      return "\x1b[0;36m";  // cyan
    case LineStyle::kFooter:
      return "\x1b[0;33m";  // brown
  }
  return "\x1b[0m";
}

// One frame line: the corners around the double line, with the text
// (the board's name and the time) in its middle when there is one.
void PutFrame(Renderer* r, char left, char right,
              std::string_view text = std::string_view()) {
  constexpr size_t kInner = kAnsiWidth - 2;
  if (text.size() > kInner - 4) {
    text = std::string_view(text.data(), kInner - 4);
  }
  const size_t middle = text.empty() ? 0 : text.size() + 2;
  const size_t before = (kInner - middle) / 2;
  Put(r, kFrameColour);
  Put(r, std::string_view(&left, 1));
  PutRepeated(r, kDoubleHorizontal, before);
  if (!text.empty()) {
    Put(r, " ");
    Put(r, Colour(LineStyle::kBoard));
    Put(r, text);
    Put(r, kFrameColour);
    Put(r, " ");
  }
  PutRepeated(r, kDoubleHorizontal, kInner - middle - before);
  Put(r, std::string_view(&right, 1));
}

// The ANSI form's top of the frame, when no line has drawn it yet.
void PutFrameTop(Renderer* r, std::string_view text) {
  PutFrame(r, kDoubleTopLeft, kDoubleTopRight, text);
  Put(r, kLineEnd);
  r->FrameTopDue = false;
}

}  // namespace

void BeginScreen(Renderer* r) {
  if (r->Format == Form::kText) {
    if (r->AnyScreen) Put(r, kLineEnd);
  } else {
    Put(r, "\x1b[0m\x1b[2J\x1b[H");
    r->FrameTopDue = true;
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
  if (style == LineStyle::kBoard && r->FrameTopDue) {
    PutFrameTop(r, text);
    return;
  }
  if (r->FrameTopDue) PutFrameTop(r, std::string_view());
  Put(r, kFrameColour);
  Put(r, std::string_view(&kDoubleVertical, 1));
  Put(r, Colour(style));
  Put(r, " ");
  char line[kLineChars];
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
    if (r->FrameTopDue) PutFrameTop(r, std::string_view());
    PutFrame(r, kDoubleBottomLeft, kDoubleBottomRight);
    Put(r, "\x1b[0m");
    Put(r, kLineEnd);
  }
}

}  // namespace report
