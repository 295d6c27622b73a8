// The pages beside each game's log in a run's directory: the game's replay page (named as
// tavrik-replay names it, so that either may write it) and the page of what its robot printed,
// which shows that output as text.
#ifndef TAVRIK_ARENA_PAGES_H
#define TAVRIK_ARENA_PAGES_H

#include <string>

#include "arena/result.h"

namespace arena {

// "logs/X.log" -> "logs/X.html".  REQUIRES: "log" ends in ".log".
std::string ReplayPageOf(const std::string& log);
// "logs/X.log" -> "logs/X.out.html".  REQUIRES: "log" ends in ".log".
std::string OutputPageOf(const std::string& log);

// Writes the pages of game "r" in the run's directory "dir" that are missing: the replay page
// when its log replays (a log cut short, by a full disk say, gets none and keeps its record),
// and the output page when its robot printed something.  "maxMoves" is the run's move limit, the
// most moves that a log of the run holds.  Safe to call for different games from several
// threads at once.
void WriteGamePages(const std::string& dir, const TGameResult& r, int maxMoves = LocalMoveLimit);

}  // namespace arena

#endif  // TAVRIK_ARENA_PAGES_H
