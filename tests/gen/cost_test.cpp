// The full-knowledge cost on small boards worked out by hand, and against the built-in robot's
// own search on the fully known board.
#include "gen/cost.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "gen/generate.h"
#include "robot/search.h"
#include "tests/gen/labyrinths.h"
#include "tests/gen/plain_cost.h"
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
      if (x == b.XStart() && y == b.YStart()) row.back() = DirMarker(b.DirStart());
    }
    rows.push_back(row);
  }
  return rows;
}

// The cheapest exit state of the robot's full search, not counting the robot's own state.
int RobotCost(const TBoard& b) {
  TDrawnMap m(KnownMap(b), b.W(), b.H(), b.Vis());
  TStateSearch search(m.map);
  search.NewGame();
  search.BuildPathQueue();
  const int own = m.State(b.XStart(), b.YStart(), b.DirStart());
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

// Every state of the field against the plain search from that state, and the free layer
// against the forward search above.  "what" names the board in failures.
void ExpectFieldAgrees(const TCostField& field, const TBoard& b, const std::string& what) {
  TCostSearch forward;
  for (int y = 0; y < b.H(); ++y)
    for (int x = 0; x < b.W(); ++x)
      for (int d = 0; d < 4; ++d) {
        for (const bool burden : {false, true})
          ASSERT_EQ(field.Cost(x, y, d, burden), gentest::PlainCost(b, x, y, d, burden))
              << what << " at " << x << "," << y << " facing " << d
              << (burden ? " with a block" : "");
        ASSERT_EQ(field.Cost(x, y, d, false), forward.Cost(b, x, y, d)) << what;
      }
}

TEST(CostFieldTest, HandMadeStates) {
  struct TCase {
    const char* what;
    const char* lab;
    int x, y, dir;
    bool burden;
    int cost;  // -1: none
  };
  const std::vector<TCase> cases = {
      {"a corridor carrying a block: three steps at 2", "5 3 1\nZZZZZ\nZ>..x\nZZZZZ\n", 1, 1, 0,
       true, 6},
      {"on an exit: any legal move wins, a turn at 2 with a block", "5 3 1\nZZZZZ\nZ>..x\nZZZZZ\n",
       4, 1, 0, true, 2},
      {"... or a drop at 1", "5 3 1\nZZZZZ\nZ>..x\nZZZZZ\n", 4, 1, 2, true, 1},
      {"after the pick-up of a block carried aside: turn, drop, turn back, step, then on",
       "6 4 1\nZZZZZZ\nZ>...x\nZ.###Z\nZZZZZZ\n", 1, 1, 0, true, 8},
      {"a block dropped ahead is in the way: carrying it costs less than passing it",
       "7 3 1\nZZZZZZZ\nZ>....x\nZZZZZZZ\n", 1, 1, 0, true, 10},
      {"a turn away: drop the block ahead, turn, and on without it",
       "6 5 1\nZZZZZZ\nZ>..#Z\nZ.#..Z\nZ....x\nZZZZZZ\n", 1, 1, 0, true, 9},
      {"walls all round: none", "5 3 1\nZZZZZ\nZ>#.x\nZZZZZ\n", 1, 1, 0, true, -1},
      {"not a state of a game: on a wall", "5 3 1\nZZZZZ\nZ>#.x\nZZZZZ\n", 2, 1, 0, false, -1},
  };
  for (const TCase& c : cases) {
    const TBoard b = Lab(c.lab);
    const TCostField field(b);
    const std::optional<int> cost = field.Cost(c.x, c.y, c.dir, c.burden);
    EXPECT_EQ(cost.value_or(-1), c.cost) << c.what;
    EXPECT_EQ(cost, gentest::PlainCost(b, c.x, c.y, c.dir, c.burden)) << c.what;
  }
}

TEST(CostFieldTest, AgreesWithAPlainSearchFromEveryState) {
  for (const char* kind : {"maze", "braid", "rooms", "field", "caves"})
    for (const char* extra : {",blocks=0.3", ",blocks=0.6,hidden-walls=0.5,exits=3", ",sealed"}) {
      const std::string recipe = std::string(kind) + ":size=15x11,seed=4" + extra;
      const TBoard b = Generate(gentest::Recipe(recipe));
      ExpectFieldAgrees(TCostField(b), b, recipe);
    }
}

// Blocks picked up and put down at random, as games move them: after every change the field is
// the one made afresh for the board, and now and then the plain search's at every state.
TEST(CostFieldTest, FollowsTheBoardAsBlocksMove) {
  for (const char* recipe :
       {"field:size=21x15,seed=2,blocks=0.3", "maze:size=21x15,seed=3,blocks=0.5",
        "caves:size=21x15,seed=5,blocks=0.3,exits=2"}) {
    TBoard b = Generate(gentest::Recipe(recipe));
    TCostField field(b);
    std::mt19937 random(7);
    for (int change = 0; change < 300; ++change) {
      const int x = 1 + int(random() % unsigned(b.W() - 2)),
                y = 1 + int(random() % unsigned(b.H() - 2));
      const TTile_ t = b.Get(x, y);
      if (t == tileWall) continue;
      const TTile_ to = t == tileClear ? tileBlock : t == tileBlock ? tileClear : t;
      b.Set(x, y, to);
      field.Set(x, y, to);
      const TCostField fresh(b);
      for (int cy = 0; cy < b.H(); ++cy)
        for (int cx = 0; cx < b.W(); ++cx)
          for (int d = 0; d < 4; ++d)
            for (const bool burden : {false, true})
              ASSERT_EQ(field.Cost(cx, cy, d, burden), fresh.Cost(cx, cy, d, burden))
                  << recipe << " after change " << change << " at " << cx << "," << cy;
      if (change % 50 == 0) ExpectFieldAgrees(field, b, recipe);
    }
    // The exits on the border too: a block put on an exit, then taken off again.
    for (int x = 0; x < b.W(); ++x)
      if (b.Get(x, 0) == tileExit || b.Get(x, b.H() - 1) == tileExit) {
        const int y = b.Get(x, 0) == tileExit ? 0 : b.H() - 1;
        field.Set(x, y, tileBlockExit);
        b.Set(x, y, tileBlockExit);
        ExpectFieldAgrees(field, b, std::string(recipe) + " with a block on an exit");
        field.Set(x, y, tileExit);
        b.Set(x, y, tileExit);
        ExpectFieldAgrees(field, b, recipe);
        break;
      }
  }
}

}  // namespace
