// The game's fast sweep against the plain sweep (plain_sweep.h) on large random boards at every
// range up to 100: the list, the cone mask and the seen map after every move of a random walker
// that also carries blocks about and walks out through exits.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "game/tavrik.h"
#include "helpers.h"
#include "plain_sweep.h"

namespace {

using testing_game::PlainSweep;

enum TKind { kScattered, kMaze, kLongWalls, kKinds };

// A random inner tile at the given density: a wall or a block.
void Scatter(TBoard& b, std::mt19937& rng, unsigned percent) {
  for (int y = 1; y < b.H() - 1; ++y)
    for (int x = 1; x < b.W() - 1; ++x)
      if (rng() % 100 < percent) b.Set(x, y, rng() % 2 ? tileWall : tileBlock);
}

// Rooms on the odd cells joined by a random walk; the rest walls.
void CarveMaze(TBoard& b, std::mt19937& rng) {
  for (int y = 1; y < b.H() - 1; ++y)
    for (int x = 1; x < b.W() - 1; ++x) b.Set(x, y, (x % 2 && y % 2) ? tileClear : tileWall);
  const int cw = (b.W() - 1) / 2, ch = (b.H() - 1) / 2;
  std::vector<char> seen(size_t(cw * ch), 0);
  std::vector<int> stack{0};
  seen[0] = 1;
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
    const int d = options[rng() % unsigned(n)];
    const int nx = cx + dx[d], ny = cy + dy[d];
    seen[size_t(ny * cw + nx)] = 1;
    b.Set(2 * cx + 1 + dx[d], 2 * cy + 1 + dy[d], tileClear);
    stack.push_back(ny * cw + nx);
  }
}

// Straight walls of random length across an open floor: long shadows with gaps.
void DrawLongWalls(TBoard& b, std::mt19937& rng) {
  const int n = 1 + int(rng() % 12);
  for (int k = 0; k < n; ++k) {
    const int d = int(rng() % 4), len = 1 + int(rng() % 40);
    int x = 1 + int(rng() % unsigned(b.W() - 2)), y = 1 + int(rng() % unsigned(b.H() - 2));
    for (int i = 0; i < len && 0 < x && x < b.W() - 1 && 0 < y && y < b.H() - 1; ++i) {
      b.Set(x, y, rng() % 4 ? tileWall : tileBlock);
      x += dx[d];
      y += dy[d];
    }
  }
}

TBoard RandomBoard(std::mt19937& rng, TKind kind) {
  const int w = 3 + int(rng() % 98), h = 3 + int(rng() % 98);
  TBoard b(w, h, 1);
  b.SetBorderWalls();
  if (kind == kScattered) Scatter(b, rng, rng() % 70);
  if (kind == kMaze && w >= 5 && h >= 5) CarveMaze(b, rng);
  if (kind == kLongWalls) DrawLongWalls(b, rng);
  // Exits away from the corners; the walker may later drop blocks onto them.
  for (int k = 0, n = 1 + int(rng() % 4); k < n; ++k) {
    if (rng() % 2)
      b.Set(1 + int(rng() % unsigned(w - 2)), rng() % 2 ? 0 : h - 1, tileExit);
    else
      b.Set(rng() % 2 ? 0 : w - 1, 1 + int(rng() % unsigned(h - 2)), tileExit);
  }
  return b;
}

// A start where a game may begin: a clear tile or an exit, facing anywhere; or, one time in
// three, an exit facing out into the open beyond the board.
bool RandomStart(const TBoard& b, std::mt19937& rng, int& x, int& y, int& dir) {
  std::vector<int> starts, exits;
  for (int j = 0; j < b.H(); ++j)
    for (int i = 0; i < b.W(); ++i) {
      if (b.Get(i, j) == tileClear || b.Get(i, j) == tileExit) starts.push_back(j * b.W() + i);
      if (b.Get(i, j) == tileExit) exits.push_back(j * b.W() + i);
    }
  if (starts.empty()) return false;
  const bool out = !exits.empty() && rng() % 3 == 0;
  const std::vector<int>& from = out ? exits : starts;
  const int p = from[rng() % from.size()];
  x = p % b.W();
  y = p / b.W();
  dir = int(rng() % 4);
  if (out)
    for (int d = 0; d < 4; ++d) {
      const int ox = x + dx[d], oy = y + dy[d];
      if (ox < 0 || ox >= b.W() || oy < 0 || oy >= b.H()) dir = d;
    }
  return true;
}

