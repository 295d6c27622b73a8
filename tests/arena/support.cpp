/*
 * Runs programs for the arena's tests and reads back what they leave: captured output, result
 * records and entries in /proc. Both ways of starting a program share one fork-and-exec step; one
 * then polls until the child ends or its time is up, the other returns at once and leaves the
 * child to the caller.
 */
#include "tests/arena/support.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "arena/store.h"

namespace arenatest {

namespace {

pid_t Spawn(const std::vector<std::string>& args, const std::string& cwd, int outFd, int errFd) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  // The directory changes before the exec, so a relative program path is resolved against cwd, not
  // the test's own directory.
  if (chdir(cwd.c_str()) != 0) _exit(126);
  const int devnull = open("/dev/null", O_RDONLY);
  dup2(devnull, 0);
  if (outFd >= 0) dup2(outFd, 1);
  if (errFd >= 0) dup2(errFd, 2);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  execvp(argv[0], argv.data());
  _exit(127);
}

}  // namespace

TRunOutput RunProgram(const std::vector<std::string>& args, const std::string& cwd,
                      int timeoutSeconds) {
  TTempDir tmp;
  const std::string outPath = tmp.File("out"), errPath = tmp.File("err");
  // Files rather than pipes: nothing reads while the child runs, and a full pipe would block it.
  const int outFd = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const int errFd = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const pid_t pid = Spawn(args, cwd, outFd, errFd);
  close(outFd);
  close(errFd);
  TRunOutput r;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  int status = 0;
  for (;;) {
    const pid_t w = waitpid(pid, &status, WNOHANG);
    if (w == pid) {
      // A death by signal is mapped as a shell does it: SIGSEGV, 11, gives 139.
      r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      break;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      // Reaps the killed child; r.status keeps its initial -1, which tells the caller of the
      // timeout.
      waitpid(pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  r.out = ReadFile(outPath);
  r.err = ReadFile(errPath);
  return r;
}

int StartProgram(const std::vector<std::string>& args, const std::string& cwd) {
  const int devnull = open("/dev/null", O_WRONLY);
  const pid_t pid = Spawn(args, cwd, devnull, devnull);
  close(devnull);
  return pid;
}

TRunOutput Arena(const std::vector<std::string>& args, const std::string& cwd) {
  std::vector<std::string> all = {TAVRIK_ARENA_EXE};
  all.insert(all.end(), args.begin(), args.end());
  return RunProgram(all, cwd);
}

std::map<std::string, arena::TGameResult> ReadResults(const std::string& dir) {
  std::string err;
  const auto store = arena::TResultStore::Read(dir, err);
  EXPECT_TRUE(store) << err;
  std::map<std::string, arena::TGameResult> out;
  if (!store) return out;
  // On a repeated key the later record wins.
  for (const arena::TGameResult& r : store->Results()) out[r.Key()] = r;
  return out;
}

std::map<std::string, std::string> DeterministicResults(const std::string& dir) {
  std::map<std::string, std::string> out;
  for (const auto& [key, r] : ReadResults(dir)) out[key] = arena::DeterministicPart(r);
  return out;
}

std::vector<int> ProcessesWith(const std::string& marker) {
  std::vector<int> pids;
  DIR* d = opendir("/proc");
  if (!d) return pids;
  while (const dirent* e = readdir(d)) {
    const int pid = std::atoi(e->d_name);
    // Names that are not numbers give 0. The test's own process is left out, as its command line
    // may hold the marker too.
    if (pid <= 0 || pid == getpid()) continue;
    std::string cmd = ReadFile("/proc/" + std::string(e->d_name) + "/cmdline");
    // NUL bytes separate the arguments there; as spaces they let a marker span two arguments.
    for (char& c : cmd)
      if (c == '\0') c = ' ';
    if (cmd.find(marker) != std::string::npos) pids.push_back(pid);
  }
  closedir(d);
  return pids;
}

std::string LabText(const std::vector<std::string>& rows, int vis) {
  // The width is that of the first row, so there must be one: {"ZZZ", "Z>x"} with vis 2 starts
  // with "3 2 2".
  std::string s = std::to_string(rows.front().size()) + " " + std::to_string(rows.size()) + " " +
                  std::to_string(vis) + "\n";
  for (const std::string& r : rows) s += r + "\n";
  return s;
}

}  // namespace arenatest
