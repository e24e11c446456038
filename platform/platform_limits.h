// Sizes that the platform sets for the core, for each host half.
//
// The core includes this one header and never asks which host it runs
// on; the choice is made here, once. The build of the DOS programs
// defines STAMP_PLATFORM_DOS; every other build is the POSIX host.
//
//   kScanBlockRecords  records of the system log that the note search
//                      reads after one look at the log's count and length
//   kScanTransferRecords  records of the system log read with one
//                      transfer by the note search (a 16-bit byte count)
//   kTailBlockBytes    bytes copied with one read and one write when the
//                      size refresh brings another node's tail over,
//                      through the one heap buffer
//   kLogReadBytes      bytes of each activity log read with one transfer
//                      by the report
//   kDosCommandLine    whether programs that read their command line take
//                      DOS switches (/S) rather than GNU options (--stats)
//
// STAMP_FILLED_BEFORE_USE marks a large static buffer whose bytes are
// always written before they are read: the DOS start-up leaves it as
// it finds it instead of clearing it, which costs an instruction for
// every four bytes on the machines that run these programs.
#ifndef PLATFORM_PLATFORM_LIMITS_H_
#define PLATFORM_PLATFORM_LIMITS_H_

#include <cstdint>

namespace platform {

#if defined(STAMP_PLATFORM_DOS)
#define STAMP_FILLED_BEFORE_USE __attribute__((section(".noinit")))
#else
#define STAMP_FILLED_BEFORE_USE
#endif

#if defined(STAMP_PLATFORM_DOS)

// DOS: a real-mode program keeps its data, heap and stack in one 64 KiB
// segment, so the blocks are small: the note search reads 64 records
// (8 KiB) at a time and the size refresh copies 4 KiB at a time.
constexpr uint16_t kScanBlockRecords = 64;
constexpr uint16_t kScanTransferRecords = 64;
constexpr uint16_t kTailBlockBytes = 4096;
constexpr uint16_t kLogReadBytes = 512;
constexpr bool kDosCommandLine = true;

#else

// POSIX: 511 records are 65408 bytes, the most whole records that a
// 16-bit byte count holds; a block is four such transfers (256 KiB),
// since each look at the count and the length costs as much as reading
// a good part of a transfer. The size refresh copies 32 KiB at a time.
// The report reads 60 KiB at a time, whole pages, the most that a 16-bit
// byte count holds: each read also asks the kernel about locks.
constexpr uint16_t kScanBlockRecords = 4 * 511;
constexpr uint16_t kScanTransferRecords = 511;
constexpr uint16_t kTailBlockBytes = 32768;
constexpr uint16_t kLogReadBytes = 61440;
constexpr bool kDosCommandLine = false;

#endif

}  // namespace platform

#endif  // PLATFORM_PLATFORM_LIMITS_H_
