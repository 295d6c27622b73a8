// Helpers of the arena's tests: a temporary directory, files, running the real programs with a
// bounded wait, and the records of a run's directory.
#ifndef TAVRIK_TESTS_ARENA_SUPPORT_H
#define TAVRIK_TESTS_ARENA_SUPPORT_H

#include <map>
#include <string>
#include <vector>

#include "arena/result.h"

namespace arenatest {

// A fresh directory, removed with its contents at the end of the scope.
class TTempDir {
 public:
  TTempDir();
  ~TTempDir();
  TTempDir(const TTempDir&) = delete;
  TTempDir& operator=(const TTempDir&) = delete;
  const std::string& Path() const { return path; }
  std::string File(const std::string& name) const { return path + "/" + name; }

 private:
  std::string path;
};

void WriteFile(const std::string& path, const std::string& text);
std::string ReadFile(const std::string& path);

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
