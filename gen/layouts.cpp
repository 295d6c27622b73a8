#include "gen/layouts.h"

#include <algorithm>
#include <vector>

namespace gen {
namespace {

// The cells of a maze: lattice cell (i, j) is tile (2i + 1, 2j + 1).
class TLattice {
 public:
  explicit TLattice(const TBoard& b) : cw((b.W() - 1) / 2), ch((b.H() - 1) / 2) {}

  int Size() const { return cw * ch; }
  int Cw() const { return cw; }
  int Ch() const { return ch; }
  int X(int c) const { return 2 * (c % cw) + 1; }
  int Y(int c) const { return 2 * (c / cw) + 1; }
  // The neighbouring cell in direction d, or -1 beyond the lattice.
  int Next(int c, int d) const {
    const int i = c % cw + dx[d], j = c / cw + dy[d];
    return 0 <= i && i < cw && 0 <= j && j < ch ? j * cw + i : -1;
  }
  // Whether the wall between c and its neighbour in direction d is open.
  bool IsOpen(const TBoard& b, int c, int d) const {
    return b.Get(X(c) + dx[d], Y(c) + dy[d]) == tileClear;
  }
  // Open passages out of c.
  int Openings(const TBoard& b, int c) const {
    int n = 0;
    for (int d = 0; d < 4; ++d) n += Next(c, d) >= 0 && IsOpen(b, c, d);
    return n;
  }
  void CarveCell(TBoard& b, int c) const { b.Set(X(c), Y(c), tileClear); }
  // Carves c, the wall towards direction d and the cell beyond.
  void Open(TBoard& b, int c, int d) const {
    CarveCell(b, c);
    b.Set(X(c) + dx[d], Y(c) + dy[d], tileClear);
    CarveCell(b, Next(c, d));
  }

