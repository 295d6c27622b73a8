// The sandbox of a robot program.
//
// Why each piece is there:
// - A process group of its own, so that one signal reaches the program and every child it forks,
//   and so that a terminal's Ctrl-C reaches only the referee, which then ends the group itself.
// - The referee is a child subreaper: a child of the program that outlives it is handed back to
//   the referee instead of to init, so the referee can collect it and see that it is gone.
// - Descendants that left the group (setsid, setpgid) are found through the process table while
//   their parent chain still leads to the program, and are signalled one by one, each checked by
//   its start time so that a recycled pid is never hit.
// - The child only makes async-signal-safe calls between fork and exec, since the caller may have
//   other threads; the program's path is therefore looked up before the fork.
// - The signals that the handler acts on are blocked from before the fork until the new group is
//   in the table, so a signal in between cannot leave a group behind.
#include "platform/sandbox.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/close_range.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "platform/box_cgroup.h"
#include "platform/live_groups.h"
#include "platform/process.h"

extern char** environ;

namespace platform {
namespace {

constexpr int PollMs = 5;         // step of every wait for processes to end
constexpr int KillWaitMs = 2000;  // after SIGKILL, how long the kernel may take per round
constexpr int KillRounds = 3;     // SIGKILL rounds (a fork may race the first one)
constexpr int HandlerGraceMs = 500;
constexpr int EndSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Step 0. The process-wide table of live groups.  A slot holds a group id, 0 when free, -1 while
// it is reserved for a program being started.  Only lock-free atomics: the signal handler reads
// it.
using livegroups::MaxGroups;
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs lock-free ints");
std::atomic<int> liveGroups[MaxGroups];

// Monotonic milliseconds; async-signal-safe.
long NowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return long(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Async-signal-safe.
void SleepMs(int ms) {
  timespec ts{ms / 1000, long(ms % 1000) * 1000000};
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

// The file that execvp would run for "file": "file" itself when it holds a "/", otherwise the
// first executable regular file of that name in a directory of PATH.  "" with "err" set (ENOENT,
// or EACCES when only files without the right to run them were found) when there is none.
std::string FindProgram(const std::string& file, int& err) {
  if (file.empty()) {
    err = ENOENT;
    return "";
  }
  if (file.find('/') != std::string::npos) return file;
  const char* env = std::getenv("PATH");
  const std::string path = env ? env : "/bin:/usr/bin";
  err = ENOENT;
  size_t b = 0;
  for (;;) {
    const size_t e = path.find(':', b);
    const std::string dir = path.substr(b, e == std::string::npos ? std::string::npos : e - b);
    const std::string candidate = (dir.empty() ? "." : dir) + "/" + file;
    struct stat st {};
    if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
      if (access(candidate.c_str(), X_OK) == 0) return candidate;
      err = EACCES;
    }
    if (e == std::string::npos) return "";
    b = e + 1;
  }
}

// What the child needs, prepared before the fork.
struct TChildPlan {
  const char* path;   // the program's file
  char* const* argv;  // its argument list, null-terminated
  rlim_t maxMem;      // address-space limit in bytes; 0 for none
  pid_t parent;       // the referee
  int errFd;          // the write end of the pipe that reports a failed exec
  char* const* envp;  // its environment, null-terminated
  int outputFd;       // its standard output and error, or -1 for the referee's own
  int errorFd;        // its standard error instead, or -1
};

// Marks every descriptor but standard input, output and error close-on-exec: what the referee
// holds open without that flag (another game's log, its own files) is none of the program's
// business, and would even let it write there.  Runs in the child: async-signal-safe.
void KeepOnlyStandardDescriptors() {
  if (syscall(SYS_close_range, 3u, ~0u, CLOSE_RANGE_CLOEXEC) == 0) return;
  // A kernel without close_range: every descriptor the limit allows, one by one.
  rlimit files{};
  const int most = getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY
                       ? int(std::min<rlim_t>(files.rlim_cur, 1 << 20))
                       : 1 << 16;
  for (int fd = 3; fd < most; ++fd) fcntl(fd, F_SETFD, FD_CLOEXEC);
}

// Runs in the child between fork and exec: async-signal-safe calls only.
[[noreturn]] void BecomeSandboxedProgram(const TChildPlan& plan) {
  setpgid(0, 0);
  // A referee killed without a chance to clean up takes the program with it.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != plan.parent) _exit(127);
  const rlimit noCore{0, 0};
  setrlimit(RLIMIT_CORE, &noCore);
  if (plan.maxMem > 0) {
    rlimit as{};
    getrlimit(RLIMIT_AS, &as);
    // Both limits, so that the program cannot raise its own; never above what was allowed.
    const rlim_t cap =
        (as.rlim_max != RLIM_INFINITY && as.rlim_max < plan.maxMem) ? as.rlim_max : plan.maxMem;
    as.rlim_cur = as.rlim_max = cap;
    if (setrlimit(RLIMIT_AS, &as) != 0) {
      const int e = errno;
      (void)!write(plan.errFd, &e, sizeof e);
      _exit(127);
    }
  }
  const int in = open("/dev/null", O_RDONLY);
  if (in > 0) {
    dup2(in, 0);
    close(in);
  }
  if (plan.outputFd >= 0) {
    dup2(plan.outputFd, 1);
    dup2(plan.outputFd, 2);
  }
  if (plan.errorFd >= 0) dup2(plan.errorFd, 2);
  KeepOnlyStandardDescriptors();
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  for (int sig = 1; sig < NSIG; ++sig) sigaction(sig, &dfl, nullptr);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  execve(plan.path, plan.argv, plan.envp);
  const int e = errno;
  (void)!write(plan.errFd, &e, sizeof e);
  _exit(127);
}

// Collects every ended child of group "g" that is this process's own; gives true when the
// group's leader "g" was among them.  Async-signal-safe.
bool CollectGroup(int g) {
  bool leader = false;
  for (;;) {
    const pid_t r = waitpid(-g, nullptr, WNOHANG);
    if (r > 0) {
      leader = leader || r == g;
      continue;
    }
    if (r < 0 && errno == EINTR) continue;
    return leader;
  }
}

// True while group "g" has a member that has not been collected.  Async-signal-safe.
bool GroupExists(int g) { return kill(-g, 0) == 0 || errno != ESRCH; }

// A descendant of the program that left its group, known by pid and start time.
struct TStray {
  int pid;
  unsigned long long startTime;
};

bool StillThere(const TStray& s) {
  TProcInfo now;
  return ReadProcInfo(s.pid, now) && now.startTime == s.startTime && now.state != 'Z' &&
         now.state != 'X';
}

// The children of process "pid" as the kernel lists them per thread; false when it cannot tell
// (no such process, or a kernel without the children lists).
bool ChildrenOf(int pid, std::vector<int>& children) {
  const std::string taskDir = "/proc/" + std::to_string(pid) + "/task";
  DIR* const d = opendir(taskDir.c_str());
  if (!d) return false;
  bool any = false;
  while (const dirent* e = readdir(d)) {
    if (e->d_name[0] == '.') continue;
    std::FILE* const f = std::fopen((taskDir + "/" + e->d_name + "/children").c_str(), "re");
    if (!f) continue;
    any = true;
    int child = 0;
    while (std::fscanf(f, "%d", &child) == 1) children.push_back(child);
    std::fclose(f);
  }
  closedir(d);
  return any;
}

// Adds to "strays" every process that descends from "leader" now and is not in its group.
// Walks down from the leader through the kernel's children lists, which costs only the
// descendants; without those lists, a look at the whole process table.
void FindStrays(int leader, std::vector<TStray>& strays) {
  const auto add = [&](const TProcInfo& p) {
    const bool known =
        std::any_of(strays.begin(), strays.end(), [&](const TStray& s) { return s.pid == p.pid; });
    if (!known) strays.push_back({p.pid, p.startTime});
  };
  std::vector<int> todo;
  if (ChildrenOf(leader, todo)) {
    for (size_t i = 0; i < todo.size() && i < 4096; ++i) {
      TProcInfo p;
      if (!ReadProcInfo(todo[i], p)) continue;
      if (p.pgid != leader) add(p);
      ChildrenOf(p.pid, todo);
    }
    return;
  }
  const std::vector<TProcInfo> all = ListProcesses();
  std::unordered_map<int, int> parentOf;
  for (const TProcInfo& p : all) parentOf[p.pid] = p.ppid;
  for (const TProcInfo& p : all) {
    if (p.pgid == leader) continue;
    bool descends = false;
    int cur = p.ppid;
    for (int i = 0; i < 4096 && cur > 1 && !descends; ++i) {
      descends = cur == leader;
      const auto it = parentOf.find(cur);
      if (it == parentOf.end()) break;
      cur = it->second;
    }
    if (descends) add(p);
  }
}

// Waits up to "ms" for process "pid", a child of this one, to end, without collecting it: at
// the moment it ends where the kernel gives process descriptors, in steps of PollMs elsewhere.
void WaitForEnd(int pid, int ms) {
  const long end = NowMs() + ms;
  const int pfd = int(syscall(SYS_pidfd_open, pid, 0));
  if (pfd >= 0) {
    pollfd p{pfd, POLLIN, 0};
    for (long left = ms; left > 0 && poll(&p, 1, int(left)) < 0 && errno == EINTR;)
      left = end - NowMs();
    close(pfd);
    return;
  }
  while (NowMs() < end) {
    siginfo_t info{};
    if (waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid != 0)
      return;
    SleepMs(PollMs);
  }
}

// Collects what it can of every recorded group until none is left or "ms" have passed.
// Async-signal-safe.
void WaitEveryGroupGone(int ms) {
  const long end = NowMs() + ms;
  for (;;) {
    bool any = false;
    for (std::atomic<int>& slot : liveGroups) {
      const int g = slot.load();
      if (g <= 0) continue;
      CollectGroup(g);
      any = any || GroupExists(g);
    }
    if (!any || NowMs() >= end) return;
    SleepMs(PollMs);
  }
}

void SignalEveryGroup(int sig) {
  for (std::atomic<int>& slot : liveGroups) {
    const int g = slot.load();
    if (g > 0) kill(-g, sig);
  }
}

// Calls "visit" with every number of the text file "path", read with plain system calls into a
// fixed buffer.  Async-signal-safe.
template <class F>
void ForEachNumberIn(const char* path, F visit) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  char buf[512];
  long number = -1;  // the number being read, -1 between numbers
  for (;;) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    for (ssize_t i = 0; i < n; ++i) {
      if (buf[i] >= '0' && buf[i] <= '9') {
        number = (number < 0 ? 0 : number * 10) + (buf[i] - '0');
      } else if (number >= 0) {
        visit(number);
        number = -1;
      }
    }
  }
  if (number >= 0) visit(number);
  close(fd);
}

// "/proc/self/task/<tid>/children" into "path".  Async-signal-safe.
void ChildrenPath(long tid, char (&path)[64]) {
  char digits[24];
  int n = 0;
  do digits[n++] = char('0' + tid % 10);
  while ((tid /= 10) > 0 && n < int(sizeof digits));
  const char head[] = "/proc/self/task/", tail[] = "/children";
  char* p = path;
  for (const char* c = head; *c; ++c) *p++ = *c;
  while (n > 0) *p++ = digits[--n];
  for (const char* c = tail; *c; ++c) *p++ = *c;
  *p = 0;
}

// Sends SIGKILL to every child of this process, as the kernel lists them per thread; the number
// of children found.  Async-signal-safe: the thread list is read with getdents64.
int KillEveryChild() {
  const int dir = open("/proc/self/task", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return 0;
  int found = 0;
  char entries[1024];
  for (;;) {
    const long n = syscall(SYS_getdents64, dir, entries, sizeof entries);
    if (n <= 0) break;
    for (long off = 0; off < n;) {
      // struct linux_dirent64: inode, offset, record length, type, name.
      unsigned short reclen = 0;
      std::memcpy(&reclen, entries + off + 16, sizeof reclen);
      const char* const name = entries + off + 19;
      long tid = 0;
      for (const char* c = name; *c >= '0' && *c <= '9'; ++c) tid = tid * 10 + (*c - '0');
      if (tid > 0) {
        char path[64];
        ChildrenPath(tid, path);
        ForEachNumberIn(path, [&](long child) {
          kill(pid_t(child), SIGKILL);
          ++found;
        });
      }
      off += reclen;
    }
  }
  close(dir);
  return found;
}

// What the handler does.  Async-signal-safe: only the table, kill, waitpid, reads of /proc,
// rmdir and sleeps.  The groups get the polite signal and then SIGKILL.  A descendant that left its
// group comes back to this process, their subreaper, once its parent has ended; since this process
// is about to end, every child it still has is one of those (or a group's leader), and is
// killed and collected, round after round, until none is left.
void EndEveryGroupNow() {
  SignalEveryGroup(SIGTERM);
  WaitEveryGroupGone(HandlerGraceMs);
  SignalEveryGroup(SIGKILL);
  WaitEveryGroupGone(KillWaitMs);
  EndEveryChild();
  // The control groups of the boxes among them, now empty (box_cgroup.h).
  for (int slot = 0; slot < MaxGroups; ++slot)
    if (liveGroups[slot].load() != 0) boxcgroup::RemoveGroupsNow(slot);
}

void OnEndSignal(int sig) {
  const int saved = errno;
  EndEveryGroupNow();
  // The signal ends the process as it would have without this handler; it stays blocked until
  // the handler returns.
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigaction(sig, &dfl, nullptr);
  raise(sig);
  errno = saved;
}

}  // namespace

namespace livegroups {

int Reserve() {
  for (int i = 0; i < MaxGroups; ++i) {
    int expected = 0;
    if (liveGroups[i].compare_exchange_strong(expected, -1)) return i;
  }
  return -1;
}

void Set(int slot, int pgid) { liveGroups[slot].store(pgid); }

void Release(int slot) {
  if (slot >= 0) liveGroups[slot].store(0);
}

}  // namespace livegroups

TSandboxedProcess::~TSandboxedProcess() { End(); }

bool TSandboxedProcess::Start(const std::vector<std::string>& args, const TSandboxLimits& limits,
                              int& err) {
  if (pid > 0) {
    err = EBUSY;
    return false;
  }
  if (args.empty()) {
    err = EINVAL;
    return false;
  }
  const std::string path = FindProgram(args[0], err);
  if (path.empty()) return false;
  std::vector<std::string> copies(args);
  std::vector<char*> argv;
  for (std::string& a : copies) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  // The environment: the inherited one, less the names that "limits.env" sets, then those.
  std::vector<std::string> envCopies(limits.env);
  const auto replaced = [&](const char* e) {
    return std::any_of(envCopies.begin(), envCopies.end(), [&](const std::string& a) {
      const size_t n = a.find('=');
      return n != std::string::npos && std::strncmp(e, a.c_str(), n + 1) == 0;
    });
  };
  std::vector<char*> envp;
  for (char** e = environ; *e; ++e)
    if (!replaced(*e)) envp.push_back(*e);
  for (std::string& e : envCopies) envp.push_back(&e[0]);
  envp.push_back(nullptr);

  // Step 1. A slot in the table and the pipe that reports a failed exec.
  slot = livegroups::Reserve();
  if (slot < 0) {
    err = EAGAIN;
    return false;
  }
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) {
    err = errno;
    Forget();
    return false;
  }
  prctl(PR_SET_CHILD_SUBREAPER, 1);

