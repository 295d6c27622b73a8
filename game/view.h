// The game's own: the seen map and the machinery of the view that TGame (game/tavrik.h) keeps
// out of its public header: the sweep's tables and work areas, the board's code map and the
// views of the other facings.  Only game/ includes this header; visibility.cpp says how the
// sweep uses it.
#ifndef TAVRIK_GAME_VIEW_H
#define TAVRIK_GAME_VIEW_H

#include <cstdint>
#include <memory>
#include <vector>

#include "game/tavrik.h"

struct TGameView {
  // The number of the cone cell (d, l), in the order of the sweep: row by row, each from the
  // centre outward, left before right (0, -1, +1, -2, +2, ...).  REQUIRES: |l| <= d.
  static int ConeCell(int d, int l) { return d * d - 1 + (l < 0 ? -2 * l - 1 : 2 * l); }

  // wPad * hPad: the board and a margin of vis cells around it.  A cell holds the status that
  // SetSeen or MarkVisibleTiles wrote, or the stamp (StampBase or more) of the last view that saw
  // it: seenStamp reads as 2, an older stamp as 1.  Step then needs no pass to demote the cells
  // of the last view, only a new stamp.
  std::vector<int64_t> seenMap;

  static constexpr int64_t StampBase = int64_t(1) << 32;  // above every int a cell may be set to
  int64_t seenStamp = StampBase;                          // the stamp of the current view's cells
  bool viewStamped = false;  // the current view's cells, and they alone, hold seenStamp

  int viewX = 0, viewY = 0, viewDir = -1;  // the position the view was computed for
  uint64_t viewRevision = 0;  // the board's revision when the view was known to be the sweep's

  // The sweep's tables, which depend on the range alone.  The slopes of all cell extents'
  // bounds inside the cone, ranked, cut it into elementary intervals, one bit each; a cell's
  // extent is a run of those bits (see visibility.cpp).
  struct TSweepCell {
    uint16_t from, to;  // the extent's bits: [from, to)
    uint16_t rank;      // the cell's place in the list order
    int16_t l;          // the cell's lateral offset
  };
  struct TSweepTables {
    std::vector<TSweepCell> cells;        // by cone cell, in the order of the sweep
    std::vector<TVisibleTile> listSlots;  // by list rank: the cell (its code is filled in later)
    int nBits = 0;                        // elementary intervals of the cone
  };
  static std::shared_ptr<const TSweepTables> BuildSweepTables(int vis);  // REQUIRES: vis > 0
  // Never changed once built, so games of one range may share them from any thread.
  std::shared_ptr<const TSweepTables> sweep;
  int nBits = 0;  // sweep->nBits, at hand

  // The visibility code of every cell of the board and of its margin of vis cells (indexed as
  // seenMap), so that the sweep reads a cell with one load: '.' outside the board.  It follows
  // the board: the game's own pickups and drops write it through (SetTile), and a change made
  // behind the game's back shows in the board's revision, which remakes it before the next view.
  std::vector<char> codeMap;
  uint64_t codeRevision = 0;  // the board's revision that codeMap shows
  bool codesKnown = false;    // codeMap shows the board of codeRevision

  // Work areas of the sweep, sized once per game.
  // The intervals that no blocking cell hides yet, as runs of bits [a, b), sorted and apart: the
  // first nGaps of the room for one more than the cells of the cone.
  struct TGap {
    int a, b;
  };
  std::vector<TGap> gaps;
  int nGaps = 0;
  // The view, which is also the cone mask: a bit per list rank that tells the cells seen now,
  // and by list rank the code of each seen cell (stale for the others).
  std::vector<uint64_t> listed;
  std::vector<char> listCode;

  // The views of the other facings on the cell (facingX, facingY), kept while the robot only
  // turns there: its view of a facing is what the sweep would find again as long as the cells
  // it saw show the same codes, since the sweep reads no other cell.
  struct TFacingView {
    std::vector<TVisibleTile> list;
    std::vector<uint64_t> listed;
    std::vector<char> listCode;
    uint64_t revision = 0;  // the board's revision when the view was known to be the sweep's
    bool valid = false;
  };
  TFacingView facings[4];
  int facingX = -1, facingY = -1;
};

// TGame's mechanism, each step described where it is defined (visibility.cpp, rules.cpp): the
// sweep's tables and work areas, a view swept anew or kept from the facing's last one, the stamps
// of the seen map, the board's code map, and the checks of the board at a reset.
struct TGameMechanism {
  static void PrepareSweep(TGame& game, const TGame* sameRange);
  static void ComputeView(TGame& game);
  static void Sweep(TGame& game);
  template <class TReader>
  static void SweepWith(TGame& game, const TReader& reader);
  static int Cover(TGame& game, int g, int from, int to);
  static void StampView(TGame& game);
  static void Unstamp(TGame& game);
  static void ViewAfterMove(TGame& game, int oldX, int oldY, int oldDir, bool boardChanged);
  static bool StillShown(const TGame& game, const std::vector<TVisibleTile>& list);
  static bool InMargin(const TGame& game, int xx, int yy) {
    return -game.vis <= xx && xx < game.w + game.vis && -game.vis <= yy && yy < game.h + game.vis;
  }
  // Each fails the contract of the first fault it finds.  CheckBorder gives the number of exits
  // on the border.
  static int CheckBorder(const TGame& game);
  static void CheckInnerTiles(const TGame& game, int borderExits);
  // The code map of the view, and a tile set with the code map kept.
  static void RefreshCodes(TGame& game);
  static void SetTile(TGame& game, int x, int y, TTile_ tile);
};

#endif  // TAVRIK_GAME_VIEW_H
