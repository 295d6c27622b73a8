// The built-in robot TMyBehavior.
//
// The robot never sees the board.  It keeps its own map of what it has seen, in a frame of its
// own (TKnowledge, robot/knowledge.h): it starts in the middle cell of a square map large enough
// to hold the whole board in any orientation, and calls its first facing direction 1.  Before
// every move it replays its own previous move on the map and merges the visible tiles.  Then it
// decides (TDecider, robot/decision.h): it follows its plan, or, when the plan is used up, it
// searches the cheapest way, in the game's move costs, to every reachable cell and facing
// (TStateSearch, robot/search.h) and heads, in this order of preference, for the cheapest exit,
// for the cheapest place from which something unknown comes into view (TViewPredictor,
// robot/predict.h, tells what a place would show), tests the solid-looking cell in front of it by
// trying to pick it up, or goes to the cheapest place where such a test can be made.  When nothing
// at all is left to try, it turns left on the spot, and plans again only once its map or its cell
// has changed.  A plan is carried out one cell at a time (TMoveQueues, robot/queues.h).
//
// Blocks on the way are carried aside with fixed move sequences, and every tie between equally
// cheap choices is broken in a fixed way, so the robot's moves are fully determined by the game.
#ifndef TAVRIK_ROBOT_TAVRIKMY_H
#define TAVRIK_ROBOT_TAVRIKMY_H

#include <memory>
#include <string>
#include <vector>

#include "game/tavrik.h"
#include "robot/decision.h"
#include "robot/knowledge.h"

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
  int PlanCount() const { return decider.PlanCount(); }
  // What the robot knows and what it plans, to look at.
  const TKnowledge& Map() const { return map; }
  const TDecider& Decider() const { return decider; }

 private:
  TKnowledge map;         // what the robot has seen
  TDecider decider{map};  // its plans, on that map
};

// A new built-in robot.
std::unique_ptr<IBehavior> CreateMyBehavior();

#endif  // TAVRIK_ROBOT_TAVRIKMY_H
