// The built-in robot TMyBehavior.
//
// The robot never sees the board.  It keeps its own map of what it has seen, in a frame of its
// own: it starts in the middle cell of a square map large enough to hold the whole board in any
// orientation, and calls its first facing direction 1.  Before every move it replays its own
// previous move on the map and merges the visible tiles.  When it runs out of planned moves it
// searches the cheapest way (in the game's move costs) to every reachable cell and facing, and
// then heads, in this order of preference, for the cheapest exit, for the cheapest place from
// which something unknown comes into view, tests the solid-looking cell in front of it by trying
// to pick it up, or goes to the cheapest place where such a test can be made.  When nothing at
// all is left to try, it turns left on the spot, and plans again only once its map or its cell
// has changed.
//
// Blocks on the way are carried aside with fixed move sequences, and every tie between equally
// cheap choices is broken in a fixed way, so the robot's moves are fully determined by the game.
#ifndef TAVRIK_ROBOT_TAVRIKMY_H
#define TAVRIK_ROBOT_TAVRIKMY_H

#include <cstdint>
#include <deque>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "game/tavrik.h"
#include "robot/heap.h"

// The robot's map codes; each is the character code of its letter, so a map row prints as text.
enum TMyTile_ : int {
  TileClear = '.',        // free cell, also a seen cell outside the board
  TileExit = 'x',
  TileWall = 'W',         // a wall, known for certain
  TileBlock = 'B',        // a block on a free cell
  TileBlockExit = 'C',    // a block on an exit
  TileBlockOrWall = '#',  // seen as solid; a block or an inner wall, not yet known which
  TileUnknown = '?',      // never seen
};

// Merges [from, to] into the first nCov ranges of "cov" in place, exactly as the game's
// AddCoveredRange merges into a list, and updates nCov.  Writes at most one element beyond the
// old count and allocates nothing.  Sets wasFullyCovered, leaving "cov" and nCov unchanged, when
// [from, to] already lay inside one range.  REQUIRES: from < to; cov[0].from <= from; room for
// nCov + 1 ranges.
void AddCoveredRange(TAngleRange* cov, int& nCov, const TAngle& from, const TAngle& to,
                     bool& wasFullyCovered);

class TMyBehavior : public IBehavior {
 public:
  TMyBehavior() = default;
  TMyBehavior(const TMyBehavior&) = delete;
  TMyBehavior& operator=(const TMyBehavior&) = delete;

  // "TMyBehavior".
  std::string GetName() override;
  // Forgets the previous game and starts a fresh map for a w x h board with visibility vis.
  void NewGame(int w, int h, int vis) override;
  // Updates the map from the previous move and the visible tiles, then returns the next move.
  // The robot's internal checks fail a contract when the game disagrees with its own replay.
  TMove_ GetMove(bool carries_, std::vector<TVisibleTile> visibleTiles) override;
  // Does nothing.
  void GameOver(bool won, std::string message) override;

  // The number of planning steps (searches) in the current game; a measure of the robot's work.
  int PlanCount() const { return nPlans; }

 private:
  // Tests and benchmarks look at the robot's internals through this struct, which only they
  // define.
  friend struct TMyBehaviorProbe;

  // --- knowledge map (knowledge.cpp)
  // REQUIRES: 0 <= x < ww and 0 <= y < hh.
  int GetTile(int x, int y) const {
    REQUIRE(0 <= x && x < ww && 0 <= y && y < hh);
    return knownTiles[size_t(y * ww + x)];
  }
  // Writes one cell and keeps the planners' incremental records (frontier, predictions,
  // reachable area) in step with it.  REQUIRES: 0 <= x < ww and 0 <= y < hh.
  void SetTile(int x, int y, int t);
  void SetUpMap(int w_, int h_, int vis_);
  void SetUpCone();
  // Replays the previous move on the map and merges what the robot sees now.
  void UpdateKnowledge(bool carries_, std::vector<TVisibleTile> visibleTiles);
  void ReplayLastMove(bool carries_);
  void MergeVisibleTile(const TVisibleTile& vt);
  bool IsFree(int x, int y) const {  // TileClear or TileExit
    const int t = GetTile(x, y);
    return t == TileClear || t == TileExit;
  }
  // A TileUnknown cell inside columns and rows vis .. size - vis - 1 with a known cell among
  // its eight neighbours.
  bool IsFrontierCell(int x, int y) const;
  // Adds delta to frontierNear over the (2 * vis + 1) square centred on (x, y).
  void AddFrontierSquare(int x, int y, int delta);
  // Forgets the predictions of every state whose view cone may hold (x, y).
  void ForgetPredictions(int x, int y);

