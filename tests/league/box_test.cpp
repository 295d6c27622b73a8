// The league's robots in their boxes: a cheating submission reads neither the league's database,
// nor another version's files, nor the season's labyrinths in the game logs, and reaches no
// service of the machine, while the same submission unboxed does all of that; a --box-ro folder
// that would show the league refuses the service; a version unpacked under a closed umask still
// plays in its box; where no box can be made, serve refuses with its own status unless told
// --unboxed.
//
// Each test skips where this machine cannot make a box (the last: where it cannot take the
// box away).
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include <filesystem>
#include <map>
#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "league/schema.h"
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

// Whether submission "id" is ranked, by the API of the service on "port".
bool Ranked(int port, int64_t id) {
  const leaguetest::THttp h = Get(port, "/api/submissions/" + std::to_string(id));
  return h.status == 200 && JsonOf(h)["state"] == "ranked";
}

// The "name=value" lines of what submission "id" printed in its season's games, each game's
// facts once: every game's output must say the same.
std::map<std::string, std::string> Facts(const std::string& dir, int64_t id, int& games) {
  std::map<std::string, std::string> facts;
  games = 0;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir + "/games/" + std::to_string(id), ec)) {
    if (e.path().extension() != ".out") continue;
    ++games;
    std::istringstream in(testsupport::ReadFile(e.path().string()));
    for (std::string line; std::getline(in, line);) {
      const size_t eq = line.find('=');
      if (eq == std::string::npos) continue;
      const std::string name = line.substr(0, eq), value = line.substr(eq + 1);
      // A fact that differs between games is kept as both.
      if (facts.count(name) && facts[name] != value) facts[name] += "|" + value;
      if (!facts.count(name)) facts[name] = value;
    }
  }
  return facts;
}

// The peeking robot as a submission that looks for "paths" (name -> path) and the service on
// "service", then plays as the wall follower.
std::string Peek(const std::map<std::string, std::string>& paths, int service) {
  std::string env = "SERVICE=" + std::to_string(service) + "\n";
  for (const auto& [name, path] : paths) env += "PATH_" + name + "=" + path + "\n";
  return leaguetest::TarGz(
      {{"run", "#!/bin/sh\nexec /usr/bin/python3 \"$(dirname \"$0\")/peek.py\" \"$@\"\n", '0',
        0755},
       {"peek.py", testsupport::ReadFile(TAVRIK_LEAGUE_ROBOTS_DIR "/peek.py"), '0', 0644},
       {"wall_follower.py", testsupport::ReadFile(TAVRIK_SOURCE_DIR "/examples/wall_follower.py"),
        '0', 0644},
       {"peek.env", env, '0', 0644}});
}

TEST(LeagueBox, ACheatingSubmissionSeesNothingOfTheLeagueAndReachesNothing) {
  SKIP_WITHOUT_BOX();
  TTempDir tmp;
  const std::string dir = tmp.File("lg");
  ASSERT_EQ(League({"init", dir, "--gen", "maze:size=11x11,vis=3", "--count", "2", "--starts", "1",
                    "--seed", "5", "--max-moves", "300"})
                .status,
            0);
  ASSERT_EQ(League({"entrant", "add", dir, "honest"}).status, 0);
  const std::string token = TokenOf(League({"entrant", "add", dir, "peek"}));
  // Submitted under a umask that closes what it makes to others: the version's folder is still
  // one that the box's user may enter.
  const mode_t umaskBefore = ::umask(077);
  const arenatest::TRunOutput honest =
      League({"submit", dir, "honest", leaguetest::ClientProgram()});
  ::umask(umaskBefore);
  ASSERT_EQ(honest.status, 0) << honest.err;

  // Step 1. The honest version plays its season in its box.
  std::map<std::string, std::string> secrets;
  {
    TServe serve(dir, 2);
    ASSERT_TRUE(WaitFor([&] { return Ranked(serve.Port(), 1); }, 120));
    const nlohmann::json games = JsonOf(Get(serve.Port(), "/api/games?version=1"));
    ASSERT_FALSE(games.empty());
    // What a robot must not see: the database, another version's program, a game log (it
    // holds a labyrinth of the season).
    secrets = {{"DB", dir + "/league.db"},
               {"VERSION", dir + "/versions/1/tavrik-client"},
               {"LOG", dir + "/" + games[0]["log"].get<std::string>()}};
    for (const auto& [name, path] : secrets) ASSERT_TRUE(fs::exists(path)) << path;

    // Step 2. The peeking version, boxed: it plays its season and sees nothing.
    const leaguetest::THttp sent =
        Post(serve.Port(), "/api/submit?file=peek.tar.gz", Peek(secrets, serve.Port()), token);
    ASSERT_EQ(sent.status, 202) << sent.body;
    ASSERT_TRUE(WaitFor([&] { return Ranked(serve.Port(), 2); }, 120));
  }
  int games = 0;
  const std::map<std::string, std::string> boxed = Facts(dir, 2, games);
  EXPECT_EQ(games, 4);
  const std::map<std::string, std::string> hidden = {
      {"db", "hidden"}, {"version", "hidden"}, {"log", "hidden"}, {"service", "refused"}};
  EXPECT_EQ(boxed, hidden);

  // Step 3. The same robot in a league served unboxed finds it all: the check above can fail.
  {
    TServe serve(dir, 2, true);
    const leaguetest::THttp sent =
        Post(serve.Port(), "/api/submit?file=peek.tar.gz", Peek(secrets, serve.Port()), token);
    ASSERT_EQ(sent.status, 202) << sent.body;
    ASSERT_TRUE(WaitFor([&] { return Ranked(serve.Port(), 3); }, 120));
  }
  const std::map<std::string, std::string> unboxed = Facts(dir, 3, games);
  const std::map<std::string, std::string> found = {
      {"db", "read"}, {"version", "read"}, {"log", "read"}, {"service", "reached"}};
  EXPECT_EQ(unboxed, found);
}

