// Seeded labyrinths of every kind.
//
// A labyrinth is a pure function of its options and seed: the same bytes on every machine and
// compiler (see gen/random.h).  Each step of the generation draws from a stream of its own
// (TRandom::Stream(seed, step)): 1 the kind's walls and floor, 2 the exits, 3 the start, 4 the
// blocks, 5 the hidden walls.  So changing the blocks leaves the maze, its exits and its start
// where they were.
//
// What every labyrinth promises:
// - it loads with TBoard::Load after TBoard::Save and passes CheckPlayable: walls all round,
//   "exits" exits on the border and none in a corner, the start (when marked) on a clear inner
//   tile;
// - unless sealed, every clear tile, the start among them, reaches an exit when blocks may be
//   carried aside (so also the start that a program draws for a labyrinth without one);
// - when sealed, the inner tile in front of every exit is a wall, so no tile reaches an exit;
// - with blocks, about half of them stand where they cut the passable tiles apart (a corridor,
//   a door), so that some routes need them carried aside; the rest anywhere on free floor;
// - a hidden wall stands next to a block, only where it cuts no tiles apart.
#ifndef TAVRIK_GEN_GENERATE_H
#define TAVRIK_GEN_GENERATE_H

#include "game/tavrik.h"
#include "gen/options.h"

// The labyrinth of "o".  REQUIRES: CheckOptions(o) finds nothing wrong (the contract
// "CheckOptions(o, TOptionStyle::Recipe).empty()").
TBoard Generate(const TGenOptions& o);

// The number of tiles of the board that hold "tile".
int CountTiles(const TBoard& b, TTile_ tile);

#endif  // TAVRIK_GEN_GENERATE_H
