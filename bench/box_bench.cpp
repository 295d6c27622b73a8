// What the robot's box costs per game, side by side with the unboxed sandbox in one run:
//
// - BoxPerGame: rounds of three games each, in turn, of a robot that connects, says one line and
//   ends when its connection closes: unboxed (platform/sandbox.h, the referee listening on the
//   machine's loopback), in the box made directly (platform/box.h), and in Debian's bubblewrap
//   with the same view (a network namespace made by the referee's thread, the listening socket in
//   it, bwrap --share-net), where bwrap is installed.  A game's time runs from the start of the
//   program to its connection's first line (start) and from the close of the connection to the
//   end of everything the program started (end).  The counters are medians in milliseconds; the
//   load average (one minute) is read before and after.
// - ManyBoxedGames: 2000 boxed games on 8 threads of a robot that leaves an orphan and a setsid
//   daemon that ignores SIGTERM behind it each game: the most zombies of the boxes seen at one
//   look (children of this process and processes of the boxes' users; a process is one for the
//   moment between its end and its collection), those seen at two looks 100 ms apart (which
//   would pile up; should be 0), and the processes of the boxes left after the run (0).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "bench/support.h"
#include "platform/box.h"
#include "platform/file.h"
#include "platform/line_reader.h"
#include "platform/process.h"
#include "platform/sandbox.h"
#include "platform/socket.h"

