// Helpers of the platform tests: bounded waits and what the process table shows.
#ifndef TAVRIK_TESTS_PLATFORM_HELPERS_H
#define TAVRIK_TESTS_PLATFORM_HELPERS_H

#include <functional>
#include <string>
#include <vector>

namespace platformtest {

// Polls "done" every few milliseconds until it holds or timeoutMs has passed; its last answer.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 10000);

// The whole-number lines of "path", once it holds at least "n" of them (waiting at most
// timeoutMs); fewer when the time ran out.
std::vector<int> WaitForNumbers(const std::string& path, size_t n, int timeoutMs = 10000);

// True while process "pid" exists and has not ended (a process that ended and was not yet
// collected does not count).
bool Alive(int pid);

// The processes of group "pgid" that have not ended.
std::vector<int> LiveMembers(int pgid);

}  // namespace platformtest

#endif  // TAVRIK_TESTS_PLATFORM_HELPERS_H
