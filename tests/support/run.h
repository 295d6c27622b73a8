// Runs a program of the project as a child process in a folder of its own, with a bound on its
// time, and collects its exit status and output.
#ifndef TAVRIK_TESTS_SUPPORT_RUN_H
#define TAVRIK_TESTS_SUPPORT_RUN_H

#include <string>
#include <vector>

namespace testsupport {

struct TRun {
  int status = -1;  // the exit status; -1 when the process did not exit normally
  std::string out, err;
};

// Runs "args" (args[0] the program's path) in folder "dir", standard input from /dev/null; a
// program still running after "timeoutSeconds" is killed and fails the current test.
TRun RunIn(const std::vector<std::string>& args, const std::string& dir, int timeoutSeconds = 60);

}  // namespace testsupport

#endif  // TAVRIK_TESTS_SUPPORT_RUN_H
