// The views' code: a cone mask per view, coded cell by cell with a binary range coder (the
// carry-propagating kind, with 32-bit range and 15-bit probabilities) under a fixed model of
// 512 contexts counted over the whole game.
//
// Why it is small: a robot's view is made of runs that continue from row to row along rays from
// the robot (the shadows of walls widen away from it), so a cell is nearly always what the cells
// on its ray before it and its neighbour in the row say; a cell where that breaks costs a few
// bits, a cell where it holds a tiny fraction of one.  A view coded against a near-identical
// earlier one pays only where the two differ.
#include "replay/viewcode.h"

#include <algorithm>

namespace replay {

namespace {

constexpr unsigned ProbBits = 15;
constexpr uint32_t ProbOne = 1u << ProbBits;
constexpr uint32_t RangeTop = 1u << 24;
constexpr size_t ModelViews = 4096;  // about how many views the model is counted over

int ConeIndex(int d, int l) { return d * d - 1 + d + l; }

int FloorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// The offset in row d - k of the cell on the ray from the robot through (d, l), halves rounded
// up.  REQUIRES: 0 <= k < d.
int Projected(int d, int l, int k) { return FloorDiv(2 * l * (d - k) + d, 2 * d); }

// Where a cell's context comes from.  Masks are extended by two cells that stand for what lies
// outside the cone: index cells is always 0 (unseen: beside the cone), cells + 1 always 1 (seen:
// the rows before the first one, where the robot stands).  The earlier view's mask is extended by
// one more, cells + 2, which holds 3 (beyond its cone); without an earlier view, the cells are
// read from a mask of 2s.
class TContexts {
 public:
  explicit TContexts(int vis)
      : cells(ConeCells(vis)),
        from(size_t(cells) * 7),
        refAt{std::vector<int32_t>(cells), std::vector<int32_t>(cells)},
        noRef(size_t(cells) + 3, 2) {
    const int unseen = cells, seen = cells + 1;
    const auto at = [&](int d, int l) {
      return d < 1 ? seen : (l < -d || l > d) ? unseen : ConeIndex(d, l);
    };
    for (int d = 1; d <= vis; ++d)
      for (int l = -d; l <= d; ++l) {
        const int k = ConeIndex(d, l);
        int32_t* f = &from[size_t(k) * 7];
        const int p = Projected(d, l, 1);
        f[0] = at(d - 1, p - 1);
        f[1] = at(d - 1, p);
        f[2] = at(d - 1, p + 1);
        f[3] = at(d, l - 1);
        f[4] = at(d, l - 2);
        f[5] = d > 2 ? at(d - 2, Projected(d, l, 2)) : seen;
        f[6] = d > 3 ? at(d - 3, Projected(d, l, 3)) : seen;
        refAt[0][k] = k;
        refAt[1][k] = d < vis ? ConeIndex(d + 1, l) : cells + 2;
      }
  }

  int Cells() const { return cells; }

  // The earlier view's mask to read, extended as above: "ref", or 2s when it is null.
  const uint8_t* Ref(const uint8_t* ref) const { return ref ? ref : noRef.data(); }

  // The context of cell k of "mask", whose cells before k are known, coded against "ref" (as
  // Ref gives it) from the same place (refAhead 0) or a step behind (1).  Masks are extended.
  int Of(const uint8_t* mask, const uint8_t* ref, int refAhead, int k) const {
    const int32_t* f = &from[size_t(k) * 7];
    return mask[f[0]] | mask[f[1]] << 1 | mask[f[2]] << 2 | mask[f[3]] << 3 | mask[f[4]] << 4 |
           mask[f[5]] << 5 | mask[f[6]] << 6 | ref[refAt[refAhead][k]] << 7;
  }

