// Test access to the robot's internals, and a small fixture that draws a piece of the robot's
// map as text around the robot.
#ifndef TAVRIK_TESTS_ROBOT_PROBE_H
#define TAVRIK_TESTS_ROBOT_PROBE_H

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "game/tavrik.h"
#include "robot/tavrikmy.h"

struct TMyBehaviorProbe {
  explicit TMyBehaviorProbe(TMyBehavior& r) : r(r) {}

  int ww() const { return r.ww; }
  int hh() const { return r.hh; }
  int xp() const { return r.xp; }
  int yp() const { return r.yp; }
  int dir() const { return r.dir; }
  bool carries() const { return r.carries; }
  bool sawNewExit() const { return r.sawNewExit; }
  bool isPickupTest() const { return r.isPickupTest; }
  int Tile(int x, int y) const { return r.GetTile(x, y); }
  void SetTile(int x, int y, int t) { r.SetTile(x, y, t); }
  // Writes a cell without keeping the planners' records; for tests of the prediction alone.
  void SetRaw(int x, int y, int t) { r.knownTiles[size_t(y * r.ww + x)] = t; }
  void Place(int x, int y, int d) {
    r.xp = x;
    r.yp = y;
    r.dir = d;
  }
  void SetLastMove(TMove_ m) {
    r.lastMove = m;
    r.isFirstMove = false;
  }
  void SetCarries(bool c) { r.carries = c; }
  TMove_& LastMove() { return r.lastMove; }
  bool isFirstMove() const { return r.isFirstMove; }
  bool isStuck() const { return r.isStuck; }
  TMove_ ChooseMove() { return r.ChooseMove(); }
  // Forgets everything the map knows, the robot's own cell included.
  void ForgetMap() {
    std::fill(r.knownTiles.begin(), r.knownTiles.end(), TileUnknown);
    std::fill(r.frontierNear.begin(), r.frontierNear.end(), 0);
    std::fill(r.predCache.begin(), r.predCache.end(), int8_t(-1));
    std::fill(r.reachMark.begin(), r.reachMark.end(), uint8_t(0));
    r.reachCells.clear();
    r.newPassable.clear();
    r.reachHasExit = false;
  }

  int State(int x, int y, int d) const { return (y * r.ww + x) * 4 + d; }
  int Len(int x, int y, int d) const { return r.spLen[size_t(State(x, y, d))]; }
  int Prev(int state) const { return r.spPrev[size_t(state)]; }
  const std::vector<int>& Lens() const { return r.spLen; }
  const std::vector<int>& Prevs() const { return r.spPrev; }
  const std::vector<int>& Settled() const { return r.settled; }

  void BuildPathQueue() { r.BuildPathQueue(); }
  void StartSearch() { r.StartSearch(); }
  bool SettleGroup() { return r.SettleGroup(); }
  void Relax(int from, int to, int cost) { r.RelaxState(from, to, cost); }
  int BuildPathTo(int target) { return r.BuildPathTo(target); }
  void FillMoveQueue() { r.FillMoveQueue(); }
  void PlanPath() { r.PlanPath(); }
  void UpdateReach() { r.UpdateReach(); }
  void Update(bool carries_, std::vector<TVisibleTile> vt) { r.UpdateKnowledge(carries_, vt); }

  std::deque<int>& PathQueue() { return r.pathQueue; }
  std::deque<TMove_>& MoveQueue() { return r.moveQueue; }
  int& DestDir() { return r.destDir; }
  int MqDest() const { return r.mqDest; }

  bool Predict(int x, int y, int d) {
    std::vector<TAngleRange> cov(size_t(r.vis * r.vis + 2 * r.vis + 2));
    return r.AreAnyUnknownFieldsVisible(x, y, d, cov.data(), int(cov.size()));
  }
  bool SeesUnknown(int state) { return r.SeesUnknown(state); }
  int RememberedPrediction(int state) const { return r.predCache[size_t(state)]; }
  bool IsCandidate(int x, int y) const { return r.frontierNear[size_t(y * r.ww + x)] > 0; }
  bool IsFrontier(int x, int y) const { return r.IsFrontierCell(x, y); }
  const std::vector<int>& ReachCells() const { return r.reachCells; }

  TMyBehavior& r;
};

// A robot on a w x h board whose map around the robot is drawn from text rows.
//
// Characters are the map codes ('.', 'x', 'W', 'B', 'C', '#', '?') plus the robot itself as '^',
// '>', 'v' or '<' (facing 1, 0, 3, 2 of its own frame, north up) on a free cell.  The drawing is
// centred on the middle of the map; everything else, and every '?', is unknown.
class TRobotMap {
 public:
  TRobotMap(const std::vector<std::string>& rows, int w = 12, int h = 12, int vis = 3)
      : p(robot) {
    robot.NewGame(w, h, vis);
    p.ForgetMap();
    Draw(rows);
  }

  void Draw(const std::vector<std::string>& rows) {
    x0 = p.ww() / 2 - int(rows[0].size()) / 2;
    y0 = p.hh() / 2 - int(rows.size()) / 2;
    for (int y = 0; y < int(rows.size()); ++y)
      for (int x = 0; x < int(rows[size_t(y)].size()); ++x) {
        const char c = rows[size_t(y)][size_t(x)];
        const std::string facings = ">^<v";
        const size_t f = facings.find(c);
        if (f != std::string::npos) {
          p.SetTile(x0 + x, y0 + y, TileClear);
          p.Place(x0 + x, y0 + y, int(f));
        } else if (c != TileUnknown) {
          p.SetTile(x0 + x, y0 + y, c);
        }
      }
  }

  // Map coordinates of a drawing position.
  int X(int x) const { return x0 + x; }
  int Y(int y) const { return y0 + y; }
  int Cell(int x, int y) const { return Y(y) * p.ww() + X(x); }
  int State(int x, int y, int d) const { return Cell(x, y) * 4 + d; }

  TMyBehavior robot;
  TMyBehaviorProbe p;

 private:
  int x0 = 0, y0 = 0;  // map cell of the drawing's top left corner
};

// The contract that "stmt" fails, as its text; "" when it fails none.
#define CONTRACT_TEXT(stmt)                  \
  [&]() -> std::string {                     \
    try {                                    \
      stmt;                                  \
    } catch (const TContractError& e) {      \
      return e.Condition();                  \
    }                                        \
    return "";                               \
  }()

#endif  // TAVRIK_TESTS_ROBOT_PROBE_H
