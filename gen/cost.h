// The full-knowledge cost of a labyrinth: what a robot that knew the whole board in advance, and
// planned as the built-in robot plans, would pay to reach an exit.  It is the yardstick for a
// robot's total cost on that labyrinth.
//
// The search runs over robot states, a tile and a facing, with the built-in robot's own
// transitions and costs.  From a state (x, y, d):
// - turn left, U-turn, turn right: the same tile facing d + 1, d + 2, d + 3 (mod 4), cost 1;
// - forward onto the tile F ahead when it is clear or an exit: cost 1;
// - forward through a block (or a block on an exit) at F, by carrying it aside: cost 7 when the
//   tile to the robot's left, right or behind is clear or an exit (the block goes there: pick up
//   2, turn with it 2, drop 1, turn back 1, step 1), otherwise 8 (pick up 2, step with it 2,
//   U-turn with it 2, drop it behind 1, U-turn 1);
// - a wall ahead, or the outside of the board: no move.
// The cost is the smallest total of a sequence of at least one move that ends on an exit tile,
// so a start on an exit costs 1 (any turn wins).  As in the robot's own search the board stays
// as it is: a block that has been carried aside is not put back anywhere on the board.
//
// Any board and any start are accepted.  "None" (an empty optional) means that no exit can be
// reached, also when the start is not one a game could begin at: outside the board, on a tile
// other than clear or exit, or with a facing outside 0 to 3.
#ifndef TAVRIK_GEN_COST_H
#define TAVRIK_GEN_COST_H

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "game/tavrik.h"

// The search with its work areas, kept between calls so that many starts on one board, or many
// boards, allocate nothing after the first.
class TCostSearch {
 public:
  // The full-knowledge cost from (x, y) facing dir; none when no exit can be reached.
  std::optional<int> Cost(const TBoard& b, int x, int y, int dir);

 private:
  static constexpr int MaxStep = 8;       // the dearest transition
  std::vector<int> dist;                  // per state: the cheapest cost found, -1 for none
  std::vector<int> buckets[MaxStep + 1];  // states by cost modulo MaxStep + 1
};

// The full-knowledge cost from every state of a board at once, kept up to date while a game
// changes the board: what the robot would still pay from wherever it stands, for its regret.
//
// Besides the states above (the robot carrying nothing) it knows the states of a robot that
// carries a block, with the game's costs for them:
// - turn left, U-turn, turn right: cost 2;
// - forward onto a clear tile or an exit: cost 2 (an exit so reached wins, block and all);
// - drop the block onto the clear tile or exit ahead: cost 1, and the robot carries nothing.
// After a drop the search remembers the block it put down for as long as the robot stays on its
// tile: from there it turns (cost 1 each) or carries that block aside as above (7 or 8), and a
// block carried aside from there may not go onto it.  Once the robot has left the tile the
// block is forgotten, as every block carried aside is.  So every move of a game costs at least
// what it takes off the cost of the state it leaves, on the board it leaves behind, except a
// pick-up of a block: with the block in hand the robot may carry it on, which the cost of a
// robot without one does not plan, so the cost after a pick-up may be below what carrying the
// block aside would still cost.
//
// The costs are held as one search backwards from the exits over every state, for the board as
// it stands; a change of a tile (a block picked up or put down) redoes the search only for the
// states whose cost it changes.
class TCostField {
 public:
  // The costs on a copy of "b" (its start is not used).
  explicit TCostField(const TBoard& b);

  // The full-knowledge cost from (x, y) facing dir, carrying a block or not: the cheapest total
  // of at least one move that ends on an exit.  None when no exit can be reached, and for a
  // state no game can be in: off the board, on a tile other than clear or exit, a facing
  // outside 0 to 3.
  std::optional<int> Cost(int x, int y, int dir, bool burden) const;

  // The tile at (x, y) becomes "tile", as a pick-up or a drop makes it.  REQUIRES: (x, y) on
  // the board.
  void Set(int x, int y, TTile_ tile);

  const TBoard& Board() const { return board; }

 private:
  // The two layers of states: the robot carrying nothing, carrying a block.
  enum TLayer_ { layerFree, layerBurden };
  struct TLayer {
    std::vector<int> g;    // the settled cost per state
    std::vector<int> rhs;  // the cost its moves give now
    // The states to settle by key, the smaller of g and rhs; an entry whose state has been
    // settled since, or whose key has changed, is skipped.
    std::vector<std::vector<int>> buckets;
    size_t cursor = 0;   // no bucket below holds an entry
    size_t waiting = 0;  // entries in the buckets
  };

  int RhsFree(int s) const;
  int RhsBurden(int s) const;
  int DropCost(int cell, int d) const;
  int ForwardFree(int cell, int d, int dropped) const;
  int Goal(TLayer_ l, int s) const;
  void Build(TLayer_ l);
  static void Push(TLayer& layer, int key, int s);
  static std::pair<int, int> Pop(TLayer& layer);  // (key, state) of a cheapest entry
  void Update(TLayer_ l, int s);
  void Settle(TLayer_ l, std::vector<int>* changed);
  void UpdateAround(TLayer_ l, int cell);

  TBoard board;
  int w, h;
  TLayer layers[2];
  // Work areas of Set: the free layer's states that a change moved, and the tiles whose drops
  // lead onto them (marked once each).
  std::vector<int> changedFree;
  std::vector<int> dropCells;
  std::vector<uint8_t> dropMark;
};

// The full-knowledge cost from (x, y) facing dir.
std::optional<int> FullKnowledgeCost(const TBoard& b, int x, int y, int dir);
// The same from the board's start; none when it marks no start.
std::optional<int> FullKnowledgeCost(const TBoard& b);

#endif  // TAVRIK_GEN_COST_H