  // --- shortest paths over states (search.cpp)
  // Costs and predecessors of every state reachable from the robot's current state: StartSearch
  // then SettleGroup until it returns false.
  void BuildPathQueue();
  // Forgets the previous search and puts the robot's current state into the queue.
  void StartSearch();
  // Settles every state of the next cost, in the heap's order, appending them to "settled";
  // false when nothing is left to settle.
  bool SettleGroup();
  // Offers a way into "to"; keeps it only when it is strictly cheaper than the known one.
  void RelaxState(int from, int to, int cost);
  // Walks the settled states one cost at a time, settling more on demand, and returns the first
  // state that pick(begin, end) chooses from a group settled[begin, end); -1 when no group gives
  // one.  Which state a planner takes thus depends only on the costs and the state indices.
  template <typename TPick>
  int ScanGroups(TPick pick);
  // The reached state with the smallest index in settled[b, e) that "qualifies"; -1 for none.
  template <typename TPred>
  int SmallestIn(size_t b, size_t e, TPred qualifies) const;
  // Fills pathQueue with the cells from the robot to "target" and destDir with its facing.
  // REQUIRES: a search since the last change; target reached and not the current state.
  int BuildPathTo(int target);
  // Brings reachCells up to date after the set of passable cells has grown.
  void UpdateReach();
  // Adds the passable cells connected to "seed" to reachCells.
  void Flood(int seed);

  // --- path and move queues (queues.cpp)
  // Expands the next cell of pathQueue into moves.  REQUIRES: moveQueue empty, pathQueue not.
  void FillMoveQueue();
  // REQUIRES: ! moveQueue.empty().
  TMove_ PopMove();
  void PushMoves(std::initializer_list<TMove_> moves);
  // Appends the one turn from facing a to facing b (nothing when they are equal).
  void PushTurn(int a, int b);
  // Appends the sequence that carries the block in the next cell aside and steps onto it, for a
  // robot at (x, y) about to step in direction b.
  void PushBlockSequence(int x, int y, int b);
  // Appends the moves that put a carried block down on the first free one of the left, right
  // and behind neighbours of (x, y) relative to facing b (or on (x, y) itself when none is free,
  // stepping ahead first) and leave the robot in the cell ahead of (x, y), facing b.
  void PushPutAside(int x, int y, int b);

  // --- prediction (predict.cpp)
  // True when, from cell (x, y) facing "facing", some TileUnknown cell would be visible past the
  // cells that the map knows to block sight.  "cov" is scratch space of maxCov ranges; nothing
  // is allocated and neither the map nor the planning data change.
  // REQUIRES: vis <= x < ww - vis, vis <= y < hh - vis; maxCov >= vis * vis + 2 * vis + 2.
  bool AreAnyUnknownFieldsVisible(int x, int y, int facing, TAngleRange* cov, int maxCov) const;
  // The same for a state, remembered until the map changes within its view cone.
  bool SeesUnknown(int state);

  // --- exploration (explore.cpp)
  // Plans the way to the cheapest state from which something unknown comes into view.
  bool BuildPathToUnknown();
  // Whether some reached state near the frontier would see something unknown.
  bool AnyReachableStateSeesUnknown();

