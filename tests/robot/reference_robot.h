// A plain, unoptimised robot that decides its moves by the same rules as TMyBehavior, written for
// the tests to play side by side with the real one.
//
// Everything is done the straightforward way: a full search over every state of the map at each
// planning step, a full scan of the map for the frontier, one flag per candidate cell, a fresh
// prediction for every candidate asked, and a planning step whenever the queues run dry.  Its
// moves are the robot's rules and nothing else, so any move in which the real robot differs
// from it is a fault of one of the two.
//
// The map is not kept the real robot's way: each cell's code follows from the facts the robot
// has learnt of it (see the knowledge map in reference_robot.cpp), so that a fault in the real
// robot's update of its map shows as a difference.
//
// Two decisions that the rules leave open are taken as the real robot takes them: the map is a
// square of 2 * (max(w, h) + vis - 1) + 1 cells with the robot in its middle cell, so that it
// holds the board in every starting orientation; and when nothing at all is left to plan the
// robot turns left.
#ifndef TAVRIK_TESTS_ROBOT_REFERENCE_ROBOT_H
#define TAVRIK_TESTS_ROBOT_REFERENCE_ROBOT_H

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "game/tavrik.h"

namespace reference {

// The robot's map codes, the character codes of their letters.
enum TRefTile_ : int {
  RefClear = '.',
  RefExit = 'x',
  RefWall = 'W',
  RefBlock = 'B',
  RefBlockExit = 'C',
  RefBlockOrWall = '#',
  RefUnknown = '?',
};

// An indexed binary min-heap of (key, value) records over the values 0 .. n - 1, with a table of
// each value's slot so that a key can be changed in place.  Records of equal key never pass each
// other while sifting; on equal children the left one is taken.
class TRefHeap {
 public:
  struct TRec {
    int key;
    int value;
  };

  // Empties the heap for the values 0 .. n - 1.
  void Reset(int n);
  // Inserts "value" with "key", or changes the key of the value already in the heap.
  // REQUIRES: 0 <= value < n and the value was not popped since the last Reset.
  void Update(int value, int key);
  bool Empty() const { return recs.empty(); }
  // Removes and returns the record of least key.  REQUIRES: ! Empty().
  TRec Pop();

 private:
  void SiftUp(int s);
  void SiftDown(int s);

  std::vector<int> slotOf;  // per value: its slot in recs; -1 when never inserted
  std::vector<TRec> recs;   // slot 0 is the root; the parent of s is (s - 1) / 2
};

// Merges [from, to] into the first nCov ranges of the fixed array "cov" in place, with two
// one-range buffers, and updates nCov; the result is the list the game's own merge would give.
// Sets wasFullyCovered, changing nothing, when [from, to] lay inside one range.
// REQUIRES: from < to; cov[0].from <= from; room for nCov + 1 ranges.
void MergeRange(TAngleRange* cov, int& nCov, const TAngle& from, const TAngle& to,
                bool& wasFullyCovered);

class TRefRobot : public IBehavior {
 public:
  std::string GetName() override { return "reference"; }
  void NewGame(int w, int h, int vis) override;
  TMove_ GetMove(bool carries_, std::vector<TVisibleTile> visibleTiles) override;
  void GameOver(bool, std::string) override {}

  // The number of planning steps in the current game.
  int PlanCount() const { return nPlans; }
  // The map as of the latest GetMove: its cells (row-major, the width is MapWidth()), and the
  // robot's cell and facing on it.
  const std::vector<int>& Map() const { return knownTiles; }
  int MapWidth() const { return ww; }
  int Xp() const { return xp; }
  int Yp() const { return yp; }
  int Dir() const { return dir; }

 private:
  // What the robot has learnt of one cell.
  struct TCellFacts {
    bool known = false;     // seen, or stood on, or acted upon
    bool exit = false;      // seen as an exit
    bool solid = false;     // something solid lies there as last seen or done
    bool wall = false;      // a wall for certain: seen as the border, or did not come up
    bool ownBlock = false;  // the robot put a block there and has not taken it since
  };
  // The code that a cell with these facts holds.
  static int Derived(const TCellFacts& f);
  int GetTile(int x, int y) const;
  // Adds what "fact" records to the facts of cell (x, y), which is then known.
  void Learn(int x, int y, const std::function<void(TCellFacts&)>& fact);
  bool IsFree(int x, int y) const;

  void UpdateKnowledge(bool carries_, const std::vector<TVisibleTile>& visibleTiles);
  void ReplayLastMove(bool carries_);
  void MergeVisibleTile(const TVisibleTile& vt);

  void BuildPathQueue();
  void RelaxState(int from, int to, int cost);
  void BuildPathTo(int target);

  void FillMoveQueue();
  TMove_ PopMove();
  void PushTurn(int a, int b);
  void PushBlockSequence(int x, int y, int b);

  bool AreAnyUnknownFieldsVisible(int x, int y, int facing, TAngleRange* cov, int maxCov) const;
  bool IsFrontierCell(int x, int y) const;
  bool BuildPathToUnknown();

  TMove_ ChooseMove();
  // False when no planner found anything to do.
  bool PlanPath();
  bool BuildPathToNearestExit();
  bool StartPickupTest();
  bool BuildPathToPickupTest();
  void FinishPickupTest();

  int xp = 0, yp = 0;  // the robot's cell
  int hx = 0, hy = 0;  // its heading, one step ahead
  int dir = 0;         // the facing 0 .. 3 of that heading, for the planners' state indices
  bool carries = false;
  int w = 0, h = 0, vis = 0, ww = 0, hh = 0;
  std::vector<TCellFacts> facts;  // ww * hh, row-major
  std::vector<int> knownTiles;    // ww * hh, row-major: Derived of each cell's facts
  bool isFirstMove = false;
  TMove_ lastMove = moveForward;
  bool sawNewExit = false;
  bool isPickupTest = false;
  int nPlans = 0;
  // After a planning step that found nothing: the map and the cell it was made on.  Turning on
  // the spot cannot give a plan there (every facing of a reachable cell is reachable), so the
  // robot turns again without planning until either differs.
  bool isStuck = false;
  std::vector<int> stuckTiles;
  int stuckX = -1, stuckY = -1;

  TRefHeap spHeap;
  std::vector<int> spPrev, spLen;  // ww * hh * 4 each
  std::deque<TMove_> moveQueue;
  int mqDest = -1;
  std::deque<int> pathQueue;
  int destDir = -1;
};

}  // namespace reference

#endif  // TAVRIK_TESTS_ROBOT_REFERENCE_ROBOT_H
