/*
 * Polls a condition against the monotonic clock, builds the wait for a file's numbers on that, and
 * reads the process table to tell which processes still run, counting states Z and X as ended.
 */
#include "tests/platform/helpers.h"

#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <sstream>

#include "platform/process.h"
#include "tests/server/support.h"

namespace platformtest {

bool WaitUntil(const std::function<bool()>& done, int timeoutMs) {
  timespec start{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  for (;;) {
    if (done()) return true;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const long ms = (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
    // The condition is asked once more, since it may have come true after the check above.
    if (ms >= timeoutMs) return done();
    usleep(2000);
  }
}

std::vector<int> WaitForNumbers(const std::string& path, size_t n, int timeoutMs) {
  std::vector<int> numbers;
  WaitUntil(
      [&] {
        // Every poll reads the whole file again, so numbers of the previous one must go or they
        // would be counted twice.
        numbers.clear();
        std::istringstream in(testsupport::ReadFile(path));
        std::string line;
        while (std::getline(in, line))
          if (!line.empty()) numbers.push_back(std::atoi(line.c_str()));
        return numbers.size() >= n;
      },
      timeoutMs);
  return numbers;
}

bool Alive(int pid) {
  platform::TProcInfo info;
  return platform::ReadProcInfo(pid, info) && info.state != 'Z' && info.state != 'X';
}

std::vector<int> LiveMembers(int pgid) {
  std::vector<int> members;
  for (const platform::TProcInfo& p : platform::ListProcesses())
    if (p.pgid == pgid && p.state != 'Z' && p.state != 'X') members.push_back(p.pid);
  return members;
}

}  // namespace platformtest
