// The game's view update beside libtcod's field of view, on the same boards, viewers and radii.
//
// Boards: 100 x 100 with border walls, an open floor, a perfect maze and a floor with 30 % random
// walls.  On each, 2000 viewers: 20 walks of 100 steps from random clear tiles (a fixed seed), a
// robot's walk that goes forward onto clear tiles and turns now and then, so that the views follow
// each other as they do in a game.  For every radius the program times, per call:
//   ours       TGame::UpdateVisibleArea of one game that walks the walk, the 90-degree cone of
//              that range (the walk's own moves, DoMove, are timed apart and taken off);
//   sym, basic, perm8
//              libtcod's symmetric shadowcasting, basic (ray casting) and permissive-8 field of
//              view, walls lit, with that radius, on the whole 100 x 100 map ("full") and on a
//              (2r + 1)-square map cut around the viewer ("cut", the area that the cone can
//              reach; tiles outside the board are transparent, as they are for the game).
// libtcod computes the whole circle, so besides the time per call the program prints the cells
// each one finds and the time per visible cell.  The ratios compare the game's view with the
// fastest of libtcod's three, on the cut map and on the full map.
//
// Timing: the walks are taken in blocks of 16 steps; for each block the cut maps are filled
// untimed, then every variant runs over the block, timed on its own with the monotonic clock
// (its own cost taken off), in an order that rotates from block to block.  One repetition is one
// pass over all walks.  Each block's time is the median over the repetitions, so that a block
// that the system interrupted does not count; a variant's time is the sum over its blocks.  (The
// thread's processor-time clock would be immune to interruptions, but one reading of it costs
// more here than a block of short views.)  Pin it to one core:
//     taskset -c 2 build/bench/libtcod_view_bench [--reps N]
#include <libtcod/fov.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "game/tavrik.h"
#include "tests/robot/boards.h"

namespace {

constexpr int kSize = 100;
constexpr int kWalks = 20;
constexpr int kWalkSteps = 100;
constexpr int kBlock = 16;
constexpr int kRadii[] = {5, 10, 20, 40};

// The timed variants, in the order of the table's columns.
enum TVariant {
  kOurs,
  kSymCut,
  kBasicCut,
  kPerm8Cut,
  kSymFull,
  kBasicFull,
  kPerm8Full,
  kVariants,
  kWalkOnly = kVariants  // the walk's own moves, taken off "ours"
};
const char* const kVariantNames[kVariants] = {"ours",     "sym-cut",    "basic-cut", "perm8-cut",
                                              "sym-full", "basic-full", "perm8-full"};

TCOD_fov_algorithm_t Algorithm(int v) {
  switch (v) {
    case kSymCut:
    case kSymFull: return FOV_SYMMETRIC_SHADOWCAST;
    case kBasicCut:
    case kBasicFull: return FOV_BASIC;
    default: return FOV_PERMISSIVE_8;
  }
}

bool IsCut(int v) { return v == kSymCut || v == kBasicCut || v == kPerm8Cut; }

using Clock = std::chrono::steady_clock;

double Ns(Clock::duration d) { return std::chrono::duration<double, std::nano>(d).count(); }

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// What reading the clock twice costs, taken off every timed block.
double ClockCost() {
  std::vector<double> v;
  for (int i = 0; i < 1001; ++i) {
    const Clock::time_point t0 = Clock::now();
    v.push_back(Ns(Clock::now() - t0));
  }
  return Median(v);
}

struct TNamedBoard {
  const char* name;
  TBoard board;
};

std::vector<TNamedBoard> Boards() {
  std::vector<TNamedBoard> v;
  v.push_back({"open", boards::OpenFloor(kSize, kSize, 1, 0, 0, 3)});
  v.push_back({"maze", boards::PerfectMaze(kSize, kSize, 1, 7)});
  v.push_back({"walls30", boards::OpenFloor(kSize, kSize, 1, 30, 0, 5)});
  return v;
}

// One walk: where it starts and the moves it makes, and the robot's place after each move.
struct TWalk {
  int x0, y0, dir0;
  std::vector<TMove_> moves;
  std::vector<int> xs, ys;
};

// Walks that stay on clear tiles: forward when the tile in front is clear, three times in four,
// else a turn.
std::vector<TWalk> Walks(const TBoard& b) {
  std::mt19937 rng(17);
  std::vector<TWalk> walks;
  while (walks.size() < size_t(kWalks)) {
    TWalk w{int(rng() % kSize), int(rng() % kSize), int(rng() % 4), {}, {}, {}};
    if (b.Get(w.x0, w.y0) != tileClear) continue;
    int x = w.x0, y = w.y0, dir = w.dir0;
    for (int k = 0; k < kWalkSteps; ++k) {
      const unsigned r = rng();
      const bool free = b.Get(x + dx[dir], y + dy[dir]) == tileClear;
      const TMove_ m = free && r % 4 != 0 ? moveForward : TMove_(moveTurnLeft + int(r % 3));
      if (m == moveForward) x += dx[dir], y += dy[dir];
      if (m == moveTurnLeft) dir = (dir + 1) % 4;
      if (m == moveTurnRight) dir = (dir + 3) % 4;
      if (m == moveUTurn) dir = (dir + 2) % 4;
      w.moves.push_back(m);
      w.xs.push_back(x);
      w.ys.push_back(y);
    }
    walks.push_back(w);
  }
  return walks;
}

bool Transparent(const TBoard& b, int x, int y) {
  const TTile_ t = b.Get(x, y);
  return t == tileClear || t == tileExit;
}

using TMapPtr = tcod::MapPtr_;  // a libtcod map, freed with its owner

// Fills "m", of (2r + 1) squared cells, with the board around (cx, cy).
void CutAround(const TBoard& b, int cx, int cy, int r, TCOD_Map* m) {
  for (int j = -r; j <= r; ++j)
    for (int i = -r; i <= r; ++i)
      TCOD_map_set_properties(m, i + r, j + r, Transparent(b, cx + i, cy + j), true);
}

int CountInFov(const TCOD_Map* m) {
  int n = 0;
  for (int y = 0; y < m->height; ++y)
    for (int x = 0; x < m->width; ++x) n += TCOD_map_is_in_fov(m, x, y);
  return n;
}

// The figures of one board and radius.
struct TFigures {
  double nsPerCall[kVariants];
  double cellsPerCall[kVariants];
};

class TComparison {
 public:
  TComparison(const TBoard& board, int r)
      : board(board),
        r(r),
        walks(Walks(board)),
        full(TCOD_map_new(kSize, kSize)),
        game(&this->board, r, walks[0].x0, walks[0].y0, walks[0].dir0),
        twin(&this->board, r, walks[0].x0, walks[0].y0, walks[0].dir0) {
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x)
        TCOD_map_set_properties(full.get(), x, y, Transparent(board, x, y), true);
    for (int k = 0; k < kBlock; ++k) cut.emplace_back(TCOD_map_new(2 * r + 1, 2 * r + 1));
  }
  TComparison(const TComparison&) = delete;  // the games point at the member board
  TComparison& operator=(const TComparison&) = delete;

