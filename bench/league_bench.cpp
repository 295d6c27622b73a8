// The league's speed.
//
// 1. The standings page, the standings API and an entrant's page and API at 100 entrants x 10
//    versions x 2,000 games (2 million games in the database): the median and the slowest of
//    20 requests each, through the real web server on loopback.  The goal is under 100 ms.
// 2. The rate of games: one entrant's version, tavrik-client, played on the same season by the
//    league's workers and by tavrik-arena's run with as many workers, interleaved three times;
//    the league's games per second over the arena's.  The goal is at least 0.9.  Both play the
//    robot in its box where this machine can make one (as serve and tavrik-arena run do by
//    default), else both unboxed.
//
// A plain program that prints its figures with the load average:
//   build/bench/league_bench [ENTRANTS VERSIONS GAMES] [RATE_LABYRINTHS WORKERS]
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>

#include "arena/labyrinths.h"
#include "arena/run.h"
#include "bench/support.h"
#include "league/entrants.h"
#include "league/schema.h"
#include "league/season.h"
#include "league/service.h"
#include "league/standings.h"
#include "league/web.h"
#include "platform/box.h"
#include "platform/text.h"

namespace {

using benchsupport::LoadAverage;
using benchsupport::TempDir;

using TClock = std::chrono::steady_clock;

double Seconds(TClock::time_point t0) {
  return std::chrono::duration<double>(TClock::now() - t0).count();
}

// A league database filled directly: "labs" labyrinths of 10 starts each, "entrants" entrants
// with "versions" ranked versions each, every version with a game on every start.
void FillLeague(const std::string& dir, int entrants, int versions, int games) {
  std::unique_ptr<league::TDb> db = league::CreateLeagueDb(dir);
  league::TTransaction t(*db);
  db->Exec(
      "INSERT INTO settings (name, value) VALUES ('max_moves', '20000'), ('move_ms', '2000'), "
      "('first_move_ms', '10000'), ('max_cpu', '0'), ('qualify_moves', '200'), ('seed', '1'), "
      "('practice_seed', '2'), ('starts', '9'), ('recipes', '')");
  league::TStatement lab(*db,
                         "INSERT INTO labyrinths (practice, name, kind, w, h, vis, digest, board) "
                         "VALUES (?, ?, ?, ?, ?, ?, ?, '')");
  league::TStatement start(
      *db, "INSERT INTO starts (labyrinth, idx, x, y, dir, full_cost) VALUES (?, ?, 1, 1, 0, ?)");
  const char* kinds[] = {"maze", "braid", "rooms", "field", "caves"};
  std::mt19937 rng(1);
  std::vector<int64_t> starts;
  std::vector<int> fullCost;
  for (int l = 0; l <= games / 10; ++l) {
    const int side = 20 + 10 * (l % 4);
    char digest[17];
    std::snprintf(digest, sizeof digest, "%016x", l);
    lab.Bind(1, l == games / 10 ? 1 : 0)
        .Bind(2, std::string(kinds[l % 5]) + ":" + std::to_string(l));
    lab.Bind(3, std::string(kinds[l % 5]))
        .Bind(4, side)
        .Bind(5, side)
        .Bind(6, 5)
        .Bind(7, std::string(digest))
        .Run();
    const int64_t id = db->LastInsertId();
    for (int s = 0; s < 10; ++s) {
      const int cost = 20 + int(rng() % 200);
      start.Bind(1, id).Bind(2, s).Bind(3, cost).Run();
      if (l < games / 10) {
        starts.push_back(db->LastInsertId());
        fullCost.push_back(cost);
      }
    }
  }
  league::TStatement ent(*db,
                         "INSERT INTO entrants (name, added, token_id, token_salt, token_hash) "
                         "VALUES (?, '2025-01-01T00:00:00Z', ?, x'00', x'00')");
  league::TStatement sub(
      *db,
      "INSERT INTO submissions (entrant, version, file_name, bytes, sha256, "
      "submitted, state, program, ranked) VALUES (?, ?, 'run', 1, '', "
      "'2025-01-01T00:00:00Z', 'ranked', 'versions/x/run', '2025-01-02T00:00:00Z')");
  league::TStatement game(
      *db,
      "INSERT INTO games (submission, start, cause, message, moves, cost, ratio, "
      "steps_wo_burden, steps_with_burden, turns_wo_burden, turns_with_burden, "
      "uturns_wo_burden, uturns_with_burden, pickups, pickup_attempts, drops, "
      "cpu_seconds, wall_seconds, log, finished) VALUES (?, ?, ?, 'x', ?, ?, ?, "
      "?, 0, ?, 0, 0, 0, 0, 0, 0, 0.01, 0.02, 'games/x.log', '2025-01-01T00:00:00Z')");
  for (int e = 0; e < entrants; ++e) {
    ent.Bind(1, "e" + std::to_string(e)).Bind(2, "id" + std::to_string(e)).Run();
    const int64_t eid = db->LastInsertId();
    const double skill = 1.2 + 0.05 * e;
    for (int v = 1; v <= versions; ++v) {
      sub.Bind(1, eid).Bind(2, v).Run();
      const int64_t sid = db->LastInsertId();
      for (size_t k = 0; k < starts.size(); ++k) {
        const bool won = rng() % 10 != 0;
        const int cost = int(fullCost[k] * (skill + double(rng() % 100) / 100.0));
        const double ratio = won ? double(cost) / fullCost[k] : 20000.0 / fullCost[k];
        game.Bind(1, sid).Bind(2, starts[k]).Bind(3, std::string(won ? "won" : "move-limit"));
        game.Bind(4, cost).Bind(5, cost).Bind(6, ratio).Bind(7, cost / 2).Bind(8, cost / 2).Run();
      }
    }
  }
  t.Commit();
  league::TStatement subs(*db, "SELECT id FROM submissions");
  std::vector<int64_t> ids;
  while (subs.Step()) ids.push_back(subs.Int(0));
  for (const int64_t id : ids) league::UpdateScore(*db, id, 20000);
}

struct TTimes {
  double median = 0, max = 0;
  size_t bytes = 0;
};

TTimes TimeRequests(int port, const std::string& path, int n) {
  httplib::Client c("127.0.0.1", port);
  std::vector<double> ms;
  size_t bytes = 0;
  for (int k = 0; k < n; ++k) {
    const auto t0 = TClock::now();
    const auto r = c.Get(path.c_str());
    ms.push_back(Seconds(t0) * 1000);
    if (!r || r->status != 200) {
      std::fprintf(stderr, "league_bench: %s failed\n", path.c_str());
      std::exit(1);
    }
    bytes = r->body.size();
  }
  std::sort(ms.begin(), ms.end());
  return {ms[ms.size() / 2], ms.back(), bytes};
}

void PageTimes(int entrants, int versions, int games) {
  const std::string dir = TempDir("league-bench");
  const auto t0 = TClock::now();
  FillLeague(dir, entrants, versions, games);
  std::printf("league of %d entrants x %d versions x %d games made in %.1f s\n", entrants, versions,
              games, Seconds(t0));
  league::TWebOptions opt;
  opt.port = 0;
  league::TWebServer server(dir, nullptr, opt);
  std::string err;
  if (!server.Bind(err)) {
    std::fprintf(stderr, "league_bench: %s\n", err.c_str());
    std::exit(1);
  }
  std::thread run([&] { server.Run(); });
  std::printf("%-26s %10s %10s %10s\n", "request", "median ms", "max ms", "bytes");
  for (const char* path : {"/", "/api/standings", "/entrants/e42", "/api/entrants/e42"}) {
    const TTimes t = TimeRequests(server.Port(), path, 20);
    std::printf("%-26s %10.1f %10.1f %10zu\n", path, t.median, t.max, t.bytes);
  }
  std::printf("load average %.1f on %u cores\n", LoadAverage(),
              std::thread::hardware_concurrency());
  server.Stop();
  run.join();
  std::filesystem::remove_all(dir);
}

// The season of the rate: 15 x 15 mazes, the labyrinth's own start and one more.
league::TSeasonPlan RatePlan(int labs) {
  league::TSeasonPlan plan;
  plan.recipes = {"maze:size=15x15,vis=4"};
  plan.count = labs;
  plan.seed = 11;
  plan.practiceSeed = 12;
  plan.starts = 1;
  plan.practiceCount = 1;
  plan.limits.maxMoves = 2000;
  return plan;
}

bool Boxed() { return platform::BoxUnavailableReason().empty(); }

// The bytes of the client program.
std::string ClientBytes() {
  std::string bytes;
  if (FILE* f = std::fopen(TAVRIK_CLIENT_EXE, "rb")) {
    char buf[65536];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) bytes.append(buf, n);
    std::fclose(f);
  }
  if (bytes.empty()) std::exit(1);
  return bytes;
}

