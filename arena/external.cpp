// An external robot program: started in a sandbox of its own for each game, it connects to a
// fresh listening socket on the loopback interface and plays one game over the line protocol.
//
// Every wait is bounded by the move's wall-clock allowance and watched in short slices, so that
// the robot's processor time and its life are checked while it thinks: a robot that spins past
// its processor limit, one that hangs and one that dies are all caught without a shell, a timer
// thread or a signal.
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>

#include "arena/command.h"
#include "arena/players.h"
#include "arena/referee.h"
#include "platform/file.h"
#include "platform/line_reader.h"
#include "platform/peer.h"
#include "platform/process.h"
#include "platform/sandbox.h"
#include "platform/socket.h"
#include "platform/text.h"
#include "protocol/protocol.h"

namespace arena {

namespace {

using TClock = std::chrono::steady_clock;

constexpr char LoopbackHost[] = "127.0.0.1";
// How often a wait looks at the robot's processor time and life.
constexpr int WatchSliceMs = 20;
// How long a robot that said goodbye properly may take to end by itself.
constexpr int LingerMs = 1000;
// The longest line a robot may send, as the test server allows.
constexpr size_t MaxRobotLine = 65536;

double MsBetween(TClock::time_point a, TClock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

// What a wait for the robot ended with.
enum TWait_ { waitReady, waitTimeout, waitCpu, waitExited, waitClosed, waitTooLong, waitError };

// The robot's side of one game: its sandboxed program and its connection.
class TRobotLink {
 public:
  TRobotLink(const TRunSettings& limits) : limits(limits) {}

  // Starts the program and waits for its connection.  "" or the reason it failed.
  std::string Connect(const TRobotSpec& robot, int output, TWait_& how);
  // Sends the whole text; false when the robot has gone.
  bool Send(const std::string& text);
  // The next line within "allowanceMs" (infinite: no limit), its line end removed: waitReady
  // with the line, or how the wait ended.
  TWait_ ReadLine(double allowanceMs, std::string& line);
  // The robot's processor time since MarkCpu.
  double CpuSinceMark() const { return std::max(0.0, program.CpuSeconds() - cpu0); }
  void MarkCpu() { cpu0 = std::max(0.0, program.CpuSeconds()); }
  // Ends the program and everything it started; "polite" gives it time to end by itself.
  void End(bool polite);

 private:
  TWait_ WaitForConnection(TClock::time_point deadline);
  bool ProgramEnded() const;
  bool AcceptRobot();

  const TRunSettings& limits;
  platform::TSandboxedProcess program;
  platform::TFd listener;
  platform::TFd conn;
  platform::TLineReader reader{-1, MaxRobotLine, 4096};  // lines from conn
  double cpu0 = 0;      // the processor time at MarkCpu
};

bool TRobotLink::ProgramEnded() const {
  platform::TProcInfo info;
  return !platform::ReadProcInfo(program.Pid(), info) || info.state == 'Z';
}

TWait_ TRobotLink::WaitForConnection(TClock::time_point deadline) {
  for (;;) {
    const int ready = platform::WaitReadable(listener.Get(), WatchSliceMs);
    if (ready > 0) return waitReady;
    if (ready < 0) return waitError;
    if (ProgramEnded()) return waitExited;
    if (TClock::now() >= deadline) return waitTimeout;
  }
}

bool TRobotLink::AcceptRobot() {
  std::string addr;
  int port = 0;
  platform::TFd fd(platform::Accept(listener.Get(), addr, port));
  if (!fd.Valid()) return false;
  // Anyone on this machine can connect to the port: only the robot started for this game, or a
  // process it started, may play it.  Mostly it is the program itself, which is quick to see.
  if (platform::LoopbackPeerHeldBy(fd.Get(), program.Pid())) {
    conn = std::move(fd);
    reader.Reset(conn.Get());
    return true;
  }
  platform::TPeerInfo peer;
  if (!platform::FindLoopbackPeer(fd.Get(), peer)) return false;
  for (const int pid : peer.pids)
    if (program.IsProgramOrDescendant(pid)) {
      conn = std::move(fd);
      reader.Reset(conn.Get());
      return true;
    }
  return false;
}

std::string TRobotLink::Connect(const TRobotSpec& robot, int output, TWait_& how) {
  listener.Reset(platform::OpenStreamSocket());
  if (!listener.Valid() || platform::BindLoopback(listener.Get(), 0) != 0 ||
      platform::Listen(listener.Get(), 8) != 0) {
    how = waitError;
    return std::string("no listening socket: ") + std::strerror(errno);
  }
  const int port = platform::LocalPort(listener.Get());
  // The address reaches the program both in its arguments and in its environment.
  platform::TSandboxLimits sandbox;
  sandbox.env = {std::string("TAVRIK_HOST=") + LoopbackHost,
                 "TAVRIK_PORT=" + std::to_string(port)};
  sandbox.outputFd = output;
  int err = 0;
  if (!program.Start(SubstituteAddress(robot.words, LoopbackHost, port), sandbox, err)) {
    how = waitError;
    return std::string("the robot program could not be started: ") + std::strerror(err);
  }
  const auto deadline = TClock::now() + std::chrono::duration_cast<TClock::duration>(
                                            std::chrono::duration<double, std::milli>(
                                                std::min(MoveAllowanceMs(limits, 0), 1e12)));
  for (;;) {
    how = WaitForConnection(deadline);
    if (how != waitReady) break;
    if (AcceptRobot()) return "";
  }
  if (how == waitTimeout) return "the robot did not connect in time";
  if (how == waitExited) return "the robot program ended before it connected";
  return std::string("waiting for the robot failed: ") + std::strerror(errno);
}

bool TRobotLink::Send(const std::string& text) {
  return platform::SendAll(conn.Get(), text.data(), text.size()) == 0;
}

TWait_ TRobotLink::ReadLine(double allowanceMs, std::string& line) {
  const auto deadline =
      TClock::now() + std::chrono::duration_cast<TClock::duration>(
                          std::chrono::duration<double, std::milli>(std::min(allowanceMs, 1e12)));
  // The reader waits in short slices; between them the robot's processor time, its life and the
  // deadline are looked at.  A partial line stays buffered across the slices.
  for (;;) {
    switch (reader.Read(line, WatchSliceMs)) {
      case platform::TLineStatus::line:
        platform::StripLineEnd(line);
        return waitReady;
      case platform::TLineStatus::closed: return waitClosed;
      case platform::TLineStatus::tooLong: return waitTooLong;
      case platform::TLineStatus::error: return waitError;
      case platform::TLineStatus::timedOut: break;
    }
    if (limits.maxCpu > 0 && CpuSinceMark() > limits.maxCpu) return waitCpu;
    // Whatever it sent before it ended is still read: only an empty socket means it is gone.
    if (ProgramEnded() && platform::WaitReadable(conn.Get(), 0) <= 0) return waitExited;
    if (TClock::now() >= deadline) return waitTimeout;
  }
}

void TRobotLink::End(bool polite) {
  // A robot that got its farewell ends by itself, and its end closes the connection: waiting for
  // that is quicker than looking at the process table until it has gone.
  if (polite && conn.Valid()) {
    std::string rest;
    const auto deadline = TClock::now() + std::chrono::milliseconds(LingerMs);
    for (;;) {
      const platform::TLineStatus st = reader.Read(rest, WatchSliceMs);
      if (st == platform::TLineStatus::line) continue;  // said after the farewell: ignored
      if (st != platform::TLineStatus::timedOut) break;  // closed: it has gone
      if (ProgramEnded() || TClock::now() >= deadline) break;
    }
  }
  conn.Reset();
  listener.Reset();
  platform::TEndTimes times;
  times.lingerMs = polite ? LingerMs : 0;
  times.graceMs = 200;
  program.End(times);
}

// The end of a wait that brought no line, as the game's cause and message.
void EndByWait(TArenaReferee& ref, TWait_ how) {
  switch (how) {
    case waitTimeout: ref.End(causeMoveTime, MoveTimeMessage); break;
    case waitCpu: ref.End(causeCpu, CpuLimitMessage); break;
    case waitExited: ref.End(causeCrash, "the robot program ended during the game"); break;
    case waitClosed: ref.End(causeCrash, "the robot closed the connection"); break;
    case waitTooLong:
      ref.End(causeProtocol, "the robot sent a line longer than " +
                                 std::to_string(MaxRobotLine) + " bytes");
      break;
    default: ref.End(causeCrash, std::string("the connection failed: ") + std::strerror(errno));
  }
}

// The next line; false, with the game ended, when none came.
bool NextLine(TRobotLink& link, TArenaReferee& ref, double allowanceMs, std::string& line) {
  const TWait_ how = link.ReadLine(allowanceMs, line);
  if (how == waitReady) return true;
  EndByWait(ref, how);
  return false;
}

// The test server's complaint about a line that is not the one expected.
std::string Expected(const char* what, const std::string& line) {
  return std::string("Pricakoval bi ") + what + ", ne pa \"" + platform::Trim(line) + "\".";
}

// Step 3 of a game: views and moves until the game ends.
void PlayMoves(TRobotLink& link, TArenaReferee& ref, const TRunSettings& limits) {
  while (ref.WantsMove()) {
    const TGame& g = ref.Game();
    if (!link.Send(FormatView(g.Burden(), g.VisibleTiles()))) {
      ref.End(causeCrash, "the robot closed the connection");
      return;
    }
    const auto t0 = TClock::now();
    std::string line;
    if (!NextLine(link, ref, MoveAllowanceMs(limits, ref.MovesAsked()), line)) return;
    const double ms = MsBetween(t0, TClock::now());
    std::string word;
    TMove_ move = moveForward;
    switch (ParseMoveLine(line, word, move)) {
      case TMoveLine::notAMove: ref.End(causeProtocol, Expected("QVR", line)); return;
      case TMoveLine::badWord:
        ref.End(causeProtocol, "Neveljaven premik: \"" + word + "\".");
        return;
      case TMoveLine::move: break;
    }
    ref.Apply(move, ms, limits.maxCpu > 0 && link.CpuSinceMark() > limits.maxCpu);
  }
}

}  // namespace

void PlayExternal(const TRobotSpec& robot, const TBoard& lab, const TStart& start,
                  const TRunSettings& limits, FILE* log, int robotOutput, TGameResult& r) {
  TArenaReferee ref(lab, start, limits.maxMoves, log);
  TRobotLink link(limits);
  const double firstMs = MoveAllowanceMs(limits, 0);

  // Step 1. Start, connect, greet and log in.
  TWait_ how = waitReady;
  const std::string failure = link.Connect(robot, robotOutput, how);
  std::string line, name;
  if (!failure.empty()) {
    ref.End(causeCrash, failure);
  } else if (!link.Send(GreetingLine)) {
    ref.End(causeCrash, "the robot closed the connection");
  } else if (NextLine(link, ref, firstMs, line)) {
    if (ParseLogin(line, name))
      ref.Begin(name);
    else
      ref.End(causeProtocol, "Pri\xE8" "akoval bi AVE, ne pa \"" + platform::Trim(line) + "\".");
  }

  // Step 2. Wake-up and ready; the processor time counts from here, as the server counts it.
  const TGame& g = ref.Game();
  if (!ref.Ended()) {
    if (!link.Send(LoginAcceptedLine) || !link.Send(FormatWakeUp(g.W(), g.H(), g.Vis())))
      ref.End(causeCrash, "the robot closed the connection");
    else if (NextLine(link, ref, firstMs, line) && !IsReadyLine(line))
      ref.End(causeProtocol, Expected("BUDEN", line));
    link.MarkCpu();
  }

  // Step 3. The moves, then the verdict and the farewell to a robot that kept to the protocol.
  if (!ref.Ended()) PlayMoves(link, ref, limits);
  const bool spoke = ref.Cause() != causeCrash && ref.Cause() != causeProtocol;
  if (spoke) link.Send(FormatVerdict(ref.Cause() == causeWon, ref.Message()) + FarewellLine);
  const double cpu = link.CpuSinceMark();
  link.End(spoke && ref.Cause() != causeMoveTime && ref.Cause() != causeCpu);
  // A robot that never logged in is named in its log by its name in the run.
  if (!ref.Begun()) ref.Begin(robot.name);
  ref.Finish(cpu, r);
}

}  // namespace arena
