// The page of one game: the template with the record packed into it.  The packing keeps a
// 100,000-move game of a 100 x 100 board to a few megabytes: a move is two 32-bit words, a view
// is stored once however often it is seen, as run lengths over the cone.
#include "replay/page.h"

#include <cstring>
#include <map>

#include "replay/json.h"
#include "replay/page_template.h"
#include "replay/text.h"

namespace replay {

namespace {

std::string Base64(const std::string& bytes) {
  static const char* const digits =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (size_t i = 0; i < bytes.size(); i += 3) {
    const unsigned b0 = (unsigned char)bytes[i];
    const unsigned b1 = i + 1 < bytes.size() ? (unsigned char)bytes[i + 1] : 0;
    const unsigned b2 = i + 2 < bytes.size() ? (unsigned char)bytes[i + 2] : 0;
    const unsigned v = (b0 << 16) | (b1 << 8) | b2;
    out += digits[(v >> 18) & 63];
    out += digits[(v >> 12) & 63];
    out += i + 1 < bytes.size() ? digits[(v >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? digits[v & 63] : '=';
  }
  return out;
}

void PutVarint(std::string& out, unsigned v) {
  while (v >= 128) {
    out += char((v & 127) | 128);
    v >>= 7;
  }
  out += char(v);
}

void PutWord(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out += char((v >> (8 * i)) & 255);
}

// The index of the one counter that a legal move raised, 15 for none.
unsigned RaisedCounter(const TGameStats& before, const TGameStats& after) {
  int a[9], b[9];
  CounterValues(before, a);
  CounterValues(after, b);
  unsigned raised = 15;
  for (unsigned i = 0; i < 9; ++i)
    if (a[i] != b[i]) {
      REQUIRE(raised == 15 && b[i] == a[i] + 1);
      raised = i;
    }
  return raised;
}

// The cone cells that a view sees, as run lengths (hidden, seen, hidden, ...) over the cone
// cells in the order d = 1 .. vis, l = -d .. d.
std::string ViewRuns(const std::vector<TVisibleTile>& view, int vis) {
  std::vector<char> seen(size_t(vis) * (vis + 2), 0);
  for (const TVisibleTile& vt : view) seen[size_t(vt.y) * vt.y - 1 + vt.x + vt.y] = 1;
  std::vector<unsigned> runs;
  char state = 0;
  unsigned len = 0;
  for (const char s : seen) {
    if (s != state) {
      runs.push_back(len);
      state = s;
      len = 0;
    }
    ++len;
  }
  if (state == 1) runs.push_back(len);  // a trailing hidden run needs no entry
  std::string out;
  PutVarint(out, unsigned(runs.size()));
  for (const unsigned r : runs) PutVarint(out, r);
  return out;
}

// The views packed for the page, those that see the same cells sharing one entry.
struct TPackedViews {
  std::string bytes;
  int count = 0;
  std::vector<int> ofView;  // the packed entry of each of the record's views
};

TPackedViews PackViews(const TGameRecord& r) {
  TPackedViews p;
  std::map<std::string, int> index;
  for (const std::vector<TVisibleTile>& view : r.views) {
    const std::string runs = ViewRuns(view, r.board.vis);
    const auto [it, fresh] = index.emplace(runs, p.count);
    if (fresh) {
      p.bytes += runs;
      ++p.count;
    }
    p.ofView.push_back(it->second);
  }
  return p;
}

std::string PackSteps(const TGameRecord& r, const TPackedViews& views) {
  std::string out;
  out.reserve(r.steps.size() * 8);
  TGameStats before;
  int costBefore = 0;
  for (const TReplayStep& s : r.steps) {
    const unsigned raised = s.legal ? RaisedCounter(before, s.stats) : 15;
    const int costDelta = s.cost - costBefore;
    REQUIRE(0 <= costDelta && costDelta <= 2);
    PutWord(out, uint32_t(s.x) | uint32_t(s.y) << 7 | uint32_t(s.dir) << 14 |
                     uint32_t(s.burden) << 16 | uint32_t(s.move) << 17 |
                     uint32_t(s.legal) << 20 | raised << 21 | uint32_t(costDelta) << 25);
    PutWord(out, uint32_t(views.ofView[s.view]));
    before = s.stats;
    costBefore = s.cost;
  }
  return out;
}

std::string PackSeen(const TGameRecord& r) {
  std::string out;
  for (const int n : FirstSeen(r)) PutVarint(out, unsigned(n + 1));
  return out;
}

std::string ChangesJson(const TGameRecord& r) {
  std::string out = "[";
  for (size_t i = 0; i < r.steps.size(); ++i)
    for (const TChangedTile& c : r.steps[i].changed) {
      if (out.size() > 1) out += ",";
      out += "[" + std::to_string(i + 1) + "," + std::to_string(c.x) + "," +
             std::to_string(c.y) + ",\"" + TileChar(c.tile, false) + "\"]";
    }
  return out + "]";
}

std::string StatsJson(const TGameRecord& r) {
  std::string out = "{";
  for (size_t i = 0; i < r.stats.size(); ++i)
    out += (i ? "," : "") + JsonString(r.stats[i].name) + ":" + r.stats[i].value;
  return out + "}";
}

std::string PageData(const TGameRecord& r) {
  const TPackedViews views = PackViews(r);
  std::string error;
  for (const TReplayStep& s : r.steps)
    if (!s.legal) error = s.error;
  const int w = r.board.W(), h = r.board.H();
  std::string d = "{\"format\":\"tavrik-replay-page 1\"";
  d += ",\"log\":" + JsonString(r.fileName) + ",\"player\":" + JsonString(r.playerName);
  d += ",\"w\":" + std::to_string(w) + ",\"h\":" + std::to_string(h) +
       ",\"vis\":" + std::to_string(r.board.vis) + ",\"rows\":[";
  for (int y = 0; y < h; ++y) d += (y ? ",\"" : "\"") + BoardRow(r.board, y) + "\"";
  d += "],\"start\":[" + std::to_string(r.board.xStart) + "," + std::to_string(r.board.yStart) +
       "," + std::to_string(r.board.dirStart) + "]";
  d += ",\"moveNames\":[";
  for (int m = moveForward; m <= moveDrop; ++m)
    d += (m ? ",\"" : "\"") + std::string(LogMoveName(TMove_(m))) + "\"";
  d += "],\"counterNames\":[";
  for (int i = 0; i < 9; ++i) d += (i ? ",\"" : "\"") + std::string(CounterNames[i]) + "\"";
  d += "],\"n\":" + std::to_string(r.steps.size());
  d += ",\"firstMoveLine\":" + std::to_string(r.steps.empty() ? 0 : r.steps[0].line);
  d += ",\"steps\":\"" + Base64(PackSteps(r, views)) + "\"";
  d += ",\"viewCount\":" + std::to_string(views.count) + ",\"views\":\"" + Base64(views.bytes) +
       "\",\"startView\":" + std::to_string(views.ofView[r.startView]);
  d += ",\"seen\":\"" + Base64(PackSeen(r)) + "\"";
  d += ",\"changes\":" + ChangesJson(r);
  d += ",\"error\":" + JsonString(error);
  d += ",\"verdict\":{\"result\":\"" + std::string(OutcomeName(r.outcome)) +
       "\",\"message\":" + JsonString(r.message) + ",\"line\":" + std::to_string(r.verdictLine) +
       "}";
  d += ",\"stats\":" + StatsJson(r);
  return d + "}";
}

void ReplaceOnce(std::string& s, const char* marker, const std::string& by) {
  const size_t at = s.find(marker);
  REQUIRE(at != std::string::npos);
  s.replace(at, std::strlen(marker), by);
}

}  // namespace

std::string ReplayPage(const TGameRecord& record) {
  std::string page = PageTemplate;
  // The data first: the title may not hold the data's marker.
  ReplaceOnce(page, "%%TAVRIK_DATA%%", PageData(record));
  ReplaceOnce(page, "%%TAVRIK_TITLE%%",
              "Replay: " + MarkupText(record.playerName) + " &#8212; " +
                  MarkupText(record.fileName));
  return page;
}

}  // namespace replay
