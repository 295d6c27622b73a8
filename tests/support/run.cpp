/*
 * Forks a child that redirects its standard streams and executes the program, while the parent
 * polls for its end until a deadline, then reads both output files and removes them.
 */
#include "tests/support/run.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

namespace testsupport {
namespace {

std::string Slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

}  // namespace

TRun RunIn(const std::vector<std::string>& args, const std::string& dir, int timeoutSeconds) {
  const std::string outPath = dir + "/.stdout", errPath = dir + "/.stderr";
  std::vector<std::string> all = args;
  std::vector<char*> argv;
  // Built before fork, so that the child allocates no memory: another thread could have held the
  // allocator's lock at the fork.
  for (std::string& a : all) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    const int i = open("/dev/null", O_RDONLY);
    const int o = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int e = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The files are opened before chdir, so a relative dir still names them, while a relative
    // args[0] is looked up inside dir.
    if (i < 0 || o < 0 || e < 0 || chdir(dir.c_str()) != 0 || dup2(i, 0) < 0 || dup2(o, 1) < 0 ||
        dup2(e, 2) < 0)
      _exit(127);
    execv(argv[0], argv.data());
    _exit(127);
  }
  TRun r;
  if (pid < 0) return r;
  int wstatus = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  pid_t done = 0;
  while ((done = waitpid(pid, &wstatus, WNOHANG)) == 0 &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  if (done == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &wstatus, 0);
    ADD_FAILURE() << args[0] << " did not finish";
  }
  // After a timeout done is still 0, so status stays -1. A status of 127 can mean that the child's
  // setup or execv failed.
  if (done == pid && WIFEXITED(wstatus)) r.status = WEXITSTATUS(wstatus);
  r.out = Slurp(outPath);
  r.err = Slurp(errPath);
  std::remove(outPath.c_str());
  std::remove(errPath.c_str());
  return r;
}

}  // namespace testsupport
