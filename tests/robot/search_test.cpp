// The robot's search over states (cell and facing): transition costs, what stops it, how ties are
// kept, the path it builds back from a target, and the area reachable from the robot.
#include "robot/search.h"

#include <gtest/gtest.h>

#include <deque>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "tests/robot/drawing.h"

namespace {

// A drawn map and a search over it.
struct TSearchMap : TDrawnMap {
  explicit TSearchMap(const std::vector<std::string>& rows, int w = 12, int h = 12, int vis = 3)
      : TDrawnMap(rows, w, h, vis) {
    search.NewGame();
  }
  // The cost to the state of map cell (x, y) facing d.
  int Len(int x, int y, int d) const { return search.Len((y * map.Ww() + x) * 4 + d); }

  TStateSearch search{map};
};

TEST(SearchTest, CostsInTheOpen) {
  TSearchMap m({".....", ".....", "..^..", ".....", "....."});
  m.search.BuildPathQueue();
  EXPECT_EQ(m.Len(m.X(2), m.Y(2), 1), 0);
  EXPECT_EQ(m.Len(m.X(2), m.Y(1), 1), 1);                               // forward
  for (int d : {0, 2, 3}) EXPECT_EQ(m.Len(m.X(2), m.Y(2), d), 1) << d;  // one turn each
  EXPECT_EQ(m.Len(m.X(2), m.Y(3), 3), 2);                               // U-turn, forward
  EXPECT_EQ(m.Len(m.X(3), m.Y(2), 0), 2);                               // right, forward
  EXPECT_EQ(m.Len(m.X(2), m.Y(0), 1), 2);
  EXPECT_EQ(m.Len(m.X(0), m.Y(0), 2), 5);  // forward, forward, left, forward, forward
}

// A corridor whose only way on leads through the cell ahead.
TEST(SearchTest, WhatTheCellAheadLetsThrough) {
  struct TCase {
    char ahead;
    int costAhead;   // -1: not reached
    int costBeyond;  // to the cell beyond, facing on
  };
  const std::vector<TCase> cases = {
      {'.', 1, 2},   {'x', 1, 2},  // exits do not stop the search
      {'#', -1, -1}, {'W', -1, -1}, {'?', -1, -1},
      {'B', 8, 9},   {'C', 8, 9},  // no room beside or behind the robot: the block goes back
  };
  for (const TCase& c : cases) {
    TSearchMap m({"WWW", "W.W", std::string("W") + c.ahead + "W", "W^W", "WWW"});
    m.search.BuildPathQueue();
    EXPECT_EQ(m.Len(m.X(1), m.Y(2), 1), c.costAhead) << c.ahead;
    EXPECT_EQ(m.Len(m.X(1), m.Y(1), 1), c.costBeyond) << c.ahead;
    if (c.costAhead < 0) {
      for (int d = 0; d < 4; ++d) EXPECT_EQ(m.Len(m.X(1), m.Y(1), d), -1) << c.ahead << d;
    }
  }
}

TEST(SearchTest, ThroughABlockCostsSevenWithRoomAndEightWithout) {
  struct TCase {
    const char* what;
    char left, right, behind, ahead;
    int cost;
  };
  const std::vector<TCase> cases = {
      {"left free", '.', 'W', 'W', 'B', 7},
      {"right free", 'W', '.', 'W', 'B', 7},
      {"behind free", 'W', 'W', '.', 'B', 7},
      {"all free", '.', '.', '.', 'B', 7},
      {"an exit is room", 'x', 'W', 'W', 'B', 7},
      {"block on an exit", 'W', '.', 'W', 'C', 7},
      {"no room", 'W', 'W', 'W', 'B', 8},
      {"blocks and unknown are no room", 'B', '#', '?', 'B', 8},
  };
  for (const TCase& c : cases) {
    TSearchMap m({"WWWWW", std::string("WW") + c.ahead + "WW",
                  std::string("W") + c.left + "^" + c.right + "W",
                  std::string("WW") + c.behind + "WW", "WWWWW"});
    m.search.BuildPathQueue();
    EXPECT_EQ(m.Len(m.X(2), m.Y(1), 1), c.cost) << c.what;
  }
}

TEST(SearchTest, AnEqualOfferKeepsTheFirstWay) {
  TSearchMap m({"^"});
  m.search.StartSearch();
  const int target = m.State(0, 0, 3) + 4 * m.map.Ww();  // any state but the start
  m.search.RelaxState(101, target, 5);
  m.search.RelaxState(102, target, 5);
  EXPECT_EQ(m.search.Prev(target), 101);
  m.search.RelaxState(103, target, 6);
  EXPECT_EQ(m.search.Prev(target), 101);
  EXPECT_EQ(m.search.Len(target), 5);
  m.search.RelaxState(104, target, 4);
  EXPECT_EQ(m.search.Prev(target), 104);
  EXPECT_EQ(m.search.Len(target), 4);
}

// The least costs by plain repeated relaxation over the same transitions.
std::vector<int> ReferenceCosts(const TKnowledge& map) {
  const int ww = map.Ww(), n = map.Ww() * map.Hh() * 4;
  std::vector<int> len(size_t(n), -1);
  len[size_t((map.Yp() * ww + map.Xp()) * 4 + map.Dir())] = 0;
  auto isFree = [&](int x, int y) {
    const int t = map.GetTile(x, y);
    return t == TileClear || t == TileExit;
  };
  auto offer = [&](int s, int cost, bool& changed) {
    if (len[size_t(s)] < 0 || cost < len[size_t(s)]) {
      len[size_t(s)] = cost;
      changed = true;
    }
  };
  for (bool changed = true; changed;) {
    changed = false;
    for (int s = 0; s < n; ++s) {
      const int c = len[size_t(s)];
      if (c < 0) continue;
      const int d = s % 4, x = (s / 4) % ww, y = (s / 4) / ww;
      for (int k = 1; k <= 3; ++k) offer(s - d + (d + k) % 4, c + 1, changed);
      const int fx = x + dx[d], fy = y + dy[d], t = map.GetTile(fx, fy);
      const int next = (fy * ww + fx) * 4 + d;
      if (t == TileClear || t == TileExit) offer(next, c + 1, changed);
      if (t == TileBlock || t == TileBlockExit) {
        const bool room = isFree(x + dx[(d + 1) % 4], y + dy[(d + 1) % 4]) ||
                          isFree(x + dx[(d + 3) % 4], y + dy[(d + 3) % 4]) ||
                          isFree(x + dx[(d + 2) % 4], y + dy[(d + 2) % 4]);
        offer(next, c + (room ? 7 : 8), changed);
      }
    }
  }
  return len;
}

std::vector<std::string> RandomDrawing(std::mt19937& gen, int size) {
  const std::string tiles = ".......xBBC#W?";
  std::vector<std::string> rows(size_t(size), std::string(size_t(size), '.'));
  for (auto& row : rows)
    for (auto& c : row) c = tiles[gen() % tiles.size()];
  rows[size_t(size / 2)][size_t(size / 2)] = "^>v<"[gen() % 4];
  return rows;
}

TEST(SearchTest, CostsAreTheLeastOverRandomMaps) {
  std::mt19937 gen(17);
  for (int round = 0; round < 30; ++round) {
    TSearchMap m(RandomDrawing(gen, 9), 8, 8, 2);
    m.search.BuildPathQueue();
    ASSERT_EQ(m.search.Lens(), ReferenceCosts(m.map)) << "round " << round;
    // Every reached state leads back to the start along its predecessors.
    const int start = (m.map.Yp() * m.map.Ww() + m.map.Xp()) * 4 + m.map.Dir();
    for (int s = 0; s < int(m.search.Lens().size()); ++s) {
      if (m.search.Len(s) <= 0) continue;
      int steps = 0;
      for (int t = s; t != start && steps < 10000; ++steps) t = m.search.Prev(t);
      EXPECT_LT(steps, 10000) << "state " << s;
    }
  }
}

// The planners look at the search one cost group at a time; what a group shows must be exactly
// what the whole search gives.
TEST(SearchTest, SettledGroupsAreFinal) {
  std::mt19937 gen(23);
  for (int round = 0; round < 30; ++round) {
    TSearchMap m(RandomDrawing(gen, 9), 8, 8, 2);
    m.search.BuildPathQueue();
    const std::vector<int> lens = m.search.Lens(), prevs = m.search.Prevs();
    const std::vector<int> order = m.search.Settled();
    m.search.StartSearch();
    for (int g = 0; g < 6 && m.search.SettleGroup(); ++g) {
    }
    const std::vector<int>& settled = m.search.Settled();
    ASSERT_LE(settled.size(), order.size());
    for (size_t i = 0; i < settled.size(); ++i) {
      ASSERT_EQ(settled[i], order[i]);
      EXPECT_EQ(m.search.Len(settled[i]), lens[size_t(settled[i])]);
      EXPECT_EQ(m.search.Prev(settled[i]), prevs[size_t(settled[i])]);
    }
  }
}

TEST(SearchTest, PathToATarget) {
  struct TCase {
    const char* what;
    std::vector<std::string> rows;
    int tx, ty, td;                          // target, in drawing coordinates
    std::vector<std::pair<int, int>> cells;  // the path, in drawing coordinates
  };
  const std::vector<TCase> cases = {
      {"turn in place", {"...", ".^.", "..."}, 1, 1, 3, {{1, 1}}},
      {"three ahead", {".", ".", ".", "^"}, 0, 0, 1, {{0, 2}, {0, 1}, {0, 0}}},
      {"round a corner",
       {"WWWWW", "W...W", "W.WWW", "W^WWW", "WWWWW"},
       3,
       1,
       0,
       {{1, 2}, {1, 1}, {2, 1}, {3, 1}}},
      {"through a block", {"W.W", "WBW", "W^W", "WWW"}, 1, 0, 1, {{1, 1}, {1, 0}}},
  };
  for (const TCase& c : cases) {
    TSearchMap m(c.rows);
    m.search.BuildPathQueue();
    std::deque<int> path = {12345};  // whatever was there before goes
    EXPECT_EQ(m.search.BuildPathTo(m.State(c.tx, c.ty, c.td), path), c.td) << c.what;
    std::deque<int> expected;
    for (const auto& xy : c.cells) expected.push_back(m.Cell(xy.first, xy.second));
    EXPECT_EQ(path, expected) << c.what;
  }
}

// The area kept up to date as the map grows is what the search reaches.
TEST(SearchTest, ReachableAreaIsWhatTheSearchReaches) {
  std::mt19937 gen(37);
  for (int round = 0; round < 10; ++round) {
    const int size = 11;
    TSearchMap m(UnknownDrawing(size), 8, 8, 2);
    for (int step = 0; step < 400; ++step) {
      RandomChange(m, gen, size);
      if (step % 40 != 39) continue;
      m.search.UpdateReach();
      m.map.ClearChanges();
      m.search.BuildPathQueue();
      std::set<int> searched, kept(m.search.ReachCells().begin(), m.search.ReachCells().end());
      for (size_t s = 0; s < m.search.Lens().size(); ++s)
        if (m.search.Lens()[s] >= 0) searched.insert(int(s / 4));
      ASSERT_EQ(kept, searched) << "round " << round << " step " << step;
      ASSERT_EQ(kept.size(), m.search.ReachCells().size());
      bool exit = false;
      for (const int pos : searched) {
        const int t = m.map.Cells()[pos];
        exit |= t == TileExit || t == TileBlockExit;
      }
      ASSERT_EQ(m.search.ReachHasExit(), exit) << "round " << round << " step " << step;
    }
    // Forgotten, the area is found again whole from the robot's cell.
    const std::vector<int> before = m.search.ReachCells();
    m.search.ForgetReach();
    EXPECT_TRUE(m.search.ReachCells().empty());
    m.search.UpdateReach();
    EXPECT_EQ(std::set<int>(before.begin(), before.end()),
              std::set<int>(m.search.ReachCells().begin(), m.search.ReachCells().end()));
  }
}

}  // namespace
