// The robot program's sandbox: its group and limits, the failures to start it, and ending it
// completely whatever the program does, also when a signal ends the process that started it.
#include "platform/sandbox.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/process.h"
#include "tests/platform/helpers.h"
#include "tests/server/support.h"

namespace {

using platform::TEndTimes;
using platform::TSandboxedProcess;
using platform::TSandboxLimits;
using platformtest::Alive;
using platformtest::LiveMembers;
using platformtest::WaitForNumbers;
using platformtest::WaitUntil;
using testsupport::ReadFile;
using testsupport::TTempDir;

// "sh -c script sh args..." in a sandbox.
std::vector<std::string> Shell(const std::string& script, const std::vector<std::string>& args) {
  std::vector<std::string> a = {"sh", "-c", script, "sh"};
  a.insert(a.end(), args.begin(), args.end());
  return a;
}

TEST(Sandbox, TheProgramRunsInAGroupOfItsOwnWithItsLimits) {
  struct Case {
    int maxMemMb;
    const char* addressSpace;  // as "ulimit -v" shows it, in KiB
  };
  const Case cases[] = {{0, "unlimited"}, {256, "262144"}, {64, "65536"}};
  // A descriptor of the referee's without close-on-exec (such as another game's log) does not
  // reach the program.
  const int inheritable = open("/dev/null", O_RDONLY);
  ASSERT_GT(inheritable, 2);
  for (const Case& c : cases) {
    TTempDir dir;
    const std::string facts = dir.File("facts");
    TSandboxedProcess p;
    int err = -1;
    ASSERT_TRUE(p.Start(Shell("{ ulimit -c; ulimit -v; readlink /proc/$$/fd/0; echo \"$2\"; "
                              "if [ -e /proc/$$/fd/$3 ]; then echo inherited; else echo closed; "
                              "fi; } > \"$1.tmp\"; mv \"$1.tmp\" \"$1\"; exec sleep 30",
                              {facts, "a b", std::to_string(inheritable)}),
                        TSandboxLimits{c.maxMemMb, {}, -1}, err))
        << c.maxMemMb;
    EXPECT_EQ(0, err);
    ASSERT_TRUE(WaitUntil([&] { return !ReadFile(facts).empty(); })) << c.maxMemMb;
    EXPECT_EQ(std::string("0\n") + c.addressSpace + "\n/dev/null\na b\nclosed\n", ReadFile(facts))
        << c.maxMemMb;
    platform::TProcInfo info;
    ASSERT_TRUE(platform::ReadProcInfo(p.Pid(), info));
    EXPECT_EQ(p.Pid(), info.pgid);
    EXPECT_EQ(getpid(), info.ppid);
    const int pid = p.Pid();
    p.End();
    EXPECT_FALSE(p.Started());
    EXPECT_FALSE(Alive(pid));
  }
  close(inheritable);
}

TEST(Sandbox, TheProgramGetsTheEnvironmentAndTheOutputItIsGiven) {
  TTempDir dir;
  const std::string outPath = dir.File("out");
  const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(out, 0);
  setenv("TAVRIK_SANDBOX_TEST", "inherited", 1);
  TSandboxLimits limits;
  limits.env = {"TAVRIK_SANDBOX_TEST=given", "TAVRIK_SANDBOX_NEW=a=b"};
  limits.outputFd = out;
  TSandboxedProcess p;
  int err = -1;
  ASSERT_TRUE(p.Start(Shell("echo \"$TAVRIK_SANDBOX_TEST $TAVRIK_SANDBOX_NEW\"; "
                            "env | grep -c '^TAVRIK_SANDBOX_TEST='; echo to-stderr >&2",
                            {}),
                      limits, err));
  close(out);
  unsetenv("TAVRIK_SANDBOX_TEST");
  EXPECT_TRUE(WaitUntil([&] { return ReadFile(outPath).find("to-stderr") != std::string::npos; }));
  p.End(TEndTimes{2000, 500});
  EXPECT_EQ(ReadFile(outPath), "given a=b\n1\nto-stderr\n");
}

TEST(Sandbox, AProgramThatCannotStartGivesTheErrorNumber) {
  TTempDir dir;
  const std::string plain = dir.File("not-executable");
  testsupport::WriteFile(plain, "#!/bin/sh\n");
  chmod(plain.c_str(), 0644);
  struct Case {
    std::vector<std::string> args;
    int err;
  };
  const Case cases[] = {
      {{}, EINVAL},
      {{""}, ENOENT},
      {{"/nonexistent/robot"}, ENOENT},
      {{"tavrik-no-such-program-anywhere"}, ENOENT},
      {{plain}, EACCES},  // found, but exec refuses it: reported from the child
  };
  TSandboxedProcess p;
  for (const Case& c : cases) {
    int err = 0;
    EXPECT_FALSE(p.Start(c.args, TSandboxLimits(), err)) << (c.args.empty() ? "" : c.args[0]);
    EXPECT_EQ(c.err, err) << (c.args.empty() ? "" : c.args[0]);
    EXPECT_FALSE(p.Started());
  }
  // The same sandbox starts a program after the failures, and only one at a time.
  int err = -1;
  ASSERT_TRUE(p.Start({"sleep", "30"}, TSandboxLimits(), err));
  EXPECT_FALSE(p.Start({"sleep", "30"}, TSandboxLimits(), err));
  EXPECT_EQ(EBUSY, err);
  p.End();
}

TEST(Sandbox, EndingLeavesNoProcessOfTheProgram) {
  struct Case {
    const char* what;
    std::string script;  // writes the pids to watch to $1, one a line
    size_t nPids;
    TEndTimes times;
  };
  const Case cases[] = {
      {"ends by itself within the linger time", "echo $$ > \"$1\"; sleep 0.2", 1, {5000, 500}},
      {"forks a child that sleeps for ever",
       "sleep 300 & echo $! > \"$1\"; echo $$ >> \"$1\"; wait",
       2,
       {0, 500}},
      {"ignores SIGTERM, and so do its children",
       "trap '' TERM; sleep 300 & echo $! > \"$1\"; echo $$ >> \"$1\"; "
       "while :; do sleep 1; done",
       2,
       {0, 200}},
      {"has a child that left the group",
       "setsid sh -c 'echo $$ > \"$1\"; exec sleep 300' sh \"$1\" & "
       "while [ ! -s \"$1\" ]; do sleep 0.01; done; echo $$ >> \"$1\"; wait",
       2,
       {0, 500}},
      {"has ended and left an orphan behind",
       "sh -c 'sleep 300 & echo $! > \"$1\"' sh \"$1\"; exit 0",
       1,
       {3000, 500}},
  };
  for (const Case& c : cases) {
    TTempDir dir;
    const std::string pids = dir.File("pids");
    TSandboxedProcess p;
    int err = 0;
    ASSERT_TRUE(p.Start(Shell(c.script, {pids}), TSandboxLimits(), err)) << c.what;
    const int group = p.Pid();
    const std::vector<int> watched = WaitForNumbers(pids, c.nPids);
    ASSERT_EQ(c.nPids, watched.size()) << c.what;
    p.End(c.times);
    EXPECT_FALSE(p.Started()) << c.what;
    EXPECT_FALSE(Alive(group)) << c.what;
    for (const int pid : watched) EXPECT_FALSE(Alive(pid)) << c.what << ": " << pid;
    EXPECT_TRUE(LiveMembers(group).empty()) << c.what;
  }
}

TEST(Sandbox, ThePoliteSignalComesFirst) {
  TTempDir dir;
  const std::string mark = dir.File("mark");
  TSandboxedProcess p;
  int err = 0;
  ASSERT_TRUE(p.Start(Shell("trap 'echo term > \"$1\"; exit 0' TERM; echo $$ > \"$1.pid\"; "
                            "while :; do sleep 0.05; done",
                            {mark}),
                      TSandboxLimits(), err));
  ASSERT_EQ(1u, WaitForNumbers(mark + ".pid", 1).size());
  p.End(TEndTimes{0, 5000});
  EXPECT_EQ("term\n", ReadFile(mark));
}

TEST(Sandbox, ProcessorTimeAndDescendants) {
  TTempDir dir;
  const std::string pids = dir.File("pids");
  TSandboxedProcess p;
  EXPECT_EQ(0.0, p.CpuSeconds());
  EXPECT_FALSE(p.IsProgramOrDescendant(getpid()));
  int err = 0;
  // The shell spins while its child sleeps.
  ASSERT_TRUE(p.Start(Shell("sleep 300 & echo $! > \"$1\"; while :; do :; done", {pids}),
                      TSandboxLimits(), err));
  const std::vector<int> child = WaitForNumbers(pids, 1);
  ASSERT_EQ(1u, child.size());
  EXPECT_TRUE(WaitUntil([&] { return p.CpuSeconds() > 0.05; }));
  EXPECT_TRUE(p.IsProgramOrDescendant(p.Pid()));
  EXPECT_TRUE(p.IsProgramOrDescendant(child[0]));
  EXPECT_FALSE(p.IsProgramOrDescendant(getpid()));
  EXPECT_FALSE(p.IsProgramOrDescendant(1));
  EXPECT_FALSE(p.IsProgramOrDescendant(-1));
  p.End();
  EXPECT_FALSE(p.IsProgramOrDescendant(child[0]));
}

// Runs "body" in a forked copy of this process and gives how that copy ended (waitpid status),
// or -1 when it was still running after timeoutMs (it is then killed).
template <class F>
int RunForked(F body, int timeoutMs) {
  const pid_t child = fork();
  if (child == 0) {
    alarm(60);  // a copy that hangs ends anyway
    _exit(body());
  }
  int status = -1;
  const bool ended =
      WaitUntil([&] { return waitpid(child, &status, WNOHANG) == child; }, timeoutMs);
  if (!ended) {
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    return -1;
  }
  return status;
}

TEST(Sandbox, ASignalEndsEveryLiveSandboxThenTheProcess) {
  for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
    TTempDir dir;
    const std::string pids = dir.File("pids");
    const std::string ready = dir.File("ready");
    // The referee: four sandboxes (one that ignores SIGTERM, one with a child, one plain, one
    // with a child that left the group for a session of its own and has a child of its own
    // there), then it waits for the signal.
    const pid_t referee = fork();
    if (referee == 0) {
      alarm(60);
      platform::EndSandboxesOnSignals();
      TSandboxedProcess a, b, c, d;
      int err = 0;
      const bool started =
          a.Start(Shell("trap '' TERM; echo $$ >> \"$1\"; while :; do sleep 1; done", {pids}),
                  TSandboxLimits(), err) &&
          b.Start(Shell("sleep 300 & echo $! >> \"$1\"; echo $$ >> \"$1\"; wait", {pids}),
                  TSandboxLimits(), err) &&
          c.Start(Shell("echo $$ >> \"$1\"; exec sleep 300", {pids}), TSandboxLimits(), err) &&
          d.Start(Shell("setsid sh -c 'sleep 300 & echo $! >> \"$1\"; echo $$ >> \"$1\"; "
                        "wait' sh \"$1\" & echo $$ >> \"$1\"; wait",
                        {pids}),
                  TSandboxLimits(), err);
      if (!started) _exit(1);
      testsupport::WriteFile(ready, "x");
      for (;;) pause();
    }
    ASSERT_GT(referee, 0);
    ASSERT_TRUE(WaitUntil([&] { return !ReadFile(ready).empty(); }));
    const std::vector<int> watched = WaitForNumbers(pids, 7);
    ASSERT_EQ(7u, watched.size());
    kill(referee, sig);
    int status = 0;
    const bool ended =
        WaitUntil([&] { return waitpid(referee, &status, WNOHANG) == referee; }, 20000);
    if (!ended) kill(referee, SIGKILL);
    ASSERT_TRUE(ended) << sig;
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << sig << " " << status;
    for (const int pid : watched) EXPECT_FALSE(Alive(pid)) << sig << ": " << pid;
  }
}

