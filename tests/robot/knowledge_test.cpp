// The robot's map: its size and set-up, replaying the robot's own moves, merging the view.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/robot/probe.h"

namespace {

// The map is square and large enough for the board in any orientation: 2 * (max(w, h) + vis - 1)
// + 1 cells on a side, the robot in the middle facing 1, only its own cell known.
TEST(KnowledgeTest, MapSetUp) {
  struct TCase {
    int w, h, vis, size;
  };
  for (const TCase& c : std::vector<TCase>{{10, 6, 3, 25}, {6, 20, 4, 47}, {1, 1, 1, 3},
                                           {100, 100, 5, 209}}) {
    TMyBehavior robot;
    TMyBehaviorProbe p(robot);
    robot.NewGame(c.w, c.h, c.vis);
    EXPECT_EQ(p.ww(), c.size);
    EXPECT_EQ(p.hh(), c.size);
    EXPECT_EQ(p.xp(), c.size / 2);
    EXPECT_EQ(p.yp(), c.size / 2);
    EXPECT_EQ(p.dir(), 1);
    int known = 0;
    for (int y = 0; y < p.hh(); ++y)
      for (int x = 0; x < p.ww(); ++x) known += p.Tile(x, y) != TileUnknown;
    EXPECT_EQ(known, 1);
    EXPECT_EQ(p.Tile(p.xp(), p.yp()), TileClear);
  }
  TMyBehavior robot;
  TMyBehaviorProbe p(robot);
  robot.NewGame(4, 4, 1);
  EXPECT_EQ(CONTRACT_TEXT(p.Tile(p.ww(), 0)), "0 <= x && x < ww && 0 <= y && y < hh");
  EXPECT_EQ(CONTRACT_TEXT(p.Tile(0, -1)), "0 <= x && x < ww && 0 <= y && y < hh");
}

// A seen tile lands in front of the robot and to its right as the robot faces.
TEST(KnowledgeTest, ViewLandsInTheRobotsFrame) {
  struct TCase {
    int dir;
    int mx, my;  // map cell of the tile 2 ahead and 1 to the left, relative to the robot
  };
  for (const TCase& c : std::vector<TCase>{{1, -1, -2}, {0, 2, -1}, {2, -2, 1}, {3, 1, 2}}) {
    TMyBehavior robot;
    TMyBehaviorProbe p(robot);
    robot.NewGame(10, 10, 3);
    p.Place(p.xp(), p.yp(), c.dir);
    p.Update(false, {TVisibleTile(-1, 2, visExit), TVisibleTile(0, 1, visClear)});
    EXPECT_EQ(p.Tile(p.xp() + c.mx, p.yp() + c.my), TileExit) << c.dir;
    EXPECT_EQ(p.Tile(p.xp() + dx[c.dir], p.yp() + dy[c.dir]), TileClear) << c.dir;
  }
}

TEST(KnowledgeTest, CodesBecomeMapTiles) {
  TMyBehavior robot;
  TMyBehaviorProbe p(robot);
  robot.NewGame(10, 10, 3);
  p.Update(false, {TVisibleTile(-1, 1, visBorderWall), TVisibleTile(0, 1, visClear),
                   TVisibleTile(1, 1, visBlockOrWall), TVisibleTile(0, 2, visUnknown)});
  const int x = p.xp(), y = p.yp();
  EXPECT_EQ(p.Tile(x - 1, y - 1), TileWall);
  EXPECT_EQ(p.Tile(x, y - 1), TileClear);
  EXPECT_EQ(p.Tile(x + 1, y - 1), TileBlockOrWall);
  EXPECT_EQ(p.Tile(x, y - 2), TileUnknown);
}

TEST(KnowledgeTest, FirstMoveReplaysNothing) {
  TMyBehavior robot;
  TMyBehaviorProbe p(robot);
  robot.NewGame(10, 10, 3);
  p.LastMove() = moveForward;  // as a previous game may have left it
  ASSERT_TRUE(p.isFirstMove());
  p.Update(false, {});
  EXPECT_EQ(p.xp(), p.ww() / 2);
  EXPECT_EQ(p.yp(), p.hh() / 2);
  EXPECT_EQ(p.dir(), 1);
}

TEST(KnowledgeTest, ReplaysTheRobotsOwnMoves) {
  struct TCase {
    const char* what;
    std::vector<std::string> rows;  // the robot faces north
    TMove_ move;
    bool carriesBefore, carriesAfter;
    int dxp, dyp, dir;  // robot after, relative
    char ahead;         // the cell in front of the robot's former place afterwards
  };
  const std::vector<TCase> cases = {
      {"forward", {".", "^"}, moveForward, false, false, 0, -1, 1, '.'},
      {"left", {".", "^"}, moveTurnLeft, false, false, 0, 0, 2, '.'},
      {"right", {".", "^"}, moveTurnRight, false, false, 0, 0, 0, '.'},
      {"u-turn", {".", "^"}, moveUTurn, false, false, 0, 0, 3, '.'},
      {"block picked up", {"B", "^"}, movePickUp, false, true, 0, 0, 1, '.'},
      {"block picked up from an exit", {"C", "^"}, movePickUp, false, true, 0, 0, 1, 'x'},
      {"test finds a block", {"#", "^"}, movePickUp, false, true, 0, 0, 1, '.'},
      {"test finds a wall", {"#", "^"}, movePickUp, false, false, 0, 0, 1, 'W'},
      {"drop", {".", "^"}, moveDrop, true, false, 0, 0, 1, 'B'},
      {"drop on an exit", {"x", "^"}, moveDrop, true, false, 0, 0, 1, 'C'},
  };
  for (const TCase& c : cases) {
    TRobotMap m(c.rows);
    const int x = m.p.xp(), y = m.p.yp();
    m.p.SetCarries(c.carriesBefore);
    m.p.SetLastMove(c.move);
    m.p.Update(c.carriesAfter, {});
    EXPECT_EQ(m.p.xp(), x + c.dxp) << c.what;
    EXPECT_EQ(m.p.yp(), y + c.dyp) << c.what;
    EXPECT_EQ(m.p.dir(), c.dir) << c.what;
    EXPECT_EQ(m.p.carries(), c.carriesAfter) << c.what;
    EXPECT_EQ(m.p.Tile(x, y - 1), c.ahead) << c.what;
  }
}

// The game's '#' for a cell the robot knows better changes nothing.
TEST(KnowledgeTest, SolidCodeKeepsWhatTheRobotKnows) {
  for (const char known : {'W', 'B', 'C', '#'}) {
    TRobotMap m({std::string(1, known), "^"});
    m.p.Update(false, {TVisibleTile(0, 1, visBlockOrWall)});
    EXPECT_EQ(m.p.Tile(m.X(0), m.Y(0)), known);
  }
}

TEST(KnowledgeTest, NewExitIsNewForOneUpdate) {
  TRobotMap m({"?", ".", "^"});
  m.p.Update(false, {TVisibleTile(0, 2, visExit)});
  EXPECT_TRUE(m.p.sawNewExit());
  m.p.Update(false, {TVisibleTile(0, 2, visExit)});
  EXPECT_FALSE(m.p.sawNewExit());
}

TEST(KnowledgeTest, ViewThatDisagreesFailsItsCheck) {
  struct TCase {
    char known;  // the map's cell ahead of the robot
    char seen;   // the code the game reports for it
    const char* condition;
  };
  const std::vector<TCase> cases = {
      {'.', '.', ""},
      {'B', '#', ""},
      {'.', 'x', "tile == TileExit"},
      {'x', '.', "tile == TileClear"},
      {'.', '#',
       "tile == TileBlockOrWall || tile == TileBlock || tile == TileWall || tile == TileBlockExit"},
      {'#', 'Z', "tile == TileWall"},
      {'.', 'q', "c == visUnknown"},
  };
  for (const TCase& c : cases) {
    TRobotMap m({std::string(1, c.known), "^"});  // first move: nothing is replayed
    EXPECT_EQ(CONTRACT_TEXT(m.p.Update(false, {TVisibleTile(0, 1, c.seen)})), c.condition)
        << c.known << " seen as " << c.seen;
  }
}

TEST(KnowledgeTest, ReplayThatDisagreesFailsItsCheck) {
  struct TCase {
    char ahead;
    TMove_ lastMove;
    bool carriesBefore, carriesAfter;
    const char* condition;
  };
  const std::vector<TCase> cases = {
      {'.', moveDrop, false, false, "carries"},
      {'.', moveDrop, true, true, "! carries_"},
      {'B', moveDrop, true, false, "t == TileClear || t == TileExit"},
      {'B', movePickUp, true, true, "! carries"},
      {'.', movePickUp, false, true, "t == TileBlock || t == TileBlockOrWall || t == TileBlockExit"},
      {'B', movePickUp, false, false, "carries_"},
      {'#', moveForward, false, false, "tile == TileClear || tile == TileExit"},
  };
  for (const TCase& c : cases) {
    TRobotMap m({std::string(1, c.ahead), "^"});
    m.p.SetCarries(c.carriesBefore);
    m.p.SetLastMove(c.lastMove);
    EXPECT_EQ(CONTRACT_TEXT(m.p.Update(c.carriesAfter, {})), c.condition) << c.condition;
  }
}

}  // namespace
