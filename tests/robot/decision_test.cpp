// The robot's move decision: which plan it makes, the pickup test, and what it does when no plan
// is left.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "tests/robot/probe.h"

namespace {

std::deque<int> Cells(const TRobotMap& m, const std::vector<std::pair<int, int>>& xy) {
  std::deque<int> cells;
  for (const auto& c : xy) cells.push_back(m.Cell(c.first, c.second));
  return cells;
}

// Plans from a drawing in which the robot's own view holds nothing unknown, as after a real
// update.
void Plan(TRobotMap& m) {
  ASSERT_FALSE(m.p.Predict(m.p.xp(), m.p.yp(), m.p.dir())) << "the drawing is not a real view";
  m.p.PlanPath();
}

TEST(DecisionTest, AReachableExitComesBeforeExploring) {
  // Turning round would show the unknown cell behind at cost 1; the exit costs 3.
  const std::vector<std::string> rows = {"WWWWW", "WWxWW", "WW.WW", "WW.WW", "WW^WW", "WW.WW",
                                         "WW?WW", "WWWWW"};
  TRobotMap m(rows);
  Plan(m);
  EXPECT_EQ(m.p.PathQueue(), Cells(m, {{2, 3}, {2, 2}, {2, 1}}));

  std::vector<std::string> noExit = rows;
  noExit[1] = "WWWWW";
  TRobotMap n(noExit);
  Plan(n);
  EXPECT_EQ(n.p.PathQueue(), Cells(n, {{2, 4}}));
  EXPECT_EQ(n.p.DestDir(), 3);
}

TEST(DecisionTest, OfTwoEquallyCheapExitsTheSmallerStateIndexWins) {
  // One turn and two steps either way: the exit in the upper row has the smaller index.
  for (const char robot : {'>', '<'}) {
    TRobotMap m({"WWWWW", "WWxWW", "WW.WW", std::string("WW") + robot + "WW", "WW.WW", "WWxWW",
                 "WWWWW"});
    Plan(m);
    EXPECT_EQ(m.p.PathQueue(), Cells(m, {{2, 2}, {2, 1}})) << robot;
  }
}

TEST(DecisionTest, ExploresTheCheapestStateThatSeesSomethingUnknown) {
  // Unknown cells lie round two corners; the left one is nearer.
  TRobotMap m({"WWWWWWWWW", "W?WWWWW?W", "W.WWWWW.W", "W.......W", "WWWW^WWWW", "WWWWWWWWW"});
  Plan(m);
  ASSERT_FALSE(m.p.PathQueue().empty());
  // The plan ends where the robot looks up the left corridor.
  const int last = m.p.PathQueue().back();
  EXPECT_EQ(last % m.p.ww(), m.X(1));
  EXPECT_EQ(m.p.DestDir(), 1);
}

TEST(DecisionTest, PickupTestOnABlock) {
  TRobotMap m({"WWW", "W#W", "W^W", "W.W", "WWW"});
  EXPECT_EQ(m.robot.GetMove(false, {TVisibleTile(0, 1, visBlockOrWall)}), movePickUp);
  EXPECT_TRUE(m.p.isPickupTest());
  // It came up: put it behind (left and right are walls) and step onto its cell.
  EXPECT_EQ(m.robot.GetMove(true, {TVisibleTile(0, 1, visClear)}), moveUTurn);
  EXPECT_FALSE(m.p.isPickupTest());
  EXPECT_EQ(std::vector<TMove_>(m.p.MoveQueue().begin(), m.p.MoveQueue().end()),
            (std::vector<TMove_>{moveDrop, moveUTurn, moveForward}));
  EXPECT_EQ(m.p.Tile(m.X(1), m.Y(1)), TileClear);
}

TEST(DecisionTest, PickupTestOnAWallThenNoPlan) {
  TRobotMap m({"WWW", "W#W", "W^W", "W.W", "WWW"});
  EXPECT_EQ(m.robot.GetMove(false, {TVisibleTile(0, 1, visBlockOrWall)}), movePickUp);
  // It was a wall; nothing else is left to do: the robot turns and stops planning.
  EXPECT_EQ(m.robot.GetMove(false, {TVisibleTile(0, 1, visBlockOrWall)}), moveTurnLeft);
  EXPECT_EQ(m.p.Tile(m.X(1), m.Y(1)), TileWall);
  EXPECT_TRUE(m.p.isStuck());
  const int plans = m.robot.PlanCount();
  // Facing west (a wall), then south (the clear cell).
  EXPECT_EQ(m.robot.GetMove(false, {TVisibleTile(0, 1, visBlockOrWall)}), moveTurnLeft);
  EXPECT_EQ(m.robot.GetMove(false, {TVisibleTile(0, 1, visClear)}), moveTurnLeft);
  EXPECT_EQ(m.robot.PlanCount(), plans);
}

TEST(DecisionTest, GoesToTheNearestPlaceForAPickupTest) {
  TRobotMap m({"WWWWW", "W#W.W", "W...W", "W.W^W", "WWWWW"});
  Plan(m);
  EXPECT_FALSE(m.p.isPickupTest());
  // Up, left, left, then face north towards the '#'.
  EXPECT_EQ(m.p.PathQueue(), Cells(m, {{3, 2}, {2, 2}, {1, 2}}));
  EXPECT_EQ(m.p.DestDir(), 1);
}

TEST(DecisionTest, ANewExitDropsTheRestOfThePlan) {
  for (const bool exitAppears : {false, true}) {
    TRobotMap m({"W?W", "W.W", "W.W", "W^W", "W.W", "W.W", "WWW"});
    // The plan still leads south.
    m.p.PathQueue() = Cells(m, {{1, 4}, {1, 5}});
    m.p.DestDir() = 3;
    const char far = exitAppears ? visExit : visClear;
    const TMove_ move = m.robot.GetMove(
        false, {TVisibleTile(0, 1, visClear), TVisibleTile(0, 2, visClear),
                TVisibleTile(0, 3, far)});
    EXPECT_EQ(move, exitAppears ? moveForward : moveUTurn) << exitAppears;
    if (exitAppears) {
      EXPECT_EQ(m.p.PathQueue(), Cells(m, {{1, 1}, {1, 0}}));
    }
  }
}

TEST(DecisionTest, GameOverChangesNothingAndNewGameForgets) {
  TRobotMap m({"WWW", "W.W", "W^W", "WWW"});
  m.robot.GetMove(false, {TVisibleTile(0, 1, visClear)});
  const int x = m.p.xp(), y = m.p.yp(), d = m.p.dir();
  m.robot.GameOver(true, "Cestitamo, prisel si do izhoda.");
  EXPECT_EQ(m.p.xp(), x);
  EXPECT_EQ(m.p.yp(), y);
  EXPECT_EQ(m.p.dir(), d);
  EXPECT_EQ(m.p.Tile(m.X(1), m.Y(1)), TileClear);
  m.robot.NewGame(5, 5, 1);
  EXPECT_EQ(m.p.ww(), 11);
  EXPECT_TRUE(m.p.MoveQueue().empty());
  EXPECT_TRUE(m.p.PathQueue().empty());
  EXPECT_EQ(m.p.MqDest(), -1);
  EXPECT_FALSE(m.p.isPickupTest());
  EXPECT_FALSE(m.p.isStuck());
  EXPECT_EQ(m.robot.PlanCount(), 0);
  EXPECT_EQ(m.robot.GetName(), "TMyBehavior");
}

}  // namespace
