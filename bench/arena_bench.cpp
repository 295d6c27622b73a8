// The arena's speed: the built-in robot on 1,000 generated 50 x 50 mazes, in games per second on
// one worker and on one worker per core, and how near to linear the second is; and the time the
// arena adds to an external robot's game (start, connect, greeting, farewell, teardown) with
// tavrik-client on a labyrinth that it leaves in two moves.
//
// A plain program that prints its figures:  build/bench/arena_bench [GAMES] [CLIENT_GAMES]
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "arena/labyrinths.h"
#include "arena/run.h"
#include "arena/summary.h"

namespace {

using TClock = std::chrono::steady_clock;

double Seconds(TClock::time_point t0) {
  return std::chrono::duration<double>(TClock::now() - t0).count();
}

std::string TempDir() {
  char tmpl[] = "/tmp/tavrik-arena-bench-XXXXXX";
  const char* p = mkdtemp(tmpl);
  return p ? p : "/tmp";
}

double ProcessCpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

// The machine's load over the last minute: on a shared machine it bounds what -j can gain.
double LoadAverage() {
  double load = 0;
  if (FILE* f = std::fopen("/proc/loadavg", "r")) {
    if (std::fscanf(f, "%lf", &load) != 1) load = 0;
    std::fclose(f);
  }
  return load;
}

// Plays the request into a fresh directory; the seconds it took.
double TimedRun(arena::TRunRequest req, double& cpuSeconds) {
  req.dir = TempDir();
  req.progress = nullptr;
  arena::TRunCounts counts;
  std::string err;
  const double cpu0 = ProcessCpuSeconds();
  const auto t0 = TClock::now();
  const bool ok = arena::RunGames(req, counts, err);
  const double s = Seconds(t0);
  cpuSeconds = ProcessCpuSeconds() - cpu0;
  std::filesystem::remove_all(req.dir);
  if (!ok) {
    std::fprintf(stderr, "arena_bench: %s\n", err.c_str());
    std::exit(1);
  }
  return s;
}

void BuiltinScaling(int games) {
  arena::TRunRequest req;
  req.robots.push_back({"builtin", true, "", {}});
  std::string err;
  const std::string recipe = "maze:size=50x50,vis=5,seeds=1-" + std::to_string(games);
  if (!arena::AddGenerated(recipe, arena::TStartsSetting(), req.labs, err)) {
    std::fprintf(stderr, "arena_bench: %s\n", err.c_str());
    std::exit(1);
  }
  const int cores = int(std::max(1u, std::thread::hardware_concurrency()));
  // Interleaved repetitions, the best of each: the machine may be shared.  The processor time
  // per game tells whether the workers get in each other's way, whatever else runs; the middle
  // count of workers shows the scaling where a shared machine still has cores to give.
  std::vector<int> jobs = {1, std::min(4, cores), cores};
  jobs.erase(std::unique(jobs.begin(), jobs.end()), jobs.end());
  std::vector<double> wall(jobs.size(), 1e99), cpu(jobs.size(), 1e99);
  const double load = LoadAverage();
  for (int rep = 0; rep < 3; ++rep)
    for (size_t k = 0; k < jobs.size(); ++k) {
      double c = 0;
      req.jobs = jobs[k];
      wall[k] = std::min(wall[k], TimedRun(req, c));
      cpu[k] = std::min(cpu[k], c);
    }
  std::printf(
      "built-in robot, %d generated 50x50 mazes (best of 3; load average %.1f on %d "
      "cores before):\n",
      games, load, cores);
  const double rate1 = games / wall[0];
  for (size_t k = 0; k < jobs.size(); ++k) {
    const double rate = games / wall[k];
    std::printf("  -j %-3d %8.1f games/s  (%.3f s, %.3f ms of processor time per game)", jobs[k],
                rate, wall[k], 1000 * cpu[k] / games);
    if (k > 0)
      std::printf("  speed-up %.2f, %.1f %% of linear (target 85 %%)", rate / rate1,
                  100.0 * rate / rate1 / jobs[k]);
    std::printf("\n");
  }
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
  const std::string dir = TempDir();
  const std::string lab = dir + "/short.lab";
  FILE* f = std::fopen(lab.c_str(), "w");
  std::fputs("5 3 2\nZZZZZ\nZ>..x\nZZZZZ\n", f);
  std::fclose(f);
  arena::TRunRequest req;
  req.robots.push_back({"client", false, "", {TAVRIK_CLIENT_EXE, "{host}", "{port}"}});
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
  BuiltinScaling(games);
  ExternalOverhead(clientGames);
  return 0;
}
