// USER.SL2 and ALIAS.SL2: the user-file layer.
#ifndef BBSFILES_USER_FILES_H_
#define BBSFILES_USER_FILES_H_

#include <cstddef>
#include <cstdint>

#include "bbsfiles/text_helpers.h"
#include "layout/board_files.h"
#include "platform/text.h"
#include "sharedio/record_file.h"

namespace bbsfiles {

constexpr size_t kUserRecordBufferSize = 256;
using layout::kAliasTableOffset;
using layout::kAliasTableSize;
using layout::kCallDateOffset;
using layout::kCallHourOffset;
using layout::kCallMinuteOffset;
using layout::kUserNameChars;
using layout::kUserNameOffset;

// The fields of a user record that the system reads.
struct UserRecord {
  platform::Text<kUserNameChars> Name;
  BbsDate CallDate;
  uint8_t CallHour = 0;
  uint8_t CallMinute = 0;
};

// Decodes the fields from a 256-byte record buffer.
UserRecord DecodeUserRecord(const uint8_t* buffer);

// Zero-fills the buffers, puts both files into their closed state and
// registers the layer's exit handler.
void InitUserFiles();
// Opens USER.SL2 and, when that succeeded, ALIAS.SL2 (reading AliasTable);
// the result says whether USER.SL2 is open.
bool OpenUserFiles();
// Reads record n of USER.SL2 into the buffer (at most 256 bytes).
void ReadUserRecord(uint8_t* buffer, int32_t n);
void CloseUserFiles();
// The exit handler: closes both files when USER.SL2 is still open.
void UserFilesExitHandler();

uint8_t* UserRecordBuffer();
const uint8_t* AliasTable();
sharedio::SharedRecordFile& UserFile();
sharedio::SharedRecordFile& AliasFile();

}  // namespace bbsfiles

#endif  // BBSFILES_USER_FILES_H_
