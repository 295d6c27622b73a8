// The ranking score of robots, one rule for every program that ranks them (the arena's summary
// and report, the league's standings).  A lower score is better.
//
// Per game, the competitive ratio: the robot's cost over the full-knowledge cost F of that
// labyrinth and start (the cost a robot knowing the whole board would pay, gen/cost.h).
// - A game not won (lost on an illegal move, the move limit, a time limit, a crash...) counts
//   at the worst ratio its move limit L allows: as if every allowed move had been spent at the
//   cheapest cost of a move, W = L * CheapestMoveCost / F.  So no robot gains by giving up.
//   W is never below 1: with a limit too small for a full-knowledge win (L * 1 < F) a lost game
//   counts as 1, and such a game does not tell robots apart.
// - A won game counts at cost / F, but never above W: a robot that carries a block pays 2 a
//   move, so a win can cost more than L; it must not count worse than giving up would.
// - A full-knowledge cost of zero or below (a start on an exit is still one move from a win, so
//   no real game has one; a damaged or foreign record may) is taken as CheapestMoveCost; a won
//   game's cost below CheapestMoveCost likewise.  Every ratio is thus finite and positive.
// - A game without a full-knowledge cost (no exit can be reached from its start) has no
//   yardstick: it is unscored, for every robot that played it, and left out of the mean, the
//   interval and the paired comparison.  It is still counted among the games played.
//
// A robot's score is the geometric mean of the ratios of all its scored games.  Its 95 %
// confidence interval comes from a bootstrap over labyrinths: each replicate draws as many
// labyrinths as the robot has (those with a scored game), with replacement, each with all its
// scored games, and takes the geometric mean of the drawn games; the interval runs from the
// 2.5 % to the 97.5 % quantile of the replicates (linear between neighbours in sorted order),
// widened where needed to hold the score itself.
// The draws come from a fixed seed and the labyrinths are drawn in the order of their identity
// text, so the same games give the same interval in any order and in any program: the arena and
// the league both name a labyrinth by its digest.
//
// Ranks: robots are ordered by score; a robot's rank is a range, from 1 + the number of robots
// whose interval lies wholly below its own to the number of robots whose interval does not lie
// wholly above it.  Robots whose intervals overlap thus share ranks ("2-4").
//
// Paired comparison of a robot (or version) A with B on the games both played and both have a
// ratio for, matched by the game's identity (labyrinth and start): the games where A's ratio is
// lower (better), higher (worse) or equal, the median of A's ratio over B's, and the two-sided
// exact sign test of better against worse (ties left out).
//
// Usage:
//   std::vector<score::TGame> games = ...;   // one robot's games
//   const score::TScore s = score::ScoreOf(games);
//   if (s.score) printf("%.3f [%.3f, %.3f]\n", *s.score, s.low, s.high);
#ifndef TAVRIK_SCORE_SCORE_H
#define TAVRIK_SCORE_SCORE_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace score {

// The cheapest cost of one move: a step, a turn or a U-turn without a block, a drop, or a
// pick-up tried on a wall (TGameStats::TotalCost).
constexpr long long CheapestMoveCost = 1;

// One game of one robot, as the score sees it.
struct TGame {
  std::string labyrinth;  // the labyrinth's identity: the bootstrap resamples labyrinths
  std::string game;       // the game's identity across robots (labyrinth and start): the pairing
  bool won = false;
  long long cost = 0;                 // the robot's total cost; read only when won
  std::optional<long long> fullCost;  // the full-knowledge cost; none when no exit is reachable
  long long moveLimit = 0;            // the game's move limit
};

// The ratio a not-won game counts at: max(moveLimit * CheapestMoveCost, F) / F, with F as
// above (zero or below taken as CheapestMoveCost).
double WorstRatio(long long moveLimit, long long fullCost);

// The ratio the game counts at, by the rule above; none for an unscored game.
std::optional<double> GameRatio(const TGame& g);

// How the interval is drawn.  The defaults are the rule's; tests may ask for fewer replicates.
struct TBootstrap {
  int replicates = 2000;
  double level = 0.95;  // the interval's coverage
  uint64_t seed = 0x74617672696bull;
};

struct TScore {
  int games = 0;                // every game given
  int scored = 0;               // of them, those with a ratio
  int labyrinths = 0;           // labyrinths with a scored game
  std::optional<double> score;  // the geometric mean of the ratios; none when nothing is scored
  double low = 0, high = 0;     // the interval; both the score for a single labyrinth, 0 for none
};

// The score of one robot's games (in any order).
// REQUIRES: opt.replicates > 0 and 0 < opt.level < 1.
TScore ScoreOf(const std::vector<TGame>& games, const TBootstrap& opt = {});

// A rank range; best == worst for a rank of its own; 0 and 0 for a robot without a score.
struct TRank {
  int best = 0, worst = 0;
};

// The rank range of each score, in the order given, among those that have a score.
std::vector<TRank> RankRanges(const std::vector<TScore>& scores);

// "3", "2-4" (with "dash" between, e.g. an en dash on a page), "" for no rank.
std::string RankText(const TRank& r, const std::string& dash = "-");

// Whether a comes before b in a ranking: the lower score first, robots without one last.
// Equal scores are neither; the caller breaks the tie (by name, say).
bool RanksBefore(const TScore& a, const TScore& b);

struct TComparison {
  int games = 0;                 // games paired: played by both, and scored
  int better = 0, worse = 0;     // A's ratio below, above B's
  int equal = 0;                 // the same ratio
  std::optional<double> median;  // the median of A's ratio / B's ratio; none when nothing paired
  double pValue = 1;             // the two-sided exact sign test; 1 when no game differs
};

// A game of A and a game of B with the same identity, both scored: their places in the vectors
// given and their ratios.
struct TPair {
  size_t a = 0, b = 0;
  double ra = 0, rb = 0;
};

// The pairs of A's and B's scored games, by game identity; an identity that one robot played
// k times is paired k times at most, its occurrences in the order of their ratios.
std::vector<TPair> PairedRatios(const std::vector<TGame>& a, const std::vector<TGame>& b);

// A compared with B on the pairs of PairedRatios.
TComparison Compare(const std::vector<TGame>& a, const std::vector<TGame>& b);

// The two-sided exact binomial test of "better" successes against "worse" failures at one half:
// twice the probability of a split at least as uneven, at most 1; 1 when both are 0.
// REQUIRES: better >= 0 and worse >= 0.
double SignTestPValue(int better, int worse);

// The median of the values (the mean of the two middle ones for an even count); none when empty.
std::optional<double> Median(std::vector<double> values);

}  // namespace score

#endif  // TAVRIK_SCORE_SCORE_H