// Blocks on some of the exits the robot does not stand on.  A game may only start without them,
// so UncoverExits lifts them again before every new start.
void CoverExits(TBoard& b, std::mt19937& rng, const TGame& g) {
  for (int j = 0; j < b.H(); ++j)
    for (int i = 0; i < b.W(); ++i)
      if (b.Get(i, j) == tileExit && (i != g.X() || j != g.Y()) && rng() % 2)
        b.Set(i, j, tileBlockExit);
}

void UncoverExits(TBoard& b) {
  for (int j = 0; j < b.H(); ++j)
    for (int i = 0; i < b.W(); ++i)
      if (b.Get(i, j) == tileBlockExit) b.Set(i, j, tileExit);
}

// The seen map as the rules define it, kept beside the game: before a move the cells of the view
// become 1, after it the cells of the new view 2.
class TExpectedSeen {
 public:
  TExpectedSeen(int w, int h, int vis)
      : w(w), h(h), vis(vis), map(size_t((w + 2 * vis) * (h + 2 * vis)), 0) {}

  void Clear() { std::fill(map.begin(), map.end(), 0); }
  void Set(int xx, int yy, int value) {
    map[size_t((yy + vis) * (w + 2 * vis) + xx + vis)] = value;
  }
  void Mark(const TGame& g, const std::vector<TVisibleTile>& view, int value) {
    const int r = (g.Dir() + 3) % 4;
    for (const TVisibleTile& vt : view) {
      const int xx = g.X() + vt.y * dx[g.Dir()] + vt.x * dx[r];
      const int yy = g.Y() + vt.y * dy[g.Dir()] + vt.x * dy[r];
      if (-vis <= xx && xx < w + vis && -vis <= yy && yy < h + vis)
        map[size_t((yy + vis) * (w + 2 * vis) + xx + vis)] = value;
    }
  }
  // The first cell where the game's seen map differs, as text; "" when none does.
  std::string Difference(const TGame& g) const {
    for (int yy = -vis - 1; yy <= h + vis; ++yy)
      for (int xx = -vis - 1; xx <= w + vis; ++xx) {
        const bool inside = -vis <= xx && xx < w + vis && -vis <= yy && yy < h + vis;
        const int want = inside ? map[size_t((yy + vis) * (w + 2 * vis) + xx + vis)] : 0;
        if (g.GetSeen(xx, yy) != want)
          return "seen(" + std::to_string(xx) + ", " + std::to_string(yy) + ") is " +
                 std::to_string(g.GetSeen(xx, yy)) + ", not " + std::to_string(want);
      }
    return "";
  }

 private:
  int w, h, vis;
  std::vector<int> map;  // with the margin, like the game's
};

std::string Show(const std::vector<TVisibleTile>& v) {
  std::string s;
  for (const TVisibleTile& vt : v)
    s += std::string(1, vt.c) + "(" + std::to_string(vt.x) + "," + std::to_string(vt.y) + ") ";
  return s;
}

// The game's list and mask against the plain sweep's; the view of the plain sweep.
std::vector<TVisibleTile> ExpectPlainView(const TGame& g) {
  std::vector<char> mask;
  std::vector<TVisibleTile> view = PlainSweep(g.Board(), g.X(), g.Y(), g.Dir(), g.Vis(), mask);
  EXPECT_EQ(Show(view), Show(g.VisibleTiles()));
  for (int d = 1; d <= g.Vis() && !::testing::Test::HasFailure(); ++d)
    for (int l = -g.Vis(); l <= g.Vis(); ++l)
      if (mask[size_t((d - 1) * (2 * g.Vis() + 1) + l + g.Vis())] != g.VisAreaAt(d, l)) {
        ADD_FAILURE() << "mask cell " << d << ", " << l;
        break;
      }
  return view;
}

