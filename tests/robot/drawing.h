// Small fixtures for the robot's components: a knowledge map drawn from text around the robot, a
// robot that decides on such a map, random changes of a map of the kinds a game makes, and the
// text of a failed contract.
#ifndef TAVRIK_TESTS_ROBOT_DRAWING_H
#define TAVRIK_TESTS_ROBOT_DRAWING_H

#include <random>
#include <string>
#include <vector>

#include "game/tavrik.h"
#include "robot/decision.h"
#include "robot/knowledge.h"

// A knowledge map for a w x h board whose cells around the robot are drawn from text rows.
//
// Characters are the map codes ('.', 'x', 'W', 'B', 'C', '#', '?') plus the robot itself as '^',
// '>', 'v' or '<' (facing 1, 0, 3, 2 of its own frame, north up) on a free cell.  The robot's
// mark lands on the robot's own cell, the middle of the map (a drawing without one is centred
// there); everything not drawn, and every '?', is unknown.  The cells are written as the robot
// writes them, so the map's records and change list follow the drawing.
class TDrawnMap {
 public:
  explicit TDrawnMap(const std::vector<std::string>& rows, int w = 12, int h = 12, int vis = 3) {
    map.NewGame(w, h, vis);
    int mx = int(rows[0].size()) / 2, my = int(rows.size()) / 2, facing = map.Dir();
    for (int y = 0; y < int(rows.size()); ++y)
      for (int x = 0; x < int(rows[size_t(y)].size()); ++x) {
        const size_t f = std::string(">^<v").find(rows[size_t(y)][size_t(x)]);
        if (f == std::string::npos) continue;
        mx = x;
        my = y;
        facing = int(f);
      }
    x0 = map.Xp() - mx;
    y0 = map.Yp() - my;
    for (int y = 0; y < int(rows.size()); ++y)
      for (int x = 0; x < int(rows[size_t(y)].size()); ++x) {
        const char c = rows[size_t(y)][size_t(x)];
        if (x == mx && y == my && std::string(">^<v").find(c) != std::string::npos)
          map.SetTile(X(x), Y(y), TileClear);
        else if (c != TileUnknown)
          map.SetTile(X(x), Y(y), c);
      }
    map.Place(map.Xp(), map.Yp(), facing);
  }

  // Map coordinates of a drawing position.
  int X(int x) const { return x0 + x; }
  int Y(int y) const { return y0 + y; }
  int Cell(int x, int y) const { return Y(y) * map.Ww() + X(x); }
  int State(int x, int y, int d) const { return Cell(x, y) * 4 + d; }

  TKnowledge map;

 private:
  int x0 = 0, y0 = 0;  // map cell of the drawing's top left corner
};

// A drawn map with a robot that decides on it.
class TDrawnRobot : public TDrawnMap {
 public:
  explicit TDrawnRobot(const std::vector<std::string>& rows, int w = 12, int h = 12, int vis = 3)
      : TDrawnMap(rows, w, h, vis) {
    decider.NewGame();
  }

  TDecider decider{map};
};

// An all-unknown square drawing of "size" cells with the robot in its middle, facing 1.
inline std::vector<std::string> UnknownDrawing(int size) {
  std::vector<std::string> rows(size_t(size), std::string(size_t(size), '?'));
  rows[size_t(size / 2)][size_t(size / 2)] = '^';
  return rows;
}

// One random change of a drawn map of the kinds a game makes, within the "size" square drawing
// centred on the robot: an unknown cell becomes known, a solid-looking cell turns out a block
// (picked up) or a wall, a block is put down or picked up.  The robot's own cell stays.
inline void RandomChange(TDrawnMap& m, std::mt19937& gen, int size) {
  const int half = size / 2;
  const int x = m.map.Xp() - half + int(gen() % uint32_t(size));
  const int y = m.map.Yp() - half + int(gen() % uint32_t(size));
  if (x == m.map.Xp() && y == m.map.Yp()) return;
  const std::string known = "..x#WB";
  switch (m.map.GetTile(x, y)) {
    case TileUnknown: m.map.SetTile(x, y, known[gen() % known.size()]); break;
    case TileBlockOrWall: m.map.SetTile(x, y, gen() % 2 ? TileClear : TileWall); break;
    case TileClear: m.map.SetTile(x, y, TileBlock); break;
    case TileBlock: m.map.SetTile(x, y, TileClear); break;
    default: break;
  }
}

// The contract that "stmt" fails, as its text; "" when it fails none.
#define CONTRACT_TEXT(stmt)             \
  [&]() -> std::string {                \
    try {                               \
      stmt;                             \
    } catch (const TContractError& e) { \
      return e.Condition();             \
    }                                   \
    return "";                          \
  }()

#endif  // TAVRIK_TESTS_ROBOT_DRAWING_H