 private:
  int cw, ch;  // cells across and down
};

// The directions from c to cells for which pred holds.
template <typename TPred>
int DirsWhere(const TLattice& L, int c, TPred pred, int (&dirs)[4]) {
  int k = 0;
  for (int d = 0; d < 4; ++d) {
    const int n = L.Next(c, d);
    if (n >= 0 && pred(n)) dirs[k++] = d;
  }
  return k;
}

// Step 1 of every maze: a spanning tree over the cells with "allowed", grown from "start" over
// the cells reachable from it; each joined cell is marked in "inTree" and appended to "cells".

// Depth-first backtracker: go on from the newest cell while it has a new neighbour.
void GrowBacktracker(TBoard& b, const TLattice& L, TRandom& rnd,
                     const std::vector<uint8_t>& allowed, int start, std::vector<uint8_t>& inTree,
                     std::vector<int>& cells) {
  auto isNew = [&](int n) { return allowed[size_t(n)] && !inTree[size_t(n)]; };
  std::vector<int> stack(1, start);
  inTree[size_t(start)] = 1;
  cells.push_back(start);
  L.CarveCell(b, start);
  int dirs[4];
  while (!stack.empty()) {
    const int c = stack.back();
    const int k = DirsWhere(L, c, isNew, dirs);
    if (k == 0) {
      stack.pop_back();
      continue;
    }
    const int d = dirs[rnd.Below(uint32_t(k))];
    const int n = L.Next(c, d);
    L.Open(b, c, d);
    inTree[size_t(n)] = 1;
    cells.push_back(n);
    stack.push_back(n);
  }
}

// Randomised Prim: join a random cell of the frontier to a random tree neighbour.
void GrowPrim(TBoard& b, const TLattice& L, TRandom& rnd, const std::vector<uint8_t>& allowed,
              int start, std::vector<uint8_t>& inTree, std::vector<int>& cells) {
  std::vector<uint8_t> inFrontier(size_t(L.Size()), 0);
  std::vector<int> frontier;
  auto join = [&](int c) {
    inTree[size_t(c)] = 1;
    cells.push_back(c);
    L.CarveCell(b, c);
    for (int d = 0; d < 4; ++d) {
      const int n = L.Next(c, d);
      if (n < 0 || !allowed[size_t(n)] || inTree[size_t(n)] || inFrontier[size_t(n)]) continue;
      inFrontier[size_t(n)] = 1;
      frontier.push_back(n);
    }
  };
  join(start);
  int dirs[4];
  while (!frontier.empty()) {
    const size_t i = rnd.Below(uint32_t(frontier.size()));
    const int c = frontier[i];
    frontier[i] = frontier.back();
    frontier.pop_back();
    const int k = DirsWhere(
        L, c, [&](int n) { return inTree[size_t(n)] != 0; }, dirs);
    L.Open(b, c, dirs[rnd.Below(uint32_t(k))]);
    join(c);
  }
}

// Wilson: from each cell outside the tree in row order, a random walk until it meets the tree;
// the walk with its loops erased (each cell keeps the direction it was last left by) joins it.
void GrowWilson(TBoard& b, const TLattice& L, TRandom& rnd, int start, std::vector<uint8_t>& inTree,
                std::vector<int>& cells) {
  std::vector<int> leftBy(size_t(L.Size()), -1);
  inTree[size_t(start)] = 1;
  cells.push_back(start);
  L.CarveCell(b, start);
  int dirs[4];
  for (int c0 = 0; c0 < L.Size(); ++c0) {
    if (inTree[size_t(c0)]) continue;
    for (int c = c0; !inTree[size_t(c)]; c = L.Next(c, leftBy[size_t(c)])) {
      const int k = DirsWhere(
          L, c, [](int) { return true; }, dirs);
      leftBy[size_t(c)] = dirs[rnd.Below(uint32_t(k))];
    }
    for (int c = c0; !inTree[size_t(c)]; c = L.Next(c, leftBy[size_t(c)])) {
      L.Open(b, c, leftBy[size_t(c)]);
      inTree[size_t(c)] = 1;
      cells.push_back(c);
    }
  }
}

// Opens dead ends into loops until "loops" of those the maze had are gone.  A dead end is
// opened towards a neighbour that is a dead end too when it has one, so one opening may remove
// two.
void Braid(TBoard& b, const TLattice& L, TRandom& rnd, TFraction loops) {
  std::vector<int> deadEnds;
  for (int c = 0; c < L.Size(); ++c)
    if (L.Openings(b, c) == 1) deadEnds.push_back(c);
  const int64_t target = loops.Of(int64_t(deadEnds.size()));
  rnd.Shuffle(deadEnds);
  int64_t removed = 0;
  int closed[4], deadNeighbours[4];
  for (const int c : deadEnds) {
    if (removed >= target) break;
    if (L.Openings(b, c) != 1) continue;
    const int k = DirsWhere(
        L, c, [](int) { return true; }, closed);
    int nClosed = 0, nDead = 0;
    for (int i = 0; i < k; ++i) {
      if (L.IsOpen(b, c, closed[i])) continue;
      closed[nClosed++] = closed[i];
      if (L.Openings(b, L.Next(c, closed[i])) == 1) deadNeighbours[nDead++] = closed[i];
    }
    if (nClosed == 0) continue;  // a dead end at the end of a one-cell-wide lattice
    const int d = nDead > 0 ? deadNeighbours[rnd.Below(uint32_t(nDead))]
                            : closed[rnd.Below(uint32_t(nClosed))];
    removed += 1 + (nDead > 0);
    L.Open(b, c, d);
  }
}

// On a side of even length: a dead end of one tile from about half the cells next to the spare
// column or row, chosen at random.
void AddSpareStubs(TBoard& b, const TLattice& L, TRandom& rnd) {
  const int w = b.W(), h = b.H();
  if (w % 2 == 0)
    for (int j = 0; j < L.Ch(); ++j)
      if (rnd.Below(2) == 0) b.Set(w - 2, 2 * j + 1, tileClear);
  if (h % 2 == 0)
    for (int i = 0; i < L.Cw(); ++i)
      if (rnd.Below(2) == 0) b.Set(2 * i + 1, h - 2, tileClear);
}

struct TRect {
  int x, y, w, h;  // in lattice cells
};

// Step 1 of the rooms: rooms at random places and sizes (3 to 11 tiles a side, less on a small
// board), each kept only when it stays one lattice cell away from the rooms before it.
std::vector<TRect> PlaceRooms(const TLattice& L, TRandom& rnd) {
  const int maxW = std::min(6, L.Cw()), minW = std::min(2, maxW);
  const int maxH = std::min(6, L.Ch()), minH = std::min(2, maxH);
  std::vector<TRect> rooms;
  const int attempts = 1 + L.Size() / 3;
  for (int a = 0; a < attempts; ++a) {
    TRect r;
    r.w = minW + int(rnd.Below(uint32_t(maxW - minW + 1)));
    r.h = minH + int(rnd.Below(uint32_t(maxH - minH + 1)));
    r.x = int(rnd.Below(uint32_t(L.Cw() - r.w + 1)));
    r.y = int(rnd.Below(uint32_t(L.Ch() - r.h + 1)));
    const bool apart = std::all_of(rooms.begin(), rooms.end(), [&r](const TRect& o) {
      return r.x > o.x + o.w || o.x > r.x + r.w || r.y > o.y + o.h || o.y > r.y + r.h;
    });
    if (apart) rooms.push_back(r);
  }
  return rooms;  // never empty: the first attempt always stands
}

// Union-find over the areas of the rooms' layout.
int Find(std::vector<int>& up, int a) {
  while (up[size_t(a)] != a) a = up[size_t(a)] = up[size_t(up[size_t(a)])];
  return a;
}

// Step 3 of the rooms: opens the walls between areas in random order wherever they join two
// areas not yet joined, and one in 25 of the others, for a few loops.
void OpenDoors(TBoard& b, const TLattice& L, TRandom& rnd, const std::vector<int>& area,
               int nAreas) {
  std::vector<std::pair<int, int>> walls;  // (cell, direction east or south)
  for (int c = 0; c < L.Size(); ++c)
    for (const int d : {int(dirEast), int(dirSouth)}) {
      const int n = L.Next(c, d);
      if (n >= 0 && area[size_t(c)] != area[size_t(n)]) walls.emplace_back(c, d);
    }
  rnd.Shuffle(walls);
  std::vector<int> up(static_cast<size_t>(nAreas));
  for (int i = 0; i < nAreas; ++i) up[size_t(i)] = i;
  for (const auto& [c, d] : walls) {
    const int a = Find(up, area[size_t(c)]), z = Find(up, area[size_t(L.Next(c, d))]);
    if (a != z) {
      up[size_t(a)] = z;
      L.Open(b, c, d);
    } else if (rnd.Below(25) == 0) {
      L.Open(b, c, d);
    }
  }
}

// Rooms that reach the spare column or row of an even side grow into it.
void GrowRoomsIntoSpare(TBoard& b, std::vector<uint8_t>& isRoom) {
  const int w = b.W(), h = b.H();
  if (w % 2 == 0)
    for (int y = 1; y < h - 1; ++y)
      if (isRoom[size_t(y * w + w - 3)]) {
        b.Set(w - 2, y, tileClear);
        isRoom[size_t(y * w + w - 2)] = 1;
      }
  if (h % 2 == 0)
    for (int x = 1; x < w - 1; ++x)
      if (isRoom[size_t((h - 3) * w + x)]) {
        b.Set(x, h - 2, tileClear);
        isRoom[size_t((h - 2) * w + x)] = 1;
      }
}

int ClearNeighbours(const TBoard& b, int x, int y) {
  int n = 0;
  for (int d = 0; d < 4; ++d) n += b.Get(x + dx[d], y + dy[d]) == tileClear;
  return n;
}

// Step 4 of the rooms: corridor tiles with at most one way on are walled up again, until none
// is left; what remains of the corridors joins doors.
void FillDeadEnds(TBoard& b, const std::vector<uint8_t>& isRoom) {
  const int w = b.W();
  auto isDeadEnd = [&](int c) {
    return !isRoom[size_t(c)] && b.Get(c % w, c / w) == tileClear &&
           ClearNeighbours(b, c % w, c / w) <= 1;
  };
  std::vector<int> queue;
  for (int c = 0; c < w * b.H(); ++c)
    if (isDeadEnd(c)) queue.push_back(c);
  while (!queue.empty()) {
    const int c = queue.back();
    queue.pop_back();
    if (!isDeadEnd(c)) continue;
    b.Set(c % w, c / w, tileWall);
    for (int d = 0; d < 4; ++d) {
      const int n = c + dx[d] + dy[d] * w;
      if (isDeadEnd(n)) queue.push_back(n);
    }
  }
}

}  // namespace

void LayMaze(TBoard& b, TRandom& rnd, TMazeAlgo_ algo, TFraction loops) {
  const TLattice L(b);
  const std::vector<uint8_t> allowed(size_t(L.Size()), 1);
  std::vector<uint8_t> inTree(size_t(L.Size()), 0);
  std::vector<int> cells;
  const int start = int(rnd.Below(uint32_t(L.Size())));
  switch (algo) {
    case algoBacktracker: GrowBacktracker(b, L, rnd, allowed, start, inTree, cells); break;
    case algoPrim: GrowPrim(b, L, rnd, allowed, start, inTree, cells); break;
    case algoWilson: GrowWilson(b, L, rnd, start, inTree, cells); break;
  }
  if (loops.millionths > 0) Braid(b, L, rnd, loops);
  AddSpareStubs(b, L, rnd);
}

void LayRooms(TBoard& b, TRandom& rnd) {
  const TLattice L(b);
  const int w = b.W();
  std::vector<int> area(size_t(L.Size()), -1);
  std::vector<uint8_t> isRoom(size_t(w * b.H()), 0);
  // Step 1. Rooms: every tile of a room's rectangle is floor.
  const std::vector<TRect> rooms = PlaceRooms(L, rnd);
  for (size_t r = 0; r < rooms.size(); ++r) {
    const TRect& q = rooms[r];
    for (int j = q.y; j < q.y + q.h; ++j)
      for (int i = q.x; i < q.x + q.w; ++i) area[size_t(j * L.Cw() + i)] = int(r);
    for (int y = 2 * q.y + 1; y <= 2 * (q.y + q.h) - 1; ++y)
      for (int x = 2 * q.x + 1; x <= 2 * (q.x + q.w) - 1; ++x) {
        b.Set(x, y, tileClear);
        isRoom[size_t(y * w + x)] = 1;
      }
  }
  // Step 2. A maze of corridors in each stretch of cells between the rooms.
  int nAreas = int(rooms.size());
  std::vector<uint8_t> allowed(size_t(L.Size()));
  for (int c = 0; c < L.Size(); ++c) allowed[size_t(c)] = area[size_t(c)] < 0;
  std::vector<uint8_t> inTree(size_t(L.Size()), 0);
  std::vector<int> cells;
  for (int c = 0; c < L.Size(); ++c) {
    if (!allowed[size_t(c)] || inTree[size_t(c)]) continue;
    cells.clear();
    GrowBacktracker(b, L, rnd, allowed, c, inTree, cells);
    for (const int t : cells) area[size_t(t)] = nAreas;
    ++nAreas;
  }
  // Step 3. Doors, then step 4. the corridors trimmed to what joins the doors.
  OpenDoors(b, L, rnd, area, nAreas);
  GrowRoomsIntoSpare(b, isRoom);
  FillDeadEnds(b, isRoom);
}

void LayField(TBoard& b, TRandom& rnd, TFraction walls) {
  for (int y = 1; y < b.H() - 1; ++y)
    for (int x = 1; x < b.W() - 1; ++x) b.Set(x, y, rnd.Chance(walls) ? tileWall : tileClear);
}

void LayCaves(TBoard& b, TRandom& rnd, TFraction walls) {
  LayField(b, rnd, walls);
  const int w = b.W(), h = b.H();
  TBoard next = b;
  for (int round = 0; round < 5; ++round) {
    for (int y = 1; y < h - 1; ++y)
      for (int x = 1; x < w - 1; ++x) {
        int rock = 0;
        for (int yy = y - 1; yy <= y + 1; ++yy)
          for (int xx = x - 1; xx <= x + 1; ++xx) rock += b.Get(xx, yy) == tileWall;
        next.Set(x, y, rock >= 5 ? tileWall : tileClear);
      }
    std::swap(b, next);
  }
}

}  // namespace gen
