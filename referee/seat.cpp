#include "referee/seat.h"

#include <sys/wait.h>

#include <cerrno>

#include "game/contract.h"
#include "platform/process.h"
#include "platform/socket.h"

namespace {

using Clock = std::chrono::steady_clock;

// How often a wait for the robot's connection looks at the program's life.
constexpr int WatchSliceMs = 20;

}  // namespace

bool ProcessEnded(int pid) {
  platform::TProcInfo info;
  return !platform::ReadProcInfo(pid, info) || info.state == 'Z' || info.state == 'X';
}

bool PeerPasses(const TPeerRule& rule, bool found, const platform::TPeerInfo& peer) {
  if (rule.Any()) return true;
  if (!found) return false;
  if (rule.uid >= 0 && peer.uid != rule.uid) return false;
  if (rule.program < 0) return true;
  for (const int pid : peer.pids)
    if (platform::IsSameOrDescendant(pid, rule.program)) return true;
  return false;
}

bool TSandboxSeat::Ended() const { return !program.Started() || ProcessEnded(program.Pid()); }

std::string TSandboxSeat::HowEnded() {
  // The program is this process's child: its status is read without collecting it.
  siginfo_t info{};
  if (!program.Started() ||
      waitid(P_PID, id_t(program.Pid()), &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
      info.si_pid == 0)
    return "";
  if (info.si_code == CLD_EXITED) return platform::EndedInWords((info.si_status & 0xFF) << 8);
  if (info.si_code == CLD_KILLED || info.si_code == CLD_DUMPED)
    return platform::EndedInWords(info.si_status & 0x7F);
  return "";
}

int TSandboxSeat::Listen(int port) {
  listener.Reset(platform::OpenStreamSocket());
  if (!listener.Valid() || platform::BindLoopback(listener.Get(), port) != 0 ||
      platform::Listen(listener.Get(), 8) != 0) {
    const int err = errno;
    listener.Reset();
    errno = err;
    return -1;
  }
  return platform::LocalPort(listener.Get());
}

bool TSandboxSeat::Start(const TRobotLaunch& launch, int& err) {
  platform::TSandboxLimits limits;
  limits.maxMemMb = launch.maxMemMb;
  limits.env = launch.env;
  limits.outputFd = launch.outputFd;
  limits.errorFd = launch.errorFd;
  return program.Start(launch.args, limits, err);
}

bool TSandboxSeat::Admits(int fd) const {
  if (!program.Started()) return false;
  // Mostly it is the program itself, which is quick to see.
  if (platform::LoopbackPeerHeldBy(fd, program.Pid())) return true;
  platform::TPeerInfo peer;
  const bool found = platform::FindLoopbackPeer(fd, peer);
  return PeerPasses(TPeerRule{program.Pid(), -1}, found, peer);
}

void TSandboxSeat::End(const platform::TEndTimes& times) {
  listener.Reset();
  program.End(times);
}

int TBoxSeat::Listen(int port) {
  platform::TBoxSettings s = settings;
  s.port = port;
  if (!box.Open(view, s, why)) {
    errno = EPERM;
    return -1;
  }
  listener.Reset(box.TakeListener());
  return platform::LocalPort(listener.Get());
}

bool TBoxSeat::Start(const TRobotLaunch& launch, int& err) {
  platform::TBoxLaunch l;
  l.env = launch.env;
  l.outputFd = launch.outputFd;
  l.errorFd = launch.errorFd;
  l.maxMemMb = launch.maxMemMb;
  if (box.Run(launch.args, l, why)) return true;
  err = EPERM;
  return false;
}

// Only the box's own processes can reach the socket inside it.
bool TBoxSeat::Admits(int) const { return box.Ran(); }

void TBoxSeat::End(const platform::TEndTimes& times) {
  listener.Reset();
  box.End(times);
}

TSeatStatus AcceptRobot(const IRobotSeat& seat, Clock::time_point deadline,
                        const std::function<void()>& whileWaiting, int& fd) {
  const int listener = seat.Listener();
  REQUIRE(listener >= 0);
  for (;;) {
    const int ready = platform::WaitReadable(listener, WatchSliceMs);
    if (ready < 0) return TSeatStatus::failed;
    if (ready > 0) {
      std::string addr;
      int port = 0;
      platform::TFd conn(platform::Accept(listener, addr, port));
      // Anyone on the machine may have connected: a stranger is closed before a byte is read.
      // A connection that is gone before it was accepted is no failure of the wait.
      if (conn.Valid() && seat.Admits(conn.Get())) {
        fd = conn.Release();
        return TSeatStatus::connected;
      }
    }
    if (whileWaiting) whileWaiting();
    if (seat.Ended()) return TSeatStatus::ended;
    if (Clock::now() >= deadline) return TSeatStatus::timedOut;
  }
}
