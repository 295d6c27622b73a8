// The board: size limits, reads outside, border walls, deep copies, the random start.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

#include "game/tavrik.h"
#include "helpers.h"

namespace {

using testing_game::Lab;

// Expects "f" to fail the contract with exactly "condition".
template <typename F>
void ExpectContract(F f, const std::string& condition) {
  // ADD_FAILURE is reached only when f returns normally. The condition is compared as text, spaces
  // included, so rewording a contract in the game code means changing the expected string here
  // too. An exception of another type is not caught and fails the test by itself.
  try {
    f();
    ADD_FAILURE() << "no contract failure, expected \"" << condition << "\"";
  } catch (const TContractError& e) {
    EXPECT_EQ(condition, e.Condition());
  }
}

TEST(Board, SizeLimits) {
  struct Case {
    int w, h;
    bool ok;
  } cases[] = {{1, 1, true},   {100, 100, true}, {1, 100, true},  {100, 1, true},
               {0, 5, false},  {5, 0, false},    {101, 5, false}, {5, 101, false},
               {-1, 5, false}, {5, -3, false},   {0, 0, false},   {101, 101, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
    if (c.ok) {
      const TBoard b(c.w, c.h, 3);
      EXPECT_EQ(c.w, b.W());
      EXPECT_EQ(c.h, b.H());
      EXPECT_EQ(3, b.Vis());
      // A new board has no start; -1 in all three fields stands for that.
      EXPECT_EQ(-1, b.XStart());
      EXPECT_EQ(-1, b.YStart());
      EXPECT_EQ(-1, b.DirStart());
      for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x) ASSERT_EQ(tileClear, b.Get(x, y));
    } else {
      ExpectContract([&] { TBoard b(c.w, c.h, 3); }, "0 < w && w <= MaxW && 0 < h && h <= MaxH");
    }
  }
}

TEST(Board, GetOutsideIsClearAndSetOutsideFails) {
  TBoard b(4, 3, 1);
  // With walls on all twelve tiles, a read outside that slipped into a neighbouring cell would
  // return a wall instead of clear.
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) b.Set(x, y, tileWall);
  const int outside[][2] = {{-1, 0}, {4, 0}, {0, -1}, {0, 3}, {-1, -1}, {4, 3}, {-100, 50}};
  for (const auto& p : outside) {
    EXPECT_EQ(tileClear, b.Get(p[0], p[1])) << p[0] << ", " << p[1];
    ExpectContract([&] { b.Set(p[0], p[1], tileWall); }, "0 <= x && x < w && 0 <= y && y < h");
  }
  // (3, 2) is the last tile of a 4 x 3 board, the far corner still inside both limits.
  b.Set(3, 2, tileBlockExit);
  EXPECT_EQ(tileBlockExit, b.Get(3, 2));
  EXPECT_EQ(tileWall, b.Get(2, 2));
}

TEST(Board, SetBorderWallsTouchesOnlyTheBorder) {
  TBoard b(10, 10, 2);
  // The pattern contains no wall, so a wall written to the wrong place in the interior can't go
  // unnoticed.
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) b.Set(x, y, (x + y) % 2 ? tileBlock : tileExit);
  const TBoard before = b;
  b.SetBorderWalls();
  int nBorder = 0;
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) {
      if (x == 0 || y == 0 || x == 9 || y == 9) {
        ++nBorder;
        EXPECT_EQ(tileWall, b.Get(x, y)) << x << ", " << y;
      } else {
        EXPECT_EQ(before.Get(x, y), b.Get(x, y)) << x << ", " << y;
      }
    }
  // Two rows of 10 and two columns of 8 without the corners make 36, which confirms that the loop
  // did meet the whole border.
  EXPECT_EQ(36, nBorder);

  // A single row or column is border everywhere.
  for (const auto& wh : {std::pair<int, int>{1, 1}, {5, 1}, {1, 5}, {2, 2}}) {
    TBoard s(wh.first, wh.second, 1);
    s.SetBorderWalls();
    for (int y = 0; y < wh.second; ++y)
      for (int x = 0; x < wh.first; ++x) EXPECT_EQ(tileWall, s.Get(x, y));
  }
}