  // The cells each variant finds, averaged over the viewers (untimed).
  void CountCells(TFigures& f) {
    double cells[kVariants] = {};
    std::string err;
    for (const TWalk& w : walks) {
      game.Reset(w.x0, w.y0, w.dir0);
      for (size_t k = 0; k < w.moves.size(); ++k) {
        game.DoMove(w.moves[k], err);
        game.UpdateVisibleArea();
        cells[kOurs] += double(game.VisibleTiles().size());
        CutAround(board, w.xs[k], w.ys[k], r, cut[0].get());
        for (int v = kSymCut; v < kVariants; ++v) {
          TCOD_Map* m = IsCut(v) ? cut[0].get() : full.get();
          TCOD_map_compute_fov(m, IsCut(v) ? r : w.xs[k], IsCut(v) ? r : w.ys[k], r, true,
                               Algorithm(v));
          cells[v] += CountInFov(m);
        }
      }
    }
    for (int v = 0; v < kVariants; ++v) f.cellsPerCall[v] = cells[v] / (kWalks * kWalkSteps);
  }

  // One pass over all walks; appends every block's nanoseconds to blocks[variant][block].
  void Repetition(double clockCost, std::vector<std::vector<double>> (&blocks)[kVariants + 1]) {
    int turn = 0;
    for (const TWalk& w : walks) {
      game.Reset(w.x0, w.y0, w.dir0);
      twin.Reset(w.x0, w.y0, w.dir0);
      for (size_t first = 0; first < w.moves.size(); first += kBlock, ++turn) {
        const size_t n = std::min(size_t(kBlock), w.moves.size() - first);
        for (size_t k = 0; k < n; ++k)
          CutAround(board, w.xs[first + k], w.ys[first + k], r, cut[k].get());
        for (int i = 0; i <= kVariants; ++i) {
          const int v = (i + turn) % (kVariants + 1);
          if (blocks[v].size() <= size_t(turn)) blocks[v].resize(size_t(turn) + 1);
          blocks[v][size_t(turn)].push_back(TimeBlock(v, w, first, n) - clockCost);
        }
      }
    }
  }

