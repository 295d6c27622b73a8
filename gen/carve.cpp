#include "gen/carve.h"

#include <algorithm>

namespace gen {
namespace {

bool IsInner(const TBoard& b, int x, int y) {
  return 0 < x && x < b.W() - 1 && 0 < y && y < b.H() - 1;
}

// Breadth-first search from "sources" over inner tiles, walls included, to the nearest tile for
// which isGoal holds.  Returns the tiles strictly between a source and that goal, from the goal
// backwards: the tunnel to carve.  Empty when a source touches a goal or none is reached.
template <typename TGoal>
std::vector<int> Tunnel(const TBoard& b, const std::vector<int>& sources, TGoal isGoal) {
  const int w = b.W();
  std::vector<int> parent(size_t(w * b.H()), -2);  // -2: not seen; -1: a source
  std::vector<int> queue;
  for (const int s : sources) {
    parent[size_t(s)] = -1;
    queue.push_back(s);
  }
  for (size_t i = 0; i < queue.size(); ++i) {
    const int c = queue[i], x = c % w, y = c / w;
    for (int d = 0; d < 4; ++d) {
      const int nx = x + dx[d], ny = y + dy[d], n = ny * w + nx;
      if (!IsInner(b, nx, ny) || parent[size_t(n)] != -2) continue;
      parent[size_t(n)] = c;
      if (isGoal(n)) {
        std::vector<int> path;
        for (int p = c; parent[size_t(p)] != -1; p = parent[size_t(p)]) path.push_back(p);
        return path;
      }
      queue.push_back(n);
    }
  }
  return {};
}

void Carve(TBoard& b, const std::vector<int>& cells) {
  for (const int c : cells) b.Set(c % b.W(), c / b.W(), tileClear);
}

// Labels the 4-connected areas of floor, 0, 1, ... in row order of their first tile; -1 for
// every other tile.  Returns the size of each area.
std::vector<int> LabelFloor(const TBoard& b, std::vector<int>& label) {
  const int w = b.W(), h = b.H();
  label.assign(size_t(w * h), -1);
  std::vector<int> sizes, queue;
  for (int c0 = 0; c0 < w * h; ++c0) {
    if (label[size_t(c0)] >= 0 || b.Get(c0 % w, c0 / w) != tileClear) continue;
    const int id = int(sizes.size());
    label[size_t(c0)] = id;
    queue.assign(1, c0);
    for (size_t i = 0; i < queue.size(); ++i) {
      const int x = queue[i] % w, y = queue[i] / w;
      for (int d = 0; d < 4; ++d) {
        const int nx = x + dx[d], ny = y + dy[d], n = ny * w + nx;
        if (b.Get(nx, ny) != tileClear || !IsInner(b, nx, ny) || label[size_t(n)] >= 0) continue;
        label[size_t(n)] = id;
        queue.push_back(n);
      }
    }
    sizes.push_back(int(queue.size()));
  }
  return sizes;
}

}  // namespace

void FillWithWalls(TBoard& b) {
  for (int y = 0; y < b.H(); ++y)
    for (int x = 0; x < b.W(); ++x) b.Set(x, y, tileWall);
}

bool HasFloor(const TBoard& b) {
  for (int y = 1; y < b.H() - 1; ++y)
    for (int x = 1; x < b.W() - 1; ++x)
      if (b.Get(x, y) == tileClear) return true;
  return false;
}

void ConnectFloor(TBoard& b, bool join) {
  std::vector<int> label;
  const std::vector<int> sizes = LabelFloor(b, label);
  if (sizes.size() < 2) return;
  const int main = int(std::max_element(sizes.begin(), sizes.end()) - sizes.begin());
  std::vector<std::vector<int>> pockets(sizes.size());
  for (int c = 0; c < int(label.size()); ++c)
    if (label[size_t(c)] >= 0 && label[size_t(c)] != main)
      pockets[size_t(label[size_t(c)])].push_back(c);
  for (const std::vector<int>& pocket : pockets) {
    if (pocket.empty()) continue;
    if (!join) {
      for (const int c : pocket) b.Set(c % b.W(), c / b.W(), tileWall);
      continue;
    }
    // The tunnel may run through later pockets; they then meet the main area at once.
    const std::vector<int> tunnel =
        Tunnel(b, pocket, [&label, main](int n) { return label[size_t(n)] == main; });
    Carve(b, tunnel);
    for (const int c : tunnel) label[size_t(c)] = main;
    for (const int c : pocket) label[size_t(c)] = main;
  }
}

void JoinToFloor(TBoard& b, int x, int y) {
  REQUIRE(IsInner(b, x, y));
  b.Set(x, y, tileClear);
  const int w = b.W(), start = y * w + x;
  Carve(b, Tunnel(b, {start}, [&b, w](int n) { return b.Get(n % w, n / w) == tileClear; }));
}

std::vector<uint8_t> Chokepoints(const TBoard& b) {
  const int w = b.W(), h = b.H();
  std::vector<uint8_t> cut(size_t(w * h), 0);
  std::vector<int> disc(size_t(w * h), -1), low(size_t(w * h), 0), parent(size_t(w * h), -1);
  std::vector<std::pair<int, int>> stack;  // (tile, next direction to try)
  int time = 0;
  auto passable = [&b](int x, int y) {
    return 0 <= x && x < b.W() && 0 <= y && y < b.H() && IsPassable(b.Get(x, y));
  };
  for (int root = 0; root < w * h; ++root) {
    if (disc[size_t(root)] >= 0 || !passable(root % w, root / w)) continue;
    // Tarjan's depth-first search, with an explicit stack: a winding maze is deep.
    int rootChildren = 0;
    disc[size_t(root)] = low[size_t(root)] = time++;
    stack.assign(1, {root, 0});
    while (!stack.empty()) {
      const int v = stack.back().first;
      const int d = stack.back().second++;
      if (d < 4) {
        const int nx = v % w + dx[d], ny = v / w + dy[d], u = ny * w + nx;
        if (!passable(nx, ny)) continue;
        if (disc[size_t(u)] < 0) {
          parent[size_t(u)] = v;
          disc[size_t(u)] = low[size_t(u)] = time++;
          stack.emplace_back(u, 0);
          if (v == root) ++rootChildren;
        } else if (u != parent[size_t(v)]) {
          low[size_t(v)] = std::min(low[size_t(v)], disc[size_t(u)]);
        }
        continue;
      }
      stack.pop_back();
      if (stack.empty()) break;
      const int p = stack.back().first;
      low[size_t(p)] = std::min(low[size_t(p)], low[size_t(v)]);
      if (p != root && low[size_t(v)] >= disc[size_t(p)]) cut[size_t(p)] = 1;
    }
    if (rootChildren > 1) cut[size_t(root)] = 1;
  }
  return cut;
}

bool CanWallIn(const TBoard& b, int x, int y) {
  // The eight neighbours in a ring; each is a 4-neighbour of the next, and the even ones are the
  // tile's own 4-neighbours.  The passable ones form runs along the ring; a run is connected in
  // itself, so walling the tile cuts nothing when one run holds every passable 4-neighbour.
  static constexpr int rx[8] = {0, 1, 1, 1, 0, -1, -1, -1};
  static constexpr int ry[8] = {-1, -1, 0, 1, 1, 1, 0, -1};
  bool p[8];
  for (int i = 0; i < 8; ++i) p[i] = IsPassable(b.Get(x + rx[i], y + ry[i]));
  int runsWithNeighbour = 0;
  for (int i = 0; i < 8; ++i) {
    if (!p[i] || p[(i + 7) % 8]) continue;  // not the first tile of a run
    bool hasNeighbour = false;
    for (int j = i; j < i + 8 && p[j % 8]; ++j) hasNeighbour = hasNeighbour || j % 2 == 0;
    runsWithNeighbour += hasNeighbour;
  }
  return runsWithNeighbour <= 1;
}

}  // namespace gen
