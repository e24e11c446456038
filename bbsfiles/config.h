// Finding the board, CONFIG.SL2 and the board values, and the loader that
// opens CONFIG.SL2 and NODES.SL2 together.
#ifndef BBSFILES_CONFIG_H_
#define BBSFILES_CONFIG_H_

#include <cstddef>
#include <cstdint>

#include "layout/board_files.h"
#include "platform/text.h"
#include "sharedio/shared_file.h"

namespace bbsfiles {

constexpr int16_t kMinConfigVersion = 200;

// The CONFIG.SL2 record's size and fields.
using layout::kCallerUserNumberOffset;
using layout::kConfigSize;
using layout::kConfigVersionOffset;
using layout::kDataPathChars;
using layout::kDataPathOffset;
using layout::kDayFirstDatesOffset;
using layout::kNodeCountOffset;
using layout::kNodeNumberOffset;
using layout::kWaitMethodOffset;

// OpenBbsFiles flags.
constexpr uint8_t kOpenConfig = 1;
constexpr uint8_t kOpenNodes = 2;

// Clears the open marks, sets FileOpenMode to 66, empties BbsDir and
// zero-fills BbsConfig.
void InitBbsFiles();
// Opens the files the flags ask for; false (nothing left open) when one
// cannot be found or opened. Ends the process on a version mismatch
// (exit code 1) and through the node step's I/O failures.
bool OpenBbsFiles(uint8_t flags);
// Closes what OpenBbsFiles opened, ignoring errors.
void CloseBbsFiles();
// Reads record 0 of the open CONFIG.SL2 into BbsConfig.
void ReadBbsConfig();

// Appends a backslash unless empty or ending in a colon or backslash.
template <size_t N>
void AddBackslash(platform::Text<N>& dir) {
  if (dir.empty()) return;
  char last = dir.back();
  if (last == ':' || last == '\\') return;
  dir.Append('\\');
}

// The whole CONFIG.SL2 record.
const uint8_t* BbsConfig();
// The board's directory, empty for the current one.
platform::Text<61>& BbsDir();
// The open CONFIG.SL2 while OpenBbsFiles has it open.
sharedio::SharedFile& ConfigFile();

// Board values, taken at each successful load.
int16_t NodeNumber();
int16_t NodeCount();
int16_t ConfigVersion();
const platform::Text<kDataPathChars>& DataPath();
int32_t CallerUserNumber();
uint8_t DayFirstDates();

}  // namespace bbsfiles

#endif  // BBSFILES_CONFIG_H_
