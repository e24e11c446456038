// stamp-sample-board: writes a complete sample board for stampin and
// stampout, flat in one directory or laid out as a real board is: a drive
// directory, the data directory that a DOS DataPath names, and one
// directory per node with its own CONFIG.SL2.
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "sampleboard/sample_board.h"

namespace {

constexpr const char* kUsage =
    "Usage: stamp-sample-board [OPTION]... DIR\n"
    "Write a sample Searchlight board for stampin and stampout into DIR.\n"
    "\n"
    "Without --data-path, DIR is the board's directory: CONFIG.SL2 and\n"
    "the data files are written there, DataPath is empty, and the\n"
    "programs run in DIR.\n"
    "\n"
    "  --data-path=PATH  DataPath as a DOS path on a drive, such as\n"
    "                    'C:\\SLBBS\\DATA\\': DIR is that drive\n"
    "                    (DOS_DRIVE_C=DIR), the data files go to the data\n"
    "                    directory, and each node gets a directory NODEn\n"
    "                    beside it with its own CONFIG.SL2 and a\n"
    "                    syslog.dbf; the programs run there. A path\n"
    "                    such as '..\\DATA\\' is the data directory\n"
    "                    beside the nodes' in DIR, on any drive\n"
    "  --nodes=N         a board of N nodes, 1 to 99 (default 2); node n's\n"
    "                    CONFIG.SL2 names node n and its caller\n"
    "  --day-first       the board writes dates day first\n"
    "  --call-date=YYYY-MM-DD\n"
    "                    every caller's record says the call was on that\n"
    "                    day (1980 to 2079)\n"
    "  --call-time=HH:MM every caller's record says the call began at\n"
    "                    HH:MM; without these two, each call began a few\n"
    "                    minutes before this run, by the local clock\n"
    "  --records=N       a system log of N records (default 3), the\n"
    "                    last logon note among the last three\n"
    "  --help            show this text and end\n"
    "\n"
    "Exit status: 0 when the board was written, 1 when a file could not\n"
    "be written, 2 for a wrong command line.\n";

constexpr long kMaxNodes = 99;
constexpr long kMaxRecords = 10000000;

struct Options {
  std::string DataPath;  // empty: the flat board
  long Nodes = 2;
  bool DayFirst = false;
  long Records = 3;
  int CallHour = -1;  // -1: each caller's own, a few minutes ago
  int CallMinute = 0;
  int CallYear = -1;  // -1: the day of each caller's own time
  int CallMonth = 0;
  int CallDay = 0;
  std::string Dir;
};

[[noreturn]] void UsageError(const std::string& message) {
  std::fprintf(stderr, "stamp-sample-board: %s\n", message.c_str());
  std::fprintf(stderr, "Try 'stamp-sample-board --help'.\n");
  std::exit(2);
}

long Number(const std::string& option, const std::string& text, long low,
            long high) {
  char* end = nullptr;
  // strtol sets errno on overflow but does not clear it, so an old error would refuse a good
  // number.
  errno = 0;
  const long value = std::strtol(text.c_str(), &end, 10);
  // Empty text needs its own test: strtol would give 0 with end at the closing zero byte. Text
  // behind the digits, as in "12x", leaves end on the x.
  if (text.empty() || *end != '\0' || errno != 0 || value < low ||
      value > high) {
    UsageError(option + " takes a number from " + std::to_string(low) +
               " to " + std::to_string(high) + ", not '" + text + "'");
  }
  return value;
}

Options ParseOptions(int argc, char** argv) {
  Options options;
  bool only_names = false;
  std::vector<std::string> names;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (only_names || arg.empty() || arg[0] != '-' || arg == "-") {
      names.push_back(arg);
      continue;
    }
    if (arg == "--") {
      only_names = true;
      continue;
    }
    if (arg == "--help") {
      std::fputs(kUsage, stdout);
      std::exit(0);
    }
    if (arg == "--day-first") {
      options.DayFirst = true;
      continue;
    }
    std::string name = arg;
    std::string value;
    const size_t equals = arg.find('=');
    if (equals != std::string::npos) {
      name = arg.substr(0, equals);
      value = arg.substr(equals + 1);
    } else if (arg == "--data-path" || arg == "--nodes" ||
               arg == "--records" || arg == "--call-time" ||
               arg == "--call-date") {
      if (i + 1 >= argc) UsageError(arg + " needs a value");
      value = argv[++i];
    }
    if (name == "--data-path") {
      options.DataPath = value;
    } else if (name == "--nodes") {
      options.Nodes = Number(name, value, 1, kMaxNodes);
    } else if (name == "--records") {
      options.Records = Number(name, value, 0, kMaxRecords);
    } else if (name == "--call-time") {
      const size_t colon = value.find(':');
      if (colon == std::string::npos) {
        UsageError("--call-time takes HH:MM, not '" + value + "'");
      }
      options.CallHour = static_cast<int>(
          Number(name + " (hour)", value.substr(0, colon), 0, 23));
      options.CallMinute = static_cast<int>(
          Number(name + " (minute)", value.substr(colon + 1), 0, 59));
    } else if (name == "--call-date") {
      if (value.size() != 10 || value[4] != '-' || value[7] != '-') {
        UsageError("--call-date takes YYYY-MM-DD, not '" + value + "'");
      }
      options.CallYear = static_cast<int>(
          Number(name + " (year)", value.substr(0, 4), 1980, 2079));
      options.CallMonth = static_cast<int>(
          Number(name + " (month)", value.substr(5, 2), 1, 12));
      options.CallDay = static_cast<int>(
          Number(name + " (day)", value.substr(8, 2), 1, 31));
    } else {
      UsageError("unknown option '" + arg + "'");
    }
  }
  if (names.size() != 1) UsageError("give exactly one directory");
  options.Dir = names[0];
  return options;
}