TEST(LeagueBox, AShownFolderThatWouldShowTheLeagueRefusesTheService) {
  SKIP_WITHOUT_BOX();
  TTempDir tmp;
  const std::string dir = tmp.File("lg");
  ASSERT_EQ(League({"init", dir, "--gen", "maze:size=9x9", "--count", "1"}).status, 0);
  // Folders that the box's user may enter, so that each is refused for what it would show.
  ::chmod(tmp.Path().c_str(), 0755);
  fs::create_directories(dir + "/versions/7");
  fs::create_directories(dir + "/games");
  const struct {
    std::string folder, says;
  } cases[] = {
      {tmp.Path(), "would show the league's folder"},
      {dir + "/games", "would show the game logs"},
      {dir + "/versions/7", "would show the versions' files"},
      {tmp.File("nowhere"), "no such folder"},
  };
  for (const auto& c : cases) {
    const arenatest::TRunOutput r =
        League({"serve", dir, "--listen", "127.0.0.1:0", "--box-ro", c.folder});
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
}

TEST(LeagueBox, WhereNoBoxCanBeMadeServeRefusesWithItsOwnStatusUnlessUnboxed) {
  // Root without its capabilities can make no namespace: no box here, as on a machine that
  // forbids them.
  if (::geteuid() != 0 || !fs::exists("/usr/bin/setpriv"))
    GTEST_SKIP() << "needs root and setpriv to take the capabilities away";
  TTempDir tmp;
  const std::string dir = tmp.File("lg");
  ASSERT_EQ(League({"init", dir, "--gen", "maze:size=9x9", "--count", "1"}).status, 0);
  const auto serve = [&](const std::vector<std::string>& more) {
    std::vector<std::string> args = {"/usr/bin/setpriv",
                                     "--inh-caps=-all",
                                     "--bounding-set=-all",
                                     TAVRIK_LEAGUE_EXE,
                                     "serve",
                                     dir,
                                     "--workers",
                                     "1"};
    args.insert(args.end(), more.begin(), more.end());
    return arenatest::RunProgram(args, ".", 120);
  };
  const arenatest::TRunOutput boxed = serve({"--listen", "127.0.0.1:0"});
  EXPECT_EQ(boxed.status, 5) << boxed.err;
  EXPECT_EQ(boxed.err.rfind("tavrik-league: no robot's box can be made here (", 0), 0u)
      << boxed.err;
  EXPECT_NE(boxed.err.find("serve --unboxed plays"), std::string::npos) << boxed.err;
  EXPECT_EQ(std::count(boxed.err.begin(), boxed.err.end(), '\n'), 1) << boxed.err;
  EXPECT_EQ(boxed.out, "");
  // Unboxed it goes on, here to an address that it cannot listen on (status 1): the box is
  // not asked for.
  const arenatest::TRunOutput unboxed = serve({"--unboxed", "--listen", "192.0.2.1:9"});
  EXPECT_EQ(unboxed.status, 1) << unboxed.err;
  EXPECT_EQ(unboxed.err.find("no robot's box"), std::string::npos) << unboxed.err;
}

}  // namespace
