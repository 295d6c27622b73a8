// An external robot program: started in a sandbox of its own for each game, it connects to a
// fresh listening socket on the loopback interface and plays one game over the line protocol.
//
// Every wait is bounded by the allowance of its step and watched in short slices, so that the
// robot's processor time and its life are checked while it thinks: a robot that spins past its
// processor limit, one that hangs and one that dies are all caught without a timer thread or a
// signal.  The ready line and the moves are read by the protocol's answer reader, which keeps
// the per-move limits and times them.
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>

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
#include "protocol/answer_reader.h"
#include "protocol/protocol.h"

namespace arena {

namespace {

using TClock = std::chrono::steady_clock;

constexpr char LoopbackHost[] = "127.0.0.1";
// How often a wait outside the answer reader looks at the robot's life.
constexpr int WatchSliceMs = 20;
// How long a robot that said goodbye properly may take to end by itself.
constexpr int LingerMs = 1000;
// The longest line a robot may send, as the test server allows.
constexpr size_t MaxRobotLine = 65536;

// What a wait for the robot ended with.
enum TWait_ { waitReady, waitTimeout, waitCpu, waitExited, waitClosed, waitTooLong, waitError };

TClock::time_point DeadlineAfter(double ms) {
  return TClock::now() + std::chrono::duration_cast<TClock::duration>(
                             std::chrono::duration<double, std::milli>(std::min(ms, 1e12)));
}

TAnswerLimits AnswerLimitsOf(const TRunSettings& s) {
  TAnswerLimits a;
  a.maxMs = s.moveMs > 0 ? s.moveMs : -1;
  a.firstMs = s.firstMoveMs > 0 ? s.firstMoveMs : -1;
  return a;
}

// The robot's side of one game: its sandboxed program and its connection.
class TRobotLink {
 public:
  explicit TRobotLink(const TRunSettings& limits) : limits(limits) {}

  // Starts the program and waits for its connection.  "" or the reason it failed.
  std::string Connect(const TRobotEntry& robot, int output, TWait_& how);
  // Sends the whole text; false when the robot has gone.
  bool Send(const std::string& text);
  // The login line within "allowanceMs", its line end removed: waitReady with the line, or how
  // the wait ended.
  TWait_ ReadLogin(double allowanceMs, std::string& line);
  // Sends the wake-up, or a view, and waits for its answer under the per-move limits.
  TWait_ WakeUp(const std::string& wakeUp, std::string& line);
  TWait_ View(const std::string& view, std::string& line);
  // The wall-clock time of the last move, from its view to its line.
  int64_t LastMoveNs() const { return answers->LastMoveNs(); }
  // The robot's processor time since MarkCpu.
  double CpuSinceMark() const { return std::max(0.0, program.CpuSeconds() - cpu0); }
  void MarkCpu() { cpu0 = std::max(0.0, program.CpuSeconds()); }
  bool OverCpu() const { return limits.maxCpu > 0 && CpuSinceMark() > limits.maxCpu; }
  // Ends the program and everything it started; "polite" gives it time to end by itself.
  void End(bool polite);

 private:
  TWait_ WaitForConnection(TClock::time_point deadline);
  TWait_ ReadAnswer(std::string& line);
  bool ProgramEnded() const;
  bool AcceptRobot();

