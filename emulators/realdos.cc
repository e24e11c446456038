#include "emulators/realdos.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <signal.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "emulators/file_tree.h"
#include "testing/fixtures/test_files.h"

namespace realdos {
namespace {

using dosbox_session::Drive;
using dosbox_session::Session;

// The boot disk holds the batch files and the outputs.
constexpr char kBootDrive = 'A';
// The hard disks: 60 cylinders of 16 heads and 63 sectors, the geometry
// the BIOS gives a disk of this size, with one FAT16 partition from the
// second track on. DOS 4 reads a FAT16 volume of 1-sector clusters
// wrongly; 4-sector clusters are what its own FORMAT chooses.
constexpr int kCylinders = 60;
constexpr int kHeads = 16;
constexpr int kSectors = 63;
constexpr long kPartitionStart = kSectors;
constexpr long kDiskSectors = long{kCylinders} * kHeads * kSectors;

const char* const kTools[] = {"BOOTED.COM", "HOLD.COM", "LEAVE.COM",
                              "POWEROFF.COM"};
// What BOOTED.COM, AUTOEXEC.BAT's first command, writes to the debug
// console.
constexpr char kBootedMark[] = "BOOTED\r\n";
// A boot takes well under a second: 0.64 s for half of 277 boots of
// both DOSes, 15 at once on a machine at a load of 27, 1.8 s at most.
// Seen under such a load, in one FreeDOS boot in five to ten: its
// kernel at "InitDisk", in the BIOS's loop that polls the hard disk's
// status port for a command QEMU has not finished (the BIOS gives it
// 32 s). A session whose DOS has not booted by then is started again,
// at most kBootAttempts times in all: with one boot in five stalling
// under the heaviest load seen, five stalls in a row are rare enough.
constexpr int kBootLimitSeconds = 8;
constexpr int kBootAttempts = 5;

// The system files a boot sector loads, in the order they must take the
// first root entries, for each DOS this tier knows.
const std::vector<std::vector<std::string>> kSystemFiles = {
    {"IO.SYS", "MSDOS.SYS"},
    {"IBMBIO.COM", "IBMDOS.COM"},
    {"KERNEL.SYS"},
    {"$$MOS.SYS", "$$SHELL.SYS"}};
// PC-MOS's tools: ADDTASK.COM starts a task, MOS.COM WAIT n waits n s.
const char* const kPcMosTools[] = {"ADDTASK.COM", "MOS.COM"};

// The name ctest gives the tests of one's own DOS.
constexpr char kOwnDos[] = "own";

std::string Setting(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// The DOS of a run: the one of ../shared/realdos that
// $STAMP_REALDOS_SHARED names (ctest sets it for each of them, and "own"
// for $STAMP_REALDOS_DIR's); without it $STAMP_REALDOS_DIR, else MS-DOS
// 4.00 of ../shared/realdos.
std::string DosDir() {
  const std::string shared = Setting("STAMP_REALDOS_SHARED");
  const std::string chosen = Setting("STAMP_REALDOS_DIR");
  std::string name = "msdos4";
  if (shared == kOwnDos || (shared.empty() && !chosen.empty())) {
    return chosen;
  }
  if (!shared.empty()) name = shared;
  // Shown in the skip line, so without the "..".
  return std::filesystem::path(std::string(STAMP_SOURCE_DIR) +
                               "/../shared/realdos/" + name)
      .lexically_normal()
      .string();
}

// SHARE as the DOS ships it: MS-DOS's SHARE.EXE, FreeDOS's SHARE.COM.
std::string ShareProgram(const std::string& dir) {
  for (const char* name : {"SHARE.EXE", "SHARE.COM"}) {
    if (test_support::FileExists(dir + "/" + name)) return name;
  }
  return "";
}

std::string ToolsDir() { return STAMP_REALDOS_TOOLS_DIR; }

std::string BootSector(const std::string& dir) {
  for (const char* name : {"MSBOOT.BIN", "BOOT.BIN"}) {
    if (test_support::FileExists(dir + "/" + name)) return dir + "/" + name;
  }
  return "";
}

std::vector<std::string> SystemFiles(const std::string& dir) {
  for (const std::vector<std::string>& files : kSystemFiles) {
    bool all = true;
    for (const std::string& file : files) {
      all = all && test_support::FileExists(dir + "/" + file);
    }
    if (all) return files;
  }
  return {};
}

// The entries of a host directory, as paths.
std::vector<std::string> Entries(const std::string& dir) {
  std::vector<std::string> entries;
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return entries;
  while (dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") entries.push_back(dir + "/" + name);
  }
  closedir(d);
  return entries;
}

// Runs an mtools command on an image; false when it fails.
bool Mtools(const std::string& work, std::vector<std::string> arguments) {
  arguments[0] = dosbox_session::FindOnPath(arguments[0]);
  if (arguments[0].empty()) return false;
  const pid_t pid = dosbox_session::Start(
      arguments, {"MTOOLS_SKIP_CHECK=1", "MTOOLS_NO_VFAT=1"},
      work + "/mtools.log");
  if (pid < 0) return false;
  const int status = dosbox_session::WaitAtMost(pid, 60);
  return status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Copies the files and folders of a host directory into the image's root.
bool CopyIn(const std::string& work, const std::string& image,
            const std::string& dir) {
  std::vector<std::string> args = {"mcopy", "-s", "-Q", "-i", image};
  const std::vector<std::string> entries = Entries(dir);
  if (entries.empty()) return true;
  args.insert(args.end(), entries.begin(), entries.end());
  args.push_back("::/");
  return Mtools(work, args);
}

// The host directory made to hold what the image's root holds.
bool CopyOut(const std::string& work, const std::string& image,
             const std::string& dir) {
  std::error_code error;
  for (const std::string& entry : Entries(dir)) {
    std::filesystem::remove_all(entry, error);
    if (error) return false;
  }
  // An empty root has nothing to copy, and mcopy says so with a failure.
  if (Mtools(work, {"mdir", "-b", "-i", image, "::/"}) &&
      test_support::ReadText(work + "/mtools.log").empty()) {
    return true;
  }
  return Mtools(work, {"mcopy", "-s", "-n", "-o", "-i", image, "::/*",
                       dir + "/"});
}

bool MakeFloppy(const std::string& work, const std::string& image,
                const std::string& boot_sector) {
  std::vector<std::string> format = {"mformat", "-C", "-i", image,
                                     "-f", "1440"};
  if (!boot_sector.empty()) {
    format.push_back("-B");
    format.push_back(boot_sector);
  }
  format.push_back("::");
  if (!Mtools(work, format)) return false;
  if (boot_sector.empty()) return true;
  // The boot sector's template names drive 80h: the BPB's drive number
  // (byte 36) must be the floppy's, 0.
  test_support::Bytes bytes = test_support::ReadBytes(image);
  if (bytes.size() < 512) return false;
  bytes[36] = 0;
  return test_support::WriteBytes(image, bytes);
}

void PutLittleEndian(test_support::Bytes* bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) (*bytes)[at + i] = (value >> (8 * i)) & 0xFF;
}

// Cylinder, head and sector of a sector number, as a partition entry
// holds them.
void PutChs(test_support::Bytes* bytes, size_t at, long sector) {
  const long cylinder = sector / (kHeads * kSectors);
  (*bytes)[at] = static_cast<uint8_t>((sector / kSectors) % kHeads);
  (*bytes)[at + 1] = static_cast<uint8_t>(((cylinder >> 2) & 0xC0) |
                                          (sector % kSectors + 1));
  (*bytes)[at + 2] = static_cast<uint8_t>(cylinder & 0xFF);
}

std::string PartitionOf(const std::string& image) {
  return image + "@@" + std::to_string(kPartitionStart * 512);
}

bool MakeHardDisk(const std::string& work, const std::string& image) {
  test_support::Bytes mbr(512, 0);
  const size_t entry = 446;
  mbr[entry] = 0x80;
  PutChs(&mbr, entry + 1, kPartitionStart);
  mbr[entry + 4] = 0x04;  // FAT16 below 32 MB
  PutChs(&mbr, entry + 5, kDiskSectors - 1);
  PutLittleEndian(&mbr, entry + 8, kPartitionStart);
  PutLittleEndian(&mbr, entry + 12, kDiskSectors - kPartitionStart);
  mbr[510] = 0x55;
  mbr[511] = 0xAA;
  if (!test_support::WriteBytes(image, mbr) ||
      truncate(image.c_str(), kDiskSectors * 512) != 0) {
    return false;
  }
  return Mtools(work, {"mformat", "-i", PartitionOf(image), "-T",
                       std::to_string(kDiskSectors - kPartitionStart),
                       "-h", std::to_string(kHeads), "-s",
                       std::to_string(kSectors), "-H",
                       std::to_string(kPartitionStart), "-c", "4", "::"});
}

// Batch files and CONFIG.SYS are DOS text.
std::string DosText(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// The session with the letters of drives kept on the boot disk changed
// to A: in its commands.
Session OnBootDisk(const Session& session) {
  Session changed = session;
  for (const Drive& drive : session.drives) {
    if (drive.letter >= 'B' && drive.letter <= 'D') continue;
    const std::string from = std::string(1, drive.letter) + ":";
    for (std::string& command : changed.commands) {
      for (size_t at = command.find(from); at != std::string::npos;
           at = command.find(from, at + 1)) {
        command[at] = kBootDrive;
      }
    }
  }
  return changed;
}

// The screen's text from the serial console: the BIOS sends a cursor
// move (ESC [ row ; column H) before most characters.
std::string ScreenText(const std::string& raw) {
  std::string text;
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '\x1b' && i + 1 < raw.size() && raw[i + 1] == '[') {
      size_t end = i + 2;
      while (end < raw.size() && !std::isalpha(
                                     static_cast<unsigned char>(raw[end]))) {
        ++end;
      }
      i = end;
      continue;
    }
    text += raw[i];
  }
  return text;
}

// The host's local time `ahead` seconds from now, in `format`, with the
// hundredths of a second when `hundredths`.
std::string LocalTime(const char* format, double ahead, bool hundredths) {
  using std::chrono::system_clock;
  const auto at = system_clock::now() +
                  std::chrono::duration_cast<system_clock::duration>(
                      std::chrono::duration<double>(ahead));
  const std::time_t seconds = std::chrono::system_clock::to_time_t(at);
  std::tm local{};
  localtime_r(&seconds, &local);
  char text[40];
  std::strftime(text, sizeof text, format, &local);
  std::string result = text;
  if (hundredths) {
    const auto fraction = at - std::chrono::system_clock::from_time_t(seconds);
    const long cs = static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(fraction)
            .count() / 10);
    result += (cs < 10 ? ".0" : ".") + std::to_string(cs);
  }
  return result;
}

// The time from QEMU's start to the first line of AUTOEXEC.BAT, about.
constexpr double kBootSeconds = 0.2;

// Gives QEMU's monitor one command line; false when it cannot be sent.
// With `reply`, what the monitor answers in the next half second.
bool MonitorCommand(const std::string& socket_path, const std::string& line,
                    std::string* reply = nullptr) {
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  if (fd < 0) return false;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (socket_path.size() >= sizeof address.sun_path) {
    close(fd);
    return false;
  }
  socket_path.copy(address.sun_path, socket_path.size());
  bool sent = false;
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) ==
      0) {
    const std::string text = line + "\n";
    sent = write(fd, text.data(), text.size()) ==
           static_cast<ssize_t>(text.size());
    // The monitor reads the line before the connection goes.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    if (reply != nullptr) {
      fcntl(fd, F_SETFL, O_NONBLOCK);
      const auto until =
          std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
      char buffer[4096];
      while (std::chrono::steady_clock::now() < until) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got > 0) {
          reply->append(buffer, static_cast<size_t>(got));
        } else {
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
      }
    }
  }
  close(fd);
  return sent;
}

