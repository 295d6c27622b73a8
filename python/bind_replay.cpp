// The replay viewer's game record of a game log, as plain Python values.
#include "python/binding.h"
#include "replay/record.h"
#include "replay/regret.h"

namespace pybinding {

namespace {

py::object CostOrNone(int cost) { return cost < 0 ? py::none() : py::object(py::int_(cost)); }

py::dict CounterDict(const TGameStats& s) {
  py::dict d;
  for (const TCounter& c : Counters) d[c.name] = s.*c.field;
  d["TotalMoves"] = s.TotalMoves();
  d["TotalCost"] = s.TotalCost();
  return d;
}

// The replay viewer's game record of a log, as plain Python values; the package wraps it.
py::dict ReplayLog(const py::object& path, int maxMoves) {
  CheckMaxMoves(maxMoves);
  replay::TLogBounds bounds;
  bounds.maxMoves = maxMoves;
  const replay::TGameRecord r = replay::ReplayFile(PathBytes(path), nullptr, bounds);
  py::list views;
  for (const auto& v : r.views) views.append(TileList(v));
  // The full-knowledge cost of every state and the regret, as in the JSON record.
  const std::vector<int> full = replay::FullKnowledgeCosts(r);
  py::list steps;
  for (const replay::TReplayStep& st : r.steps) {
    const int n = int(steps.size()) + 1;
    const std::optional<int> regret = replay::RegretAt(r, full, n);
    py::list changed;
    for (const replay::TChangedTile& c : st.changed)
      changed.append(py::make_tuple(c.x, c.y, int(c.tile)));
    py::dict d;
    d["move"] = int(st.move);
    d["line"] = st.line;
    d["legal"] = st.legal;
    d["error"] = Text(st.error);
    d["x"] = st.x;
    d["y"] = st.y;
    d["dir"] = st.dir;
    d["burden"] = st.burden;
    d["view"] = st.view;
    d["changed"] = changed;
    d["counters"] = CounterDict(st.stats);
    d["full_cost"] = CostOrNone(full[size_t(n)]);
    d["regret"] = regret ? py::object(py::int_(*regret)) : py::none();
    steps.append(d);
  }
  py::list stats;
  for (const replay::TLogStat& st : r.stats)
    stats.append(py::make_tuple(Text(st.name), Text(st.value), st.line));
  py::dict d;
  d["file_name"] = Text(r.fileName);
  d["player_name"] = Text(r.playerName);
  d["board"] = TPyBoard{r.board, r.fileName};
  d["views"] = views;
  d["start_view"] = r.startView;
  d["start_full_cost"] = CostOrNone(full[0]);
  d["steps"] = steps;
  d["outcome"] = replay::OutcomeName(r.outcome);
  d["message"] = Text(r.message);
  d["verdict_line"] = r.verdictLine;
  d["stats"] = stats;
  return d;
}

}  // namespace

void BindReplay(py::module_& m) {
  m.def("_replay", &ReplayLog, py::arg("path"), py::arg("max_moves") = LocalMoveLimit);
}

}  // namespace pybinding
