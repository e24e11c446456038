// The user-file layer: USER.SL2 and ALIAS.SL2 as shared record files.
#include "bbsfiles/user_files.h"

#include <cstring>

#include "bbsfiles/config.h"
#include "platform/process.h"
#include "sharedio/shared_file.h"

namespace bbsfiles {
namespace {

sharedio::SharedRecordFile g_user_file;
sharedio::SharedRecordFile g_alias_file;
// Handed out through UserRecordBuffer; ReadUserRecord fills whatever buffer its caller passes.
uint8_t g_user_record_buffer[kUserRecordBufferSize] = {};
// Zeros after InitUserFiles, and still zeros when ALIAS.SL2 could not be opened.
uint8_t g_alias_table[kAliasTableSize] = {};

// DataPath must already be loaded and end in its separator, because the name is appended as it is.
void SetPath(sharedio::SharedRecordFile& file, const char* name) {
  file.File.Path = DataPath();
  file.File.Path.Append(name);
}

}  // namespace

UserRecord DecodeUserRecord(const uint8_t* buffer) {
  UserRecord record;
  // A length byte above 25 is cut to the field's 25 characters.
  record.Name.AssignPrefixed(buffer + kUserNameOffset, kUserNameChars);
  record.CallDate.Year = buffer[kCallDateOffset];
  record.CallDate.Month = buffer[kCallDateOffset + 1];
  record.CallDate.Day = buffer[kCallDateOffset + 2];
  record.CallHour = buffer[kCallHourOffset];
  record.CallMinute = buffer[kCallMinuteOffset];
  return record;
}

void InitUserFiles() {
  std::memset(g_user_record_buffer, 0, sizeof g_user_record_buffer);
  std::memset(g_alias_table, 0, sizeof g_alias_table);
  sharedio::Init(g_user_file);
  sharedio::Init(g_alias_file);
  // Registered after the exit report's handler, this one runs before it, so the files are closed
  // when the report prints.
  platform::RegisterExitHandler(UserFilesExitHandler);
}

bool OpenUserFiles() {
  SetPath(g_user_file, "USER.SL2");
  bool user_open = sharedio::Open(g_user_file);
  if (user_open) {
    // ALIAS.SL2 is tried only with USER.SL2 open, which lets the exit handler test USER.SL2 alone.
    SetPath(g_alias_file, "ALIAS.SL2");
    // A missing ALIAS.SL2 is passed over, but one too short for the table ends the run inside
    // ReadAt.
    if (sharedio::Open(g_alias_file)) {
      sharedio::ReadAt(g_alias_file.File, g_alias_table,
                       static_cast<int32_t>(kAliasTableOffset),
                       static_cast<uint16_t>(kAliasTableSize));
    }
  }
  return user_open;
}

// A record longer than the buffer is read only as far as the buffer goes.
void ReadUserRecord(uint8_t* buffer, int32_t n) {
  // The limit is fixed, so the caller's buffer must have room for 256 bytes whatever the record
  // size.
  sharedio::ReadRecord(g_user_file, n, buffer, kUserRecordBufferSize);
}

void CloseUserFiles() {
  sharedio::Close(g_user_file);
  if (g_alias_file.IsOpen) sharedio::Close(g_alias_file);
}

void UserFilesExitHandler() {
  // A failed ReadAt also leads here, with one or both files open.
  if (g_user_file.IsOpen) CloseUserFiles();
}

uint8_t* UserRecordBuffer() { return g_user_record_buffer; }
const uint8_t* AliasTable() { return g_alias_table; }
sharedio::SharedRecordFile& UserFile() { return g_user_file; }
sharedio::SharedRecordFile& AliasFile() { return g_alias_file; }

}  // namespace bbsfiles