bool SendKey(const std::string& socket_path, const std::string& key) {
  return MonitorCommand(socket_path, "sendkey " + key);
}

// QEMU's exit status after POWEROFF.COM wrote 0 to port F4h.
constexpr int kPoweredOff = 1;

// The name of task t's batch file, of its mark of the end and of the
// folder of its outputs: TASK1 for the first task that ADDTASK starts.
// The outputs are in a folder since a floppy's root holds 224 names.
std::string TaskName(size_t t) { return "TASK" + std::to_string(t + 1); }

// The PC-MOS ladder, after a batch file's last command and a GOTO past
// it.
std::vector<std::string> Subroutine(const std::string& folder) {
  std::vector<std::string> lines = {"goto end"};
  for (const std::string& line :
       dosbox_session::ErrorLevelSubroutine(kBootDrive, folder)) {
    lines.push_back(line);
  }
  lines.push_back(":end");
  return lines;
}

// Task t's batch file: its commands, then a mark that it has ended.
std::string TaskText(const Session& task, size_t t) {
  std::vector<std::string> end = {
      "echo done> " +
      dosbox_session::ScratchFile(kBootDrive, TaskName(t) + ".END")};
  for (const std::string& line : Subroutine(TaskName(t))) {
    end.push_back(line);
  }
  return DosText({"@md " + dosbox_session::ScratchFile(kBootDrive,
                                                       TaskName(t))}) +
         dosbox_session::RunBatch(task, kBootDrive,
                                  dosbox_session::ErrorLevels::kSubroutine,
                                  TaskName(t)) +
         DosText(end);
}