TEST(Board, CopiesAreDeepAndSelfAssignmentKeepsTheBoard) {
  // The marker '>' sets the start at (1, 1) facing east and leaves a clear tile there, which is
  // why Get(1, 1) is expected to be clear below.
  TBoard a = Lab("4 3 7\nZZZZ\nZ>BZ\nZxZZ\n");
  const TBoard original = a;
  EXPECT_TRUE(original == a);

  TBoard copy(a);
  copy.Set(1, 1, tileWall);
  EXPECT_EQ(tileClear, a.Get(1, 1));
  EXPECT_EQ(1, copy.XStart());
  EXPECT_EQ(1, copy.YStart());
  EXPECT_EQ(dirEast, copy.DirStart());
  EXPECT_EQ(7, copy.Vis());

  // The target starts out larger, 9 x 9 against 4 x 3, so the assignment has to replace the size
  // along with the tiles. The changes that follow must not reach a, which is compared with the
  // copy taken at the beginning.
  TBoard assigned(9, 9, 1);
  assigned = a;
  assigned.Set(2, 1, tileClear);
  assigned.SetStart(2, assigned.YStart(), assigned.DirStart());
  EXPECT_TRUE(original == a);
  EXPECT_EQ(tileClear, assigned.Get(2, 1));
  EXPECT_EQ(4, assigned.W());

  // Going through a reference makes this a self-assignment; an operator that discarded the
  // target's tiles before copying would lose them here.
  TBoard& alias = a;
  a = alias;
  EXPECT_TRUE(original == a);

  // An empty board is only an assignment target.
  TBoard empty;
  EXPECT_EQ(0, empty.W());
  EXPECT_EQ(tileClear, empty.Get(0, 0));
  empty = a;
  EXPECT_TRUE(original == empty);
}

// A game trusts an unchanged revision to mean unchanged tiles, so every way of changing them
// must move it, also an assignment from a board that happens to have made as many changes.
TEST(Board, RevisionMovesWithEveryChangeOfTheTiles) {
  TBoard a(3, 3, 1), b(3, 3, 1);
  // One change on each board gives both the same revision, which the ASSERT confirms. An
  // assignment that simply took over b's number would then leave the target's revision as it was,
  // though its tile (1, 1) had changed from wall to block.
  a.Set(1, 1, tileWall);
  b.Set(1, 1, tileBlock);
  ASSERT_EQ(a.Revision(), b.Revision());
  struct TChange {
    const char* what;
    // A plain function pointer is enough because the lambdas in the table capture nothing; an
    // entry that needs local state would not convert.
    void (*change)(TBoard& target, const TBoard& other);
  };
  const TChange changes[] = {
      {"Set", [](TBoard& t, const TBoard&) { t.Set(2, 2, tileExit); }},
      {"Set to the same tile", [](TBoard& t, const TBoard&) { t.Set(0, 0, t.Get(0, 0)); }},
      {"SetBorderWalls", [](TBoard& t, const TBoard&) { t.SetBorderWalls(); }},
      {"copy assignment", [](TBoard& t, const TBoard& o) { t = o; }},
      {"move assignment", [](TBoard& t, const TBoard& o) { t = TBoard(o); }},
      {"LoadText", [](TBoard& t, const TBoard&) { t.LoadText("1 1 1\n.\n", "lab"); }},
  };
  for (const TChange& c : changes) {
    TBoard target = a;
    EXPECT_EQ(a.Revision(), target.Revision()) << "a copy starts from its source's revision";
    const uint64_t before = target.Revision();
    c.change(target, b);
    // The test asks for a different number, not a larger one.
    EXPECT_NE(before, target.Revision()) << c.what;
  }
}

TEST(Board, EqualityLooksAtEveryField) {
  const TBoard base = Lab("3 3 2\nZZZ\nZ>x\nZZZ\n");
  // Each call changes a fresh copy of base in a single respect, so an equality that overlooks that
  // field is pinned to one line. The start of base is (1, 1) facing east, hence 0 and dirSouth
  // really are changes.
  auto changed = [&](auto change) {
    TBoard b = base;
    change(b);
    return b;
  };
  EXPECT_FALSE(base == changed([](TBoard& b) { b.Set(1, 1, tileBlock); }));
  EXPECT_FALSE(base == changed([](TBoard& b) { b.SetStart(0, b.YStart(), b.DirStart()); }));
  EXPECT_FALSE(base == changed([](TBoard& b) { b.SetStart(b.XStart(), 0, b.DirStart()); }));
  EXPECT_FALSE(base == changed([](TBoard& b) { b.SetStart(b.XStart(), b.YStart(), dirSouth); }));
  EXPECT_FALSE(base == changed([](TBoard& b) { b.ClearStart(); }));
  EXPECT_FALSE(base == Lab("3 4 2\nZZZ\nZ>x\nZ.Z\nZZZ\n"));
  EXPECT_FALSE(base == Lab("4 3 2\nZZZZ\nZ>xZ\nZZZZ\n"));
}