// Any of the six moves, forward most often; illegal ones too, which change nothing but the view.
// A block is never dropped beyond the board (the rules have no tile there to put it on).
TMove_ RandomMove(std::mt19937& rng, const TGame& g) {
  const unsigned r = rng() % 16;
  const TMove_ m = r < 8 ? moveForward : TMove_(1 + r % 5);
  const int fx = g.X() + dx[g.Dir()], fy = g.Y() + dy[g.Dir()];
  const bool outside = fx < 0 || fy < 0 || fx >= g.W() || fy >= g.H();
  return m == moveDrop && outside ? moveTurnLeft : m;
}

// Plays "moves" random moves on "b" at range vis, checking every view and the seen map.  Now and
// then the game starts anew, and some exits are covered with blocks behind the game's back (the
// view is then recomputed, as the rules ask before the next move).
void Walk(TBoard& b, int vis, int moves, std::mt19937& rng) {
  int x = 0, y = 0, dir = 0;
  if (!RandomStart(b, rng, x, y, dir)) return;
  TGame g(&b, vis, x, y, dir);
  TExpectedSeen seen(b.W(), b.H(), vis);
  std::vector<TVisibleTile> view = ExpectPlainView(g);
  seen.Mark(g, view, 2);
  std::string err;
  for (int m = 0; m < moves && !::testing::Test::HasFailure(); ++m) {
    const bool offBoard = g.X() < 0 || g.X() >= b.W() || g.Y() < 0 || g.Y() >= b.H();
    if ((offBoard && rng() % 4 == 0) || rng() % 32 == 0) {
      UncoverExits(b);
      if (!RandomStart(b, rng, x, y, dir)) return;
      g.Reset(x, y, dir);
      seen.Clear();
      view = ExpectPlainView(g);
      seen.Mark(g, view, 2);
      continue;
    }
    if (rng() % 32 == 0) {
      CoverExits(b, rng, g);
      g.UpdateVisibleArea();
      view = ExpectPlainView(g);
      continue;
    }
    const TMove_ move = RandomMove(rng, g);
    seen.Mark(g, view, 1);
    g.Step(move, err);
    view = ExpectPlainView(g);
    seen.Mark(g, view, 2);
    if (m % 8 == 0 || m == moves - 1) {
      const std::string diff = seen.Difference(g);
      EXPECT_EQ("", diff) << "after " << MoveName(move);
    }
  }
  if (::testing::Test::HasFailure())
    ADD_FAILURE() << "board " << b.W() << " x " << b.H() << ", vis " << vis << ", at " << g.X()
                  << ", " << g.Y() << " facing " << DirLetter(g.Dir());
  UncoverExits(b);
}

TEST(FastSweep, EqualsThePlainSweepOnRandomBoardsAtEveryRange) {
  std::mt19937 rng(2024);
  // Every range in turn for the small ones, then spread up to 100.
  std::vector<int> ranges;
  for (int vis = 1; vis <= 12; ++vis) ranges.push_back(vis);
  for (int vis : {14, 17, 20, 25, 31, 40, 50, 63, 77, 90, 99, 100}) ranges.push_back(vis);
  for (int round = 0; round < 3; ++round)
    for (const int vis : ranges)
      for (int kind = 0; kind < kKinds; ++kind) {
        TBoard b = RandomBoard(rng, TKind(kind));
        Walk(b, vis, vis <= 12 ? 60 : 12, rng);
        if (::testing::Test::HasFailure()) return;
      }
}

