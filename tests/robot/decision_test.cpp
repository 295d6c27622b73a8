// The robot's move decision: which plan it makes, the pickup test, what it does when no plan is
// left, and the robot's life cycle over games.
#include "robot/decision.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "robot/predict.h"
#include "robot/tavrikmy.h"
#include "tests/robot/drawing.h"

namespace {

std::deque<int> Cells(const TDrawnMap& m, const std::vector<std::pair<int, int>>& xy) {
  std::deque<int> cells;
  for (const auto& c : xy) cells.push_back(m.Cell(c.first, c.second));
  return cells;
}

std::vector<TMove_> Moves(const TDecider& decider) {
  const std::deque<TMove_>& q = decider.Queues().Moves();
  return std::vector<TMove_>(q.begin(), q.end());
}

// Plans from a drawing in which the robot's own view holds nothing unknown, as after a real
// update.
void Plan(TDrawnRobot& m) {
  TViewPredictor pred(m.map);
  pred.NewGame();
  std::vector<TAngleRange> cov(size_t(m.map.Vis() * m.map.Vis() + 2 * m.map.Vis() + 2));
  ASSERT_FALSE(pred.AreAnyUnknownFieldsVisible(m.map.Xp(), m.map.Yp(), m.map.Dir(), cov.data(),
                                               int(cov.size())))
      << "the drawing is not a real view";
  m.decider.PlanPath();
}

TEST(DecisionTest, AReachableExitComesBeforeExploring) {
  // Turning round would show the unknown cell behind at cost 1; the exit costs 3.
  const std::vector<std::string> rows = {"WWWWW", "WWxWW", "WW.WW", "WW.WW",
                                         "WW^WW", "WW.WW", "WW?WW", "WWWWW"};
  TDrawnRobot m(rows);
  Plan(m);
  EXPECT_EQ(m.decider.Queues().PathQueue(), Cells(m, {{2, 3}, {2, 2}, {2, 1}}));

  std::vector<std::string> noExit = rows;
  noExit[1] = "WWWWW";
  TDrawnRobot n(noExit);
  Plan(n);
  EXPECT_EQ(n.decider.Queues().PathQueue(), Cells(n, {{2, 4}}));
  EXPECT_EQ(n.decider.Queues().DestDir(), 3);
}

TEST(DecisionTest, OfTwoEquallyCheapExitsTheSmallerStateIndexWins) {
  // One turn and two steps either way: the exit in the upper row has the smaller index.
  for (const char robot : {'>', '<'}) {
    TDrawnRobot m(
        {"WWWWW", "WWxWW", "WW.WW", std::string("WW") + robot + "WW", "WW.WW", "WWxWW", "WWWWW"});
    Plan(m);
    EXPECT_EQ(m.decider.Queues().PathQueue(), Cells(m, {{2, 2}, {2, 1}})) << robot;
  }
}

TEST(DecisionTest, ExploresTheCheapestStateThatSeesSomethingUnknown) {
  // Unknown cells lie round two corners; the left one is nearer.
  TDrawnRobot m({"WWWWWWWWW", "W?WWWWW?W", "W.WWWWW.W", "W.......W", "WWWW^WWWW", "WWWWWWWWW"});
  Plan(m);
  ASSERT_FALSE(m.decider.Queues().PathQueue().empty());
  // The plan ends where the robot looks up the left corridor.
  const int last = m.decider.Queues().PathQueue().back();
  EXPECT_EQ(last % m.map.Ww(), m.X(1));
  EXPECT_EQ(m.decider.Queues().DestDir(), 1);
}

TEST(DecisionTest, PickupTestOnABlock) {
  TDrawnRobot m({"WWW", "W#W", "W^W", "W.W", "WWW"});
  EXPECT_EQ(m.decider.Move(false, {TVisibleTile(0, 1, visBlockOrWall)}), movePickUp);
  EXPECT_TRUE(m.decider.IsPickupTest());
  // It came up: put it behind (left and right are walls) and step onto its cell.
  EXPECT_EQ(m.decider.Move(true, {TVisibleTile(0, 1, visClear)}), moveUTurn);
  EXPECT_FALSE(m.decider.IsPickupTest());
  EXPECT_EQ(Moves(m.decider), (std::vector<TMove_>{moveDrop, moveUTurn, moveForward}));
  EXPECT_EQ(m.map.GetTile(m.X(1), m.Y(1)), TileClear);
}

TEST(DecisionTest, PickupTestOnAWallThenNoPlan) {
  TDrawnRobot m({"WWW", "W#W", "W^W", "W.W", "WWW"});
  EXPECT_EQ(m.decider.Move(false, {TVisibleTile(0, 1, visBlockOrWall)}), movePickUp);
  // It was a wall; nothing else is left to do: the robot turns and stops planning.
  EXPECT_EQ(m.decider.Move(false, {TVisibleTile(0, 1, visBlockOrWall)}), moveTurnLeft);
  EXPECT_EQ(m.map.GetTile(m.X(1), m.Y(1)), TileWall);
  EXPECT_TRUE(m.decider.IsStuck());
  const int plans = m.decider.PlanCount();
  // Facing west (a wall), then south (the clear cell).
  EXPECT_EQ(m.decider.Move(false, {TVisibleTile(0, 1, visBlockOrWall)}), moveTurnLeft);
  EXPECT_EQ(m.decider.Move(false, {TVisibleTile(0, 1, visClear)}), moveTurnLeft);
  EXPECT_EQ(m.decider.PlanCount(), plans);
  // Something new in view: the robot plans again (and finds nothing again).
  EXPECT_EQ(m.decider.Move(false, {TVisibleTile(0, 2, visBlockOrWall)}), moveTurnLeft);
  EXPECT_EQ(m.decider.PlanCount(), plans + 1);
}

TEST(DecisionTest, GoesToTheNearestPlaceForAPickupTest) {
  TDrawnRobot m({"WWWWW", "W#W.W", "W...W", "W.W^W", "WWWWW"});
  Plan(m);
  EXPECT_FALSE(m.decider.IsPickupTest());
  // Up, left, left, then face north towards the '#'.
  EXPECT_EQ(m.decider.Queues().PathQueue(), Cells(m, {{3, 2}, {2, 2}, {1, 2}}));
  EXPECT_EQ(m.decider.Queues().DestDir(), 1);
}

// On its way to a far exit the robot reaches a cell from which an exit it has never seen comes
// into view, nearer than the one it heads for: the rest of the plan goes, and the new plan heads
// for the new exit.  Without it the plan goes on round the corner.
TEST(DecisionTest, ANewExitDropsTheRestOfThePlan) {
  for (const bool exitAppears : {false, true}) {
    TDrawnRobot m({"W?WWW", "W.WWW", "W.WWW", "W...x", "W.WWW", "W.WWW", "W^WWW"});
    // Up the corridor, then right to the exit: three steps, each a cell of its own.
    for (int step = 0; step < 3; ++step)
      ASSERT_EQ(m.decider.Move(false, {}), moveForward) << exitAppears << " " << step;
    ASSERT_EQ(m.decider.Queues().PathQueue(), Cells(m, {{2, 3}, {3, 3}, {4, 3}}));
    // Arrived in the crossing, it sees three cells up the corridor.
    const char far = exitAppears ? visExit : visClear;
    const TMove_ move = m.decider.Move(false, {TVisibleTile(0, 3, far)});
    EXPECT_EQ(m.map.SawNewExit(), exitAppears);
    if (exitAppears) {
      EXPECT_EQ(move, moveForward);
      EXPECT_EQ(m.decider.Queues().PathQueue(), Cells(m, {{1, 1}, {1, 0}}));
    } else {
      EXPECT_EQ(move, moveTurnRight);
      EXPECT_EQ(m.decider.Queues().PathQueue(), Cells(m, {{3, 3}, {4, 3}}));
    }
  }
}

// Planning while a plan is pending is a fault of the caller.
TEST(DecisionTest, PlanningOverAPendingPlanFailsItsCheck) {
  TDrawnRobot walking({"WWWWW", "W#W.W", "W...W", "W.W^W", "WWWWW"});
  ASSERT_EQ(walking.decider.Move(false, {}), moveForward);  // two more cells to go
  EXPECT_EQ(CONTRACT_TEXT(walking.decider.PlanPath()), "pathQueue.empty()");

  TDrawnRobot testing({"WWW", "W#W", "W^W", "W.W", "WWW"});
  ASSERT_EQ(testing.decider.Move(false, {}), movePickUp);
  EXPECT_EQ(CONTRACT_TEXT(testing.decider.PlanPath()), "! isPickupTest");
  // Dropped, the plan is made again from scratch.
  testing.decider.DropPlan();
  testing.decider.PlanPath();
  EXPECT_TRUE(testing.decider.IsPickupTest());
}

// A game of the whole robot: GameOver leaves everything as it was; the next NewGame forgets it.
TEST(DecisionTest, GameOverChangesNothingAndNewGameForgets) {
  TMyBehavior robot;
  EXPECT_EQ(robot.GetName(), "TMyBehavior");
  robot.NewGame(10, 10, 3);
  // Facing a solid-looking cell that hides everything else, it turns to look elsewhere.
  EXPECT_EQ(robot.GetMove(false, {TVisibleTile(0, 1, visBlockOrWall)}), moveTurnRight);
  const TKnowledge& map = robot.Map();
  const std::vector<int> cells(map.Cells(), map.Cells() + map.Ww() * map.Hh());
  const int x = map.Xp(), y = map.Yp(), d = map.Dir();
  const std::deque<int> path = robot.Decider().Queues().PathQueue();
  robot.GameOver(true, "Cestitamo, prisel si do izhoda.");
  EXPECT_EQ(std::vector<int>(map.Cells(), map.Cells() + map.Ww() * map.Hh()), cells);
  EXPECT_EQ(map.Xp(), x);
  EXPECT_EQ(map.Yp(), y);
  EXPECT_EQ(map.Dir(), d);
  EXPECT_EQ(robot.Decider().Queues().PathQueue(), path);
  EXPECT_EQ(robot.PlanCount(), 1);

  robot.NewGame(5, 5, 1);
  EXPECT_EQ(map.Ww(), 11);
  EXPECT_EQ(map.Xp(), 5);
  EXPECT_EQ(map.GetTile(5, 4), TileUnknown);
  EXPECT_TRUE(robot.Decider().Queues().Moves().empty());
  EXPECT_TRUE(robot.Decider().Queues().PathQueue().empty());
  EXPECT_EQ(robot.Decider().Queues().MqDest(), -1);
  EXPECT_FALSE(robot.Decider().IsPickupTest());
  EXPECT_FALSE(robot.Decider().IsStuck());
  EXPECT_EQ(robot.PlanCount(), 0);
  // The first move of the new game replays nothing of the old one.
  robot.GetMove(false, {TVisibleTile(-1, 1, visBlockOrWall), TVisibleTile(0, 1, visClear),
                        TVisibleTile(1, 1, visBlockOrWall)});
  EXPECT_EQ(map.Xp(), 5);
  EXPECT_EQ(map.Yp(), 5);
}

}  // namespace
