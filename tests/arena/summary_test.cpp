#include "arena/summary.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <utility>

#include "arena/progress.h"
#include "arena/report.h"
#include "arena/store.h"
#include "arena/svg.h"
#include "tests/arena/support.h"

namespace arena {
namespace {

TGameResult Game(const std::string& robot, const std::string& lab, TEnding cause, int cost,
                 int fullCost) {
  TGameResult r;
  r.robot = robot;
  r.labyrinth = lab;
  r.digest = "0000000000000001";  // one labyrinth by its digest, under several names
  r.kind = "maze";
  r.w = 10;
  r.h = 8;
  r.cause = cause;
  r.stats.nStepsWoBurden = cost;
  r.fullCost = fullCost;
  r.cpuSeconds = 0.5;
  r.wallSeconds = 1;
  r.log = "logs/" + robot + lab + ".log";
  return r;
}

std::vector<TGameResult> Fixture() {
  return {
      Game("zeta", "a", TEnding::won, 10, 5),         Game("alpha", "a", TEnding::won, 12, 12),
      Game("alpha", "b", TEnding::won, 20, 10),       Game("alpha", "c", TEnding::moveTime, 3, 7),
      Game("alpha", "d", TEnding::won, 30, -1),       Game("alpha", "e", TEnding::crash, 0, 4),
      Game("zeta", "b", TEnding::illegalMove, 2, 10), Game("zeta", "c", TEnding::protocol, 0, 3)};
}

constexpr int Limit = 100;

TEST(Summary, CountsAndAveragesPerRobot) {
  const std::vector<TRobotSummary> rows = Summarize(Fixture(), Limit);
  ASSERT_EQ(rows.size(), 2u);
  const TRobotSummary& a = rows[0];
  EXPECT_EQ(a.robot, "alpha");
  EXPECT_EQ(a.games, 5);
  EXPECT_EQ(a.won, 3);
  EXPECT_DOUBLE_EQ(*a.costMean, (12 + 20 + 30) / 3.0);
  EXPECT_DOUBLE_EQ(*a.costMedian, 20);
  // The game without a full-knowledge cost has no ratio: (12/12 + 20/10) / 2.
  EXPECT_DOUBLE_EQ(*a.ratioMean, 1.5);
  EXPECT_EQ(a.byCause[EndingIndex(TEnding::moveTime)], 1);
  EXPECT_EQ(a.byCause[EndingIndex(TEnding::crash)], 1);
  EXPECT_DOUBLE_EQ(a.cpuSeconds, 2.5);
  const TRobotSummary& z = rows[1];
  EXPECT_EQ(z.won, 1);
  EXPECT_DOUBLE_EQ(*z.costMedian, 10);
  EXPECT_EQ(z.byCause[EndingIndex(TEnding::illegalMove)], 1);
  EXPECT_EQ(z.byCause[EndingIndex(TEnding::protocol)], 1);
}

// The fixture by hand, under a move limit of 100.  alpha: 12/12 = 1, 20/10 = 2, a loss on a
// full cost of 7 at 100/7, a win without a full cost (unscored), a loss on 4 at 100/4 = 25;
// (1 * 2 * 100/7 * 25)^(1/4) = 5.1697.  zeta: 10/5 = 2, losses at 100/10 and 100/3;
// (2 * 10 * 100/3)^(1/3) = 8.7358.  Every game is on one labyrinth (one digest), so each
// interval is the score itself, and the ranks are apart.
TEST(Summary, RobotsAreRankedByTheGeometricMeanOfTheirRatios) {
  std::vector<TGameResult> games = Fixture();
  games.push_back(Game("beta", "a", TEnding::won, 10, 5));  // the same as zeta's first game alone
  const std::vector<TRobotSummary> rows = Summarize(games, Limit);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].robot, "beta");
  EXPECT_EQ(rows[1].robot, "alpha");
  EXPECT_EQ(rows[2].robot, "zeta");
  EXPECT_NEAR(*rows[0].score.score, 2, 1e-12);
  EXPECT_NEAR(*rows[1].score.score, 5.169731539571706, 1e-12);
  EXPECT_NEAR(*rows[2].score.score, 8.735804647362988, 1e-12);
  EXPECT_EQ(rows[1].score.scored, 4);
  EXPECT_EQ(rows[1].score.low, *rows[1].score.score);
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].rank.best, int(i + 1));
    EXPECT_EQ(rows[i].rank.worst, int(i + 1));
  }
  EXPECT_EQ(UnscoredGames(rows), 1);
}

