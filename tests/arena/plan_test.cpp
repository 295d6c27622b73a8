/*
 * Checks the planning of a run before any game is played: which starts a board gets, how games
 * fall into shards, and whether a labyrinth built late equals one built at once. Boards come from
 * short texts or from the generator, and the drawing of starts depends on a count and a seed. The
 * expected sizes follow from that count: a labyrinth has one first start plus the extra ones asked
 * for, as far as free places allow.
 */
#include "arena/plan.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <tuple>

#include "arena/labyrinths.h"
#include "gen/generate.h"

namespace arena {
namespace {

TBoard Board(const std::string& text) {
  TBoard b;
  b.LoadText(text, "test.lab");
  return b;
}

// Set also fills the starts, so "extra" decides how many games the labyrinth yields: 4 extra on a
// roomy board makes 5 starts.
TLabyrinth Lab(const std::string& name, const std::string& text, int extra, uint64_t seed) {
  TLabyrinth lab;
  lab.name = name;
  lab.kind = "file";
  lab.Set(Board(text), extra, seed);
  return lab;
}

const char* const small = "5 4 2\nZZZZZ\nZ>..Z\nZ.#.x\nZZZZZ\n";

TEST(Plan, StartsBeginWithTheOwnAndAreDistinctClearAndRepeatable) {
  const TBoard b = Board(small);
  const std::string digest = DigestOf(b);
  const std::vector<TStart> starts = StartsOf(b, digest, 10, 7);
  // 5 clear tiles x 4 directions, less the own start, give 19 drawn ones at most.
  ASSERT_EQ(starts.size(), 11u);
  // The > stands in column 1 of row 1 and reads as direction 0; the own start must hold index 0,
  // ahead of the drawn ones.
  EXPECT_EQ(std::tie(starts[0].x, starts[0].y, starts[0].dir), std::make_tuple(1, 1, 0));
  std::set<std::tuple<int, int, int>> seen;
  for (size_t i = 0; i < starts.size(); ++i) {
    const TStart& s = starts[i];
    EXPECT_EQ(s.index, int(i));
    EXPECT_EQ(b.Get(s.x, s.y), tileClear);
    EXPECT_TRUE(seen.insert({s.x, s.y, s.dir}).second) << "start " << i << " repeats";
  }
  const std::vector<TStart> again = StartsOf(b, digest, 10, 7);
  const std::vector<TStart> other = StartsOf(b, digest, 10, 8);
  bool differ = false;
  for (size_t i = 0; i < starts.size(); ++i) {
    EXPECT_EQ(std::tie(again[i].x, again[i].y, again[i].dir),
              std::tie(starts[i].x, starts[i].y, starts[i].dir));
    // One differing start is enough, since two seeds may well draw some of the same places; start
    // 0 is the own one under either seed.
    differ |= std::tie(other[i].x, other[i].y, other[i].dir) !=
              std::tie(starts[i].x, starts[i].y, starts[i].dir);
  }
  EXPECT_TRUE(differ) << "another seed draws other starts";
  // Asking for more than exist must end rather than loop or repeat: 5 tiles x 4 directions cap the
  // list at 20, the own start included.
  EXPECT_EQ(StartsOf(b, digest, 1000, 7).size(), 20u) << "every free (cell, direction) once";
  EXPECT_EQ(Lab("a.lab", small, 10, 7).starts.size(), starts.size());
}

TEST(Plan, ALabyrinthWithoutAStartGetsADrawnOne) {
  const TBoard b = Board("5 4 2\nZZZZZ\nZ...Z\nZ.#.x\nZZZZZ\n");
  const std::vector<TStart> starts = StartsOf(b, DigestOf(b), 2, 0);
  // The 2 asked for come on top of start 0, which is drawn here for want of a marked one.
  ASSERT_EQ(starts.size(), 3u);
  EXPECT_EQ(starts[0].index, 0);
  EXPECT_EQ(b.Get(starts[0].x, starts[0].y), tileClear);
}

TEST(Plan, ShardsPartitionTheGamesAndBalanceTheirWeight) {
  std::vector<TLabyrinth> labs;
  for (int i = 0; i < 7; ++i) {
    const int w = 5 + 3 * i;
    std::string text = std::to_string(w) + " 5 2\n" + std::string(size_t(w), 'Z') + "\n";
    for (int r = 0; r < 3; ++r)
      text += "Z" + std::string(size_t(w - 2), '.') + (r == 1 ? "x" : "Z") + "\n";
    text += std::string(size_t(w), 'Z') + "\n";
    // Widths run from 5 to 23, so the labyrinths differ in size.
    labs.push_back(Lab("l" + std::to_string(i), text, 4, 1));
  }
  std::vector<TRobotEntry> robots(3);
  const std::vector<TPlannedGame> games = AllGames(robots, labs);
  ASSERT_EQ(games.size(), 7u * 5 * 3);
  // With 200 shards for 105 games, at least 95 stay empty and must do no harm.
  for (const int n : {1, 2, 3, 8, 200}) {
    const std::vector<int> shardOf = AssignShards(games, labs, n);
    ASSERT_EQ(shardOf.size(), games.size());
    std::vector<int64_t> load(size_t(n), 0);
    int64_t heaviest = 0, total = 0;
    for (size_t g = 0; g < games.size(); ++g) {
      ASSERT_TRUE(0 <= shardOf[g] && shardOf[g] < n);
      load[size_t(shardOf[g])] += games[g].Weight(labs);
      heaviest = std::max(heaviest, games[g].Weight(labs));
      total += games[g].Weight(labs);
    }
    // Greedy assignment, heaviest first: no shard exceeds the mean by more than one game.
    for (const int64_t l : load) EXPECT_LE(l, total / n + heaviest) << n << " shards";
    // Shards run separately, so each must work out the same split by itself.
    EXPECT_EQ(AssignShards(games, labs, n), shardOf) << "the partition is a function of the list";
  }
}

// A labyrinth named first and made later is the one made at once, whether its board is kept or
// made again for each game; each start's full-knowledge cost is the search's, also when asked
// for from many threads at once.
TEST(Plan, ALabyrinthMadeLaterIsTheSameKeptOrNot) {
  TGenOptions o = DefaultOptions(kindBraid);
  o.w = 21;
  o.h = 15;
  o.blocks = TFraction{100000};
  o.seed = 9;
  TLabyrinth atOnce;
  atOnce.Set(Generate(o), 6, 3);
  for (const bool keep : {true, false}) {
    TLabyrinth later;
    later.Later([o] { return Generate(o); }, true, 6, 3);
    EXPECT_FALSE(later.Made());
    later.Make(keep);
    ASSERT_TRUE(later.Made());
    EXPECT_EQ(later.digest, atOnce.digest);
    ASSERT_EQ(later.starts.size(), atOnce.starts.size());
    for (size_t i = 0; i < later.starts.size(); ++i)
      EXPECT_EQ(std::tie(later.starts[i].x, later.starts[i].y, later.starts[i].dir),
                std::tie(atOnce.starts[i].x, atOnce.starts[i].y, atOnce.starts[i].dir));
    const TBoard board = later.Board();
    EXPECT_TRUE(board == atOnce.Board());
    std::vector<std::thread> threads;
    // Sized before the threads start, with a slot for each thread and start, so no two threads
    // write the same element. With 7 starts, thread 2 writes start 3 to slot 17, and 17 % 7 gives
    // back 3 below.
    std::vector<int> costs(8 * later.starts.size());
    for (size_t t = 0; t < 8; ++t)
      threads.emplace_back([&, t] {
        for (size_t i = 0; i < later.starts.size(); ++i)
          costs[t * later.starts.size() + i] = later.FullCost(int(i), board);
      });
    for (std::thread& t : threads) t.join();
    for (size_t i = 0; i < costs.size(); ++i)
      EXPECT_EQ(costs[i], FullKnowledgeCost(board, later.starts[i % later.starts.size()])) << i;
  }
}

}  // namespace
}  // namespace arena
