// The labyrinths of a run: files, the labyrinth files in directories, and generated ones; their
// digests, the random draw of extra starts, and the full-knowledge cost of a start.
#ifndef TAVRIK_ARENA_LABYRINTHS_H
#define TAVRIK_ARENA_LABYRINTHS_H

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "arena/plan.h"
#include "gen/random.h"

namespace arena {

// How the labyrinths' starts are drawn (see StartsOf).
struct TStartsSetting {
  int extra = 0;  // drawn starts beyond the labyrinth's own
  uint64_t seed = 0;
};

// Both of these only name the labyrinths (TLabyrinth::Later); the run's workers make them
// (RunGames), so that reading, generating and digesting them is spread over the workers too.

// Files named in a directory are those ending in ".lab" or ".txt", found in the directory and
// its subdirectories, in the order of their paths.  A named file is taken whatever its name.
// Appends the labyrinths to "labs".  False, with "err" set to one line naming the path and the
// fault, when a path is empty or does not exist or a directory holds no labyrinth file; a file
// that is no playable labyrinth fails when it is made, with the same kind of line.
bool AddLabyrinthPath(const std::string& path, const TStartsSetting& starts,
                      std::vector<TLabyrinth>& labs, std::string& err);

// Appends the labyrinths of one generator recipe, one per seed.  False, with "err" set,
// for a malformed recipe.
bool AddGenerated(const std::string& recipe, const TStartsSetting& starts,
                  std::vector<TLabyrinth>& labs, std::string& err);

// Makes the named labyrinth "lab" (TLabyrinth::Make), keeping a generated board while the tiles
// of those kept, counted in "keptCells" (shared by the labyrinths of a run), stay within some 64
// million.  False, with the reason in "fault" (one line naming the file and what is wrong), when
// it holds no game; it is then left unmade.  Safe for different labyrinths from several threads.
bool MakeLabyrinth(TLabyrinth& lab, std::atomic<int64_t>& keptCells, std::string& fault);

// Makes every labyrinth of "labs" not made yet, on "jobs" threads.  False, with "err" set to the
// fault of the first in their order that holds no game; the others may be left unmade.
bool MakeLabyrinths(std::vector<TLabyrinth>& labs, int jobs, std::string& err);

// Drops every labyrinth that repeats an earlier one of "labs" (the same kind and name, which
// tell the labyrinth: a file named twice, a file and its directory, overlapping seed ranges), so
// that each game of the run is planned once.  Returns the number dropped and, in
// "firstDropped", the name of the first.
int DropRepeatedLabyrinths(std::vector<TLabyrinth>& labs, std::string& firstDropped);

// The labyrinth's digest: 16 hex digits of its file's bytes as the board writes them.
std::string DigestOf(const TBoard& board);

// The random draw of a labyrinth's extra starts, seeded from the run's seed and the digest.
class TStartDraw {
 public:
  TStartDraw(uint64_t seed, const std::string& digest);
  // A number in [0, n), uniform.  REQUIRES: n > 0.
  uint32_t Below(uint32_t n);

 private:
  TRandom random;  // the generator's own random numbers
};

// The cheapest cost from "start" to an exit with the whole board known; -1 when no exit can be
// reached.
int FullKnowledgeCost(const TBoard& board, const TStart& start);

}  // namespace arena

#endif  // TAVRIK_ARENA_LABYRINTHS_H