 private:
  int cells;
  std::vector<int32_t> from;      // per cell, the seven cells of its context
  std::vector<int32_t> refAt[2];  // per cell, the earlier view's cell: from the same place, from
                                  // a step behind
  std::vector<uint8_t> noRef;     // 2s
};

// Writes the extended mask of "view" into "mask" (its buffer reused).
void FillMask(const std::vector<TVisibleTile>& view, int vis, std::vector<uint8_t>& mask) {
  const int cells = ConeCells(vis);
  mask.assign(size_t(cells) + 3, 0);
  mask[cells + 1] = 1;
  mask[cells + 2] = 3;
  for (const TVisibleTile& vt : view) {
    REQUIRE(1 <= vt.y && vt.y <= vis);
    mask[ConeIndex(vt.y, vt.x)] = 1;
  }
}

// The range coder's state while it codes one view, appended to "out".  Bytes 0xFF are held
// back until a carry can no longer reach them.
struct TRangeEncoder {
  uint64_t low = 0;  // the interval's bottom, with a carry in bit 32
  uint32_t range = 0xFFFFFFFFu;
  uint8_t cache = 0;     // the last byte not yet written
  uint64_t pending = 1;  // cache and the 0xFF bytes after it, not yet written
};

// Moves the top byte of low out.
void ShiftLow(TRangeEncoder& e, std::string& out) {
  if (uint32_t(e.low) < 0xFF000000u || (e.low >> 32) != 0) {
    const uint8_t carry = uint8_t(e.low >> 32);
    uint8_t held = e.cache;
    do {
      out += char(uint8_t(held + carry));
      held = 0xFF;
    } while (--e.pending != 0);
    e.cache = uint8_t(e.low >> 24);
  }
  ++e.pending;
  e.low = (e.low & 0x00FFFFFFu) << 8;
}

// Appends the code of the first "cells" cells of "mask" (extended) to out.  The coder's state is
// a local copy, written back only to put a byte out, so that it stays in registers over the cells.
void EncodeMask(const TContexts& contexts, const std::vector<uint16_t>& model, const uint8_t* mask,
                int cells, const uint8_t* ref, int ahead, std::string& out) {
  const size_t start = out.size();
  TRangeEncoder state;
  uint64_t low = state.low;
  uint32_t range = state.range;
  for (int k = 0; k < cells; ++k) {
    const uint32_t bound = (range >> ProbBits) * model[contexts.Of(mask, ref, ahead, k)];
    if (mask[k] == 0) {
      range = bound;
    } else {
      low += bound;
      range -= bound;
    }
    while (range < RangeTop) {
      range <<= 8;
      state.low = low;
      ShiftLow(state, out);
      low = state.low;
    }
  }
  // Any number in [low, low + range) decodes alike: the one with the most zero bits at its end
  // is written, and the zero bytes at the end are left out (the decoder reads zeros past the
  // end).  The first byte is always 0 and is left out too.
  for (int bits = 32; bits > 0; --bits) {
    const uint64_t m = (uint64_t(1) << bits) - 1, v = (low + m) & ~m;
    if (v < low + range) {
      low = v;
      break;
    }
  }
  state.low = low;
  for (int i = 0; i < 5; ++i) ShiftLow(state, out);
  REQUIRE(out.size() > start && out[start] == 0);
  out.erase(start, 1);
  while (out.size() > start && out.back() == 0) out.pop_back();
}

class TRangeDecoder {
 public:
  TRangeDecoder(const char* p, const char* end) : p(p), end(end) {
    for (int i = 0; i < 4; ++i) code = code << 8 | Next();
  }

  unsigned Bit(uint32_t p0) {
    const uint32_t bound = (range >> ProbBits) * p0;
    unsigned bit;
    if (code < bound) {
      range = bound;
      bit = 0;
    } else {
      code -= bound;
      range -= bound;
      bit = 1;
    }
    while (range < RangeTop) {
      range <<= 8;
      code = code << 8 | Next();
    }
    return bit;
  }

 private:
  uint32_t Next() { return p < end ? uint8_t(*p++) : 0; }