  // Step 2. Fork with the end signals blocked until the group is in the table.
  const TChildPlan plan{
      path.c_str(),    argv.data(),   limits.maxMemMb > 0 ? rlim_t(limits.maxMemMb) << 20 : 0,
      getpid(),        pipeFds[1],    envp.data(),
      limits.outputFd, limits.errorFd};
  sigset_t block, old;
  sigemptyset(&block);
  for (const int sig : EndSignals) sigaddset(&block, sig);
  pthread_sigmask(SIG_BLOCK, &block, &old);
  const pid_t child = fork();
  if (child == 0) BecomeSandboxedProgram(plan);
  const int forkErr = errno;
  if (child > 0) {
    setpgid(child, child);  // also done by the child; whichever comes first makes the group
    livegroups::Set(slot, child);
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  close(pipeFds[1]);
  if (child < 0) {
    close(pipeFds[0]);
    err = forkErr;
    Forget();
    return false;
  }

  // Step 3. The pipe closes at a successful exec and carries the error number otherwise.
  int childErr = 0;
  ssize_t n;
  do {
    n = read(pipeFds[0], &childErr, sizeof childErr);
  } while (n < 0 && errno == EINTR);
  close(pipeFds[0]);
  pid = child;
  leaderCollected = false;
  if (n == ssize_t(sizeof childErr)) {
    End();
    err = childErr;
    return false;
  }
  err = 0;
  return true;
}

double TSandboxedProcess::CpuSeconds() const { return pid > 0 ? GetProcessCpuTime(pid) : 0; }

bool TSandboxedProcess::IsProgramOrDescendant(int other) const {
  return pid > 0 && IsSameOrDescendant(other, pid);
}

void TSandboxedProcess::End(const TEndTimes& times) {
  if (pid <= 0) return;
  std::vector<TStray> strays;
  const auto collect = [&] {
    leaderCollected = CollectGroup(pid) || leaderCollected;
    if (!leaderCollected) {
      // The leader may have moved to another group, or the signal handler collected it.
      const pid_t r = waitpid(pid, nullptr, WNOHANG);
      leaderCollected = r == pid || (r < 0 && errno == ECHILD);
    }
    for (const TStray& s : strays) waitpid(s.pid, nullptr, WNOHANG);
  };
  const auto allGone = [&] {
    collect();
    if (GroupExists(pid)) return false;
    return std::none_of(strays.begin(), strays.end(), StillThere);
  };
  const auto waitGone = [&](int ms) {
    const long end = NowMs() + ms;
    for (;;) {
      if (allGone()) return true;
      if (NowMs() >= end) return false;
      SleepMs(PollMs);
    }
  };
  const auto signalAll = [&](int sig) {
    if (!leaderCollected) FindStrays(pid, strays);
    kill(-pid, sig);
    for (const TStray& s : strays)
      if (StillThere(s)) kill(s.pid, sig);
  };

  // Step 1. After a normal finish the program may end by itself; its descendants are noted
  // while the parent links still lead to it.
  FindStrays(pid, strays);
  if (times.lingerMs > 0 && !leaderCollected) WaitForEnd(pid, times.lingerMs);
  collect();
  // Step 2. The polite signal, then SIGKILL for whatever is left.  A group that is gone already
  // is not signalled: its id may belong to another group by now.
  if (!allGone()) signalAll(SIGTERM);
  if (!waitGone(times.graceMs)) {
    for (int round = 0; round < KillRounds; ++round) {
      signalAll(SIGKILL);
      if (waitGone(KillWaitMs)) break;
    }
  }
  Forget();
}

void TSandboxedProcess::Forget() {
  livegroups::Release(slot);
  slot = -1;
  pid = -1;
  leaderCollected = false;
}

void EndEveryChild() {
  const long end = NowMs() + KillWaitMs;
  while (KillEveryChild() > 0 && NowMs() < end) {
    SleepMs(PollMs);
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
  }
}

void EndSandboxesOnSignals() {
  for (const int sig : EndSignals) {
    struct sigaction old {};
    if (sigaction(sig, nullptr, &old) != 0) continue;
    if (old.sa_handler == SIG_IGN || old.sa_handler == OnEndSignal) continue;
    struct sigaction sa {};
    sa.sa_handler = OnEndSignal;
    sigemptyset(&sa.sa_mask);
    for (const int other : EndSignals) sigaddset(&sa.sa_mask, other);
    sa.sa_flags = SA_RESTART;
    sigaction(sig, &sa, nullptr);
  }
}

}  // namespace platform
