#include "arena/summary.h"

#include <gtest/gtest.h>

#include "arena/progress.h"
#include "arena/report.h"
#include "arena/svg.h"

namespace arena {
namespace {

TGameResult Game(const std::string& robot, const std::string& lab, TCause_ cause, int cost,
                 int fullCost) {
  TGameResult r;
  r.robot = robot;
  r.labyrinth = lab;
  r.digest = "0000000000000001";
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
  return {Game("zeta", "a", causeWon, 10, 5),     Game("alpha", "a", causeWon, 12, 12),
          Game("alpha", "b", causeWon, 20, 10),   Game("alpha", "c", causeMoveTime, 3, 7),
          Game("alpha", "d", causeWon, 30, -1),   Game("alpha", "e", causeCrash, 0, 4),
          Game("zeta", "b", causeIllegal, 2, 10), Game("zeta", "c", causeProtocol, 0, 3)};
}

TEST(Summary, CountsAndAveragesPerRobot) {
  const std::vector<TRobotSummary> rows = Summarize(Fixture());
  ASSERT_EQ(rows.size(), 2u);
  const TRobotSummary& a = rows[0];
  EXPECT_EQ(a.robot, "alpha");
  EXPECT_EQ(a.games, 5);
  EXPECT_EQ(a.won, 3);
  EXPECT_DOUBLE_EQ(*a.costMean, (12 + 20 + 30) / 3.0);
  EXPECT_DOUBLE_EQ(*a.costMedian, 20);
  // The game without a full-knowledge cost has no ratio: (12/12 + 20/10) / 2.
  EXPECT_DOUBLE_EQ(*a.ratioMean, 1.5);
  EXPECT_EQ(a.byCause[causeMoveTime], 1);
  EXPECT_EQ(a.byCause[causeCrash], 1);
  EXPECT_DOUBLE_EQ(a.cpuSeconds, 2.5);
  const TRobotSummary& z = rows[1];
  EXPECT_EQ(z.won, 1);
  EXPECT_DOUBLE_EQ(*z.costMedian, 10);
  EXPECT_EQ(z.byCause[causeIllegal], 1);
  EXPECT_EQ(z.byCause[causeProtocol], 1);
}

TEST(Summary, TheMedianOfAnEvenCountIsTheMeanOfTheMiddleTwo) {
  EXPECT_FALSE(Median({}));
  EXPECT_DOUBLE_EQ(*Median({5}), 5);
  EXPECT_DOUBLE_EQ(*Median({4, 1, 3, 2}), 2.5);
}

TEST(Summary, CsvHasAHeaderAndALinePerRobot) {
  std::vector<TGameResult> games = Fixture();
  games.push_back(Game("no,win\"s", "a", causeCpu, 1, 1));
  EXPECT_EQ(SummaryCsv(Summarize(games)),
            "robot,games,won,win_rate,cost_mean,cost_median,ratio_mean,lost_illegal,"
            "lost_move_limit,lost_move_time,lost_cpu,lost_crash,lost_protocol,cpu_s,wall_s\n"
            "alpha,5,3,0.6000,20.667,20.000,1.500000,0,0,1,0,1,0,2.500,5.000\n"
            "\"no,win\"\"s\",1,0,0.0000,,,,0,0,0,1,0,0,0.500,1.000\n"
            "zeta,3,1,0.3333,10.000,10.000,2.000000,1,0,0,0,0,1,1.500,3.000\n");
}

TEST(Report, ThePageHoldsTheTablesThePlotsAndTheLinks) {
  TReportInput in;
  in.title = "run <1>";
  in.results = Fixture();
  in.results[0].message = "a <b> & \"c\" \xE8";
  in.replayOf = [](const TGameResult& r) { return "replays/" + r.robot + ".html"; };
  const std::string page = ReportHtml(in);
  for (const char* part :
       {"<title>run &lt;1&gt;</title>", "id=\"summary\"", "id=\"plot-ratio\"", "id=\"plot-cost\"",
        "id=\"plot-winrate\"", "id=\"games\"", "<a href=\"logs/zetaa.log\">log</a>",
        "<a href=\"replays/zeta.html\">replay</a>", "a &lt;b&gt; &amp; &quot;c&quot; &#xfffd;",
        "maze 10x8"})
    EXPECT_NE(page.find(part), std::string::npos) << part;
  // Self-contained: nothing is fetched.
  for (const char* outside : {"src=", "http://", "https://", "<script", "<link"}) {
    std::string p = page;
    // The SVG namespace is a name, not a fetch.
    for (size_t at; (at = p.find("xmlns=\"http://www.w3.org/2000/svg\"")) != std::string::npos;)
      p.erase(at, 34);
    EXPECT_EQ(p.find(outside), std::string::npos) << outside;
  }
  EXPECT_EQ(std::count(page.begin(), page.end(), '\n') > 10, true);
}

TEST(Report, EscapesHtmlAndKeepsValidUtf8) {
  EXPECT_EQ(HtmlEscape("<a href='x'>&</a>"), "&lt;a href=&#39;x&#39;&gt;&amp;&lt;/a&gt;");
  EXPECT_EQ(HtmlEscape("\xC4\x8D ok"), "\xC4\x8D ok");
  EXPECT_EQ(HtmlEscape("\xE8\x01"), "&#xfffd;&#xfffd;");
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
    const std::vector<double> t = NiceTicks(c.lo, c.hi, 5);
    ASSERT_EQ(t.size(), c.ticks.size()) << c.lo << ".." << c.hi;
    for (size_t i = 0; i < t.size(); ++i) EXPECT_NEAR(t[i], c.ticks[i], 1e-9);
  }
}

}  // namespace
}  // namespace arena
