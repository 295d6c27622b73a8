// The built-in robot, played in this process on the calling thread.
#include <time.h>

#include <chrono>

#include "arena/game.h"
#include "arena/players.h"
#include "protocol/answer_reader.h"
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
  TArenaGame ag(lab, start, log);
  const std::unique_ptr<IBehavior> robot = CreateMyBehavior();
  TMatch match(ag.Game(), TMatchRules{limits.maxMoves, true}, ag.Log(), robot->GetName());
  const TAnswerLimits allowance{limits.moveMs, limits.firstMoveMs};
  TMoveTimings times;
  double cpu = 0;
  const TGame& g = ag.Game();
  double t0 = ThreadCpuSeconds();
  robot->NewGame(g.W(), g.H(), g.Vis());
  cpu += ThreadCpuSeconds() - t0;
  while (!match.Over()) {
    match.Ask();
    const auto wall0 = std::chrono::steady_clock::now();
    t0 = ThreadCpuSeconds();
    const TMove_ move = robot->GetMove(g.Burden(), g.VisibleTiles());
    cpu += ThreadCpuSeconds() - t0;
    const int64_t ns = NsSince(wall0);
    // A late move is not taken, as with an external robot.
    if (double(ns) * 1e-6 > AllowanceMs(allowance, times.Count() == 0)) {
      match.Stop(TEnding::moveTime);
      break;
    }
    times.Add(ns);
    if (match.Play(move) && limits.maxCpu > 0 && cpu > limits.maxCpu) match.Stop(TEnding::cpuTime);
  }
  const TVerdict v = match.Verdict();
  t0 = ThreadCpuSeconds();
  robot->GameOver(v.won, v.message);
  cpu += ThreadCpuSeconds() - t0;
  std::vector<TExtraStat> extra;
  AddMoveTimeStats(times, extra);
  match.Finish(extra);
  ag.Finish(v, times, r);
  r.cpuSeconds = cpu;
}

}  // namespace arena