// A far-sighted robot on an open floor sees almost all of a 100 x 100 board: the widest lists,
// with long runs of cells on one ray, in every direction from everywhere along a diagonal.
TEST(FastSweep, EqualsThePlainSweepFarSightedOnAnOpenFloor) {
  std::mt19937 rng(7);
  TBoard b(100, 100, 100);
  b.SetBorderWalls();
  b.Set(50, 0, tileExit);
  for (int k = 0; k < 30; ++k) b.Set(1 + int(rng() % 98), 1 + int(rng() % 98), tileWall);
  for (int p = 1; p < 99; p += 7) {
    if (b.Get(p, p) != tileClear) continue;
    TGame g(&b, 100, p, p, dirEast);
    for (int dir = 0; dir < 4; ++dir) {
      g.Reset(p, p, dir);
      ExpectPlainView(g);
      if (::testing::Test::HasFailure()) {
        ADD_FAILURE() << "at " << p << ", " << p << " facing " << DirLetter(dir);
        return;
      }
    }
  }
}

// The seen map keeps its plain meaning whatever public call comes between two moves: a cell
// written with SetSeen, a view recomputed or marked by hand, all mixed with moves.
TEST(SeenMap, KeepsItsMeaningAcrossEveryPublicCall) {
  std::mt19937 rng(31);
  for (int round = 0; round < 40; ++round) {
    const int vis = 1 + int(rng() % 12);
    TBoard b = RandomBoard(rng, TKind(rng() % kKinds));
    int x = 0, y = 0, dir = 0;
    if (!RandomStart(b, rng, x, y, dir)) continue;
    TGame g(&b, vis, x, y, dir);
    TExpectedSeen seen(b.W(), b.H(), vis);
    seen.Mark(g, g.VisibleTiles(), 2);
    std::string err, what;
    for (int k = 0; k < 200 && !::testing::Test::HasFailure(); ++k) {
      const unsigned call = rng() % 8;
      if (call < 4) {
        what = "Step";
        seen.Mark(g, g.VisibleTiles(), 1);
        g.Step(RandomMove(rng, g), err);
        seen.Mark(g, g.VisibleTiles(), 2);
      } else if (call == 4) {
        // Behind the game's back a seen inner cell turns from floor to block or back, so that the
        // recomputed view differs.
        what = "UpdateVisibleArea";
        const int r = (g.Dir() + 3) % 4;
        for (const TVisibleTile& vt : g.VisibleTiles()) {
          const int xx = g.X() + vt.y * dx[g.Dir()] + vt.x * dx[r];
          const int yy = g.Y() + vt.y * dy[g.Dir()] + vt.x * dy[r];
          const TTile_ t = b.Get(xx, yy);
          if (xx > 0 && yy > 0 && xx < b.W() - 1 && yy < b.H() - 1 && rng() % 3 == 0 &&
              (t == tileClear || t == tileBlock)) {
            b.Set(xx, yy, t == tileClear ? tileBlock : tileClear);
            what = "a changed tile and UpdateVisibleArea";
            break;
          }
        }
        g.UpdateVisibleArea();
      } else if (call == 5) {
        const bool now = rng() % 2;
        what = now ? "MarkVisibleTiles(true)" : "MarkVisibleTiles(false)";
        g.MarkVisibleTiles(now);
        seen.Mark(g, g.VisibleTiles(), now ? 2 : 1);
      } else {
        // Often a cell of the view itself.
        int xx = int(rng() % unsigned(b.W() + 2 * vis)) - vis;
        int yy = int(rng() % unsigned(b.H() + 2 * vis)) - vis;
        if (!g.VisibleTiles().empty() && rng() % 2) {
          const TVisibleTile& vt = g.VisibleTiles()[rng() % g.VisibleTiles().size()];
          const int r = (g.Dir() + 3) % 4;
          xx = g.X() + vt.y * dx[g.Dir()] + vt.x * dx[r];
          yy = g.Y() + vt.y * dy[g.Dir()] + vt.x * dy[r];
        }
        const int value = int(rng() % 7) - 1;
        what = "SetSeen(" + std::to_string(xx) + ", " + std::to_string(yy) + ", " +
               std::to_string(value) + ")";
        if (-vis <= xx && xx < b.W() + vis && -vis <= yy && yy < b.H() + vis) {
          g.SetSeen(xx, yy, value);
          seen.Set(xx, yy, value);
        }
      }
      EXPECT_EQ("", seen.Difference(g)) << "after " << what;
    }
  }
}

