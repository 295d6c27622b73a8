// The replay of long games: reading and replaying a 100,000-move log of a 100 x 100 board, and
// writing its page and its JSON record, with the visibility swept.  The counters give the sizes:
// the page of such a game must stay under 10 MB (its first frame and stepping in Chromium are
// measured by build/bench/replay_page_bench).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

#include "replay/json.h"
#include "replay/page.h"
#include "replay/record.h"
#include "tests/replay/walker.h"

namespace {

// The log of the random walker on a 100 x 100 labyrinth, played by the real runner to the move
// limit; made once per visibility.
const std::string& LongLog(int vis) {
  static std::map<int, std::string> logs;
  std::string& text = logs[vis];
  if (!text.empty()) return text;
  TBoard board = testing_replay::RandomLabyrinth(100, 100, vis, 7);
  testing_replay::TWalker walker(8);
  FILE* log = std::tmpfile();
  FILE* trace = std::fopen("/dev/null", "w");
  TGame game(&board, board.vis, board.xStart, board.yStart, board.dirStart);
  game.RunGame(&walker, log, trace);
  std::fclose(trace);
  std::rewind(log);
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, log)) > 0) text.append(buf, n);
  std::fclose(log);
  return text;
}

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

void BM_WritePage(benchmark::State& state) {
  const replay::TGameRecord r =
      replay::Replay(replay::ParseGameLog(LongLog(int(state.range(0))), "long.txt"));
  size_t bytes = 0;
  for (auto _ : state) {
    const std::string page = replay::ReplayPage(r);
    bytes = page.size();
    benchmark::DoNotOptimize(page.data());
  }
  state.counters["page_MB"] = double(bytes) / 1e6;
}
BENCHMARK(BM_WritePage)->Arg(5)->Arg(10)->Arg(20)->Unit(benchmark::kMillisecond);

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
