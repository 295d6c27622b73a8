// The arena's speed, end to end: the built-in robot on 1,000 generated 50 x 50 mazes, the whole
// run as "tavrik-arena run" does it (the labyrinths named, then made, the games played with
// their pages, the summary and the report written) at -j 1, 2, 4, 8, one worker per core and one
// fewer, in games per second, with the speed-up and the fraction of linear; beside it the play
// phase alone (the games with their pages, by the run's own clock), and the seconds of making
// the labyrinths, of the play phase and of the rest (naming the labyrinths, planning, the summary
// and the report).  Each run is pinned to the first j cores that this program may use, so that
// its j workers get j cores; the repetitions take turns, and the medians are shown.  Every run
// must record what a -j 1 run records (the fields that the games determine), or the benchmark
// fails.  Then the time the arena adds to an external robot's game (start, connect, greeting,
// farewell, teardown) with tavrik-client on a labyrinth that it leaves in two moves.
//
// A plain program that prints its figures:
//     build/bench/arena_bench [GAMES [CLIENT_GAMES [REPETITIONS]]]
// Choose the cores with taskset; run it on an idle machine for the figures of linear scaling.
#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "arena/cli.h"
#include "arena/labyrinths.h"
#include "arena/run.h"
#include "arena/summary.h"
#include "bench/support.h"

namespace {

using benchsupport::LoadAverage;
using benchsupport::TempDir;

using TClock = std::chrono::steady_clock;

double Seconds(TClock::time_point t0) {
  return std::chrono::duration<double>(TClock::now() - t0).count();
}

[[noreturn]] void Fail(const std::string& why) {
  std::fprintf(stderr, "arena_bench: %s\n", why.c_str());
  std::exit(1);
}

// The cores this program may run on, as it started.
std::vector<int> AllowedCores() {
  std::vector<int> cores;
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0)
    for (int c = 0; c < CPU_SETSIZE; ++c)
      if (CPU_ISSET(c, &set)) cores.push_back(c);
  return cores;
}

// This process (and the threads it starts from now on) on the first n of "cores".
void PinTo(const std::vector<int>& cores, size_t n) {
  cpu_set_t set;
  CPU_ZERO(&set);
  for (size_t i = 0; i < n && i < cores.size(); ++i) CPU_SET(cores[i], &set);
  sched_setaffinity(0, sizeof set, &set);
}

// One run end to end: its wall-clock time, its play phase, and what its games determine, by
// game.
struct TRunFigures {
  double seconds = 0, makeSeconds = 0, playSeconds = 0;
  std::map<std::string, std::string> results;
};

TRunFigures EndToEnd(const std::string& recipe, int jobs) {
  TRunFigures f;
  arena::TRunRequest req;
  req.robots.push_back({"builtin", true, "", {}, nullptr});
  req.jobs = jobs;
  req.dir = TempDir("arena-bench") + "/run";
  req.progress = nullptr;
  FILE* devnull = std::fopen("/dev/null", "w");
  std::string err;
  arena::TRunCounts counts;
  const auto t0 = TClock::now();
  if (!arena::AddGenerated(recipe, arena::TStartsSetting(), req.labs, err)) Fail(err);
  // As tavrik-arena run does it: the summary from the run's own store.
  std::unique_ptr<arena::TResultStore> store;
  if (!arena::RunGames(req, counts, err, &store)) Fail(err);
  if (arena::WriteSummaryOf(*store, devnull, devnull) != 0) Fail("no summary in " + req.dir);
  store.reset();
  f.seconds = Seconds(t0);
  f.makeSeconds = counts.makeSeconds;
  f.playSeconds = counts.playSeconds;
  std::fclose(devnull);
  const auto written = arena::TResultStore::Read(req.dir, err);
  if (!written) Fail(err);
  for (const arena::TGameResult& r : written->Results())
    f.results[r.Key()] = arena::DeterministicPart(r);
  std::filesystem::remove_all(std::filesystem::path(req.dir).parent_path());
  return f;
}

