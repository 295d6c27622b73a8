// Dijkstra's search with a bucket queue: every transition costs 1, 7 or 8, so the states waiting
// to be settled have costs within 8 of the cheapest one, and nine buckets indexed by the cost
// modulo 9 keep them in order.  A state enters a bucket each time its cost drops; the entries
// that a cheaper one has overtaken are skipped when their bucket comes up.
#include "gen/cost.h"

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
  return FullKnowledgeCost(b, b.xStart, b.yStart, b.dirStart);
}