TEST(Board, DirectionsAndTurns) {
  const char* const letters[] = {"E", "N", "W", "S"};
  const char markers[] = {'>', '^', '<', 'v'};
  for (int d = 0; d < 4; ++d) {
    EXPECT_STREQ(letters[d], DirLetter(d));
    EXPECT_EQ(markers[d], DirMarker(d));
    // The right-hand side is a quarter turn clockwise on a screen whose y grows downward.
    const int r = (d + 3) % 4;
    EXPECT_EQ(-dy[d], dx[r]) << d;
    EXPECT_EQ(dx[d], dy[r]) << d;
  }
  for (int bad : {-1, 4, 100}) {
    EXPECT_STREQ("?", DirLetter(bad));
    EXPECT_EQ('?', DirMarker(bad));
  }
  EXPECT_EQ(1, dx[dirEast]);
  EXPECT_EQ(-1, dy[dirNorth]);
  EXPECT_EQ(-1, dx[dirWest]);
  EXPECT_EQ(1, dy[dirSouth]);
}

TEST(Board, ChooseRandomStartPicksOnlyClearTiles) {
  // Exits, walls and blocks are never candidates: only (2, 1) and (1, 3) are clear.
  TBoard b = Lab("4 5 1\nZZxZ\nZB.Z\nZ#BZ\nZ.BZ\nZZxZ\n");
  // Collected over 200 seeds to show both sides of the rule: no tile but the two clear ones is
  // chosen, and neither of them, nor any of the four directions, is left out.
  std::set<std::pair<int, int>> seen;
  std::set<int> dirs;
  for (unsigned seed = 1; seed <= 200; ++seed) {
    std::srand(seed);
    TBoard c = b;
    ChooseRandomStart(c);
    ASSERT_EQ(tileClear, c.Get(c.XStart(), c.YStart())) << c.XStart() << ", " << c.YStart();
    ASSERT_TRUE(0 <= c.DirStart() && c.DirStart() < 4);
    seen.insert({c.XStart(), c.YStart()});
    dirs.insert(c.DirStart());
    // Only the start changes.
    c.ClearStart();
    // This works because the text of b has no start marker: with its start cleared, c must equal b
    // in full.
    ASSERT_TRUE(c == b);
  }
  EXPECT_EQ((std::set<std::pair<int, int>>{{2, 1}, {1, 3}}), seen);
  EXPECT_EQ(4u, dirs.size());

  // Without a single clear tile the list of candidates is empty, which is a contract failure and
  // not a board without a start.
  TBoard none = Lab("3 3 1\nZxZ\nZBZ\nZZZ\n");
  ExpectContract([&] { ChooseRandomStart(none); }, "! pos.empty()");
}

TEST(Board, ChooseRandomStartDrawsTheTileThenTheDirection) {
  // The built-in labyrinth has 62 clear tiles; the draw is reproducible from rand's state and
  // takes exactly two numbers, so the same labyrinth gets the same start in every run.
  const TBoard b = BuiltInLabyrinth();
  std::vector<int> pos;
  // Row by row, x fastest: the order of this list must match the one in which ChooseRandomStart
  // gathers its candidates, or the same random number would select another tile. Each entry packs
  // a position as y * 10 + x, so 23 is x = 3, y = 2.
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x)
      if (b.Get(x, y) == tileClear) pos.push_back(y * 10 + x);
  // The interior has 8 x 8 = 64 tiles, less the two that are not clear, 'B' and '#'.
  ASSERT_EQ(62u, pos.size());
  for (unsigned seed : {1u, 2u, 12345u}) {
    std::srand(seed);
    // The initialisers run from left to right, so r1, r2 and r3 are the first three numbers for
    // this seed. Seeding again replays them: the choice should use up r1 and r2, and the next call
    // must then give r3.
    const int r1 = std::rand(), r2 = std::rand(), r3 = std::rand();
    std::srand(seed);
    TBoard c = b;
    ChooseRandomStart(c);
    EXPECT_EQ(r3, std::rand()) << "more or fewer than two calls of rand";
    const int p = pos[size_t(r1) % pos.size()];
    EXPECT_EQ(p % 10, c.XStart());
    EXPECT_EQ(p / 10, c.YStart());
    EXPECT_EQ(r2 % 4, c.DirStart());
  }
}

TEST(Board, BuiltInLabyrinth) {
  const TBoard b = BuiltInLabyrinth();
  // The text has no start marker and equality includes the start, so the built-in labyrinth must
  // come without one; ChooseRandomStart supplies it.
  EXPECT_TRUE(b == Lab("10 10 10\n"
                       "ZZZZZZZZZZ\n"
                       "Z...#....Z\n"
                       "Z.B......Z\n"
                       "Z........Z\n"
                       "Z........Z\n"
                       "Z........Z\n"
                       "Z........Z\n"
                       "Z........Z\n"
                       "Z........x\n"
                       "ZZZZZZZZZZ\n"));
}

}  // namespace
