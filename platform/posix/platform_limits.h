// Sizes that the platform sets for the core: the POSIX host's.
//
// Each host half has its own copy of this header in its folder, which its
// build target puts on the include path; the core includes it as
// "platform_limits.h" and never asks which host it runs on.
#ifndef PLATFORM_POSIX_PLATFORM_LIMITS_H_
#define PLATFORM_POSIX_PLATFORM_LIMITS_H_

#include <cstdint>

namespace platform {

// Records of the system log read with one transfer by the note search:
// 511 records are 65408 bytes, the most whole records that a 16-bit byte
// count holds.
constexpr uint16_t kScanBlockRecords = 511;

// Bytes copied with one read and one write when the size refresh brings
// another node's tail over, through the one heap buffer.
constexpr uint16_t kTailBlockBytes = 32768;

}  // namespace platform

#endif  // PLATFORM_POSIX_PLATFORM_LIMITS_H_