// A small run by hand, reported by tavrik-arena itself: three robots on two labyrinths of two
// starts each under a move limit of 40 (from the run's arena.json), and a third labyrinth whose
// start reaches no exit.  Ratios (a game not won at 40 over its full cost; B's first start costs
// 8 to a robot that knows the board, every other start 10):
//   a: A 20/10 = 2, 10/10 = 1; B lost 40/8 = 5, won 40/10 = 4; C unscored.
//      (2 * 1 * 5 * 4)^(1/4) = 40^(1/4) = 2.514867.
//   b: A 1, 1; B won 8/8 = 1, crashed 40/10 = 4.  4^(1/4) = 1.414214.
//   c: A lost 4, 4; B lost 5, won at 50/10 but never above the loss's 4.  320^(1/4) = 4.229485.
// The bootstrap draws the two labyrinths with all their games: A twice, B twice (a quarter of the
// draws each, beyond the 2.5 % at either end) or both, so each interval runs from A's games'
// geometric mean to B's: a [2^(1/2), 20^(1/2)], b [1, 2], c [16^(1/2), 20^(1/2)].  b's interval
// lies wholly below c's, the others overlap: ranks 1-2, 1-3 and 2-3.
TEST(Summary, ASmallRunIsRankedAsByHand) {
  using arenatest::ReadFile;
  using arenatest::WriteFile;
  arenatest::TTempDir tmp;
  const std::string dir = tmp.File("run");
  std::filesystem::create_directory(dir);
  const struct {
    const char* robot;
    const char* digest;
    int x;
    TEnding cause;
    int cost, fullCost;
  } games[] = {
      {"a", "00000000000000aa", 1, TEnding::won, 20, 10},
      {"a", "00000000000000aa", 2, TEnding::won, 10, 10},
      {"a", "00000000000000bb", 1, TEnding::moveLimit, 40, 8},
      {"a", "00000000000000bb", 2, TEnding::won, 40, 10},
      {"a", "00000000000000cc", 1, TEnding::won, 30, -1},
      {"b", "00000000000000aa", 1, TEnding::won, 10, 10},
      {"b", "00000000000000aa", 2, TEnding::won, 10, 10},
      {"b", "00000000000000bb", 1, TEnding::won, 8, 8},
      {"b", "00000000000000bb", 2, TEnding::crash, 3, 10},
      {"b", "00000000000000cc", 1, TEnding::moveLimit, 40, -1},
      {"c", "00000000000000aa", 1, TEnding::illegalMove, 5, 10},
      {"c", "00000000000000aa", 2, TEnding::moveTime, 7, 10},
      {"c", "00000000000000bb", 1, TEnding::moveLimit, 40, 8},
      {"c", "00000000000000bb", 2, TEnding::won, 50, 10},
      {"c", "00000000000000cc", 1, TEnding::crash, 0, -1},
  };
  std::string records;
  for (const auto& g : games) {
    TGameResult r = Game(g.robot, std::string("lab-") + g.digest, g.cause, g.cost, g.fullCost);
    r.digest = g.digest;
    r.x = g.x;
    r.startIndex = g.x - 1;
    r.log.clear();
    records += ResultToJson(r) + "\n";
  }
  WriteFile(dir + "/results.jsonl", records);
  TRunSettings settings;
  settings.maxMoves = 40;
  settings.plan.games = settings.plan.runGames = int64_t(sizeof games / sizeof *games);
  WriteFile(dir + "/arena.json", settings.ToJson() + "\n");

  const auto report = arenatest::Arena({"report", "run"}, tmp.Path());
  ASSERT_EQ(report.status, 0) << report.err;
  const std::string csv = ReadFile(dir + "/summary.csv");
  // Each row after its first fifteen columns: score, interval, rank range, games scored.
  std::vector<std::string> rows;
  for (size_t at = csv.find('\n') + 1; at < csv.size(); at = csv.find('\n', at) + 1) {
    const std::string line = csv.substr(at, csv.find('\n', at) - at);
    size_t field = 0;
    for (int k = 0; k < 15; ++k) field = line.find(',', field) + 1;
    rows.push_back(line.substr(0, line.find(',')) + " " + line.substr(field));
  }
  EXPECT_EQ(rows, (std::vector<std::string>{"b 1.414214,1.000000,2.000000,1,2,4",
                                            "a 2.514867,1.414214,4.472136,1,3,4",
                                            "c 4.229485,4.000000,4.472136,2,3,4"}))
      << csv;
  EXPECT_NE(report.out.find("3 games without a full-knowledge cost"), std::string::npos)
      << report.out;
}

