// Labyrinths for whole robot games, generated from a fixed seed, and a plain game loop that plays
// the built-in robot on them.  Shared by the robot tests and the robot benchmark.
#ifndef TAVRIK_TESTS_ROBOT_BOARDS_H
#define TAVRIK_TESTS_ROBOT_BOARDS_H

#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "game/tavrik.h"
#include "robot/tavrikmy.h"

namespace boards {

// A generator whose numbers do not depend on the standard library's distributions.
class TRandom {
 public:
  explicit TRandom(uint32_t seed) : gen(seed) {}
  int Below(int n) { return int(gen() % uint32_t(n)); }
  bool Chance(int percent) { return Below(100) < percent; }

 private:
  std::mt19937 gen;
};

// Walls all round, the rest clear, no start.
inline TBoard Walled(int w, int h, int vis) {
  TBoard b(w, h, vis);
  b.SetBorderWalls();
  return b;
}

// A border cell that is not a corner, next to a clear inner cell; makes it the exit.
inline void PlaceExit(TBoard& b, TRandom& rnd) {
  const int w = b.W(), h = b.H();
  for (;;) {
    const int side = rnd.Below(4);
    int x, y, ix, iy;
    if (side < 2) {
      x = 1 + rnd.Below(w - 2);
      y = side == 0 ? 0 : h - 1;
      ix = x;
      iy = side == 0 ? 1 : h - 2;
    } else {
      y = 1 + rnd.Below(h - 2);
      x = side == 2 ? 0 : w - 1;
      iy = y;
      ix = side == 2 ? 1 : w - 2;
    }
    if (b.Get(ix, iy) == tileClear) {
      b.Set(x, y, tileExit);
      return;
    }
  }
}

// A start on a random clear tile with a random facing.
inline void PlaceStart(TBoard& b, TRandom& rnd) {
  std::vector<int> clear;
  for (int y = 1; y < b.H() - 1; ++y)
    for (int x = 1; x < b.W() - 1; ++x)
      if (b.Get(x, y) == tileClear) clear.push_back(y * b.W() + x);
  const int p = clear[size_t(rnd.Below(int(clear.size())))];
  b.SetStart(p % b.W(), p / b.W(), rnd.Below(4));
}

// A perfect maze (one way between any two cells) carved on the odd rows and columns, its inner
// walls real walls that look like blocks to the robot; with the exit and a start.
inline TBoard PerfectMaze(int w, int h, int vis, uint32_t seed) {
  TRandom rnd(seed);
  TBoard b(w, h, vis);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b.Set(x, y, tileWall);
  const int cw = (w - 1) / 2, ch = (h - 1) / 2;  // cells at (2i + 1, 2j + 1)
  std::vector<char> seen(size_t(cw * ch), 0);
  std::vector<int> stack{0};
  seen[0] = 1;
  b.Set(1, 1, tileClear);
  while (!stack.empty()) {
    const int c = stack.back(), cx = c % cw, cy = c / cw;
    int options[4], n = 0;
    for (int d = 0; d < 4; ++d) {
      const int nx = cx + dx[d], ny = cy + dy[d];
      if (0 <= nx && nx < cw && 0 <= ny && ny < ch && !seen[size_t(ny * cw + nx)]) options[n++] = d;
    }
    if (n == 0) {
      stack.pop_back();
      continue;
    }
    const int d = options[rnd.Below(n)];
    const int nx = cx + dx[d], ny = cy + dy[d];
    seen[size_t(ny * cw + nx)] = 1;
    b.Set(2 * cx + 1 + dx[d], 2 * cy + 1 + dy[d], tileClear);
    b.Set(2 * nx + 1, 2 * ny + 1, tileClear);
    stack.push_back(ny * cw + nx);
  }
  PlaceExit(b, rnd);
  PlaceStart(b, rnd);
  return b;
}

// An open floor with scattered inner walls and blocks.  Blocks can always be carried aside, so
// the exit is reachable whenever walls alone do not cut it off; the walls here are single tiles
// spread thinly enough that they rarely do, and Solvable tells.
inline TBoard OpenFloor(int w, int h, int vis, int wallPercent, int blockPercent, uint32_t seed) {
  TRandom rnd(seed);
  TBoard b = Walled(w, h, vis);
  for (int y = 1; y < h - 1; ++y)
    for (int x = 1; x < w - 1; ++x) {
      const int r = rnd.Below(100);
      if (r < wallPercent)
        b.Set(x, y, tileWall);
      else if (r < wallPercent + blockPercent)
        b.Set(x, y, tileBlock);
    }
  PlaceExit(b, rnd);
  PlaceStart(b, rnd);
  return b;
}

// Whether the robot's start connects to an exit through clear tiles and blocks (a robot can pass
// every block by carrying it aside, at worst putting it back behind itself).
inline bool Solvable(const TBoard& b) {
  const int w = b.W(), h = b.H();
  std::vector<char> seen(size_t(w * h), 0);
  std::vector<int> todo{b.YStart() * w + b.XStart()};
  seen[size_t(todo[0])] = 1;
  while (!todo.empty()) {
    const int p = todo.back();
    todo.pop_back();
    if (b.Get(p % w, p / w) == tileExit) return true;
    for (int d = 0; d < 4; ++d) {
      const int x = p % w + dx[d], y = p / w + dy[d];
      if (x < 0 || x >= w || y < 0 || y >= h || seen[size_t(y * w + x)]) continue;
      const TTile_ t = b.Get(x, y);
      if (t == tileWall) continue;
      seen[size_t(y * w + x)] = 1;
      todo.push_back(y * w + x);
    }
  }
  return false;
}

// Makes the exits of a board unreachable: every inner neighbour of an exit becomes a wall.
inline void WallInExits(TBoard& b) {
  for (int y = 0; y < b.H(); ++y)
    for (int x = 0; x < b.W(); ++x) {
      if (b.Get(x, y) != tileExit) continue;
      for (int d = 0; d < 4; ++d) {
        const int nx = x + dx[d], ny = y + dy[d];
        if (0 < nx && nx < b.W() - 1 && 0 < ny && ny < b.H() - 1) b.Set(nx, ny, tileWall);
      }
    }
}

// The outcome of one game.
struct TResult {
  bool won = false;
  int moves = 0;      // moves made (legal ones)
  int cost = 0;       // the game's total cost
  std::string error;  // the message of an illegal move, else ""
};

// Plays the robot on a copy of "board" from its start, as the local runner does but without any
// output: until an exit, an illegal move or the move limit.  The calls into the robot are timed
// with "tm" when it is given.
inline TResult Play(IBehavior& robot, const TBoard& board, int moveLimit = LocalMoveLimit,
                    TCpuTimer* tm = nullptr) {
  TBoard b = board;
  TGame game(&b, b.Vis(), b.XStart(), b.YStart(), b.DirStart());
  TCpuTimer unused;
  TCpuTimer& t = tm ? *tm : unused;
  t.Start();
  robot.NewGame(game.W(), game.H(), game.Vis());
  t.Stop();
  TResult r;
  while (r.moves < moveLimit) {
    t.Start();
    const TMove_ m = robot.GetMove(game.Burden(), game.VisibleTiles());
    t.Stop();
    if (!game.Step(m, r.error)) break;
    ++r.moves;
    if (b.Get(game.X(), game.Y()) == tileExit) {
      r.won = true;
      break;
    }
  }
  r.cost = game.Stats().TotalCost();
  robot.GameOver(r.won, r.error);
  return r;
}

}  // namespace boards

#endif  // TAVRIK_TESTS_ROBOT_BOARDS_H
