// The views' code: every view decodes to exactly the cells it had, whatever it is coded against,
// and a view coded against one alike takes few bytes.
#include "replay/viewcode.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "replay/record.h"
#include "tests/replay/walker.h"

namespace {

using namespace testing_replay;
using replay::TCodedViews;
using replay::TViewToCode;

// Codes "views" with each coded against an earlier one chosen by "refOf" (index -> ref, ahead),
// and expects every view back.  Returns the code.
template <typename TRefOf>
TCodedViews ExpectRoundTrip(const std::vector<std::vector<TVisibleTile>>& views, int vis,
                            TRefOf refOf, const std::string& what) {
  std::vector<TViewToCode> toCode;
  std::vector<int> chain;
  for (size_t i = 0; i < views.size(); ++i) {
    TViewToCode v{&views[i]};
    refOf(int(i), v.ref, v.ahead);
    if (v.ref >= 0 && chain[v.ref] == replay::MaxViewChain) v.ref = -1;
    chain.push_back(v.ref < 0 ? 0 : chain[v.ref] + 1);
    toCode.push_back(v);
  }
  const TCodedViews coded = replay::CodeViews(toCode, vis);
  EXPECT_EQ(coded.begin.size(), views.size() + 1) << what;
  for (size_t i = 0; i < views.size(); ++i)
    EXPECT_EQ(replay::DecodeView(coded, int(i)), replay::ConeMask(views[i], vis))
        << what << ": view " << i;
  return coded;
}

struct TGameCase {
  const char* name;
  int w, h, vis;
  unsigned walls, blocks;
  long moves;
};

// Walled and open labyrinths, short and far sight, exits seen through (cells beyond the board).
const TGameCase GameCases[] = {
    {"walled", 30, 20, 6, 20, 5, 3000},
    {"open floor seen far", 40, 40, 40, 1, 1, 1500},
    {"small board, sight past its end", 12, 8, 100, 0, 0, 400},
    {"sight of one", 10, 10, 1, 10, 5, 500},
};

TEST(ViewCode, EveryViewOfAGameDecodesAsTheGameSawIt) {
  for (const TGameCase& g : GameCases) {
    const TBoard board = RandomLabyrinth(g.w, g.h, g.vis, 5, g.walls, g.blocks);
    const replay::TGameRecord r =
        replay::Replay(replay::ParseGameLog(WalkerLog(board, 6, g.moves), "walker.txt"));
    ASSERT_GE(r.views.size(), 8u) << g.name;
    // Any earlier view will do as a reference, from the same place or a step behind.
    const TCodedViews coded = ExpectRoundTrip(
        r.views, g.vis,
        [](int i, int& ref, int& ahead) {
          ref = i % 4 == 0 ? -1 : i - 1 - i % 3;
          ahead = i % 2;
        },
        g.name);
    // On a cone of many cells, far less than a bit a cell: the model predicts a game's views.
    if (g.vis > 1) {
      EXPECT_LT(coded.bytes.size() * 16, r.views.size() * size_t(replay::ConeCells(g.vis)))
          << g.name;
    }
  }
}

std::vector<TVisibleTile> Tiles(int vis, const std::function<bool(int d, int l)>& seen) {
  std::vector<TVisibleTile> tiles;
  for (int d = 1; d <= vis; ++d)
    for (int l = -d; l <= d; ++l)
      if (seen(d, l)) tiles.emplace_back(l, d, '.');
  return tiles;
}

// Masks that no game makes: the code carries any mask exactly, the unpredictable ones too (a
// random half of the cells, where the coder's carries run through long rows of 0xFF bytes).
TEST(ViewCode, AnyMaskDecodesExactly) {
  for (const int vis : {1, 2, 7, MaxVis}) {
    TRandom random{uint64_t(vis)};
    std::vector<std::vector<TVisibleTile>> views = {
        {},
        Tiles(vis, [](int, int) { return true; }),
        Tiles(vis, [&](int d, int l) { return d == vis && l == d; }),
        Tiles(vis, [](int d, int l) { return (d + l) % 2 == 0; }),
    };
    for (int k = 0; k < 12; ++k)
      views.push_back(Tiles(vis, [&](int, int) { return random.Below(2) == 0; }));
    for (int k = 0; k < 4; ++k)
      views.push_back(Tiles(vis, [&](int, int) { return random.Below(50) != 0; }));
    const std::string what = "vis " + std::to_string(vis);
    ExpectRoundTrip(
        views, vis, [](int, int& ref, int&) { ref = -1; }, what + ", alone");
    ExpectRoundTrip(
        views, vis,
        [](int i, int& ref, int& ahead) {
          ref = i - 1;
          ahead = i % 2;
        },
        what + ", against the one before");
  }
}

// A view that differs from an earlier one in one cell (a block moved), or that is the earlier
// one seen from a step ahead, costs a small part of its bytes alone when coded against it.
TEST(ViewCode, AViewCodedAgainstOneAlikeTakesFewBytes) {
  const int vis = 40;
  const TBoard board = RandomLabyrinth(60, 60, vis, 9, 2, 1);
  const replay::TGameRecord r =
      replay::Replay(replay::ParseGameLog(WalkerLog(board, 3, 300), "walker.txt"));
  int richest = 0;
  for (size_t i = 0; i < r.views.size(); ++i)
    if (r.views[i].size() > r.views[richest].size()) richest = int(i);
  const std::vector<TVisibleTile>& a = r.views[richest];
  ASSERT_GT(a.size(), 200u);
  std::vector<std::vector<TVisibleTile>> views = r.views;
  const int n = int(views.size());
  views.emplace_back(a.begin(), a.end() - 1);
  views.emplace_back();
  for (const TVisibleTile& vt : a)
    if (vt.y > 1 && std::abs(vt.x) < vt.y) views.back().emplace_back(vt.x, vt.y - 1, vt.c);
  const TCodedViews against = ExpectRoundTrip(
      views, vis,
      [&](int i, int& ref, int& ahead) {
        ref = i < n ? -1 : richest;
        ahead = i == n + 1;
      },
      "against the richest view");
  const TCodedViews alone = ExpectRoundTrip(
      views, vis, [](int, int& ref, int&) { ref = -1; }, "alone");
  const auto size = [](const TCodedViews& c, int i) { return c.begin[i + 1] - c.begin[i]; };
  for (const int i : {n, n + 1}) {
    EXPECT_LT(size(against, i) * 5, size(alone, i)) << i - n;
  }
}

TEST(ViewCode, ReferencesMustBeEarlierAndChainsShort) {
  const std::vector<TVisibleTile> view = {TVisibleTile(0, 1, '.')};
  EXPECT_THROW(replay::CodeViews({TViewToCode{&view, 0}}, 3), TContractError);
  std::vector<TViewToCode> chain = {TViewToCode{&view}};
  for (int i = 1; i <= replay::MaxViewChain; ++i) chain.push_back(TViewToCode{&view, i - 1});
  EXPECT_NO_THROW(replay::CodeViews(chain, 3));
  chain.push_back(TViewToCode{&view, replay::MaxViewChain});
  EXPECT_THROW(replay::CodeViews(chain, 3), TContractError);
}

}  // namespace
