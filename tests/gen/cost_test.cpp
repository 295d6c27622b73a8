// The full-knowledge cost on small boards worked out by hand, and against the built-in robot's
// own search on the fully known board.
#include "gen/cost.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gen/generate.h"
#include "robot/search.h"
#include "tests/gen/labyrinths.h"
#include "tests/robot/drawing.h"

namespace {

TBoard Lab(const std::string& text) {
  TBoard b;
  b.LoadText(text, "test.lab");
  return b;
}

TEST(CostTest, HandMadeBoards) {
  struct TCase {
    const char* what;
    const char* lab;
    int cost;  // -1: none
  };
  const std::vector<TCase> cases = {
      {"a straight corridor: three steps", "5 3 1\nZZZZZ\nZ>..x\nZZZZZ\n", 3},
      {"facing away: a U-turn first", "5 3 1\nZZZZZ\nZ<..x\nZZZZZ\n", 4},
      {"a turn: two steps, a right turn, two steps", "5 4 1\nZZZZZ\nZ>..Z\nZ##.Z\nZZZxZ\n", 5},
      {"a block with a free side: 7 to pass it, then three steps",
       "6 4 1\nZZZZZZ\nZ>B..x\nZ.###Z\nZZZZZZ\n", 10},
      {"a block with nothing free beside or behind: 8, then two steps",
       "6 3 1\nZZZZZZ\nZ#>B.x\nZZZZZZ\n", 10},
      {"the block is cheaper than the way round",
       "7 5 1\nZZZZZZZ\nZ>B...x\nZ.###.Z\nZ.....Z\nZZZZZZZ\n", 11},
      {"two blocks are dearer than the way round",
       "7 5 1\nZZZZZZZ\nZ>BB..x\nZ.###.Z\nZ.....Z\nZZZZZZZ\n", 13},
      {"no way out: a wall", "5 3 1\nZZZZZ\nZ>#.x\nZZZZZ\n", -1},
      {"no way out: blocks can be carried aside, walls cannot",
       "6 5 1\nZZZZZZ\nZ>B..Z\nZ.B#.Z\nZ..#.Z\nZZZxZZ\n", -1},
  };
  for (const TCase& c : cases) {
    const std::optional<int> cost = FullKnowledgeCost(Lab(c.lab));
    if (c.cost < 0)
      EXPECT_FALSE(cost.has_value()) << c.what;
    else
      EXPECT_EQ(cost.value_or(-1), c.cost) << c.what;
  }
}

TEST(CostTest, StartsAnywhere) {
  TBoard b = Lab("5 3 1\nZZZZZ\nZ>..x\nZZZZZ\n");
  EXPECT_EQ(FullKnowledgeCost(b, 4, 1, dirEast), 1);  // on the exit: any turn wins
  EXPECT_EQ(FullKnowledgeCost(b, 3, 1, dirNorth), 2);
  // Starts that no game could begin at.
  for (const auto& [x, y, d] : std::vector<std::tuple<int, int, int>>{
           {-1, 1, 0}, {5, 1, 0}, {1, 3, 0}, {0, 1, 0}, {1, 1, 4}, {1, 1, -1}})
    EXPECT_FALSE(FullKnowledgeCost(b, x, y, d).has_value()) << x << "," << y << "," << d;
  // A block on the exit is passed onto the exit.
  b.Set(4, 1, tileBlockExit);
  EXPECT_EQ(FullKnowledgeCost(b), 2 + 7);
  // Without a start: none.
  TBoard noStart = Lab("5 3 1\nZZZZZ\nZ...x\nZZZZZ\n");
  EXPECT_FALSE(FullKnowledgeCost(noStart).has_value());
  // One search object serves many boards.
  TCostSearch search;
  EXPECT_EQ(search.Cost(Lab("6 3 1\nZZZZZZ\nZ#>B.x\nZZZZZZ\n"), 2, 1, dirEast), 10);
  EXPECT_EQ(search.Cost(b, 1, 1, dirEast), 9);
  EXPECT_EQ(search.Cost(noStart, 1, 1, dirWest), 4);
}

// The robot's map of a fully known board: every tile as the robot names it, and the robot at
// the board's start.
std::vector<std::string> KnownMap(const TBoard& b) {
  std::vector<std::string> rows;
  for (int y = 0; y < b.H(); ++y) {
    std::string row;
    for (int x = 0; x < b.W(); ++x) {
      const char* const codes = ".xBCW";
      row += codes[b.Get(x, y)];
      if (x == b.xStart && y == b.yStart) row.back() = DirMarker(b.dirStart);
    }
    rows.push_back(row);
  }
  return rows;
}

// The cheapest exit state of the robot's full search, not counting the robot's own state.
int RobotCost(const TBoard& b) {
  TDrawnMap m(KnownMap(b), b.W(), b.H(), b.vis);
  TStateSearch search(m.map);
  search.NewGame();
  search.BuildPathQueue();
  const int own = m.State(b.xStart, b.yStart, b.dirStart);
  int best = -1;
  for (int y = 0; y < b.H(); ++y)
    for (int x = 0; x < b.W(); ++x) {
      const int t = m.map.GetTile(m.X(x), m.Y(y));
      if (t != TileExit && t != TileBlockExit) continue;
      for (int d = 0; d < 4; ++d) {
        const int len = search.Len(m.State(x, y, d));
        if (m.State(x, y, d) != own && len >= 0 && (best < 0 || len < best)) best = len;
      }
    }
  return best;
}

TEST(CostTest, AgreesWithTheRobotsOwnSearch) {
  for (const char* kind : {"maze", "braid", "rooms", "field", "caves"})
    for (const char* extra :
         {"", ",blocks=0.3", ",blocks=0.6,hidden-walls=0.5,exits=3", ",sealed,blocks=0.2"})
      for (int seed = 1; seed <= 3; ++seed) {
        const std::string recipe = std::string(kind) + ":size=" + (seed == 3 ? "40x25" : "17x13") +
                                   ",seed=" + std::to_string(seed) + extra;
        const TBoard b = Generate(gentest::Recipe(recipe));
        EXPECT_EQ(FullKnowledgeCost(b).value_or(-1), RobotCost(b)) << recipe;
      }
}

}  // namespace