// A game without the seen map moves, counts and sees exactly as one with it, through resets and
// changes behind its back; only the seen map's own calls are refused.
TEST(SeenMap, AGameWithoutItPlaysAndSeesTheSame) {
  std::mt19937 rng(77);
  for (int round = 0; round < 30; ++round) {
    const int vis = 1 + int(rng() % 12);
    TBoard kept = RandomBoard(rng, TKind(rng() % kKinds));
    int x = 0, y = 0, dir = 0;
    if (!RandomStart(kept, rng, x, y, dir)) continue;
    TBoard none = kept;
    TGame a(&kept, vis, x, y, dir), b(&none, vis, x, y, dir, TSeenMap::none);
    EXPECT_TRUE(a.SeenKept());
    EXPECT_FALSE(b.SeenKept());
    std::string errA, errB;
    for (int k = 0; k < 300 && !::testing::Test::HasFailure(); ++k) {
      const unsigned r = rng() % 64;
      if (r == 0) {
        UncoverExits(kept);
        if (!RandomStart(kept, rng, x, y, dir)) break;
        none = kept;
        a.Reset(x, y, dir);
        b.Reset(x, y, dir);
      } else if (r == 1) {
        CoverExits(kept, rng, a);
        none = kept;
        a.UpdateVisibleArea();
        b.UpdateVisibleArea();
      } else {
        const TMove_ m = RandomMove(rng, a);
        ASSERT_EQ(a.Step(m, errA), b.Step(m, errB)) << MoveName(m);
        ASSERT_EQ(errA, errB);
      }
      ASSERT_TRUE(kept == none);
      ASSERT_EQ(std::make_tuple(a.X(), a.Y(), a.Dir(), a.Burden(), a.Stats().TotalCost()),
                std::make_tuple(b.X(), b.Y(), b.Dir(), b.Burden(), b.Stats().TotalCost()));
      ASSERT_EQ(Show(a.VisibleTiles()), Show(b.VisibleTiles()));
      for (int d = 1; d <= vis; ++d)
        for (int l = -vis; l <= vis; ++l) ASSERT_EQ(a.VisAreaAt(d, l), b.VisAreaAt(d, l));
    }
    UncoverExits(kept);
  }
  TBoard board = testing_game::Lab("5 3 1\nZZZZZ\nZ>..Z\nZZxZZ\n");
  TGame g(&board, 1, 1, 1, dirEast, TSeenMap::none);
  const auto refused = [](const std::function<void()>& call) {
    try {
      call();
    } catch (const TContractError& e) {
      return std::string(e.Condition());
    }
    return std::string("(done)");
  };
  EXPECT_EQ("seenKept", refused([&] { g.GetSeen(2, 1); }));
  EXPECT_EQ("seenKept", refused([&] { g.SetSeen(2, 1, 1); }));
  EXPECT_EQ("seenKept", refused([&] { g.MarkVisibleTiles(true); }));
  EXPECT_EQ("seenKept", refused([&] { g.PrintBoardAndVisibility(stderr); }));
}