TEST(Sandbox, WhatAProgramLeftOutsideItsGroupIsEndedAfterIt) {
  TTempDir dir;
  const std::string pids = dir.File("pids");
  // In a copy of this process, whose only children are its sandboxes: the program's subshell
  // starts a process in a session of its own and ends at once, so that process comes back to
  // the copy and no longer descends from the program.
  const int status = RunForked(
      [&] {
        TSandboxedProcess p;
        int err = 0;
        if (!p.Start(Shell("( setsid sh -c 'echo $$ >> \"$1\"; exec sleep 300' sh \"$1\" & ); "
                           "echo $$ >> \"$1\"; exec sleep 300",
                           {pids}),
                     TSandboxLimits(), err))
          return 1;
        if (WaitForNumbers(pids, 2).size() != 2) return 2;
        p.End();
        platform::EndEveryChild();
        return 0;
      },
      20000);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  ASSERT_EQ(0, WEXITSTATUS(status));
  const std::vector<int> watched = WaitForNumbers(pids, 2);
  ASSERT_EQ(2u, watched.size());
  for (const int pid : watched) EXPECT_FALSE(Alive(pid)) << pid;
}

TEST(Sandbox, ASignalThatWasIgnoredStaysIgnored) {
  const int status = RunForked(
      [] {
        signal(SIGHUP, SIG_IGN);
        platform::EndSandboxesOnSignals();
        platform::EndSandboxesOnSignals();  // twice does no harm
        struct sigaction hup {
        }, term{};
        sigaction(SIGHUP, nullptr, &hup);
        sigaction(SIGTERM, nullptr, &term);
        const bool ok =
            hup.sa_handler == SIG_IGN && term.sa_handler != SIG_DFL && term.sa_handler != SIG_IGN;
        return ok ? 0 : 1;
      },
      10000);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(0, WEXITSTATUS(status));
}

}  // namespace
