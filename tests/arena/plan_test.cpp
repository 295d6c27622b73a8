/*
 * Checks how a run is planned: which starts a labyrinth gets, and how the resulting games are
 * split into shards. Boards are built from text in memory, their starts are drawn from a digest
 * and a seed, and AllGames multiplies starts by robots before AssignShards spreads the list. Both
 * steps must give the same answer for the same input.
 */
#include "arena/plan.h"

#include <gtest/gtest.h>

#include <set>
#include <tuple>

#include "arena/labyrinths.h"

namespace arena {
namespace {

TBoard Board(const std::string& text) {
  TBoard b;
  b.LoadText(text, "test.lab");
  return b;
}

TLabyrinth Lab(const std::string& name, const std::string& text, int extra, uint64_t seed) {
  TLabyrinth lab;
  lab.name = name;
  lab.kind = "file";
  lab.Set(Board(text), extra, seed);
  return lab;
}

// The header gives width 5 and height 4. Three clear tiles in the second row, counting the one
// under the start mark, and two in the third make five.
const char* const small = "5 4 2\nZZZZZ\nZ>..Z\nZ.#.x\nZZZZZ\n";

TEST(Plan, StartsBeginWithTheOwnAndAreDistinctClearAndRepeatable) {
  const TBoard b = Board(small);
  const std::string digest = DigestOf(b);
  const std::vector<TStart> starts = StartsOf(b, digest, 10, 7);
  // 5 clear tiles x 4 directions, less the own start, give 19 drawn ones at most.
  ASSERT_EQ(starts.size(), 11u);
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
  // Collected over the whole list, because single starts may coincide between seeds, and the first
  // is the board's own in both.
  bool differ = false;
  for (size_t i = 0; i < starts.size(); ++i) {
    EXPECT_EQ(std::tie(again[i].x, again[i].y, again[i].dir),
              std::tie(starts[i].x, starts[i].y, starts[i].dir));
    differ |= std::tie(other[i].x, other[i].y, other[i].dir) !=
              std::tie(starts[i].x, starts[i].y, starts[i].dir);
  }
  EXPECT_TRUE(differ) << "another seed draws other starts";
  // Asking for more than exist is no error: 5 tiles x 4 directions cap the list at 20.
  EXPECT_EQ(StartsOf(b, digest, 1000, 7).size(), 20u) << "every free (cell, direction) once";
  EXPECT_EQ(Lab("a.lab", small, 10, 7).starts.size(), starts.size());
}

TEST(Plan, ALabyrinthWithoutAStartGetsADrawnOne) {
  const TBoard b = Board("5 4 2\nZZZZZ\nZ...Z\nZ.#.x\nZZZZZ\n");
  const std::vector<TStart> starts = StartsOf(b, DigestOf(b), 2, 0);
  // The drawn replacement takes index 0 and the two extra starts follow it.
  ASSERT_EQ(starts.size(), 3u);
  EXPECT_EQ(starts[0].index, 0);
  EXPECT_EQ(b.Get(starts[0].x, starts[0].y), tileClear);
}

TEST(Plan, ShardsPartitionTheGamesAndBalanceTheirWeight) {
  std::vector<TLabyrinth> labs;
  for (int i = 0; i < 7; ++i) {
    // Widths run from 5 to 23, so the games differ in weight and an even count alone would not
    // balance them.
    const int w = 5 + 3 * i;
    std::string text = std::to_string(w) + " 5 2\n" + std::string(size_t(w), 'Z') + "\n";
    for (int r = 0; r < 3; ++r)
      text += "Z" + std::string(size_t(w - 2), '.') + (r == 1 ? "x" : "Z") + "\n";
    text += std::string(size_t(w), 'Z') + "\n";
    labs.push_back(Lab("l" + std::to_string(i), text, 4, 1));
  }
  std::vector<TRobotEntry> robots(3);
  const std::vector<TPlannedGame> games = AllGames(robots, labs);
  // Seven labyrinths, one start plus four extra, three robots: 105 games. The 200 shards below
  // therefore leave some empty.
  ASSERT_EQ(games.size(), 7u * 5 * 3);
  for (const int n : {1, 2, 3, 8, 200}) {
    const std::vector<int> shardOf = AssignShards(games, labs, n);
    ASSERT_EQ(shardOf.size(), games.size());
    std::vector<int64_t> load(size_t(n), 0);
    int64_t heaviest = 0, total = 0;
    for (size_t g = 0; g < games.size(); ++g) {
      // Must stop the test on failure, since the value indexes the load table next.
      ASSERT_TRUE(0 <= shardOf[g] && shardOf[g] < n);
      load[size_t(shardOf[g])] += games[g].Weight(labs);
      heaviest = std::max(heaviest, games[g].Weight(labs));
      total += games[g].Weight(labs);
    }
    // Greedy assignment, heaviest first: no shard exceeds the mean by more than one game.
    for (const int64_t l : load) EXPECT_LE(l, total / n + heaviest) << n << " shards";
    // Shards run as separate processes, so each has to reach the same partition by itself.
    EXPECT_EQ(AssignShards(games, labs, n), shardOf) << "the partition is a function of the list";
  }
}

}  // namespace
}  // namespace arena