void BuiltinScaling(int games, int reps) {
  const std::string recipe = "maze:size=50x50,vis=5,seeds=1-" + std::to_string(games);
  const std::vector<int> cores = AllowedCores();
  const int n = int(std::max<size_t>(1, cores.size()));
  std::vector<int> jobs;
  for (const int j : {1, 2, 4, 8, n - 1, n})
    if (1 <= j && j <= n && std::find(jobs.begin(), jobs.end(), j) == jobs.end()) jobs.push_back(j);
  std::vector<std::vector<double>> wall(jobs.size()), make(jobs.size()), play(jobs.size());
  std::map<std::string, std::string> expected;
  const double loadBefore = LoadAverage();
  for (int rep = 0; rep < reps; ++rep)
    for (size_t k = 0; k < jobs.size(); ++k) {
      PinTo(cores, size_t(jobs[k]));
      TRunFigures f = EndToEnd(recipe, jobs[k]);
      PinTo(cores, cores.size());
      if (expected.empty()) expected = f.results;
      if (f.results != expected) Fail("-j " + std::to_string(jobs[k]) + " recorded other results");
      wall[k].push_back(f.seconds);
      make[k].push_back(f.makeSeconds);
      play[k].push_back(f.playSeconds);
    }
  std::printf(
      "built-in robot, %d generated 50x50 mazes, whole runs (medians of %d interleaved; load "
      "average %.1f before, %.1f after, on %d cores):\n",
      games, reps, loadBefore, LoadAverage(), n);
  std::printf(
      "          ---------- end to end ----------   ---------- play phase ----------   "
      "------ seconds ------\n");
  std::printf(
      "     -j   games/s  speed-up  of linear        games/s  speed-up  of linear     make   "
      "play   rest\n");
  const double end1 = games / *arena::Median(wall[0]), play1 = games / *arena::Median(play[0]);
  for (size_t k = 0; k < jobs.size(); ++k) {
    const double w = *arena::Median(wall[k]), m = *arena::Median(make[k]),
                 p = *arena::Median(play[k]);
    const double end = games / w, ply = games / p;
    std::printf("  %5d  %8.1f  %8.2f  %7.1f %%       %8.1f  %8.2f  %7.1f %%   %6.3f %6.3f %6.3f\n",
                jobs[k], end, end / end1, 100 * end / end1 / jobs[k], ply, ply / play1,
                100 * ply / play1 / jobs[k], m, p, w - m - p);
  }
  std::printf("  (target: end to end at least 85 %% of linear at -j 14 on an idle machine)\n");
  std::printf("  every run recorded the results of -j 1 (%zu games)\n", expected.size());
}

// The time to start tavrik-client and see it end at once (on a port it refuses): the robot's
// own start and exit, which the arena does not add.
double ClientStartMs(const std::string& client) {
  std::vector<double> ms;
  for (int i = 0; i < 50; ++i) {
    const auto t0 = TClock::now();
    const pid_t pid = fork();
    if (pid == 0) {
      const int devnull = open("/dev/null", O_WRONLY);
      dup2(devnull, 1);
      dup2(devnull, 2);
      execl(client.c_str(), client.c_str(), "127.0.0.1", "0", static_cast<char*>(nullptr));
      _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ms.push_back(Seconds(t0) * 1000);
  }
  return *arena::Median(ms);
}

void ExternalOverhead(int games) {
  const std::string dir = TempDir("arena-bench");
  const std::string lab = dir + "/short.lab";
  FILE* f = std::fopen(lab.c_str(), "w");
  std::fputs("5 3 2\nZZZZZ\nZ>..x\nZZZZZ\n", f);
  std::fclose(f);
  arena::TRunRequest req;
  req.robots.push_back({"client", false, "", {TAVRIK_CLIENT_EXE, "{host}", "{port}"}, nullptr});
  std::string err;
  // One labyrinth, played from many starts would change the game: the same start every time,
  // as many times as asked, by as many copies of the labyrinth.
  for (int i = 0; i < games; ++i) {
    if (!arena::AddLabyrinthPath(lab, arena::TStartsSetting(), req.labs, err)) std::exit(1);
    req.labs.back().name = lab + "#" + std::to_string(i);
  }
  req.jobs = 1;
  req.dir = dir + "/run";
  req.progress = nullptr;
  arena::TRunCounts counts;
  if (!arena::RunGames(req, counts, err)) {
    std::fprintf(stderr, "arena_bench: %s\n", err.c_str());
    std::exit(1);
  }
  std::string why;
  const auto store = arena::TResultStore::Read(req.dir, why);
  std::vector<double> wall, outside;
  for (const arena::TGameResult& r : store->Results()) {
    wall.push_back(r.wallSeconds * 1000);
    outside.push_back(r.wallSeconds * 1000 - r.moveMs.mean * r.moves);
  }
  const double start = ClientStartMs(TAVRIK_CLIENT_EXE);
  const double around = *arena::Median(outside);
  std::printf("tavrik-client, %d games of 2 moves, -j 1 (medians):\n", games);
  std::printf("  a whole game:                         %7.3f ms\n", *arena::Median(wall));
  std::printf("  outside the moves:                    %7.3f ms\n", around);
  std::printf("  the client's own start and exit:      %7.3f ms\n", start);
  std::printf("  added by the arena:                   %7.3f ms  (target under 5 ms)\n",
              around - start);
  std::filesystem::remove_all(dir);
}

}  // namespace

int main(int argc, char** argv) {
  const int games = argc > 1 ? std::atoi(argv[1]) : 1000;
  const int clientGames = argc > 2 ? std::atoi(argv[2]) : 200;
  const int reps = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;
  BuiltinScaling(games, reps);
  ExternalOverhead(clientGames);
  return 0;
}
