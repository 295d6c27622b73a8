// One picture of a whole game, for a report or a README.
#ifndef TAVRIK_REPLAY_SVG_H
#define TAVRIK_REPLAY_SVG_H

#include <string>

#include "replay/record.h"

namespace replay {

// An SVG document: the board as the game began (blocks moved are drawn where they ended), the
// cells shaded by how often the robot arrived on them, the path with its direction, the start
// and the end.  "cell" is the side of one tile in pixels; 0 fits the board to about 640 pixels.
std::string GameSvg(const TGameRecord& record, int cell = 0);

// The board alone, small, without the path: a thumbnail for an index.
std::string BoardThumbnail(const TBoard& board, int maxSide = 120);

}  // namespace replay

#endif  // TAVRIK_REPLAY_SVG_H
