// The robot's box.
//
// Who does what:
// - The referee prepares everything (paths, the steps of the mounts, the control groups), then
//   clones a child with new mount, process, network, IPC and host-name namespaces (and a user
//   namespace when it is not root).  The child is the box's first process, its init.
// - The init moves itself into the box's control groups (before anything else of the box
//   exists), then makes the box's control-group namespace, brings the loopback device up, makes
//   the listening socket and passes it back over the socket pair, builds the box's root on a
//   fresh tmpfs, pivots into it and says that the box is ready (Open ends there).
// - Run sends the program's launch over the socket pair: its path, arguments and environment,
//   its output's descriptors and its memory limit.  The init starts the program's first
//   process, which drops to the box's user, sets its limits and executes the program.  Every
//   failure goes back over the socket pair as the step and its error number; the socket pair
//   closes at the program's exec, which tells the referee that it runs.
// - The init then only collects processes: every orphan of the box comes to it.  It says when
//   the program's first process has ended, and ends when no other process is left; a SIGTERM
//   from outside it passes on to every process of the box; and its end, by SIGKILL from the
//   referee at the latest, makes the kernel kill every process of the box.
// Between the clone and the exec only async-signal-safe calls are made, on memory prepared
// before the clone, since the caller may have other threads; and none of the library's calls
// that take its locks or reach its threads (fork, the set*id calls): the child's copy of the
// library believes it still has the referee's threads.
#include "platform/box.h"

#include <fcntl.h>
#include <grp.h>
#include <linux/capability.h>
#include <linux/close_range.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>

#include "platform/file.h"
#include "platform/live_groups.h"
#include "platform/process.h"

