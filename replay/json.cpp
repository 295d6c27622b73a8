#include "replay/json.h"

#include "replay/regret.h"
#include "replay/text.h"

namespace replay {

const char* TileName(TTile_ tile) {
  switch (tile) {
    case tileClear: return "clear";
    case tileExit: return "exit";
    case tileBlock: return "block";
    case tileBlockExit: return "blockOnExit";
    case tileWall: return "wall";
  }
  // Reached only by a value that is none of the five tiles.
  return "clear";
}

// One character per tile, so a row is W() long. TileChar returns no quote or backslash, which lets
// AppendBoard put the row between quotes without escaping.
std::string BoardRow(const TBoard& board, int y) {
  std::string row;
  for (int x = 0; x < board.W(); ++x) row += TileChar(board.Get(x, y), board.IsBorder(x, y));
  return row;
}

namespace {

std::string Int(long long v) { return std::to_string(v); }

std::string Str(const char* s) { return JsonString(s); }

std::string IntOrNull(std::optional<int> v) { return v ? Int(*v) : "null"; }

// A full-knowledge cost, -1 for none.
std::string CostOrNull(int cost) { return cost < 0 ? "null" : Int(cost); }

void AppendBoard(std::string& out, const TBoard& b) {
  out += "  \"board\": {\"w\": " + Int(b.W()) + ", \"h\": " + Int(b.H()) +
         ", \"vis\": " + Int(b.Vis()) + ", \"rows\": [\n";
  for (int y = 0; y < b.H(); ++y)
    out += "    \"" + BoardRow(b, y) + (y + 1 < b.H() ? "\",\n" : "\"\n");
  out += "  ]},\n";
}

void AppendViews(std::string& out, const TGameRecord& r) {
  out += "  \"views\": [\n";
  for (size_t i = 0; i < r.views.size(); ++i) {
    out += "    [";
    for (size_t k = 0; k < r.views[i].size(); ++k) {
      const TVisibleTile& vt = r.views[i][k];
      // The character goes out unescaped, so it must be one that JSON allows inside a string.
      out += (k ? ", [" : "[") + Int(vt.x) + ", " + Int(vt.y) + ", \"" + vt.c + "\"]";
    }
    out += i + 1 < r.views.size() ? "],\n" : "]\n";
  }
  out += "  ],\n";
}

void AppendStep(std::string& out, const TReplayStep& s, int full, std::optional<int> regret) {
  out += "    {\"line\": " + Int(s.line) + ", \"move\": " + Str(LogMoveName(s.move)) +
         ", \"legal\": " + (s.legal ? "true" : "false");
  if (!s.legal) out += ", \"error\": " + JsonString(s.error);
  out += ", \"x\": " + Int(s.x) + ", \"y\": " + Int(s.y) + ", \"dir\": " + Str(DirLetter(s.dir)) +
         ", \"burden\": " + (s.burden ? "true" : "false") + ", \"view\": " + Int(s.view) +
         ", \"changed\": [";
  for (size_t k = 0; k < s.changed.size(); ++k)
    out += std::string(k ? ", " : "") + "{\"x\": " + Int(s.changed[k].x) +
           ", \"y\": " + Int(s.changed[k].y) + ", \"tile\": " + Str(TileName(s.changed[k].tile)) +
           "}";
  out += "], \"counters\": [";
  for (int i = 0; i < CounterCount; ++i) out += (i ? ", " : "") + Int(s.stats.*Counters[i].field);
  out += "], \"cost\": " + Int(s.cost) + ", \"fullCost\": " + CostOrNull(full) +
         ", \"regret\": " + IntOrNull(regret) + "}";
}

void AppendStats(std::string& out, const TGameRecord& r) {
  // Each value is written bare, so it must already be a JSON number. The log reader's IsNumber
  // lets -3.500 pass and refuses 007 and "5.".
  out += "  \"stats\": {";
  for (size_t i = 0; i < r.stats.size(); ++i)
    out += (i ? ", " : "") + JsonString(r.stats[i].name) + ": " + r.stats[i].value;
  out += "}\n";
}

}  // namespace

std::string RecordJson(const TGameRecord& r) {
  const std::vector<int> full = FullKnowledgeCosts(r);
  std::string out = "{\n  \"format\": \"tavrik-replay 1\",\n";
  out += "  \"log\": " + JsonString(r.fileName) + ",\n";
  out += "  \"player\": " + JsonString(r.playerName) + ",\n";
  AppendBoard(out, r.board);
  out += "  \"start\": {\"x\": " + Int(r.board.XStart()) + ", \"y\": " + Int(r.board.YStart()) +
         ", \"dir\": " + Str(DirLetter(r.board.DirStart())) + ", \"view\": " + Int(r.startView) +
         ", \"fullCost\": " + CostOrNull(full[0]) + "},\n";
  out += "  \"counterNames\": [";
  for (int i = 0; i < CounterCount; ++i) out += (i ? ", " : "") + Str(Counters[i].name);
  out += "],\n";
  AppendViews(out, r);
  out += "  \"moves\": [\n";
  for (size_t i = 0; i < r.steps.size(); ++i) {
    AppendStep(out, r.steps[i], full[i + 1], RegretAt(r, full, int(i) + 1));
    out += i + 1 < r.steps.size() ? ",\n" : "\n";
  }
  out += "  ],\n";
  out += "  \"verdict\": {\"result\": " + Str(OutcomeName(r.outcome)) +
         ", \"message\": " + JsonString(r.message) + ", \"line\": " + Int(r.verdictLine) + "},\n";
  AppendStats(out, r);
  return out + "}\n";
}

}  // namespace replay