// The caller of node n: Test User on node 1, Jane Caller on node 2, the
// added callers on the others.
int32_t CallerOf(long node) {
  // User 2, Sysop, calls on no node. Node 3 gets user 4, the first that BoardFor adds.
  if (node == 1) return 1;
  if (node == 2) return 3;
  return static_cast<int32_t>(node + 1);
}

// How many minutes before the run user number `user` began the call:
// Test User 5, the Sysop 30, Jane Caller 9, the added callers 10 to 29.
long MinutesAgo(size_t user) {
  static const long kFirst[] = {5, 30, 9};
  if (user < 3) return kFirst[user];
  return 10 + static_cast<long>(user % 20);
}

// A call that began `minutes` before `now`, by the local clock, with
// the date and time that the options fix put in its place.
void SetCallTime(sampleboard::SampleUser& user, std::time_t now,
                 long minutes, const Options& options) {
  const std::time_t began = now - minutes * 60;
  std::tm local{};
  if (localtime_r(&began, &local) == nullptr) local = std::tm{};
  int year = local.tm_year + 1900;
  int month = local.tm_mon + 1;
  int day = local.tm_mday;
  int hour = local.tm_hour;
  int minute = local.tm_min;
  if (options.CallYear >= 0) {
    year = options.CallYear;
    month = options.CallMonth;
    day = options.CallDay;
  }
  if (options.CallHour >= 0) {
    hour = options.CallHour;
    minute = options.CallMinute;
  }
  // The record holds the year in two digits: below 80 is 20xx.
  user.CallYear = static_cast<uint8_t>(year % 100);
  user.CallMonth = static_cast<uint8_t>(month);
  user.CallDay = static_cast<uint8_t>(day);
  user.CallHour = static_cast<uint8_t>(hour);
  user.CallMinute = static_cast<uint8_t>(minute);
}