// RUN.BAT: the tasks started (PC-MOS finds a task's batch file in the
// current directory, A:\ here), the session's commands, each ERRORLEVEL
// read right after the program (FreeCOM resets it inside a CALLed batch
// file; PC-MOS's SET resets it, so there a ladder of IF and GOTO alone),
// a wait for each task's mark, a second at a time, and the power-off.
std::string RunText(const Session& session,
                    const std::vector<Session>& tasks, bool pc_mos) {
  std::vector<std::string> start;
  std::vector<std::string> end;
  for (size_t t = 0; t < tasks.size(); ++t) {
    const std::string name = TaskName(t);
    const std::string wait = ":w" + std::to_string(t + 1);
    start.push_back("A:\\ADDTASK.COM 128," + std::to_string(t + 1) + ",," +
                    name + " > NUL");
    end.insert(end.end(),
               {wait,
                "if exist " + dosbox_session::ScratchFile(kBootDrive,
                                                          name + ".END") +
                    " goto d" + std::to_string(t + 1),
                "A:\\MOS.COM WAIT 1 > NUL", "goto " + wait.substr(1),
                ":d" + std::to_string(t + 1)});
  }
  end.push_back("A:\\POWEROFF.COM");
  if (pc_mos) {
    for (const std::string& line : Subroutine("")) end.push_back(line);
  }
  using dosbox_session::ErrorLevels;
  return DosText(start) +
         dosbox_session::RunBatch(session, kBootDrive,
                                  pc_mos ? ErrorLevels::kSubroutine
                                         : ErrorLevels::kInline) +
         DosText(end);
}