// A copy of the client program in a folder of its own under "dir", which a box's user may
// enter, as the league keeps a version's files.
std::string ClientCopy(const std::string& dir) {
  const std::string folder = dir + "/robot", path = folder + "/tavrik-client";
  ::mkdir(folder.c_str(), 0755);
  ::chmod(folder.c_str(), 0755);
  const std::string bytes = ClientBytes();
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) std::exit(1);
  std::fclose(f);
  ::chmod(path.c_str(), 0755);
  return path;
}

double LeagueRate(int labs, int workers, int& games) {
  const std::string dir = TempDir("league-bench");
  const league::TSeasonPlan plan = RatePlan(labs);
  std::vector<league::TSeasonLabyrinth> season;
  uint64_t seed = 0, practiceSeed = 0;
  std::string err;
  if (!league::MakeSeason(plan, season, seed, practiceSeed, err)) std::exit(1);
  {
    std::unique_ptr<league::TDb> db = league::CreateLeagueDb(dir);
    league::StoreSeason(*db, plan, seed, practiceSeed, season);
    league::AddEntrant(*db, "client", err);
    const auto id = league::Submit(dir, *db, 1, "tavrik-client", ClientBytes(), {}, err);
    // Qualified already: the rate is of the season's games.
    league::TStatement(*db, "UPDATE submissions SET state = 'playing', version = 1 WHERE id = ?")
        .Bind(1, *id)
        .Run();
  }
  league::TBoxing boxing;
  boxing.on = Boxed();
  league::TLeagueService service(dir, workers, true, boxing);
  games = service.Season().SeasonGames();
  const auto t0 = TClock::now();
  service.Start();
  while (service.GamesPlayed() < games) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  const double s = Seconds(t0);
  service.Stop();
  std::filesystem::remove_all(dir);
  return games / s;
}

