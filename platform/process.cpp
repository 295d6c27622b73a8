#include "platform/process.h"

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/file.h"

extern char** environ;

namespace platform {
namespace {

// The longest parent chain followed; a real chain is far shorter, and a table that changes while
// it is read cannot make the walk run for ever.
constexpr int MaxChain = 4096;

// Parses /proc/<pid>/stat: "pid (name) state ppid pgrp ...", where the name may hold spaces and
// parentheses, so the fields are counted from its last ")".  Fields 3 to 5 (state, parent,
// group) and 22 (start time) are kept.
bool ParseStat(const std::string& text, TProcInfo& info) {
  const size_t close = text.rfind(')');
  if (close == std::string::npos) return false;
  return std::sscanf(text.c_str() + close + 1,
                     " %c %d %d %*d %*d %*d %*u %*u %*u %*u %*u %*u %*u %*d %*d %*d %*d %*d %*d "
                     "%llu",
                     &info.state, &info.ppid, &info.pgid, &info.startTime) == 4;
}

}  // namespace

int SpawnProcess(const std::vector<std::string>& args, int& err) {
  if (args.empty()) {
    err = EINVAL;
    return -1;
  }
  // posix_spawnp wants writable strings; the copies live until it has returned.
  std::vector<std::string> copies(args);
  std::vector<char*> argv;
  for (std::string& a : copies) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  pid_t pid = -1;
  err = posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
  return err == 0 ? static_cast<int>(pid) : -1;
}

double GetProcessCpuTime(int pid) {
  if (pid == -1) return 0;
  clockid_t clock;
  if (clock_getcpuclockid(static_cast<pid_t>(pid), &clock) != 0) return -1;
  timespec ts{};
  if (clock_gettime(clock, &ts) != 0) return -1;
  const uint64_t units = uint64_t(ts.tv_sec) * 10000000u + uint64_t(ts.tv_nsec) / 100u;
  return double(units) / 10000000.0;
}

void ReapIfExited(int pid) {
  if (pid == -1) return;
  int status;
  while (waitpid(static_cast<pid_t>(pid), &status, WNOHANG) < 0 && errno == EINTR) {
  }
}

bool ReadProcInfo(int pid, TProcInfo& info) {
  if (pid <= 0) return false;
  std::string text;
  if (!ReadSmallFile("/proc/" + std::to_string(pid) + "/stat", text)) return false;
  TProcInfo i;
  i.pid = pid;
  if (!ParseStat(text, i)) return false;
  info = i;
  return true;
}

std::vector<TProcInfo> ListProcesses() {
  std::vector<TProcInfo> all;
  DIR* const d = opendir("/proc");
  if (!d) return all;
  while (const dirent* e = readdir(d)) {
    char* end = nullptr;
    const long pid = std::strtol(e->d_name, &end, 10);
    if (pid <= 0 || *end != 0) continue;
    TProcInfo info;
    // A process may end between the listing and the read: it is simply left out.
    if (ReadProcInfo(int(pid), info)) all.push_back(info);
  }
  closedir(d);
  return all;
}

bool IsSameOrDescendant(int pid, int ancestor) {
  if (pid <= 0 || ancestor <= 0) return false;
  for (int i = 0; i < MaxChain && pid > 0; ++i) {
    if (pid == ancestor) return true;
    TProcInfo info;
    if (!ReadProcInfo(pid, info) || info.ppid == pid) return false;
    pid = info.ppid;
  }
  return false;
}

}  // namespace platform
