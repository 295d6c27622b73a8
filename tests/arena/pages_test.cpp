// The pages beside each game's log: a replay page for every game the report lists, and the
// page of what a robot printed, which shows it as text and reads only the robot's own file.
#include "arena/pages.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/arena/support.h"

namespace {

using arenatest::Arena;
using arenatest::ReadFile;
using arenatest::ReadResults;
using arenatest::TTempDir;
using arenatest::WriteFile;

arena::TGameResult GameWithLog(const std::string& name) {
  arena::TGameResult r;
  r.robot = "rob";
  r.labyrinth = "lab.lab";
  r.log = "logs/" + name + ".log";
  return r;
}

TEST(Pages, ARobotsOutputGetsAPageOfTextAndNothingElseIsRead) {
  TTempDir tmp;
  ASSERT_EQ(mkdir(tmp.File("logs").c_str(), 0777), 0);
  WriteFile(tmp.File("secret"), "the secret\n");
  for (const char* name : {"printed", "linked", "silent"})
    WriteFile(tmp.File(std::string("logs/") + name + ".log"), "not a game log\n");
  WriteFile(tmp.File("logs/printed.out"), "<script>document.title='ran'</script>\n");
  ASSERT_EQ(symlink(tmp.File("secret").c_str(), tmp.File("logs/linked.out").c_str()), 0);

  for (const char* name : {"printed", "linked", "silent"})
    arena::WriteGamePages(tmp.Path(), GameWithLog(name));
  const std::string page = ReadFile(tmp.File("logs/printed.out.html"));
  EXPECT_NE(page.find("&lt;script&gt;document.title=&#39;ran&#39;&lt;/script&gt;"),
            std::string::npos);
  EXPECT_EQ(page.find("<script"), std::string::npos);
  EXPECT_EQ(access(tmp.File("logs/linked.out.html").c_str(), F_OK), -1);
  EXPECT_EQ(access(tmp.File("logs/silent.out.html").c_str(), F_OK), -1);
  // A log that does not replay gets no replay page; its game keeps its other pages.
  EXPECT_EQ(access(tmp.File("logs/printed.html").c_str(), F_OK), -1);
  EXPECT_EQ(arena::ReplayPageOf("logs/a-1.log"), "logs/a-1.html");
  EXPECT_EQ(arena::OutputPageOf("logs/a-1.log"), "logs/a-1.out.html");
}

// More games than the report once gave replay pages to (the first 1,000).
TEST(Pages, EveryGameTheReportListsHasItsReplayPage) {
  TTempDir tmp;
  const auto run = Arena({"run", "--builtin", "--gen", "maze:size=7x7,vis=2,seeds=1-210",
                          "--starts", "4", "-j", "4", "--out", "out"},
                         tmp.Path());
  ASSERT_EQ(run.status, 0) << run.err;
  const auto results = ReadResults(tmp.File("out"));
  ASSERT_GT(results.size(), 1000u);
  const std::string report = ReadFile(tmp.File("out/report.html"));
  for (const auto& [key, r] : results) {
    const std::string page = arena::ReplayPageOf(r.log);
    EXPECT_EQ(access(tmp.File("out/" + page).c_str(), F_OK), 0) << page;
    EXPECT_NE(report.find("\"" + page + "\""), std::string::npos) << page;
  }
}

}  // namespace

// A game's comparison partner: the best other robot's game of its labyrinth and start (won
// first, then the cheaper, then by name); the best game's is the second best.
TEST(Pages, EachGameIsComparedWithTheBestOtherGameOfItsLabyrinthAndStart) {
  const auto game = [](const char* robot, const char* lab, int start, bool won, int steps) {
    arena::TGameResult r = GameWithLog(std::string(robot) + "-" + lab);
    r.robot = robot;
    r.labyrinth = lab;
    r.digest = "0000000000000001";
    r.startIndex = start;
    r.cause = won ? TEnding::won : TEnding::moveLimit;
    r.stats.nStepsWoBurden = steps;
    return r;
  };
  const std::vector<arena::TGameResult> games = {
      game("a", "m", 0, true, 12),  game("b", "m", 0, true, 10), game("c", "m", 0, false, 5),
      game("d", "m", 0, true, 10),  game("a", "m", 1, true, 9),  game("b", "n", 0, true, 9),
      game("c", "m", 1, false, 50),
  };
  //                                  a:m:0  b:m:0  c:m:0  d:m:0  a:m:1  b:n:0  c:m:1
  EXPECT_EQ(arena::ComparedGames(games), (std::vector<int>{1, 3, 1, 1, 6, -1, 4}));
}
