#include "platform/process.h"

#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdint>
#include <ctime>

extern char** environ;

namespace platform {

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

}  // namespace platform
