// An external robot program: started for each game in its box (platform/box.h), or where the
// run gives it none in a sandbox of its own (referee/seat.h), it connects to a fresh listening
// socket on the loopback interface (the box's own) and plays one game, which the referee
// (referee/referee.h) judges.
//
// Every wait is bounded by the allowance of its step and watched in short slices, so that the
// robot's processor time and its life are checked while it thinks: a robot that spins past its
// processor limit, one that hangs and one that dies are all caught without a timer thread or a
// signal.
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "arena/command.h"
#include "arena/game.h"
#include "arena/players.h"
#include "platform/output_capture.h"
#include "referee/notes.h"
#include "referee/referee.h"
#include "referee/seat.h"
#include "referee/wire.h"

namespace arena {

namespace {

using TClock = std::chrono::steady_clock;

constexpr char LoopbackHost[] = "127.0.0.1";
// How long a robot that said goodbye properly may take to end by itself.
constexpr int LingerMs = 1000;
// How often the wait for that looks at the robot's life.
constexpr int WatchSliceMs = 20;

TClock::time_point DeadlineAfter(double ms) {
  return TClock::now() + std::chrono::duration_cast<TClock::duration>(
                             std::chrono::duration<double, std::milli>(std::min(ms, 1e12)));
}

// The referee's rules of the run's settings.  Starting, connecting and the login have the first
// move's allowance; a robot started for its game is judged while it starts, and has crashed when
// its program ends.
TRefereeRules RulesOf(const TRunSettings& s) {
  TRefereeRules r;
  r.maxMoves = s.maxMoves;
  r.maxCpuSeconds = s.maxCpu;
  r.answers.moveMs = s.moveMs;
  r.answers.firstMoveMs = s.firstMoveMs;
  r.loginMs = s.firstMoveMs > 0 ? s.firstMoveMs : s.moveMs;
  r.cpuBeforeReady = true;
  r.endWithProgram = true;
  r.timeMoves = true;
  return r;
}

// Starts the robot's program for one game and takes its connection into "socket": "" or what
// went wrong.  Only the program started for this game, or a process it started, may connect.
std::string Seat(IRobotSeat& seat, TRobotSocket& socket, const TRobotEntry& robot, int output,
                 TRobotNotes* notes, const TRunSettings& limits) {
  const int port = seat.Listen(0);
  if (port < 0)
    return seat.Failure().empty() ? std::string("no listening socket: ") + std::strerror(errno)
                                  : "the robot's box: " + seat.Failure();
  // The address reaches the program both in its arguments and in its environment.
  TRobotLaunch launch;
  launch.args = SubstituteAddress(robot.words, LoopbackHost, port);
  launch.env = {std::string("TAVRIK_HOST=") + LoopbackHost, "TAVRIK_PORT=" + std::to_string(port)};
  launch.outputFd = output;
  if (notes) launch.errorFd = notes->WriteEnd();
  launch.maxMemMb = limits.maxMemMb;
  int err = 0;
  const bool started = seat.Start(launch, err);
  if (notes) notes->CloseWriteEnd();
  if (!started)
    return "the robot program could not be started: " +
           (seat.Failure().empty() ? std::string(std::strerror(err)) : seat.Failure());
  int fd = -1;
  const auto deadline = DeadlineAfter(AllowanceMs(RulesOf(limits).answers, true));
  const std::function<void()> read = [notes] {
    if (notes) notes->Take(0);
  };
  switch (AcceptRobot(seat, deadline, read, fd)) {
    case TSeatStatus::connected: socket.Reset(fd); return "";
    case TSeatStatus::timedOut: return "the robot did not connect in time";
    case TSeatStatus::ended: {
      const std::string how = seat.HowEnded();
      return "the robot program ended before it connected" + (how.empty() ? "" : " (" + how + ")");
    }
    case TSeatStatus::failed: break;
  }
  return std::string("waiting for the robot failed: ") + std::strerror(errno);
}

// Ends the program and everything it started.  A robot that got its farewell ends by itself, and
// its end closes the connection: with "polite", that is awaited for a while, which is quicker
// than looking at the process table until it has gone.
void Unseat(IRobotSeat& seat, TRobotSocket& socket, bool polite) {
  if (polite && socket.Connected()) {
    std::string rest;
    const auto deadline = DeadlineAfter(LingerMs);
    for (;;) {
      const platform::TLineStatus st = socket.Lines().Read(rest, WatchSliceMs);
      if (st == platform::TLineStatus::line) continue;   // said after the farewell: ignored
      if (st != platform::TLineStatus::timedOut) break;  // closed: it has gone
      if (seat.Ended() || TClock::now() >= deadline) break;
    }
  }
  socket.Reset(-1);
  platform::TEndTimes times;
  times.lingerMs = polite ? LingerMs : 0;
  times.graceMs = 200;
  seat.End(times);
}

}  // namespace

void PlayExternal(const TRobotEntry& robot, const TBoard& lab, const TStart& start,
                  const TRunSettings& limits, FILE* log, int robotOutput, TGameResult& r,
                  FILE* notesFile, int64_t outputCap) {
  TArenaGame ag(lab, start, log);
  // In its box when the run gives it one (platform/box.h), else in the sandbox alone.
  std::unique_ptr<IRobotSeat> boxed, sandboxed;
  if (robot.box)
    boxed = std::make_unique<TBoxSeat>(robot.box->view, robot.box->settings);
  else
    sandboxed = std::make_unique<TSandboxSeat>();
  IRobotSeat& seat = boxed ? *boxed : *sandboxed;
  TRobotSocket socket;
  TReferee referee(socket, RulesOf(limits), &seat);
  // The robot's standard error, read by move while it plays; its bytes go to its output too.
  TRobotNotes notes;
  std::string why;
  TRobotNotes* const kept = notesFile && notes.Open(why) ? &notes : nullptr;
  if (kept) {
    notes.NewGame(notesFile, outputCap, robotOutput);
    referee.WhileWaiting([&] { notes.Take(referee.MoveNumber()); });
  }
  std::string name;
  const std::string failure = Seat(seat, socket, robot, robotOutput, kept, limits);
  if (!failure.empty())
    referee.Forfeit(TEnding::crash, failure);
  else
    referee.Login(name);
  // A robot that never logged in is named in its log by its name in the run.
  std::vector<IMatchObserver*> observers;
  if (kept) observers.push_back(&notes.Observer([&] { return referee.MoveNumber(); }));
  const TVerdict v =
      referee.PlayGame(ag.Game(), ag.Log(), name.empty() ? robot.name : name, observers);
  referee.Farewell();
  // A robot that kept to the protocol and its limits is given time to end by itself.
  Unseat(seat, socket,
         referee.Fault() == TEnding::none && v.ending != TEnding::moveTime &&
             v.ending != TEnding::cpuTime);
  // What it wrote to the last, when it has gone.
  if (kept) notes.EndGame(referee.MoveNumber());
  ag.Finish(v, referee.MoveTimes(), r);
  r.cpuSeconds = referee.CpuSeconds();
}

}  // namespace arena