sampleboard::BoardSpec BoardFor(const Options& options) {
  sampleboard::BoardSpec spec = sampleboard::DemoBoard();
  spec.NodeCount = static_cast<int16_t>(options.Nodes);
  spec.DayFirstDates = options.DayFirst ? 1 : 0;
  spec.DataPath = options.DataPath;
  for (long node = 3; node <= options.Nodes; ++node) {
    sampleboard::SampleUser user;
    user.Name = "Caller " + std::to_string(node + 1);
    spec.Users.push_back(user);
  }
  const std::time_t now = std::time(nullptr);
  for (size_t u = 0; u < spec.Users.size(); ++u) {
    SetCallTime(spec.Users[u], now, MinutesAgo(u), options);
  }
  spec.WriteSysLog = false;  // written here, record by record
  return spec;
}

// Record i of a log of `count`: older traffic first, then the demo
// board's own last records (the last of them holds the logon note).
sampleboard::SysLogRecordBytes RecordOf(
    long i, long count, const std::vector<sampleboard::SysLogRecordBytes>&
                            tail) {
  const long tail_size = static_cast<long>(tail.size());
  if (count < tail_size) {
    // A short log keeps the logon note (the second of the three) and
    // what follows it.
    return tail[static_cast<size_t>(1 + i)];
  }
  // In a log of 100 the tail takes records 97 to 99: record 97 is tail[0]. A log of exactly three
  // is the tail alone.
  if (i >= count - tail_size) {
    return tail[static_cast<size_t>(i - (count - tail_size))];
  }
  sampleboard::SysLogFields older;
  older.Date = "19950613";
  // The times run from 10:00 to 10:59 and start over, so they do not rise through a long log.
  const long minute = i % 60;
  older.Time = std::string(minute < 10 ? "10:0" : "10:") +
               std::to_string(minute);
  if (i % 3 == 0) {
    older.User = "Jane Caller";
    older.Node = "2";
    older.Action = 'O';
    older.Msg = "B 12oc";
  } else {
    older.User = "Sysop";
    older.Node = "1";
    older.Action = 'M';
    older.Msg = "Read mail";
  }
  return sampleboard::MakeSysLogRecord(older);
}

// Streams the log one record at a time, because the largest one would take over a gigabyte in
// memory. The count goes out first in the header, so a failed write may leave a log shorter than
// its header says.
bool WriteSysLog(const std::string& path, long count,
                 const std::vector<sampleboard::SysLogRecordBytes>& tail) {
  const std::vector<uint8_t> header =
      sampleboard::SysLogHeader(static_cast<uint32_t>(count));
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  bool ok = std::fwrite(header.data(), 1, header.size(), file) ==
            header.size();
  for (long i = 0; ok && i < count; ++i) {
    const sampleboard::SysLogRecordBytes record = RecordOf(i, count, tail);
    ok = std::fwrite(record.data(), 1, record.size(), file) == record.size();
  }
  return std::fclose(file) == 0 && ok;
}

// realpath resolves existing paths, so main calls this after the files are written; if it fails,
// the path is shown as given.
std::string AbsolutePath(const std::string& path) {
  char resolved[PATH_MAX];
  if (realpath(path.c_str(), resolved) == nullptr) return path;
  return resolved;
}

// The host form of the part of a DOS path behind its drive.
std::string HostTail(const std::string& dos_path) {
  // Drops the drive letter and colon, so the path must have at least two characters.
  // "C:\SLBBS\DATA\" becomes "SLBBS/DATA", and a path of bare backslashes becomes empty, which
  // main refuses.
  std::string host = dos_path.substr(2);
  for (char& c : host) {
    if (c == '\\') c = '/';
  }
  while (!host.empty() && host.front() == '/') host.erase(0, 1);
  while (!host.empty() && host.back() == '/') host.pop_back();
  return host;
}

