// The game's view update beside libtcod's field of view, on the same boards, viewers and radii.
//
// Boards: 100 x 100 with border walls, an open floor, a perfect maze and a floor with 30 % random
// walls.  On each, 2000 viewers stand on random clear tiles (a fixed seed), each with a random
// facing for the game's cone.  For every radius the program times, per call:
//   ours       TGame::UpdateVisibleArea, the 90-degree cone of that range;
//   sym, basic, perm8
//              libtcod's symmetric shadowcasting, basic (ray casting) and permissive-8 field of
//              view, walls lit, with that radius, on the whole 100 x 100 map ("full") and on a
//              (2r + 1)-square map cut around the viewer ("cut", the same area that the cone
//              can reach; tiles outside the board are transparent, as they are for the game).
// libtcod computes the whole circle, so besides the time per call the program prints the cells
// each one finds and the time per visible cell.  The ratios compare the game's view with the
// fastest of libtcod's three, on the cut map and on the full map.
//
// Timing: the viewers are taken in blocks of 64; for each block the games are placed and the cut
// maps filled untimed, then every variant runs once over the block, timed on its own, in an order
// that rotates from block to block.  One repetition is one pass over all viewers; the figures are
// medians over the repetitions.  Pin it to one core for stable figures:
//     taskset -c 2 build/bench/libtcod_view_bench [--reps N]
#include <libtcod/fov.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "game/tavrik.h"
#include "tests/robot/boards.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kSize = 100;
constexpr int kViewers = 2000;
constexpr int kBlock = 64;
constexpr int kRadii[] = {5, 10, 20, 40};

// The timed variants, in the order of the table's columns.
enum TVariant { kOurs, kSymCut, kBasicCut, kPerm8Cut, kSymFull, kBasicFull, kPerm8Full, kVariants };
const char* const kVariantNames[kVariants] = {"ours",     "sym-cut",  "basic-cut", "perm8-cut",
                                              "sym-full", "basic-full", "perm8-full"};

TCOD_fov_algorithm_t Algorithm(TVariant v) {
  switch (v) {
    case kSymCut:
    case kSymFull: return FOV_SYMMETRIC_SHADOWCAST;
    case kBasicCut:
    case kBasicFull: return FOV_BASIC;
    default: return FOV_PERMISSIVE_8;
  }
}

bool IsCut(TVariant v) { return v == kSymCut || v == kBasicCut || v == kPerm8Cut; }

struct TViewer {
  int x, y, dir;
};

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

std::vector<TViewer> Viewers(const TBoard& b) {
  std::mt19937 rng(17);
  std::vector<TViewer> v;
  while (v.size() < size_t(kViewers)) {
    const int x = int(rng() % kSize), y = int(rng() % kSize), dir = int(rng() % 4);
    if (b.Get(x, y) == tileClear) v.push_back({x, y, dir});
  }
  return v;
}

bool Transparent(const TBoard& b, int x, int y) {
  const TTile_ t = b.Get(x, y);
  return t == tileClear || t == tileExit;
}

// A libtcod map, freed with the owner.
using TMapPtr = tcod::MapPtr_;

TMapPtr NewMap(int w, int h) { return TMapPtr(TCOD_map_new(w, h)); }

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

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The figures of one board and radius.
struct TFigures {
  double nsPerCall[kVariants];
  double cellsPerCall[kVariants];
};

