// Many nodes on one activity.log: see shared_log_run.h.
#include "emulators/shared_log_run.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "emulators/dos_comparison.h"
#include "emulators/dosbox_session.h"
#include "testing/runners/host_run.h"
#include "testing/fixtures/test_files.h"

namespace shared_log {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Runs several nodes, some inside DOSBox and some as host processes, that append to one activity
// log, and then counts what the log holds against what the nodes reported. Run copies the
// programs, builds a board, learns each node's log lines from a trial run, and then starts the
// sessions, the host threads and, when asked, a killer thread. The atomic sessions_done flag ends
// the open-ended loops, and a mutex guards the table of living DOSBox sessions. The counters are
// added up after the threads are joined, so they need no lock of their own.
constexpr const char* kLockDir = "ACTIVITY.LCK";

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string Upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// The names in `dir` that are activity.log to DOS.
std::vector<std::string> LogNames(const std::string& dir) {
  std::vector<std::string> names;
  std::error_code error;
  // With the error_code overload a directory that cannot be opened gives an empty list instead of
  // an exception.
  for (const auto& entry : fs::directory_iterator(dir, error)) {
    const std::string name = entry.path().filename().string();
    // A case-sensitive host file system can hold activity.log and ACTIVITY.LOG side by side, which
    // DOS would take for one file; Run reports more than one name as a split log.
    if (Upper(name) == "ACTIVITY.LOG") names.push_back(name);
  }
  return names;
}

std::string NodeDir(int node) { return "C:\\SLBBS\\NODE" + std::to_string(node); }

// Runs a host program in `dir` with the board's drive and the node's
// SLBBS; the child's pid goes to *running while it runs. The exit code,
// or -2 when it was killed.
int RunHost(const std::string& program, const std::string& dir,
            const std::string& drive, int node, std::atomic<pid_t>* running) {
  // These two strings must outlive the execve below and stay unchanged after their data() pointers
  // go into envp.
  std::string slbbs = "SLBBS=" + NodeDir(node);
  std::string drive_c = "DOS_DRIVE_C=" + drive;
  // Everything the child needs is made before the fork: the child of a
  // process with threads may only make async-signal-safe calls until its
  // exec (an allocation there can wait for ever on another thread's
  // lock).
  std::vector<char*> envp;
  for (char** e = environ; *e != nullptr; ++e) {
    // An inherited setting is dropped so that the child sees one value for each name. The lengths
    // 6 and 12 include the equals sign, so a longer name that merely starts with SLBBS is kept.
    if (std::strncmp(*e, "SLBBS=", 6) != 0 &&
        std::strncmp(*e, "DOS_DRIVE_C=", 12) != 0) {
      envp.push_back(*e);
    }
  }
  envp.push_back(slbbs.data());
  envp.push_back(drive_c.data());
  // execve finds the end of the environment by this null pointer.
  envp.push_back(nullptr);
  char* const argv[] = {const_cast<char*>(program.c_str()), nullptr};
  pid_t pid = fork();
  if (pid == 0) {
    // The child leaves with _exit, which skips the parent's exit handlers and buffered output. The
    // codes 125 to 127 are not 0, so the caller counts such a run as failed.
    if (chdir(dir.c_str()) != 0) _exit(126);
    const int null = open("/dev/null", O_WRONLY);
    if (null < 0) _exit(125);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    close(null);
    execve(program.c_str(), argv, envp.data());
    _exit(127);
  }
  if (pid < 0) return -1;
  // Publishes the pid for the killer thread, which reads 0 as nothing to stop.
  if (running != nullptr) running->store(pid);
  int status = 0;
  // Waits again when a signal interrupts the call. Without WUNTRACED it does not return for a
  // child that the killer has merely stopped, so a pause is not mistaken for an end.
  while (waitpid(pid, &status, 0) < 0) {
  }
  if (running != nullptr) running->store(0);
  if (WIFSIGNALED(status)) return -2;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string ReadFile(const std::string& path) {
  return test_support::ReadText(path);
}

long CountLines(const std::string& path) {
  const std::string text = ReadFile(path);
  long lines = 0;
  // Each comparison adds 0 or 1; a last line without a newline is not counted.
  for (char c : text) lines += c == '\n';
  return lines;
}

// The DOSBox node's batch file: `calls` times STAMPIN and STAMPOUT in the
// data directory, each run's ERRORLEVEL noted on the scratch drive Y:.
std::string NodeBatch(int node, int calls) {
  // For two calls the file runs STAMPIN, STAMPOUT, STAMPIN, STAMPOUT, and if all succeed OKI.TXT
  // and OKO.TXT get two lines each, which Run later counts.
  std::string text = "@echo off\r\nSET SLBBS=" + NodeDir(node) +
                     "\r\nC:\r\nCD \\SLBBS\\DATA\r\n";
  for (int i = 0; i < calls; ++i) {
    for (const char* which : {"I", "O"}) {
      const std::string program =
          std::string(which) == "I" ? "STAMPIN" : "STAMPOUT";
      text += "D:\\" + program + ".EXE > NUL\r\n";
      // IF ERRORLEVEL 1 holds for 1 and anything above, so this test and its negation below note
      // each finished run exactly once.
      text += "IF ERRORLEVEL 1 ECHO F>> Y:\\FAIL" + std::string(which) +
              ".TXT\r\n";
      text += "IF NOT ERRORLEVEL 1 ECHO K>> Y:\\OK" + std::string(which) +
              ".TXT\r\n";
    }
  }
  // Written last, so Run can take the presence of DONE.TXT as proof that the batch got through its
  // calls.
  return text + "ECHO END> Y:\\DONE.TXT\r\n";
}

std::string DosBoxConfiguration(const std::string& board,
                                const std::string& programs,
                                const std::string& scratch) {
  // The autoexec section mounts the shared board as C:, the program copies as D: and the node's
  // own scratch directory as Y:, runs the batch file and exits, which ends the emulator and lets
  // Run's wait return.
  return "[sdl]\nfullscreen=false\noutput=surface\nautolock=false\n"
         "waitonerror=false\n[dosbox]\nmachine=svga_s3\nmemsize=16\n"
         "[cpu]\ncore=auto\ncputype=auto\ncycles=max\n"
         "[mixer]\nnosound=true\n[midi]\nmpu401=none\nmididevice=none\n"
         "[sblaster]\nsbtype=none\n[gus]\ngus=false\n"
         "[speaker]\npcspeaker=false\ntandy=off\ndisney=false\n"
         "[serial]\nserial1=disabled\nserial2=disabled\n"
         "[dos]\nxms=true\nems=true\numb=true\n[ipx]\nipx=false\n"
         "[autoexec]\n@echo off\nmount c \"" + board + "\"\nmount d \"" +
         programs + "\"\nmount y \"" + scratch +
         "\"\ncall Y:\\NODE.BAT\nexit\n";
}

// Whether the process has a file named activity.log (any case) open in
// the data directory; *moved tells whether the descriptor's offset has
// left the start (a node inside the lock has looked for the end: DOSBox
// seeks there, the host asks lseek for the size; a node that waits for
// the lock has only opened the file).
bool HasLogOpen(pid_t pid, const std::string& data, bool* moved) {
  *moved = false;
  const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
  DIR* dir = opendir(fds.c_str());
  if (dir == nullptr) return false;
  bool open = false;
  while (const dirent* entry = readdir(dir)) {
    char target[4096];
    const std::string link = fds + "/" + entry->d_name;
    // readlink adds no terminating null, so the path is built from the returned length. The
    // entries . and .. are not links and fail here, which skips them.
    const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
    if (n <= 0) continue;
    const std::string path(target, static_cast<size_t>(n));
    const size_t slash = path.find_last_of('/');
    // The directory is compared as text with the path the kernel reports, so data must be spelled
    // the same way, with no symbolic link in it.
    if (slash != std::string::npos && path.substr(0, slash) == data &&
        Upper(path.substr(slash + 1)) == "ACTIVITY.LOG") {
      open = true;
      const std::string info = test_support::ReadText(
          "/proc/" + std::to_string(pid) + "/fdinfo/" + entry->d_name);
      // The text starts like "pos:" followed by a tab and a number; atol skips the tab, so an
      // offset of 480 sets *moved and 0 does not. One such descriptor is enough.
      if (info.compare(0, 4, "pos:") == 0 && std::atol(info.c_str() + 4) > 0) {
        *moved = true;
      }
    }
  }
  closedir(dir);
  return open;
}

// Whether the process holds an open-file-description lock (the region
// lock of the append, which a host node takes before the append lock).
bool HoldsOfdLock(pid_t pid) {
  const std::string fds = "/proc/" + std::to_string(pid) + "/fdinfo";
  DIR* dir = opendir(fds.c_str());
  if (dir == nullptr) return false;
  bool held = false;
  while (const dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    const std::string info =
        test_support::ReadText(fds + "/" + entry->d_name);
    // The kernel lists the locks of a descriptor in its fdinfo text and marks this kind as OFDLCK.
    if (info.find("OFDLCK") != std::string::npos) held = true;
  }
  closedir(dir);
  return held;
}

// The lock directory's identity, or "" when there is none.
std::string LockIdentity(const std::string& data) {
  // lstat looks at the name itself and follows no link. The inode number alone would not do, since
  // a directory removed and made again can get the same one; the change time tells the two apart.
  struct stat info;
  if (lstat((data + "/" + kLockDir).c_str(), &info) != 0) return "";
  return std::to_string(info.st_ino) + ":" +
         std::to_string(info.st_ctim.tv_sec) + "." +
         std::to_string(info.st_ctim.tv_nsec);
}

// The node's own thread writes the counters and Run reads them after the join, so they are plain
// numbers; running is atomic because the killer reads it meanwhile. Run keeps the nodes behind
// unique_ptr, so the addresses held by the threads survive growth of the vector.
struct HostNode {
  int node = 0;
  std::atomic<pid_t> running{0};
  long ok_in = 0, ok_out = 0, failed = 0, killed = 0;
  std::thread thread;
};

}  // namespace

Figures Run(const Setup& setup) {
  Figures figures;
  // Taken before the preparations, so copying, building and calibration use up part of
  // timeout_seconds.
  const auto start = Clock::now();
  const std::string bin =
      setup.bin_dir.empty() ? test_support::BinDir() : setup.bin_dir;
  const std::string dos = setup.dos_dir.empty() ? dos_comparison::DosDir()
                                                : setup.dos_dir;
  std::string missing;
  const std::string dosbox = dosbox_session::FindDosBox(&missing);
  // Checked for any setup, also one with no DOSBox nodes.
  if (dosbox.empty()) {
    figures.error = missing;
    return figures;
  }
  test_support::TempDir work(test_support::Where::kOnDisk);
  // The programs copied first: a build that replaces them meanwhile
  // would otherwise hand DOSBox a half-written program, whose load fails
  // with no message and the ERRORLEVEL of the run before.
  const std::string programs = work.File("programs");
  const std::vector<std::pair<std::string, std::string>> copies = {
      {bin + "/stampin/stampin", programs + "/stampin/stampin"},
      {bin + "/stampout/stampout", programs + "/stampout/stampout"},
      {dos + "/STAMPIN.EXE", programs + "/STAMPIN.EXE"},
      {dos + "/STAMPOUT.EXE", programs + "/STAMPOUT.EXE"}};
  for (const auto& [from, to] : copies) {
    std::error_code copied;
    fs::create_directories(fs::path(to).parent_path(), copied);
    // The same error_code serves both steps, so a failure to make the directory skips the copy and
    // is reported below.
    if (!copied) fs::copy_file(from, to, copied);
    if (copied) {
      figures.error = "could not copy " + from + ": " + copied.message();
      return figures;
    }
  }
  const std::string board = work.File("c");
  const std::string data = board + "/SLBBS/DATA";
  // Nodes are numbered from 1, DOSBox first: with 2 DOSBox and 3 host nodes, 1 and 2 are DOSBox
  // and 3 to 5 are host nodes.
  const int nodes = setup.dos_nodes + setup.host_nodes;
  const std::string tool = test_support::BinDir() +
                           "/sampleboard/stamp-sample-board";
  // The single quotes keep the shell from treating the backslashes of the DOS path as escapes.
  const std::string make = "'" + tool + "' --data-path='C:\\SLBBS\\DATA\\' "
                           "--nodes=" + std::to_string(nodes) + " '" + board +
                           "' >/dev/null";
  if (std::system(make.c_str()) != 0) {
    figures.error = "could not write the board: " + make;
    return figures;
  }
  // Each node's line, from a run of the host program on a copy.
  std::map<std::string, int> in_line_node;
  std::vector<std::string> out_prefixes;  // "  950614 ", a node's date
  const std::string copy = work.File("calibration");
  for (int node = 1; node <= nodes; ++node) {
    // A fresh copy for each node keeps the entries of the earlier ones out of its log.
    fs::remove_all(copy);
    fs::copy(board, copy, fs::copy_options::recursive);
    const std::string copy_data = copy + "/SLBBS/DATA";
    // The exit codes are not looked at here; a run that wrote nothing shows up in the length check
    // below.
    RunHost(programs + "/stampin/stampin", copy_data, copy, node, nullptr);
    RunHost(programs + "/stampout/stampout", copy_data, copy, node, nullptr);
    const std::string log = ReadFile(copy_data + "/activity.log");
    const size_t end = log.find("\r\n");
    // The second entry is 15 bytes: a prefix of 9, four digits and the line end of 2.
    if (end == std::string::npos || log.size() < end + 2 + 15) {
      figures.error = "the host programs wrote no entry for node " +
                      std::to_string(node) + ": " + log;
      return figures;
    }
    in_line_node[log.substr(0, end + 2)] = node;
    out_prefixes.push_back(log.substr(end + 2, 9));
  }
  fs::remove_all(copy);

  // The DOSBox nodes, numbered first.
  std::vector<pid_t> dosboxes;
  std::vector<std::string> scratches;
  for (int i = 0; i < setup.dos_nodes; ++i) {
    const std::string scratch = work.File("dos" + std::to_string(i + 1));
    fs::create_directories(scratch);
    test_support::WriteText(scratch + "/NODE.BAT", NodeBatch(i + 1, setup.calls));
    test_support::WriteText(scratch + "/dosbox.conf",
                            DosBoxConfiguration(board, programs, scratch));
    // Each emulator gets its own HOME, so the nodes share no per-user files, and SDL's dummy
    // drivers let it run without a display or sound device.
    dosboxes.push_back(dosbox_session::Start(
        {dosbox, "-conf", scratch + "/dosbox.conf"},
        {"HOME=" + scratch, "SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"},
        scratch + "/emulator.log"));
    scratches.push_back(scratch);
  }
  std::atomic<bool> sessions_done{false};
  std::vector<std::unique_ptr<HostNode>> hosts;
  for (int i = 0; i < setup.host_nodes; ++i) {
    auto host = std::make_unique<HostNode>();
    host->node = setup.dos_nodes + i + 1;
    HostNode* h = host.get();
    // Without DOSBox nodes each host node makes `calls` calls itself.
    const int own_calls = setup.dos_nodes == 0 ? setup.calls : -1;
    // The strings are captured by copy, but h and sessions_done point into Run's own data, so the
    // thread has to be joined before Run returns.
    host->thread = std::thread([h, &sessions_done, programs, data, board,
                                own_calls] {
      // The flag is read between pairs, so a STAMPIN is followed by its STAMPOUT even when the
      // sessions end in between.
      for (int call = 0; own_calls < 0 ? !sessions_done.load()
                                       : call < own_calls;
           ++call) {
        for (const char* program : {"stampin", "stampout"}) {
          const int code =
              RunHost(programs + "/" + program + "/" + program, data, board,
                      h->node, &h->running);
          if (code == 0) {
            // Index 5 is the first letter after "stamp": i in stampin, o in stampout.
            ++(program[5] == 'i' ? h->ok_in : h->ok_out);
          } else if (code == -2) {
            ++h->killed;
          } else {
            ++h->failed;
          }
        }
      }
    });
    hosts.push_back(std::move(host));
  }

  // The killer: all nodes stopped, one that has the log open while the
  // lock is there is killed, the others go on.
  std::vector<bool> dos_alive(dosboxes.size(), true);
  std::mutex alive_mutex;
  int dos_kills = 0;
  std::thread killer;
  if (setup.kills > 0) {
    killer = std::thread([&] {
      // The fixed seed repeats the sequence of random numbers, though the timing of the processes
      // still varies.
      std::mt19937 random(12345);
      int kills = 0;
      while (kills < setup.kills && !sessions_done.load()) {
        // A moment when some node is inside the lock.
        while (LockIdentity(data).empty() && !sessions_done.load()) {
          std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        std::vector<pid_t> stopped;
        std::vector<int> stopped_dos;
        {
          std::lock_guard<std::mutex> guard(alive_mutex);
          for (size_t i = 0; i < dosboxes.size(); ++i) {
            if (!dos_alive[i]) continue;
            // The negative number signals the whole process group of the session, not just one
            // process.
            kill(-dosboxes[i], SIGSTOP);
            stopped.push_back(dosboxes[i]);
            // Runs parallel to stopped: the index of a DOSBox node, or -1 for a host process.
            stopped_dos.push_back(static_cast<int>(i));
          }
        }
        for (auto& h : hosts) {
          const pid_t pid = h->running.load();
          // The test for 0 matters, because kill with pid 0 would stop this program's own process
          // group.
          if (pid > 0 && kill(pid, SIGSTOP) == 0) {
            stopped.push_back(pid);
            stopped_dos.push_back(-1);
          }
        }
        std::vector<size_t> candidates;
        // Read again now that the nodes are stopped, since the lock may have been given back or
        // changed hands after the poll above.
        const std::string identity = LockIdentity(data);
        if (!identity.empty()) {
          // DOSBox and host victims alternate until the DOSBox share is used up: with dos_kills at
          // 2, kills 0 and 2 take a DOSBox node, kills 1, 3 and later ones a host node.
          const bool want_dos = dos_kills < setup.dos_kills && kills % 2 == 0;
          std::vector<size_t> inside;
          for (size_t k = 0; k < stopped.size(); ++k) {
            bool moved = false;
            // A host process must also hold the region lock; a DOSBox node is judged by its open
            // log and the offset alone.
            if ((stopped_dos[k] >= 0) == want_dos &&
                HasLogOpen(stopped[k], data, &moved) &&
                (want_dos || HoldsOfdLock(stopped[k]))) {
              candidates.push_back(k);
              if (moved) inside.push_back(k);
            }
          }
          // Only a node that is inside the lock is killed; else another
          // moment is waited for.
          candidates = inside;
        }
        // One past the last index stands for no victim, so the loop below then resumes all the
        // stopped processes.
        size_t victim = stopped.size();
        if (!candidates.empty()) {
          victim = candidates[random() % candidates.size()];
          if (stopped_dos[victim] >= 0) {
            // The kill and the cleared flag happen under one lock. The waiting loop, woken by the
            // death, therefore cannot still read the node as alive and report it as too slow.
            std::lock_guard<std::mutex> guard(alive_mutex);
            kill(-stopped[victim], SIGKILL);
            dos_alive[static_cast<size_t>(stopped_dos[victim])] = false;
            ++dos_kills;
            ++figures.killed_runs;
          } else {
            // Not counted here: RunHost returns -2 for it and the node's thread adds it to killed.
            kill(stopped[victim], SIGKILL);
          }
          ++kills;
        }
        for (size_t k = 0; k < stopped.size(); ++k) {
          if (k == victim) continue;
          kill(stopped_dos[k] >= 0 ? -stopped[k] : stopped[k], SIGCONT);
        }
        // No kill was counted in this pass, so the search starts over with the same turn.
        if (victim == stopped.size()) continue;
        const bool dos_victim = stopped_dos[victim] >= 0;
        // Left inside the lock: the lock stays the same for seconds, where
        // a live holder gives it back within milliseconds.
        const auto killed_at = Clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(3));
        // A changed or vanished identity means the lock did not stay behind, so the kill is not
        // counted as one inside it.
        if (identity.empty() || LockIdentity(data) != identity) continue;
        ++figures.kills_inside;
        if (dos_victim) ++figures.dos_kills_inside;
        // Ends when another node removes or replaces the abandoned lock, or after 90 seconds. The
        // measured time includes the 3 seconds above and is accurate to about a tenth of a second.
        while (LockIdentity(data) == identity && SecondsSince(killed_at) < 90) {
          std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        const double recovery = SecondsSince(killed_at);
        if (recovery > figures.longest_recovery_seconds) {
          figures.longest_recovery_seconds = recovery;
        }
      }
    });
  }

  bool sessions_ok = true;
  for (size_t i = 0; i < dosboxes.size(); ++i) {
    // One deadline for all sessions: with a timeout of 600 and 590 seconds gone, this node gets
    // 10. Once the time is used up, each remaining one still gets 1 second.
    const int remaining =
        setup.timeout_seconds - static_cast<int>(SecondsSince(start));
    const int status =
        dosbox_session::WaitAtMost(dosboxes[i], remaining > 1 ? remaining : 1);
    bool alive;
    {
      std::lock_guard<std::mutex> guard(alive_mutex);
      alive = dos_alive[i];
      // Keeps the killer from signalling a process group whose session has already been waited
      // for.
      dos_alive[i] = false;
    }
    // A session the killer ended is not judged, since it cannot have written DONE.TXT.
    if (alive && (status == -1 ||
                  !fs::exists(scratches[i] + "/DONE.TXT"))) {
      sessions_ok = false;
      figures.error += "DOSBox node " + std::to_string(i + 1) +
                       " did not end its calls in time; ";
    }
  }
  // Set after the last DOSBox session, which lets the killer and the open-ended host loops finish.
  // The killer resumes what it stopped in each pass, so no paused child holds up the joins.
  sessions_done = true;
  if (killer.joinable()) killer.join();
  for (auto& h : hosts) h->thread.join();

  // What ended well, by node.
  std::map<int, long> ok_in;
  long ok_out = 0;
  for (size_t i = 0; i < scratches.size(); ++i) {
    ok_in[static_cast<int>(i) + 1] = CountLines(scratches[i] + "/OKI.TXT");
    ok_out += CountLines(scratches[i] + "/OKO.TXT");
    figures.failed_runs += CountLines(scratches[i] + "/FAILI.TXT") +
                           CountLines(scratches[i] + "/FAILO.TXT");
  }
  for (auto& h : hosts) {
    ok_in[h->node] = h->ok_in;
    ok_out += h->ok_out;
    figures.failed_runs += h->failed;
    figures.killed_runs += h->killed;
  }
  // Expected counts runs that reported success. A killed run is not among them, so an entry it had
  // already written shows up as extra.
  for (const auto& [node, count] : ok_in) figures.expected += count;
  figures.expected += ok_out;

  // What the log holds.
  const std::vector<std::string> names = LogNames(data);
  figures.split_logs = names.size() > 1 ? 1 : 0;
  std::map<int, long> found_in;
  long found_out = 0;
  for (const std::string& name : names) {
    const std::string log = ReadFile(data + "/" + name);
    for (size_t at = 0; at < log.size();) {
      size_t end = log.find("\r\n", at);
      // A rest without a line end is taken up to the end of the log, so a cut-off entry is
      // examined too.
      end = end == std::string::npos ? log.size() : end + 2;
      const std::string line = log.substr(at, end - at);
      at = end;
      const auto in = in_line_node.find(line);
      if (in != in_line_node.end()) {
        ++found_in[in->second];
      } else if (line.size() == 15 &&
                 std::find(out_prefixes.begin(), out_prefixes.end(),
                           line.substr(0, 9)) != out_prefixes.end() &&
                 line.find_first_not_of("0123456789", 9) == 13) {
        ++found_out;
      } else {
        // Keeps the first such line as a sample for Describe.
        if (figures.torn == 0) figures.first_torn = line;
        ++figures.torn;
      }
    }
  }
  // Compared node by node, so one node's surplus cannot hide another's loss: 49 found of 50 and 51
  // found of 50 give one lost and one extra.
  for (const auto& [node, count] : ok_in) {
    const long found = found_in[node];
    figures.found += found;
    if (found < count) figures.lost += count - found;
    if (found > count) figures.extra += found - count;
  }
  figures.found += found_out;
  // STAMPOUT lines carry no node of their own that could be told apart here, so they are compared
  // as one total.
  if (found_out < ok_out) figures.lost += ok_out - found_out;
  if (found_out > ok_out) figures.extra += found_out - ok_out;
  // Looked at after the joins, when no node is left that could still hold or recover the lock.
  if (fs::exists(data + "/" + kLockDir)) {
    figures.error += "the lock directory was left behind; ";
  }
  figures.seconds = SecondsSince(start);
  // Tells only whether the DOSBox sessions ended as they should; lost, torn and extra entries are
  // for the caller to judge from the counts.
  figures.ok = sessions_ok;
  return figures;
}

// The first torn line and the error text are added only when there is one.
std::string Describe(const Figures& f) {
  return "expected " + std::to_string(f.expected) + ", found " +
         std::to_string(f.found) + ", lost " + std::to_string(f.lost) +
         ", torn " + std::to_string(f.torn) + ", extra " +
         std::to_string(f.extra) + ", failed runs " +
         std::to_string(f.failed_runs) + ", killed runs " +
         std::to_string(f.killed_runs) + ", kills inside the lock " +
         std::to_string(f.kills_inside) + " (DOSBox " +
         std::to_string(f.dos_kills_inside) + "), longest recovery " +
         std::to_string(f.longest_recovery_seconds) + " s, split " +
         std::to_string(f.split_logs) + ", " + std::to_string(f.seconds) +
         " s" + (f.torn > 0 ? ", first torn: " + f.first_torn : "") +
         (f.error.empty() ? "" : "; " + f.error);
}

}  // namespace shared_log
