// The summary of a run per robot, ranked by the score of score/score.h: as a table for the
// terminal and as CSV.
#ifndef TAVRIK_ARENA_SUMMARY_H
#define TAVRIK_ARENA_SUMMARY_H

#include <array>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "arena/result.h"
#include "score/score.h"

namespace arena {

struct TRobotSummary {
  std::string robot;
  int games = 0;
  int won = 0;
  std::optional<double> costMean;          // over the won games
  std::optional<double> costMedian;        // over the won games
  std::optional<double> ratioMean;         // over the won games with a full-knowledge cost
  std::array<int, EndingCount> byCause{};  // games ended by each ending, by EndingIndex (the
                                           // won ones first)
  double cpuSeconds = 0;
  double wallSeconds = 0;
  score::TScore score;  // the ranking score over all the robot's games, with its interval
  score::TRank rank;    // among the robots of the summary

  double WinRate() const { return games ? double(won) / games : 0.0; }
};

// A game as the score sees it, under the run's move limit.  The labyrinth is named by its
// digest, as the league names it, so that the same games give the same score and interval in
// both; the game, which pairs robots within one run, by the digest and the start's place and
// facing.
score::TGame ScoreGameOf(const TGameResult& r, int moveLimit);

// One summary per robot, in the order of their ranks (the better score first, then by name),
// with games not won counted under "moveLimit".
std::vector<TRobotSummary> Summarize(const std::vector<TGameResult>& results, int moveLimit);

// The middle value (the mean of the two middle ones for an even count); nothing when empty.
using score::Median;

// The games that no robot's score counts: those without a full-knowledge cost.
int UnscoredGames(const std::vector<TRobotSummary>& rows);

// The table, one line per robot under a two-line header, columns aligned, and a line that says
// what the score is.
void PrintSummaryTable(const std::vector<TRobotSummary>& rows, FILE* out);
// The CSV text, a header line and one line per robot; empty fields for values that are none.
// The columns of earlier versions come first, in their order; the score's follow.
std::string SummaryCsv(const std::vector<TRobotSummary>& rows);

}  // namespace arena

#endif  // TAVRIK_ARENA_SUMMARY_H
