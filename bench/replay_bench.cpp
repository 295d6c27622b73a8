// The replay of long games: reading and replaying a 100,000-move log of a 100 x 100 board, and
// writing its page and its JSON record, with the visibility swept on a walled labyrinth, and the
// page of open floor seen across the board too; and the regret of such a game, the full-knowledge
// cost from every one of its positions, which must take under 2 s for the walker and the shifter
// (the games among rooms show what robots that move blocks in doorways all game cost).  The
// counters give the sizes:
// the page of such a game must stay under 10 MB (its first frame and stepping in Chromium are
// measured by build/bench/replay_page_bench).
#include <benchmark/benchmark.h>

#include <map>
#include <stdexcept>
#include <string>
#include <tuple>

#include "gen/generate.h"
#include "gen/options.h"
#include "replay/json.h"
#include "replay/page.h"
#include "replay/record.h"
#include "replay/regret.h"
#include "tests/replay/walker.h"

namespace {

// The log of the random walker on a 100 x 100 labyrinth with "walls" and "blocks" percent of
// walls and blocks, played by the real runner to the move limit; made once per kind.
const std::string& LongLog(int vis, int walls = 20, int blocks = 5) {
  static std::map<std::tuple<int, int, int>, std::string> logs;
  std::string& text = logs[{vis, walls, blocks}];
  if (text.empty())
    text = testing_replay::WalkerLog(
        testing_replay::RandomLabyrinth(100, 100, vis, 7, unsigned(walls), unsigned(blocks)), 8);
  return text;
}

// The game of a robot that picks blocks up and puts them down every few moves (the walker carries
// one block nearly all game), to the move limit on the walled labyrinth.
const std::string& ShifterLog() {
  static std::string text;
  if (text.empty()) {
    testing_replay::TShifter shifter(8);
    text = testing_replay::GameLog(testing_replay::RandomLabyrinth(100, 100, 10, 7), shifter);
  }
  return text;
}

// Robots that move blocks all game on a generated labyrinth of rooms whose doors blocks close, so
// that a block picked up or put down changes the cost of half the board: one that picks one block
// up and puts it back all game (its two boards' costs are kept), and the shifter.
const std::string& RoomsLog(bool toggler) {
  static std::string texts[2];
  std::string& text = texts[toggler];
  if (text.empty()) {
    TGenRecipe recipe;
    std::string err;
    if (!ParseGenRecipe(toggler ? "rooms:size=100x100,seed=1,blocks=0.1"
                                : "rooms:size=100x100,seed=1,blocks=0.2",
                        recipe, err))
      throw std::runtime_error(err);
    testing_replay::TToggler t(3);
    testing_replay::TShifter s(8);
    IBehavior& robot = toggler ? static_cast<IBehavior&>(t) : s;
    text = testing_replay::GameLog(Generate(recipe.options), robot);
  }
  return text;
}

// Argument 0: the walker's game; 1: the shifter's; 2: the toggler's among rooms; 3: the shifter's
// among rooms.
void BM_Regret(benchmark::State& state) {
  const int game = int(state.range(0));
  const replay::TGameRecord r =
      replay::Replay(replay::ParseGameLog(game == 0   ? LongLog(10)
                                          : game == 1 ? ShifterLog()
                                                      : RoomsLog(game == 2),
                                          "long.txt"));
  size_t changes = 0;
  for (const replay::TReplayStep& s : r.steps) changes += s.changed.size();
  for (auto _ : state) {
    const std::vector<int> full = replay::FullKnowledgeCosts(r);
    benchmark::DoNotOptimize(full.data());
  }
  state.counters["moves"] = double(r.steps.size());
  state.counters["tiles_changed"] = double(changes);
}
BENCHMARK(BM_Regret)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);

void BM_ReplayLog(benchmark::State& state) {
  const std::string& text = LongLog(int(state.range(0)));
  size_t views = 0;
  for (auto _ : state) {
    const replay::TGameRecord r = replay::Replay(replay::ParseGameLog(text, "long.txt"));
    views = r.views.size();
    benchmark::DoNotOptimize(views);
  }
  state.counters["distinct_views"] = double(views);
}
BENCHMARK(BM_ReplayLog)->Arg(5)->Arg(10)->Arg(20)->Unit(benchmark::kMillisecond);

// Arguments: the visibility, and the percentages of walls and blocks.
void BM_WritePage(benchmark::State& state) {
  const replay::TGameRecord r = replay::Replay(replay::ParseGameLog(
      LongLog(int(state.range(0)), int(state.range(1)), int(state.range(2))), "long.txt"));
  size_t bytes = 0;
  for (auto _ : state) {
    const std::string page = replay::ReplayPage(r);
    bytes = page.size();
    benchmark::DoNotOptimize(page.data());
  }
  state.counters["page_MB"] = double(bytes) / 1e6;
  state.counters["distinct_views"] = double(r.views.size());
}
BENCHMARK(BM_WritePage)
    ->Args({5, 20, 5})
    ->Args({10, 20, 5})
    ->Args({20, 20, 5})
    ->Args({100, 1, 1})
    ->Unit(benchmark::kMillisecond);

void BM_WriteJson(benchmark::State& state) {
  const replay::TGameRecord r =
      replay::Replay(replay::ParseGameLog(LongLog(int(state.range(0))), "long.txt"));
  size_t bytes = 0;
  for (auto _ : state) {
    const std::string json = replay::RecordJson(r);
    bytes = json.size();
    benchmark::DoNotOptimize(json.data());
  }
  state.counters["json_MB"] = double(bytes) / 1e6;
}
BENCHMARK(BM_WriteJson)->Arg(5)->Arg(10)->Arg(20)->Unit(benchmark::kMillisecond);

}  // namespace
