// Code page 437 as UTF-8.
#include "report/cp437.h"

#include <cstring>

namespace report {

namespace {

// The upper half of code page 437, as IBM's PC shows it.
constexpr const char* kUpperHalf[128] = {
    "\xC3\x87",  // 80h U+00C7
    "\xC3\xBC",  // 81h U+00FC
    "\xC3\xA9",  // 82h U+00E9
    "\xC3\xA2",  // 83h U+00E2
    "\xC3\xA4",  // 84h U+00E4
    "\xC3\xA0",  // 85h U+00E0
    "\xC3\xA5",  // 86h U+00E5
    "\xC3\xA7",  // 87h U+00E7
    "\xC3\xAA",  // 88h U+00EA
    "\xC3\xAB",  // 89h U+00EB
    "\xC3\xA8",  // 8Ah U+00E8
    "\xC3\xAF",  // 8Bh U+00EF
    "\xC3\xAE",  // 8Ch U+00EE
    "\xC3\xAC",  // 8Dh U+00EC
    "\xC3\x84",  // 8Eh U+00C4
    "\xC3\x85",  // 8Fh U+00C5
    "\xC3\x89",  // 90h U+00C9
    "\xC3\xA6",  // 91h U+00E6
    "\xC3\x86",  // 92h U+00C6
    "\xC3\xB4",  // 93h U+00F4
    "\xC3\xB6",  // 94h U+00F6
    "\xC3\xB2",  // 95h U+00F2
    "\xC3\xBB",  // 96h U+00FB
    "\xC3\xB9",  // 97h U+00F9
    "\xC3\xBF",  // 98h U+00FF
    "\xC3\x96",  // 99h U+00D6
    "\xC3\x9C",  // 9Ah U+00DC
    "\xC2\xA2",  // 9Bh U+00A2
    "\xC2\xA3",  // 9Ch U+00A3
    "\xC2\xA5",  // 9Dh U+00A5
    "\xE2\x82\xA7",  // 9Eh U+20A7
    "\xC6\x92",  // 9Fh U+0192
    "\xC3\xA1",  // A0h U+00E1
    "\xC3\xAD",  // A1h U+00ED
    "\xC3\xB3",  // A2h U+00F3
    "\xC3\xBA",  // A3h U+00FA
    "\xC3\xB1",  // A4h U+00F1
    "\xC3\x91",  // A5h U+00D1
    "\xC2\xAA",  // A6h U+00AA
    "\xC2\xBA",  // A7h U+00BA
    "\xC2\xBF",  // A8h U+00BF
    "\xE2\x8C\x90",  // A9h U+2310
    "\xC2\xAC",  // AAh U+00AC
    "\xC2\xBD",  // ABh U+00BD
    "\xC2\xBC",  // ACh U+00BC
    "\xC2\xA1",  // ADh U+00A1
    "\xC2\xAB",  // AEh U+00AB
    "\xC2\xBB",  // AFh U+00BB
    "\xE2\x96\x91",  // B0h U+2591
    "\xE2\x96\x92",  // B1h U+2592
    "\xE2\x96\x93",  // B2h U+2593
    "\xE2\x94\x82",  // B3h U+2502
    "\xE2\x94\xA4",  // B4h U+2524
    "\xE2\x95\xA1",  // B5h U+2561
    "\xE2\x95\xA2",  // B6h U+2562
    "\xE2\x95\x96",  // B7h U+2556
    "\xE2\x95\x95",  // B8h U+2555
    "\xE2\x95\xA3",  // B9h U+2563
    "\xE2\x95\x91",  // BAh U+2551
    "\xE2\x95\x97",  // BBh U+2557
    "\xE2\x95\x9D",  // BCh U+255D
    "\xE2\x95\x9C",  // BDh U+255C
    "\xE2\x95\x9B",  // BEh U+255B
    "\xE2\x94\x90",  // BFh U+2510
    "\xE2\x94\x94",  // C0h U+2514
    "\xE2\x94\xB4",  // C1h U+2534
    "\xE2\x94\xAC",  // C2h U+252C
    "\xE2\x94\x9C",  // C3h U+251C
    "\xE2\x94\x80",  // C4h U+2500
    "\xE2\x94\xBC",  // C5h U+253C
    "\xE2\x95\x9E",  // C6h U+255E
    "\xE2\x95\x9F",  // C7h U+255F
    "\xE2\x95\x9A",  // C8h U+255A
    "\xE2\x95\x94",  // C9h U+2554
    "\xE2\x95\xA9",  // CAh U+2569
    "\xE2\x95\xA6",  // CBh U+2566
    "\xE2\x95\xA0",  // CCh U+2560
    "\xE2\x95\x90",  // CDh U+2550
    "\xE2\x95\xAC",  // CEh U+256C
    "\xE2\x95\xA7",  // CFh U+2567
    "\xE2\x95\xA8",  // D0h U+2568
    "\xE2\x95\xA4",  // D1h U+2564
    "\xE2\x95\xA5",  // D2h U+2565
    "\xE2\x95\x99",  // D3h U+2559
    "\xE2\x95\x98",  // D4h U+2558
    "\xE2\x95\x92",  // D5h U+2552
    "\xE2\x95\x93",  // D6h U+2553
    "\xE2\x95\xAB",  // D7h U+256B
    "\xE2\x95\xAA",  // D8h U+256A
    "\xE2\x94\x98",  // D9h U+2518
    "\xE2\x94\x8C",  // DAh U+250C
    "\xE2\x96\x88",  // DBh U+2588
    "\xE2\x96\x84",  // DCh U+2584
    "\xE2\x96\x8C",  // DDh U+258C
    "\xE2\x96\x90",  // DEh U+2590
    "\xE2\x96\x80",  // DFh U+2580
    "\xCE\xB1",  // E0h U+03B1
    "\xC3\x9F",  // E1h U+00DF
    "\xCE\x93",  // E2h U+0393
    "\xCF\x80",  // E3h U+03C0
    "\xCE\xA3",  // E4h U+03A3
    "\xCF\x83",  // E5h U+03C3
    "\xC2\xB5",  // E6h U+00B5
    "\xCF\x84",  // E7h U+03C4
    "\xCE\xA6",  // E8h U+03A6
    "\xCE\x98",  // E9h U+0398
    "\xCE\xA9",  // EAh U+03A9
    "\xCE\xB4",  // EBh U+03B4
    "\xE2\x88\x9E",  // ECh U+221E
    "\xCF\x86",  // EDh U+03C6
    "\xCE\xB5",  // EEh U+03B5
    "\xE2\x88\xA9",  // EFh U+2229
    "\xE2\x89\xA1",  // F0h U+2261
    "\xC2\xB1",  // F1h U+00B1
    "\xE2\x89\xA5",  // F2h U+2265
    "\xE2\x89\xA4",  // F3h U+2264
    "\xE2\x8C\xA0",  // F4h U+2320
    "\xE2\x8C\xA1",  // F5h U+2321
    "\xC3\xB7",  // F6h U+00F7
    "\xE2\x89\x88",  // F7h U+2248
    "\xC2\xB0",  // F8h U+00B0
    "\xE2\x88\x99",  // F9h U+2219
    "\xC2\xB7",  // FAh U+00B7
    "\xE2\x88\x9A",  // FBh U+221A
    "\xE2\x81\xBF",  // FCh U+207F
    "\xC2\xB2",  // FDh U+00B2
    "\xE2\x96\xA0",  // FEh U+25A0
    "\xC2\xA0",  // FFh U+00A0
};

// The lower half, each byte standing for itself.
struct AsciiTable {
  char Bytes[128];
};
constexpr AsciiTable MakeAscii() {
  AsciiTable table{};
  for (int i = 0; i < 128; ++i) table.Bytes[i] = static_cast<char>(i);
  return table;
}
constexpr AsciiTable kLowerHalf = MakeAscii();

}  // namespace

std::string_view Cp437Utf8(unsigned char byte) {
  if (byte >= 0x80) return kUpperHalf[byte - 0x80];
  return std::string_view(&kLowerHalf.Bytes[byte], 1);
}

void TranslateCp437(std::string_view bytes, Utf8Sink sink, void* context) {
  char block[256];
  size_t used = 0;
  for (size_t i = 0; i < bytes.size(); ++i) {
    unsigned char byte = static_cast<unsigned char>(bytes[i]);
    if (byte < 0x80) {
      block[used++] = static_cast<char>(byte);
    } else {
      const char* form = kUpperHalf[byte - 0x80];
      size_t length = std::strlen(form);
      std::memcpy(block + used, form, length);
      used += length;
    }
    if (used > sizeof block - kMaxUtf8PerByte) {
      sink(context, std::string_view(block, used));
      used = 0;
    }
  }
  if (used > 0) sink(context, std::string_view(block, used));
}

}  // namespace report
