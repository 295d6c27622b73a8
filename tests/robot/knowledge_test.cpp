// The robot's map: its size and set-up, replaying the robot's own moves, merging the view, and
// the records it keeps beside its cells (frontier counts, the change list).
#include "robot/knowledge.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "tests/robot/drawing.h"

namespace {

// The map is square and large enough for the board in any orientation: 2 * (max(w, h) + vis - 1)
// + 1 cells on a side, the robot in the middle facing 1, only its own cell known.
TEST(KnowledgeTest, MapSetUp) {
  struct TCase {
    int w, h, vis, size;
  };
  for (const TCase& c :
       std::vector<TCase>{{10, 6, 3, 25}, {6, 20, 4, 47}, {1, 1, 1, 3}, {100, 100, 5, 209}}) {
    TKnowledge map;
    map.NewGame(c.w, c.h, c.vis);
    EXPECT_EQ(map.Ww(), c.size);
    EXPECT_EQ(map.Hh(), c.size);
    EXPECT_EQ(map.Xp(), c.size / 2);
    EXPECT_EQ(map.Yp(), c.size / 2);
    EXPECT_EQ(map.Dir(), 1);
    EXPECT_EQ(map.H(), c.h);
    EXPECT_EQ(map.Vis(), c.vis);
    int known = 0;
    for (int y = 0; y < map.Hh(); ++y)
      for (int x = 0; x < map.Ww(); ++x) known += map.GetTile(x, y) != TileUnknown;
    EXPECT_EQ(known, 1);
    EXPECT_EQ(map.GetTile(map.Xp(), map.Yp()), TileClear);
  }
  TKnowledge map;
  map.NewGame(4, 4, 1);
  EXPECT_EQ(CONTRACT_TEXT(map.GetTile(map.Ww(), 0)), "0 <= x && x < ww && 0 <= y && y < hh");
  EXPECT_EQ(CONTRACT_TEXT(map.GetTile(0, -1)), "0 <= x && x < ww && 0 <= y && y < hh");
  EXPECT_EQ(CONTRACT_TEXT(map.Place(0, 0, 1)), "tile == TileClear || tile == TileExit");
}

// A seen tile lands in front of the robot and to its right as the robot faces.
TEST(KnowledgeTest, ViewLandsInTheRobotsFrame) {
  struct TCase {
    int dir;
    int mx, my;  // map cell of the tile 2 ahead and 1 to the left, relative to the robot
  };
  for (const TCase& c : std::vector<TCase>{{1, -1, -2}, {0, 2, -1}, {2, -2, 1}, {3, 1, 2}}) {
    TKnowledge map;
    map.NewGame(10, 10, 3);
    map.Place(map.Xp(), map.Yp(), c.dir);
    map.Update(false, {TVisibleTile(-1, 2, visExit), TVisibleTile(0, 1, visClear)});
    EXPECT_EQ(map.GetTile(map.Xp() + c.mx, map.Yp() + c.my), TileExit) << c.dir;
    EXPECT_EQ(map.GetTile(map.Xp() + dx[c.dir], map.Yp() + dy[c.dir]), TileClear) << c.dir;
  }
}

TEST(KnowledgeTest, CodesBecomeMapTiles) {
  TKnowledge map;
  map.NewGame(10, 10, 3);
  map.Update(false, {TVisibleTile(-1, 1, visBorderWall), TVisibleTile(0, 1, visClear),
                     TVisibleTile(1, 1, visBlockOrWall), TVisibleTile(0, 2, visUnknown)});
  const int x = map.Xp(), y = map.Yp();
  EXPECT_EQ(map.GetTile(x - 1, y - 1), TileWall);
  EXPECT_EQ(map.GetTile(x, y - 1), TileClear);
  EXPECT_EQ(map.GetTile(x + 1, y - 1), TileBlockOrWall);
  EXPECT_EQ(map.GetTile(x, y - 2), TileUnknown);
}

// A new game forgets the last move of the previous one: the first update replays nothing.
TEST(KnowledgeTest, FirstMoveReplaysNothing) {
  TKnowledge map;
  map.NewGame(10, 10, 3);
  map.Update(false, {TVisibleTile(0, 1, visClear)});
  map.RecordMove(moveForward);
  map.NewGame(10, 10, 3);
  map.Update(false, {});
  EXPECT_EQ(map.Xp(), map.Ww() / 2);
  EXPECT_EQ(map.Yp(), map.Hh() / 2);
  EXPECT_EQ(map.Dir(), 1);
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
    TDrawnMap m(c.rows);
    const int x = m.map.Xp(), y = m.map.Yp();
    m.map.Update(c.carriesBefore, {});  // the first update replays nothing
    m.map.RecordMove(c.move);
    m.map.Update(c.carriesAfter, {});
    EXPECT_EQ(m.map.Xp(), x + c.dxp) << c.what;
    EXPECT_EQ(m.map.Yp(), y + c.dyp) << c.what;
    EXPECT_EQ(m.map.Dir(), c.dir) << c.what;
    EXPECT_EQ(m.map.Carries(), c.carriesAfter) << c.what;
    EXPECT_EQ(m.map.GetTile(x, y - 1), c.ahead) << c.what;
  }
}