  // The nanoseconds per call of every variant, from the blocks of all repetitions.
  static void PerCall(const std::vector<std::vector<double>> (&blocks)[kVariants + 1],
                      TFigures& f) {
    double total[kVariants + 1] = {};
    for (int v = 0; v <= kVariants; ++v)
      for (const std::vector<double>& reps : blocks[v]) total[v] += Median(reps);
    total[kOurs] -= total[kWalkOnly];
    for (int v = 0; v < kVariants; ++v) f.nsPerCall[v] = total[v] / (kWalks * kWalkSteps);
  }

 private:
  double TimeBlock(int v, const TWalk& w, size_t first, size_t n) {
    std::string err;
    const Clock::time_point t0 = Clock::now();
    if (v == kOurs) {
      for (size_t k = first; k < first + n; ++k) {
        game.DoMove(w.moves[k], err);
        game.UpdateVisibleArea();
      }
    } else if (v == kWalkOnly) {
      for (size_t k = first; k < first + n; ++k) twin.DoMove(w.moves[k], err);
    } else if (IsCut(v)) {
      for (size_t k = 0; k < n; ++k)
        TCOD_map_compute_fov(cut[k].get(), r, r, r, true, Algorithm(v));
    } else {
      for (size_t k = first; k < first + n; ++k)
        TCOD_map_compute_fov(full.get(), w.xs[k], w.ys[k], r, true, Algorithm(v));
    }
    return Ns(Clock::now() - t0);
  }

  TBoard board;  // the games' own copy; the walks change nothing on it
  const int r;
  const std::vector<TWalk> walks;
  TMapPtr full;              // the whole board
  std::vector<TMapPtr> cut;  // one per step of a block
  TGame game;                // walks the walks, with its view
  TGame twin;                // walks them too, without looking
};

void PrintHeader() {
  std::printf("%-8s %3s  %-8s", "board", "r", "figure");
  for (const char* name : kVariantNames) std::printf(" %10s", name);
  std::printf("   %s\n", "ours/best-cut ours/best-full");
}

void PrintRow(const char* board, int r, const char* what, const double (&v)[kVariants],
              const char* format) {
  std::printf("%-8s %3d  %-8s", board, r, what);
  for (const double x : v) std::printf(format, x);
}

void Print(const char* board, int r, const TFigures& f) {
  PrintRow(board, r, "ns/call", f.nsPerCall, " %10.0f");
  const double bestCut =
      std::min({f.nsPerCall[kSymCut], f.nsPerCall[kBasicCut], f.nsPerCall[kPerm8Cut]});
  const double bestFull =
      std::min({f.nsPerCall[kSymFull], f.nsPerCall[kBasicFull], f.nsPerCall[kPerm8Full]});
  std::printf("   %13.2f %14.2f\n", f.nsPerCall[kOurs] / bestCut, f.nsPerCall[kOurs] / bestFull);
  PrintRow(board, r, "cells", f.cellsPerCall, " %10.1f");
  std::printf("\n");
  double perCell[kVariants];
  for (int v = 0; v < kVariants; ++v) perCell[v] = f.nsPerCall[v] / f.cellsPerCall[v];
  PrintRow(board, r, "ns/cell", perCell, " %10.2f");
  std::printf("\n");
  std::fflush(stdout);
}

int Usage(FILE* f, int status) {
  std::fprintf(f,
               "usage: libtcod_view_bench [--reps N]\n"
               "Times the game's view update beside libtcod's field of view (symmetric\n"
               "shadowcasting, basic, permissive-8) on 100 x 100 boards, radii 5, 10, 20, 40;\n"
               "prints medians over N repetitions (default 5).  Pin it: taskset -c 2 ...\n");
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  int reps = 5;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help" || a == "-h") return Usage(stdout, 0);
    if (a == "--reps" && i + 1 < argc) {
      char* end = nullptr;
      const long n = std::strtol(argv[++i], &end, 10);
      if (*end != '\0' || n < 1 || n > 1000) {
        std::fprintf(stderr, "libtcod_view_bench: --reps wants 1 to 1000, not \"%s\"\n", argv[i]);
        return 2;
      }
      reps = int(n);
      continue;
    }
    std::fprintf(stderr, "libtcod_view_bench: unknown argument \"%s\"\n", a.c_str());
    return Usage(stderr, 2);
  }

  const double clockCost = ClockCost();
  PrintHeader();
  for (const TNamedBoard& nb : Boards()) {
    for (const int r : kRadii) {
      std::fprintf(stderr, "libtcod_view_bench: %s, r = %d, %d repetitions...\n", nb.name, r, reps);
      TComparison c(nb.board, r);
      TFigures f;
      c.CountCells(f);
      std::vector<std::vector<double>> blocks[kVariants + 1];
      for (int i = 0; i < reps; ++i) c.Repetition(clockCost, blocks);
      TComparison::PerCall(blocks, f);
      Print(nb.name, r, f);
    }
  }
  return 0;
}
