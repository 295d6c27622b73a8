// What the built-in robot would see from a state, predicted on its own knowledge map.
//
// This is the game's visibility sweep run over the knowledge map instead of the board: the same
// cone, the same visiting order (nearest row first, each row from the centre outward, left before
// right), the same exact cell extents, the same hidden test and the same merge of covered ranges,
// so that what the robot predicts is what the game will show it when it gets there, as far as
// its map is right.  TileClear and TileExit let sight through; TileBlock, TileBlockExit, TileWall
// and TileBlockOrWall stop it; the answer is whether some TileUnknown cell is visible.
#ifndef TAVRIK_ROBOT_PREDICT_H
#define TAVRIK_ROBOT_PREDICT_H

#include <cstdint>
#include <vector>

#include "game/angles.h"
#include "robot/knowledge.h"

class TViewPredictor {
 public:
  // A predictor for "map", which it reads and must outlive it.
  explicit TViewPredictor(const TKnowledge& map) : map(map) {}
  TViewPredictor(const TViewPredictor&) = delete;
  TViewPredictor& operator=(const TViewPredictor&) = delete;

  // Sizes the cone tables, the scratch coverage and the remembered predictions for the map's
  // current size and visibility range, and forgets every prediction.  Nothing is allocated again
  // until the next NewGame.  REQUIRES: after the map's NewGame.
  void NewGame();

  // True when, from cell (x, y) facing "facing", some TileUnknown cell would be visible past the
  // cells that the map knows to block sight.  Stops at the first visible unknown cell and as soon
  // as the whole cone is covered.  "cov" is the caller's scratch space of maxCov ranges, whose
  // contents do not matter on entry and are scratch on return; nothing is allocated, and neither
  // the map nor anything else changes.
  // REQUIRES: vis <= x < ww - vis, vis <= y < hh - vis; maxCov >= vis * vis + 2 * vis + 2.
  bool AreAnyUnknownFieldsVisible(int x, int y, int facing, TAngleRange* cov, int maxCov) const;

  // The same for a state (y * ww + x) * 4 + facing, with the predictor's own scratch space, and
  // remembered until Forget learns of a change within the state's view cone.
  // REQUIRES: as AreAnyUnknownFieldsVisible; every change of the map since this state's
  // prediction was remembered has been passed to Forget.
  bool SeesUnknown(int state);
  // The remembered prediction of "state": 1 sees something unknown, 0 does not, -1 not known.
  int Remembered(int state) const { return predCache[size_t(state)]; }

  // Forgets the predictions of every state whose view cone holds a cell of the map's change list
  // that now lets sight through differently than it did before.
  void Forget();
  // Forgets every prediction.
  void ForgetAll();

 private:
  // Forgets the predictions of every state whose view cone holds (x, y).
  void ForgetAround(int x, int y);

  const TKnowledge& map;
  int ww = 0, hh = 0, vis = 0, h = 0;  // the map's size, visibility range and board height
  // The view cone in the order of the sweep: each cell's extent, and for each facing the offset
  // of its map cell from the viewer's cell.
  std::vector<TAngleRange> coneExt;
  std::vector<int> coneOff;       // 4 * coneExt.size()
  std::vector<TAngleRange> cov;   // scratch coverage for SeesUnknown
  std::vector<int8_t> predCache;  // per state: the remembered prediction, -1 when not known
};

#endif  // TAVRIK_ROBOT_PREDICT_H
