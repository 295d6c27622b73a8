// The comparison of two games of one labyrinth (two robots, or two versions of one): one page
// with both replay pages in frames, stepped together by move, each with its own panel, and both
// regret curves in one plot.  It opens from disk and fetches nothing beyond the frames' pages.
#ifndef TAVRIK_REPLAY_COMPARE_H
#define TAVRIK_REPLAY_COMPARE_H

#include <string>

#include "replay/record.h"

namespace replay {

// True when the two boards are one labyrinth: the same size, visibility and tiles.  The starts
// may differ.
bool SameLabyrinth(const TBoard& a, const TBoard& b);

// One of the two games, and where its frame finds its page: "link" to a replay page beside the
// comparison (relative to it), or, when "link" is empty, the page of "record" made here and held
// in the frame.  The frames tell the page the rest (the labyrinth, the moves, the verdicts).
struct TComparedGame {
  std::string player, log;              // the robot's name and the log, as the page names them
  const TGameRecord* record = nullptr;  // needed without a link
  std::string link;
};

// The comparison's game of a record, held in its frame.
TComparedGame Compared(const TGameRecord& record);

// The page.  REQUIRES: each game with a link or a record; two records of one labyrinth
// (SameLabyrinth).  A link names a replay page of a game of the same labyrinth as the other.
std::string ComparePage(const TComparedGame& a, const TComparedGame& b);

// A file path as the path of a relative URL: every byte but letters, digits, '-', '.', '_', '~'
// and '/' percent-coded.
std::string UrlPath(const std::string& path);

}  // namespace replay

#endif  // TAVRIK_REPLAY_COMPARE_H
