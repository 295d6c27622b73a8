// The built-in robot, played in this process on the calling thread.
#include <time.h>

#include <chrono>

#include "arena/players.h"
#include "arena/referee.h"
#include "robot/tavrikmy.h"

namespace arena {

namespace {

// The processor time of the calling thread: many games run at once, each on its own thread, so
// the process's time would mix them.
double ThreadCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

int64_t NsSince(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - t0)
      .count();
}

}  // namespace

void PlayBuiltin(const TBoard& lab, const TStart& start, const TRunSettings& limits, FILE* log,
                 TGameResult& r) {
  TArenaReferee ref(lab, start, limits.maxMoves, log);
  const std::unique_ptr<IBehavior> robot = CreateMyBehavior();
  ref.Begin(robot->GetName());
  double cpu = 0;
  const TGame& g = ref.Game();
  double t0 = ThreadCpuSeconds();
  robot->NewGame(g.W(), g.H(), g.Vis());
  cpu += ThreadCpuSeconds() - t0;
  while (ref.WantsMove()) {
    const auto wall0 = std::chrono::steady_clock::now();
    t0 = ThreadCpuSeconds();
    const TMove_ move = robot->GetMove(g.Burden(), g.VisibleTiles());
    cpu += ThreadCpuSeconds() - t0;
    const int64_t ns = NsSince(wall0);
    // A late move is not taken, as with an external robot.
    if (double(ns) * 1e-6 > MoveAllowanceMs(limits, ref.MovesAsked())) {
      ref.Stop(causeMoveTime);
      break;
    }
    ref.Apply(move, ns, limits.maxCpu > 0 && cpu > limits.maxCpu);
  }
  t0 = ThreadCpuSeconds();
  robot->GameOver(ref.Cause() == causeWon, ref.Message());
  cpu += ThreadCpuSeconds() - t0;
  ref.Finish({}, r);
  r.cpuSeconds = cpu;
}

}  // namespace arena
