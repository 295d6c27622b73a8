// Internal to gen/: the walls and floor of each kind of labyrinth.  Each layout receives a board
// whose tiles are all walls and carves floor into its inner tiles only; the border stays wall.
//
// Mazes and rooms are laid on a lattice of cells at the odd columns and rows (1, 3, 5, ...),
// with the tile between two neighbouring cells as the wall or the passage between them.  On a
// side of even length the last inner column or row lies outside the lattice; mazes put short dead
// ends into it and rooms that reach it grow into it, so the border has openings on every side.
#ifndef TAVRIK_GEN_LAYOUTS_H
#define TAVRIK_GEN_LAYOUTS_H

#include "game/tavrik.h"
#include "gen/options.h"
#include "gen/random.h"

namespace gen {

// A perfect maze by "algo"; then, when "loops" is above 0, that share of its dead ends opened.
void LayMaze(TBoard& b, TRandom& rnd, TMazeAlgo_ algo, TFraction loops);
// Rooms that keep at least one lattice cell apart, with a maze of corridors between them, every
// area joined to the others through doors, and the corridors' dead ends filled back in.
void LayRooms(TBoard& b, TRandom& rnd);
// Every inner tile floor, then each a wall with probability "walls".
void LayField(TBoard& b, TRandom& rnd, TFraction walls);
// Each inner tile rock with probability "walls", then five rounds of the cellular automaton that
// makes a tile rock when at least five of the nine tiles around and including it are (the border
// counts as rock).
void LayCaves(TBoard& b, TRandom& rnd, TFraction walls);

}  // namespace gen

#endif  // TAVRIK_GEN_LAYOUTS_H