// The outputs and exit codes of a batch file's commands, its files in
// the folder `prefix` names ("" or "NAME/"); false, with *error, when an
// ERRORLEVEL is missing.
bool ReadPrograms(const file_tree::Tree& back, const Session& session,
                  const std::string& prefix,
                  std::vector<dosbox_session::ProgramResult>* programs,
                  std::string* error) {
  bool ok = true;
  for (size_t i = 0; i < session.commands.size(); ++i) {
    const std::string n = std::to_string(i + 1);
    dosbox_session::ProgramResult run;
    file_tree::Find(back, prefix + "OUT" + n + ".TXT", &run.output);
    std::string code;
    if (!file_tree::Find(back, prefix + "RC" + n + ".TXT", &code) ||
        !dosbox_session::ParseCode(code, &run.exit_code)) {
      if (ok) *error = "no ERRORLEVEL for " + session.commands[i];
      ok = false;
    }
    programs->push_back(run);
  }
  return ok;
}

}  // namespace

Dos Kind() {
  const std::vector<std::string> files = SystemFiles(DosDir());
  if (files.empty()) return Dos::kMsDos;
  if (files[0] == "KERNEL.SYS") return Dos::kFreeDos;
  if (files[0] == "$$MOS.SYS") return Dos::kPcMos;
  return Dos::kMsDos;
}