// The game's '#' for a cell the robot knows better changes nothing.
TEST(KnowledgeTest, SolidCodeKeepsWhatTheRobotKnows) {
  for (const char known : {'W', 'B', 'C', '#'}) {
    TDrawnMap m({std::string(1, known), "^"});
    m.map.Update(false, {TVisibleTile(0, 1, visBlockOrWall)});
    EXPECT_EQ(m.map.GetTile(m.X(0), m.Y(0)), known);
  }
}

TEST(KnowledgeTest, NewExitIsNewForOneUpdate) {
  TDrawnMap m({"?", ".", "^"});
  m.map.Update(false, {TVisibleTile(0, 2, visExit)});
  EXPECT_TRUE(m.map.SawNewExit());
  m.map.Update(false, {TVisibleTile(0, 2, visExit)});
  EXPECT_FALSE(m.map.SawNewExit());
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
    TDrawnMap m({std::string(1, c.known), "^"});  // first move: nothing is replayed
    EXPECT_EQ(CONTRACT_TEXT(m.map.Update(false, {TVisibleTile(0, 1, c.seen)})), c.condition)
        << c.known << " seen as " << c.seen;
  }
  // Nothing on the map's outer ring is ever seen.
  TKnowledge map;
  map.NewGame(1, 1, 1);
  EXPECT_EQ(CONTRACT_TEXT(map.Update(false, {TVisibleTile(0, 1, visClear)})),
            "0 < x && x < ww - 1 && 0 < y && y < hh - 1");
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
      {'.', movePickUp, false, true,
       "t == TileBlock || t == TileBlockOrWall || t == TileBlockExit"},
      {'B', movePickUp, false, false, "carries_"},
      {'#', moveForward, false, false, "tile == TileClear || tile == TileExit"},
  };
  for (const TCase& c : cases) {
    TDrawnMap m({std::string(1, c.ahead), "^"});
    m.map.Update(c.carriesBefore, {});
    m.map.RecordMove(c.lastMove);
    EXPECT_EQ(CONTRACT_TEXT(m.map.Update(c.carriesAfter, {})), c.condition) << c.condition;
  }
}

// The change list names each written cell once, in the order of the first writes, with the code
// it held before them; writing a cell's own code is no change.
TEST(KnowledgeTest, ChangeListHoldsEachWrittenCellOnce) {
  using TList = std::vector<std::pair<int, int>>;
  auto list = [](const TKnowledge& map) {
    TList out;
    for (const TTileChange& c : map.Changes()) out.emplace_back(c.pos, c.old);
    return out;
  };
  TKnowledge map;
  map.NewGame(10, 10, 3);
  const int ww = map.Ww(), here = map.Yp() * ww + map.Xp();
  EXPECT_EQ(list(map), (TList{{here, TileUnknown}}));
  map.ClearChanges();
  EXPECT_TRUE(map.Changes().empty());

  map.Update(false, {TVisibleTile(0, 1, visClear), TVisibleTile(0, 2, visBlockOrWall)});
  const int ahead = here - ww, beyond = here - 2 * ww;
  EXPECT_EQ(list(map), (TList{{ahead, TileUnknown}, {beyond, TileUnknown}}));
  map.SetTile(map.Xp(), map.Yp() - 2, TileBlockOrWall);  // its own code again
  map.SetTile(map.Xp(), map.Yp() - 1, TileBlock);
  map.SetTile(map.Xp() + 1, map.Yp(), TileWall);
  EXPECT_EQ(list(map),
            (TList{{ahead, TileUnknown}, {beyond, TileUnknown}, {here + 1, TileUnknown}}));

  map.ClearChanges();
  map.SetTile(map.Xp(), map.Yp() - 1, TileClear);
  map.SetTile(map.Xp(), map.Yp() - 1, TileBlock);  // back to what it was: still written
  EXPECT_EQ(list(map), (TList{{ahead, TileBlock}}));
}

// A cell is near the frontier exactly when some frontier cell (unknown, inside the band of vis
// cells, with a known neighbour) lies within vis of it in both directions.
TEST(KnowledgeTest, CellsNearTheFrontier) {
  std::mt19937 gen(31);
  for (int round = 0; round < 5; ++round) {
    const int vis = 1 + round, size = 3 * vis + 6;
    TDrawnMap m(UnknownDrawing(size), 10, 10, vis);
    const int ww = m.map.Ww(), hh = m.map.Hh();
    for (int step = 0; step < 200; ++step) RandomChange(m, gen, size);
    std::vector<std::pair<int, int>> frontier;
    for (int y = vis; y < hh - vis; ++y)
      for (int x = vis; x < ww - vis; ++x) {
        if (m.map.GetTile(x, y) != TileUnknown) continue;
        bool knownNext = false;
        for (int v = -1; v <= 1; ++v)
          for (int u = -1; u <= 1; ++u) knownNext |= m.map.GetTile(x + u, y + v) != TileUnknown;
        if (knownNext) frontier.emplace_back(x, y);
        EXPECT_EQ(m.map.IsFrontierCell(x, y), knownNext) << x << " " << y;
      }
    ASSERT_FALSE(frontier.empty());
    for (int y = 0; y < hh; ++y)
      for (int x = 0; x < ww; ++x) {
        bool near = false;
        for (const auto& f : frontier)
          near |= std::abs(f.first - x) <= vis && std::abs(f.second - y) <= vis;
        ASSERT_EQ(m.map.NearFrontier(y * ww + x), near) << x << " " << y;
      }
  }
}

}  // namespace