double ArenaRate(int labs, int workers, int& games) {
  const std::string dir = TempDir("league-bench");
  const league::TSeasonPlan plan = RatePlan(labs);
  arena::TRunRequest req;
  arena::TRobotEntry robot;
  robot.name = "client";
  robot.words = {ClientCopy(dir), "{host}", "{port}"};
  if (Boxed()) {
    std::string why;
    const platform::TBoxView view = platform::PlanBoxView(robot.words, {}, why);
    if (!why.empty()) {
      std::fprintf(stderr, "league_bench: %s\n", why.c_str());
      std::exit(1);
    }
    robot.box = std::make_shared<arena::TRobotBox>(arena::TRobotBox{view, {}});
  }
  req.robots = {robot};
  std::vector<league::TSeasonLabyrinth> season;
  uint64_t seed = 0, practiceSeed = 0;
  std::string err;
  league::MakeSeason(plan, season, seed, practiceSeed, err);
  std::string text = "maze:size=15x15,vis=4,seeds=11-" + std::to_string(10 + labs);
  arena::AddGenerated(text, {1, 11}, req.labs, err);
  arena::MakeLabyrinths(req.labs, workers, err);
  req.settings = plan.limits.RunSettings();
  req.settings.starts = 1;
  req.settings.seed = 11;
  req.jobs = workers;
  req.dir = dir + "/run";
  req.progress = nullptr;
  arena::TRunCounts counts;
  const auto t0 = TClock::now();
  arena::RunGames(req, counts, err);
  const double s = Seconds(t0);
  games = counts.played;
  std::filesystem::remove_all(dir);
  return games / s;
}

void Rates(int labs, int workers) {
  std::vector<double> ratios;
  std::printf("%-6s %14s %14s %8s %6s\n", "round", "arena games/s", "league games/s", "ratio",
              "load");
  for (int round = 1; round <= 3; ++round) {
    int ga = 0, gl = 0;
    // Each first in turn, so that neither always meets the machine as the other left it.
    double a = 0, l = 0;
    if (round % 2) {
      a = ArenaRate(labs, workers, ga);
      l = LeagueRate(labs, workers, gl);
    } else {
      l = LeagueRate(labs, workers, gl);
      a = ArenaRate(labs, workers, ga);
    }
    ratios.push_back(l / a);
    std::printf("%-6d %14.1f %14.1f %8.3f %6.1f   (%d and %d games)\n", round, a, l, l / a,
                LoadAverage(), ga, gl);
  }
  std::sort(ratios.begin(), ratios.end());
  std::printf("median ratio %.3f on %d workers, %s; load average %.1f on %u cores\n", ratios[1],
              workers, Boxed() ? "boxed" : "unboxed (no box here)", LoadAverage(),
              std::thread::hardware_concurrency());
}

}  // namespace

int main(int argc, char** argv) {
  const auto arg = [&](int i, int fallback) {
    int64_t v = fallback;
    if (argc > i && !platform::ParseIntIn(argv[i], platform::TIntSyntax::digits, 1, 1000000, v)) {
      std::fprintf(stderr, "league_bench: %s is no whole number from 1 to 1000000\n", argv[i]);
      std::exit(2);
    }
    return int(v);
  };
  const int entrants = arg(1, 100), versions = arg(2, 10), games = arg(3, 2000);
  const int labs = arg(4, 150), workers = arg(5, 4);
  PageTimes(entrants, versions, games);
  Rates(labs, workers);
  return 0;
}
