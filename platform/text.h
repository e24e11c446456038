// Bounded text: the board's length-prefixed strings of single-byte characters.
//
// A Text<N> holds at most N characters (N <= 255). Every assignment and
// append cuts what does not fit, so a field width of the board's formats
// can never be overrun. Characters are bytes; a zero byte is a character
// like any other. The storage keeps a terminating zero after the text so
// that c_str() may be handed to the host.
#ifndef PLATFORM_TEXT_H_
#define PLATFORM_TEXT_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace platform {

// The decimal formatter of the system: writes the digits of value,
// most significant first and without leading zeros ("0" for zero), into
// digits and returns how many they are.
constexpr size_t kMostDecimalDigits = 10;  // 4294967295
size_t FormatDecimal(uint32_t value, char (&digits)[kMostDecimalDigits]);

// The magnitude of a signed number, without overflow for the most
// negative one.
inline uint32_t Magnitude(int32_t value) {
  return value < 0 ? 0u - static_cast<uint32_t>(value)
                   : static_cast<uint32_t>(value);
}

template <size_t N>
class Text {
  static_assert(N >= 1 && N <= 255, "a text holds 1 to 255 characters");

 public:
  static constexpr size_t kCapacity = N;

  Text() { data_[0] = '\0'; }
  Text(const char* s) { Assign(s); }  // NOLINT: texts convert like strings
  Text(std::string_view s) { Assign(s); }  // NOLINT
  template <size_t M>
  Text(const Text<M>& other) {  // NOLINT: a wider text is cut
    Assign(other.view());
  }

  template <size_t M>
  Text& operator=(const Text<M>& other) {
    Assign(other.view());
    return *this;
  }
  Text& operator=(std::string_view s) {
    Assign(s);
    return *this;
  }
  Text& operator=(const char* s) {
    Assign(s);
    return *this;
  }

  void Assign(std::string_view s) { Assign(s.data(), s.size()); }
  void Assign(const char* s) { Assign(std::string_view(s)); }
  void Assign(const void* bytes, size_t length) {
    size_ = length < N ? length : N;
    if (size_ > 0) std::memmove(data_, bytes, size_);
    data_[size_] = '\0';
  }
  // Takes a length-prefixed string from a board file field: the length
  // byte, then up to field_chars characters. A length byte above the
  // field's width is cut to it, so the read never leaves the field.
  void AssignPrefixed(const uint8_t* field, size_t field_chars) {
    size_t length = field[0];
    if (length > field_chars) length = field_chars;
    Assign(field + 1, length);
  }

  void Append(char c) {
    if (size_ < N) {
      data_[size_++] = c;
      data_[size_] = '\0';
    }
  }
  void Append(std::string_view s) {
    size_t room = N - size_;
    size_t n = s.size() < room ? s.size() : room;
    if (n > 0) std::memcpy(data_ + size_, s.data(), n);
    size_ += n;
    data_[size_] = '\0';
  }
  template <size_t M>
  void Append(const Text<M>& other) {
    Append(other.view());
  }
  // Appends a whole number in decimal: a minus sign when it is negative,
  // then its digits without leading zeros ("0" for zero). Cut like any
  // other append.
  void AppendDecimal(int32_t value) {
    char digits[kMostDecimalDigits];
    const size_t count = FormatDecimal(Magnitude(value), digits);
    if (value < 0) Append('-');
    Append(std::string_view(digits, count));
  }

  void Clear() { Truncate(0); }
  void Truncate(size_t length) {
    if (length < size_) {
      size_ = length;
      data_[size_] = '\0';
    }
  }
  void EraseFront(size_t count) {
    if (count >= size_) {
      Clear();
      return;
    }
    std::memmove(data_, data_ + count, size_ - count);
    size_ -= count;
    data_[size_] = '\0';
  }

  // Puts map(c) in place of each character c. The walk is bounded by the
  // capacity as well as by the length, so that it visibly stays within
  // the text's storage.
  template <typename Map>
  void MapEach(Map map) {
    const size_t length = size_ < N ? size_ : N;
    for (size_t i = 0; i < length; ++i) data_[i] = map(data_[i]);
  }

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const char* data() const { return data_; }
  const char* c_str() const { return data_; }
  std::string_view view() const { return std::string_view(data_, size_); }
  std::string str() const { return std::string(data_, size_); }
  // Character at a 0-based index; an index past the end reads as '\0'.
  char at(size_t i) const { return i < size_ && i < N ? data_[i] : '\0'; }
  char& operator[](size_t i) { return data_[i]; }
  char operator[](size_t i) const { return data_[i]; }
  char back() const { return size_ > 0 ? data_[size_ - 1] : '\0'; }

  bool operator==(std::string_view s) const { return view() == s; }
  bool operator!=(std::string_view s) const { return view() != s; }
  template <size_t M>
  bool operator==(const Text<M>& o) const {
    return view() == o.view();
  }

 private:
  size_t size_ = 0;
  char data_[N + 1];
};

}  // namespace platform

#endif  // PLATFORM_TEXT_H_
