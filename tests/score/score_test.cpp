/*
 * Checks how finished games become scores, ranks and comparisons between robots. A game gives a
 * ratio to its full-knowledge cost; ScoreOf joins the ratios into a geometric mean with an
 * interval resampled over labyrinths, RankRanges turns overlapping intervals into shared ranks,
 * and Compare pairs two robots' games by identity and judges them with the sign test. The games
 * are built by hand through Won and Lost, so the expected numbers can be worked out on paper.
 * Lower ratios are better throughout.
 */
#include "score/score.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "game/contract.h"
#include "game/tavrik.h"

namespace score {
namespace {

// Every game built below carries this limit, so a loss with a full cost of 20 has the ratio 100 /
// 20 = 5.
constexpr long long Limit = 100;

// The identity joins both names: start "1" gives "A/1" and "B/1", so equal start names in
// different labyrinths stay different games.
TGame Won(const std::string& lab, const std::string& start, long long cost,
          std::optional<long long> full) {
  return {lab, lab + "/" + start, true, cost, full, Limit};
}

// The cost of 0 plays no part in the expected ratios: a loss is charged by its limit.
TGame Lost(const std::string& lab, const std::string& start, std::optional<long long> full) {
  return {lab, lab + "/" + start, false, 0, full, Limit};
}

TEST(Score, TheCheapestMoveCostsWhatTheGameCharges) {
  TGameStats oneTurn;
  oneTurn.nTurnsWoBurden = 1;
  EXPECT_EQ(oneTurn.TotalCost(), CheapestMoveCost);
}

// A cost or full cost of 0 is raised to 1, and no win counts worse than a loss would. A win at 150
// over 50 would be 3, but a loss is 100 / 50 = 2, so it counts as 2. A loss over a full cost of
// 200 would be 0.5 and is raised to 1.
TEST(Score, EachGameCountsAtItsRatioOrTheWorstItsLimitAllows) {
  struct {
    const char* name;
    TGame game;
    std::optional<double> ratio;
  } cases[] = {
      {"a win: cost over the full-knowledge cost", Won("a", "1", 12, 10), 1.2},
      {"a win cheaper than the full-knowledge robot", Won("a", "1", 8, 10), 0.8},
      {"a loss: the limit's moves at one each over the full cost", Lost("a", "1", 20), 5},
      {"a win dearer than the limit allows a loss counts as the loss", Won("a", "1", 150, 50), 2},
      {"a limit below the full cost: a loss counts as 1", Lost("a", "1", 200), 1},
      {"a full cost of 0 is one move", Won("a", "1", 3, 0), 3},
      {"a loss with a full cost of 0", Lost("a", "1", 0), 100},
      {"a win recorded at cost 0 is one move", Won("a", "1", 0, 4), 0.25},
      {"no full cost: a win is unscored", Won("a", "1", 12, std::nullopt), std::nullopt},
      {"no full cost: a loss is unscored", Lost("a", "1", std::nullopt), std::nullopt},
  };
  for (const auto& c : cases) {
    const std::optional<double> r = GameRatio(c.game);
    // Once both sides agree on having a value, testing r alone is enough before both are
    // dereferenced.
    ASSERT_EQ(r.has_value(), c.ratio.has_value()) << c.name;
    if (r) {
      EXPECT_DOUBLE_EQ(*r, *c.ratio) << c.name;
    }
  }
}

// A small run by hand.  alpha: on A a ratio of 2 and 1, on B a loss (100 / 50 = 2), on C 4,
// on D a game without a full cost.  Geometric mean: (2 * 1 * 2 * 4)^(1/4) = 2.
TEST(Score, TheScoreIsTheGeometricMeanOfTheScoredGames) {
  const std::vector<TGame> alpha = {Won("A", "1", 20, 10), Won("A", "2", 10, 10),
                                    Lost("B", "1", 50), Won("C", "1", 40, 10),
                                    Lost("D", "1", std::nullopt)};
  const TScore s = ScoreOf(alpha);
  // The game on D counts as played but not as scored, and D is not among the labyrinths, as no
  // game on it has a ratio.
  EXPECT_EQ(s.games, 5);
  EXPECT_EQ(s.scored, 4);
  EXPECT_EQ(s.labyrinths, 3);
  ASSERT_TRUE(s.score);
  EXPECT_DOUBLE_EQ(*s.score, 2);
  EXPECT_LE(s.low, 2);
  EXPECT_GE(s.high, 2);
}

// Over two labyrinths a replicate draws A twice, B twice (a quarter of the draws each) or both.
// A alone: (2 * 1)^(1/2); B alone: 4; both: the score, (2 * 1 * 4)^(1/3) = 2.  A quarter of
// the draws lies at each end, so the 2.5 % and 97.5 % quantiles are the ends themselves.
TEST(Score, TheIntervalResamplesLabyrinthsWithAllTheirGames) {
  const std::vector<TGame> games = {Won("A", "1", 20, 10), Won("A", "2", 10, 10),
                                    Won("B", "1", 40, 10)};
  const TScore s = ScoreOf(games);
  EXPECT_DOUBLE_EQ(*s.score, 2);
  EXPECT_DOUBLE_EQ(s.low, std::sqrt(2.0));
  EXPECT_DOUBLE_EQ(s.high, 4);

  // With a single labyrinth every replicate draws that one again, so both ends equal the score
  // exactly, without tolerance.
  const TScore one = ScoreOf({Won("A", "1", 20, 10), Won("A", "2", 10, 10)});
  EXPECT_DOUBLE_EQ(*one.score, std::sqrt(2.0));
  EXPECT_EQ(one.low, *one.score);
  EXPECT_EQ(one.high, *one.score);
}

TEST(Score, TheSameGamesInAnyOrderGiveTheSameInterval) {
  std::vector<TGame> games;
  for (int lab = 0; lab < 12; ++lab)
    for (int start = 0; start < 3; ++start) {
      const std::string l = "lab" + std::to_string(lab), st = std::to_string(start);
      // Losses fall on 8 of the 36 games, and the wins vary: labyrinth 4 with start 2 costs 34 + 7
      // * 2 * 1 = 48 over 34.
      games.push_back(lab % 5 == start ? Lost(l, st, 30 + lab)
                                       : Won(l, st, 30 + lab + 7 * start * (lab % 3), 30 + lab));
    }
  const TScore s = ScoreOf(games);
  // The interval must have a real width, or its equality after reordering would prove little.
  EXPECT_LT(s.low, *s.score);
  EXPECT_GT(s.high, *s.score);
  // Reversing changes the order of the labyrinths; rotating by 7 also splits the games of lab9
  // between the two ends of the list.
  std::reverse(games.begin(), games.end());
  std::rotate(games.begin(), games.begin() + 7, games.end());
  const TScore t = ScoreOf(games);
  // Exact equality is meant: floating-point sums depend on their order, so input order must not
  // reach the arithmetic.
  EXPECT_EQ(*t.score, *s.score);
  EXPECT_EQ(t.low, s.low);
  EXPECT_EQ(t.high, s.high);
}

TEST(Score, NothingScoredGivesNoScoreAndNoRank) {
  const TScore none = ScoreOf({Lost("D", "1", std::nullopt)});
  EXPECT_EQ(none.games, 1);
  EXPECT_EQ(none.scored, 0);
  EXPECT_FALSE(none.score);
  EXPECT_FALSE(ScoreOf({}).score);
  // The bootstrap settings must hold their contract even when there is no game to score.
  EXPECT_THROW(ScoreOf({}, TBootstrap{0, 0.95, 1}), TContractError);
}

TScore Interval(double score, double low, double high) {
  TScore s;
  s.score = score;
  s.low = low;
  s.high = high;
  return s;
}

TEST(Score, RobotsWhoseIntervalsOverlapShareRanks) {
  // The first interval ends at 2, below the third's 2.5, so these two never share a rank; the
  // second overlaps both and spans 1-3. The fourth lies above all others and stands alone. A
  // default TScore has no score and gets an empty text.
  const std::vector<TScore> scores = {Interval(1.5, 1, 2), Interval(2, 1.5, 3), Interval(3, 2.5, 4),
                                      Interval(5.5, 5, 6), TScore{}};
  const std::vector<TRank> ranks = RankRanges(scores);
  std::vector<std::string> texts;
  for (const TRank& r : ranks) texts.push_back(RankText(r));
  EXPECT_EQ(texts, (std::vector<std::string>{"1-2", "1-3", "2-3", "4", ""}));
  // The literal is split because a hex escape takes in every hex digit that follows: "\x93"
  // directly before "2" would be read as one longer escape.
  EXPECT_EQ(RankText(ranks[0], "\xe2\x80\x93"),
            "1\xe2\x80\x93"
            "2");

  // Overlapping robots still have an order, 1.5 before 2. Unscored ones come last, and none comes
  // before itself, as sorting requires.
  EXPECT_TRUE(RanksBefore(scores[0], scores[1]));
  EXPECT_FALSE(RanksBefore(scores[1], scores[0]));
  EXPECT_TRUE(RanksBefore(scores[3], scores[4]));
  EXPECT_FALSE(RanksBefore(scores[4], scores[3]));
  EXPECT_FALSE(RanksBefore(scores[4], scores[4]));
}

// The value is two-sided: twice the smaller tail, at most 1. For 1 against 9 that is 2 * (1 + 10)
// / 1024 = 11 / 512.
TEST(Score, TheSignTestIsTheExactBinomial) {
  struct {
    int better, worse;
    double p;
  } cases[] = {
      {0, 5, 1.0 / 16},
      {5, 0, 1.0 / 16},
      {1, 9, 11.0 / 512},
      {3, 0, 0.25},
      {5, 5, 1},
      {0, 0, 1},
      {2, 3, 1},
      {40, 60, 0.0568879336409807},
      {900, 1100, 8.457089535503927e-06},
  };
  // The tolerance is relative to the expected value; a fixed one could accept 0 for the smallest
  // case.
  for (const auto& c : cases)
    EXPECT_NEAR(SignTestPValue(c.better, c.worse), c.p, c.p * 1e-9)
        << c.better << " against " << c.worse;
}

// A against B: g1 better (1.2 against 2), g2 worse (3 against 1.5), g3 equal (both lost),
// g4 played by A alone, g5 unscored for both.  Quotients 0.6, 2, 1: median 1.
TEST(Score, ThePairedComparisonMatchesGamesByTheirIdentity) {
  // The two lists hold their common games in different orders, so pairing by position would give
  // other counts.
  const std::vector<TGame> a = {Won("L", "g1", 12, 10), Won("L", "g2", 30, 10), Lost("M", "g3", 25),
                                Won("M", "g4", 25, 25), Won("N", "g5", 9, std::nullopt)};
  const std::vector<TGame> b = {Lost("M", "g3", 25), Won("L", "g2", 15, 10), Won("L", "g1", 20, 10),
                                Lost("N", "g5", std::nullopt)};
  const TComparison c = Compare(a, b);
  EXPECT_EQ(c.games, 3);
  EXPECT_EQ(c.better, 1);
  EXPECT_EQ(c.worse, 1);
  EXPECT_EQ(c.equal, 1);
  ASSERT_TRUE(c.median);
  EXPECT_DOUBLE_EQ(*c.median, 1);
  EXPECT_DOUBLE_EQ(c.pValue, 1);

  const TComparison back = Compare(b, a);
  EXPECT_EQ(back.better, 1);
  EXPECT_EQ(back.worse, 1);

  const TComparison none = Compare(a, {});
  EXPECT_EQ(none.games, 0);
  EXPECT_FALSE(none.median);
  EXPECT_EQ(none.pValue, 1);
}

// The occurrence at 30 is left without a partner. Had it been the one paired, the quotient would
// be 3 / 2 = 1.5 and the game worse.
TEST(Score, AGamePlayedTwiceIsPairedTwiceAtMost) {
  const std::vector<TGame> a = {Won("L", "g", 10, 10), Won("L", "g", 30, 10)};
  const std::vector<TGame> b = {Won("L", "g", 20, 10)};
  const TComparison c = Compare(a, b);
  EXPECT_EQ(c.games, 1);
  EXPECT_EQ(c.better, 1);  // A's cheaper occurrence against B's only one
  EXPECT_DOUBLE_EQ(*c.median, 0.5);
}

}  // namespace
}  // namespace score