namespace platform {
namespace {

constexpr int PollMs = 5;
constexpr int KillWaitMs = 2000;
constexpr int EndSignals[] = {SIGINT, SIGTERM, SIGHUP};
// Where the box's root is built before the pivot, and where the machine's root is meanwhile.
constexpr char Staging[] = "/tmp";
constexpr char OldRoot[] = "/.tavrik-old-root";
// The size of the box's root, which holds only the folders that other mounts cover.
constexpr char RootOptions[] = "size=1m,nr_inodes=4096,mode=0755";
constexpr char DevOptions[] = "size=64k,nr_inodes=64,mode=0755";
constexpr char BoxHostName[] = "tavrik-box";
constexpr char BoxPathVariable[] = "PATH=/usr/local/bin:/usr/bin:/bin";
// The descriptors of the init: the socket pair, then the program's output and error.
constexpr int ReportFd = 3, OutputFd = 4, ErrorFd = 5, FirstFreeFd = 6;
constexpr int ListenBacklog = 16;

// The steps of the box's making, in the order they are taken; each names what failed.
enum TStep_ {
  stepStarted,
  stepGroups,
  stepUserMap,
  stepSession,
  stepLoopback,
  stepListen,
  stepHostName,
  stepPrivate,
  stepRoot,
  stepPivot,
  stepMount,
  stepOldRoot,
  stepReady,
  stepLaunch,
  stepFork,
  stepLimits,
  stepUser,
  stepWorkDir,
  stepOutput,
  stepExec,
  stepRunning,  // the program's first process has executed the program
  stepEnded,    // it has ended; the init ends next
};

const char* StepText(int step) {
  switch (step) {
    case stepGroups: return "entering the box's control groups";
    case stepUserMap: return "mapping the box's user";
    case stepSession: return "making the box's session";
    case stepLoopback: return "bringing the loopback device up";
    case stepListen: return "making the listening socket";
    case stepHostName: return "naming the box";
    case stepPrivate: return "making the mounts private";
    case stepRoot: return "making the box's root";
    case stepPivot: return "entering the box's root";
    case stepMount: return "mounting";
    case stepOldRoot: return "leaving the machine's root";
    case stepLaunch: return "receiving the program's launch";
    case stepFork: return "starting the program's process";
    case stepLimits: return "setting the limits";
    case stepUser: return "becoming the box's user";
    case stepWorkDir: return "entering the working folder";
    case stepOutput: return "connecting the output";
    case stepExec: return "starting the program";
    default: return "making the box";
  }
}

// What a step of the box's making reports.
struct TReport {
  int step;
  int err;
  int detail;  // for a mount: which one (an index into the plan's mounts)
};

// One mount step inside the box's root, after the pivot.
enum TMountKind_ {
  mountDir,       // makes folder "target"
  mountBind,      // shows "source" (of the machine) at "target", read-only, with what it holds
  mountDevice,    // shows the device "source" at "target" (an empty file made first)
  mountLink,      // makes "target" a symbolic link to "source"
  mountTmpfs,     // a tmpfs at "target" with options "source"
  mountProc,      // the box's /proc at "target"
  mountReadOnly,  // makes the mount at "target" read-only
};

struct TMountStep {
  TMountKind_ kind;
  const char* source;
  const char* target;
};

// Everything the init needs to make the box, prepared before the clone.
struct TChildPlan {
  const char* workDir;
  const TMountStep* mounts;
  int nMounts;
  int reportFd;                   // as the referee holds it
  const char* const* groupFiles;  // the "cgroup.procs" file of each of the box's groups
  int nGroups;
  int port;
  bool userNamespace;  // the caller is not root: a user namespace maps it to the box's user
  unsigned uid, gid;   // the box's user inside
  const char* uidMap;  // for a user namespace: "inside outside 1"
  const char* gidMap;
  rlim_t maxProcesses;       // processes of the box's user; 0: none (or charged to the groups)
  TBoxSettings::THang hang;  // for tests: where the box hangs
};

// The head of the program's launch, which Run sends; the launch's descriptors come with it
// (the output's, then the error's, as far as there are), and "bytes" of text follow it: the
// program's path, its arguments and its environment, each ended by a NUL.
struct TLaunchHead {
  uint32_t argc, envc, bytes;
  uint32_t hasOutput, hasError;
  uint64_t maxMem;  // address space per process, bytes; 0: none (or charged to the groups)
};

// The largest launch's text, its most words, and the size of the pieces it is sent in.
constexpr size_t MaxLaunchBytes = 256 * 1024;
constexpr size_t MaxLaunchWords = 8192;
constexpr size_t LaunchPiece = 32 * 1024;

// The launch as the init received it, in the init's own memory (which the program's process
// shares until its exec).
struct TLaunch {
  TLaunchHead head;
  char text[MaxLaunchBytes];
  char* words[MaxLaunchWords + 2];  // the arguments, a null, the environment, a null
  const char* program;
  char* const* argv;
  char* const* envp;
};

// Monotonic milliseconds.
long NowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return long(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void SleepMs(int ms) {
  timespec ts{ms / 1000, long(ms % 1000) * 1000000};
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

// ---- The child's side: async-signal-safe calls only ----

// Waits for ever, as a box that hangs does (for tests of the referee's bound).
void HangAt(const TChildPlan& plan, TBoxSettings::THang where) {
  if (plan.hang != where) return;
  for (;;) pause();
}

void Report(int fd, int step, int err, int detail = 0) {
  const TReport r{step, err, detail};
  (void)!send(fd, &r, sizeof r, MSG_NOSIGNAL);
}

[[noreturn]] void Fail(int step, int detail = 0) {
  Report(ReportFd, step, errno ? errno : EINVAL, detail);
  _exit(127);
}

bool WriteAll(const char* path, const char* text) {
  const int fd = open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  size_t n = 0;
  while (text[n]) ++n;
  const ssize_t w = write(fd, text, n);
  close(fd);
  return w == ssize_t(n);
}

void CloseFrom(int first) {
  if (syscall(SYS_close_range, unsigned(first), ~0u, 0) == 0) return;
  rlimit files{};
  const int most = getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY
                       ? int(std::min<rlim_t>(files.rlim_cur, 1 << 20))
                       : 1 << 16;
  for (int fd = first; fd < most; ++fd) close(fd);
}

// Puts the socket pair at ReportFd and closes every other descriptor above standard error: the
// init holds a copy of all of the referee's.
void KeepOwnDescriptors(const TChildPlan& plan) {
  if (plan.reportFd != ReportFd && dup3(plan.reportFd, ReportFd, O_CLOEXEC) != ReportFd) _exit(127);
  fcntl(ReportFd, F_SETFD, FD_CLOEXEC);
  CloseFrom(ReportFd + 1);
}

// prctl as the system call itself.  A sanitizer's prctl takes locks of its own for
// PR_SET_NAME (its registry of threads), which another thread of the referee may hold at the
// clone: its copy in the box's child would wait for it for ever.
int RawPrctl(int option, unsigned long arg) {
  return int(syscall(SYS_prctl, option, arg, 0ul, 0ul, 0ul));
}

// The init is a copy of the referee: its command line and environment would show through the
// box's /proc (a labyrinth's name, say).  Both areas are wiped, the init is renamed, and it is
// made undumpable, which keeps the rest of its memory from the box's processes.
void HideReferee() {
  RawPrctl(PR_SET_DUMPABLE, 0);
  RawPrctl(PR_SET_NAME, (unsigned long)"tavrik-box");
  const int fd = open("/proc/self/stat", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  char buf[2048];
  const ssize_t n = read(fd, buf, sizeof buf - 1);
  close(fd);
  if (n <= 0) return;
  buf[n] = 0;
  // Fields 48 to 51 (counted from 1): the start and end of the arguments and of the
  // environment; the fields are counted from the last ')', which ends field 2.
  const char* p = buf + n;
  while (p > buf && *p != ')') --p;
  unsigned long long area[4] = {};
  int field = 2;
  for (++p; *p && field < 51;) {
    while (*p == ' ') ++p;
    ++field;
    unsigned long long v = 0;
    for (; *p && *p != ' '; ++p) v = v * 10 + unsigned(*p >= '0' && *p <= '9' ? *p - '0' : 0);
    if (field >= 48) area[field - 48] = v;
  }
  for (int k = 0; k < 4; k += 2)
    if (area[k] != 0 && area[k + 1] > area[k])
      std::memset(reinterpret_cast<void*>(uintptr_t(area[k])), 0, size_t(area[k + 1] - area[k]));
}

void ResetSignals() {
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  for (int sig = 1; sig < NSIG; ++sig) sigaction(sig, &dfl, nullptr);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
}

// Into the box's control groups ("0" moves the writer), then a control-group namespace whose
// root is the box's own group.
void JoinGroups(const TChildPlan& plan) {
  for (int i = 0; i < plan.nGroups; ++i)
    if (!WriteAll(plan.groupFiles[i], "0")) Fail(stepGroups);
  if (unshare(CLONE_NEWCGROUP) != 0) Fail(stepGroups);
}

void MapUser(const TChildPlan& plan) {
  if (!plan.userNamespace) return;
  // A referee that changed its user is not dumpable, and its /proc would not be its own.
  RawPrctl(PR_SET_DUMPABLE, 1);
  if (!WriteAll("/proc/self/setgroups", "deny") || !WriteAll("/proc/self/uid_map", plan.uidMap) ||
      !WriteAll("/proc/self/gid_map", plan.gidMap))
    Fail(stepUserMap);
}

void BringLoopbackUp() {
  const int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (s < 0) Fail(stepLoopback);
  ifreq ifr{};
  std::memcpy(ifr.ifr_name, "lo", 3);
  if (ioctl(s, SIOCGIFFLAGS, &ifr) != 0) Fail(stepLoopback);
  ifr.ifr_flags = short(ifr.ifr_flags | IFF_UP | IFF_RUNNING);
  if (ioctl(s, SIOCSIFFLAGS, &ifr) != 0) Fail(stepLoopback);
  close(s);
}

// Makes the listening socket on 127.0.0.1:port inside and sends it to the referee.
void SendListener(int port) {
  const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) Fail(stepListen);
  const int one = 1;
  setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(uint16_t(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) Fail(stepListen);
  if (listen(s, ListenBacklog) != 0) Fail(stepListen);
  TReport r{stepListen, 0, 0};
  iovec io{&r, sizeof r};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  msghdr m{};
  m.msg_iov = &io;
  m.msg_iovlen = 1;
  m.msg_control = control;
  m.msg_controllen = sizeof control;
  cmsghdr* c = CMSG_FIRSTHDR(&m);
  c->cmsg_level = SOL_SOCKET;
  c->cmsg_type = SCM_RIGHTS;
  c->cmsg_len = CMSG_LEN(sizeof(int));
  std::memcpy(CMSG_DATA(c), &s, sizeof s);
  if (sendmsg(ReportFd, &m, MSG_NOSIGNAL) != ssize_t(sizeof r)) Fail(stepListen);
  close(s);
}

// Makes a read-only mount of what is at "target", and of every mount beneath it.
bool MakeReadOnly(const char* target, bool recursive) {
#ifdef SYS_mount_setattr
  struct {
    uint64_t set, clr, propagation, userns;
  } attr{0x1 /* RDONLY */ | 0x2 /* NOSUID */ | 0x4 /* NODEV */, 0, 0, 0};
  if (syscall(SYS_mount_setattr, AT_FDCWD, target, recursive ? 0x8000 /* AT_RECURSIVE */ : 0, &attr,
              sizeof attr) == 0)
    return true;
  if (errno != ENOSYS) return false;
#endif
  // An older kernel: a remount that keeps the flags that may not be dropped.
  struct statfs st {};
  if (statfs(target, &st) != 0) return false;
  unsigned long flags = MS_BIND | MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV;
  if (st.f_flags & ST_NOEXEC) flags |= MS_NOEXEC;
  if (st.f_flags & ST_NOATIME) flags |= MS_NOATIME;
  if (st.f_flags & ST_NODIRATIME) flags |= MS_NODIRATIME;
  if (st.f_flags & ST_RELATIME) flags |= MS_RELATIME;
  return mount(nullptr, target, nullptr, flags, nullptr) == 0;
}

// The path of the machine's "path" while the machine's root is at OldRoot, in "buf".
const char* OnMachine(const char* path, char (&buf)[4096]) {
  size_t n = 0;
  for (const char* c = OldRoot; *c && n + 1 < sizeof buf; ++c) buf[n++] = *c;
  for (const char* c = path; *c && n + 1 < sizeof buf; ++c) buf[n++] = *c;
  buf[n] = 0;
  return buf;
}

void DoMount(const TMountStep& m, int index) {
  char source[4096];
  switch (m.kind) {
    case mountDir:
      if (mkdir(m.target, 0755) != 0 && errno != EEXIST && errno != EROFS) Fail(stepMount, index);
      return;
    case mountBind:
      if (mount(OnMachine(m.source, source), m.target, nullptr, MS_BIND | MS_REC, nullptr) != 0 ||
          !MakeReadOnly(m.target, true))
        Fail(stepMount, index);
      return;
    case mountDevice: {
      const int fd = open(m.target, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
      if (fd >= 0) close(fd);
      if (mount(OnMachine(m.source, source), m.target, nullptr, MS_BIND, nullptr) != 0)
        Fail(stepMount, index);
      return;
    }
    case mountLink:
      if (symlink(m.source, m.target) != 0 && errno != EEXIST) Fail(stepMount, index);
      return;
    case mountTmpfs:
      if (mount("tavrik-box", m.target, "tmpfs", MS_NOSUID | MS_NODEV, m.source) != 0)
        Fail(stepMount, index);
      return;
    case mountProc:
      if (mount("proc", m.target, "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) != 0)
        Fail(stepMount, index);
      return;
    case mountReadOnly:
      if (!MakeReadOnly(m.target, false)) Fail(stepMount, index);
      return;
  }
}

// Builds the box's root on a tmpfs at Staging (whose mount in this namespace hides nothing of
// the machine's), pivots into it, mounts what the plan shows and lets the machine's root go.
void BuildRoot(const TChildPlan& plan) {
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) Fail(stepPrivate);
  if (mount("tavrik-box", Staging, "tmpfs", MS_NOSUID | MS_NODEV, RootOptions) != 0) Fail(stepRoot);
  char old[64];
  size_t n = 0;
  for (const char* c = Staging; *c; ++c) old[n++] = *c;
  for (const char* c = OldRoot; *c; ++c) old[n++] = *c;
  old[n] = 0;
  if (mkdir(old, 0700) != 0) Fail(stepRoot);
  if (syscall(SYS_pivot_root, Staging, old) != 0 || chdir("/") != 0) Fail(stepPivot);
  for (int i = 0; i < plan.nMounts; ++i) DoMount(plan.mounts[i], i);
  if (umount2(OldRoot, MNT_DETACH) != 0 || rmdir(OldRoot) != 0) Fail(stepOldRoot);
  if (!MakeReadOnly("/", false)) Fail(stepOldRoot);
}

// The init keeps only the right to signal the box's processes (which run as another user).
void DropCapabilities() {
  __user_cap_header_struct head{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2] = {};
  data[0].effective = data[0].permitted = 1u << CAP_KILL;
  syscall(SYS_capset, &head, data);
}

// The plan and the launch of the program's process.
struct TProgramPlan {
  const TChildPlan* plan;
  const TLaunch* launch;
};

[[noreturn]] void BecomeProgram(const TChildPlan& plan, const TLaunch& launch) {
  ResetSignals();
  const rlimit noCore{0, 0};
  setrlimit(RLIMIT_CORE, &noCore);
  if (launch.head.maxMem > 0) {
    const rlimit as{rlim_t(launch.head.maxMem), rlim_t(launch.head.maxMem)};
    if (setrlimit(RLIMIT_AS, &as) != 0) Fail(stepLimits);
  }
  if (plan.maxProcesses > 0) {
    const rlimit np{plan.maxProcesses, plan.maxProcesses};
    if (setrlimit(RLIMIT_NPROC, &np) != 0) Fail(stepLimits);
  }
  if (!plan.userNamespace) {
    // The system calls themselves: the library's wrappers would signal the referee's other
    // threads, which this copy of it only believes it has.
    if (syscall(SYS_setgroups, 0, nullptr) != 0 ||
        syscall(SYS_setresgid, plan.gid, plan.gid, plan.gid) != 0 ||
        syscall(SYS_setresuid, plan.uid, plan.uid, plan.uid) != 0)
      Fail(stepUser);
  }
  if (RawPrctl(PR_SET_NO_NEW_PRIVS, 1) != 0) Fail(stepUser);
  if (chdir(plan.workDir) != 0) Fail(stepWorkDir);
  const int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (in < 0 || dup2(in, 0) != 0) Fail(stepOutput);
  if (launch.head.hasOutput && dup2(OutputFd, 1) != 1) Fail(stepOutput);
  const int err = launch.head.hasError ? ErrorFd : launch.head.hasOutput ? OutputFd : -1;
  if (err >= 0 && dup2(err, 2) != 2) Fail(stepOutput);
  CloseFrom(ReportFd + 1);
  HangAt(plan, TBoxSettings::THang::beforeExec);
  execve(launch.program, launch.argv, launch.envp);
  Fail(stepExec);
}

int ProgramEntry(void* p) {
  const TProgramPlan& pp = *static_cast<const TProgramPlan*>(p);
  BecomeProgram(*pp.plan, *pp.launch);
}

// The program's first process, once started; 0 before.
volatile sig_atomic_t programPid = 0;

// The init's SIGTERM: every process of the box is asked to end; a box without a program yet
// ends at once.
void PassTermOn(int) {
  if (programPid == 0) _exit(0);
  const int saved = errno;
  kill(-1, SIGTERM);
  errno = saved;
}

// Receives one message of at most "size" bytes into "data" on "fd", with up to "most" (at most 2)
// descriptors that come with it into "fds" (left as they are where none come); what recvmsg
// gives.  Allocates nothing: the box's child uses it too.
ssize_t ReceiveWithDescriptors(int fd, void* data, size_t size, int* fds, int most) {
  iovec io{data, size};
  alignas(cmsghdr) char control[CMSG_SPACE(2 * sizeof(int))] = {};
  msghdr m{};
  m.msg_iov = &io;
  m.msg_iovlen = 1;
  m.msg_control = control;
  m.msg_controllen = CMSG_SPACE(size_t(most) * sizeof(int));
  ssize_t n;
  do {
    n = recvmsg(fd, &m, MSG_CMSG_CLOEXEC);
  } while (n < 0 && errno == EINTR);
  if (n <= 0) return n;
  for (cmsghdr* c = CMSG_FIRSTHDR(&m); c; c = CMSG_NXTHDR(&m, c))
    if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS)
      std::memcpy(fds, CMSG_DATA(c),
                  std::min<size_t>(size_t(most) * sizeof(int), c->cmsg_len - CMSG_LEN(0)));
  return n;
}

// Receives the launch into "launch": its head and descriptors, then its text, whose words are
// then found.
void ReceiveLaunch(TLaunch& launch) {
  int fds[2] = {-1, -1};
  const ssize_t n = ReceiveWithDescriptors(ReportFd, &launch.head, sizeof launch.head, fds, 2);
  if (n == 0) _exit(0);  // the referee ends the box without a program
  if (n != ssize_t(sizeof launch.head)) Fail(stepLaunch);
  int next = 0;
  if (launch.head.hasOutput && (fds[next] < 0 || dup2(fds[next++], OutputFd) != OutputFd))
    Fail(stepLaunch);
  if (launch.head.hasError && (fds[next] < 0 || dup2(fds[next++], ErrorFd) != ErrorFd))
    Fail(stepLaunch);
  CloseFrom(FirstFreeFd);
  const TLaunchHead& h = launch.head;
  if (h.bytes > sizeof launch.text || size_t(h.argc) + h.envc > MaxLaunchWords || h.argc < 1) {
    errno = E2BIG;
    Fail(stepLaunch);
  }
  for (size_t got = 0; got < h.bytes;) {
    const ssize_t r = recv(ReportFd, launch.text + got, h.bytes - got, 0);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) Fail(stepLaunch);
    got += size_t(r);
  }
  // The path, then argc arguments, then envc entries, each ended by a NUL.
  char* at = launch.text;
  char* const end = launch.text + h.bytes;
  const auto nextWord = [&]() -> char* {
    char* const w = at;
    while (at < end && *at) ++at;
    if (at == end) Fail(stepLaunch);
    ++at;
    return w;
  };
  launch.program = nextWord();
  size_t k = 0;
  for (uint32_t i = 0; i < h.argc; ++i) launch.words[k++] = nextWord();
  launch.words[k++] = nullptr;
  launch.envp = launch.words + k;
  for (uint32_t i = 0; i < h.envc; ++i) launch.words[k++] = nextWord();
  launch.words[k] = nullptr;
  launch.argv = launch.words;
}

// Collects every process of the box as it ends, and says when the program's first process has
// ended; ends once the box holds no other process.  (The referee ends the box, whose end kills
// whatever is left in it.)
[[noreturn]] void CollectAll(pid_t program) {
  int code = 0;
  bool told = false;
  for (;;) {
    int status = 0;
    const pid_t p = waitpid(-1, &status, 0);
    if (p < 0 && errno == EINTR) continue;
    if (p < 0) break;  // no process left
    if (p == program && !told) {
      code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      Report(ReportFd, stepEnded, 0, status);
      told = true;
    }
  }
  if (!told) Report(ReportFd, stepEnded, 0, -1);
  _exit(code);
}

[[noreturn]] void BecomeInit(const TChildPlan& plan) {
  // Step 1. Nothing of the referee's: its signal handlers, its descriptors.
  ResetSignals();
  KeepOwnDescriptors(plan);
  RawPrctl(PR_SET_PDEATHSIG, SIGKILL);
  // A referee that ended before the death signal was set has closed its end of the pair.
  pollfd hup{ReportFd, 0, 0};
  if (poll(&hup, 1, 0) != 0 && (hup.revents & POLLHUP)) _exit(127);
  HangAt(plan, TBoxSettings::THang::beforeReady);
  // Step 2. The box's namespaces made its own.
  MapUser(plan);  // before HideReferee: the map is written through this process's own /proc
  JoinGroups(plan);
  HideReferee();
  if (setsid() < 0) Fail(stepSession);
  BringLoopbackUp();
  SendListener(plan.port);
  if (sethostname(BoxHostName, sizeof BoxHostName - 1) != 0) Fail(stepHostName);
  BuildRoot(plan);
  struct sigaction term {};
  term.sa_handler = PassTermOn;
  sigemptyset(&term.sa_mask);
  sigaction(SIGTERM, &term, nullptr);
  Report(ReportFd, stepReady, 0);
  // Step 3. The program's launch, then its first process.  That process shares the init's
  // memory until its exec (the init waits meanwhile), so nothing of the referee's memory is
  // copied again; the library's fork is not used, since its locks may be held by the referee's
  // other threads.
  static TLaunch launch;
  ReceiveLaunch(launch);
  static char stack[64 * 1024];
  TProgramPlan pp{&plan, &launch};
  const pid_t program =
      clone(ProgramEntry, stack + sizeof stack, CLONE_VM | CLONE_VFORK | SIGCHLD, &pp);
  if (program < 0) Fail(stepFork);
  programPid = program;
  // The program's process has executed the program or failed to (and said so) by now.
  Report(ReportFd, stepRunning, 0);
  // Step 4. The init holds nothing but its end of the pair and the right to signal, and
  // collects.
  CloseFrom(ReportFd + 1);
  DropCapabilities();
  CollectAll(program);
}

// ---- The referee's side ----

// The parent folders of "path" (absolute), outermost first, without "/".
std::vector<std::string> FoldersAbove(const std::string& path) {
  std::vector<std::string> out;
  for (size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1))
    out.push_back(path.substr(0, at));
  return out;
}

// The strings and steps of one box's mounts; the steps point into the strings.
class TMountPlan {
 public:
  TMountPlan(const TBoxView& view, int tmpMb) {
    // Step 1. The system's folders and links.
    for (const TShownPath& s : view.shown)
      if (s.reason == "the system") AddShown(s);
    // Step 2. The box's own /proc, /dev and /tmp.
    Add(mountDir, "", "/proc");
    Add(mountProc, "", "/proc");
    Add(mountDir, "", "/dev");
    Add(mountTmpfs, DevOptions, "/dev");
    for (const char* d : {"null", "zero", "full", "random", "urandom"})
      Add(mountDevice, std::string("/dev/") + d, std::string("/dev/") + d);
    Add(mountLink, "/proc/self/fd", "/dev/fd");
    Add(mountLink, "/proc/self/fd/0", "/dev/stdin");
    Add(mountLink, "/proc/self/fd/1", "/dev/stdout");
    Add(mountLink, "/proc/self/fd/2", "/dev/stderr");
    Add(mountLink, "/tmp", "/dev/shm");
    Add(mountReadOnly, "", "/dev");
    Add(mountDir, "", "/tmp");
    Add(mountTmpfs, "size=" + std::to_string(std::max(1, tmpMb)) + "m,nr_inodes=65536,mode=1777",
        "/tmp");
    made.insert("/proc");
    made.insert("/dev");
    made.insert("/tmp");
    // Step 3. The robot's folders, outer ones first, and the working folder.
    std::vector<TShownPath> own;
    for (const TShownPath& s : view.shown)
      if (s.reason != "the system") own.push_back(s);
    std::sort(own.begin(), own.end(),
              [](const TShownPath& a, const TShownPath& b) { return a.target < b.target; });
    for (const TShownPath& s : own) AddShown(s);
    MakeFolders(view.workDir, true);
    for (size_t i = 0; i < steps.size(); ++i)
      steps[i] = {kinds[i], storage[2 * i].c_str(), storage[2 * i + 1].c_str()};
  }

  TMountPlan(const TMountPlan&) = delete;
  TMountPlan& operator=(const TMountPlan&) = delete;

  const TMountStep* Steps() const { return steps.data(); }
  int Count() const { return int(steps.size()); }
  // The target of step "i", for a message.
  std::string Target(int i) const {
    return i >= 0 && i < Count() ? storage[2 * size_t(i) + 1] : "";
  }

 private:
  void Add(TMountKind_ kind, const std::string& source, const std::string& target) {
    kinds.push_back(kind);
    storage.push_back(source);
    storage.push_back(target);
    steps.push_back({kind, nullptr, nullptr});
  }

  // The folders down to "path" that are not there yet; "path" itself too when "self".
  void MakeFolders(const std::string& path, bool self) {
    std::vector<std::string> folders = FoldersAbove(path);
    if (self && path != "/") folders.push_back(path);
    for (const std::string& f : folders) {
      if (made.count(f) || InsideShown(f)) continue;
      made.insert(f);
      Add(mountDir, "", f);
    }
  }

  bool InsideShown(const std::string& f) const {
    return std::any_of(shownTargets.begin(), shownTargets.end(), [&](const std::string& s) {
      return f.compare(0, s.size(), s) == 0 && (f.size() == s.size() || f[s.size()] == '/');
    });
  }

  void AddShown(const TShownPath& s) {
    if (s.target == "/") return;  // the machine's whole root is never shown
    if (!s.link.empty()) {
      Add(mountLink, s.link, s.target);
      made.insert(s.target);
      return;
    }
    MakeFolders(s.target, true);
    Add(mountBind, s.source, s.target);
    shownTargets.push_back(s.target);
  }

  std::vector<TMountKind_> kinds;
  std::vector<std::string> storage;  // source and target of each step, in turn
  std::vector<TMountStep> steps;
  std::set<std::string> made;             // folders made or mounted on so far
  std::vector<std::string> shownTargets;  // where the machine's folders are shown
};

// The box's environment: its own PATH, HOME and LANG, then "extra", each in place of an entry of
// its name.
std::vector<std::string> BoxEnvironment(const std::vector<std::string>& extra) {
  const char* lang = std::getenv("LANG");
  std::vector<std::string> env = {BoxPathVariable, "HOME=/tmp",
                                  std::string("LANG=") + (lang && *lang ? lang : "C.UTF-8")};
  for (const std::string& e : extra) {
    const size_t eq = e.find('=');
    if (eq == std::string::npos || eq == 0) continue;
    env.erase(std::remove_if(
                  env.begin(), env.end(),
                  [&](const std::string& o) { return o.compare(0, eq + 1, e, 0, eq + 1) == 0; }),
              env.end());
    env.push_back(e);
  }
  return env;
}

std::string PidNamespaceOf(int pid) {
  char buf[128];
  const std::string link = "/proc/" + std::to_string(pid) + "/ns/pid";
  const ssize_t n = readlink(link.c_str(), buf, sizeof buf);
  return n > 0 ? std::string(buf, size_t(n)) : "";
}

// Sends the launch's head with its descriptors.
bool SendLaunchHead(int fd, const TLaunchHead& head, const int* fds, int nFds) {
  iovec io{const_cast<TLaunchHead*>(&head), sizeof head};
  alignas(cmsghdr) char control[CMSG_SPACE(2 * sizeof(int))] = {};
  msghdr m{};
  m.msg_iov = &io;
  m.msg_iovlen = 1;
  if (nFds > 0) {
    m.msg_control = control;
    m.msg_controllen = CMSG_SPACE(size_t(nFds) * sizeof(int));
    cmsghdr* c = CMSG_FIRSTHDR(&m);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN(size_t(nFds) * sizeof(int));
    std::memcpy(CMSG_DATA(c), fds, size_t(nFds) * sizeof(int));
  }
  return sendmsg(fd, &m, MSG_NOSIGNAL) == ssize_t(sizeof head);
}

// Receives one report, with the descriptor that comes with it (or -1).  False at the end of the
// reports (every copy of the child's end is closed).
bool ReceiveReport(int fd, TReport& r, int& passed) {
  passed = -1;
  if (ReceiveWithDescriptors(fd, &r, sizeof r, &passed, 1) == ssize_t(sizeof r)) return true;
  if (passed >= 0) close(passed);
  passed = -1;
  return false;
}

// Waits until "deadline" (NowMs) for a report on "fd": false when none came by then.  The end
// of the reports counts as one (ReceiveReport then says so).
bool AwaitReport(int fd, long deadline) {
  pollfd p{fd, POLLIN, 0};
  for (;;) {
    const long left = std::max(0L, deadline - NowMs());
    const int ready = poll(&p, 1, int(std::min(left, long(1) << 30)));
    if (ready > 0) return true;
    if (ready == 0 && NowMs() >= deadline) return false;
    if (ready < 0 && errno != EINTR) return true;  // ReceiveReport meets the error
  }
}

// "N s" for a bound of "ms" milliseconds.
std::string SecondsText(int ms) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g s", ms / 1000.0);
  return buf;
}

// Waits up to "ms" for child "pid" to end, without collecting it: at the moment it ends where
// the kernel gives process descriptors, in short steps elsewhere.
bool WaitForEnd(int pid, int ms) {
  const long end = NowMs() + ms;
  const int pfd = int(syscall(SYS_pidfd_open, pid, 0));
  if (pfd >= 0) {
    pollfd p{pfd, POLLIN, 0};
    int ready = 0;
    for (long left = ms; left >= 0; left = end - NowMs()) {
      ready = poll(&p, 1, int(left));
      if (ready >= 0 || errno != EINTR) break;
    }
    close(pfd);
    return ready > 0;
  }
  for (;;) {
    siginfo_t info{};
    if (waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return true;
    if (info.si_pid == pid) return true;
    if (NowMs() >= end) return false;
    SleepMs(ms < 50 ? 1 : PollMs);
  }
}

// Processor time (user plus system, with the collected children's) of every process of the box
// that descends from its init: each ended process is counted in whoever collected it.
double TreeCpuSeconds(int init) {
  static const double tick = double(sysconf(_SC_CLK_TCK));
  std::vector<int> todo = {init};
  double total = 0;
  for (size_t i = 0; i < todo.size() && i < 65536; ++i) {
    const std::string base = "/proc/" + std::to_string(todo[i]);
    if (FILE* f = std::fopen((base + "/stat").c_str(), "re")) {
      char buf[1024];
      const size_t n = std::fread(buf, 1, sizeof buf - 1, f);
      std::fclose(f);
      buf[n] = 0;
      if (const char* close = std::strrchr(buf, ')')) {
        unsigned long long u = 0, s = 0;
        long long cu = 0, cs = 0;
        if (std::sscanf(close + 1,
                        " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu %lld %lld", &u, &s,
                        &cu, &cs) == 4)
          total += double(u + s) + double(cu + cs);
      }
    }
    if (FILE* f =
            std::fopen((base + "/task/" + std::to_string(todo[i]) + "/children").c_str(), "re")) {
      int child = 0;
      while (std::fscanf(f, "%d", &child) == 1) todo.push_back(child);
      std::fclose(f);
    }
  }
  return total / tick;
}

}  // namespace

std::string EndedInWords(int status) {
  if (WIFEXITED(status)) return "it exited with status " + std::to_string(WEXITSTATUS(status));
  if (!WIFSIGNALED(status)) return "";
  const int sig = WTERMSIG(status);
  const char* const name = sigabbrev_np(sig);
  return "it was killed by signal " + std::to_string(sig) +
         (name ? std::string(" (SIG") + name + ")" : std::string());
}

TBox::~TBox() { End(); }

bool TBox::Open(const TBoxView& view, const TBoxSettings& settings, std::string& why) {
  if (pid > 0) {
    why = "the box is open already";
    return false;
  }
  if (view.program.empty()) {
    why = "the command is empty";
    return false;
  }
  // Step 1. Everything the init needs.
  const TMountPlan mounts(view, settings.tmpMb);
  slot = livegroups::Reserve();
  if (slot < 0 || slot >= MaxBoxSlots) {
    Forget();
    why = "too many boxes are alive";
    return false;
  }
  const bool userNamespace = geteuid() != 0;
  const std::string uidMap = "65534 " + std::to_string(geteuid()) + " 1\n";
  const std::string gidMap = "65534 " + std::to_string(getegid()) + " 1\n";
  charged = settings.controlGroups &&
            boxcgroup::Make(slot, 0, std::max(0, settings.maxProcesses), groups);
  std::vector<std::string> groupFileStrings;
  for (const std::string& dir : groups.dirs) groupFileStrings.push_back(dir + "/cgroup.procs");
  std::vector<const char*> groupFiles;
  for (const std::string& f : groupFileStrings) groupFiles.push_back(f.c_str());
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) {
    why = std::string("making the box: ") + std::strerror(errno);
    Forget();
    return false;
  }
  const TChildPlan plan{view.workDir.c_str(),
                        mounts.Steps(),
                        mounts.Count(),
                        pair[1],
                        groupFiles.data(),
                        int(groupFiles.size()),
                        settings.port & 0xFFFF,
                        userNamespace,
                        userNamespace ? 65534u : BoxUid(getpid(), slot),
                        userNamespace ? 65534u : BoxUid(getpid(), slot),
                        uidMap.c_str(),
                        gidMap.c_str(),
                        charged ? 0 : rlim_t(std::max(0, settings.maxProcesses)),
                        settings.hang};

  // Step 2. The clone, with the end signals blocked until the box is in the table.  The
  // control-group namespace is made by the init once it is in the box's groups.
  const unsigned long flags = CLONE_NEWNS | CLONE_NEWPID | CLONE_NEWNET | CLONE_NEWIPC |
                              CLONE_NEWUTS | (userNamespace ? CLONE_NEWUSER : 0) | SIGCHLD;
  sigset_t block, old;
  sigemptyset(&block);
  for (const int sig : EndSignals) sigaddset(&block, sig);
  pthread_sigmask(SIG_BLOCK, &block, &old);
  const long child = syscall(SYS_clone, flags, nullptr, nullptr, nullptr, nullptr);
  if (child == 0) BecomeInit(plan);
  const int cloneErr = errno;
  if (child > 0) livegroups::Set(slot, int(child));
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  close(pair[1]);
  reports.Reset(pair[0]);
  if (child < 0) {
    why = std::string("making the box's namespaces: ") + std::strerror(cloneErr);
    Forget();
    return false;
  }
  pid = int(child);
  program = view.program;
  baseEnv = settings.env;
  readyMs = std::max(1, settings.readyMs);

  // Step 3. The listening socket, then the word that the box is ready, within the bound: a box
  // that hangs is killed rather than hang its referee.
  const long deadline = NowMs() + readyMs;
  TReport r{stepStarted, 0, 0};
  int passed = -1;
  bool failed = false, ready = false;
  while (!failed && !ready) {
    if (!AwaitReport(reports.Get(), deadline)) {
      why = "the box did not get ready within " + SecondsText(readyMs);
      kill(pid, SIGKILL);
      End();
      return false;
    }
    if (!ReceiveReport(reports.Get(), r, passed)) break;
    if (passed >= 0) {
      if (listener >= 0) close(listener);
      listener = passed;
    }
    failed = r.err != 0;
    ready = r.step == stepReady;
  }
  if (failed || !ready || listener < 0) {
    why = failed ? std::string(StepText(r.step)) +
                       (r.step == stepMount ? " " + mounts.Target(r.detail) : std::string()) +
                       ": " + std::strerror(r.err)
                 : "the box ended while it was made";
    End();
    return false;
  }
  pidNs = PidNamespaceOf(pid);
  return true;
}

bool TBox::Run(const std::vector<std::string>& args, const TBoxLaunch& launch, std::string& why) {
  if (pid <= 0 || ran) {
    why = pid <= 0 ? "the box is not open" : "the box holds a program already";
    return false;
  }
  if (args.empty()) {
    why = "the command is empty";
    return false;
  }
  ran = true;
  maxMemMb = std::max(0, launch.maxMemMb);
  // Step 1. The memory limit, of the whole box where it is charged to the groups.
  const uint64_t memBytes = launch.maxMemMb > 0 ? uint64_t(launch.maxMemMb) << 20 : 0;
  if (charged && memBytes > 0 && !boxcgroup::LimitMemory(groups, int64_t(memBytes))) {
    why = std::string("limiting the box's memory: ") + std::strerror(errno);
    return false;
  }
  // Step 2. The launch: its head with the output's descriptors, then its text in pieces.
  std::vector<std::string> env = baseEnv;
  env.insert(env.end(), launch.env.begin(), launch.env.end());
  env = BoxEnvironment(env);
  std::string text = program + '\0';
  for (const std::string& a : args) text += a + '\0';
  for (const std::string& e : env) text += e + '\0';
  if (text.size() > MaxLaunchBytes || args.size() + env.size() > MaxLaunchWords) {
    why = std::string("starting the program: ") + std::strerror(E2BIG);
    return false;
  }
  TLaunchHead head{uint32_t(args.size()), uint32_t(env.size()), uint32_t(text.size()),
                   launch.outputFd >= 0,  launch.errorFd >= 0,  charged ? 0 : memBytes};
  int fds[2], nFds = 0;
  if (launch.outputFd >= 0) fds[nFds++] = launch.outputFd;
  if (launch.errorFd >= 0) fds[nFds++] = launch.errorFd;
  if (!SendLaunchHead(reports.Get(), head, fds, nFds)) {
    why = std::string("starting the program: ") + std::strerror(errno);
    return false;
  }
  for (size_t at = 0; at < text.size(); at += LaunchPiece) {
    const size_t n = std::min(LaunchPiece, text.size() - at);
    if (send(reports.Get(), text.data() + at, n, MSG_NOSIGNAL) != ssize_t(n)) {
      why = std::string("starting the program: ") + std::strerror(errno);
      return false;
    }
  }
  // Step 3. The word that the program runs, or why it does not, within the bound.
  const long deadline = NowMs() + readyMs;
  TReport r{stepStarted, 0, 0};
  int passed = -1;
  for (;;) {
    if (!AwaitReport(reports.Get(), deadline)) {
      why = "the program did not start within " + SecondsText(readyMs);
      kill(pid, SIGKILL);  // End then finds the box gone at once
      return false;
    }
    if (!ReceiveReport(reports.Get(), r, passed)) break;
    if (passed >= 0) close(passed);
    if (r.err != 0) {
      why = std::string(StepText(r.step)) + ": " + std::strerror(r.err);
      return false;
    }
    if (r.step == stepRunning) return true;
  }
  why = "the box ended while its program was started";
  return false;
}

bool TBox::Ended() const {
  if (pid <= 0) return true;
  if (!ran) return false;
  // The init's word that the program has ended (read already by HowEnded, or waiting), or the
  // end of the init itself.
  pollfd p{reports.Get(), POLLIN, 0};
  return endStatus >= 0 || poll(&p, 1, 0) != 0;
}

bool TBox::Start(const std::vector<std::string>& args, const TBoxView& view,
                 const TBoxSettings& settings, const TBoxLaunch& launch, std::string& why) {
  if (!Open(view, settings, why)) return false;
  if (Run(args, launch, why)) return true;
  End();
  return false;
}

std::string TBox::HowEnded() {
  if (pid <= 0 || !ran) return "";
  // The init's word, once (it says nothing more after it).
  pollfd p{reports.Get(), POLLIN, 0};
  if (endStatus < 0 && poll(&p, 1, 0) > 0) {
    TReport r{stepStarted, 0, 0};
    int passed = -1;
    if (ReceiveReport(reports.Get(), r, passed) && r.step == stepEnded && r.detail >= 0)
      endStatus = r.detail;
    if (passed >= 0) close(passed);
  }
  if (endStatus < 0) return "";
  std::string how = EndedInWords(endStatus);
  if (WIFSIGNALED(endStatus) && charged && maxMemMb > 0 && boxcgroup::MemoryLimitKilled(groups))
    how += "; the box's memory limit of " + std::to_string(maxMemMb) + " MiB was reached";
  return how;
}

int TBox::TakeListener() {
  const int fd = listener;
  listener = -1;
  return fd;
}

double TBox::CpuSeconds() const {
  if (pid <= 0) return 0;
  const double charged = boxcgroup::CpuSeconds(groups);
  return charged >= 0 ? charged : TreeCpuSeconds(pid);
}

bool TBox::IsProgramOrDescendant(int other) const {
  return pid > 0 && !pidNs.empty() && other > 0 && PidNamespaceOf(other) == pidNs;
}

void TBox::End(const TEndTimes& times) {
  if (pid <= 0) {
    Forget();
    return;
  }
  // Step 1. The program may end by itself; then every process left is asked to end (the init
  // passes the signal on, and ends once the box is empty); then the init is killed, which kills
  // the rest.
  if (ran && times.lingerMs > 0 && endStatus < 0) {
    pollfd p{reports.Get(), POLLIN, 0};
    const long end = NowMs() + times.lingerMs;
    for (long left = times.lingerMs; left > 0 && poll(&p, 1, int(left)) < 0 && errno == EINTR;)
      left = end - NowMs();
  }
  kill(pid, SIGTERM);
  if (!WaitForEnd(pid, times.graceMs)) {
    kill(pid, SIGKILL);
    WaitForEnd(pid, KillWaitMs);
  }
  // Step 2. The init is collected once every process of the box has gone.
  for (long end = NowMs() + KillWaitMs; waitpid(pid, nullptr, WNOHANG) == 0 && NowMs() < end;)
    SleepMs(1);
  boxcgroup::Remove(groups);
  Forget();
}

void TBox::Forget() {
  livegroups::Release(slot);
  slot = -1;
  pid = -1;
  ran = false;
  charged = false;
  maxMemMb = 0;
  endStatus = -1;
  pidNs.clear();
  program.clear();
  baseEnv.clear();
  readyMs = DefaultBoxReadyMs;
  reports.Reset();
  if (listener >= 0) close(listener);
  listener = -1;
  boxcgroup::Remove(groups);
}

namespace {

std::string ProbeBox() {
  std::string why;
  const std::vector<std::string> args = {"true"};
  const TBoxView view = PlanBoxView(args, {}, why);
  if (!why.empty()) return why;
  TBox box;
  TBoxSettings settings;
  settings.port = 1;
  if (!box.Start(args, view, settings, TBoxLaunch(), why)) return why;
  TEndTimes times;
  times.lingerMs = 2000;
  box.End(times);
  return "";
}

}  // namespace

std::string BoxUnavailableReason() {
  static std::once_flag once;
  static std::string reason;
  std::call_once(once, [] { reason = ProbeBox(); });
  return reason;
}

TBoxAccounting BoxAccounting() {
  return boxcgroup::Available() ? TBoxAccounting::controlGroups : TBoxAccounting::resourceLimits;
}

}  // namespace platform
