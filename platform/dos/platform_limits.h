// Sizes that the platform sets for the core: the DOS host's.
//
// A real-mode program keeps its data, heap and stack in one 64 KiB
// segment, so the blocks are smaller than the POSIX host's: the note
// search reads 64 records (8 KiB) at a time and the size refresh copies
// 4 KiB at a time through its one heap buffer.
#ifndef PLATFORM_DOS_PLATFORM_LIMITS_H_
#define PLATFORM_DOS_PLATFORM_LIMITS_H_

#include <cstdint>

namespace platform {

// Records of the system log read with one transfer by the note search.
constexpr uint16_t kScanBlockRecords = 64;

// Bytes copied with one read and one write when the size refresh brings
// another node's tail over, through the one heap buffer.
constexpr uint16_t kTailBlockBytes = 4096;

}  // namespace platform

#endif  // PLATFORM_DOS_PLATFORM_LIMITS_H_
