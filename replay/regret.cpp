// The cost field of the start's board follows the game: only a pick-up or a drop changes a tile,
// and the field redoes its search only for the states such a change reaches, unless the board is
// one of the last few it stood on, whose fields are kept.
#include "replay/regret.h"

#include "gen/cost.h"

namespace replay {

TFullCosts::TFullCosts(const TGameRecord& r) : board(r.board) {
  kept.push_back(TKept{std::make_unique<TCostField>(r.board), 0});
}

TFullCosts::~TFullCosts() = default;

void TFullCosts::Change(const std::vector<TChangedTile>& changed) {
  for (const TChangedTile& c : changed) board.Set(c.x, c.y, c.tile);
  kept[current].used = ++clock;
  for (size_t k = 0; k < kept.size(); ++k)
    if (kept[k].field->Board() == board) {
      current = k;
      return;
    }
  // The costs of a board not seen lately: those of the current one, worked on where the tiles
  // changed, in a place of their own (the one used longest ago, when all are taken).
  size_t into = kept.size();
  if (kept.size() < FieldsKept) {
    kept.push_back(TKept{std::make_unique<TCostField>(*kept[current].field), 0});
  } else {
    into = 0;
    for (size_t k = 1; k < kept.size(); ++k)
      if (kept[k].used < kept[into].used) into = k;
    *kept[into].field = *kept[current].field;
  }
  current = into;
  for (const TChangedTile& c : changed) kept[current].field->Set(c.x, c.y, c.tile);
}

const std::vector<int>& TFullCosts::Follow(const TGameRecord& r) {
  for (int n = int(full.size()); n < r.StateCount(); ++n) {
    if (n > 0 && !r.steps[size_t(n - 1)].changed.empty()) Change(r.steps[size_t(n - 1)].changed);
    const TCostField& field = *kept[current].field;
    const int x = r.X(n), y = r.Y(n);
    if (n > 0 && field.Board().Get(x, y) == tileExit)
      full.push_back(0);
    else
      full.push_back(field.Cost(x, y, r.Dir(n), r.Burden(n)).value_or(-1));
  }
  return full;
}

std::vector<int> FullKnowledgeCosts(const TGameRecord& r) { return TFullCosts(r).Follow(r); }

std::optional<int> RegretAt(const TGameRecord& r, const std::vector<int>& full, int n) {
  REQUIRE(0 <= n && n < r.StateCount() && full.size() == size_t(r.StateCount()));
  if (full[size_t(n)] < 0 || full[0] < 0) return std::nullopt;
  return r.Stats(n).TotalCost() + full[size_t(n)] - full[0];
}

}  // namespace replay