TEST(Summary, TheTableSaysWhatEachColumnCounts) {
  char* text = nullptr;
  size_t size = 0;
  FILE* out = open_memstream(&text, &size);
  PrintSummaryTable(Summarize(Fixture(), Limit), out);
  std::fclose(out);
  const std::string table(text, size);
  std::free(text);
  EXPECT_EQ(table,
            "                                               won games          games lost to\n"
            "rank robot score  95 % interval games won win% cost mean cost med illegal move-limit "
            "move-time cpu crash protocol cpu s wall s\n"
            "1    alpha 5.170 [5.170, 5.170]     5   3 60.0      20.7     20.0       0          0 "
            "        1   0     1        0  2.50   5.00\n"
            "2    zeta  8.736 [8.736, 8.736]     3   1 33.3      10.0     10.0       1          0 "
            "        0   0     0        1  1.50   3.00\n"
            "score: the geometric mean over all games of cost / full-knowledge cost; a game not "
            "won counts\n"
            "       as move limit / full-knowledge cost.  Lower is better; robots whose 95 % "
            "intervals overlap share ranks.\n"
            "1 game without a full-knowledge cost (no exit reachable) is not scored\n");
}

TEST(Summary, TheMedianOfAnEvenCountIsTheMeanOfTheMiddleTwo) {
  EXPECT_FALSE(Median({}));
  EXPECT_DOUBLE_EQ(*Median({5}), 5);
  EXPECT_DOUBLE_EQ(*Median({4, 1, 3, 2}), 2.5);
}

// The columns of earlier versions first, in their order; rows in rank order.
TEST(Summary, CsvHasAHeaderAndALinePerRobot) {
  std::vector<TGameResult> games = Fixture();
  games.push_back(Game("no,win\"s", "a", TEnding::cpuTime, 1, 1));
  games.push_back(Game("none", "a", TEnding::crash, 0, -1));
  EXPECT_EQ(SummaryCsv(Summarize(games, Limit)),
            "robot,games,won,win_rate,cost_mean,cost_median,ratio_mean,lost_illegal,"
            "lost_move_limit,lost_move_time,lost_cpu,lost_crash,lost_protocol,cpu_s,wall_s,"
            "score,score_low,score_high,rank_best,rank_worst,games_scored\n"
            "alpha,5,3,0.6000,20.667,20.000,1.500000,0,0,1,0,1,0,2.500,5.000,"
            "5.169732,5.169732,5.169732,1,1,4\n"
            "zeta,3,1,0.3333,10.000,10.000,2.000000,1,0,0,0,0,1,1.500,3.000,"
            "8.735805,8.735805,8.735805,2,2,3\n"
            "\"no,win\"\"s\",1,0,0.0000,,,,0,0,0,1,0,0,0.500,1.000,"
            "100.000000,100.000000,100.000000,3,3,1\n"
            "none,1,0,0.0000,,,,0,0,0,0,1,0,0.500,1.000,,,,,,0\n");
}

// What the page holds apart from the table of games, which its script draws from data.
TEST(Report, ThePageRanksTheRobotsAndHoldsThePlotsAndTheGames) {
  TReportInput in;
  in.title = "run <1>";
  in.settings.maxMoves = Limit;
  in.results = Fixture();
  in.results[0].message = "a <b> & \"c\" \xE8";
  in.results[1].message = "</script><script>alert(1)</script>";
  in.summary = Summarize(in.results, Limit);
  in.replayOf = [](const TGameResult& r) { return "replays/" + r.robot + ".html"; };
  const std::string page = ReportHtml(in);
  for (const char* part :
       {"<title>run &lt;1&gt;</title>", "name=\"viewport\"", "id=\"rule\"", "id=\"summary\"",
        "<td class=\"rank nowrap\">1</td><td class=\"t\">alpha</td><td class=\"score\">5.170</td>",
        "<td class=\"interval nowrap\">5.170\xE2\x80\x93"
        "5.170</td>",
        "id=\"plot-ratio\"", "id=\"plot-paired\"", "id=\"paired\"", "id=\"plot-winrate\"",
        "id=\"games\"", "\"logs/zetaa.log\"", "\"replays/zeta.html\"",
        // The page's texts as UTF-8: the game's own 8-bit texts are read as Windows-1250.
        "a \\u003cb\\u003e \\u0026 \\\"c\\\" \xC4\x8D", "maze 10x8"})
    EXPECT_NE(page.find(part), std::string::npos) << part;
  // A message cannot end the data's script element and start one of its own.
  EXPECT_EQ(page.find("</script><script>alert"), std::string::npos);
  // Self-contained: nothing is fetched, and the only scripts are the page's own, inline.
  std::string p = page;
  // The SVG namespace is a name, not a fetch.
  for (size_t at; (at = p.find("xmlns=\"http://www.w3.org/2000/svg\"")) != std::string::npos;)
    p.erase(at, 34);
  for (const char* outside : {"src=", "http://", "https://", "<link", "<iframe"})
    EXPECT_EQ(p.find(outside), std::string::npos) << outside;
  size_t scripts = 0;
  for (size_t at = 0; (at = page.find("<script", at)) != std::string::npos; ++at) ++scripts;
  EXPECT_EQ(scripts, 2u);  // the games' data and the code that shows them
}

