/*
 * Plays the robot's side of the game in a plain form: each turn it replays its last move on its
 * map, merges the visible tiles and then picks a move. A plan starts with a shortest-path search
 * over states, numbered (y * ww + x) * 4 + facing, and the resulting lengths and predecessors
 * serve the later choices of a target. The chosen path is a queue of cells, and one cell at a time
 * is expanded into a queue of moves. Knowledge must be updated before a move is chosen, and the
 * search must run before a path is read from its results.
 */
#include "tests/robot/reference_robot.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <utility>

namespace reference {

// ---------------------------------------------------------------------------------------------
// Heap

void TRefHeap::Reset(int n) {
  // slotOf gives the position of a value in recs, -1 for one not yet inserted. Values must lie in
  // 0 .. n - 1.
  slotOf.assign(size_t(n), -1);
  recs.clear();
}

// Inserts the value or changes its key in place, so a value has at most one record. Pop leaves
// slotOf of the value it returns as it was, so a popped value must not come back here before the
// next Reset. The search keeps to this: its steps cost at least 1, so a popped state cannot get
// cheaper.
void TRefHeap::Update(int value, int key) {
  int s = slotOf[size_t(value)];
  if (s < 0) {
    s = int(recs.size());
    recs.push_back({key, value});
    SiftUp(s);
    return;
  }
  const int old = recs[size_t(s)].key;
  recs[size_t(s)].key = key;
  if (key < old)
    SiftUp(s);
  else if (key > old)
    SiftDown(s);
}

void TRefHeap::SiftUp(int s) {
  // The record is held aside while larger parents move down into the gap, and is written once at
  // the end. Each move also corrects slotOf, or a later Update would change the wrong record.
  const TRec r = recs[size_t(s)];
  while (s > 0) {
    const int p = (s - 1) / 2;
    if (recs[size_t(p)].key <= r.key) break;
    recs[size_t(s)] = recs[size_t(p)];
    slotOf[size_t(recs[size_t(s)].value)] = s;
    s = p;
  }
  recs[size_t(s)] = r;
  slotOf[size_t(r.value)] = s;
}

void TRefHeap::SiftDown(int s) {
  const TRec r = recs[size_t(s)];
  const int n = int(recs.size());
  for (;;) {
    int c = 2 * s + 1;
    if (c >= n) break;
    // Take the smaller child, the left one on equal keys; lifting the larger one would put it
    // above a smaller sibling.
    if (c + 1 < n && recs[size_t(c + 1)].key < recs[size_t(c)].key) c = c + 1;
    if (recs[size_t(c)].key >= r.key) break;
    recs[size_t(s)] = recs[size_t(c)];
    slotOf[size_t(recs[size_t(s)].value)] = s;
    s = c;
  }
  recs[size_t(s)] = r;
  slotOf[size_t(r.value)] = s;
}

// The heap must not be empty. The last record fills the root and sinks from there; with a single
// record nothing is left to sift.
TRefHeap::TRec TRefHeap::Pop() {
  const TRec rec = recs[0];
  recs[0] = recs.back();
  recs.pop_back();
  if (!recs.empty()) SiftDown(0);
  return rec;
}

// ---------------------------------------------------------------------------------------------
// Coverage merge on a fixed array

void MergeRange(TAngleRange* cov, int& nCov, const TAngle& from, const TAngle& to,
                bool& wasFullyCovered) {
  // cov holds nCov ranges, sorted and separated by gaps, and is merged in place. With plain
  // numbers, adding [1,5] to [0,2], [4,6], [8,9] gives n2 = 1, widens the first range to [0,5],
  // then to [0,6] by absorbing [4,6], and copies [8,9] down, so nCov becomes 2.
  const int n = nCov;
  wasFullyCovered = false;
  int n2 = 0;
  while (n2 < n && cov[n2].from <= from) ++n2;
  // Some range must start at or before the new one, because the code below extends or follows
  // cov[n2 - 1].
  REQUIRE(n2 > 0);
  // The range at n2 may be overwritten below; keep it in "next" first.
  TAngleRange next;
  int i = n2;
  bool exhausted = true;
  if (n2 < n) {
    next = cov[n2];
    i = n2 + 1;
    exhausted = false;
  }
  {
    TAngleRange& last = cov[n2 - 1];
    REQUIRE(last.from <= from);
    // Since the ranges do not touch each other, only this one can contain the whole new range. The
    // array and nCov stay as they were.
    if (to <= last.to) {
      wasFullyCovered = true;
      return;
    }
    // Ranges that merely touch are joined too, which keeps a real gap between neighbours.
    if (from <= last.to) {
      last.to = to;
    } else {
      cov[n2] = TAngleRange(from, to);
      ++n2;
    }
  }
  // Reading runs one range ahead of writing: next2 is fetched before cov[n2] may be overwritten.
  // "exhausted" takes atEnd only after "next" has been handled, so the last range is not lost.
  while (!exhausted) {
    const bool atEnd = i >= n;
    TAngleRange next2;
    if (!atEnd) next2 = cov[i++];
    TAngleRange& last = cov[n2 - 1];
    if (last.to < next.from) {
      cov[n2] = next;
      ++n2;
    } else if (last.to < next.to) {
      last.to = next.to;
    }
    next = next2;
    exhausted = atEnd;
  }
  for (int k = 0; k < n2; ++k) {
    REQUIRE(cov[k].from < cov[k].to);
    if (k > 0) REQUIRE(cov[k - 1].to < cov[k].from);
  }
  nCov = n2;
}

// ---------------------------------------------------------------------------------------------
// Knowledge map
//
// Derived from what the rules say the map must hold rather than by updating codes in place: the
// robot keeps, per cell, the facts it has learnt (seen at all, seen as an exit, seen solid, known
// to be a wall, holds a block of its own), and a cell's code is a function of its facts alone.
// Its pose is a position and a heading vector, turned by rotation, not by direction tables.

namespace {

// The heading vectors of the facings 0 .. 3 (east, north, west, south; y grows downwards).
int FacingOf(int hx, int hy) {
  // Exactly one component may be nonzero, and it must be 1 or -1; otherwise the last branch would
  // pass a wrong vector off as south.
  REQUIRE(std::abs(hx) + std::abs(hy) == 1);
  return hx == 1 ? 0 : hy == -1 ? 1 : hx == -1 ? 2 : 3;
}

}  // namespace

// The order of the tests decides when several facts hold. A solid cell whose pick-up failed has
// both solid and wall set and must read as a wall; an own block is solid too, but must keep its
// more exact code.
int TRefRobot::Derived(const TCellFacts& f) {
  if (!f.known) return RefUnknown;
  if (f.wall) return RefWall;
  if (f.ownBlock) return f.exit ? RefBlockExit : RefBlock;
  if (f.solid) return RefBlockOrWall;
  return f.exit ? RefExit : RefClear;
}

int TRefRobot::GetTile(int x, int y) const {
  REQUIRE(0 <= x && x < ww && 0 <= y && y < hh);
  return knownTiles[size_t(y * ww + x)];
}

// The one place where facts change after NewGame, so that knownTiles stays in step with them. A
// function that does nothing still marks the cell as known, which makes an unknown cell clear.
void TRefRobot::Learn(int x, int y, const std::function<void(TCellFacts&)>& fact) {
  REQUIRE(0 <= x && x < ww && 0 <= y && y < hh);
  TCellFacts& f = facts[size_t(y * ww + x)];
  fact(f);
  f.known = true;
  knownTiles[size_t(y * ww + x)] = Derived(f);
}

// An unknown cell is not free: blocks are put down only where the map knows there is room.
bool TRefRobot::IsFree(int x, int y) const {
  const int t = GetTile(x, y);
  return t == RefClear || t == RefExit;
}

void TRefRobot::NewGame(int w_, int h_, int vis_) {
  w = w_;
  h = h_;
  vis = vis_;
  // The robot gets at most max(w, h) - 1 cells from its start and sees vis cells further, in
  // whichever direction its own north points. For a 5 x 3 board with vis 1, half is 5 and the map
  // is 11 x 11 with the start at (5, 5).
  const int half = std::max(w, h) + vis - 1;
  ww = hh = 2 * half + 1;
  facts.assign(size_t(ww * hh), TCellFacts{});
  knownTiles.assign(size_t(ww * hh), RefUnknown);
  // The robot stands in the middle cell facing north, on ground it knows to be free.
  xp = yp = half;
  hx = 0;
  hy = -1;
  dir = FacingOf(hx, hy);
  Learn(xp, yp, [](TCellFacts&) {});
  isFirstMove = true;
  sawNewExit = false;
  moveQueue.clear();
  mqDest = -1;
  pathQueue.clear();
  isPickupTest = false;
  isStuck = false;
  nPlans = 0;
}

// The move is stored because its effect is entered in the map only at the next call, when the new
// "carries" tells how it went.
TMove_ TRefRobot::GetMove(bool carries_, std::vector<TVisibleTile> visibleTiles) {
  UpdateKnowledge(carries_, visibleTiles);
  isFirstMove = false;
  const TMove_ m = ChooseMove();
  lastMove = m;
  return m;
}

void TRefRobot::UpdateKnowledge(bool carries_, const std::vector<TVisibleTile>& visibleTiles) {
  // Replay comes before "carries" is overwritten, since a drop or pick-up is judged by comparing
  // the old value with the new one. It also comes before the tiles are merged, because they are
  // relative to the new pose.
  if (!isFirstMove) ReplayLastMove(carries_);
  carries = carries_;
  dir = FacingOf(hx, hy);
  REQUIRE(IsFree(xp, yp));  // the robot never stands on anything solid
  sawNewExit = false;
  for (const TVisibleTile& vt : visibleTiles) MergeVisibleTile(vt);
  REQUIRE(IsFree(xp, yp));
}

void TRefRobot::ReplayLastMove(bool carries_) {
  const int fx = xp + hx, fy = yp + hy, front = GetTile(fx, fy);
  // hx is overwritten first in both quarter turns. Turning left from north (0, -1) gives (-1, 0),
  // west; turning right gives (1, 0), east.
  const int oldX = hx;
  switch (lastMove) {
    case moveForward:
      xp = fx;
      yp = fy;
      break;
    case moveTurnLeft:  // a quarter turn counter-clockwise on a map whose y grows downwards
      hx = hy;
      hy = -oldX;
      break;
    case moveTurnRight:
      hx = -hy;
      hy = oldX;
      break;
    case moveUTurn:
      hx = -hx;
      hy = -hy;
      break;
    case moveDrop:
      // The robot put down what it carried onto the free cell in front: a block of its own.
      REQUIRE(carries && !carries_ && IsFree(fx, fy));
      Learn(fx, fy, [](TCellFacts& f) { f.ownBlock = f.solid = true; });
      break;
    case movePickUp:
      // Only something solid is tried; a block it is sure of always comes up, and what did not
      // come up is a wall.
      REQUIRE(!carries && (front == RefBlock || front == RefBlockExit || front == RefBlockOrWall));
      if (front != RefBlockOrWall) REQUIRE(carries_);
      // A lifted block leaves the exit fact alone, so a block on an exit turns back into an exit
      // and other cells become clear. After a failed try the wall fact outranks the solid one.
      Learn(fx, fy, [carries_](TCellFacts& f) {
        if (carries_)
          f.ownBlock = f.solid = false;
        else
          f.wall = true;
      });
      break;
  }
}

void TRefRobot::MergeVisibleTile(const TVisibleTile& vt) {
  // The tile lies vt.y cells ahead and vt.x cells to the right; the right hand is the heading
  // turned a quarter clockwise.
  const int rx = -hy, ry = hx;
  // Facing north at (5, 5), a tile with y = 2 and x = -1 lies at (4, 3): two rows up and one
  // column to the left.
  const int X = xp + hx * vt.y + rx * vt.x;
  const int Y = yp + hy * vt.y + ry * vt.x;
  const int now = GetTile(X, Y);
  // What the view shows must agree with what the robot knows of the cell.
  switch (vt.c) {
    case visClear:
      REQUIRE(now == RefUnknown || now == RefClear);
      Learn(X, Y, [](TCellFacts&) {});
      break;
    case visExit:
      REQUIRE(now == RefUnknown || now == RefExit);
      // Only an exit on a cell unknown until now counts, so an exit seen again does not make
      // ChooseMove drop its path.
      if (now == RefUnknown) sawNewExit = true;
      Learn(X, Y, [](TCellFacts& f) { f.exit = true; });
      break;
    case visBlockOrWall:
      REQUIRE(now == RefUnknown || now == RefBlockOrWall || now == RefBlock || now == RefWall ||
              now == RefBlockExit);
      // On a known wall or own block this changes no code, because Derived tests those facts
      // first.
      Learn(X, Y, [](TCellFacts& f) { f.solid = true; });
      break;
    case visBorderWall:
      REQUIRE(now == RefUnknown || now == RefWall);
      Learn(X, Y, [](TCellFacts& f) { f.wall = true; });
      break;
    default: REQUIRE(vt.c == visUnknown);
  }
}

// ---------------------------------------------------------------------------------------------
// Shortest paths over states

void TRefRobot::RelaxState(int from, int to, int cost) {
  // A length of -1 means not reached yet. The strict comparison keeps the first predecessor found
  // among equally cheap ones, so the order of the RelaxState calls affects which path is taken.
  if (spLen[size_t(to)] < 0 || cost < spLen[size_t(to)]) {
    spLen[size_t(to)] = cost;
    spHeap.Update(to, cost);
    spPrev[size_t(to)] = from;
  }
}

void TRefRobot::BuildPathQueue() {
  const int n = ww * hh * 4;
  spPrev.assign(size_t(n), -1);
  spLen.assign(size_t(n), -1);
  spHeap.Reset(n);
  const int start = (yp * ww + xp) * 4 + dir;
  spLen[size_t(start)] = 0;
  spHeap.Update(start, 0);
  while (!spHeap.Empty()) {
    const TRefHeap::TRec rec = spHeap.Pop();
    const int state = rec.value, stateCost = rec.key;
    // Update changes keys in place and leaves no outdated records behind, so the popped key must
    // equal the stored length.
    REQUIRE(spLen[size_t(state)] == stateCost);
    const int d = state % 4, pos = state / 4, x = pos % ww, y = pos / ww;
    // Each of the three turns costs 1, the U-turn included, so all four facings of a reached cell
    // are reached.
    RelaxState(state, pos * 4 + (d + 1) % 4, stateCost + 1);
    RelaxState(state, pos * 4 + (d + 2) % 4, stateCost + 1);
    RelaxState(state, pos * 4 + (d + 3) % 4, stateCost + 1);
    const int fx = x + dx[d], fy = y + dy[d];
    const int t = GetTile(fx, fy);
    const int next = (fy * ww + fx) * 4 + d;
    if (t == RefClear || t == RefExit) {
      RelaxState(state, next, stateCost + 1);
    } else if (t == RefBlock || t == RefBlockExit) {
      // The cells beside and behind the robot's own cell decide the price, the same three that
      // PushBlockSequence tries for putting the block down. With none of them free the step is
      // still possible, but dearer.
      const int l = (d + 1) % 4, r = (d + 3) % 4, b = (d + 2) % 4;
      const bool anyFree = IsFree(x + dx[l], y + dy[l]) || IsFree(x + dx[r], y + dy[r]) ||
                           IsFree(x + dx[b], y + dy[b]);
      RelaxState(state, next, stateCost + (anyFree ? 7 : 8));
    }
  }
}

// Follows the predecessors back from the target and keeps one entry per cell, so turns vanish from
// the path. The start cell is left out unless the target is a turn on the spot: from facing 1 to
// facing 3 there, the path is just the start cell and destDir is 3. The target must differ from
// the start state, whose predecessor is -1.
void TRefRobot::BuildPathTo(int target) {
  const int startPos = yp * ww + xp;
  const int startState = startPos * 4 + dir;
  pathQueue.clear();
  int state = target;
  REQUIRE(spLen[size_t(state)] >= 0);
  do {
    const int pos = state / 4;
    // Reached when the path begins with a turn: the remaining states differ from the start in
    // facing only, and FillMoveQueue produces that turn itself.
    if (pos == startPos && !pathQueue.empty()) break;
    if (pathQueue.empty() || pathQueue.front() != pos) pathQueue.push_front(pos);
    state = spPrev[size_t(state)];
    REQUIRE(state >= 0);
  } while (state != startState);
  destDir = target % 4;
}

// ---------------------------------------------------------------------------------------------
// Path and move queues

TMove_ TRefRobot::PopMove() {
  REQUIRE(!moveQueue.empty());
  const TMove_ m = moveQueue.front();
  moveQueue.pop_front();
  return m;
}

void TRefRobot::PushTurn(int a, int b) {
  // Counts quarter turns to the left. From 0 to 3 it gives (3 - 0 + 4) % 4 = 3, one turn right;
  // equal facings give 0 and push nothing.
  const int k = (b - a + 4) % 4;
  if (k == 1) moveQueue.push_back(moveTurnLeft);
  if (k == 2) moveQueue.push_back(moveUTurn);
  if (k == 3) moveQueue.push_back(moveTurnRight);
}

void TRefRobot::PushBlockSequence(int x, int y, int b) {
  // (x, y) is the cell the robot stands on and b the way to the block. Each sequence ends on the
  // block's former cell, facing b with empty hands. The last one carries the block forward and
  // drops it on the cell just left, which is known to be free.
  const int l = (b + 1) % 4, r = (b + 3) % 4, back = (b + 2) % 4;
  std::vector<TMove_> seq;
  if (IsFree(x + dx[l], y + dy[l]))
    seq = {movePickUp, moveTurnLeft, moveDrop, moveTurnRight, moveForward};
  else if (IsFree(x + dx[r], y + dy[r]))
    seq = {movePickUp, moveTurnRight, moveDrop, moveTurnLeft, moveForward};
  else if (IsFree(x + dx[back], y + dy[back]))
    seq = {movePickUp, moveUTurn, moveDrop, moveUTurn, moveForward};
  else
    seq = {movePickUp, moveForward, moveUTurn, moveDrop, moveUTurn};
  moveQueue.insert(moveQueue.end(), seq.begin(), seq.end());
}

void TRefRobot::FillMoveQueue() {
  REQUIRE(moveQueue.empty());
  REQUIRE(!pathQueue.empty());
  // Kept until the moves are used up, when ChooseMove checks that the robot really stands on this
  // cell.
  mqDest = pathQueue.front();
  pathQueue.pop_front();
  const int xd = mqDest % ww, yd = mqDest / ww;
  int b = dir;
  // If the path's cell is the robot's own, no step is needed and b stays the present facing,
  // leaving only the final turn.
  if (!(xd == xp && yd == yp)) {
    REQUIRE(abs(xd - xp) + abs(yd - yp) == 1);
    b = yd == yp + 1 ? 3 : yd == yp - 1 ? 1 : xd == xp - 1 ? 2 : 0;
    PushTurn(dir, b);
    const int t = GetTile(xd, yd);
    if (t == RefClear || t == RefExit)
      moveQueue.push_back(moveForward);
    else if (t == RefBlock || t == RefBlockExit)
      PushBlockSequence(xp, yp, b);
    else
      REQUIRE(false);
  }
  // The final turn belongs to the last cell alone and starts from b, the facing after the step,
  // not from dir.
  if (pathQueue.empty() && destDir >= 0 && destDir != b) {
    PushTurn(b, destDir);
    destDir = -1;
  }
  // Fails for the robot's own cell when no different facing is wanted, as PopMove would then have
  // nothing to return.
  REQUIRE(!moveQueue.empty());
}

// ---------------------------------------------------------------------------------------------
// Prediction

bool TRefRobot::AreAnyUnknownFieldsVisible(int x, int y, int facing, TAngleRange* cov,
                                           int maxCov) const {
  const int r = (facing + 3) % 4;
  int nCov = 2;
  // The two ranges cover what lies outside the view cone; the gap between (1, -1) and (1, 1) is
  // what can still be seen. Solid cells narrow it row by row, so near rows must come before far
  // ones.
  cov[0] = TAngleRange(TAngle(1, -(2 * h + 1)), TAngle(1, -1));
  cov[1] = TAngleRange(TAngle(1, 1), TAngle(1, 2 * h + 1));
  for (int d = 1; d <= vis; ++d) {
    for (int a = 0; a <= 2 * vis; ++a) {
      // Goes from the middle outwards: a = 0, 1, 2, 3, 4 gives l = 0, -1, 1, -2, 2.
      const int l = a % 2 == 0 ? a / 2 : -(a + 1) / 2;
      if (std::abs(l) > d) continue;
      const TAngleRange ext = CellExtent(d, l);
      // A wholly hidden cell is skipped even if unknown. This is also why MergeRange must not
      // report full coverage below.
      if (IsHidden(cov, nCov, ext.from, ext.to)) continue;
      const int xx = x + d * dx[facing] + l * dx[r];
      const int yy = y + d * dy[facing] + l * dy[r];
      const int t = GetTile(xx, yy);
      if (t == RefUnknown) return true;
      if (t == RefBlock || t == RefBlockExit || t == RefWall || t == RefBlockOrWall) {
        bool wasFullyCovered = false;
        MergeRange(cov, nCov, ext.from, ext.to, wasFullyCovered);
        REQUIRE(nCov <= maxCov);
        REQUIRE(!wasFullyCovered);
      } else {
        REQUIRE(t == RefClear || t == RefExit);
      }
      // The two starting ranges have grown together, so the cone is closed and no later row can
      // show anything.
      if (nCov == 1) return false;
    }
  }
  return false;
}

// ---------------------------------------------------------------------------------------------
// Exploration

bool TRefRobot::IsFrontierCell(int x, int y) const {
  // The cell itself must be unknown, with a known one among its eight neighbours. These must lie
  // on the map, so cells on its edge may not be asked about when they are unknown.
  if (GetTile(x, y) != RefUnknown) return false;
  for (int v = -1; v <= 1; ++v)
    for (int u = -1; u <= 1; ++u)
      if (GetTile(x + u, y + v) != RefUnknown) return true;
  return false;
}

bool TRefRobot::BuildPathToUnknown() {
  // Step 1. Candidate cells: within the square of radius vis around a frontier cell.
  std::vector<char> candPos(size_t(ww * hh), 0);
  // The margin of vis keeps the marked squares inside the map.
  for (int y = vis; y < hh - vis; ++y)
    for (int x = vis; x < ww - vis; ++x) {
      if (!IsFrontierCell(x, y)) continue;
      for (int y2 = y - vis; y2 <= y + vis; ++y2)
        for (int x2 = x - vis; x2 <= x + vis; ++x2) candPos[size_t(y2 * ww + x2)] = 1;
    }
  // Step 2. Reached states in candidate cells, cheapest first, smaller state on equal cost.
  std::vector<std::pair<int, int>> candPos2;
  for (int pos = 0; pos < ww * hh; ++pos) {
    if (!candPos[size_t(pos)]) continue;
    for (int d = 0; d < 4; ++d) {
      const int state = pos * 4 + d;
      if (spLen[size_t(state)] >= 0) candPos2.emplace_back(spLen[size_t(state)], state);
    }
  }
  // Pairs compare by length first and then by state number, which makes the choice definite among
  // equally cheap states.
  std::sort(candPos2.begin(), candPos2.end());
  // Step 3. The first that would see something unknown.
  const int maxCov = vis * vis + 2 * vis + 2;
  std::vector<TAngleRange> cov(static_cast<size_t>(maxCov));
  int bestDest = -1;
  for (const std::pair<int, int>& c : candPos2) {
    const int state = c.second, d = state % 4, x = (state / 4) % ww, y = (state / 4) / ww;
    REQUIRE(candPos[size_t(y * ww + x)]);
    const int tile = GetTile(x, y);
    // The search enters only clear cells, exits and known blocks, so another code here means that
    // the lengths do not belong to this map.
    REQUIRE(!(tile == RefWall || tile == RefBlockOrWall || tile == RefUnknown));
    REQUIRE(spLen[size_t(state)] >= 0);
    if (AreAnyUnknownFieldsVisible(x, y, d, cov.data(), maxCov)) {
      bestDest = state;
      break;
    }
  }
  if (bestDest < 0) return false;
  BuildPathTo(bestDest);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Decision

TMove_ TRefRobot::ChooseMove() {
  // Comes first because the outcome of the tried pick-up has just been entered in the map, and the
  // moves it queues must be the next ones played.
  if (isPickupTest) FinishPickupTest();
  if (!moveQueue.empty()) return PopMove();
  if (mqDest != -1) {
    REQUIRE(yp * ww + xp == mqDest);
    REQUIRE(!carries);
    mqDest = -1;
  }
  // Reached only with an empty move queue, so a new exit changes the plan between cells and not
  // halfway through carrying a block aside.
  if (sawNewExit) pathQueue.clear();
  if (!pathQueue.empty()) {
    FillMoveQueue();
    return PopMove();
  }
  // The facing is not compared: turning is possible on every cell, so the same states can be
  // reached whichever way the robot faces, and a new search would fail again.
  if (isStuck && knownTiles == stuckTiles && xp == stuckX && yp == stuckY) return moveTurnLeft;
  isStuck = false;
  if (!PlanPath()) {
    isStuck = true;
    stuckTiles = knownTiles;
    stuckX = xp;
    stuckY = yp;
    return moveTurnLeft;
  }
  // StartPickupTest leaves the path queue empty, so FillMoveQueue must not run in this case.
  if (isPickupTest) return movePickUp;
  FillMoveQueue();
  return PopMove();
}

bool TRefRobot::PlanPath() {
  REQUIRE(pathQueue.empty());
  ++nPlans;
  BuildPathQueue();
  // The first success ends the chain. StartPickupTest has to precede the path to a test, because
  // with a solid cell already ahead the cheapest target would be the start state, which
  // BuildPathTo does not accept.
  return BuildPathToNearestExit() || BuildPathToUnknown() || StartPickupTest() ||
         BuildPathToPickupTest();
}

bool TRefRobot::BuildPathToNearestExit() {
  int best = -1;
  for (int s = 0; s < ww * hh * 4; ++s) {
    if (spLen[size_t(s)] < 0) continue;
    const int pos = s / 4;
    const int t = GetTile(pos % ww, pos / ww);
    // An exit under a known block counts as well, at the price of moving the block. On equal
    // length the smaller state number wins.
    if ((t == RefExit || t == RefBlockExit) && (best < 0 || spLen[size_t(s)] < spLen[size_t(best)]))
      best = s;
  }
  if (best < 0) return false;
  BuildPathTo(best);
  return true;
}

bool TRefRobot::StartPickupTest() {
  REQUIRE(!isPickupTest);
  REQUIRE(moveQueue.empty());
  if (GetTile(xp + dx[dir], yp + dy[dir]) != RefBlockOrWall) return false;
  isPickupTest = true;
  return true;
}

// Leads only to the place for the test. After arrival ChooseMove plans again, and StartPickupTest
// begins the test if no exit or view of something unknown comes first.
bool TRefRobot::BuildPathToPickupTest() {
  int bestDest = -1;
  for (int s = 0; s < ww * hh * 4; ++s) {
    if (spLen[size_t(s)] < 0) continue;
    const int d = s % 4, pos = s / 4, x = pos % ww, y = pos / ww;
    if (GetTile(x + dx[d], y + dy[d]) == RefBlockOrWall &&
        (bestDest < 0 || spLen[size_t(s)] < spLen[size_t(bestDest)]))
      bestDest = s;
  }
  if (bestDest < 0) return false;
  BuildPathTo(bestDest);
  return true;
}

void TRefRobot::FinishPickupTest() {
  REQUIRE(isPickupTest);
  REQUIRE(moveQueue.empty());
  const int tile = GetTile(xp + dx[dir], yp + dy[dir]);
  // The block is already in hand, so these are the sequences of PushBlockSequence without the
  // pick-up. mqDest stays -1 here, so no arrival check follows them.
  if (carries) {
    REQUIRE(tile == RefClear);
    const int l = (dir + 1) % 4, r = (dir + 3) % 4, b = (dir + 2) % 4;
    std::vector<TMove_> seq;
    if (IsFree(xp + dx[l], yp + dy[l]))
      seq = {moveTurnLeft, moveDrop, moveTurnRight, moveForward};
    else if (IsFree(xp + dx[r], yp + dy[r]))
      seq = {moveTurnRight, moveDrop, moveTurnLeft, moveForward};
    else if (IsFree(xp + dx[b], yp + dy[b]))
      seq = {moveUTurn, moveDrop, moveUTurn, moveForward};
    else
      seq = {moveForward, moveUTurn, moveDrop, moveUTurn};
    moveQueue.insert(moveQueue.end(), seq.begin(), seq.end());
  } else {
    // A failed try must already stand in the map as a wall; otherwise the same cell would be
    // tested again and again.
    REQUIRE(tile == RefWall);
  }
  isPickupTest = false;
}

}  // namespace reference
