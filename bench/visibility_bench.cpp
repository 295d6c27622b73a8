// The cost of one view computation (UpdateVisibleArea) on a 100 x 100 board, for ranges 5, 10 and
// 20, on an open floor and in a dense maze.  Each iteration computes the view of the next of a
// fixed set of robots standing on clear tiles, so that the figure is an average over positions.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

#include "game/tavrik.h"

namespace {

constexpr int kSize = 100;
constexpr int kRobots = 64;

// Border walls with one exit on the east side; everything inside clear.
TBoard OpenFloor() {
  TBoard b(kSize, kSize, 1);
  b.SetBorderWalls();
  b.Set(kSize - 1, kSize / 2, tileExit);
  return b;
}

// A perfect maze: the cells with odd coordinates are rooms, joined by a random depth-first walk
// that knocks down the wall between two rooms; everything else is wall.
TBoard PerfectMaze() {
  TBoard b(kSize, kSize, 1);
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) b.Set(x, y, tileWall);
  std::mt19937 rng(42);
  const int n = (kSize - 1) / 2;  // rooms per side
  std::vector<bool> visited(size_t(n * n), false);
  std::vector<std::pair<int, int>> stack = {{0, 0}};
  visited[0] = true;
  b.Set(1, 1, tileClear);
  while (!stack.empty()) {
    const auto [cx, cy] = stack.back();
    std::vector<int> open;
    for (int d = 0; d < 4; ++d) {
      const int nx = cx + dx[d], ny = cy + dy[d];
      if (0 <= nx && nx < n && 0 <= ny && ny < n && !visited[size_t(ny * n + nx)])
        open.push_back(d);
    }
    if (open.empty()) {
      stack.pop_back();
      continue;
    }
    const int d = open[rng() % open.size()];
    const int nx = cx + dx[d], ny = cy + dy[d];
    visited[size_t(ny * n + nx)] = true;
    b.Set(2 * cx + 1 + dx[d], 2 * cy + 1 + dy[d], tileClear);
    b.Set(2 * nx + 1, 2 * ny + 1, tileClear);
    stack.push_back({nx, ny});
  }
  b.Set(kSize - 1, 1, tileExit);
  return b;
}

// Robots on random clear tiles of "b", facing random directions.
std::vector<std::unique_ptr<TGame>> Robots(TBoard& b, int vis) {
  std::mt19937 rng(7);
  std::vector<std::unique_ptr<TGame>> games;
  while (games.size() < kRobots) {
    const int x = 1 + int(rng() % (kSize - 2)), y = 1 + int(rng() % (kSize - 2));
    if (b.Get(x, y) == tileClear)
      games.push_back(std::make_unique<TGame>(&b, vis, x, y, int(rng() % 4)));
  }
  return games;
}

void Run(benchmark::State& state, TBoard board) {
  const int vis = int(state.range(0));
  std::vector<std::unique_ptr<TGame>> games = Robots(board, vis);
  size_t k = 0, nTiles = 0;
  for (auto _ : state) {
    TGame& g = *games[k];
    g.UpdateVisibleArea();
    nTiles += g.VisibleTiles().size();
    benchmark::DoNotOptimize(g.VisibleTiles().data());
    k = (k + 1) % games.size();
  }
  state.counters["tiles/view"] = benchmark::Counter(double(nTiles) / double(state.iterations()));
  state.SetLabel("ns per UpdateVisibleArea");
}

void BM_VisibilityOpenFloor(benchmark::State& state) { Run(state, OpenFloor()); }
void BM_VisibilityMaze(benchmark::State& state) { Run(state, PerfectMaze()); }

BENCHMARK(BM_VisibilityOpenFloor)->Arg(5)->Arg(10)->Arg(20);
BENCHMARK(BM_VisibilityMaze)->Arg(5)->Arg(10)->Arg(20);

}  // namespace