class TComparison {
 public:
  TComparison(const TBoard& board, int r)
      : board(board), r(r), viewers(Viewers(board)), full(NewMap(kSize, kSize)) {
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x)
        TCOD_map_set_properties(full.get(), x, y, Transparent(board, x, y), true);
    for (int k = 0; k < kBlock; ++k) {
      cut.push_back(NewMap(2 * r + 1, 2 * r + 1));
      games.push_back(std::make_unique<TGame>(&this->board, r, viewers[0].x, viewers[0].y, 0));
    }
  }
  TComparison(const TComparison&) = delete;  // the games point at the member board
  TComparison& operator=(const TComparison&) = delete;

  // The cells each variant finds, averaged over the viewers (untimed).
  void CountCells(TFigures& f) {
    double cells[kVariants] = {};
    for (const TViewer& v : viewers) {
      games[0]->Reset(v.x, v.y, v.dir);
      cells[kOurs] += double(games[0]->VisibleTiles().size());
      CutAround(board, v.x, v.y, r, cut[0].get());
      for (int k = kSymCut; k < kVariants; ++k) {
        const TVariant var = TVariant(k);
        TCOD_Map* m = IsCut(var) ? cut[0].get() : full.get();
        const int px = IsCut(var) ? r : v.x, py = IsCut(var) ? r : v.y;
        TCOD_map_compute_fov(m, px, py, r, true, Algorithm(var));
        cells[k] += CountInFov(m);
      }
    }
    for (int k = 0; k < kVariants; ++k) f.cellsPerCall[k] = cells[k] / double(viewers.size());
  }

  // One pass over all viewers; adds the nanoseconds per call of every variant to "ns".
  void Repetition(std::vector<double> (&ns)[kVariants]) {
    double total[kVariants] = {};
    int turn = 0;
    for (size_t first = 0; first < viewers.size(); first += kBlock, ++turn) {
      const size_t n = std::min(size_t(kBlock), viewers.size() - first);
      for (size_t k = 0; k < n; ++k) {
        const TViewer& v = viewers[first + k];
        games[k]->Reset(v.x, v.y, v.dir);
        CutAround(board, v.x, v.y, r, cut[k].get());
      }
      for (int i = 0; i < kVariants; ++i) {
        const TVariant var = TVariant((i + turn) % kVariants);
        total[var] += TimeBlock(var, first, n);
      }
    }
    for (int k = 0; k < kVariants; ++k) ns[k].push_back(total[k] / double(viewers.size()));
  }

 private:
  double TimeBlock(TVariant var, size_t first, size_t n) {
    const Clock::time_point t0 = Clock::now();
    if (var == kOurs) {
      for (size_t k = 0; k < n; ++k) games[k]->UpdateVisibleArea();
    } else if (IsCut(var)) {
      for (size_t k = 0; k < n; ++k) TCOD_map_compute_fov(cut[k].get(), r, r, r, true, Algorithm(var));
    } else {
      for (size_t k = 0; k < n; ++k) {
        const TViewer& v = viewers[first + k];
        TCOD_map_compute_fov(full.get(), v.x, v.y, r, true, Algorithm(var));
      }
    }
    return std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
  }

  TBoard board;  // the games' own copy; nothing changes it
  const int r;
  const std::vector<TViewer> viewers;
  TMapPtr full;                                // the whole board
  std::vector<TMapPtr> cut;                    // one per viewer of a block
  std::vector<std::unique_ptr<TGame>> games;   // one per viewer of a block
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
  const double bestCut = std::min({f.nsPerCall[kSymCut], f.nsPerCall[kBasicCut],
                                   f.nsPerCall[kPerm8Cut]});
  const double bestFull = std::min({f.nsPerCall[kSymFull], f.nsPerCall[kBasicFull],
                                    f.nsPerCall[kPerm8Full]});
  std::printf("   %13.2f %14.2f\n", f.nsPerCall[kOurs] / bestCut, f.nsPerCall[kOurs] / bestFull);
  PrintRow(board, r, "cells", f.cellsPerCall, " %10.1f");
  std::printf("\n");
  double perCell[kVariants];
  for (int k = 0; k < kVariants; ++k) perCell[k] = f.nsPerCall[k] / f.cellsPerCall[k];
  PrintRow(board, r, "ns/cell", perCell, " %10.2f");
  std::printf("\n");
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

  PrintHeader();
  for (const TNamedBoard& nb : Boards()) {
    for (const int r : kRadii) {
      std::fprintf(stderr, "libtcod_view_bench: %s, r = %d, %d repetitions...\n", nb.name, r,
                   reps);
      TComparison c(nb.board, r);
      TFigures f;
      c.CountCells(f);
      std::vector<double> ns[kVariants];
      for (int i = 0; i < reps; ++i) c.Repetition(ns);
      for (int k = 0; k < kVariants; ++k) f.nsPerCall[k] = Median(ns[k]);
      Print(nb.name, r, f);
    }
  }
  return 0;
}
