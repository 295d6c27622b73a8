// Generated labyrinths: every kind at many sizes and options loads, is playable and is as
// solvable as promised; each kind has its own character; the bytes are fixed by the seed.
#include "gen/generate.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "gen/carve.h"
#include "gen/cost.h"
#include "gen/digest.h"
#include "tests/gen/labyrinths.h"

namespace {

using gentest::Options;
using gentest::ReachesExit;
using gentest::Recipe;
using gentest::TOpts;

bool IsCorner(const TBoard& b, int x, int y) {
  return (x == 0 || x == b.W() - 1) && (y == 0 || y == b.H() - 1);
}

// Everything that every labyrinth promises.
void CheckPromises(const TGenOptions& o, const TBoard& b) {
  SCOPED_TRACE(FormatRecipe(o));
  ASSERT_EQ(b.W(), o.w);
  ASSERT_EQ(b.H(), o.h);
  EXPECT_EQ(b.Vis(), o.vis);

  // The reader gives back the same board.
  TBoard back;
  back.LoadText(LabyrinthText(b), "generated.lab");
  EXPECT_TRUE(back == b);

  // Exits: as many as asked, on the border, none in a corner.
  int exits = 0;
  for (int y = 0; y < b.H(); ++y)
    for (int x = 0; x < b.W(); ++x) {
      const TTile_ t = b.Get(x, y);
      if (b.IsBorder(x, y)) {
        EXPECT_TRUE(t == tileWall || t == tileExit) << x << "," << y;
      }
      if (t != tileExit) continue;
      ++exits;
      EXPECT_TRUE(b.IsBorder(x, y) && !IsCorner(b, x, y)) << x << "," << y;
    }
  EXPECT_EQ(exits, o.exits);

  // The start, and the game's checks from it.
  TBoard played = b;
  if (o.start == startNone) {
    EXPECT_EQ(b.XStart(), -1);
    ChooseRandomStart(played);
  } else if (o.start == startGiven) {
    EXPECT_EQ(b.XStart(), o.xStart);
    EXPECT_EQ(b.YStart(), o.yStart);
    EXPECT_EQ(b.DirStart(), o.dirStart);
  }
  EXPECT_EQ(played.Get(played.XStart(), played.YStart()), tileClear);
  EXPECT_NO_THROW(CheckPlayable(played, ""));
  EXPECT_NO_THROW(
      TGame(&played, played.Vis(), played.XStart(), played.YStart(), played.DirStart()));

  // Solvable from every clear tile (so from any start a player may draw), or from none.
  const std::vector<uint8_t> reach = ReachesExit(b);
  for (int y = 1; y < b.H() - 1; ++y)
    for (int x = 1; x < b.W() - 1; ++x)
      if (b.Get(x, y) == tileClear) {
        EXPECT_EQ(reach[size_t(y * b.W() + x)], o.sealed ? 0 : 1) << x << "," << y;
      }
  EXPECT_EQ(FullKnowledgeCost(played).has_value(), !o.sealed);

  // A pure function of the options.
  EXPECT_TRUE(Generate(o) == b);
}

TEST(GenerateTest, EveryKindAtEverySizeKeepsItsPromises) {
  const std::vector<std::pair<TGenKind_, TOpts>> kinds = {
      {kindMaze, {}},
      {kindMaze, {{"algo", "prim"}}},
      {kindMaze, {{"algo", "wilson"}}},
      {kindBraid, {}},
      {kindBraid, {{"loops", "1"}, {"algo", "prim"}}},
      {kindRooms, {}},
      {kindField, {}},
      {kindField, {{"walls", "1"}}},
      {kindField, {{"walls", "0"}}},
      {kindCaves, {}},
      {kindCaves, {{"pockets", "fill"}}},
      {kindCaves, {{"walls", "0.7"}}},
  };
  const std::vector<TOpts> variants = {
      {},
      {{"blocks", "0.3"}},
      {{"blocks", "0.2"}, {"hidden-walls", "1"}},
      {{"blocks", "1"}, {"start", "none"}},
      {{"exits", "4"}},
      {{"start", "1,1,E"}},
      {{"sealed", ""}},
      {{"sealed", ""}, {"blocks", "0.2"}, {"hidden-walls", "0.5"}, {"start", "none"}},
      {{"sealed", ""}, {"start", "1,1,N"}, {"exits", "2"}},
  };
  const std::vector<std::pair<int, int>> sizes = {{3, 3}, {4, 4},   {3, 8},   {8, 3},   {5, 5},
                                                  {6, 9}, {21, 21}, {30, 17}, {100, 7}, {100, 100}};
  for (const auto& [kind, kindOpts] : kinds)
    for (const TOpts& variant : variants)
      for (const auto& [w, h] : sizes)
        for (const uint64_t seed : {1u, 2u}) {
          TOpts opts = kindOpts;
          opts.insert(opts.end(), variant.begin(), variant.end());
          opts.push_back({"size", std::to_string(w) + "x" + std::to_string(h)});
          opts.push_back({"seed", std::to_string(seed)});
          const TGenOptions o = Options(kind, opts);
          const std::string problem = CheckOptions(o, TOptionStyle::CommandLine);
          if (!problem.empty()) {
            // Only sealing asks for more inner tiles than the smallest boards have.
            EXPECT_TRUE(o.sealed && (w - 2) * (h - 2) <= o.exits)
                << FormatRecipe(o) << ": " << problem;
            continue;
          }
          CheckPromises(o, Generate(o));
          if (HasFailure()) return;
        }
}

TEST(GenerateTest, SealingWallsTheTileInFrontOfEveryExit) {
  for (const char* recipe : {"maze:sealed,exits=6,seed=4", "caves:sealed,exits=3,size=40x30",
                             "field:sealed,exits=20,walls=0,size=9x7"}) {
    const TBoard b = Generate(Recipe(recipe));
    for (int y = 0; y < b.H(); ++y)
      for (int x = 0; x < b.W(); ++x) {
        if (b.Get(x, y) != tileExit) continue;
        const int ix = x == 0 ? 1 : x == b.W() - 1 ? b.W() - 2 : x;
        const int iy = y == 0 ? 1 : y == b.H() - 1 ? b.H() - 2 : y;
        EXPECT_EQ(b.Get(ix, iy), tileWall) << recipe << " exit " << x << "," << y;
      }
  }
}

TEST(GenerateTest, AGivenStartIsCarvedOutAndJoined) {
  // Solid rock everywhere: the start and the exit are the only openings, joined by a tunnel.
  const TBoard b = Generate(Recipe("field:walls=1,size=30x20,start=10,7,W"));
  EXPECT_EQ(b.Get(10, 7), tileClear);
  EXPECT_EQ(b.DirStart(), int(dirWest));
  EXPECT_TRUE(FullKnowledgeCost(b).has_value());
}

// A perfect maze: its passable inner tiles form a tree (connected, one fewer adjacent pair than
// tiles) with no 2 x 2 square of floor.
TEST(GenerateTest, MazesArePerfectWithCorridorsOneTileWide) {
  for (const char* algo : {"dfs", "prim", "wilson"})
    for (const char* size : {"31x21", "20x14", "3x3", "100x100"}) {
      const TBoard b = Generate(Recipe(std::string("maze:algo=") + algo + ",size=" + size));
      int tiles = 0, pairs = 0;
      for (int y = 1; y < b.H() - 1; ++y)
        for (int x = 1; x < b.W() - 1; ++x) {
          if (b.Get(x, y) == tileWall) continue;
          ++tiles;
          pairs += (x + 1 < b.W() - 1 && b.Get(x + 1, y) != tileWall) +
                   (y + 1 < b.H() - 1 && b.Get(x, y + 1) != tileWall);
          if (x + 1 < b.W() - 1 && y + 1 < b.H() - 1) {
            EXPECT_FALSE(b.Get(x + 1, y) != tileWall && b.Get(x, y + 1) != tileWall &&
                         b.Get(x + 1, y + 1) != tileWall)
                << algo << " " << size << " square at " << x << "," << y;
          }
        }
      EXPECT_EQ(pairs, tiles - 1) << algo << " " << size;
    }
}

// The backtracker winds long corridors; Prim's and Wilson's algorithms leave many short dead
// ends.
TEST(GenerateTest, MazeAlgorithmsHaveTheirOwnTexture) {
  int dead[3] = {};
  const char* const algos[3] = {"dfs", "prim", "wilson"};
  for (int a = 0; a < 3; ++a)
    for (int seed = 1; seed <= 5; ++seed)
      dead[a] += gentest::DeadEnds(Generate(Recipe(std::string("maze:size=51x51,algo=") + algos[a] +
                                                   ",seed=" + std::to_string(seed))));
  EXPECT_GT(dead[1], 2 * dead[0]);
  EXPECT_GT(dead[2], 2 * dead[0]);
}

TEST(GenerateTest, BraidOpensTheAskedShareOfDeadEnds) {
  for (const char* algo : {"dfs", "prim"})
    for (int seed = 1; seed <= 3; ++seed) {
      const std::string base =
          std::string("size=41x31,algo=") + algo + ",seed=" + std::to_string(seed);
      const int maze = gentest::DeadEnds(Generate(Recipe("maze:" + base)));
      EXPECT_EQ(gentest::DeadEnds(Generate(Recipe("braid:loops=0," + base))), maze);
      EXPECT_EQ(gentest::DeadEnds(Generate(Recipe("braid:loops=1," + base))), 0);
      const int half = gentest::DeadEnds(Generate(Recipe("braid:loops=0.5," + base)));
      EXPECT_GE(half, maze / 2 - 2) << base;
      EXPECT_LE(half, maze / 2 + 1) << base;
    }
}

// Rooms: open squares of floor, several of them on a large board.
TEST(GenerateTest, RoomsHaveRooms) {
  for (int seed = 1; seed <= 5; ++seed) {
    const TBoard b = Generate(Recipe("rooms:size=61x41,seed=" + std::to_string(seed)));
    int squares = 0;  // 3 x 3 squares of floor
    for (int y = 1; y + 2 < b.H() - 1; ++y)
      for (int x = 1; x + 2 < b.W() - 1; ++x) {
        bool open = true;
        for (int yy = y; yy < y + 3; ++yy)
          for (int xx = x; xx < x + 3; ++xx) open = open && b.Get(xx, yy) != tileWall;
        squares += open;
      }
    EXPECT_GE(squares, 20) << seed;
    // Doors and corridors: tiles with floor on two opposite sides and walls on the other two.
    int corridors = 0;
    for (int y = 1; y < b.H() - 1; ++y)
      for (int x = 1; x < b.W() - 1; ++x) {
        auto open = [&](int xx, int yy) { return b.Get(xx, yy) != tileWall; };
        corridors += open(x, y) &&
                     ((open(x - 1, y) && open(x + 1, y) && !open(x, y - 1) && !open(x, y + 1)) ||
                      (open(x, y - 1) && open(x, y + 1) && !open(x - 1, y) && !open(x + 1, y)));
      }
    EXPECT_GE(corridors, 10) << seed;
  }
}

TEST(GenerateTest, FieldWallsFollowTheDensity) {
  const TBoard open = Generate(Recipe("field:walls=0,size=40x30"));
  EXPECT_EQ(CountTiles(open, tileClear), 38 * 28);
  for (const char* walls : {"0.1", "0.3"}) {
    const TBoard b = Generate(Recipe(std::string("field:size=100x100,walls=") + walls));
    const double share = double(CountTiles(b, tileWall) - (4 * 99 - 1)) / (98 * 98);
    // The tunnels to pockets take a little from the drawn share.
    EXPECT_GE(share, std::atof(walls) - 0.03) << walls;
    EXPECT_LE(share, std::atof(walls) + 0.01) << walls;
  }
}

TEST(GenerateTest, PocketsAreJoinedOrFilled) {
  for (const char* kind : {"caves", "field"}) {
    int joinedMore = 0;
    for (int seed = 1; seed <= 5; ++seed) {
      const std::string base = ",size=60x40,seed=" + std::to_string(seed);
      const TBoard joined = Generate(Recipe(kind + std::string(":pockets=join") + base));
      const TBoard filled = Generate(Recipe(kind + std::string(":pockets=fill") + base));
      // Joining keeps every pocket and adds tunnels; filling keeps only the largest area.
      for (int y = 1; y < 39; ++y)
        for (int x = 1; x < 59; ++x)
          if (filled.Get(x, y) == tileClear) {
            EXPECT_NE(joined.Get(x, y), tileWall) << kind << seed << " " << x << "," << y;
          }
      joinedMore += CountTiles(joined, tileClear) > CountTiles(filled, tileClear);
    }
    EXPECT_GE(joinedMore, 4) << kind;
  }
}

TEST(GenerateTest, BlocksTakeTheirShareAndStandInTheWay) {
  for (const char* kind : {"maze", "rooms", "caves", "field"})
    for (int seed = 1; seed <= 3; ++seed) {
      const std::string base = std::string(kind) + ":size=41x31,seed=" + std::to_string(seed);
      const TBoard bare = Generate(Recipe(base));
      const TBoard b = Generate(Recipe(base + ",blocks=0.2"));
      // The blocks replace clear tiles and nothing else moves.
      TBoard cleared = b;
      for (int y = 0; y < b.H(); ++y)
        for (int x = 0; x < b.W(); ++x)
          if (b.Get(x, y) == tileBlock) cleared.Set(x, y, tileClear);
      EXPECT_TRUE(cleared == bare) << base;
      const int free = CountTiles(bare, tileClear) - 1;  // not the start
      EXPECT_EQ(CountTiles(b, tileBlock), TFraction{200000}.Of(free)) << base;
      // Half of them where they cut the floor apart, as far as there are such tiles.
      const std::vector<uint8_t> choke = gen::Chokepoints(bare);
      int atChoke = 0, chokes = 0;
      for (int c = 0; c < b.W() * b.H(); ++c) {
        chokes += choke[size_t(c)] && bare.Get(c % b.W(), c / b.W()) == tileClear;
        atChoke += choke[size_t(c)] && b.Get(c % b.W(), c / b.W()) == tileBlock;
      }
      const int n = CountTiles(b, tileBlock);
      EXPECT_GE(atChoke, std::min((n + 1) / 2, chokes - 1)) << base;
    }
  // In a maze, blocks lie on the way and make it dearer.
  int dearer = 0;
  for (int seed = 1; seed <= 5; ++seed) {
    const std::string base = "maze:size=31x31,seed=" + std::to_string(seed);
    dearer += *FullKnowledgeCost(Generate(Recipe(base + ",blocks=0.1"))) >
              *FullKnowledgeCost(Generate(Recipe(base)));
  }
  EXPECT_GE(dearer, 4);
}

TEST(GenerateTest, HiddenWallsStandAmongBlocks) {
  for (const char* kind : {"field", "rooms", "caves"})
    for (int seed = 1; seed <= 3; ++seed) {
      const std::string base =
          std::string(kind) + ":size=50x40,blocks=0.1,seed=" + std::to_string(seed);
      const TBoard plain = Generate(Recipe(base));
      const TBoard b = Generate(Recipe(base + ",hidden-walls=0.5"));
      int hidden = 0;
      for (int y = 1; y < b.H() - 1; ++y)
        for (int x = 1; x < b.W() - 1; ++x) {
          if (b.Get(x, y) == plain.Get(x, y)) continue;
          ++hidden;
          EXPECT_EQ(plain.Get(x, y), tileClear);
          EXPECT_EQ(b.Get(x, y), tileWall);
          bool nextToBlock = false;
          for (int yy = y - 1; yy <= y + 1; ++yy)
            for (int xx = x - 1; xx <= x + 1; ++xx) nextToBlock |= b.Get(xx, yy) == tileBlock;
          EXPECT_TRUE(nextToBlock) << base << " " << x << "," << y;
        }
      EXPECT_EQ(hidden, TFraction{500000}.Of(CountTiles(plain, tileBlock))) << base;
    }
}

// Digests of a few labyrinths, fixed forever: a change here changes every user's labyrinths.
TEST(GenerateTest, GoldenDigests) {
  const std::vector<std::pair<const char*, const char*>> golden = {
      {"maze", "de38046e1e131f2c"},
      {"maze:algo=prim,size=31x17,seed=7", "539ea95e6ba14edc"},
      {"maze:algo=wilson,size=100x100,seed=3,blocks=0.05", "5564745906a49008"},
      {"braid:size=40x25,loops=0.3,exits=3,seed=11", "487011c3cc810be9"},
      {"rooms:size=60x40,seed=5,blocks=0.1,hidden-walls=0.5", "bcd8fcec37e55dba"},
      {"field:size=30x30,walls=0.3,seed=2,start=none", "7723b382958bc009"},
      {"caves:size=80x50,pockets=fill,seed=9,sealed,exits=2", "d9a5965cc80c7628"},
  };
  for (const auto& [recipe, digest] : golden)
    EXPECT_EQ(DigestHex(LabyrinthDigest(Generate(Recipe(recipe)))), digest) << recipe;
}

}  // namespace
