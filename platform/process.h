// Processes: starting a program without waiting for it, reading its processor time, and the
// process table (parents, groups) as /proc shows it.
#ifndef TAVRIK_PLATFORM_PROCESS_H
#define TAVRIK_PLATFORM_PROCESS_H

#include <string>
#include <vector>

namespace platform {

// Starts the program args[0], searched on the executable search path, with "args" as its whole
// argument list (so its own first argument is its name as written), without waiting for it.
// Gives the new process's id, or -1 with "err" set to the system error number (EINVAL for an
// empty list).
int SpawnProcess(const std::vector<std::string>& args, int& err);

// The processor time (user plus system) that process "pid" has used so far, in seconds, counted
// in whole 100-ns units; 0 for the pid -1; -1 when the system cannot tell (no such process).
double GetProcessCpuTime(int pid);

// Collects process "pid" when it has already ended, so that it does not linger as a zombie;
// never waits.  Does nothing for -1.
void ReapIfExited(int pid);

// One process as the process table shows it.
struct TProcInfo {
  int pid = -1;
  int ppid = -1;                     // its parent
  int pgid = -1;                     // its process group
  char state = 0;                    // 'R', 'S', 'D', 'Z' (ended, not yet collected), ...
  unsigned long long startTime = 0;  // when it started, in clock ticks after boot: with the pid,
                                     // it tells a process apart from a later one of that pid
};

// The entry of process "pid"; false when there is none (or it cannot be read).
bool ReadProcInfo(int pid, TProcInfo& info);

// Every process that the table shows now; empty when the table cannot be read.
std::vector<TProcInfo> ListProcesses();

// True when process "pid" is "ancestor" or descends from it through the parent links shown now.
// A process whose parent has ended has been given a new parent, so it no longer counts.
bool IsSameOrDescendant(int pid, int ancestor);

}  // namespace platform

#endif  // TAVRIK_PLATFORM_PROCESS_H
