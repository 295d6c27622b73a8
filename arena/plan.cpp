/*
 * Turns labyrinths into the list of games to play and divides that list among shards. A labyrinth
 * gets its board, digest and starts through Set, called directly or by Make after Later has stored
 * how to make it. AllGames reads those starts, so the labyrinths must be made before it runs, and
 * AssignShards weighs the games it lists. Draws depend on the board, the seed and the digest, and
 * ties break by position, so separate processes reach the same plan.
 */
#include "arena/plan.h"

#include <algorithm>
#include <cstdlib>
#include <numeric>

#include "arena/labyrinths.h"

namespace arena {

int64_t TPlannedGame::Weight(const std::vector<TLabyrinth>& labs) const {
  const TLabyrinth& l = labs[size_t(labyrinth)];
  return int64_t(l.w) * l.h;
}

void TLabyrinth::Set(const TBoard& board, int extraStarts, uint64_t seed,
                     std::function<TBoard()> remakeBoard) {
  w = board.W();
  h = board.H();
  vis = board.Vis();
  digest = DigestOf(board);
  starts = StartsOf(board, digest, extraStarts, seed);
  remake = std::move(remakeBoard);
  // From here on exactly one of held and remake is set, which Board relies on to choose its
  // source.
  held = remake ? nullptr : std::make_shared<const TBoard>(board);
  costs = std::make_shared<TStartCosts>(starts.size());
}

void TLabyrinth::Later(std::function<TBoard()> makeBoard, bool canRemake, int extra,
                       uint64_t drawSeed) {
  make = std::move(makeBoard);
  remakable = canRemake;
  extraStarts = extra;
  seed = drawSeed;
}

void TLabyrinth::Make(bool keep) {
  REQUIRE(make);
  const TBoard board = make();
  Set(board, extraStarts, seed, keep || !remakable ? nullptr : make);
  // Cleared last: Made tests it, and a failure in the steps above must still find the labyrinth
  // unmade.
  make = nullptr;
}

TBoard TLabyrinth::Board() const {
  REQUIRE(Made());
  return held ? *held : remake();
}

int TLabyrinth::FullCost(int index, const TBoard& board) const {
  REQUIRE(Made());
  REQUIRE(0 <= index && size_t(index) < starts.size());
  // Threads asking for the same start wait for one computation; if it throws, the flag stays open
  // and a later call tries again.
  std::call_once(costs->once[index], [&] {
    costs->cost[size_t(index)] = FullKnowledgeCost(board, starts[size_t(index)]);
  });
  return costs->cost[size_t(index)];
}

std::vector<TStart> StartsOf(const TBoard& b, const std::string& digest, int extra, uint64_t seed) {
  // Every free (cell, direction), in row-major order; drawn from without replacement by a
  // partial Fisher-Yates shuffle, so the starts differ and the draw always ends.
  std::vector<TStart> pool;
  for (int y = 0; y < b.H(); ++y)
    for (int x = 0; x < b.W(); ++x)
      if (b.Get(x, y) == tileClear)
        for (int d = 0; d < 4; ++d) pool.push_back({0, x, y, d});
  REQUIRE(!pool.empty());
  const bool hasOwn = b.XStart() >= 0;
  if (hasOwn)
    pool.erase(std::remove_if(pool.begin(), pool.end(),
                              [&](const TStart& s) {
                                return s.x == b.XStart() && s.y == b.YStart() &&
                                       s.dir == b.DirStart();
                              }),
               pool.end());
  TStartDraw draw(seed, digest);
  std::vector<TStart> starts;
  if (hasOwn) starts.push_back({0, b.XStart(), b.YStart(), b.DirStart()});
  // A board without its own start draws one more, to serve as index 0: with extra 3 it draws four,
  // numbered 0 to 3, while a board with its own draws three, numbered 1 to 3.
  const size_t want = size_t(extra) + (hasOwn ? 0 : 1);
  for (size_t k = 0; k < want && k < pool.size(); ++k) {
    const size_t pick = k + size_t(draw.Below(uint32_t(pool.size() - k)));
    std::swap(pool[k], pool[pick]);
    TStart s = pool[k];
    s.index = int(starts.size());
    starts.push_back(s);
  }
  return starts;
}

std::vector<TPlannedGame> AllGames(const std::vector<TRobotEntry>& robots,
                                   const std::vector<TLabyrinth>& labs) {
  std::vector<TPlannedGame> games;
  for (size_t l = 0; l < labs.size(); ++l)
    for (const TStart& s : labs[l].starts)
      for (size_t r = 0; r < robots.size(); ++r) games.push_back({int(r), int(l), s});
  return games;
}

std::vector<int> AssignShards(const std::vector<TPlannedGame>& games,
                              const std::vector<TLabyrinth>& labs, int shards) {
  REQUIRE(shards >= 1);
  std::vector<size_t> order(games.size());
  std::iota(order.begin(), order.end(), size_t(0));
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return games[a].Weight(labs) > games[b].Weight(labs);
  });
  std::vector<int64_t> load(size_t(shards), 0);
  std::vector<int> shardOf(games.size(), 0);
  for (const size_t g : order) {
    // min_element returns the first minimum. Weights 9, 5, 4, 4 on two shards go to 0, 1, 1 and,
    // at a 9 to 9 tie, 0.
    const size_t s = size_t(std::min_element(load.begin(), load.end()) - load.begin());
    shardOf[g] = int(s);
    load[s] += games[g].Weight(labs);
  }
  return shardOf;
}

}  // namespace arena
