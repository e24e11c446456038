// Test support: boards in temporary directories, and the console texts
// of the programs. Temporary directories and whole files come from
// testing/test_files.h.
#ifndef TESTING_TEST_BOARD_H_
#define TESTING_TEST_BOARD_H_

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "testing/test_files.h"
#include "sampleboard/sample_board.h"

namespace test_support {

// The console texts of stampin and stampout, line ends included.
inline constexpr char kBannerText[] =
    "STAMPIN / STAMPOUT  caller activity log\r\n"
    "stampin  writes the first line of a caller's entry to activity.log\r\n"
    "stampout completes the entry with the time the call ended\r\n"
    "Both take every detail from the board's own files.\r\n";
inline constexpr char kStampInDoneText[] =
    "First line of Activity.log written now run stampout.exe\r\n";
inline constexpr char kStampOutDoneText[] =
    "Activity.log entry completed \r\n";
inline constexpr char kNoBoardText[] =
    "could not open Searchlight files\r\n"
    "check to see if you have set slbbs=c:\\slbbs or\r\n"
    "whatever directory your Searchlight BBS is located\r\n";

// A two-node board whose caller is record 1, "Test User", who called on
// 14 June 1995 at 9:05; the system log holds one logon note per entry of
// notes (none when empty).
sampleboard::BoardSpec TestBoard(const std::vector<std::string>& notes);

// A system-log record of a logon ("O") by user with that message.
sampleboard::SysLogRecordBytes LogonRecord(const std::string& user,
                                           const std::string& msg,
                                           char action = 'O');

// The files of the board by path: CONFIG.SL2 in board_dir, NODES.SL2,
// USER.SL2, ALIAS.SL2 and SYSLOG.DBF in data_dir, as the BoardSpec gives
// them ("" for either: names alone).
std::map<std::string, Bytes> BoardFiles(
    const std::string& board_dir, const std::string& data_dir,
    const sampleboard::BoardSpec& spec);

// Writes those files, making the directories when missing, as
// sampleboard::WriteBoard does, in the model or on disk (see
// test_files.h); false on failure.
bool WriteBoard(const std::string& board_dir, const std::string& data_dir,
                const sampleboard::BoardSpec& spec);

// Writes the board with all its files in dir; false on failure.
bool WriteBoardIn(const std::string& dir, const sampleboard::BoardSpec& spec);

// The record count at bytes 4-7 of a SYSLOG.DBF is set to count.
bool SetSysLogCount(const std::string& path, uint32_t count);

}  // namespace test_support

#endif  // TESTING_TEST_BOARD_H_
