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

#include <optional>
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

// The full-knowledge cost from (x, y) facing dir.
std::optional<int> FullKnowledgeCost(const TBoard& b, int x, int y, int dir);
// The same from the board's start; none when it marks no start.
std::optional<int> FullKnowledgeCost(const TBoard& b);

#endif  // TAVRIK_GEN_COST_H
