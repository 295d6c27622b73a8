// Processes: starting a program without waiting for it, and reading its processor time.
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

}  // namespace platform

#endif  // TAVRIK_PLATFORM_PROCESS_H