  const TRunSettings& limits;
  platform::TSandboxedProcess program;
  platform::TFd listener;
  platform::TFd conn;
  platform::TLineReader reader{-1, MaxRobotLine, 4096};  // lines from conn
  std::unique_ptr<TAnswerReader> answers;  // the ready line and the moves, from reader
  double cpu0 = 0;                         // the processor time at MarkCpu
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
  bool robot = platform::LoopbackPeerHeldBy(fd.Get(), program.Pid());
  platform::TPeerInfo peer;
  if (!robot && platform::FindLoopbackPeer(fd.Get(), peer))
    for (const int pid : peer.pids) robot = robot || program.IsProgramOrDescendant(pid);
  if (!robot) return false;
  conn = std::move(fd);
  reader.Reset(conn.Get());
  answers = std::make_unique<TAnswerReader>(reader, AnswerLimitsOf(limits));
  return true;
}

std::string TRobotLink::Connect(const TRobotEntry& robot, int output, TWait_& how) {
  listener.Reset(platform::OpenStreamSocket());
  if (!listener.Valid() || platform::BindLoopback(listener.Get(), 0) != 0 ||
      platform::Listen(listener.Get(), 8) != 0) {
    how = waitError;
    return std::string("no listening socket: ") + std::strerror(errno);
  }
  const int port = platform::LocalPort(listener.Get());
  // The address reaches the program both in its arguments and in its environment.
  platform::TSandboxLimits sandbox;
  sandbox.env = {std::string("TAVRIK_HOST=") + LoopbackHost, "TAVRIK_PORT=" + std::to_string(port)};
  sandbox.outputFd = output;
  int err = 0;
  if (!program.Start(SubstituteAddress(robot.words, LoopbackHost, port), sandbox, err)) {
    how = waitError;
    return std::string("the robot program could not be started: ") + std::strerror(err);
  }
  const auto deadline = DeadlineAfter(MoveAllowanceMs(limits, 0));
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

TWait_ TRobotLink::ReadLogin(double allowanceMs, std::string& line) {
  const auto deadline = DeadlineAfter(allowanceMs);
  for (;;) {
    switch (reader.Read(line, WatchSliceMs)) {
      case platform::TLineStatus::line: platform::StripLineEnd(line); return waitReady;
      case platform::TLineStatus::closed: return waitClosed;
      case platform::TLineStatus::tooLong: return waitTooLong;
      case platform::TLineStatus::error: return waitError;
      case platform::TLineStatus::timedOut: break;
    }
    if (ProgramEnded() && platform::WaitReadable(conn.Get(), 0) <= 0) return waitExited;
    if (TClock::now() >= deadline) return waitTimeout;
  }
}

TWait_ TRobotLink::ReadAnswer(std::string& line) {
  // While the robot thinks, its processor time and its life are looked at.
  const TAnswerReader::TCheck check = [this] { return OverCpu() || ProgramEnded(); };
  switch (answers->Read(line, check)) {
    case TAnswerStatus::line: platform::StripLineEnd(line); return waitReady;
    case TAnswerStatus::closed: return waitClosed;
    case TAnswerStatus::tooLong: return waitTooLong;
    case TAnswerStatus::error: return waitError;
    case TAnswerStatus::timedOut: return waitTimeout;
    case TAnswerStatus::stopped: break;
  }
  return OverCpu() ? waitCpu : waitExited;
}

TWait_ TRobotLink::WakeUp(const std::string& wakeUp, std::string& line) {
  if (!Send(wakeUp)) return waitClosed;
  answers->WakeUpSent();
  return ReadAnswer(line);
}

TWait_ TRobotLink::View(const std::string& view, std::string& line) {
  if (!Send(view)) return waitClosed;
  answers->ViewSent();
  return ReadAnswer(line);
}

void TRobotLink::End(bool polite) {
  // A robot that got its farewell ends by itself, and its end closes the connection: waiting for
  // that is quicker than looking at the process table until it has gone.
  if (polite && conn.Valid()) {
    std::string rest;
    const auto deadline = DeadlineAfter(LingerMs);
    for (;;) {
      const platform::TLineStatus st = reader.Read(rest, WatchSliceMs);
      if (st == platform::TLineStatus::line) continue;   // said after the farewell: ignored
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

// The end of a wait that brought no line: a limit, or the robot's fault.
void EndByWait(TArenaReferee& ref, TWait_ how) {
  switch (how) {
    case waitTimeout: ref.Stop(causeMoveTime); break;
    case waitCpu: ref.Stop(causeCpu); break;
    case waitExited: ref.Fault(causeCrash, "the robot program ended during the game"); break;
    case waitClosed: ref.Fault(causeCrash, "the robot closed the connection"); break;
    case waitTooLong:
      ref.Fault(causeProtocol,
                "the robot sent a line longer than " + std::to_string(MaxRobotLine) + " bytes");
      break;
    default: ref.Fault(causeCrash, std::string("the connection failed: ") + std::strerror(errno));
  }
}

// Step 1 of a game: start, connect, greet and log in.
void Login(TRobotLink& link, TArenaReferee& ref, const TRobotEntry& robot, int output,
           const TRunSettings& limits) {
  TWait_ how = waitReady;
  const std::string failure = link.Connect(robot, output, how);
  if (!failure.empty()) return ref.Fault(causeCrash, failure);
  if (!link.Send(GreetingLine)) return ref.Fault(causeCrash, "the robot closed the connection");
  std::string line, name;
  how = link.ReadLogin(MoveAllowanceMs(limits, 0), line);
  if (how != waitReady) return EndByWait(ref, how);
  if (!ParseLogin(line, name)) return ref.Fault(causeProtocol, Complaint(TComplaint::login, line));
  ref.Begin(name);
  if (!link.Send(LoginAcceptedLine)) ref.Fault(causeCrash, "the robot closed the connection");
}

// Step 2: the wake-up and the ready line; the processor time counts from here, as the server
// counts it.
void Ready(TRobotLink& link, TArenaReferee& ref) {
  const TGame& g = ref.Game();
  std::string line;
  const TWait_ how = link.WakeUp(FormatWakeUp(g.W(), g.H(), g.Vis()), line);
  link.MarkCpu();
  if (how != waitReady) return EndByWait(ref, how);
  if (!IsReadyLine(line)) ref.Fault(causeProtocol, Complaint(TComplaint::ready, line));
}

// Step 3: views and moves until the game ends.
void PlayMoves(TRobotLink& link, TArenaReferee& ref) {
  while (ref.WantsMove()) {
    const TGame& g = ref.Game();
    std::string line, word;
    const TWait_ how = link.View(FormatView(g.Burden(), g.VisibleTiles()), line);
    if (how != waitReady) return EndByWait(ref, how);
    TMove_ move = moveForward;
    switch (ParseMoveLine(line, word, move)) {
      case TMoveLine::notAMove: return ref.Fault(causeProtocol, Complaint(TComplaint::move, line));
      case TMoveLine::badWord:
        return ref.Fault(causeProtocol, Complaint(TComplaint::moveWord, word));
      case TMoveLine::move: break;
    }
    ref.Apply(move, link.LastMoveNs(), link.OverCpu());
  }
}

}  // namespace

void PlayExternal(const TRobotEntry& robot, const TBoard& lab, const TStart& start,
                  const TRunSettings& limits, FILE* log, int robotOutput, TGameResult& r) {
  TArenaReferee ref(lab, start, limits.maxMoves, log);
  TRobotLink link(limits);
  Login(link, ref, robot, robotOutput, limits);
  if (!ref.Ended()) Ready(link, ref);
  if (!ref.Ended()) PlayMoves(link, ref);

  // Step 4. The verdict and the farewell to a robot that kept to the protocol, then the end of
  // everything it started.
  const bool spoke = ref.Cause() != causeCrash && ref.Cause() != causeProtocol;
  if (spoke) link.Send(FormatVerdict(ref.Cause() == causeWon, ref.Message()) + FarewellLine);
  const double cpu = link.CpuSinceMark();
  link.End(spoke && ref.Cause() != causeMoveTime && ref.Cause() != causeCpu);
  // A robot that never logged in is named in its log by its name in the run.
  if (!ref.Begun()) ref.Begin(robot.name);
  ref.Finish({{"CpuTimeSec", cpu}}, r);
  r.cpuSeconds = cpu;
}

}  // namespace arena
