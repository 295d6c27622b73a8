// Cheapest ways of the built-in robot over its states on the knowledge map.
//
// A state is a cell and a facing: state = (y * ww + x) * 4 + facing.  From a state the robot can
// turn left, turn round or turn right in its cell (cost 1 each) or step ahead: onto a TileClear or
// TileExit cell for 1, or through a TileBlock or TileBlockExit cell by carrying the block aside,
// for 7 when the robot's cell has a free neighbour to its left, right or behind and for 8 when it
// has none.  These are the game's costs of the moves that the move queue later issues.  Walls,
// solid-looking cells and unknown cells let nothing through.
//
// The search is Dijkstra's with the indexed heap, and it settles states one cost at a time: a
// planner wants the cheapest state of some kind, the first in index order on equal cost, and it
// can look at each complete group of equal cost before more is settled.  What it sees of the
// groups it looks at is exactly what a full search gives, ties included: a state keeps the first
// of several equally cheap ways offered to it, in the heap's order of settling and the order
// left, U-turn, right, forward.
//
// Beside the search the component keeps the area reachable from the robot: the cells connected
// to the robot's cell through passable ones (TileClear, TileExit, TileBlock, TileBlockExit).  The
// passable cells only ever grow, so the area is grown where a new passable cell joins it; whether
// any planner can find anything at all is decided from it beforehand.
#ifndef TAVRIK_ROBOT_SEARCH_H
#define TAVRIK_ROBOT_SEARCH_H

#include <cstdint>
#include <deque>
#include <vector>

#include "robot/heap.h"
#include "robot/knowledge.h"

class TStateSearch {
 public:
  // A search over the states of "map", which it reads and must outlive it.
  explicit TStateSearch(const TKnowledge& map) : map(map) {}
  TStateSearch(const TStateSearch&) = delete;
  TStateSearch& operator=(const TStateSearch&) = delete;

  // Sizes every table for the map's current size and forgets the search and the reachable area.
  // Nothing is allocated again until the next NewGame.  REQUIRES: after the map's NewGame.
  void NewGame();

  // Forgets the previous search and starts one from the robot's current state (cost 0).
  void StartSearch();
  // Settles every state of the next cost, in the heap's order, appending them to Settled();
  // false when nothing is left to settle.  REQUIRES: a search started on the map as it is now.
  bool SettleGroup();
  // A whole search: StartSearch, then SettleGroup until nothing is left.
  void BuildPathQueue();
  // Offers a way into state "to" from state "from" at "cost"; kept only when "to" has not been
  // reached or the cost is strictly less than its known one.  REQUIRES: a search started.
  void RelaxState(int from, int to, int cost);

  // Walks the settled states one cost group at a time, settling more on demand, and returns the
  // first state that pick(begin, end) chooses from a group Settled()[begin, end); -1 when no
  // group gives one.
  template <typename TPick>
  int ScanGroups(TPick pick);
  // The state with the smallest index in Settled()[b, e) that "qualifies"; -1 for none.
  template <typename TPred>
  int SmallestIn(size_t b, size_t e, TPred qualifies) const;

  // Fills pathQueue with the cells from the robot to the cell of "target", in walking order, each
  // once: the first a neighbour of the robot's cell (or that cell itself when only a turn is
  // needed), the last the target's.  Returns the target's facing, the one to take at the end.
  // REQUIRES: target reached by the search; the map and the robot unchanged since it started.
  int BuildPathTo(int target, std::deque<int>& pathQueue) const;

  // The cost of the cheapest way found to "state"; -1 when not reached.  Final for the settled
  // states.
  int Len(int state) const { return spLen[size_t(state)]; }
  // The state from which that way enters "state"; -1 for none (the start, or not reached).
  int Prev(int state) const { return spPrev[size_t(state)]; }
  // Both for every state, ww * hh * 4 entries.
  const std::vector<int>& Lens() const { return spLen; }
  const std::vector<int>& Prevs() const { return spPrev; }
  // The settled states in the order of settling.
  const std::vector<int>& Settled() const { return settled; }

  // Brings the reachable area up to date: from the robot's cell when the area does not hold it,
  // and from every cell of the map's change list that has become passable next to the area.
  // REQUIRES: every cell that has become passable since the previous call is in the change list.
  void UpdateReach();
  // Forgets the reachable area; the next UpdateReach finds it again from the robot's cell.
  void ForgetReach();
  // The cells of the reachable area, and whether an exit (free or under a block) is among them.
  const std::vector<int>& ReachCells() const { return reachCells; }
  bool ReachHasExit() const { return reachHasExit; }

 private:
  // Adds the passable cells connected to "seed" to the reachable area.
  void Flood(int seed);

  const TKnowledge& map;
  int ww = 0;      // the map's width, for decoding states
  int start = -1;  // the state the current search started from

  THeap<int, int> spHeap;      // search queue: index = state, key = cost
  std::vector<int> spPrev;     // ww * hh * 4: the state the cheapest way comes from; -1 for none
  std::vector<int> spLen;      // ww * hh * 4: cost of the cheapest way; -1 when not reached
  std::vector<int> spTouched;  // states with spLen set in the current search
  std::vector<int> settled;    // settled states in the order of settling
  std::vector<int> groupEnds;  // end of each cost group in "settled"

  std::vector<int> reachCells;     // the reachable area
  std::vector<uint8_t> reachMark;  // per cell: 1 when it is in reachCells
  bool reachHasExit = false;       // an exit (free or under a block) is among reachCells
};

template <typename TPick>
int TStateSearch::ScanGroups(TPick pick) {
  for (size_t g = 0;; ++g) {
    if (g == groupEnds.size() && !SettleGroup()) return -1;
    const size_t b = g == 0 ? 0 : size_t(groupEnds[g - 1]), e = size_t(groupEnds[g]);
    const int s = pick(b, e);
    if (s >= 0) return s;
  }
}

template <typename TPred>
int TStateSearch::SmallestIn(size_t b, size_t e, TPred qualifies) const {
  int best = -1;
  for (size_t i = b; i < e; ++i)
    if ((best < 0 || settled[i] < best) && qualifies(settled[i])) best = settled[i];
  return best;
}

#endif  // TAVRIK_ROBOT_SEARCH_H
