// What a robot lost, move by move, against a player that knows the whole board: the regret.
//
// After move n the robot has paid cost(n); from where it stands, on the board as it then stands
// (the blocks where the moves have put them), the cheapest way to an exit costs full(n), the
// full-knowledge cost of gen/cost.h.  The regret is cost(n) + full(n) - full(0): 0 for a perfect
// game, and each rise marks a move that cost more than it had to.  It falls only at a move that
// picks a block up, so never on a board without blocks (docs/replay.md, "Regret", says why and
// what holds with blocks).
#ifndef TAVRIK_REPLAY_REGRET_H
#define TAVRIK_REPLAY_REGRET_H

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "replay/record.h"

class TCostField;

namespace replay {

// Per state n (0 = the start): full(n), -1 when no exit can be reached from there; 0 once a
// legal move has reached an exit.
std::vector<int> FullKnowledgeCosts(const TGameRecord& record);

// The same for a record that grows, a game still being played: each Follow adds the costs of the
// states it has not seen yet.
//
// The costs of the last few boards the game stood on are kept, so that a block put back where it
// was finds its board's costs at once: a robot that picks a block up and puts it down again, over
// and over (a learning one that is stuck, say), would otherwise have the costs of half the board
// worked out again at every move.
class TFullCosts {
 public:
  explicit TFullCosts(const TGameRecord& record);
  ~TFullCosts();
  TFullCosts(const TFullCosts&) = delete;
  TFullCosts& operator=(const TFullCosts&) = delete;

  // The costs of all states of "record", a later record of the same game.
  const std::vector<int>& Follow(const TGameRecord& record);

 private:
  // The board of the next state: the current one with "changed".
  void Change(const std::vector<TChangedTile>& changed);

  static constexpr size_t FieldsKept = 4;
  struct TKept {
    std::unique_ptr<TCostField> field;
    uint64_t used = 0;  // when it was the current one last
  };
  std::vector<TKept> kept;  // the costs of the boards seen last, at most FieldsKept
  size_t current = 0;       // the one of the board as the states followed left it
  TBoard board;             // that board
  uint64_t clock = 0;
  std::vector<int> full;
};

// The regret in state n from the costs above; none when full(n) or full(0) is none.
// REQUIRES: 0 <= n < record.StateCount() and full from FullKnowledgeCosts(record).
std::optional<int> RegretAt(const TGameRecord& record, const std::vector<int>& full, int n);

}  // namespace replay

#endif  // TAVRIK_REPLAY_REGRET_H
