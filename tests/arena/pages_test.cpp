// The pages beside each game's log: a replay page for every game the report lists, and the
// page of what a robot printed, which shows it as text and reads only the robot's own file.
#include "arena/pages.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "replay/page.h"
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

// A robot that writes as much as its cap allows makes no bigger a replay page than the page's own
// bounds: it holds the first notes and says from which move the rest are left out, and links
// the page of the robot's output instead of holding it.
TEST(Pages, ARobotThatWritesMuchMakesABoundedReplayPage) {
  TTempDir tmp;
  ASSERT_EQ(mkdir(tmp.File("logs").c_str(), 0777), 0);
  const std::string log =
      "5 3 1\nZZZZZ\nZ>..x\nZZZZZ\nPlayerName r\nMove Forward\nMove Forward\nMove Forward\n"
      "Won Cestitamo, prisel si do izhoda.\n";
  WriteFile(tmp.File("logs/quiet.log"), log);
  WriteFile(tmp.File("logs/chatty.log"), log);
  std::string notes, out;
  // Notes of move 0, then of move 1, past what the page holds, and of move 2.
  while (notes.size() < (1u << 20))
    notes += std::to_string(notes.size() < 200000   ? 0
                            : notes.size() < 400000 ? 1
                                                    : 2) +
             " " + std::string(1000, 'n') + "\n";
  while (out.size() < (1u << 20)) out += std::string(999, 'o') + "\n";
  WriteFile(tmp.File("logs/chatty.notes"), notes);
  WriteFile(tmp.File("logs/chatty.out"), out);
  for (const char* name : {"quiet", "chatty"}) arena::WriteGamePages(tmp.Path(), GameWithLog(name));

  const std::string quiet = ReadFile(tmp.File("logs/quiet.html")),
                    chatty = ReadFile(tmp.File("logs/chatty.html"));
  ASSERT_FALSE(quiet.empty());
  EXPECT_LE(chatty.size(), quiet.size() + replay::MaxPageNotesBytes + 1024);
  EXPECT_GT(chatty.size(), quiet.size() + replay::MaxPageNotesBytes - 2048);
  EXPECT_NE(chatty.find("\"notesCut\":{\"from\":1,"), std::string::npos);
  EXPECT_NE(chatty.find("\"outputPage\":\"chatty.out.html\""), std::string::npos);
  EXPECT_EQ(chatty.find("oooooooooo"), std::string::npos) << "the output is linked, not held";
  EXPECT_NE(ReadFile(tmp.File("logs/chatty.out.html")).find("oooooooooo"), std::string::npos);
}

// A run's folder may come from elsewhere, or be one that others may write: a game's log is read
// only as a regular file under its own name (a FIFO there once hung the report for ever), and a
// page that stands there as a link is written anew, never kept and linked.
TEST(Pages, OnlyAGamesOwnLogIsReplayedAndAPlantedPageIsReplaced) {
  TTempDir tmp;
  ASSERT_EQ(mkdir(tmp.File("logs").c_str(), 0777), 0);
  const std::string log =
      "3 3 1\nZxZ\nZ^Z\nZZZ\nPlayerName r\nMove Forward\nWon Cestitamo, prisel si do izhoda.\n";
  WriteFile(tmp.File("elsewhere.log"), log);
  WriteFile(tmp.File("victim"), "secret\n");
  WriteFile(tmp.File("logs/own.log"), log);
  ASSERT_EQ(symlink(tmp.File("victim").c_str(), tmp.File("logs/own.html").c_str()), 0);
  ASSERT_EQ(symlink(tmp.File("elsewhere.log").c_str(), tmp.File("logs/linked.log").c_str()), 0);
  ASSERT_EQ(mkfifo(tmp.File("logs/fifo.log").c_str(), 0600), 0);

  std::atomic<bool> done{false};
  std::thread pages([&] {
    for (const char* name : {"own", "linked", "fifo"})
      arena::WriteGamePages(tmp.Path(), GameWithLog(name));
    done = true;
  });
  for (int i = 0; i < 200 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const bool returned = done;
  if (!returned) ::close(::open(tmp.File("logs/fifo.log").c_str(), O_WRONLY | O_NONBLOCK));
  pages.join();
  EXPECT_TRUE(returned) << "the FIFO planted as a game's log held the pages";

  EXPECT_TRUE(arena::IsGamePage(tmp.File("logs/own.html")));
  EXPECT_NE(ReadFile(tmp.File("logs/own.html")).find("<html"), std::string::npos);
  EXPECT_EQ(ReadFile(tmp.File("victim")), "secret\n");
  for (const char* page : {"logs/linked.html", "logs/fifo.html"})
    EXPECT_FALSE(arena::IsGamePage(tmp.File(page))) << page;
  ASSERT_EQ(symlink(tmp.File("victim").c_str(), tmp.File("logs/dangling.html").c_str()), 0);
  EXPECT_FALSE(arena::IsGamePage(tmp.File("logs/dangling.html")));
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
