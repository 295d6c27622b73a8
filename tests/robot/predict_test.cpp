// The robot's own view prediction, against the game's view, and the predictions it remembers.
#include "robot/predict.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/robot/drawing.h"

namespace {

// Whether the robot of the map would see something unknown from (x, y) facing d.
bool Predict(const TKnowledge& map, int x, int y, int d) {
  TViewPredictor pred(map);
  pred.NewGame();
  const int vis = map.Vis();
  std::vector<TAngleRange> cov(size_t(vis * vis + 2 * vis + 2));
  return pred.AreAnyUnknownFieldsVisible(x, y, d, cov.data(), int(cov.size()));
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
      {"block behind the robot does not count",
       {".......", ".......", ".......", "...^...", "...?..."},
       false},
  };
  for (const TCase& c : cases) {
    TDrawnMap m(c.rows, 12, 12, 3);
    TViewPredictor pred(m.map);
    pred.NewGame();
    // One scratch array for both calls: what the first leaves in it does not matter.
    std::vector<TAngleRange> cov(17);
    const int x = m.map.Xp(), y = m.map.Yp(), d = m.map.Dir();
    const bool first = pred.AreAnyUnknownFieldsVisible(x, y, d, cov.data(), int(cov.size()));
    EXPECT_EQ(first, c.sees) << c.what;
    EXPECT_EQ(pred.AreAnyUnknownFieldsVisible(x, y, d, cov.data(), int(cov.size())), first)
        << c.what;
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
    TGame game(&board, board.Vis(), s.x, s.y, s.dir);

    // Robot frame: facing 1 (north) with its right to the east; the board turned to match.  The
    // prediction reads only the cone, vis rows ahead of the robot; one cell of it is unknown.
    const int r = (s.dir + 3) % 4, vis = board.Vis();
    for (int k = 0; k < 4; ++k) {
      const int d = 1 + int(gen() % uint32_t(vis));
      const int l = int(gen() % uint32_t(2 * d + 1)) - d;
      TKnowledge map;
      map.NewGame(board.W(), board.H(), vis);
      const int xp = map.Xp(), yp = map.Yp();
      for (int f = 1; f <= vis; ++f)
        for (int side = -f; side <= f; ++side) {
          if (f == d && side == l) continue;
          const int bx = s.x + f * dx[s.dir] + side * dx[r];
          const int by = s.y + f * dy[s.dir] + side * dy[r];
          map.SetTile(xp + side, yp - f, MapCode(board.Get(bx, by)));
        }
      bool listed = false;
      for (const TVisibleTile& vt : game.VisibleTiles()) listed |= vt.y == d && vt.x == l;
      ASSERT_EQ(Predict(map, xp, yp, 1), listed)
          << "round " << round << " cell (" << d << ", " << l << ")";
      (listed ? seen : hidden) += 1;
    }
  }
  // Both answers occur often enough for the comparison to mean something.
  EXPECT_GT(seen, 100);
  EXPECT_GT(hidden, 100);
}

// Predictions are remembered until the map changes within their view cone.  Changes come a few
// at a time, as in one turn of a game, and the predictor learns of them from the map's change
// list; every prediction it still remembers must be what a fresh prediction says.
TEST(PredictTest, RememberedPredictionsFollowTheMap) {
  std::mt19937 gen(29);
  for (int round = 0; round < 6; ++round) {
    const int vis = 1 + round, size = 4 * vis + 5;
    TDrawnMap m(UnknownDrawing(size), 12, 12, vis);
    TViewPredictor pred(m.map);
    pred.NewGame();
    const int ww = m.map.Ww(), hh = m.map.Hh();
    for (int step = 0; step < 300; ++step) {
      for (int k = int(gen() % 3); k >= 0; --k) RandomChange(m, gen, size);
      pred.Forget();
      m.map.ClearChanges();
      // Ask for some predictions, so that there is something to remember and to forget.
      for (int k = 0; k < 20; ++k) {
        const int x = vis + int(gen() % uint32_t(ww - 2 * vis));
        const int y = vis + int(gen() % uint32_t(hh - 2 * vis));
        pred.SeesUnknown((y * ww + x) * 4 + int(gen() % 4));
      }
    }
    int checked = 0;
    for (int y = vis; y < hh - vis; ++y)
      for (int x = vis; x < ww - vis; ++x)
        for (int d = 0; d < 4; ++d) {
          const int known = pred.Remembered((y * ww + x) * 4 + d);
          if (known < 0) continue;
          ASSERT_EQ(known == 1, Predict(m.map, x, y, d)) << x << " " << y << " " << d;
          ++checked;
        }
    EXPECT_GT(checked, 50);
    pred.ForgetAll();
    for (int s = 0; s < ww * hh * 4; ++s) ASSERT_EQ(pred.Remembered(s), -1);
  }
}

TEST(PredictTest, BrokenCallsFailTheirChecks) {
  TDrawnMap m({"...", ".^.", "..."}, 12, 12, 3);
  TViewPredictor pred(m.map);
  pred.NewGame();
  std::vector<TAngleRange> cov(17);
  EXPECT_EQ(CONTRACT_TEXT(pred.AreAnyUnknownFieldsVisible(2, 10, 1, cov.data(), 17)),
            "vis <= x && x < ww - vis && vis <= y && y < hh - vis");
  m.map.SetTile(m.X(1), m.Y(0), 'q');  // no map code
  EXPECT_EQ(
      CONTRACT_TEXT(pred.AreAnyUnknownFieldsVisible(m.map.Xp(), m.map.Yp(), 1, cov.data(), 17)),
      "false");
}

}  // namespace
