// The generator on the largest boards: one 100 x 100 labyrinth of each kind (the target is under
// 5 ms), and its full-knowledge cost from its start (under 20 ms).  The counter "cost" is the
// deterministic result of the search; it changes only when a labyrinth or the search changes.
#include <benchmark/benchmark.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "gen/cost.h"
#include "gen/generate.h"
#include "gen/options.h"

namespace {

const std::vector<std::string> recipes = {
    "maze:size=100x100",
    "maze:size=100x100,algo=prim",
    "maze:size=100x100,algo=wilson",
    "braid:size=100x100",
    "rooms:size=100x100",
    "field:size=100x100",
    "caves:size=100x100",
    "field:size=100x100,walls=1,exits=392",  // the worst case: every exit tunnels to the floor
    "maze:size=100x100,blocks=0.3,hidden-walls=0.5,exits=10",
    "caves:size=100x100,blocks=0.2,hidden-walls=1,exits=10",
};

TGenOptions Options(const std::string& recipe) {
  TGenRecipe s;
  std::string err;
  if (!ParseGenRecipe(recipe, s, err)) throw std::runtime_error(err);
  return s.options;
}

void BM_Generate(benchmark::State& state) {
  const std::string& recipe = recipes[size_t(state.range(0))];
  const TGenOptions o = Options(recipe);
  state.SetLabel(recipe);
  for (auto _ : state) {
    TBoard b = Generate(o);
    benchmark::DoNotOptimize(b);
  }
}

// The search from the board's start, as often as the benchmark asks.
void MeasureCost(benchmark::State& state, const TBoard& b) {
  TCostSearch search;
  int cost = 0;
  for (auto _ : state) {
    cost = search.Cost(b, b.XStart(), b.YStart(), b.DirStart()).value_or(-1);
    benchmark::DoNotOptimize(cost);
  }
  state.counters["cost"] = cost;
}

void BM_FullKnowledgeCost(benchmark::State& state) {
  const std::string& recipe = recipes[size_t(state.range(0))];
  state.SetLabel(recipe);
  MeasureCost(state, Generate(Options(recipe)));
}

// From the far corner of an open floor: the search settles nearly every state before an exit.
void BM_FullKnowledgeCostFar(benchmark::State& state) {
  TBoard b = Generate(Options("field:size=100x100,walls=0,start=98,98,W"));
  for (int x = 1; x < 99; ++x) b.Set(x, 0, tileWall);
  for (int y = 1; y < 99; ++y) b.Set(99, y, tileWall);
  b.Set(0, 1, tileExit);
  MeasureCost(state, b);
}

}  // namespace

BENCHMARK(BM_Generate)->DenseRange(0, int(recipes.size()) - 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullKnowledgeCost)
    ->DenseRange(0, int(recipes.size()) - 1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullKnowledgeCostFar)->Unit(benchmark::kMillisecond);
