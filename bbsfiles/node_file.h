// NODES.SL2: one 128-byte status record for each node, numbered from 0.
#ifndef BBSFILES_NODE_FILE_H_
#define BBSFILES_NODE_FILE_H_

#include <cstddef>
#include <cstdint>

#include "layout/board_files.h"
#include "sharedio/shared_file.h"

namespace bbsfiles {

using layout::kNodeRecordSize;

// Clears the open mark and the record buffer (start-up).
void InitNodeFile();
// The loader's node step: opens DataPath + "NODES.SL2", else BbsDir +
// "NODES.SL2", extends a short file with zero records up to record
// NodeCount and reads record NodeNumber into NodeRecord.
bool OpenNodeFile();
// Closes the node file when open.
void CloseNodeFile();
bool NodeFileOpen();
sharedio::SharedFile& NodeFile();

// Whole records in the open file (size / 128), as a signed 16-bit number.
int16_t NodeRecordCount();
void ReadNodeRecord(uint8_t* buffer, int16_t n);
void WriteNodeRecord(const uint8_t* buffer, int16_t n);

// The record last read (128 bytes).
uint8_t* NodeRecord();

}  // namespace bbsfiles

#endif  // BBSFILES_NODE_FILE_H_