namespace {

using benchsupport::LoadAverage;

using TClock = std::chrono::steady_clock;

constexpr int Rounds = 200;
constexpr int BwrapPort = 1176;

double MsSince(TClock::time_point t) {
  return std::chrono::duration<double, std::milli>(TClock::now() - t).count();
}

double Median(std::vector<double> v) {
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The folder of the bench's robot, which a box shows.
std::string RobotFolder() {
  const std::string robot = TAVRIK_BOX_ROBOT_EXE;
  return robot.substr(0, robot.find_last_of('/'));
}

// Accepts the robot on "listener" and reads its line; false when it did not come.
bool AcceptHello(int listener, platform::TFd& conn) {
  if (platform::WaitReadable(listener, 10000) != 1) return false;
  std::string addr, line;
  int port = 0;
  conn.Reset(platform::Accept(listener, addr, port));
  platform::TLineReader reader(conn.Get(), 256, 256);
  return reader.Read(line, 10000) == platform::TLineStatus::line;
}

struct TTimes {
  double startMs = 0, endMs = 0;
  bool ok = false;
};

TTimes Unboxed() {
  TTimes t;
  const auto t0 = TClock::now();
  platform::TFd listener(platform::OpenStreamSocket());
  platform::BindLoopback(listener.Get(), 0);
  platform::Listen(listener.Get(), 8);
  platform::TSandboxLimits limits;
  limits.env = {"TAVRIK_HOST=127.0.0.1",
                "TAVRIK_PORT=" + std::to_string(platform::LocalPort(listener.Get()))};
  platform::TSandboxedProcess p;
  int err = 0;
  platform::TFd conn;
  if (!p.Start({TAVRIK_BOX_ROBOT_EXE}, limits, err) || !AcceptHello(listener.Get(), conn)) return t;
  t.startMs = MsSince(t0);
  const auto t1 = TClock::now();
  conn.Reset();
  platform::TEndTimes end;
  end.lingerMs = 1000;
  p.End(end);
  t.endMs = MsSince(t1);
  t.ok = true;
  return t;
}

TTimes Boxed(const platform::TBoxView& view) {
  TTimes t;
  const auto t0 = TClock::now();
  platform::TBox box;
  platform::TBoxSettings settings;
  settings.port = 1176;
  settings.env = {"TAVRIK_HOST=127.0.0.1", "TAVRIK_PORT=1176"};
  std::string why;
  if (!box.Start({TAVRIK_BOX_ROBOT_EXE}, view, settings, platform::TBoxLaunch(), why)) {
    std::fprintf(stderr, "box: %s\n", why.c_str());
    return t;
  }
  platform::TFd listener(box.TakeListener()), conn;
  if (!AcceptHello(listener.Get(), conn)) return t;
  t.startMs = MsSince(t0);
  const auto t1 = TClock::now();
  conn.Reset();
  platform::TEndTimes end;
  end.lingerMs = 1000;
  box.End(end);
  t.endMs = MsSince(t1);
  t.ok = true;
  return t;
}

bool BringLoopbackUp() {
  platform::TFd s(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  ifreq ifr{};
  std::strcpy(ifr.ifr_name, "lo");
  if (ioctl(s.Get(), SIOCGIFFLAGS, &ifr) != 0) return false;
  ifr.ifr_flags = short(ifr.ifr_flags | IFF_UP | IFF_RUNNING);
  return ioctl(s.Get(), SIOCSIFFLAGS, &ifr) == 0;
}

std::vector<std::string> BwrapCommand() {
  std::vector<std::string> a = {"bwrap",
                                "--unshare-user",
                                "--unshare-pid",
                                "--unshare-ipc",
                                "--unshare-uts",
                                "--unshare-cgroup-try",
                                "--share-net",
                                "--die-with-parent",
                                "--new-session",
                                "--clearenv",
                                "--setenv",
                                "PATH",
                                "/usr/local/bin:/usr/bin:/bin",
                                "--setenv",
                                "HOME",
                                "/tmp",
                                "--setenv",
                                "TAVRIK_HOST",
                                "127.0.0.1",
                                "--setenv",
                                "TAVRIK_PORT",
                                std::to_string(BwrapPort),
                                "--ro-bind",
                                "/usr",
                                "/usr",
                                "--ro-bind",
                                "/etc",
                                "/etc"};
  for (const char* l : {"bin", "sbin", "lib", "lib32", "lib64"}) {
    char target[256];
    const ssize_t n = readlink((std::string("/") + l).c_str(), target, sizeof target - 1);
    if (n <= 0) continue;
    a.insert(a.end(), {"--symlink", std::string(target, size_t(n)), std::string("/") + l});
  }
  a.insert(a.end(), {"--proc", "/proc", "--dev", "/dev", "--tmpfs", "/tmp", "--ro-bind",
                     RobotFolder(), RobotFolder(), "--uid", "65534", "--gid", "65534", "--chdir",
                     "/", TAVRIK_BOX_ROBOT_EXE});
  return a;
}

// bwrap in a network namespace of the referee's own making: the thread enters a new one, makes
// the listening socket there, starts bwrap in it and goes back.
TTimes Bwrapped(int machineNet) {
  TTimes t;
  const auto t0 = TClock::now();
  if (unshare(CLONE_NEWNET) != 0) return t;
  platform::TFd listener;
  platform::TSandboxedProcess p;
  int err = 0;
  bool started = false;
  if (BringLoopbackUp()) {
    listener.Reset(platform::OpenStreamSocket());
    started = platform::BindLoopback(listener.Get(), BwrapPort) == 0 &&
              platform::Listen(listener.Get(), 8) == 0 && p.Start(BwrapCommand(), {}, err);
  }
  if (setns(machineNet, CLONE_NEWNET) != 0) std::abort();
  platform::TFd conn;
  if (!started || !AcceptHello(listener.Get(), conn)) return t;
  t.startMs = MsSince(t0);
  const auto t1 = TClock::now();
  conn.Reset();
  platform::TEndTimes end;
  end.lingerMs = 1000;
  p.End(end);
  t.endMs = MsSince(t1);
  t.ok = true;
  // bwrap may end after the sandbox found its group gone; no other child of this process runs
  // now, so whatever has ended is collected here, lest it count as a zombie of the boxes.
  while (waitpid(-1, nullptr, WNOHANG) > 0) {
  }
  return t;
}

void BoxPerGame(benchmark::State& state) {
  std::string why = platform::BoxUnavailableReason();
  if (!why.empty()) return state.SkipWithError(("no box here: " + why).c_str());
  const platform::TBoxView view = platform::PlanBoxView({TAVRIK_BOX_ROBOT_EXE}, {}, why);
  if (!why.empty()) return state.SkipWithError(why.c_str());
  const bool bwrap = access("/usr/bin/bwrap", X_OK) == 0;
  platform::TFd machineNet(open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC));
  std::map<std::string, std::vector<double>> start, end;
  const double load0 = LoadAverage();
  for (auto _ : state) {
    for (int round = 0; round < Rounds; ++round) {
      // Each round in another order, so that none is always first after a pause.
      for (int k = 0; k < 3; ++k) {
        const int which = (round + k) % 3;
        TTimes t;
        const char* name = which == 0 ? "unboxed" : which == 1 ? "box" : "bwrap";
        if (which == 0) t = Unboxed();
        if (which == 1) t = Boxed(view);
        if (which == 2 && bwrap) t = Bwrapped(machineNet.Get());
        if (!t.ok) continue;
        start[name].push_back(t.startMs);
        end[name].push_back(t.endMs);
      }
    }
  }
  const double load1 = LoadAverage();
  for (const char* name : {"unboxed", "box", "bwrap"}) {
    if (start[name].empty()) continue;
    state.counters[std::string(name) + "_start_ms"] = Median(start[name]);
    state.counters[std::string(name) + "_end_ms"] = Median(end[name]);
  }
  const auto game = [&](const char* name) { return Median(start[name]) + Median(end[name]); };
  state.counters["box_added_ms"] = game("box") - game("unboxed");
  if (!start["bwrap"].empty()) state.counters["bwrap_added_ms"] = game("bwrap") - game("unboxed");
  state.counters["load_before"] = load0;
  state.counters["load_after"] = load1;
}
BENCHMARK(BoxPerGame)->Iterations(1)->Unit(benchmark::kMillisecond);

// ---- Many boxed games with misbehaving robots ----

std::string PidNamespaceOf(int pid) {
  char buf[128];
  const ssize_t n = readlink(("/proc/" + std::to_string(pid) + "/ns/pid").c_str(), buf, sizeof buf);
  return n > 0 ? std::string(buf, size_t(n)) : "";
}

// The zombies of this process's boxes, by pid and start time: its own children (the boxes'
// inits) and processes of the boxes' users.
std::set<std::pair<int, unsigned long long>> OurZombies() {
  std::set<std::pair<int, unsigned long long>> zombies;
  for (const platform::TProcInfo& p : platform::ListProcesses()) {
    if (p.state != 'Z') continue;
    unsigned long long uid = 0;
    if (FILE* f = std::fopen(("/proc/" + std::to_string(p.pid) + "/status").c_str(), "re")) {
      char line[256];
      while (std::fgets(line, sizeof line, f))
        if (std::sscanf(line, "Uid: %llu", &uid) == 1) break;
      std::fclose(f);
    }
    const bool boxUser =
        uid == platform::BoxUid(getpid(), 0) ||
        (uid > platform::BoxUid(getpid(), 0) && uid <= platform::BoxUid(getpid(), 1023));
    if (p.ppid == getpid() || boxUser) zombies.insert({p.pid, p.startTime});
  }
  return zombies;
}

void ManyBoxedGames(benchmark::State& state) {
  std::string why = platform::BoxUnavailableReason();
  if (!why.empty()) return state.SkipWithError(("no box here: " + why).c_str());
  constexpr int Games = 2000, Threads = 8;
  // An orphan that ends at once and a daemon that ignores SIGTERM, then the robot's line.
  // The robot's path is a word of its own, so that its box shows its folder.
  const std::vector<std::string> args = {
      "sh", "-c", "(sh -c 'exit 0' &); setsid sh -c 'trap \"\" TERM; exec sleep 600' & exec \"$0\"",
      TAVRIK_BOX_ROBOT_EXE};
  const platform::TBoxView view = platform::PlanBoxView(args, {}, why);
  if (!why.empty()) return state.SkipWithError(why.c_str());
  std::atomic<int> next{0}, failed{0};
  std::atomic<bool> done{false};
  int mostZombies = 0, lastingZombies = 0;
  std::vector<std::string> namespaces;
  std::mutex nsMutex;
  const double load0 = LoadAverage();
  for (auto _ : state) {
    std::thread watcher([&] {
      std::set<std::pair<int, unsigned long long>> before;
      while (!done) {
        const auto now = OurZombies();
        mostZombies = std::max(mostZombies, int(now.size()));
        for (const auto& z : now) lastingZombies += int(before.count(z));
        before = now;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
    });
    std::vector<std::thread> workers;
    for (int k = 0; k < Threads; ++k)
      workers.emplace_back([&] {
        while (next++ < Games) {
          platform::TBox box;
          platform::TBoxSettings settings;
          settings.port = 1176;
          settings.env = {"TAVRIK_HOST=127.0.0.1", "TAVRIK_PORT=1176"};
          std::string err;
          platform::TFd conn;
          if (!box.Start(args, view, settings, platform::TBoxLaunch(), err)) {
            ++failed;
            continue;
          }
          {
            std::lock_guard<std::mutex> lock(nsMutex);
            if (namespaces.size() < 50) namespaces.push_back(PidNamespaceOf(box.Pid()));
          }
          platform::TFd listener(box.TakeListener());
          if (!AcceptHello(listener.Get(), conn)) ++failed;
          conn.Reset();
          platform::TEndTimes end;
          end.lingerMs = 1000;
          end.graceMs = 100;
          box.End(end);
        }
      });
    for (std::thread& w : workers) w.join();
    done = true;
    watcher.join();
  }
  int left = 0;
  for (const platform::TProcInfo& p : platform::ListProcesses())
    left +=
        std::find(namespaces.begin(), namespaces.end(), PidNamespaceOf(p.pid)) != namespaces.end();
  state.counters["games"] = Games;
  state.counters["failed"] = failed.load();
  state.counters["most_zombies"] = mostZombies;
  state.counters["lasting_zombies"] = lastingZombies;
  state.counters["processes_left"] = left;
  state.counters["load_before"] = load0;
  state.counters["load_after"] = LoadAverage();
}
BENCHMARK(ManyBoxedGames)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
