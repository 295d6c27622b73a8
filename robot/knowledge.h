// The robot's knowledge map: what the built-in robot has seen of the labyrinth, in a frame of its
// own.
//
// The robot never sees the board.  It is told the board's size and the visibility range when a
// game starts, and before each move whether it carries a block and which tiles it sees, relative
// to its own position and facing.  It does not know where it stands on the board nor which way it
// faces, so it puts itself in the middle cell of a map large enough to hold the whole board
// wherever it stands and whichever way it faces, and calls its first facing direction 1.  Before
// every move it replays its own previous move on the map (position, facing, and what a pick-up or
// a drop did to the cell in front) and merges the visible tiles.  Everything the robot plans reads
// only this map.
//
// Beside its cells the map keeps two records that the planners would otherwise recompute from the
// whole map on every planning step: for every cell, how many frontier cells lie near it; and the
// list of the cells written since the list was last cleared.
#ifndef TAVRIK_ROBOT_KNOWLEDGE_H
#define TAVRIK_ROBOT_KNOWLEDGE_H

#include <cstdint>
#include <vector>

#include "game/tavrik.h"

// The robot's map codes; each is the character code of its letter, so a map row prints as text.
enum TMyTile_ : int {
  TileClear = '.',  // free cell, also a seen cell outside the board
  TileExit = 'x',
  TileWall = 'W',         // a wall, known for certain
  TileBlock = 'B',        // a block on a free cell
  TileBlockExit = 'C',    // a block on an exit
  TileBlockOrWall = '#',  // seen as solid; a block or an inner wall, not yet known which
  TileUnknown = '?',      // never seen
};

// A cell that the robot can enter, carrying a block aside when one lies there.
inline bool IsPassable(int t) {
  return t == TileClear || t == TileExit || t == TileBlock || t == TileBlockExit;
}

// A cell written since the change list was last cleared, and the code it held before that.
struct TTileChange {
  int pos;  // cell index y * ww + x
  int old;  // its code before the first write since the list was cleared
};

class TKnowledge {
 public:
  TKnowledge() = default;
  TKnowledge(const TKnowledge&) = delete;
  TKnowledge& operator=(const TKnowledge&) = delete;

  // Forgets the previous game and starts a map for a w x h board with visibility range vis: a
  // square of 2 * (max(w, h) + vis - 1) + 1 cells on a side, every cell TileUnknown but the
  // robot's own, the middle one, which is TileClear; the robot faces 1 and there is no previous
  // move to replay.  The change list then holds the robot's cell.
  // REQUIRES: w, h and vis at least 1.
  void NewGame(int w, int h, int vis);

  // Brings the map up to date before a move: replays the move of the latest RecordMove (none
  // after NewGame), takes carries_ as the robot's burden and merges the visible tiles, relative
  // to the robot's position and facing after the replay.  A replay or a tile that contradicts the
  // map (the game and the robot disagree) fails a contract; nothing of the map is then promised.
  void Update(bool carries_, const std::vector<TVisibleTile>& visibleTiles);
  // The move that the robot makes now; the next Update replays it.
  void RecordMove(TMove_ m) {
    lastMove = m;
    isFirstMove = false;
  }

  // One cell.  REQUIRES: 0 <= x < Ww(), 0 <= y < Hh().
  int GetTile(int x, int y) const {
    REQUIRE(0 <= x && x < ww && 0 <= y && y < hh);
    return knownTiles[size_t(y * ww + x)];
  }
  // Writes one cell, keeping the frontier counts and the change list.  Update writes through it;
  // so can a caller that draws a map of its own.  REQUIRES: 0 <= x < Ww(), 0 <= y < Hh(), and
  // nothing written on the outermost ring of cells.
  void SetTile(int x, int y, int t);
  // TileClear or TileExit.  REQUIRES: as GetTile.
  bool IsFree(int x, int y) const {
    const int t = GetTile(x, y);
    return t == TileClear || t == TileExit;
  }
  // Puts the robot on (x, y) facing dir_, to plan from a state of the caller's choice; the
  // robot's own moves never need it.  REQUIRES: (x, y) is TileClear or TileExit; 0 <= dir_ < 4.
  void Place(int x, int y, int dir_);

  // Every cell, ww * hh codes, row-major: cell (x, y) at y * ww + x.
  const int* Cells() const { return knownTiles.data(); }
  int Ww() const { return ww; }
  int Hh() const { return hh; }
  // The board's height and the visibility range, as NewGame received them.
  int H() const { return h; }
  int Vis() const { return vis; }

  // The robot: its cell, its facing in its own frame, and its burden as of the latest Update.
  int Xp() const { return xp; }
  int Yp() const { return yp; }
  int Dir() const { return dir; }
  bool Carries() const { return carries; }
  // The latest Update turned a TileUnknown cell into TileExit.
  bool SawNewExit() const { return sawNewExit; }

  // A TileUnknown cell inside columns and rows vis .. size - vis - 1 with a known cell among its
  // eight neighbours.
  bool IsFrontierCell(int x, int y) const;
  // Whether some frontier cell lies at most vis cells from cell pos in both directions: only from
  // such a cell can the robot see a frontier cell.  REQUIRES: 0 <= pos < ww * hh.
  bool NearFrontier(int pos) const { return frontierNear[size_t(pos)] > 0; }

  // The cells written (to a different code) since the last ClearChanges or NewGame, each once,
  // in the order of their first write, with the code each held before it.
  const std::vector<TTileChange>& Changes() const { return changes; }
  void ClearChanges();

 private:
  void ReplayLastMove(bool carries_);
  void MergeVisibleTile(const TVisibleTile& vt);
  // Adds delta to frontierNear over the (2 * vis + 1) square centred on (x, y).
  void AddFrontierSquare(int x, int y, int delta);

  int w = 0, h = 0, vis = 0;      // board size and visibility range from NewGame
  int ww = 0, hh = 0;             // map size
  std::vector<int> knownTiles;    // ww * hh TMyTile_ values, row-major
  int xp = 0, yp = 0;             // the robot's cell
  int dir = 0;                    // the robot's facing in its own frame
  bool carries = false;           // the robot carries a block, as of the latest Update
  bool isFirstMove = false;       // no previous move to replay yet
  TMove_ lastMove = moveForward;  // the move of the latest RecordMove
  bool sawNewExit = false;        // the latest Update found an exit in a TileUnknown cell

  std::vector<int> frontierNear;     // per cell: frontier cells within its (2 * vis + 1) square
  std::vector<TTileChange> changes;  // see Changes(); at most one entry per cell
  std::vector<uint8_t> changedMark;  // per cell: 1 when it is in "changes"
};

#endif  // TAVRIK_ROBOT_KNOWLEDGE_H
