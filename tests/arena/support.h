// Helpers of the arena's tests beside the server tests' own: running the real programs in a
// directory with a bounded wait, and the records of a run's directory.
#ifndef TAVRIK_TESTS_ARENA_SUPPORT_H
#define TAVRIK_TESTS_ARENA_SUPPORT_H

#include <map>
#include <string>
#include <vector>

#include "arena/result.h"
#include "tests/server/support.h"

namespace arenatest {

using testsupport::ReadFile;
using testsupport::TTempDir;
using testsupport::WriteFile;

struct TRunOutput {
  int status = -1;  // the exit status, or -1 when it did not exit by itself in time
  std::string out, err;
};

// Runs "args" (args[0] a path) in directory "cwd" and waits at most "timeoutSeconds"; a
// program still running then is killed.
TRunOutput RunProgram(const std::vector<std::string>& args, const std::string& cwd = ".",
                      int timeoutSeconds = 240);

// Starts "args" without waiting; its pid.
int StartProgram(const std::vector<std::string>& args, const std::string& cwd);

// tavrik-arena with "args".
TRunOutput Arena(const std::vector<std::string>& args, const std::string& cwd = ".");

// The records of the run in "dir", by game key; fails the test on a bad line.
std::map<std::string, arena::TGameResult> ReadResults(const std::string& dir);
// The deterministic part of each record, by game key.
std::map<std::string, std::string> DeterministicResults(const std::string& dir);

// The pids of the processes whose command line contains "marker".
std::vector<int> ProcessesWith(const std::string& marker);

// A labyrinth file's text with rows "rows", visibility "vis".
std::string LabText(const std::vector<std::string>& rows, int vis);

}  // namespace arenatest

#endif  // TAVRIK_TESTS_ARENA_SUPPORT_H