// alpha against beta on three starts of one labyrinth: 1 against 2 (beta worse), 2 against 2
// (equal), 3 against a loss at 100/10 (worse).  beta's ratio over alpha's: 2, 1, 3.33, median
// 2; the sign test of 0 better against 2 worse: 2 * (1/2)^2 = 0.5.
TEST(Report, EachRobotIsPairedWithTheBestGameByGame) {
  TReportInput in;
  in.settings.maxMoves = Limit;
  const struct {
    const char* robot;
    int x;
    TEnding cause;
    int cost;
  } games[] = {{"alpha", 1, TEnding::won, 10}, {"alpha", 2, TEnding::won, 20},
               {"alpha", 3, TEnding::won, 30}, {"beta", 1, TEnding::won, 20},
               {"beta", 2, TEnding::won, 20},  {"beta", 3, TEnding::illegalMove, 5}};
  for (const auto& g : games) {
    in.results.push_back(Game(g.robot, "L", g.cause, g.cost, 10));
    in.results.back().x = g.x;
  }
  in.summary = Summarize(in.results, Limit);
  const std::string page = ReportHtml(in);
  EXPECT_NE(page.find("<tr><td class=\"t\">beta</td><td>3</td><td>0</td><td>2</td><td>1</td>"
                      "<td>+100.0 %</td><td>0.500</td></tr>"),
            std::string::npos);
  // A panel of beta's three games, one of them hollow (not won).
  const size_t panel = page.find("<figure id=\"plot-paired\">");
  ASSERT_NE(panel, std::string::npos);
  const std::string figure = page.substr(panel, page.find("</figure>", panel) - panel);
  size_t points = 0, hollow = 0;
  for (size_t at = 0; (at = figure.find("<circle", at)) != std::string::npos; ++at) {
    ++points;
    hollow += figure.find("fill=\"none\"", at) < figure.find('>', at);
  }
  EXPECT_EQ(points, 3u);
  EXPECT_EQ(hollow, 1u);
}

// A panel of many games draws an even sample of them, and says how many of how many it shows.
TEST(Report, APanelOfManyGamesDrawsASampleAndSaysSo) {
  TReportInput in;
  in.settings.maxMoves = Limit;
  const int games = 2500;
  for (int x = 1; x <= games; ++x)
    for (const auto& [robot, cost] : {std::pair<const char*, int>{"alpha", 10}, {"beta", 20}}) {
      in.results.push_back(Game(robot, "L", TEnding::won, cost, 10));
      in.results.back().x = x;
    }
  in.summary = Summarize(in.results, Limit);
  const std::string page = ReportHtml(in);
  const size_t panel = page.find("<figure id=\"plot-paired\">");
  ASSERT_NE(panel, std::string::npos);
  const std::string figure = page.substr(panel, page.find("</figure>", panel) - panel);
  size_t points = 0;
  for (size_t at = 0; (at = figure.find("<circle", at)) != std::string::npos; ++at) ++points;
  EXPECT_EQ(points, MaxScatterPoints);
  EXPECT_NE(figure.find(std::to_string(MaxScatterPoints) + " of 2500 games shown, spread evenly"),
            std::string::npos);
}

TEST(Report, ScatterSamplesAreSpreadEvenlyFromTheFirst) {
  const struct {
    size_t total, n;
    std::vector<size_t> sample;
  } cases[] = {{0, 3, {}},        {2, 3, {0, 1}}, {3, 3, {0, 1, 2}}, {10, 5, {0, 2, 4, 6, 8}},
               {7, 3, {0, 2, 4}}, {1001, 1, {0}}};
  for (const auto& c : cases)
    EXPECT_EQ(EvenSample(c.total, c.n), c.sample) << c.total << " " << c.n;
}

