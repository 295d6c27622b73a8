// The pages beside each game's log in a run's directory: the game's replay page (named as
// tavrik-replay names it, so that either may write it), the page of what its robot printed,
// which shows that output as text, and the comparison with another robot's game of the same
// labyrinth and start.
#ifndef TAVRIK_ARENA_PAGES_H
#define TAVRIK_ARENA_PAGES_H

#include <string>
#include <vector>

#include "arena/result.h"

namespace arena {

// "logs/X.log" -> "logs/X.html".  REQUIRES: "log" ends in ".log".
std::string ReplayPageOf(const std::string& log);
// "logs/X.log" -> "logs/X.out.html".  REQUIRES: "log" ends in ".log".
std::string OutputPageOf(const std::string& log);
// "logs/X.log" -> "logs/X.compare.html".  REQUIRES: "log" ends in ".log".
std::string ComparePageOf(const std::string& log);

// Whether a page stands at "path" as a regular file of its own, not a link or another kind of
// file planted under its name: only such a page is kept and linked from the report; one that is
// not is written anew (the write replaces what stands there) or left unlinked.
bool IsGamePage(const std::string& path);

// For each game of "games" that another robot played on the same labyrinth from the same start:
// that other robot's game, the best of them (won before lost, then the cheaper, then by the
// robot's name); none (-1) for the others.  By index into "games".
std::vector<int> ComparedGames(const std::vector<TGameResult>& games);

// Writes the comparison page of game "r" with game "other" beside r's log, unless it is there:
// a page that frames the two replay pages (replay/compare.h).  Nothing when either has no log.
void WriteComparePage(const std::string& dir, const TGameResult& r, const TGameResult& other);

// Writes the pages of game "r" in the run's directory "dir" that are missing: the replay page
// when its log replays (a log cut short, by a full disk say, gets none and keeps its record),
// and the output page when its robot printed something.  The log and the output are read only
// as regular files under their own names (never through a link, never a FIFO).  "maxMoves" is the
// run's move limit, the most moves that a log of the run holds.  Safe to call for different games
// from several threads at once.
void WriteGamePages(const std::string& dir, const TGameResult& r, int maxMoves = LocalMoveLimit);

}  // namespace arena

#endif  // TAVRIK_ARENA_PAGES_H