  const char* p;
  const char* end;
  uint32_t range = 0xFFFFFFFFu;
  uint32_t code = 0;
};

// The chance that a cell is unseen in each context, from the counts: never 0 or 1, so that any
// cell can be coded.
std::vector<uint16_t> Model(const std::vector<uint64_t>& all, const std::vector<uint64_t>& seen) {
  std::vector<uint16_t> model(ViewContexts);
  for (int c = 0; c < ViewContexts; ++c) {
    const uint64_t p = (2 * (all[c] - seen[c]) + 1) * ProbOne / (2 * all[c] + 2);
    model[c] = uint16_t(p < 1 ? 1 : p > ProbOne - 1 ? ProbOne - 1 : p);
  }
  return model;
}

// The extended mask of view i, its references decoded first.
std::vector<uint8_t> DecodeExtended(const TCodedViews& coded, const TContexts& contexts, int i) {
  const int cells = contexts.Cells();
  std::vector<uint8_t> ref;
  if (coded.ref[i] >= 0) ref = DecodeExtended(coded, contexts, coded.ref[i]);
  std::vector<uint8_t> mask(size_t(cells) + 3, 0);
  mask[cells + 1] = 1;
  mask[cells + 2] = 3;
  TRangeDecoder decoder(coded.bytes.data() + coded.begin[i],
                        coded.bytes.data() + coded.begin[i + 1]);
  const uint8_t* r = contexts.Ref(ref.empty() ? nullptr : ref.data());
  for (int k = 0; k < ConeCells(coded.rows[i]); ++k)
    mask[k] = uint8_t(decoder.Bit(coded.model[contexts.Of(mask.data(), r, coded.ahead[i], k)]));
  return mask;
}

// The rows up to the last one with a seen cell: those that the code holds.
int SeenRows(const std::vector<uint8_t>& mask, int vis) {
  int rows = vis;
  while (rows > 0 && std::find(mask.begin() + ConeCells(rows - 1), mask.begin() + ConeCells(rows),
                               1) == mask.begin() + ConeCells(rows))
    --rows;
  return rows;
}

int ChainLength(const std::vector<TViewToCode>& views, int i) {
  int n = 0;
  for (; i >= 0; i = views[i].ref) ++n;
  return n;
}

}  // namespace

int ConeCells(int vis) { return vis * (vis + 2); }

std::vector<uint8_t> ConeMask(const std::vector<TVisibleTile>& view, int vis) {
  std::vector<uint8_t> mask;
  FillMask(view, vis, mask);
  mask.resize(ConeCells(vis));
  return mask;
}

TCodedViews CodeViews(const std::vector<TViewToCode>& views, int vis) {
  REQUIRE(1 <= vis && vis <= MaxVis);
  const TContexts contexts(vis);
  const int cells = contexts.Cells();
  TCodedViews coded;
  coded.vis = vis;
  for (size_t i = 0; i < views.size(); ++i) {
    REQUIRE(-1 <= views[i].ref && views[i].ref < int(i));
    REQUIRE(views[i].ahead == 0 || views[i].ahead == 1);
    REQUIRE(ChainLength(views, int(i)) <= MaxViewChain + 1);
    coded.ref.push_back(views[i].ref);
    coded.ahead.push_back(views[i].ahead);
  }
  // Masks are made again from the tiles when needed: all of them at once would take a byte per
  // cone cell and view, hundreds of megabytes for a long game seen far.
  const auto masks = [&](size_t i, std::vector<uint8_t>& mask, std::vector<uint8_t>& ref) {
    FillMask(*views[i].tiles, vis, mask);
    if (views[i].ref >= 0) FillMask(*views[views[i].ref].tiles, vis, ref);
  };
  std::vector<uint8_t> mask, ref;
  // Step 1. The model: how often a cell is seen in each context, counted over views spread
  // across the game; a few thousand tell the chances as well as all of them would.
  std::vector<uint64_t> all(ViewContexts), seen(ViewContexts);
  const size_t every = views.size() / ModelViews + 1;
  for (size_t i = 0; i < views.size(); i += every) {
    masks(i, mask, ref);
    const uint8_t* r = contexts.Ref(views[i].ref >= 0 ? ref.data() : nullptr);
    for (int k = 0; k < cells; ++k) {
      const int c = contexts.Of(mask.data(), r, views[i].ahead, k);
      ++all[c];
      seen[c] += mask[k];
    }
  }
  coded.model = Model(all, seen);
  // Step 2. Each view's code.
  for (size_t i = 0; i < views.size(); ++i) {
    masks(i, mask, ref);
    const uint8_t* r = contexts.Ref(views[i].ref >= 0 ? ref.data() : nullptr);
    coded.begin.push_back(uint32_t(coded.bytes.size()));
    coded.rows.push_back(SeenRows(mask, vis));
    EncodeMask(contexts, coded.model, mask.data(), ConeCells(coded.rows.back()), r, views[i].ahead,
               coded.bytes);
  }
  coded.begin.push_back(uint32_t(coded.bytes.size()));
  return coded;
}

std::vector<uint8_t> DecodeView(const TCodedViews& coded, int i) {
  REQUIRE(0 <= i && i < int(coded.ref.size()));
  const TContexts contexts(coded.vis);
  std::vector<uint8_t> mask = DecodeExtended(coded, contexts, i);
  mask.resize(contexts.Cells());
  return mask;
}

}  // namespace replay