TEST(Report, ARobotsOutputIsShownAsText) {
  const std::string output = "<html><script>alert(1)</script></html>\n\xE8\r\n";
  const std::string page = OutputPageHtml("What <x> printed", "logs/a.out", output, 42);
  EXPECT_EQ(page.find("<script"), std::string::npos);
  EXPECT_EQ(page.find("<html><script"), std::string::npos);
  EXPECT_NE(
      page.find("&lt;html&gt;&lt;script&gt;alert(1)&lt;/script&gt;&lt;/html&gt;\n\xC4\x8D\r\n"),
      std::string::npos);
  EXPECT_NE(page.find("<title>What &lt;x&gt; printed</title>"), std::string::npos);
  // No script may run on it at all.
  EXPECT_NE(page.find("content=\"default-src 'none'; style-src 'unsafe-inline'; img-src data:\""),
            std::string::npos);
  EXPECT_NE(page.find("logs/a.out, 42 bytes, shown as text."), std::string::npos);

  // A long output is cut at a whole character, and the page says so.
  std::string long_(MaxOutputShown - 1, 'a');
  long_ += "\xC4\x8D and more";
  const std::string cut = OutputPageHtml("h", "logs/b.out", long_, 5000000);
  EXPECT_NE(cut.find("5000000 bytes; the first " + std::to_string(MaxOutputShown - 1) +
                     " are shown, as text."),
            std::string::npos);
  EXPECT_NE(cut.find(std::string(64, 'a') + "</pre>"), std::string::npos);
}

TEST(Progress, TheTextTellsTheRateAndTheTimeLeft) {
  const struct {
    TProgressCounts counts;
    double elapsed;
    const char* text;
  } cases[] = {
      {{1000, 0, 0, 0}, 0, "0/1000 games, 0 won, 0 failed"},
      {{1000, 412, 400, 12}, 10, "412/1000 games, 400 won, 12 failed, 41.2 games/s, 14 s left"},
      {{100, 10, 10, 0}, 30, "10/100 games, 10 won, 0 failed, 0.3 games/s, 4:30 left"},
      {{100000, 10, 9, 1}, 36, "10/100000 games, 9 won, 1 failed, 0.3 games/s, 99:59:24 left"},
      {{50, 50, 49, 1}, 2, "50/50 games, 49 won, 1 failed, 25.0 games/s"},
      {{0, 0, 0, 0, 1000, 412}, 3, "412/1000 labyrinths made"},
      {{3000, 0, 0, 0, 1000, 1000}, 4, "0/3000 games, 0 won, 0 failed"},
  };
  for (const auto& c : cases) EXPECT_EQ(ProgressText(c.counts, c.elapsed), c.text);
}

TEST(Svg, NiceTicksCoverTheRangeInRoundSteps) {
  const struct {
    double lo, hi;
    std::vector<double> ticks;
  } cases[] = {
      {0, 1, {0, 0.2, 0.4, 0.6, 0.8, 1.0}},
      {1, 2.3, {1, 1.5, 2, 2.5}},
      {0, 1000, {0, 200, 400, 600, 800, 1000}},
      {-3, 3, {-4, -2, 0, 2, 4}},
  };
  for (const auto& c : cases) {
    // The 5 is a wish, not a count: the cases yield 4 to 6 ticks. The outer ticks may pass the
    // range, as 2.5 does for 1 to 2.3.
    const std::vector<double> t = NiceTicks(c.lo, c.hi, 5);
    ASSERT_EQ(t.size(), c.ticks.size()) << c.lo << ".." << c.hi;
    for (size_t i = 0; i < t.size(); ++i) EXPECT_NEAR(t[i], c.ticks[i], 1e-9);
  }
}

TEST(Svg, LogTicksRunFromATickAtOrBelowTheLeastToOneAtOrAboveTheGreatest) {
  const struct {
    double lo, hi;
    std::vector<double> ticks;
  } cases[] = {
      {1, 1, {1, 2}},
      {1.2, 1.8, {1, 2}},
      {1, 30, {1, 2, 5, 10, 20, 50}},
      {0.3, 7, {0.2, 0.5, 1, 2, 5, 10}},
      {1, 124.7, {1, 2, 5, 10, 20, 50, 100, 200}},
      // More than ten at 1, 2 and 5: the powers of ten alone.
      {1, 20000, {1, 10, 100, 1000, 10000, 100000}},
  };
  for (const auto& c : cases) {
    const std::vector<double> t = LogTicks(c.lo, c.hi);
    ASSERT_EQ(t.size(), c.ticks.size()) << c.lo << ".." << c.hi;
    for (size_t i = 0; i < t.size(); ++i) EXPECT_NEAR(t[i], c.ticks[i], c.ticks[i] * 1e-9);
  }
}

}  // namespace
}  // namespace arena
