// The built-in robot's processor time on 100 x 100 boards: whole local games, and one planning
// step taken from the middle of each game.
//
// Boards (fixed seeds): a perfect maze; an open floor with scattered inner walls and blocks, the
// start in the corner furthest from the exit; the same floor with its exit walled in, which the
// robot plays to the move limit.  Each is
// played at visibility 5 and 10.  The game time counts only the calls into the robot, as the
// local runner's stopwatch does; the counters "moves" and "plans" (planning steps) are
// deterministic and change only when the robot's behaviour changes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "game/tavrik.h"
#include "robot/decision.h"
#include "robot/knowledge.h"
#include "robot/tavrikmy.h"
#include "tests/robot/boards.h"

namespace {

enum TKind { kMaze, kFloor, kHopeless };

// Moves the start to the clear tile furthest from the exit, so that the robot has to explore.
void StartFarFromTheExit(TBoard& b) {
  int ex = 0, ey = 0;
  for (int y = 0; y < b.H(); ++y)
    for (int x = 0; x < b.W(); ++x)
      if (b.Get(x, y) == tileExit) ex = x, ey = y;
  int best = -1;
  for (int y = 1; y < b.H() - 1; ++y)
    for (int x = 1; x < b.W() - 1; ++x) {
      const int d = std::abs(x - ex) + std::abs(y - ey);
      if (b.Get(x, y) == tileClear && d > best) {
        best = d;
        b.SetStart(x, y, dirEast);
      }
    }
}

TBoard MakeBoard(TKind kind, int vis) {
  if (kind == kMaze) return boards::PerfectMaze(100, 100, vis, 7);
  for (uint32_t seed = 11;; ++seed) {
    TBoard b = boards::OpenFloor(100, 100, vis, 6, 6, seed);
    StartFarFromTheExit(b);
    if (!boards::Solvable(b)) continue;
    if (kind == kHopeless) boards::WallInExits(b);
    if (b.Get(b.XStart(), b.YStart()) == tileClear) return b;
  }
}

void Label(benchmark::State& state, TKind kind, const std::string& more = "") {
  static const char* const names[] = {"maze", "floor", "hopeless"};
  state.SetLabel(std::string(names[kind]) + " vis " + std::to_string(state.range(1)) + more);
}

void BM_Game(benchmark::State& state) {
  const TKind kind = TKind(state.range(0));
  const TBoard board = MakeBoard(kind, int(state.range(1)));
  boards::TResult r;
  int plans = 0;
  double seconds = 0;
  for (auto _ : state) {
    TMyBehavior robot;
    TCpuTimer tm;
    r = boards::Play(robot, board, LocalMoveLimit, &tm);
    plans = robot.PlanCount();
    seconds = tm.Seconds();
    state.SetIterationTime(seconds);
    benchmark::DoNotOptimize(r);
  }
  state.counters["robot_s"] = seconds;
  state.counters["moves"] = r.moves;
  state.counters["cost"] = r.cost;
  state.counters["plans"] = plans;
  state.counters["won"] = r.won;
  Label(state, kind);
}

// Plays the game until the robot has made half of its planning steps, then times one more, made
// again and again from the same place.  "Cold" first forgets what the robot remembers between
// steps (its view predictions and the area it can reach), so that the step recomputes everything.
void BM_PlanningStep(benchmark::State& state) {
  const TKind kind = TKind(state.range(0));
  TBoard board = MakeBoard(kind, int(state.range(1)));
  int total = 0;
  {
    TMyBehavior robot;
    boards::Play(robot, board);
    total = robot.PlanCount();
  }
  TKnowledge map;
  TDecider decider(map);
  TGame game(&board, board.Vis(), board.XStart(), board.YStart(), board.DirStart());
  map.NewGame(game.W(), game.H(), game.Vis());
  decider.NewGame();
  std::string err;
  while (decider.PlanCount() < total / 2 + 1)
    if (!game.Step(decider.Move(game.Burden(), game.VisibleTiles()), err)) break;
  const bool cold = state.range(2) != 0;
  for (auto _ : state) {
    decider.DropPlan();
    if (cold) decider.ForgetRemembered();
    decider.PlanPath();
  }
  state.counters["plans_in_game"] = total;
  Label(state, kind, cold ? " cold" : " warm");
}

void GameArgs(benchmark::internal::Benchmark* b) {
  for (int kind : {kMaze, kFloor, kHopeless})
    for (int vis : {5, 10}) b->Args({kind, vis});
}

void StepArgs(benchmark::internal::Benchmark* b) {
  for (int kind : {kMaze, kFloor, kHopeless})
    for (int vis : {5, 10})
      for (int cold : {0, 1}) b->Args({kind, vis, cold});
}

}  // namespace

BENCHMARK(BM_Game)->Apply(GameArgs)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PlanningStep)->Apply(StepArgs)->Unit(benchmark::kMicrosecond);
