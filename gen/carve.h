// Internal to gen/: operations on the floor of a labyrinth under construction, shared by the
// layouts of the kinds and by the steps that add exits, the start, blocks and hidden walls.
//
// "Floor" is tileClear; "passable" is every tile that a robot can cross when it may carry
// blocks aside: clear, exit, block and block on an exit.  Only inner tiles are ever carved.
#ifndef TAVRIK_GEN_CARVE_H
#define TAVRIK_GEN_CARVE_H

#include <cstdint>
#include <vector>

#include "game/tavrik.h"

namespace gen {

inline bool IsPassable(TTile_ t) { return t != tileWall; }

// Makes every tile of the board a wall.
void FillWithWalls(TBoard& b);
// Whether the board has a clear inner tile.
bool HasFloor(const TBoard& b);

// Leaves one area of floor: the largest 4-connected one (the first in row order among equal
// ones) stays; every other is walled up, or, with "join", joined to it by the shortest tunnel.
void ConnectFloor(TBoard& b, bool join);
// Makes the inner tile (x, y) floor and, when no other floor lies next to it, carves the
// shortest tunnel from it to the nearest floor.  REQUIRES: (x, y) is an inner tile.
void JoinToFloor(TBoard& b, int x, int y);

// Per tile, 1 for a passable tile whose loss would cut passable tiles apart (an articulation
// point of the passable tiles): a block there must be carried aside on some route.
std::vector<uint8_t> Chokepoints(const TBoard& b);
// Whether walling the inner tile (x, y) keeps connected every passable tile that was connected
// through it: its passable 4-neighbours are joined among its eight neighbours.  This is a local
// test; it may refuse a tile whose loss would in fact cut nothing.
bool CanWallIn(const TBoard& b, int x, int y);

}  // namespace gen

#endif  // TAVRIK_GEN_CARVE_H
