// The views of a game in few bytes, for the page, and decoded again.  The code is exact: a
// decoded view holds every cell as the game computed it; nothing here decides what a robot sees.
//
// A view is a cone mask: one byte per cell of the cone of range vis, 1 where the robot sees the
// cell, 0 where it does not.  The cells go row by row (the forward distance d = 1 .. vis), each
// row from the robot's left to its right (the offset l = -d .. d); cell (d, l) has the index
// d * d - 1 + d + l.
//
// Each view has its own code, made by a binary range coder, up to its last row with a seen cell.
// The probability that a cell is seen is looked up by its context: the cells already coded next
// to it (the two before it in its row, three in the row nearer the robot and one in each of the
// two rows before that, on the ray from the robot through the cell) and, when the view is coded
// against an earlier view of the game, that view's cell at the same place on the board.  Views
// seen from the same place after a block moved, or from one step ahead, differ in few cells, and
// those are where the bytes go.  The probabilities are counted over the whole game and stored
// with it (TCodedViews::model).
//
// The page's script decodes this format (replay/page.html); DecodeView is the same decoder.
#ifndef TAVRIK_REPLAY_VIEWCODE_H
#define TAVRIK_REPLAY_VIEWCODE_H

#include <cstdint>
#include <string>
#include <vector>

#include "game/tavrik.h"

namespace replay {

// The cells of the cone of range vis: vis * (vis + 2).
int ConeCells(int vis);

// The cone mask of a view.  REQUIRES: every tile lies within the cone of range vis.
std::vector<uint8_t> ConeMask(const std::vector<TVisibleTile>& view, int vis);

// The number of contexts, and so the length of TCodedViews::model.
constexpr int ViewContexts = 512;

// How far a chain of views coded against earlier ones may reach: decoding a view decodes at
// most this many views before it.
constexpr int MaxViewChain = 8;

// A view to code.
struct TViewToCode {
  const std::vector<TVisibleTile>* tiles;  // the view, as the game lists it; not owned
  int ref = -1;   // the earlier view it is coded against (an index of the list), -1 for none
  int ahead = 0;  // 0: seen from the same place as ref; 1: from one step ahead of it, facing the
                  // same way, so that cell (d, l) is ref's cell (d + 1, l)
};

struct TCodedViews {
  int vis = 0;
  std::vector<uint16_t> model;  // per context: the chance that a cell is unseen, in 1/32768
  std::vector<int> ref, ahead;  // per view, as coded
  std::vector<int> rows;        // per view, the rows coded, up to the last with a seen cell
  std::vector<uint32_t> begin;  // view i's code is bytes[begin[i], begin[i + 1]); one more entry
  std::string bytes;            // the codes of all views, one after another
};

// REQUIRES: 1 <= vis <= MaxVis; for every view, -1 <= ref < its index, ahead is 0 or 1, and the
// chain of refs from it holds at most MaxViewChain views.
TCodedViews CodeViews(const std::vector<TViewToCode>& views, int vis);

// The cone mask of view i.  REQUIRES: 0 <= i < coded.ref.size().
std::vector<uint8_t> DecodeView(const TCodedViews& coded, int i);

}  // namespace replay

#endif  // TAVRIK_REPLAY_VIEWCODE_H
