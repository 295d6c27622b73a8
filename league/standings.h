// What the league shows: each version's score (kept in the scores table as games land), the
// standings of the entrants, an entrant's versions with their comparisons, and its games.
//
// The score is the one rule of score/score.h: per game the competitive ratio, a game not won at
// the worst ratio the season's move limit allows, the geometric mean over the season with a 95 %
// bootstrap interval over labyrinths, rank ranges shared where intervals overlap, and the paired
// comparison of a version with its entrant's previous one.  A labyrinth is named by its digest,
// as the arena names it, so that the same games give the same score in both.
#ifndef TAVRIK_LEAGUE_STANDINGS_H
#define TAVRIK_LEAGUE_STANDINGS_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "arena/result.h"
#include "game/tavrik.h"
#include "league/db.h"
#include "league/entrants.h"
#include "score/score.h"

namespace league {

// Records the game "r" of submission "submission" from "start" (its log at "log", relative to
// DIR), scored with the season's "moveLimit": one row of games, written in the caller's
// transaction.  With "ifNew", a game that the submission has on that start already is kept as it
// is, and false is given; otherwise a second row of one game is a fault, and throws TDbError.
bool RecordGame(TDb& db, int64_t submission, int64_t start, int fullCost, int moveLimit,
                const arena::TGameResult& r, const std::string& log, bool ifNew);

// The games of a submission as the score sees them.
std::vector<score::TGame> ScoreGames(TDb& db, int64_t submission, int moveLimit);

// Computes the score of a submission from its games and keeps it in the scores table.
score::TScore UpdateScore(TDb& db, int64_t submission, int moveLimit);

// One row of the standings: an entrant with the version that stands for it, its newest ranked
// version, or while it has none, its newest version in play (provisional).
struct TStanding {
  std::string entrant;
  int version = 0;
  int64_t submission = 0;
  std::string state;  // "ranked" or "playing"
  int games = 0, won = 0;
  score::TScore score;
  score::TRank rank;
};

// The standings, best first (ties by name).
std::vector<TStanding> Standings(TDb& db);

// One version of an entrant with its score and its comparison with the version before.
struct TVersionView {
  TSubmission sub;
  int games = 0, won = 0;
  score::TScore score;
  std::optional<score::TComparison> vsPrevious;  // for a version after the first
  int previousVersion = 0;
};

// A group of an entrant's games: a labyrinth kind and size.
struct TGroupScore {
  std::string kind;
  int w = 0, h = 0;
  int games = 0, won = 0;
  score::TScore score;
};

// A game as a page lists it.
struct TGameRow {
  int64_t id = 0;
  int64_t submission = 0;
  std::string entrant;
  int version = 0;
  std::string labyrinth, kind;
  int w = 0, h = 0, vis = 0;
  int startIndex = 0, x = 0, y = 0, dir = 0;
  int fullCost = 0;
  std::string cause, message;
  int moves = 0, cost = 0;
  double ratio = 0;
  int counters[CounterCount] = {};  // in the order of Counters (game/tavrik.h)
  double cpuSeconds = 0, wallSeconds = 0;
  std::string log;  // relative to DIR
  std::string finished;
  int64_t startId = 0;
  bool comparable = false;  // the entrant's version before played this game too
};

// All submissions of an entrant with the scores of its versions and each one's comparison with
// the one before.
std::vector<TVersionView> VersionsOf(TDb& db, int64_t entrant, int moveLimit);
// The score of a submission's games by labyrinth kind and size.
std::vector<TGroupScore> ScoreByGroup(TDb& db, int64_t submission, int moveLimit);
// The submission's "limit" games of the highest ratio, worst first.
std::vector<TGameRow> WorstGames(TDb& db, int64_t submission, int limit);
// Games: of one submission (0: of all), from game id "after" on, at most "limit" (0: all).
std::vector<TGameRow> Games(TDb& db, int64_t submission, int64_t after, int limit);
std::optional<TGameRow> GameById(TDb& db, int64_t id);
// The game of another version of the same entrant on the same start, for a comparison.
std::optional<TGameRow> SameGameOf(TDb& db, int64_t submission, int64_t startId);
// The same game played by the entrant's version before the one of "g"; nothing when there is
// none, or it has not played that game.
std::optional<TGameRow> PreviousVersionsGame(TDb& db, const TGameRow& g);

}  // namespace league

#endif  // TAVRIK_LEAGUE_STANDINGS_H