// Turning back to a facing it has seen from this cell, the robot gets the view the board shows
// now, also when a cell of that view changed behind the game's back while it faced elsewhere.
TEST(FastSweep, TurningBackSeesWhatTheBoardShowsNow) {
  TBoard b = testing_game::Lab(
      "7 7 3\nZZZZZZZ\nZ.....Z\nZ.....Z\nZ..^..Z\nZ.....Z\nZ.....Z\n"
      "ZZZxZZZ\n");
  TGame g(&b, 3, b.XStart(), b.YStart(), b.DirStart());
  std::string err;
  struct TChange {
    TMove_ before;  // turns away from north
    int x, y;       // a cell that only the view to the north holds
    TTile_ tile;
  };
  const TChange changes[] = {
      {moveTurnRight, 3, 1, tileBlock},  // two ahead: it now hides what lies behind it
      {moveUTurn, 3, 1, tileClear},      // gone again: the cells behind it show once more
      {moveTurnLeft, 2, 2, tileWall},
      {moveTurnRight, 2, 2, tileClear},
  };
  for (const TChange& c : changes) {
    SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.y));
    ASSERT_EQ(dirNorth, g.Dir());
    g.Step(c.before, err);
    ExpectPlainView(g);
    b.Set(c.x, c.y, c.tile);
    while (g.Dir() != dirNorth) {
      g.Step(moveTurnLeft, err);
      ExpectPlainView(g);
    }
  }
}

// The game reads cells from a copy of the board's codes: after a change behind its back, followed
// at once by a move of its own (a pickup or drop among them, which it writes through itself), the
// view is still the board's.
TEST(FastSweep, SeesTheBoardAfterChangesBehindItsBackAndItsOwnPickups) {
  std::mt19937 rng(77);
  for (int round = 0; round < 20 && !::testing::Test::HasFailure(); ++round) {
    TBoard b = RandomBoard(rng, kScattered);
    int x = 0, y = 0, dir = 0;
    if (!RandomStart(b, rng, x, y, dir)) continue;
    TGame g(&b, 1 + int(rng() % 12), x, y, dir, TSeenMap::none);
    std::string err;
    for (int m = 0; m < 200 && !::testing::Test::HasFailure(); ++m) {
      const bool onBoard = 0 <= g.X() && g.X() < b.W() && 0 <= g.Y() && g.Y() < b.H();
      if (!onBoard) break;
      if (rng() % 3 == 0) {
        // An inner cell other than the robot's, changed without telling the game.
        const int cx = 1 + int(rng() % unsigned(b.W() - 2)),
                  cy = 1 + int(rng() % unsigned(b.H() - 2));
        if ((cx != g.X() || cy != g.Y()) && b.Get(cx, cy) != tileExit)
          b.Set(cx, cy, TTile_(rng() % 2 ? tileClear : rng() % 2 ? tileWall : tileBlock));
      }
      g.Step(RandomMove(rng, g), err);
      ExpectPlainView(g);
    }
  }
}

// A game that shares the sweep tables of another game of its range sees as the plain sweep, also
// once that game has ended; a game of another range is refused as the source.
TEST(FastSweep, AGameSharingAnothersTablesSeesTheSame) {
  std::mt19937 rng(31);
  for (const int vis : {1, 2, 3, 5, 8, 13, 40}) {
    SCOPED_TRACE("vis " + std::to_string(vis));
    TBoard b = RandomBoard(rng, TKind(vis % kKinds));
    int x = 0, y = 0, dir = 0;
    if (!RandomStart(b, rng, x, y, dir)) continue;
    TBoard sourceBoard = b;
    auto source = std::make_unique<TGame>(&sourceBoard, vis, x, y, dir);
    TGame g(&b, vis, x, y, dir, TSeenMap::none, source.get());
    source.reset();
    ExpectPlainView(g);
    std::string err;
    for (int m = 0; m < 200 && !::testing::Test::HasFailure(); ++m) {
      if (rng() % 40 == 0) {
        UncoverExits(b);
        if (!RandomStart(b, rng, x, y, dir)) break;
        g.Reset(x, y, dir);
      } else {
        g.Step(RandomMove(rng, g), err);
      }
      ExpectPlainView(g);
    }
    UncoverExits(b);
    TBoard other = b;
    try {
      TGame wider(&other, vis + 1, x, y, dir, TSeenMap::none, &g);
      ADD_FAILURE() << "a game of range " << vis + 1 << " took the tables of range " << vis;
    } catch (const TContractError& e) {
      EXPECT_STREQ("sameRange->vis == vis", e.Condition());
    }
  }
}

}  // namespace
