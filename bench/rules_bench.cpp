// Throughput of Step, the move and the view update that every runner calls per move, for a random
// walker on a 100 x 100 board with scattered walls and blocks, at vis 1, 5, 10 and 20 (the
// target at vis 5: 2 million Steps per second, items_per_second).  The walker makes only legal
// moves: forward when the front is free, otherwise a turn; on an exit it starts again.  For
// medians of interleaved repetitions, pinned to one core:
//     taskset -c 2 build/bench/rules_bench --benchmark_repetitions=5
//         --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "game/tavrik.h"

namespace {

constexpr int kSize = 100;

TBoard Scattered() {
  TBoard b(kSize, kSize, 1);
  b.SetBorderWalls();
  std::mt19937 rng(11);
  for (int y = 1; y < kSize - 1; ++y)
    for (int x = 1; x < kSize - 1; ++x) {
      const unsigned r = rng() % 100;
      if (r < 10)
        b.Set(x, y, tileWall);
      else if (r < 15)
        b.Set(x, y, tileBlock);
    }
  b.Set(kSize - 1, kSize / 2, tileExit);
  b.Set(kSize / 2, kSize / 2, tileClear);
  return b;
}

void BM_StepRandomWalker(benchmark::State& state) {
  const int vis = int(state.range(0));
  TBoard board = Scattered();
  TGame g(&board, vis, kSize / 2, kSize / 2, dirEast);
  std::mt19937 rng(5);
  std::string err;
  for (auto _ : state) {
    const TTile_ front = board.Get(g.X() + dx[g.Dir()], g.Y() + dy[g.Dir()]);
    const unsigned r = rng();
    const bool free = front == tileClear || front == tileExit;
    const TMove_ move = free && r % 4 != 0 ? moveForward : TMove_(moveTurnLeft + int(r % 3));
    benchmark::DoNotOptimize(g.Step(move, err));
    if (board.Get(g.X(), g.Y()) == tileExit) g.Reset(kSize / 2, kSize / 2, dirEast);
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel("ns per Step");
}

BENCHMARK(BM_StepRandomWalker)->Arg(1)->Arg(5)->Arg(10)->Arg(20);

}  // namespace