bool IsFreeDos() { return Kind() == Dos::kFreeDos; }
bool IsPcMos() { return Kind() == Dos::kPcMos; }

std::string Missing(bool share) {
  const std::string dir = DosDir();
  if (dir.empty()) {
    return "STAMP_REALDOS_DIR is not set: no DOS of your own to boot (the "
           "tests msdos4/, freedos13/ and pcmos502/ boot those of "
           "../shared/realdos)";
  }
  if (!std::filesystem::is_directory(dir)) {
    return "no DOS to boot: " + dir + " does not exist";
  }
  if (BootSector(dir).empty() || SystemFiles(dir).empty() ||
      !test_support::FileExists(dir + "/COMMAND.COM")) {
    return "no DOS to boot: " + dir +
           " holds no boot sector, system files and COMMAND.COM";
  }
  // PC-MOS's kernel shares and locks files itself: no SHARE to load.
  if (share && !IsPcMos() && ShareProgram(dir).empty()) {
    return "no SHARE.EXE or SHARE.COM in " + dir;
  }
  if (IsPcMos()) {
    for (const char* tool : {"ADDTASK.COM", "MOS.COM", "$386.SYS"}) {
      if (!test_support::FileExists(dir + "/" + tool)) {
        return std::string("no ") + tool + " in " + dir;
      }
    }
  }
  if (dosbox_session::FindOnPath("qemu-system-i386").empty()) {
    return "qemu-system-i386 not found: apt-get install qemu-system-x86";
  }
  if (dosbox_session::FindOnPath("mcopy").empty()) {
    return "mtools not found: apt-get install mtools";
  }
  for (const char* tool : kTools) {
    if (!test_support::FileExists(ToolsDir() + "/" + tool)) {
      return std::string("the DOS test tool ") + tool + " is not built in " +
             ToolsDir() + ": apt-get install nasm, then build again";
    }
  }
  return "";
}

