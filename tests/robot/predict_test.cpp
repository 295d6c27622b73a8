// The robot's own view prediction, its in-place merge of covered ranges, and the records that
// the planners keep of the map: remembered predictions, frontier candidates, the reachable area.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "tests/robot/probe.h"

namespace {

bool SameAngle(const TAngle& a, const TAngle& b) { return a.x == b.x && a.y == b.y; }

// The fixed-array merge gives the very list that the game's merge gives, and writes nothing past
// one element beyond the old count.
TEST(PredictTest, InPlaceMergeAgreesWithTheGamesMerge) {
  std::mt19937 gen(3);
  for (int round = 0; round < 200; ++round) {
    const int h = 1 + int(gen() % 10);
    std::vector<TAngleRange> list = InitialCoverage(h);
    std::vector<TAngleRange> arr(64, TAngleRange(TAngle(99, 99), TAngle(99, 99)));
    arr[0] = list[0];
    arr[1] = list[1];
    int n = 2;
    for (int step = 0; step < 25; ++step) {
      const int d = 1 + int(gen() % 6), l = int(gen() % uint32_t(2 * d + 1)) - d;
      const TAngleRange ext = CellExtent(d, l);
      bool fullList = false, fullArr = true;
      AddCoveredRange(list, ext.from, ext.to, fullList);
      const int before = n;
      const std::vector<TAngleRange> old = arr;
      AddCoveredRange(arr.data(), n, ext.from, ext.to, fullArr);
      ASSERT_EQ(fullArr, fullList);
      ASSERT_EQ(n, int(list.size()));
      for (int i = 0; i < n; ++i) {
        ASSERT_TRUE(SameAngle(arr[size_t(i)].from, list[size_t(i)].from)) << round << " " << i;
        ASSERT_TRUE(SameAngle(arr[size_t(i)].to, list[size_t(i)].to)) << round << " " << i;
      }
      for (size_t i = size_t(before + 1); i < arr.size(); ++i) {
        ASSERT_TRUE(SameAngle(arr[i].from, old[i].from)) << "written at " << i;
        ASSERT_TRUE(SameAngle(arr[i].to, old[i].to)) << "written at " << i;
      }
      if (n == 1) break;
    }
  }
}

TEST(PredictTest, MergeEdgeCases) {
  // Touching ranges join; a range inside another is reported and changes nothing.
  std::vector<TAngleRange> cov(8);
  cov[0] = TAngleRange(TAngle(1, -21), TAngle(1, -1));
  cov[1] = TAngleRange(TAngle(1, 1), TAngle(1, 21));
  int n = 2;
  bool full = true;
  AddCoveredRange(cov.data(), n, TAngle(1, -1), TAngle(3, -1), full);
  EXPECT_FALSE(full);
  ASSERT_EQ(n, 2);
  EXPECT_TRUE(SameAngle(cov[0].to, TAngle(3, -1)));
  AddCoveredRange(cov.data(), n, TAngle(1, -5), TAngle(1, -1), full);
  EXPECT_TRUE(full);
  EXPECT_EQ(n, 2);
  // The cell straight ahead at distance 1 joins everything into one range.
  const TAngleRange ahead = CellExtent(1, 0);
  AddCoveredRange(cov.data(), n, ahead.from, ahead.to, full);
  ASSERT_EQ(n, 1);
  EXPECT_TRUE(SameAngle(cov[0].from, TAngle(1, -21)));
  EXPECT_TRUE(SameAngle(cov[0].to, TAngle(1, 21)));
}

TEST(PredictTest, SmallCones) {
  struct TCase {
    const char* what;
    std::vector<std::string> rows;  // the robot at the bottom, facing north, vis 3
    bool sees;
  };
  const std::vector<TCase> cases = {
      {"known wall ahead hides all", {"???????", "???????", "...#...", "...^..."}, false},
      {"unknown ahead", {".......", ".......", "...?...", "...^..."}, true},
      {"all known and clear", {".......", ".......", ".......", "...^..."}, false},
      {"exits are transparent", {"x.....x", ".x...x.", "..xxx..", "...^..."}, false},
      {"unknown wholly behind a wall", {"...?...", "...#...", "..###..", "...^..."}, false},
      // The unknown cell at distance 2 is only partly behind the wall at (1, -1).
      {"unknown partly hidden", {".......", "..?....", "..#....", "...^..."}, true},
      {"block behind the robot does not count", {".......", ".......", ".......", "...^...",
                                                  "...?..."}, false},
  };
  for (const TCase& c : cases) {
    TRobotMap m(c.rows, 12, 12, 3);
    const bool first = m.p.Predict(m.p.xp(), m.p.yp(), m.p.dir());
    EXPECT_EQ(first, c.sees) << c.what;
    EXPECT_EQ(m.p.Predict(m.p.xp(), m.p.yp(), m.p.dir()), first) << c.what;
  }
}

// A random board with border walls, scattered inner walls and blocks, a few exits, and the robot
// on a clear inner tile.
struct TScene {
  TBoard board;
  int x, y, dir;
};

TScene RandomScene(std::mt19937& gen) {
  const int w = 3 + int(gen() % 12), h = 3 + int(gen() % 12), vis = 1 + int(gen() % 8);
  TBoard b(w, h, vis);
  b.SetBorderWalls();
  const int wallPct = int(gen() % 30), blockPct = int(gen() % 20);
  for (int y = 1; y < h - 1; ++y)
    for (int x = 1; x < w - 1; ++x) {
      const int r = int(gen() % 100);
      if (r < wallPct)
        b.Set(x, y, tileWall);
      else if (r < wallPct + blockPct)
        b.Set(x, y, tileBlock);
    }
  for (int k = 0; k < 3; ++k) {
    if (gen() % 2)
      b.Set(1 + int(gen() % uint32_t(w - 2)), gen() % 2 ? 0 : h - 1, tileExit);
    else
      b.Set(gen() % 2 ? 0 : w - 1, 1 + int(gen() % uint32_t(h - 2)), tileExit);
  }
  const int sx = 1 + int(gen() % uint32_t(w - 2)), sy = 1 + int(gen() % uint32_t(h - 2));
  b.Set(sx, sy, tileClear);
  return {b, sx, sy, int(gen() % 4)};
}

int MapCode(TTile_ t) {
  switch (t) {
    case tileClear: return TileClear;
    case tileExit: return TileExit;
    case tileBlock: return TileBlock;
    case tileBlockExit: return TileBlockExit;
    default: return TileWall;
  }
}

// With the robot's map holding the true board in its own frame except one unknown cell, the
// prediction from the robot's place sees something unknown exactly when the game's own view
// from there shows that cell.
TEST(PredictTest, AgreesWithTheGamesView) {
  std::mt19937 gen(11);
  int seen = 0, hidden = 0;
  for (int round = 0; round < 400; ++round) {
    TScene s = RandomScene(gen);
    TBoard board = s.board;
    // The board's only rule a game checks that the scene may break is an exit off the corners.
    bool hasExit = false;
    for (int x = 1; x < board.W() - 1; ++x)
      hasExit |= board.Get(x, 0) == tileExit || board.Get(x, board.H() - 1) == tileExit;
    for (int y = 1; y < board.H() - 1; ++y)
      hasExit |= board.Get(0, y) == tileExit || board.Get(board.W() - 1, y) == tileExit;
    if (!hasExit) continue;
    TGame game(&board, board.vis, s.x, s.y, s.dir);

    TMyBehavior robot;
    TMyBehaviorProbe p(robot);
    robot.NewGame(board.W(), board.H(), board.vis);
    const int r = (s.dir + 3) % 4;
    // Robot frame: facing 1 (north) with its right to the east; the board turned to match.
    for (int Y = 0; Y < p.hh(); ++Y)
      for (int X = 0; X < p.ww(); ++X) {
        const int l = X - p.xp(), f = p.yp() - Y;
        const int bx = s.x + f * dx[s.dir] + l * dx[r], by = s.y + f * dy[s.dir] + l * dy[r];
        p.SetRaw(X, Y, MapCode(board.Get(bx, by)));
      }
    for (int k = 0; k < 4; ++k) {
      const int d = 1 + int(gen() % uint32_t(board.vis));
      const int l = int(gen() % uint32_t(2 * d + 1)) - d;
      const int X = p.xp() + l, Y = p.yp() - d;
      const int saved = p.Tile(X, Y);
      p.SetRaw(X, Y, TileUnknown);
      bool listed = false;
      for (const TVisibleTile& vt : game.VisibleTiles()) listed |= vt.y == d && vt.x == l;
      ASSERT_EQ(p.Predict(p.xp(), p.yp(), 1), listed)
          << "round " << round << " cell (" << d << ", " << l << ")";
      (listed ? seen : hidden) += 1;
      p.SetRaw(X, Y, saved);
    }
  }
  // Both answers occur often enough for the comparison to mean something.
  EXPECT_GT(seen, 100);
  EXPECT_GT(hidden, 100);
}

// Random changes of the map of the kinds a game makes: an unknown cell becomes known, a
// solid-looking cell turns out a block (picked up) or a wall, a block is put down or picked up.
void RandomChange(TRobotMap& m, std::mt19937& gen, int size) {
  const int x = m.X(int(gen() % uint32_t(size))), y = m.Y(int(gen() % uint32_t(size)));
  if (x == m.p.xp() && y == m.p.yp()) return;
  const int t = m.p.Tile(x, y);
  const std::string known = "..x#WB";
  switch (t) {
    case TileUnknown: m.p.SetTile(x, y, known[gen() % known.size()]); break;
    case TileBlockOrWall: m.p.SetTile(x, y, gen() % 2 ? TileClear : TileWall); break;
    case TileClear: m.p.SetTile(x, y, TileBlock); break;
    case TileBlock: m.p.SetTile(x, y, TileClear); break;
    default: break;
  }
}

std::vector<std::string> UnknownDrawing(int size) {
  std::vector<std::string> rows(size_t(size), std::string(size_t(size), '?'));
  rows[size_t(size / 2)][size_t(size / 2)] = '^';
  return rows;
}

TEST(PredictTest, RememberedPredictionsFollowTheMap) {
  std::mt19937 gen(29);
  for (int round = 0; round < 6; ++round) {
    const int vis = 1 + round, size = 4 * vis + 5;
    TRobotMap m(UnknownDrawing(size), 12, 12, vis);
    const int ww = m.p.ww();
    for (int step = 0; step < 300; ++step) {
      RandomChange(m, gen, size);
      // Ask for some predictions, so that there is something to remember and to forget.
      for (int k = 0; k < 20; ++k) {
        const int x = vis + int(gen() % uint32_t(ww - 2 * vis));
        const int y = vis + int(gen() % uint32_t(m.p.hh() - 2 * vis));
        m.p.SeesUnknown((y * ww + x) * 4 + int(gen() % 4));
      }
    }
    int checked = 0;
    for (int y = vis; y < m.p.hh() - vis; ++y)
      for (int x = vis; x < ww - vis; ++x)
        for (int d = 0; d < 4; ++d) {
          const int known = m.p.RememberedPrediction((y * ww + x) * 4 + d);
          if (known < 0) continue;
          ASSERT_EQ(known == 1, m.p.Predict(x, y, d)) << x << " " << y << " " << d;
          ++checked;
        }
    EXPECT_GT(checked, 50);
  }
}

// A cell is a candidate exactly when some frontier cell (unknown, inside the band of vis cells,
// with a known neighbour) lies within vis of it in both directions.
TEST(PredictTest, CandidatesAreTheCellsNearTheFrontier) {
  std::mt19937 gen(31);
  for (int round = 0; round < 5; ++round) {
    const int vis = 1 + round, size = 3 * vis + 6;
    TRobotMap m(UnknownDrawing(size), 10, 10, vis);
    const int ww = m.p.ww(), hh = m.p.hh();
    for (int step = 0; step < 200; ++step) RandomChange(m, gen, size);
    std::vector<std::pair<int, int>> frontier;
    for (int y = vis; y < hh - vis; ++y)
      for (int x = vis; x < ww - vis; ++x) {
        if (m.p.Tile(x, y) != TileUnknown) continue;
        bool knownNext = false;
        for (int v = -1; v <= 1; ++v)
          for (int u = -1; u <= 1; ++u) knownNext |= m.p.Tile(x + u, y + v) != TileUnknown;
        if (knownNext) frontier.emplace_back(x, y);
      }
    ASSERT_FALSE(frontier.empty());
    for (int y = 0; y < hh; ++y)
      for (int x = 0; x < ww; ++x) {
        bool near = false;
        for (const auto& f : frontier)
          near |= std::abs(f.first - x) <= vis && std::abs(f.second - y) <= vis;
        ASSERT_EQ(m.p.IsCandidate(x, y), near) << x << " " << y;
      }
  }
}

// The area kept up to date as the map grows is what the search reaches.
TEST(PredictTest, ReachableAreaIsWhatTheSearchReaches) {
  std::mt19937 gen(37);
  for (int round = 0; round < 10; ++round) {
    const int size = 11;
    TRobotMap m(UnknownDrawing(size), 8, 8, 2);
    for (int step = 0; step < 400; ++step) {
      RandomChange(m, gen, size);
      if (step % 40 != 39) continue;
      m.p.UpdateReach();
      m.p.BuildPathQueue();
      std::set<int> searched, kept(m.p.ReachCells().begin(), m.p.ReachCells().end());
      for (size_t s = 0; s < m.p.Lens().size(); ++s)
        if (m.p.Lens()[s] >= 0) searched.insert(int(s / 4));
      ASSERT_EQ(kept, searched) << "round " << round << " step " << step;
      ASSERT_EQ(kept.size(), m.p.ReachCells().size());
    }
  }
}

}  // namespace
