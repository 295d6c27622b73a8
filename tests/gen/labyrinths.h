// Shared by the generator's tests: options from name and value pairs, and what a robot that may
// carry blocks aside can reach.
#ifndef TAVRIK_TESTS_GEN_LABYRINTHS_H
#define TAVRIK_TESTS_GEN_LABYRINTHS_H

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "game/tavrik.h"
#include "gen/generate.h"
#include "gen/options.h"

namespace gentest {

using TOpts = std::vector<std::pair<std::string, std::string>>;

// The kind's defaults with "opts" set in order; fails the test on a bad option.
inline TGenOptions Options(TGenKind_ kind, const TOpts& opts) {
  TGenOptions o = DefaultOptions(kind);
  std::string err;
  for (const auto& [name, value] : opts)
    EXPECT_TRUE(SetOption(o, name, value, TOptionStyle::CommandLine, err)) << err;
  return o;
}

// Options from a recipe; fails the test when it does not parse.
inline TGenOptions Recipe(const std::string& text) {
  TGenRecipe s;
  std::string err;
  EXPECT_TRUE(ParseGenRecipe(text, s, err)) << text << ": " << err;
  return s.options;
}

// Per tile, 1 when a robot that may carry blocks aside can walk from it to an exit: walls are
// the only obstacles.
inline std::vector<uint8_t> ReachesExit(const TBoard& b) {
  const int w = b.W(), h = b.H();
  std::vector<uint8_t> reach(size_t(w * h), 0);
  std::vector<int> queue;
  for (int c = 0; c < w * h; ++c)
    if (b.Get(c % w, c / w) == tileExit) {
      reach[size_t(c)] = 1;
      queue.push_back(c);
    }
  for (size_t i = 0; i < queue.size(); ++i) {
    const int x = queue[i] % w, y = queue[i] / w;
    for (int d = 0; d < 4; ++d) {
      const int nx = x + dx[d], ny = y + dy[d];
      if (nx < 0 || nx >= w || ny < 0 || ny >= h || b.Get(nx, ny) == tileWall ||
          reach[size_t(ny * w + nx)])
        continue;
      reach[size_t(ny * w + nx)] = 1;
      queue.push_back(ny * w + nx);
    }
  }
  return reach;
}

// Inner tiles that are clear with exactly one passable neighbour.
inline int DeadEnds(const TBoard& b) {
  int n = 0;
  for (int y = 1; y < b.H() - 1; ++y)
    for (int x = 1; x < b.W() - 1; ++x) {
      if (b.Get(x, y) != tileClear) continue;
      int ways = 0;
      for (int d = 0; d < 4; ++d) ways += b.Get(x + dx[d], y + dy[d]) != tileWall;
      n += ways == 1;
    }
  return n;
}

}  // namespace gentest

#endif  // TAVRIK_TESTS_GEN_LABYRINTHS_H
