// Code page 437 as UTF-8: the board's bytes shown on a Linux terminal
// or a web page. Bytes below 80h are ASCII and pass unchanged, so the
// text's own escape sequences and line ends keep their meaning; each byte
// from 80h up becomes the character it shows on a DOS screen (letters,
// the frame's lines, blocks), never a C1 control.
#ifndef REPORT_CP437_H_
#define REPORT_CP437_H_

#include <cstddef>
#include <string_view>

namespace report {

// The UTF-8 form of one code page 437 byte: the byte itself below 80h,
// else two or three bytes.
std::string_view Cp437Utf8(unsigned char byte);

// The longest UTF-8 form of one byte.
constexpr size_t kMaxUtf8PerByte = 3;

// Calls sink(context, piece) with the UTF-8 form of bytes, in pieces of at
// most a small fixed buffer; nothing is allocated.
using Utf8Sink = void (*)(void* context, std::string_view piece);
void TranslateCp437(std::string_view bytes, Utf8Sink sink, void* context);

}  // namespace report

#endif  // REPORT_CP437_H_
