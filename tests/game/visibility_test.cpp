// The robot's view: the game's sweep against a brute-force reference on every small wall pattern,
// the named shapes of the cone, the seen map and the diagnostic printouts.
#include <gtest/gtest.h>

#include <random>

#include "game/tavrik.h"
#include "helpers.h"
#include "reference_view.h"

namespace {

using testing_game::Lab;
using testing_game::ReferenceView;
using testing_game::TTempFile;

std::string Show(const std::vector<TVisibleTile>& v) {
  std::string s;
  for (const TVisibleTile& vt : v)
    s += std::string(1, vt.c) + "(" + std::to_string(vt.x) + "," + std::to_string(vt.y) + ") ";
  return s;
}

// Checks the game's list and cone mask against the reference for its current position.
void ExpectMatchesReference(const TGame& g) {
  std::vector<char> mask;
  const std::vector<TVisibleTile> expected =
      ReferenceView(g.Board(), g.X(), g.Y(), g.Dir(), g.Vis(), &mask);
  ASSERT_EQ(Show(expected), Show(g.VisibleTiles()))
      << "at " << g.X() << ", " << g.Y() << " dir " << g.Dir() << " vis " << g.Vis();
  for (int d = 1; d <= g.Vis(); ++d)
    for (int l = -g.Vis(); l <= g.Vis(); ++l)
      ASSERT_EQ(mask[size_t((d - 1) * (2 * g.Vis() + 1) + l + g.Vis())], g.VisAreaAt(d, l))
          << "mask cell " << d << ", " << l;
}

// Every pattern of walls and blocks on the 15 cone cells of vis 3, in all four directions, from
// the centre of a 9 x 9 board, so that every shadow of up to three rows occurs.
TEST(Visibility, EveryWallPatternOfTheVis3ConeMatchesTheReference) {
  TBoard b(9, 9, 3);
  b.SetBorderWalls();
  b.Set(4, 0, tileExit);
  TGame g(&b, 3, 4, 4, dirNorth);
  for (int dir = 0; dir < 4; ++dir) {
    g.Reset(4, 4, dir);
    const int r = (dir + 3) % 4;
    std::vector<std::pair<int, int>> cells;
    for (int d = 1; d <= 3; ++d)
      for (int l = -d; l <= d; ++l)
        cells.push_back({4 + d * dx[dir] + l * dx[r], 4 + d * dy[dir] + l * dy[r]});
    ASSERT_EQ(15u, cells.size());
    for (unsigned pattern = 0; pattern < (1u << 15); ++pattern) {
      for (size_t k = 0; k < cells.size(); ++k) {
        const bool solid = pattern >> k & 1;
        b.Set(cells[k].first, cells[k].second, !solid ? tileClear : (k % 2 ? tileBlock : tileWall));
      }
      g.UpdateVisibleArea();
      ExpectMatchesReference(g);
      if (::testing::Test::HasFatalFailure()) {
        ADD_FAILURE() << "pattern " << pattern << " dir " << dir;
        return;
      }
    }
  }
}

// A random valid board: border walls, a few exits away from the corners, inner walls and blocks
// at a random density.
TBoard RandomBoard(std::mt19937& rng, int w, int h, int vis) {
  TBoard b(w, h, vis);
  b.SetBorderWalls();
  const int nExits = 1 + int(rng() % 3);
  for (int k = 0; k < nExits; ++k) {
    if (rng() % 2)
      b.Set(1 + int(rng() % unsigned(w - 2)), rng() % 2 ? 0 : h - 1, tileExit);
    else
      b.Set(rng() % 2 ? 0 : w - 1, 1 + int(rng() % unsigned(h - 2)), tileExit);
  }
  const unsigned density = rng() % 60;
  for (int y = 1; y < h - 1; ++y)
    for (int x = 1; x < w - 1; ++x)
      if (rng() % 100 < density) b.Set(x, y, rng() % 2 ? tileWall : tileBlock);
  return b;
}

// Random boards of every shape, robots anywhere a game may start (exits included, facing out
// into the open), ranges beyond the board, and blocks standing on exits.
TEST(Visibility, RandomBoardsMatchTheReference) {
  std::mt19937 rng(99);
  for (int round = 0; round < 400; ++round) {
    const int w = 3 + int(rng() % 12), h = 3 + int(rng() % 12), vis = 1 + int(rng() % 9);
    TBoard b = RandomBoard(rng, w, h, vis);
    std::vector<std::pair<int, int>> starts;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (b.Get(x, y) == tileClear || b.Get(x, y) == tileExit) starts.push_back({x, y});
    if (starts.empty()) continue;
    const auto s = starts[rng() % starts.size()];
    TGame g(&b, vis, s.first, s.second, int(rng() % 4));
    ExpectMatchesReference(g);
    // Blocks on the exits that the robot is not standing on, then every direction.
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (b.Get(x, y) == tileExit && (x != s.first || y != s.second) && rng() % 2)
          b.Set(x, y, tileBlockExit);
    g.UpdateVisibleArea();  // the mask must agree with the board before the next move
    ExpectMatchesReference(g);
    for (int k = 0; k < 4; ++k) {
      std::string err;
      g.Step(moveTurnLeft, err);
      ExpectMatchesReference(g);
    }
    if (::testing::Test::HasFatalFailure()) return;
  }
}

struct NamedView {
  const char* name;
  const char* lab;  // with the robot's start marker
  int vis;
  const char* view;  // the list, as Show writes it
};

TEST(Visibility, NamedShapesOfTheCone) {
  const NamedView cases[] = {
      {"vis 1: three cells, left to right", "5 4 1\nZZZZZ\nZ...Z\nZ.^.Z\nZZxZZ\n", 1,
       ".(-1,1) .(0,1) .(1,1) "},
      {"vis 2 open floor: nearer first on one ray",
       "7 5 2\nZZZZZZZ\nZ.....Z\nZ.....Z\n"
       "Z..^..Z\nZZZxZZZ\n",
       2, ".(-1,1) .(-2,2) .(-1,2) .(0,1) .(0,2) .(1,2) .(1,1) .(2,2) "},
      {"a block straight ahead hides the whole cone",
       "7 6 3\nZZZZZZZ\nZ.....Z\nZ.....Z\n"
       "Z..B..Z\nZ..^..Z\nZZZxZZZ\n",
       3, "#(0,1) "},
      {"a border wall straight ahead hides the whole cone",
       "5 4 4\nZZZZZ\nZ.^.Z\nZ...Z\n"
       "ZZxZZ\n",
       4, "Z(0,1) "},
      {"vis 2, a block at (1, 1) hides (2, 2) only",
       "7 5 2\nZZZZZZZ\nZ.....Z\nZ...B.Z\n"
       "Z..^..Z\nZZZxZZZ\n",
       2, ".(-1,1) .(-2,2) .(-1,2) .(0,1) .(0,2) .(1,2) #(1,1) "},
      // (2, 0) touches the shadows of (1, -1) and (1, 1) only at its bounds: it stays visible,
      // and so does (3, 0) behind it, and (2, +-1) through a sliver.
      {"ranges touching at a bound leave a cell visible",
       "7 6 3\nZZZZZZZ\nZ.....Z\n"
       "Z.....Z\nZ.B.B.Z\nZ..^..Z\nZZZxZZZ\n",
       3, "#(-1,1) .(-1,2) .(-1,3) .(0,1) .(0,2) .(0,3) .(1,3) .(1,2) #(1,1) "},
      // Blocking, (2, 0) joins both shadows: its outer neighbours in the row are now hidden.
      {"an inner cell of a row hides the outer ones",
       "7 6 3\nZZZZZZZ\nZ.....Z\nZ..W..Z\n"
       "Z.B.B.Z\nZ..^..Z\nZZZxZZZ\n",
       3, "#(-1,1) .(0,1) #(0,2) #(1,1) "},
      {"facing an exit: border walls beside it, the open beyond",
       "6 5 3\nZZZZZZ\nZ....Z\n"
       "Z...>x\nZ....Z\nZZZZZZ\n",
       3, "Z(-1,1) .(-1,2) .(-1,3) x(0,1) .(0,2) .(0,3) .(1,3) .(1,2) Z(1,1) "},
  };
  for (const NamedView& c : cases) {
    SCOPED_TRACE(c.name);
    TBoard b = Lab(c.lab);
    TGame g(&b, c.vis, b.XStart(), b.YStart(), b.DirStart());
    EXPECT_EQ(c.view, Show(g.VisibleTiles()));
    ExpectMatchesReference(g);
  }
}

TEST(Visibility, CellsBesideBehindAndOutsideTheConeAreNeverReported) {
  std::mt19937 rng(5);
  for (int round = 0; round < 100; ++round) {
    const int vis = 1 + int(rng() % 6);
    TBoard b = RandomBoard(rng, 8, 8, vis);
    b.Set(4, 4, tileClear);
    TGame g(&b, vis, 4, 4, int(rng() % 4));
    for (const TVisibleTile& vt : g.VisibleTiles()) {
      EXPECT_TRUE(1 <= vt.y && vt.y <= vis);
      EXPECT_TRUE(-vt.y <= vt.x && vt.x <= vt.y);
      EXPECT_NE('?', vt.c);
    }
    for (int d = 1; d <= vis; ++d)
      for (int l = -vis; l <= vis; ++l)
        if (l < -d || l > d) {
          EXPECT_EQ('?', g.VisAreaAt(d, l));
        }
  }
  for (const auto& bad : {std::vector<int>{0, 0}, {2, 1}, {-2, 1}, {0, -1}}) {
    try {
      TVisibleTile(bad[0], bad[1], '.');
      ADD_FAILURE() << bad[0] << ", " << bad[1];
    } catch (const TContractError& e) {
      EXPECT_STREQ(bad[1] > 0 ? "-y <= x && x <= y" : "y > 0", e.Condition());
    }
  }
}

TEST(Visibility, StandingOnAnExitTheRobotSeesIntoTheMargin) {
  TBoard b = Lab("5 5 2\nZZZZZ\nZ...Z\nZ...x\nZ...Z\nZZZZZ\n");
  TGame g(&b, 2, 4, 2, dirEast);
  EXPECT_EQ(".(-1,1) .(-2,2) .(-1,2) .(0,1) .(0,2) .(1,2) .(1,1) .(2,2) ", Show(g.VisibleTiles()));
  // The cone lies wholly outside the board, in the margin of the seen map.
  for (int yy = 1; yy <= 3; ++yy) EXPECT_EQ(2, g.GetSeen(5, yy)) << yy;
  for (int yy = 0; yy <= 4; ++yy) EXPECT_EQ(2, g.GetSeen(6, yy)) << yy;
  EXPECT_EQ(0, g.GetSeen(5, 0));
  EXPECT_EQ(0, g.GetSeen(4, 2));  // the robot's own cell is not in its view
  EXPECT_EQ(0, g.GetSeen(7, 2));  // beyond the margin
  EXPECT_EQ(0, g.GetSeen(-3, -3));

  std::string err;
  ASSERT_TRUE(g.Step(moveTurnLeft, err));  // facing the border wall north of the exit
  EXPECT_EQ("Z(0,1) ", Show(g.VisibleTiles()));
  EXPECT_EQ(2, g.GetSeen(4, 1));
  EXPECT_EQ(1, g.GetSeen(5, 1));
  EXPECT_EQ(1, g.GetSeen(6, 4));
  EXPECT_EQ(0, g.GetSeen(3, 1));
}

TEST(Visibility, SetSeenStaysInTheMargin) {
  TBoard b = Lab("4 3 2\nZZZZ\nZ>.x\nZZZZ\n");
  TGame g(&b, 2, 1, 1, dirEast);
  for (const auto& p : {std::pair<int, int>{-2, -2}, {5, 4}, {-2, 4}, {5, -2}}) {
    g.SetSeen(p.first, p.second, 1);
    EXPECT_EQ(1, g.GetSeen(p.first, p.second));
  }
  for (const auto& p : {std::pair<int, int>{-3, 0}, {6, 0}, {0, -3}, {0, 5}}) {
    try {
      g.SetSeen(p.first, p.second, 1);
      ADD_FAILURE() << p.first << ", " << p.second;
    } catch (const TContractError& e) {
      EXPECT_STREQ("-vis <= x && x < w + vis && -vis <= y && y < h + vis", e.Condition());
    }
    EXPECT_EQ(0, g.GetSeen(p.first, p.second));
  }
}

// The seen map after a sequence of moves equals what the cone masks say: 2 for the cells seen
// now, 1 for the cells seen only before, 0 for the rest.
TEST(Visibility, SeenMapFollowsTheViews) {
  std::mt19937 rng(3);
  TBoard b = Lab("8 6 3\nZZZZZZZZ\nZ..#...Z\nZ.B....Z\nZ...>..Z\nZ.#....x\nZZZZZZZZ\n");
  TGame g(&b, 3, b.XStart(), b.YStart(), b.DirStart());
  std::vector<int> expected(size_t(14 * 12), 0);  // the margin of 3 around 8 x 6
  auto markView = [&](int value) {
    for (const TVisibleTile& vt : g.VisibleTiles()) {
      const int r = (g.Dir() + 3) % 4;
      const int xx = g.X() + vt.y * dx[g.Dir()] + vt.x * dx[r];
      const int yy = g.Y() + vt.y * dy[g.Dir()] + vt.x * dy[r];
      expected[size_t((yy + 3) * 14 + xx + 3)] = value;
    }
  };
  markView(2);
  const TMove_ moves[] = {moveTurnLeft, moveForward, moveTurnRight, moveForward, moveUTurn,
                          moveForward,  moveForward, moveTurnLeft,  moveForward, moveForward};
  for (const TMove_ m : moves) {
    for (int& v : expected)
      if (v == 2) v = 1;
    std::string err;
    g.Step(m, err);
    markView(2);
    for (int yy = -3; yy < 9; ++yy)
      for (int xx = -3; xx < 11; ++xx)
        ASSERT_EQ(expected[size_t((yy + 3) * 14 + xx + 3)], g.GetSeen(xx, yy))
            << xx << ", " << yy << " after " << MoveName(m);
  }
}

TEST(Visibility, ARefusedMoveRecomputesTheSameView) {
  TBoard b = Lab("6 5 3\nZZZZZZ\nZ..#.Z\nZ.B..Z\nZ..^.Z\nZZZxZZ\n");
  TGame g(&b, 3, b.XStart(), b.YStart(), b.DirStart());
  const std::vector<TVisibleTile> before = g.VisibleTiles();
  ASSERT_GT(before.size(), 5u);
  for (const TMove_ m : {moveDrop, movePickUp}) {
    std::string err;
    EXPECT_FALSE(g.Step(m, err));
    EXPECT_EQ(Show(before), Show(g.VisibleTiles()));
    EXPECT_EQ(2, g.GetSeen(2, 2));
    EXPECT_EQ(2, g.GetSeen(3, 1));
    EXPECT_EQ(2, g.GetSeen(3, 2));
  }
  TBoard w = Lab("5 5 2\nZZZZZ\nZ...Z\nZ.#.Z\nZ.^.Z\nZZxZZ\n");
  TGame h(&w, 2, w.XStart(), w.YStart(), w.DirStart());
  std::string err;
  EXPECT_FALSE(h.Step(moveForward, err));
  EXPECT_EQ("#(0,1) ", Show(h.VisibleTiles()));
  EXPECT_EQ(2, h.GetSeen(2, 2));
}

TEST(Visibility, PrintVisibleArea) {
  TBoard b = Lab("7 5 2\nZZZZZZZ\nZ.....Z\nZ...B.Z\nZ..^..Z\nZZZxZZZ\n");
  TGame g(&b, 2, b.XStart(), b.YStart(), b.DirStart());
  TTempFile f;
  g.PrintVisibleArea(f.get());
  EXPECT_EQ(
      "Visible area [x = 3, y = 3, dir = N, visibility = 2]:\n"
      "    ....+\n"
      "    +..#+\n"
      "    ++P++\n"
      "7 visible tiles:  .(-1, 1) .(-2, 2) .(-1, 2) .(0, 1) .(0, 2) .(1, 2) #(1, 1)\n",
      f.Text());
}

TEST(Visibility, PrintBoardAndVisibilityShowsTileAndSeenStatus) {
  TBoard b = Lab("5 3 1\nZZxZZ\nZ^..Z\nZZZZZ\n");
  TGame g(&b, 1, 1, 1, dirNorth);
  // Column x holds the tile with value x; row y has the seen status 2 - y.
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) {
      b.Set(x, y, TTile_(x));
      g.SetSeen(x, y, 2 - y);
    }
  g.SetSeen(-1, -1, 1);
  g.SetSeen(5, 3, 2);
  TTempFile f;
  g.PrintBoardAndVisibility(f.get());
  EXPECT_EQ(
      "Board [w = 5, h = 3; visibility = 1]:\n"
      "    ,......\n"
      "    ._xO0#.\n"
      "    .,^BQW.\n"
      "    ..:bqw.\n"
      "    ......_\n",
      f.Text());
}

}  // namespace