  // --- decision (tavrikmy.cpp)
  TMove_ ChooseMove();
  void PlanPath();
  bool BuildPathToNearestExit();
  bool StartPickupTest();
  void BuildPathToPickupTest();
  void FinishPickupTest();

  int xp = 0, yp = 0;  // the robot's cell on the map
  int dir = 0;         // the robot's facing in its own frame
  bool carries = false;  // the robot carries a block, as of the latest GetMove
  int w = 0, h = 0, vis = 0;  // board size and visibility range from NewGame
  int ww = 0, hh = 0;         // map size
  std::vector<int> knownTiles;  // ww * hh TMyTile_ values, row-major
  bool isFirstMove = false;     // no previous move to replay yet
  TMove_ lastMove = moveForward;  // the move the previous GetMove returned
  bool sawNewExit = false;      // the latest update found an exit in a TileUnknown cell
  bool isPickupTest = false;    // the last move was the pick-up of a pickup test
  // The last planning step found no plan, and neither the map nor the robot's cell has changed
  // since: planning again would find nothing again.
  bool isStuck = false;
  int nPlans = 0;  // planning steps in this game

  THeap<int, int> spHeap;     // search queue: index = state, key = cost
  std::vector<int> spPrev;    // ww * hh * 4: the state the cheapest way comes from; -1 for none
  std::vector<int> spLen;     // ww * hh * 4: cost of the cheapest way; -1 when not reached
  std::deque<TMove_> moveQueue;  // moves still to return, front first
  int mqDest = -1;               // the cell that moveQueue leads to; -1 when none is pending
  std::deque<int> pathQueue;     // cells still to enter, front first
  int destDir = -1;              // facing wanted at the end of the path; -1 when none

  // The search settles states lazily, one cost at a time, only as far as the planners need;
  // everything below is sized by NewGame, so a planning step allocates nothing.
  std::vector<int> spTouched;   // states with spLen set in the current search
  std::vector<int> settled;     // settled states in the order of settling
  std::vector<int> groupEnds;   // end of each cost group in "settled"
  std::vector<int> groupCands;  // scratch: candidate states of one group

  // Incremental records of the map, kept by SetTile.
  std::vector<int> frontierNear;     // per cell: frontier cells within its (2 * vis + 1) square
  std::vector<int8_t> predCache;     // per state: SeesUnknown, or -1 when not known
  std::vector<int> pending;          // scratch: reached candidate states without a prediction
  std::vector<TAngleRange> cov;      // scratch coverage of the prediction
  // The cells reachable from the robot's cell through passable ones (clear, exit, block).  The
  // passable cells only ever grow, so the area only grows, where a new passable cell joins it.
  std::vector<int> reachCells;
  std::vector<uint8_t> reachMark;  // per cell: 1 when it is in reachCells
  std::vector<int> newPassable;    // cells that have become passable since UpdateReach
  bool reachHasExit = false;       // an exit (free or under a block) is among reachCells
  // The view cone in the order of the sweep: each cell's extent, and for each facing the
  // offset of its map cell from the viewer's cell.
  std::vector<TAngleRange> coneExt;
  std::vector<int> coneOff;  // 4 * coneExt.size()
};

template <typename TPick>
int TMyBehavior::ScanGroups(TPick pick) {
  for (size_t g = 0;; ++g) {
    if (g == groupEnds.size() && !SettleGroup()) return -1;
    const size_t b = g == 0 ? 0 : size_t(groupEnds[g - 1]), e = size_t(groupEnds[g]);
    const int s = pick(b, e);
    if (s >= 0) return s;
  }
}

template <typename TPred>
int TMyBehavior::SmallestIn(size_t b, size_t e, TPred qualifies) const {
  int best = -1;
  for (size_t i = b; i < e; ++i)
    if ((best < 0 || settled[i] < best) && qualifies(settled[i])) best = settled[i];
  return best;
}

// A new built-in robot.
std::unique_ptr<IBehavior> CreateMyBehavior();

#endif  // TAVRIK_ROBOT_TAVRIKMY_H
