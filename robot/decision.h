// The built-in robot's move decision.
//
// In every turn the robot either returns the next move of its current plan or plans anew, trying
// in this order: the cheapest exit; else the cheapest state from which something unknown comes
// into view; else a pickup test on the solid-looking cell in front of it, which tells a block
// (it comes up) from an inner wall (it does not); else the way to the cheapest state that faces
// such a cell.  When none of them yields anything the robot turns left on the spot, and it does
// not plan again until its map or its cell changes.  Every tie between equally cheap choices is
// broken by state index (row, then column, then facing), so the moves follow from the game alone.
#ifndef TAVRIK_ROBOT_DECISION_H
#define TAVRIK_ROBOT_DECISION_H

#include <vector>

#include "game/tavrik.h"
#include "robot/knowledge.h"
#include "robot/predict.h"
#include "robot/queues.h"
#include "robot/search.h"

class TDecider {
 public:
  // Decides for the robot of "map", which it reads (and whose change list it consumes); the map
  // must outlive it.
  explicit TDecider(TKnowledge& map) : map(map), search(map), predictor(map) {}
  TDecider(const TDecider&) = delete;
  TDecider& operator=(const TDecider&) = delete;

  // Sizes the planning tables for the map's new game and forgets every plan and record of the
  // previous one.  REQUIRES: after the map's NewGame.
  void NewGame();

  // One turn of the robot: brings the map up to date (Update), chooses the next move and records
  // it on the map for the next update.
  TMove_ Move(bool carries_, const std::vector<TVisibleTile>& visibleTiles);
  // The next move for the robot of the map as it is now: the outcome of a pickup test is looked
  // at first, then the current plan is followed, cell by cell; when it is used up, or an exit
  // has just come into view for the first time and the current cell is reached, a new plan is
  // made.  REQUIRES: the map updated since the previous move.
  TMove_ ChooseMove();
  // Makes a new plan from where the robot stands: a path to follow, or a pickup test to start, or
  // neither when nothing is left to try.  REQUIRES: no plan pending (no queued move, no path, no
  // pickup test running).
  void PlanPath();

  // Forgets the current plan and a pickup test in progress; the next ChooseMove plans anew.
  void DropPlan();
  // Forgets what is kept from one planning step to the next (the view predictions and the
  // reachable area), so that the next step finds it all again.  Changes no decision.
  void ForgetRemembered();

  // The number of planning steps in the current game; a measure of the robot's work.
  int PlanCount() const { return nPlans; }
  // The move returned last was the pick-up of a pickup test, not yet looked at.
  bool IsPickupTest() const { return isPickupTest; }
  // The last planning step found nothing, and neither the map nor the robot's cell has changed
  // since: the robot turns without planning.
  bool IsStuck() const { return isStuck; }
  // The current plan: the path still to walk and the moves still to return.
  const TMoveQueues& Queues() const { return queues; }

 private:
  // Passes the map's changes on to the records that follow them (the remembered predictions, the
  // reachable area) and clears them.
  void Sync();
  void Plan();
  // Plans the way to "target", a state reached by the search.
  void PlanWayTo(int target);
  bool BuildPathToNearestExit();
  bool StartPickupTest();
  void BuildPathToPickupTest();
  void FinishPickupTest();
  // Exploration (explore.cpp): the way to the cheapest state that would see something unknown.
  bool BuildPathToUnknown();
  // Whether some reachable state near the frontier would see something unknown.
  bool AnyReachableStateSeesUnknown();

  TKnowledge& map;
  TStateSearch search;
  TViewPredictor predictor;
  TMoveQueues queues;
  bool isPickupTest = false;  // the last move was the pick-up of a pickup test
  bool isStuck = false;       // see IsStuck()
  int stuckCell = -1;         // the robot's cell when it got stuck
  int nPlans = 0;             // planning steps in this game
  // Scratch of the exploration planner, sized by NewGame.
  std::vector<int> groupCands;  // candidate states of one cost group
  std::vector<int> pending;     // ww * hh * 4: reachable candidate states without a prediction
};

#endif  // TAVRIK_ROBOT_DECISION_H