Result Run(const Session& given, const Options& options) {
  Result result;
  dosbox_session::SessionResult& outcome = result.session;
  outcome.error = Missing(options.share);
  if (!outcome.error.empty()) return result;
  const Session session = OnBootDisk(given);
  const std::string dos = DosDir();
  test_support::TempDir work;
  const std::string floppy = work.File("a.img");
  const std::string boot = work.File("boot");
  if (!test_support::MakeDir(boot) ||
      !MakeFloppy(work.path(), floppy, BootSector(dos))) {
    outcome.error = "cannot make the boot disk: " +
                    test_support::ReadText(work.File("mtools.log"));
    return result;
  }
  // The system files first, marked system, hidden and read-only.
  std::vector<std::string> system = SystemFiles(dos);
  for (const std::string& file : system) {
    if (!Mtools(work.path(), {"mcopy", "-i", floppy, dos + "/" + file,
                              "::/" + file}) ||
        !Mtools(work.path(),
                {"mattrib", "-i", floppy, "+s", "+h", "+r", "::/" + file})) {
      outcome.error = "cannot put " + file + " on the boot disk";
      return result;
    }
  }
  // The clock: QEMU's BIOS reads a real-time clock of 21:51 or later as
  // 2 h 9 min later, so DOS's time is set at boot from the host's, as
  // the line stampout writes needs; the date comes from QEMU's clock.
  // RUN.BAT is not CALLed: it reads each ERRORLEVEL itself and ends
  // with the power-off.
  std::vector<std::string> autoexec = {"@echo off", "A:\\BOOTED.COM",
                                       "time %TIME%"};
  const bool pc_mos = IsPcMos();
  std::vector<std::string> files = {dos + "/COMMAND.COM"};
  if (options.share && !pc_mos) {
    const std::string share = ShareProgram(dos);
    files.push_back(dos + "/" + share);
    autoexec.push_back("A:\\" + share + " > NUL");
  }
  autoexec.push_back(dosbox_session::ScratchFile(kBootDrive, "RUN.BAT"));
  for (const char* tool : kTools) files.push_back(ToolsDir() + "/" + tool);
  if (pc_mos) {
    for (const char* tool : kPcMosTools) files.push_back(dos + "/" + tool);
  }
  if (!options.tasks.empty() && !pc_mos) {
    outcome.error = "only PC-MOS runs tasks side by side";
    return result;
  }
  // FreeDOS reads FDCONFIG.SYS in place of CONFIG.SYS: the same, and
  // without the kernel's two-second wait for a key at boot. PC-MOS with
  // tasks takes their memory from its memory manager, and refuses FILES=
  // there.
  std::vector<std::string> config = {
      "FILES=30", "BUFFERS=20", "SHELL=A:\\COMMAND.COM A:\\ /E:1024 /P"};
  if (!options.tasks.empty()) {
    config = {"MEMDEV=A:\\$386.SYS", config.back()};
    files.push_back(dos + "/$386.SYS");
  }
  std::vector<std::string> freedos_config = {"SWITCHES=/F"};
  freedos_config.insert(freedos_config.end(), config.begin(), config.end());
  if (!test_support::WriteText(boot + "/CONFIG.SYS", DosText(config)) ||
      !test_support::WriteText(boot + "/FDCONFIG.SYS",
                               DosText(freedos_config)) ||
      !test_support::WriteText(boot + "/RUN.BAT",
                               RunText(session, options.tasks, pc_mos))) {
    outcome.error = "cannot write the boot disk's files in " + boot;
    return result;
  }
  for (size_t t = 0; t < options.tasks.size(); ++t) {
    Session task = options.tasks[t];
    task.drives = given.drives;
    task = OnBootDisk(task);
    if (!test_support::WriteText(boot + "/" + TaskName(t) + ".BAT",
                                 TaskText(task, t))) {
      outcome.error = "cannot write the batch file of a task in " + boot;
      return result;
    }
  }
  for (const std::string& entry : Entries(boot)) files.push_back(entry);
  std::vector<std::string> drives_args;
  int hard_disks = 0;
  for (const Drive& drive : session.drives) {
    const std::string letter(1, drive.letter);
    if (drive.letter < 'B' || drive.letter > 'D') {
      if (!drive.read_only) {
        outcome.error = "drive " + letter + ": must be B:, C:, D: or "
                        "read-only";
        return result;
      }
      for (const std::string& entry : Entries(drive.host_dir)) {
        files.push_back(entry);
      }
      continue;
    }
    const std::string image = work.File(letter + ".img");
    const bool floppy_b = drive.letter == 'B';
    if (!floppy_b && drive.letter != static_cast<char>('C' + hard_disks)) {
      outcome.error = "hard disks are C: and then D:";
      return result;
    }
    const std::string volume = floppy_b ? image : PartitionOf(image);
    if (!(floppy_b ? MakeFloppy(work.path(), image, "")
                   : MakeHardDisk(work.path(), image)) ||
        !CopyIn(work.path(), volume, drive.host_dir)) {
      outcome.error = "cannot make the image of drive " + letter + ": " +
                      test_support::ReadText(work.File("mtools.log"));
      return result;
    }
    if (floppy_b) {
      drives_args.push_back("-drive");
      drives_args.push_back(
          "if=floppy,index=1,format=raw,file=" + image +
          (drive.read_only ? ",readonly=on" : ""));
    } else {
      drives_args.push_back("-drive");
      drives_args.push_back("if=ide,index=" + std::to_string(hard_disks++) +
                            ",format=raw,file=" + image);
    }
  }
  std::vector<std::string> copy = {"mcopy", "-i", floppy};
  copy.insert(copy.end(), files.begin(), files.end());
  copy.push_back("::/");
  if (!Mtools(work.path(), copy)) {
    outcome.error = "cannot fill the boot disk: " +
                    test_support::ReadText(work.File("mtools.log"));
    return result;
  }

  const std::string monitor = work.File("monitor");
  size_t next_key = 0;
  int status = -1;
  std::string hung_registers;
  bool boot_hung = false;
  auto start = std::chrono::steady_clock::now();
  for (int attempt = 1; attempt <= kBootAttempts; ++attempt) {
    // AUTOEXEC.BAT last, just before QEMU starts, for the time it sets.
    std::string autoexec_text = DosText(autoexec);
    autoexec_text.replace(autoexec_text.find("%TIME%"), 6,
                          LocalTime("%H:%M:%S", kBootSeconds, true));
    std::error_code ignored;
    std::filesystem::remove(work.File("debug.txt"), ignored);
    std::filesystem::remove(work.File("console.raw"), ignored);
    if (!test_support::WriteText(work.File("AUTOEXEC.BAT"), autoexec_text) ||
        !Mtools(work.path(), {"mcopy", "-o", "-i", floppy,
                              work.File("AUTOEXEC.BAT"),
                              "::/AUTOEXEC.BAT"})) {
      outcome.error = "cannot write AUTOEXEC.BAT";
      return result;
    }
    std::vector<std::string> qemu = {
        dosbox_session::FindOnPath("qemu-system-i386"),
        "-M", "isapc", "-accel", "tcg", "-cpu", "486", "-m", "16",
        "-display", "none", "-serial", "file:" + work.File("console.raw"),
        "-device", "sga",
        "-rtc", "base=" + LocalTime("%Y-%m-%dT%H:%M:%S", 0, false),
        "-device", "isa-debug-exit,iobase=0xf4,iosize=0x04",
        "-debugcon", "file:" + work.File("debug.txt"),
        "-monitor", "unix:" + monitor + ",server=on,wait=off",
        "-drive", "if=floppy,index=0,format=raw,file=" + floppy, "-boot",
        "a"};
    qemu.insert(qemu.end(), drives_args.begin(), drives_args.end());
    if (options.instruction_clock) {
      // 1 us of guest time an instruction, and no waiting while the
      // guest halts: QEMU counts some 8 million instructions a second
      // this way, so the guest's clock runs about 8 times the machine's.
      qemu.insert(qemu.end(), {"-icount", "shift=10,sleep=off"});
    }
    start = std::chrono::steady_clock::now();
    const auto deadline =
        start + std::chrono::seconds(session.timeout_seconds);
    const auto boot_deadline = start + std::chrono::seconds(kBootLimitSeconds);
    const pid_t pid = dosbox_session::Start(qemu, {}, work.File("qemu.log"));
    if (pid < 0) {
      outcome.error = "cannot start " + qemu[0];
      return result;
    }
    // Waits for QEMU, pressing the keys as their moments come.
    bool booted = false;
    boot_hung = false;
    for (;;) {
      int wait_status = 0;
      const pid_t done = waitpid(pid, &wait_status, WNOHANG);
      if (done == pid) {
        status = wait_status;
        break;
      }
      if (done < 0) break;
      const auto now = std::chrono::steady_clock::now();
      const std::string debug = test_support::ReadText(work.File("debug.txt"));
      booted = booted || debug.compare(0, std::strlen(kBootedMark),
                                       kBootedMark) == 0;
      boot_hung = !booted && now >= boot_deadline;
      if (now >= deadline || boot_hung) {
        // Where the processor is, for the report of a hung guest.
        hung_registers.clear();
        MonitorCommand(monitor, "info registers", &hung_registers);
        kill(-pid, SIGKILL);
        waitpid(pid, &wait_status, 0);
        break;
      }
      if (next_key < options.keys.size() &&
          debug.find(options.keys[next_key].after) != std::string::npos) {
        if (SendKey(monitor, options.keys[next_key].name)) ++next_key;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!boot_hung) break;
    outcome.emulator_breakdowns = attempt;
  }
  outcome.seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
          .count();
  result.console = ScreenText(test_support::ReadText(work.File("console.raw")));
  result.debug = test_support::ReadText(work.File("debug.txt"));
  if (result.debug.compare(0, std::strlen(kBootedMark), kBootedMark) == 0) {
    result.debug.erase(0, std::strlen(kBootedMark));
  }
  const std::string log = test_support::ReadText(work.File("qemu.log"));
  if (boot_hung) {
    outcome.error = "DOS did not boot within " +
                    std::to_string(kBootLimitSeconds) + " s, " +
                    std::to_string(kBootAttempts) + " times; the screen:\n" +
                    result.console + "\nthe processor then:\n" +
                    hung_registers;
    return result;
  }
  if (status < 0) {
    outcome.error = "QEMU took longer than " +
                    std::to_string(session.timeout_seconds) +
                    " s; the debug console: " + result.debug +
                    "\nthe screen:\n" + result.console +
                    "\nthe processor then:\n" + hung_registers;
    return result;
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != kPoweredOff) {
    outcome.error = "QEMU ended without the power-off (status " +
                    std::to_string(status) + "): " + log + "\nthe screen:\n" +
                    result.console;
    return result;
  }
  if (next_key < options.keys.size()) {
    outcome.error = "the key " + options.keys[next_key].name +
                    " was not pressed: no \"" + options.keys[next_key].after +
                    "\" on the debug console";
    return result;
  }
  hard_disks = 0;
  for (const Drive& drive : session.drives) {
    if (drive.letter < 'C' || drive.letter > 'D') continue;
    const std::string image = work.File(std::string(1, drive.letter) +
                                        ".img");
    if (!drive.read_only &&
        !CopyOut(work.path(), PartitionOf(image), drive.host_dir)) {
      outcome.error = std::string("cannot copy drive ") + drive.letter +
                      ": back: " + test_support::ReadText(work.File(
                                       "mtools.log"));
      return result;
    }
  }
  const std::string outputs = work.File("out");
  if (!test_support::MakeDir(outputs) ||
      !CopyOut(work.path(), floppy, outputs)) {
    outcome.error = "cannot read the boot disk back";
    return result;
  }
  const file_tree::Tree back = file_tree::Read(outputs);
  outcome.ok = ReadPrograms(back, session, "", &outcome.programs,
                            &outcome.error);
  for (size_t t = 0; t < options.tasks.size(); ++t) {
    result.tasks.emplace_back();
    std::string error;
    if (!ReadPrograms(back, options.tasks[t], TaskName(t) + "/",
                      &result.tasks.back(), &error)) {
      outcome.ok = false;
      outcome.error = TaskName(t) + ": " + error;
    }
  }
  if (!outcome.ok) outcome.error += "; the screen:\n" + result.console;
  return result;
}

}  // namespace realdos
