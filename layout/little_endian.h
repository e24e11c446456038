// Numbers in the bytes of a file: every number of more than one byte in
// the board's files, and in the data that DOS hands over, is stored low
// byte first.
#ifndef LAYOUT_LITTLE_ENDIAN_H_
#define LAYOUT_LITTLE_ENDIAN_H_

#include <cstdint>

namespace layout {

constexpr uint16_t Get16(const uint8_t* bytes) {
  return static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
}

constexpr uint32_t Get32(const uint8_t* bytes) {
  return static_cast<uint32_t>(bytes[0]) |
         static_cast<uint32_t>(bytes[1]) << 8 |
         static_cast<uint32_t>(bytes[2]) << 16 |
         static_cast<uint32_t>(bytes[3]) << 24;
}

inline void Put16(uint8_t* bytes, uint16_t value) {
  bytes[0] = static_cast<uint8_t>(value & 0xFFu);
  bytes[1] = static_cast<uint8_t>(value >> 8);
}

inline void Put32(uint8_t* bytes, uint32_t value) {
  for (int i = 0; i < 4; ++i) {
    bytes[i] = static_cast<uint8_t>((value >> (8 * i)) & 0xFFu);
  }
}

}  // namespace layout

#endif  // LAYOUT_LITTLE_ENDIAN_H_
