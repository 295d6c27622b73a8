// The HTML documents of the replay: one self-contained page per game, and an index of games.
// Both open from disk and fetch nothing.  The page's embedding interface, window.tavrikReplay,
// is described in docs/replay.md.
#ifndef TAVRIK_REPLAY_PAGE_H
#define TAVRIK_REPLAY_PAGE_H

#include <string>
#include <vector>

#include "replay/record.h"

namespace replay {

// What a page holds besides the game.
struct TPageExtras {
  // The page stands in a frame of the comparison of two games: it shows only the board and the
  // panel, and the page around it moves it (docs/replay.md).
  bool embedded = false;
};

// The page of one game: the board, the robot and its cone, what it has seen, its path, the
// counters, the regret, and controls to move through the game.
std::string ReplayPage(const TGameRecord& record, const TPageExtras& extras = {});

// One game of an index.
struct TIndexEntry {
  std::string log;                      // the log as named on the command line
  std::string link;                     // the page, relative to the index; "" when none
  const TGameRecord* record = nullptr;  // null when the log could not be replayed
  std::string error;                    // why not, when record is null
};

// A page listing the games with their labyrinth, robot, verdict, moves and cost, each linked to
// its replay.
std::string IndexPage(const std::vector<TIndexEntry>& entries);

}  // namespace replay

#endif  // TAVRIK_REPLAY_PAGE_H
