// What a robot lost, move by move, against a player that knows the whole board: the regret.
//
// After move n the robot has paid cost(n); from where it stands, on the board as it then stands
// (the blocks where the moves have put them), the cheapest way to an exit costs full(n), the
// full-knowledge cost of gen/cost.h.  The regret is cost(n) + full(n) - full(0): 0 for a perfect
// game, and each rise marks a move that cost more than it had to.  On a board without blocks it
// never falls; blocks carried aside can make the way on cheaper than it was.
#ifndef TAVRIK_REPLAY_REGRET_H
#define TAVRIK_REPLAY_REGRET_H

#include <optional>
#include <vector>

#include "replay/record.h"

namespace replay {

// Per state n (0 = the start): full(n), -1 when no exit can be reached from there; 0 once a
// legal move has reached an exit.
std::vector<int> FullKnowledgeCosts(const TGameRecord& record);

// The regret in state n from the costs above; none when full(n) or full(0) is none.
// REQUIRES: 0 <= n < record.StateCount() and full from FullKnowledgeCosts(record).
std::optional<int> RegretAt(const TGameRecord& record, const std::vector<int>& full, int n);

}  // namespace replay

#endif  // TAVRIK_REPLAY_REGRET_H
