// The DOS run time's formatting (see text_format.h).
#include "platform/dos/text_format.h"

#include <cstdint>

#include "platform/text.h"

namespace platform {
namespace dos {
namespace {

// Collects output, counting what does not fit.
class Output {
 public:
  Output(char* buffer, size_t size) : buffer_(buffer), size_(size) {}

  // Room for the closing zero is kept by comparing length_ + 1 with size_; size_ - 1 would wrap
  // round when size_ is 0. length_ grows even when the character is dropped.
  void Put(char c) {
    if (length_ + 1 < size_) buffer_[length_] = c;
    ++length_;
  }
  void PutText(const char* text) {
    if (text == nullptr) text = "(null)";
    while (*text != '\0') Put(*text++);
  }
  // The sign travels apart from the digits, so -2147483648 goes through as magnitude 2147483648,
  // which no int32_t holds.
  void PutDecimal(uint32_t magnitude, bool negative) {
    char digits[kMostDecimalDigits];
    const size_t count = FormatDecimal(magnitude, digits);
    if (negative) Put('-');
    for (size_t i = 0; i < count; ++i) Put(digits[i]);
  }
  // Cut text gets its zero in the last byte: with size 8 and length 14 it lands in buffer_[7].
  int Finish() {
    if (size_ > 0) buffer_[length_ < size_ ? length_ : size_ - 1] = '\0';
    return static_cast<int>(length_);
  }

 private:
  char* buffer_;
  size_t size_;
  size_t length_ = 0;
};

}  // namespace

int FormatText(char* buffer, size_t size, const char* format,
               va_list args) {
  Output out(buffer, size);
  for (const char* p = format; *p != '\0'; ++p) {
    if (*p != '%') {
      out.Put(*p);
      continue;
    }
    // An l before d or u takes a long: 32 bits in the DOS build, as int.
    const bool is_long = p[1] == 'l' && (p[2] == 'd' || p[2] == 'u');
    // Past the l, p[1] is the conversion letter with or without it.
    if (is_long) ++p;
    switch (p[1]) {
      case 's':
        out.PutText(va_arg(args, const char*));
        break;
      case 'c':
        out.Put(static_cast<char>(va_arg(args, int)));
        break;
      case 'd': {
        const int32_t value = is_long
            ? static_cast<int32_t>(va_arg(args, long))
            : va_arg(args, int);
        out.PutDecimal(Magnitude(value), value < 0);
        break;
      }
      case 'u':
        out.PutDecimal(is_long ? static_cast<uint32_t>(
                                     va_arg(args, unsigned long))
                               : va_arg(args, unsigned),
                       false);
        break;
      case '%':
        out.Put('%');
        break;
      // Returns here, since the steps below would carry p beyond the terminating zero.
      case '\0':  // a lone % at the end
        out.Put('%');
        return out.Finish();
      // For %lx this copies "%l", and the x follows as ordinary text on the next pass.
      default:
        out.Put('%');
        out.Put(p[1]);
        break;
    }
    // Steps onto the conversion letter; the loop's own ++p then leaves it.
    ++p;
  }
  return out.Finish();
}

}  // namespace dos
}  // namespace platform
