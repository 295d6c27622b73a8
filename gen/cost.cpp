// Dijkstra's search with a bucket queue: every transition costs 1, 7 or 8, so the states waiting
// to be settled have costs within 8 of the cheapest one, and nine buckets indexed by the cost
// modulo 9 keep them in order.  A state enters a bucket each time its cost drops; the entries
// that a cheaper one has overtaken are skipped when their bucket comes up.
#include "gen/cost.h"

#include <algorithm>

namespace {

bool IsFree(TTile_ t) { return t == tileClear || t == tileExit; }
bool IsExit(TTile_ t) { return t == tileExit || t == tileBlockExit; }

}  // namespace

std::optional<int> TCostSearch::Cost(const TBoard& b, int x, int y, int dir) {
  const int w = b.W(), h = b.H();
  if (!(0 <= x && x < w && 0 <= y && y < h && 0 <= dir && dir < 4)) return std::nullopt;
  if (!IsFree(b.Get(x, y))) return std::nullopt;

  // Step 1. Only the start state is known.
  dist.assign(size_t(w * h * 4), -1);
  for (std::vector<int>& q : buckets) q.clear();
  const int start = (y * w + x) * 4 + dir;
  dist[size_t(start)] = 0;
  buckets[0].push_back(start);
  size_t waiting = 1;
  auto relax = [this, &waiting](int s, int cost) {
    if (dist[size_t(s)] >= 0 && dist[size_t(s)] <= cost) return;
    dist[size_t(s)] = cost;
    buckets[cost % (MaxStep + 1)].push_back(s);
    ++waiting;
  };

  for (int cost = 0; waiting > 0; ++cost) {
    // A bucket gets no new entries while it is worked off: every transition costs 1 to 8.
    std::vector<int>& q = buckets[cost % (MaxStep + 1)];
    for (const int s : q) {
      if (dist[size_t(s)] != cost) continue;  // overtaken by a cheaper entry
      const int d = s % 4, cx = (s / 4) % w, cy = (s / 4) / w;
      // Step 2. The first exit state settled is the cheapest.
      if (s != start && IsExit(b.Get(cx, cy))) return cost;
      // Step 3. Turns, then the step ahead.
      const int cell = s - d;
      relax(cell + (d + 1) % 4, cost + 1);
      relax(cell + (d + 2) % 4, cost + 1);
      relax(cell + (d + 3) % 4, cost + 1);
      const int fx = cx + dx[d], fy = cy + dy[d];
      if (fx < 0 || fx >= w || fy < 0 || fy >= h) continue;
      const TTile_ t = b.Get(fx, fy);
      const int next = (fy * w + fx) * 4 + d;
      if (IsFree(t)) {
        relax(next, cost + 1);
      } else if (t == tileBlock || t == tileBlockExit) {
        const int l = (d + 1) % 4, r = (d + 3) % 4, back = (d + 2) % 4;
        const bool roomAside = IsFree(b.Get(cx + dx[l], cy + dy[l])) ||
                               IsFree(b.Get(cx + dx[r], cy + dy[r])) ||
                               IsFree(b.Get(cx + dx[back], cy + dy[back]));
        relax(next, cost + (roomAside ? 7 : 8));
      }
    }
    waiting -= q.size();
    q.clear();
  }
  return std::nullopt;
}

std::optional<int> FullKnowledgeCost(const TBoard& b, int x, int y, int dir) {
  TCostSearch search;
  return search.Cost(b, x, y, dir);
}

std::optional<int> FullKnowledgeCost(const TBoard& b) {
  return FullKnowledgeCost(b, b.XStart(), b.YStart(), b.DirStart());
}

// The field keeps, per state and layer, g (the cost settled so far) and rhs (the cheapest cost
// its moves give from their targets' g).  Where the two agree the state is settled; a change of
// the board recomputes rhs of the states whose moves it touches, and the states whose g and rhs
// disagree are worked off cheapest first, as in Dijkstra's search: one that has become cheaper
// takes its rhs, one that has become dearer forgets its g and is settled again, and either way
// the states whose moves lead to it look again.  From an empty field, with only the exits known,
// this is the plain search backwards from the exits.
namespace {

constexpr int Inf = 1 << 29;  // no exit; far above any cost a board of MaxW x MaxH can have

int Add(int a, int b) { return a >= Inf || b >= Inf ? Inf : a + b; }

}  // namespace

TCostField::TCostField(const TBoard& b)
    : board(b), w(b.W()), h(b.H()), dropMark(size_t(w) * size_t(h), 0) {
  const size_t states = size_t(w) * size_t(h) * 4;
  for (TLayer& l : layers) {
    l.g.assign(states, Inf);
    l.rhs.assign(states, Inf);
  }
  // The free layer from the exits, then the burdened one, which ends in the free one by a drop.
  Build(layerFree);
  Build(layerBurden);
}