[[noreturn]] void WriteFailure(const std::string& path) {
  std::fprintf(stderr, "stamp-sample-board: cannot write %s: %s\n",
               path.c_str(), std::strerror(errno));
  std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = ParseOptions(argc, argv);
  // No access for other users to anything the board is made of: whoever
  // may open a board file may hold a lock on it that stops every node.
  // The owner and the group (the nodes' users) keep what the umask gives.
  umask(umask(0) | 007);
  sampleboard::BoardSpec spec = BoardFor(options);
  const std::vector<sampleboard::SysLogRecordBytes> tail =
      spec.SysLogRecords;

  if (options.DataPath.empty()) {
    if (!sampleboard::WriteBoard(options.Dir, options.Dir, spec)) {
      WriteFailure(options.Dir);
    }
    const std::string log = options.Dir + "/SYSLOG.DBF";
    if (!WriteSysLog(log, options.Records, tail)) WriteFailure(log);
    const std::string dir = AbsolutePath(options.Dir);
    std::printf("Sample board of %ld node%s written to %s\n", options.Nodes,
                options.Nodes == 1 ? "" : "s", dir.c_str());
    std::printf("Run the programs there:\n  cd %s && stampin\n",
                dir.c_str());
    return 0;
  }

  const std::string& data_path = options.DataPath;
  if (data_path.size() > 46) {
    UsageError("--data-path is longer than CONFIG.SL2 can hold");
  }
  // "..\\NAME\\": the data directory beside the nodes' ones, wherever
  // the board is put.
  const std::string up = "..\\";
  const std::string beside =
      data_path.size() > up.size() + 1 &&
              data_path.compare(0, up.size(), up) == 0 &&
              data_path.back() == '\\'
          ? data_path.substr(up.size(), data_path.size() - up.size() - 1)
          : "";
  const bool beside_nodes =
      !beside.empty() && beside.find_first_of("\\/:.") == std::string::npos;
  const char letter = data_path[0];
  const bool drive_path =
      data_path.size() >= 4 &&
      ((letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z')) &&
      data_path[1] == ':' && data_path[2] == '\\' && data_path.back() == '\\';
  const std::string data_tail =
      beside_nodes ? beside : drive_path ? HostTail(data_path) : "";
  if (data_tail.empty()) {
    UsageError("--data-path takes a directory below a drive's root that "
               "ends in a backslash, such as 'C:\\SLBBS\\DATA\\', or "
               "one beside the nodes' directories, such as '..\\DATA\\'");
  }
  const size_t slash = data_tail.find_last_of('/');
  const std::string board_tail =
      slash == std::string::npos ? "" : data_tail.substr(0, slash);
  const std::string drive_dir = options.Dir;
  const std::string data_dir = drive_dir + "/" + data_tail;
  const std::string board_dir =
      board_tail.empty() ? drive_dir : drive_dir + "/" + board_tail;

  for (long node = 1; node <= options.Nodes; ++node) {
    spec.NodeNumber = static_cast<int16_t>(node);
    spec.CallerUserNumber = CallerOf(node);
    const std::string node_dir = board_dir + "/NODE" + std::to_string(node);
    if (!sampleboard::WriteBoard(node_dir, data_dir, spec)) {
      WriteFailure(node_dir);
    }
    // Only looked for: the programs read the log in DataPath.
    const std::string marker = node_dir + "/syslog.dbf";
    if (!sampleboard::WriteFileBytes(marker,
                                     sampleboard::SysLogFileBytes({}))) {
      WriteFailure(marker);
    }
  }
  const std::string log = data_dir + "/SYSLOG.DBF";
  if (!WriteSysLog(log, options.Records, tail)) WriteFailure(log);

  const std::string drive = AbsolutePath(drive_dir);
  const std::string board = AbsolutePath(board_dir);
  std::printf("Sample board of %ld node%s written to %s\n", options.Nodes,
              options.Nodes == 1 ? "" : "s", drive.c_str());
  std::printf("DataPath %s is %s\n", data_path.c_str(),
              AbsolutePath(data_dir).c_str());
  std::printf("Run the programs in a node's directory:\n");
  if (!beside_nodes) {
    const char upper = static_cast<char>(letter & ~0x20);
    std::printf("  export DOS_DRIVE_%c=%s\n", upper, drive.c_str());
  }
  for (long node = 1; node <= options.Nodes; ++node) {
    std::printf("  cd %s/NODE%ld && stampin    # node %ld\n", board.c_str(),
                node, node);
  }
  return 0;
}
