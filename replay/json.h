// The game record as one JSON document: the stable form for other programs (see
// docs/replay.md for its fields).
#ifndef TAVRIK_REPLAY_JSON_H
#define TAVRIK_REPLAY_JSON_H

#include <string>

#include "replay/record.h"

namespace replay {

// The document, UTF-8, ending with a line feed.
std::string RecordJson(const TGameRecord& record);

// The labyrinth's rows as the labyrinth file writes them (TileChar), without the start marker; a
// block on an exit, which that file has no character for, as 'C'.
std::string BoardRow(const TBoard& board, int y);

// "clear", "exit", "block", "blockOnExit" or "wall".
const char* TileName(TTile_ tile);

}  // namespace replay

#endif  // TAVRIK_REPLAY_JSON_H
