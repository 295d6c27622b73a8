// tavrik-league as its users meet it: init, entrants, submissions through the command line and
// the JSON API, a season played by the workers while the service is killed, and its scores
// beside those of tavrik-arena for the same games.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "league/json.h"
#include "league/schema.h"
#include "league/slurm.h"
#include "league/standings.h"
#include "platform/output_file.h"
#include "tests/league/support.h"

namespace {

namespace fs = std::filesystem;
using leaguetest::Get;
using leaguetest::JsonOf;
using leaguetest::League;
using leaguetest::Post;
using leaguetest::TokenOf;
using leaguetest::TServe;
using leaguetest::WaitFor;
using testsupport::TTempDir;

const std::string Recipes[] = {"maze:size=11x11,vis=3", "rooms:size=16x10,vis=2"};

std::string WriteScript(const TTempDir& tmp, const std::string& name, const std::string& text) {
  const std::string path = tmp.File(name);
  testsupport::WriteFile(path, text);
  ::chmod(path.c_str(), 0755);
  return path;
}

int CountFiles(const std::string& dir) {
  int n = 0;
  std::error_code ec;
  if (fs::exists(dir))
    for (auto it = fs::recursive_directory_iterator(dir, ec); it != fs::end(it); it.increment(ec))
      ++n;
  return n;
}

// A league in tmp/lg with the two recipes, "count" labyrinths each, one more start each.
void InitLeague(const TTempDir& tmp, int count, const std::vector<std::string>& extra = {}) {
  std::vector<std::string> args = {
      "init",    tmp.File("lg"),        "--gen",  Recipes[0],    Recipes[1],
      "--count", std::to_string(count), "--seed", "7",           "--starts",
      "1",       "--practice-seed",     "99",     "--max-moves", "400"};
  args.insert(args.end(), extra.begin(), extra.end());
  const arenatest::TRunOutput r = League(args);
  ASSERT_EQ(r.status, 0) << r.err;
}

TEST(LeagueInit, RefusesLabyrinthsThatReachNoExitAndSeedsInTheRecipe) {
  TTempDir tmp;
  const arenatest::TRunOutput sealed =
      League({"init", tmp.File("a"), "--gen", "maze:size=9x9,sealed"});
  EXPECT_EQ(sealed.status, 2);
  EXPECT_NE(sealed.err.find("reaches no exit"), std::string::npos) << sealed.err;
  // A refused init leaves no folder it made, and keeps one that was there.
  EXPECT_FALSE(fs::exists(tmp.File("a")));
  const arenatest::TRunOutput noGen =
      League({"init", tmp.File("n"), "--gen", "nosuch", "--count", "2"});
  EXPECT_EQ(noGen.status, 2);
  EXPECT_FALSE(fs::exists(tmp.File("n")));
  fs::create_directories(tmp.File("mine"));
  testsupport::WriteFile(tmp.File("mine/keep"), "x");
  EXPECT_EQ(League({"init", tmp.File("mine"), "--gen", "maze:size=9x9,sealed"}).status, 2);
  EXPECT_EQ(CountFiles(tmp.File("mine")), 1);

  const arenatest::TRunOutput seeds = League({"init", tmp.File("b"), "--gen", "maze:seeds=1-5"});
  EXPECT_EQ(seeds.status, 2);
  EXPECT_NE(seeds.err.find("give the seeds with --seed and --count"), std::string::npos)
      << seeds.err;
  EXPECT_FALSE(fs::exists(tmp.File("b")));

  // A folder whose labyrinth walls its start in.
  fs::create_directories(tmp.File("labs"));
  testsupport::WriteFile(tmp.File("labs/walled.lab"),
                         "7 5 3\nZZZZZZZ\nZ>#...Z\nZ##...x\nZ.....Z\nZZZZZZZ\n");
  const arenatest::TRunOutput walled =
      League({"init", tmp.File("c"), "--labyrinths", tmp.File("labs")});
  EXPECT_EQ(walled.status, 2);
  EXPECT_NE(walled.err.find("walled.lab: start 0 at (1, 1) reaches no exit"), std::string::npos)
      << walled.err;
  EXPECT_FALSE(fs::exists(tmp.File("c")));

  const arenatest::TRunOutput none = League({"init", tmp.File("d")});
  EXPECT_EQ(none.status, 2);
  EXPECT_NE(none.err.find("either --gen RECIPE... or --labyrinths FOLDER"), std::string::npos);

  // Practice seeds among the season's: each practice labyrinth is one of the season's, left out,
  // and none would be left to qualify on.
  const arenatest::TRunOutput overlap =
      League({"init", tmp.File("e"), "--gen", Recipes[0], "--count", "5", "--seed", "10",
              "--practice-seed", "12"});
  EXPECT_EQ(overlap.status, 2);
  EXPECT_NE(overlap.err.find("none is left to qualify on"), std::string::npos) << overlap.err;
  EXPECT_FALSE(fs::exists(tmp.File("e/league.db")));
}

TEST(LeagueCommandLine, ABadCommandLineSaysWhatIsWrongWithStatusTwo) {
  TTempDir tmp;
  InitLeague(tmp, 1);
  const std::string dir = tmp.File("lg");
  const struct {
    std::vector<std::string> args;
    std::string says;
  } cases[] = {
      {{}, "a command is needed"},
      {{"play", dir}, "unknown command \"play\""},
      {{"serve", dir, "--unboxed", "--listen", "127.0.0.1:70000"}, "--listen needs ADDRESS:PORT"},
      {{"serve", dir, "--unboxed", "--listen", "nocolon"}, "--listen needs ADDRESS:PORT"},
      {{"serve", dir, "--unboxed", "--workers", "-1"}, "--workers needs a whole number"},
      {{"serve", dir, "--unboxed", "--box-ro", dir}, "--unboxed plays without them"},
      {{"init", tmp.File("x"), "--gen", "maze", "--count", "0"},
       "--count needs a whole number from 1"},
      {{"init", tmp.File("x"), "--gen", "maze", "--count", "3\x1b[2J"},
       "--count needs a whole number from 1 to 100000, not \"3\\x1b[2J\""},
      {{"submit", dir, "nobody"}, "submit needs a folder, an entrant and a file"},
      {{"standings", dir, "--csv"}, "unknown option \"--csv\""},
  };
  for (const auto& c : cases) {
    const arenatest::TRunOutput r = League(c.args);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
  const arenatest::TRunOutput help = League({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("Exit status:"), std::string::npos);
}

TEST(LeagueEntrants, TheTokenIsPrintedOnceAloneOnTheLastLine) {
  TTempDir tmp;
  InitLeague(tmp, 1);
  const arenatest::TRunOutput added = League({"entrant", "add", tmp.File("lg"), "alice"});
  ASSERT_EQ(added.status, 0) << added.err;
  const std::string token = TokenOf(added);
  EXPECT_EQ(token.compare(0, 4, "tvk_"), 0) << added.out;
  // The database keeps no copy of it.
  EXPECT_EQ(testsupport::ReadFile(tmp.File("lg/league.db")).find(token.substr(17)),
            std::string::npos);

  const arenatest::TRunOutput again = League({"entrant", "add", tmp.File("lg"), "alice"});
  EXPECT_EQ(again.status, 4);
  EXPECT_NE(again.err.find("is there already"), std::string::npos);
  const arenatest::TRunOutput bad = League({"entrant", "add", tmp.File("lg"), "../x"});
  EXPECT_EQ(bad.status, 4);
  EXPECT_NE(bad.err.find("must be 1 to 40"), std::string::npos);
}

TEST(LeagueApi, RefusesBadTokensAndBadUploadsWithAReasonStoringNothing) {
  TTempDir tmp;
  InitLeague(tmp, 1, {"--first-move-ms", "5000"});
  const std::string token = TokenOf(League({"entrant", "add", tmp.File("lg"), "alice"}));
  TServe serve(tmp.File("lg"), 2);
  const int port = serve.Port();
  const std::string run = "#!/bin/sh\nexec " TAVRIK_CLIENT_EXE " \"$@\"\n";
  const std::string good = leaguetest::TarGz({{"run", run, '0', 0755}});
  const struct {
    const char* name;
    std::string token, file, body;
    int status;
    std::string reason;
  } cases[] = {
      {"missing token", "", "r.tar.gz", good, 401, "Authorization header"},
      {"wrong token", token.substr(0, token.size() - 1) + "x", "r.tar.gz", good, 401,
       "not an entrant's token"},
      {"a token of no form", "letmein", "r.tar.gz", good, 401, "not an entrant's token"},
      {"60 MB", token, "big.tar.gz", std::string(60u << 20, 'x'), 413, "larger than 16 MiB"},
      {"a link", token, "r.tar.gz",
       leaguetest::TarGz({{"run", run, '0', 0755}, {"l", "", '2', 0777, "/"}}), 422,
       "holds a link"},
      {"a path outside", token, "r.tar.gz",
       leaguetest::TarGz({{"run", run, '0', 0755}, {"../x", "x", '0', 0644}}), 422,
       "only relative paths"},
      {"no run", token, "r.tar.gz", leaguetest::TarGz({{"robot", run, '0', 0755}}), 422,
       "no executable \"run\""},
      {"no file name", token, "", good, 422, "file name"},
      // The reason quotes the name as every message quotes outside text: its byte 0xE8 as \xE8,
      // in a 422 rather than a JSON writer's failure.
      {"a file name not in UTF-8", token, "r%E8.tar.gz", good, 422,
       "the file name \"r\\xe8.tar.gz\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const leaguetest::THttp h = Post(port, "/api/submit?file=" + c.file, c.body, c.token);
    EXPECT_EQ(h.status, c.status) << h.body;
    EXPECT_NE(JsonOf(h).value("error", "").find(c.reason), std::string::npos) << h.body;
  }
  // Nothing of them was stored or run.
  EXPECT_EQ(CountFiles(tmp.File("lg/versions")), 0);
  EXPECT_EQ(CountFiles(tmp.File("lg/uploads")), 0);
  EXPECT_EQ(Get(port, "/api/submissions/1").status, 404);

  // A run that never connects, and one that breaks the protocol with a byte that is no UTF-8,
  // are taken, then refused at their qualifying games with the reason (the game's own words,
  // which are Windows-1250, as UTF-8), their files gone.
  // One that cannot start says why in its own output: its last lines (bounded, quoted) come
  // with the reason.
  const struct {
    const char* name;
    std::string run;
    std::vector<std::string> reason;
  } refused[] = {
      {"mute", "#!/bin/sh\nsleep 30\n", {"did not connect"}},
      {"babbler",
       "#!/bin/bash\nexec 3<>/dev/tcp/$1/$2\nread -r greeting <&3\nprintf 'hallo \\xff\\n' >&3\n"
       "read -r answer <&3\n",
       {"Pri\xC4\x8D"
        "akoval bi AVE, ne pa \"hallo "}},
      {"typo",
       "#!/usr/bin/python3\nimport sys\ndef play(:\n  pass\n",
       {"ended before it connected", "; the last lines it printed: ", "\"    def play(:\" ",
        "\"SyntaxError: "}},
      {"shouter",
       "#!/bin/sh\nfor i in $(seq 1 50); do echo \"line $i\"; done\nprintf '\\033[2J%01000d\\n' 7 >&2\n",
       {"\"line 46\" \"line 47\" \"line 48\" \"line 49\" \"line 50\" \"\\x1b[2J000", "...\""}},
  };
  for (const auto& r : refused) {
    SCOPED_TRACE(r.name);
    const leaguetest::THttp sent = Post(port, "/api/submit?file=" + std::string(r.name) + ".tar.gz",
                                        leaguetest::TarGz({{"run", r.run, '0', 0755}}), token);
    ASSERT_EQ(sent.status, 202) << sent.body;
    const int64_t id = JsonOf(sent)["id"];
    nlohmann::json state;
    ASSERT_TRUE(WaitFor(
        [&] {
          const leaguetest::THttp h = Get(port, "/api/submissions/" + std::to_string(id));
          state = h.status == 200 ? JsonOf(h) : nlohmann::json{{"answer", h.status}};
          return state["state"] == "refused";
        },
        60))
        << state.dump();
    const std::string reason = state["reason"];
    for (const std::string& part : r.reason)
      EXPECT_NE(reason.find(part), std::string::npos) << part << "\n" << state.dump();
    EXPECT_LT(reason.size(), 1500u) << reason;
    EXPECT_FALSE(fs::exists(tmp.File("lg/versions/" + std::to_string(id))));
  }
  // The entrant's page shows the same words.
  EXPECT_NE(Get(port, "/entrants/alice").body.find("&quot;SyntaxError: "), std::string::npos);
  EXPECT_EQ(Get(port, "/api/entrants/alice").status, 200);
  EXPECT_EQ(JsonOf(Get(port, "/api/standings")).size(), 0u);
}

// An arena run of the same robots on the same recipes, seeds and starts: the score, its interval
// and the games of each robot as its summary.csv gives them.
struct TArenaScore {
  double score = 0, low = 0, high = 0;
  int games = 0;
};

std::map<std::string, TArenaScore> ArenaScores(const TTempDir& tmp,
                                               const std::vector<std::string>& robots, int count) {
  // In their boxes where the league's robots play in theirs (TServe).
  std::vector<std::string> args = {"run",
                                   "--starts",
                                   "1",
                                   "--seed",
                                   "7",
                                   "--max-moves",
                                   "400",
                                   "--move-ms",
                                   "2000",
                                   "--first-move-ms",
                                   "10000",
                                   "-j",
                                   "4",
                                   "--out",
                                   tmp.File("arena"),
                                   "--box",
                                   testsupport::NoBoxReason().empty() ? "on" : "off"};
  for (const std::string& r : robots) args.insert(args.end(), {"--robot", r});
  for (const std::string& recipe : Recipes)
    args.insert(args.end(), {"--gen", recipe + ",seeds=7-" + std::to_string(6 + count)});
  const arenatest::TRunOutput out = arenatest::Arena(args);
  EXPECT_EQ(out.status, 0) << out.err;
  std::istringstream csv(testsupport::ReadFile(tmp.File("arena/summary.csv")));
  std::string line;
  std::getline(csv, line);
  const auto fields = [](const std::string& l) {
    std::vector<std::string> f;
    std::istringstream in(l);
    for (std::string x; std::getline(in, x, ',');) f.push_back(x);
    return f;
  };
  const std::vector<std::string> header = fields(line);
  const auto col = [&](const char* name) {
    return size_t(std::find(header.begin(), header.end(), name) - header.begin());
  };
  std::map<std::string, TArenaScore> scores;
  while (std::getline(csv, line)) {
    const std::vector<std::string> f = fields(line);
    scores[f[col("robot")]] = {std::stod(f[col("score")]), std::stod(f[col("score_low")]),
                               std::stod(f[col("score_high")]), std::stoi(f[col("games")])};
  }
  return scores;
}

TEST(LeagueSeason, KilledFiveTimesItLosesAndDoublesNothingAndScoresAsTheArena) {
  TTempDir tmp;
  const int count = 6;
  InitLeague(tmp, count);
  const std::string dir = tmp.File("lg");
  // Three entrants: the built-in robot over TCP, the Python example, a robot that only turns.
  testsupport::WriteFile(tmp.File("wall.tar.gz"),
                         leaguetest::PythonRobot(TAVRIK_SOURCE_DIR "/examples/wall_follower.py"));
  testsupport::WriteFile(tmp.File("turner.tar.gz"),
                         leaguetest::PythonRobot(TAVRIK_ROBOTS_DIR "/misbehave.py", "play"));
  const std::map<std::string, std::string> entrants = {{"client", leaguetest::ClientProgram()},
                                                       {"wall", tmp.File("wall.tar.gz")},
                                                       {"turner", tmp.File("turner.tar.gz")}};
  for (const auto& [name, program] : entrants) {
    ASSERT_EQ(League({"entrant", "add", dir, name}).status, 0);
    const arenatest::TRunOutput s = League({"submit", dir, name, program});
    ASSERT_EQ(s.status, 0) << s.err;
  }
  const int seasonGames = 2 * count * 2;
  // The games recorded so far, read from the database as a reader beside the service reads it.
  const auto recorded = [&] {
    const std::unique_ptr<league::TDb> db = league::OpenLeagueDb(dir);
    league::TStatement st(*db, "SELECT COUNT(*) FROM games");
    return st.Step() ? int(st.Int(0)) : 0;
  };
  // Killed at moments spread over the season, then started again.
  for (int kill = 1; kill <= 5; ++kill) {
    TServe serve(dir, 2);
    WaitFor([&] { return recorded() >= kill * 3 * seasonGames / 6; }, 60);
    serve.Kill();
  }
  {
    TServe serve(dir, 4);
    ASSERT_TRUE(WaitFor(
        [&] {
          const nlohmann::json rows = JsonOf(Get(serve.Port(), "/api/standings"));
          if (rows.size() != 3) return false;
          for (const auto& r : rows)
            if (r["state"] != "ranked") return false;
          return true;
        },
        240));
  }
  // A score that a kill left behind its games (here: gone) is brought up to date by the next
  // start.
  {
    const std::unique_ptr<league::TDb> db = league::OpenLeagueDb(dir);
    db->Exec("DELETE FROM scores WHERE submission = 1");
  }
  {
    TServe serve(dir, 1);
    ASSERT_TRUE(
        WaitFor([&] { return JsonOf(Get(serve.Port(), "/api/standings")).size() == 3; }, 60));
  }
  const nlohmann::json rows = nlohmann::json::parse(League({"standings", dir, "--json"}).out);
  // The arena plays the versions' own files, as the league keeps them.
  std::vector<std::string> robots;
  {
    const std::unique_ptr<league::TDb> db = league::OpenLeagueDb(dir);
    league::TStatement st(*db,
                          "SELECT e.name, s.program FROM submissions s "
                          "JOIN entrants e ON e.id = s.entrant");
    while (st.Step())
      robots.push_back(st.Text(0) + "=" + dir + "/" + st.Text(1) + " {host} {port}");
  }
  const std::map<std::string, TArenaScore> arena = ArenaScores(tmp, robots, count);
  for (const auto& r : rows) {
    const std::string name = r["entrant"];
    SCOPED_TRACE(name);
    EXPECT_EQ(r["games"].get<int>(), seasonGames);
    ASSERT_TRUE(arena.count(name));
    // The arena's summary gives six decimals.
    const TArenaScore& a = arena.at(name);
    EXPECT_EQ(a.games, seasonGames);
    EXPECT_NEAR(r["score"].get<double>(), a.score, 5e-7 * a.score);
    EXPECT_NEAR(r["ci_low"].get<double>(), a.low, 5e-7 * a.low);
    EXPECT_NEAR(r["ci_high"].get<double>(), a.high, 5e-7 * a.high);
  }
  // Every game once: as many logs as rows, no temporary file left by a game that was recorded.
  const arenatest::TRunOutput exported = League({"export", dir});
  ASSERT_EQ(exported.status, 0) << exported.err;
  const std::string csv = testsupport::ReadFile(dir + "/export/games.csv");
  EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 1 + 3 * seasonGames);
  int logs = 0, temporary = 0;
  for (const auto& e : fs::recursive_directory_iterator(dir + "/games")) {
    logs += e.path().extension() == ".log";
    temporary += platform::IsTemporaryName(e.path().filename().string());
  }
  EXPECT_EQ(logs, 3 * seasonGames);
  EXPECT_EQ(temporary, 0);
}

TEST(LeagueGames, EveryCounterIsStoredInItsOwnColumnAndReadBack) {
  TTempDir tmp;
  InitLeague(tmp, 1);
  const std::string dir = tmp.File("lg");
  ASSERT_EQ(League({"entrant", "add", dir, "client"}).status, 0);
  ASSERT_EQ(League({"submit", dir, "client", leaguetest::ClientProgram()}).status, 0);
  const std::unique_ptr<league::TDb> db = league::OpenLeagueDb(dir);
  // The games table holds the columns that the schema names, which the counters' names give.
  std::vector<std::string> columns;
  {
    league::TStatement st(*db, "SELECT name FROM pragma_table_info('games') ORDER BY cid");
    while (st.Step()) columns.push_back(st.Text(0));
  }
  const std::vector<std::string> counters(columns.begin() + 8, columns.begin() + 8 + CounterCount);
  EXPECT_EQ(counters,
            (std::vector<std::string>{"steps_wo_burden", "steps_with_burden", "turns_wo_burden",
                                      "turns_with_burden", "uturns_wo_burden", "uturns_with_burden",
                                      "pickups", "pickup_attempts", "drops"}));
  for (int k = 0; k < CounterCount; ++k)
    EXPECT_EQ(league::CounterColumn(Counters[k]), counters[size_t(k)]);
  // A game whose counters all differ comes back with each in its place.
  arena::TGameResult r;
  r.cause = TEnding::won;
  for (int k = 0; k < CounterCount; ++k) r.stats.*Counters[k].field = 10 + k;
  r.moves = 9 * 14;
  int64_t start = 0;
  {
    league::TStatement st(*db, "SELECT id FROM starts ORDER BY id LIMIT 1");
    ASSERT_TRUE(st.Step());
    start = st.Int(0);
  }
  ASSERT_TRUE(league::RecordGame(*db, 1, start, 20, 400, r, "games/1/1.log", true));
  EXPECT_FALSE(league::RecordGame(*db, 1, start, 20, 400, r, "games/1/1.log", true));
  const std::vector<league::TGameRow> games = league::Games(*db, 1, 0, 10);
  ASSERT_EQ(games.size(), 1u);
  for (int k = 0; k < CounterCount; ++k) EXPECT_EQ(games[0].counters[k], 10 + k) << k;
  EXPECT_EQ(games[0].cost, r.stats.TotalCost());
  EXPECT_EQ(games[0].log, "games/1/1.log");
  EXPECT_EQ(games[0].startId, start);
}

// No page or answer shows a season labyrinth's seed, which with its recipe would make the whole
// season again: a game names its labyrinth by kind, size and options alone.  The organiser's
// export keeps the whole recipe.
TEST(LeagueSeason, NoPublicRouteShowsTheSeasonsSeeds) {
  TTempDir tmp;
  InitLeague(tmp, 1);
  const std::string dir = tmp.File("lg");
  ASSERT_EQ(League({"entrant", "add", dir, "client"}).status, 0);
  for (int v = 0; v < 2; ++v)
    ASSERT_EQ(League({"submit", dir, "client", leaguetest::ClientProgram()}).status, 0);
  TServe serve(dir, 2);
  const int port = serve.Port();
  ASSERT_TRUE(WaitFor(
      [&] {
        // Both, so that each game of the second has its comparison with the first.
        for (const char* id : {"1", "2"})
          if (JsonOf(Get(port, std::string("/api/versions/") + id)).value("state", "") != "ranked")
            return false;
        return true;
      },
      120));
  // The submission that became version 2 (the two qualify at once, in either order).
  int64_t second = 0;
  const nlohmann::json entrant = JsonOf(Get(port, "/api/entrants/client"));
  for (const auto& v : entrant["submissions"])
    if (v["version"] == 2) second = v["id"];
  ASSERT_NE(second, 0);
  const nlohmann::json games = JsonOf(Get(port, "/api/games?version=" + std::to_string(second)));
  ASSERT_FALSE(games.empty());
  for (const auto& g : games) {
    const std::string name = g["labyrinth"];
    EXPECT_TRUE(name.rfind(Recipes[0] + ",", 0) == 0 || name.rfind(Recipes[1] + ",", 0) == 0)
        << name;
  }
  const std::string game = std::to_string(games[0]["id"].get<int64_t>());
  const std::vector<std::string> routes = {"/",
                                           "/api/standings",
                                           "/entrants/client",
                                           "/api/entrants/client",
                                           "/api/entrants",
                                           "/versions/1",
                                           "/versions/2",
                                           "/api/versions/2",
                                           "/api/games",
                                           "/api/games/" + game,
                                           "/games/" + game,
                                           "/games/" + game + "/log",
                                           "/games/" + game + "/compare",
                                           "/api/submissions/2"};
  for (const std::string& route : routes) {
    SCOPED_TRACE(route);
    const leaguetest::THttp h = Get(port, route);
    EXPECT_EQ(h.status, 200);
    EXPECT_EQ(h.body.find("seed"), std::string::npos) << h.body.substr(0, 2000);
  }
  ASSERT_EQ(League({"export", dir}).status, 0);
  EXPECT_NE(testsupport::ReadFile(dir + "/export/games.jsonl").find(Recipes[0] + ",seed=7,"),
            std::string::npos);
}

// The CSV of the export gives every number as games.jsonl does: the shortest text that reads back
// as the same double.
TEST(LeagueExport, TheCsvKeepsEveryNumberToTheLastBit) {
  league::TGameRow g;
  g.labyrinth = "maze:size=9x9";
  g.kind = "maze";
  g.cause = "won";
  g.ratio = 134.0 / 82.0;
  g.cpuSeconds = 0.0021752000000000004;
  g.wallSeconds = 1.0 / 3.0;
  g.finished = "2027-01-02T19:53:46Z";
  std::vector<std::string> header, fields;
  std::string f;
  for (std::istringstream in(league::GameCsvHeader()); std::getline(in, f, ',');)
    header.push_back(f);
  for (std::istringstream in(league::GameCsvLine(g)); std::getline(in, f, ',');)
    fields.push_back(f);
  ASSERT_EQ(fields.size(), header.size());
  const nlohmann::json j = league::GameJson(g);
  for (const char* name : {"ratio", "cpu_seconds", "wall_seconds"}) {
    SCOPED_TRACE(name);
    const size_t col = size_t(std::find(header.begin(), header.end(), name) - header.begin());
    ASSERT_LT(col, header.size());
    EXPECT_EQ(std::stod(fields[col]), j[name].get<double>());
    EXPECT_EQ(fields[col], j[name].dump());
  }
}

TEST(LeagueApi, TwentySubmissionsAtOnceAllLand) {
  TTempDir tmp;
  InitLeague(tmp, 1, {"--max-moves", "100"});
  const std::string dir = tmp.File("lg");
  std::vector<std::string> tokens;
  for (int k = 0; k < 20; ++k)
    tokens.push_back(TokenOf(League({"entrant", "add", dir, "e" + std::to_string(k)})));
  TServe serve(dir, 8);
  const std::string client = leaguetest::ClientBytes();
  std::vector<leaguetest::THttp> answers(20);
  std::vector<std::thread> threads;
  for (int k = 0; k < 20; ++k)
    threads.emplace_back([&, k] {
      answers[size_t(k)] =
          Post(serve.Port(), "/api/submit?file=tavrik-client", client, tokens[size_t(k)]);
    });
  for (std::thread& t : threads) t.join();
  for (const leaguetest::THttp& a : answers) EXPECT_EQ(a.status, 202) << a.body;
  nlohmann::json rows;
  EXPECT_TRUE(WaitFor(
      [&] {
        rows = JsonOf(Get(serve.Port(), "/api/standings"));
        size_t ranked = 0;
        for (const auto& r : rows) ranked += r["state"] == "ranked";
        return ranked == 20;
      },
      240))
      << rows.dump() << "\n"
      << [&] {
           // Where each submission stands, for a test that failed.
           std::string states;
           for (int id = 1; id <= 20; ++id)
             states += Get(serve.Port(), "/api/submissions/" + std::to_string(id)).body + "\n";
           return states;
         }();
}

}  // namespace

namespace slurmtest {

// A stand-in for Slurm on the path: sbatch runs every task of the array at once, one after
// another, and notes its call; squeue knows no job, as after the array has ended.
void FakeSlurm(const TTempDir& tmp) {
  fs::create_directories(tmp.File("bin"));
  WriteScript(
      tmp, "bin/sbatch",
      "#!/bin/bash\necho \"$@\" >> " + tmp.File("sbatch.calls") +
          "\nfor a in \"$@\"; do case $a in --array=0-*) n=$((${a#--array=0-} + 1));; esac; "
          "done\nscript=${!#}\nfor ((i = 0; i < n; i++)); do SLURM_ARRAY_TASK_ID=$i "
          "SLURM_ARRAY_TASK_COUNT=$n bash \"$script\" > /dev/null 2>&1; done\necho 4242\n");
  WriteScript(tmp, "bin/squeue", "#!/bin/sh\nexit 0\n");
  ::setenv("PATH", (tmp.File("bin") + ":" + std::getenv("PATH")).c_str(), 1);
}

}  // namespace slurmtest

TEST(LeagueSlurm, AFinishedArrayIsImportedOnceAndRanksTheVersion) {
  TTempDir tmp;
  InitLeague(tmp, 2);
  const std::string dir = tmp.File("lg");
  ASSERT_EQ(League({"entrant", "add", dir, "client"}).status, 0);
  ASSERT_EQ(League({"submit", dir, "client", leaguetest::ClientProgram()}).status, 0);
  {
    // Qualified already: the array plays the season.
    const std::unique_ptr<league::TDb> db = league::OpenLeagueDb(dir);
    db->Exec("UPDATE submissions SET state = 'playing', version = 1");
  }
  const std::string path = std::getenv("PATH");
  slurmtest::FakeSlurm(tmp);
  league::TSlurmOptions options;
  options.arena = TAVRIK_ARENA_EXE;
  options.shards = 2;
  options.boxing.on = testsupport::NoBoxReason().empty();
  league::TSlurmDispatcher slurm(dir, options);
  slurm.Round();  // submits the array, whose tasks the stand-in runs
  EXPECT_EQ(slurm.Imported(), 0);
  slurm.Round();  // the job has left the queue: its games come in
  const int seasonGames = 2 * 2 * 2;
  EXPECT_EQ(slurm.Imported(), seasonGames);
  slurm.Round();  // nothing is missing: nothing is sent again
  // An array imported again (a kill before it was marked) records nothing twice.
  for (const auto& e : fs::directory_iterator(dir + "/slurm")) fs::remove(e.path() / "imported");
  slurm.Round();
  ::setenv("PATH", path.c_str(), 1);
  EXPECT_EQ(slurm.Imported(), seasonGames);
  const std::string calls = testsupport::ReadFile(tmp.File("sbatch.calls"));
  EXPECT_EQ(std::count(calls.begin(), calls.end(), '\n'), 1) << calls;
  const nlohmann::json rows = nlohmann::json::parse(League({"standings", dir, "--json"}).out);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["state"], "ranked");
  EXPECT_EQ(rows[0]["games"], seasonGames);
  // Every game has its log beside the league's others.
  ASSERT_EQ(League({"export", dir}).status, 0);
  std::istringstream jsonl(testsupport::ReadFile(dir + "/export/games.jsonl"));
  int n = 0;
  for (std::string line; std::getline(jsonl, line); ++n) {
    const nlohmann::json g = nlohmann::json::parse(line);
    EXPECT_TRUE(fs::exists(dir + "/" + g["log"].get<std::string>())) << line;
  }
  EXPECT_EQ(n, seasonGames);
}