// The first search over a layer: Dijkstra's backwards, along the moves that lead to a state,
// from the states whose cost needs no move of the layer (an exit; a drop into the free layer).
void TCostField::Build(TLayer_ l) {
  TLayer& layer = layers[l];
  std::vector<int>& g = layer.g;
  for (int s = 0; s < int(g.size()); ++s) {
    const int goal = Goal(l, s), cell = s / 4, d = s % 4;
    const int fx = cell % w + dx[d], fy = cell / w + dy[d];
    if (goal >= 0)
      g[size_t(s)] = goal;
    else if (l == layerBurden && 0 <= fx && fx < w && 0 <= fy && fy < h &&
             IsFree(board.Get(fx, fy)))
      g[size_t(s)] = DropCost(cell, d);
    if (g[size_t(s)] < Inf) Push(layer, g[size_t(s)], s);
  }
  const int turn = l == layerFree ? 1 : 2;
  while (layer.waiting > 0) {
    // Plain names rather than a structured binding, which a lambda may not capture before C++20.
    const std::pair<int, int> popped = Pop(layer);
    const int key = popped.first, s = popped.second;
    if (key != g[size_t(s)]) continue;  // overtaken by a cheaper entry
    const auto reach = [&](int p, int cost) {
      if (Goal(l, p) >= 0 || key + cost >= g[size_t(p)]) return;
      g[size_t(p)] = key + cost;
      Push(layer, key + cost, p);
    };
    // Step 1. The other facings of the tile turn to this one.
    const int cell = s / 4, d = s % 4, x = cell % w, y = cell / w, px = x - dx[d], py = y - dy[d];
    for (int k = 1; k < 4; ++k) reach(cell * 4 + (d + k) % 4, turn);
    // Step 2. The step onto this tile from the one behind it, through a block for the free layer.
    if (px < 0 || px >= w || py < 0 || py >= h) continue;
    const TTile_ t = board.Get(x, y);
    if (IsFree(t)) {
      reach((py * w + px) * 4 + d, turn);
    } else if (l == layerFree && t != tileWall) {
      bool roomAside = false;
      for (const int side : {(d + 1) % 4, (d + 3) % 4, (d + 2) % 4})
        if (IsFree(board.Get(px + dx[side], py + dy[side]))) roomAside = true;
      reach((py * w + px) * 4 + d, roomAside ? 7 : 8);
    }
  }
  layer.rhs = g;
}

void TCostField::Push(TLayer& layer, int key, int s) {
  if (size_t(key) >= layer.buckets.size()) layer.buckets.resize(size_t(key) + 1);
  layer.buckets[size_t(key)].push_back(s);
  layer.cursor = std::min(layer.cursor, size_t(key));
  ++layer.waiting;
}

std::pair<int, int> TCostField::Pop(TLayer& layer) {
  while (layer.buckets[layer.cursor].empty()) ++layer.cursor;
  const int s = layer.buckets[layer.cursor].back();
  layer.buckets[layer.cursor].pop_back();
  --layer.waiting;
  return {int(layer.cursor), s};
}

// The block ahead of the robot on "cell" facing d is carried aside: 7 with a clear tile or exit
// to its left, right or behind (other than the side "dropped", where the robot has just put a
// block down; -1 for none), else 8.  Off the board counts as clear, as in the search above.
int TCostField::ForwardFree(int cell, int d, int dropped) const {
  const int x = cell % w, y = cell / w, fx = x + dx[d], fy = y + dy[d];
  if (fx < 0 || fx >= w || fy < 0 || fy >= h) return Inf;
  const TTile_ t = board.Get(fx, fy);
  const int next = layers[layerFree].g[size_t((fy * w + fx) * 4 + d)];
  if (IsFree(t) && d != dropped) return Add(1, next);
  if (t == tileWall) return Inf;
  bool roomAside = false;
  for (const int side : {(d + 1) % 4, (d + 3) % 4, (d + 2) % 4})
    if (side != dropped && IsFree(board.Get(x + dx[side], y + dy[side]))) roomAside = true;
  return Add(roomAside ? 7 : 8, next);
}

// A drop onto the free tile ahead, then the cheapest way on while the dropped block stands
// there: through it, or a turn and a move that leaves the tile.
int TCostField::DropCost(int cell, int d) const {
  int best = ForwardFree(cell, d, d);
  for (int k = 1; k < 4; ++k) best = std::min(best, Add(1, ForwardFree(cell, (d + k) % 4, d)));
  return Add(1, best);
}

int TCostField::RhsFree(int s) const {
  const int cell = s / 4, d = s % 4;
  const std::vector<int>& g = layers[layerFree].g;
  int best = ForwardFree(cell, d, -1);
  for (int k = 1; k < 4; ++k) best = std::min(best, Add(1, g[size_t(cell * 4 + (d + k) % 4)]));
  return best;
}

