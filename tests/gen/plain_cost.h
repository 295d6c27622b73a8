// A plain search for the full-knowledge cost from one state, the reference of the cost field
// (gen/cost.h) and of the replay's regret: Dijkstra's search forwards from the state with a
// priority queue over every state the description names, the robot carrying nothing, carrying
// a block, or standing beside the block it has just put down, each move spelled out as the
// game's moves, so that the cheapest way can also be played.
#ifndef TAVRIK_TESTS_GEN_PLAIN_COST_H
#define TAVRIK_TESTS_GEN_PLAIN_COST_H

#include <algorithm>
#include <functional>
#include <optional>
#include <queue>
#include <tuple>
#include <vector>

#include "game/tavrik.h"

namespace gentest {

struct TPlainWay {
  std::optional<int> cost;    // none: no exit can be reached
  std::vector<TMove_> moves;  // the game's moves of a cheapest way
};

// The cheapest sequence of at least one move from (x, y, dir, burden) that ends on an exit;
// none when there is none or the state is not one a game can be in.
inline TPlainWay PlainWay(const TBoard& b, int x, int y, int dir, bool burden) {
  const int w = b.W(), h = b.H();
  const auto on = [&](int cx, int cy) { return 0 <= cx && cx < w && 0 <= cy && cy < h; };
  const auto free = [&](int cx, int cy) {
    const TTile_ t = b.Get(cx, cy);  // clear off the board
    return t == tileClear || t == tileExit;
  };
  if (!on(x, y) || dir < 0 || dir > 3 || !free(x, y)) return {};
  // A state: tile, facing, and what the robot holds: 0 nothing, 1 a block, 2 + k nothing, with
  // the block it has just dropped on the tile in direction k.
  const auto id = [&](int cx, int cy, int d, int mode) {
    return ((cy * w + cx) * 4 + d) * 6 + mode;
  };
  const size_t states = size_t(w * h * 4 * 6);
  std::vector<int> dist(states, -1), from(states, -1);
  std::vector<std::vector<TMove_>> via(states);        // the moves from "from" to the state
  using TEntry = std::tuple<int, int, int, int, int>;  // cost, x, y, d, mode
  std::priority_queue<TEntry, std::vector<TEntry>, std::greater<TEntry>> queue;
  const int start = id(x, y, dir, burden ? 1 : 0);
  queue.emplace(0, x, y, dir, burden ? 1 : 0);
  dist[size_t(start)] = 0;
  int here = -1;
  const auto reach = [&](int cost, int cx, int cy, int d, int mode, std::vector<TMove_> moves) {
    const int s = id(cx, cy, d, mode);
    if (dist[size_t(s)] >= 0 && dist[size_t(s)] <= cost) return;
    dist[size_t(s)] = cost;
    from[size_t(s)] = here;
    via[size_t(s)] = std::move(moves);
    queue.emplace(cost, cx, cy, d, mode);
  };
  const TMove_ turns[4] = {moveForward, moveTurnLeft, moveUTurn, moveTurnRight};  // by (d' - d) % 4
  while (!queue.empty()) {
    const auto [cost, cx, cy, d, mode] = queue.top();
    queue.pop();
    here = id(cx, cy, d, mode);
    if (dist[size_t(here)] != cost) continue;
    const TTile_ tile = b.Get(cx, cy);
    if (here != start && (tile == tileExit || tile == tileBlockExit)) {
      TPlainWay way{cost, {}};
      for (int s = here; s != start; s = from[size_t(s)])
        way.moves.insert(way.moves.begin(), via[size_t(s)].begin(), via[size_t(s)].end());
      return way;
    }
    const int fx = cx + dx[d], fy = cy + dy[d];
    const int turn = mode == 1 ? 2 : 1;
    for (const int k : {1, 2, 3}) reach(cost + turn, cx, cy, (d + k) % 4, mode, {turns[k]});
    if (!on(fx, fy)) continue;
    const TTile_ ahead = b.Get(fx, fy);
    if (mode == 1) {
      if (!free(fx, fy)) continue;
      reach(cost + 2, fx, fy, d, 1, {moveForward});   // forward with the block
      reach(cost + 1, cx, cy, d, 2 + d, {moveDrop});  // drop it ahead
      continue;
    }
    const int dropped = mode >= 2 ? mode - 2 : -1;
    const bool blockAhead = d == dropped || ahead == tileBlock || ahead == tileBlockExit;
    if (!blockAhead) {
      if (free(fx, fy)) reach(cost + 1, fx, fy, d, 0, {moveForward});
      continue;
    }
    // Pick up, put the block left, right or behind (not onto the one just dropped), turn back,
    // step: 7; with no room there, step with it, U-turn, drop it behind, U-turn: 8.
    int side = -1;
    for (const int k : {1, 3, 2})
      if (side < 0 && (d + k) % 4 != dropped && free(cx + dx[(d + k) % 4], cy + dy[(d + k) % 4]))
        side = k;
    if (side > 0)
      reach(cost + 7, fx, fy, d, 0,
            {movePickUp, turns[side], moveDrop, turns[4 - side], moveForward});
    else
      reach(cost + 8, fx, fy, d, 0, {movePickUp, moveForward, moveUTurn, moveDrop, moveUTurn});
  }
  return {};
}

inline std::optional<int> PlainCost(const TBoard& b, int x, int y, int dir, bool burden) {
  return PlainWay(b, x, y, dir, burden).cost;
}

}  // namespace gentest

#endif  // TAVRIK_TESTS_GEN_PLAIN_COST_H
