// The cost field of the start's board follows the game: only a pick-up or a drop changes a tile,
// and the field redoes its search only for the states such a change reaches.
#include "replay/regret.h"

#include "gen/cost.h"

namespace replay {

TFullCosts::TFullCosts(const TGameRecord& r) : field(std::make_unique<TCostField>(r.board)) {}

TFullCosts::~TFullCosts() = default;

const std::vector<int>& TFullCosts::Follow(const TGameRecord& r) {
  for (int n = int(full.size()); n < r.StateCount(); ++n) {
    if (n > 0)
      for (const TChangedTile& c : r.steps[size_t(n - 1)].changed) field->Set(c.x, c.y, c.tile);
    const int x = r.X(n), y = r.Y(n);
    if (n > 0 && field->Board().Get(x, y) == tileExit)
      full.push_back(0);
    else
      full.push_back(field->Cost(x, y, r.Dir(n), r.Burden(n)).value_or(-1));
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