int TCostField::RhsBurden(int s) const {
  const int cell = s / 4, d = s % 4, x = cell % w, y = cell / w, fx = x + dx[d], fy = y + dy[d];
  const std::vector<int>& g = layers[layerBurden].g;
  int best = Inf;
  for (int k = 1; k < 4; ++k) best = std::min(best, Add(2, g[size_t(cell * 4 + (d + k) % 4)]));
  if (0 <= fx && fx < w && 0 <= fy && fy < h && IsFree(board.Get(fx, fy))) {
    best = std::min(best, Add(2, g[size_t((fy * w + fx) * 4 + d)]));
    best = std::min(best, DropCost(cell, d));
  }
  return best;
}

// What a state's own tile fixes: 0 on an exit (it is reached), none on a wall; -1 otherwise.
int TCostField::Goal(TLayer_, int s) const {
  const TTile_ t = board.Get((s / 4) % w, (s / 4) / w);
  if (IsExit(t)) return 0;
  return t == tileWall ? Inf : -1;
}

void TCostField::Update(TLayer_ l, int s) {
  TLayer& layer = layers[l];
  const int goal = Goal(l, s);
  const int rhs = goal >= 0 ? goal : l == layerFree ? RhsFree(s) : RhsBurden(s);
  layer.rhs[size_t(s)] = rhs;
  const int g = layer.g[size_t(s)];
  if (g != rhs) Push(layer, std::min(g, rhs), s);
}

void TCostField::Settle(TLayer_ l, std::vector<int>* changed) {
  TLayer& layer = layers[l];
  while (layer.waiting > 0) {
    const auto [key, s] = Pop(layer);
    int& g = layer.g[size_t(s)];
    const int rhs = layer.rhs[size_t(s)];
    if (g == rhs || key != std::min(g, rhs)) continue;  // settled since, or stale
    if (g > rhs) {
      g = rhs;
    } else {
      g = Inf;
      Update(l, s);
    }
    if (changed) changed->push_back(s);
    // The states whose moves lead here: the other facings of the tile, and the step from behind.
    const int cell = s / 4, d = s % 4, bx = cell % w - dx[d], by = cell / w - dy[d];
    for (int k = 1; k < 4; ++k) Update(l, cell * 4 + (d + k) % 4);
    if (0 <= bx && bx < w && 0 <= by && by < h) Update(l, (by * w + bx) * 4 + d);
  }
}

void TCostField::UpdateAround(TLayer_ l, int cell) {
  const int x = cell % w, y = cell / w;
  for (int d = 0; d < 4; ++d) Update(l, cell * 4 + d);
  for (int d = 0; d < 4; ++d) {
    const int nx = x + dx[d], ny = y + dy[d];
    if (0 <= nx && nx < w && 0 <= ny && ny < h)
      for (int e = 0; e < 4; ++e) Update(l, (ny * w + nx) * 4 + e);
  }
}

void TCostField::Set(int x, int y, TTile_ tile) {
  REQUIRE(0 <= x && x < w && 0 <= y && y < h);
  if (board.Get(x, y) == tile) return;
  board.Set(x, y, tile);
  // Step 1. The free layer: the moves onto the tile, and the blocks carried aside beside it.
  changedFree.clear();
  UpdateAround(layerFree, y * w + x);
  Settle(layerFree, &changedFree);
  // Step 2. The burdened layer: the same moves, and the drops whose way on the free layer moved.
  UpdateAround(layerBurden, y * w + x);
  dropCells.clear();
  for (const int s : changedFree) {
    const int cell = s / 4, d = s % 4, px = cell % w - dx[d], py = cell / w - dy[d];
    if (0 <= px && px < w && 0 <= py && py < h && !dropMark[size_t(py * w + px)]) {
      dropMark[size_t(py * w + px)] = 1;
      dropCells.push_back(py * w + px);
    }
  }
  for (const int cell : dropCells) {
    dropMark[size_t(cell)] = 0;
    for (int e = 0; e < 4; ++e) Update(layerBurden, cell * 4 + e);
  }
  Settle(layerBurden, nullptr);
}

std::optional<int> TCostField::Cost(int x, int y, int dir, bool burden) const {
  if (!(0 <= x && x < w && 0 <= y && y < h && 0 <= dir && dir < 4)) return std::nullopt;
  const TTile_ t = board.Get(x, y);
  if (!IsFree(t)) return std::nullopt;
  const int s = (y * w + x) * 4 + dir;
  int cost = layers[burden ? layerBurden : layerFree].g[size_t(s)];
  if (t == tileExit) {
    // On an exit a game has still to make a move, and any legal one wins: a turn, or with a
    // block a drop onto a free tile ahead.
    const int fx = x + dx[dir], fy = y + dy[dir];
    const bool dropAhead = 0 <= fx && fx < w && 0 <= fy && fy < h && IsFree(board.Get(fx, fy));
    cost = burden ? (dropAhead ? 1 : 2) : 1;
  }
  if (cost >= Inf) return std::nullopt;
  return cost;
}
