// The season of a league: its labyrinths and starts, hidden from the entrants; the practice set,
// public; and the limits of every game.  Made once by "tavrik-league init", then only read.
//
// Generated labyrinths are made from generator recipes, "count" seeds each from the season's
// seed; the practice set from the same recipes with seeds from a seed of its own, so that the
// practice set tells nothing of the season's seeds.  Both seeds are drawn at random unless
// given.  Starts are drawn as tavrik-arena draws them (arena::StartsOf), from the season's
// seed, so that the arena plays the same games from the same recipes and seed.  Every start of
// every labyrinth must reach an exit: a labyrinth with a start that cannot is refused.
#ifndef TAVRIK_LEAGUE_SEASON_H
#define TAVRIK_LEAGUE_SEASON_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "arena/plan.h"
#include "arena/store.h"
#include "game/tavrik.h"
#include "league/db.h"

namespace league {

// The limits of every game of the season (those of tavrik-arena's run settings).
struct TLimits {
  int maxMoves = 20000;
  int moveMs = 2000;
  int firstMoveMs = 10000;
  double maxCpu = 0;
  int qualifyMoves = 200;  // the most moves of the qualifying game

  arena::TRunSettings RunSettings() const;
};

struct TSeasonPlan {
  std::vector<std::string> recipes;  // generator recipes without seeds
  int count = 10;                    // labyrinths per recipe
  std::optional<uint64_t> seed;      // the season's first seed; random when none
  int starts = 0;                    // drawn starts per labyrinth beyond its own
  std::string folder;                // or: a folder of labyrinth files
  int practiceCount = 2;             // practice labyrinths per recipe
  std::optional<uint64_t> practiceSeed;
  std::string practiceFolder;  // with "folder": the practice labyrinths; else made from recipes
  TLimits limits;
  int jobs = 1;  // threads that make labyrinths
};

// One start of a labyrinth, with its full-knowledge cost.
struct TSeasonStart {
  int64_t id = 0;  // in the database
  arena::TStart start;
  int fullCost = 0;
};

struct TSeasonLabyrinth {
  int64_t id = 0;
  bool practice = false;
  std::string name;  // the recipe of this one labyrinth, or the file's name in its folder
  std::string kind;  // "file" or the generator's kind
  int w = 0, h = 0, vis = 0;
  std::string digest;
  std::string board;  // the labyrinth file's text
  std::vector<TSeasonStart> starts;
};

// The name of a season's labyrinth as the public sees it: a generator's recipe without its seed,
// which with the recipe would make the labyrinth again (the seeds of a season are consecutive, so
// one would give them all); the kind, size and other options stay.  A file's name ("kind" is
// "file") is shown as it is.
std::string PublicLabyrinthName(const std::string& name, const std::string& kind);

// Makes the labyrinths of "plan" and checks them.  False with "err" set to one line naming the
// recipe or file and what is wrong: a malformed recipe, a recipe with seeds of its own, a file
// that is no labyrinth, a start that reaches no exit.
bool MakeSeason(const TSeasonPlan& plan, std::vector<TSeasonLabyrinth>& labs, uint64_t& seed,
                uint64_t& practiceSeed, std::string& err);

// Stores the season's labyrinths, starts and settings in a new league database.
void StoreSeason(TDb& db, const TSeasonPlan& plan, uint64_t seed, uint64_t practiceSeed,
                 std::vector<TSeasonLabyrinth>& labs);

// The season as stored: the labyrinths in their order (season first, then practice), each with
// its starts.
struct TSeason {
  TLimits limits;
  uint64_t seed = 0;
  int starts = 0;
  std::vector<std::string> recipes;  // empty for a season from a folder
  std::vector<TSeasonLabyrinth> labs;
  int SeasonGames() const;                           // starts of the season's labyrinths
  const TSeasonLabyrinth* Practice(size_t k) const;  // the k-th practice labyrinth, or null
};

TSeason LoadSeason(TDb& db);

// A setting of the settings table; "" when none.
std::string Setting(TDb& db, const std::string& name);

}  // namespace league

#endif  // TAVRIK_LEAGUE_SEASON_H
