// The page of one game: the template with the record packed into it.  The packing keeps a
// 100,000-move game of a 100 x 100 board to a few megabytes however far the robot sees: a move is
// two 32-bit words, a view is stored once however often it is seen, in the views' code
// (replay/viewcode.h), which the page decodes a view at a time as it shows it.
#include "replay/page.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>

#include "platform/console.h"
#include "replay/json.h"
#include "replay/page_template.h"
#include "replay/regret.h"
#include "replay/text.h"
#include "replay/viewcode.h"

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
  static_assert(CounterCount < 15, "a counter's index fits below 15");
  unsigned raised = 15;
  for (unsigned i = 0; i < unsigned(CounterCount); ++i) {
    const int a = before.*Counters[i].field, b = after.*Counters[i].field;
    if (a != b) {
      REQUIRE(raised == 15 && b == a + 1);
      raised = i;
    }
  }
  return raised;
}

// The cone cells that a view sees, as run lengths (hidden, seen, hidden, ...) over the cone
// cells in the order d = 1 .. vis, l = -d .. d: a short key that views seeing alike share.
std::string SeenKey(const std::vector<TVisibleTile>& view, int vis) {
  const std::vector<uint8_t> seen = ConeMask(view, vis);
  std::string out;
  uint8_t state = 0;
  unsigned len = 0;
  for (const uint8_t s : seen) {
    if (s != state) {
      PutVarint(out, len);
      state = s;
      len = 0;
    }
    ++len;
  }
  if (state == 1) PutVarint(out, len);  // a trailing hidden run needs no entry
  return out;
}

// The views packed for the page: those that see the same cells share one entry.
struct TPackedViews {
  TCodedViews coded;
  std::vector<int> ofView;  // the packed entry of each of the record's views
};

// The entry last seen from each place and facing of the robot.
class TLastSeen {
 public:
  explicit TLastSeen(const TBoard& b) : w(b.W()), h(b.H()), last(size_t(w) * h * 4, -1) {}
  // -1 for none, and off the board.
  int Get(int x, int y, int dir) const { return OnBoard(x, y) ? last[Cell(x, y, dir)] : -1; }
  // REQUIRES: (x, y) on the board.
  void Set(int x, int y, int dir, int entry) {
    REQUIRE(OnBoard(x, y));
    last[Cell(x, y, dir)] = entry;
  }

 private:
  bool OnBoard(int x, int y) const { return 0 <= x && x < w && 0 <= y && y < h; }
  size_t Cell(int x, int y, int dir) const { return (size_t(dir) * h + y) * w + x; }

  int w, h;
  std::vector<int> last;  // by dir, then y, then x
};

// A new entry is coded against the view last seen from the same place facing the same way (it
// differs where a block moved), else against the one last seen from a step behind, while the
// chains stay short enough to decode at once.
TPackedViews PackViews(const TGameRecord& r) {
  const int vis = r.board.Vis();
  TPackedViews p;
  p.ofView.assign(r.views.size(), -1);
  std::map<std::string, int> index;  // SeenKey -> entry
  std::vector<TViewToCode> entries;
  std::vector<int> chain;  // per entry: the entries that decoding it decodes first
  TLastSeen lastSeen(r.board);
  for (int n = 0; n < r.StateCount(); ++n) {
    const int view = n == 0 ? r.startView : r.steps[n - 1].view;
    const int x = r.X(n), y = r.Y(n), dir = r.Dir(n);
    if (p.ofView[view] < 0) {
      const auto [it, fresh] = index.emplace(SeenKey(r.views[view], vis), int(entries.size()));
      if (fresh) {
        TViewToCode e{&r.views[view]};
        const int same = lastSeen.Get(x, y, dir);
        const int behind = lastSeen.Get(x - dx[dir], y - dy[dir], dir);
        if (same >= 0 && chain[same] < MaxViewChain) {
          e.ref = same;
        } else if (behind >= 0 && chain[behind] < MaxViewChain) {
          e.ref = behind;
          e.ahead = 1;
        }
        chain.push_back(e.ref < 0 ? 0 : chain[e.ref] + 1);
        entries.push_back(e);
      }
      p.ofView[view] = it->second;
    }
    lastSeen.Set(x, y, dir, p.ofView[view]);
  }
  p.coded = CodeViews(entries, vis);
  return p;
}

// Per entry: the length of its code, its reference (0 for none, else 2 * (entry - ref) - 1
// seen from the same place, 2 * (entry - ref) from a step ahead) and the rows it codes.
std::string PackViewIndex(const TCodedViews& coded) {
  std::string out;
  for (size_t i = 0; i < coded.ref.size(); ++i) {
    PutVarint(out, coded.begin[i + 1] - coded.begin[i]);
    const int ref = coded.ref[i];
    PutVarint(out, ref < 0 ? 0 : unsigned(2 * (int(i) - ref) - 1 + coded.ahead[i]));
    PutVarint(out, unsigned(coded.rows[i]));
  }
  return out;
}

std::string ModelJson(const TCodedViews& coded) {
  std::string out = "[";
  for (size_t c = 0; c < coded.model.size(); ++c)
    out += (c ? "," : "") + std::to_string(coded.model[c]);
  return out + "]";
}

// The first of a move's two words on the page: where the robot is after it, the move, whether
// it was legal, the counter it raised and what it cost, from the state before it.
uint32_t StepWord(const TReplayStep& s, const TGameStats& before, int costBefore) {
  const unsigned raised = s.legal ? RaisedCounter(before, s.stats) : 15;
  const int costDelta = s.cost - costBefore;
  REQUIRE(0 <= costDelta && costDelta <= 2);
  return uint32_t(s.x) | uint32_t(s.y) << 7 | uint32_t(s.dir) << 14 | uint32_t(s.burden) << 16 |
         uint32_t(s.move) << 17 | uint32_t(s.legal) << 20 | raised << 21 |
         uint32_t(costDelta) << 25;
}

std::string PackSteps(const TGameRecord& r, const TPackedViews& views) {
  std::string out;
  out.reserve(r.steps.size() * 8);
  TGameStats before;
  int costBefore = 0;
  for (const TReplayStep& s : r.steps) {
    PutWord(out, StepWord(s, before, costBefore));
    PutWord(out, uint32_t(views.ofView[s.view]));
    before = s.stats;
    costBefore = s.cost;
  }
  return out;
}

// The full-knowledge cost of every state, plus one (0 for none), each as the difference from the
// state before, zigzag-coded: mostly one byte a move.
std::string PackFullCosts(const TGameRecord& r) {
  std::string out;
  int before = 0;
  for (const int full : FullKnowledgeCosts(r)) {
    const int v = full + 1, delta = v - before;
    PutVarint(out, delta >= 0 ? unsigned(delta) * 2 : unsigned(-delta) * 2 - 1);
    before = v;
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
      out += "[" + std::to_string(i + 1) + "," + std::to_string(c.x) + "," + std::to_string(c.y) +
             ",\"" + TileChar(c.tile, false) + "\"]";
    }
  return out + "]";
}

std::string StatsJson(const TGameRecord& r) {
  std::string out = "{";
  for (size_t i = 0; i < r.stats.size(); ++i)
    out += (i ? "," : "") + JsonString(r.stats[i].name) + ":" + r.stats[i].value;
  return out + "}";
}

// The notes, as many as MaxPageNotesBytes hold as they stand in the page (a note of control bytes
// takes six times its length there), and what is left out: from which move, how many notes and
// how many bytes of the robot's.
std::string NotesJson(const std::vector<TNote>& notes) {
  std::string d = ",\"notes\":[";
  const size_t start = d.size();
  size_t shown = 0;
  for (; shown < notes.size(); ++shown) {
    const std::string note = std::string(shown ? "," : "") + "[" +
                             std::to_string(notes[shown].move) + "," +
                             JsonString(notes[shown].text) + "]";
    if (d.size() - start + note.size() > MaxPageNotesBytes) break;
    d += note;
  }
  d += "]";
  if (shown == notes.size()) return d;
  long long leftBytes = 0;
  for (size_t i = shown; i < notes.size(); ++i) leftBytes += (long long)notes[i].text.size() + 1;
  return d + ",\"notesCut\":{\"from\":" + std::to_string(notes[shown].move) +
         ",\"notes\":" + std::to_string(notes.size() - shown) +
         ",\"bytes\":" + std::to_string(leftBytes) + "}";
}

std::string PageData(const TGameRecord& r, const TPageExtras& extras) {
  const TPackedViews views = PackViews(r);
  std::string error;
  for (const TReplayStep& s : r.steps)
    if (!s.legal) error = s.error;
  const int w = r.board.W(), h = r.board.H();
  std::string d = "{\"format\":\"tavrik-replay-page 2\"";
  d += ",\"log\":" + JsonString(r.fileName) + ",\"player\":" + JsonString(r.playerName);
  d += ",\"w\":" + std::to_string(w) + ",\"h\":" + std::to_string(h) +
       ",\"vis\":" + std::to_string(r.board.Vis()) + ",\"rows\":[";
  for (int y = 0; y < h; ++y) d += (y ? ",\"" : "\"") + BoardRow(r.board, y) + "\"";
  d += "],\"start\":[" + std::to_string(r.board.XStart()) + "," + std::to_string(r.board.YStart()) +
       "," + std::to_string(r.board.DirStart()) + "]";
  d += ",\"moveNames\":[";
  for (int m = moveForward; m <= moveDrop; ++m)
    d += (m ? ",\"" : "\"") + std::string(LogMoveName(TMove_(m))) + "\"";
  d += "],\"counterNames\":[";
  for (int i = 0; i < CounterCount; ++i)
    d += (i ? ",\"" : "\"") + std::string(Counters[i].name) + "\"";
  d += "],\"n\":" + std::to_string(r.steps.size());
  d += ",\"firstMoveLine\":" + std::to_string(r.steps.empty() ? 0 : r.steps[0].line);
  d += ",\"steps\":\"" + Base64(PackSteps(r, views)) + "\"";
  d += ",\"viewCount\":" + std::to_string(views.coded.ref.size()) + ",\"viewIndex\":\"" +
       Base64(PackViewIndex(views.coded)) + "\",\"viewModel\":" + ModelJson(views.coded) +
       ",\"views\":\"" + Base64(views.coded.bytes) +
       "\",\"startView\":" + std::to_string(views.ofView[r.startView]);
  d += ",\"seen\":\"" + Base64(PackSeen(r)) + "\"";
  d += ",\"full\":\"" + Base64(PackFullCosts(r)) + "\"";
  d += ",\"changes\":" + ChangesJson(r);
  d += ",\"error\":" + JsonString(error);
  d += ",\"verdict\":{\"result\":\"" + std::string(OutcomeName(r.outcome)) +
       "\",\"message\":" + JsonString(r.message) + ",\"line\":" + std::to_string(r.verdictLine) +
       "}";
  d += ",\"stats\":" + StatsJson(r);
  if (!extras.notes.empty()) d += NotesJson(extras.notes);
  if (extras.outputSize > 0 && !extras.outputPage.empty()) {
    d += ",\"outputPage\":" + JsonString(extras.outputPage) +
         ",\"outputSize\":" + std::to_string(extras.outputSize);
  } else if (extras.outputSize > 0) {
    std::string shown = extras.output.substr(0, MaxPageOutputBytes);
    if (shown.size() < extras.output.size()) CutAtCharacter(shown);
    d += ",\"output\":" + JsonString(shown) +
         ",\"outputSize\":" + std::to_string(extras.outputSize) +
         ",\"outputCut\":" + (extras.outputSize > (long long)shown.size() ? "true" : "false");
  }
  if (extras.embedded) d += ",\"embedded\":true";
  if (extras.live) d += ",\"live\":true";
  return d + "}";
}

void ReplaceOnce(std::string& s, const char* marker, const std::string& by) {
  const size_t at = s.find(marker);
  REQUIRE(at != std::string::npos);
  s.replace(at, std::strlen(marker), by);
}

}  // namespace

bool ExtrasBeside(const std::string& log, int moves, TPageExtras& extras, std::string& err) {
  err.clear();
  const std::string notes = NotesBeside(log), output = RobotOutputBeside(log),
                    outputPage = RobotOutputPageBeside(log);
  if (!notes.empty() && ::access(notes.c_str(), F_OK) == 0 &&
      !ReadNotes(notes, moves, extras.notes, err))
    extras.notes.clear();
  struct stat st {};
  const bool pageBeside =
      !outputPage.empty() && ::lstat(outputPage.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  // A few bytes beyond what is shown, so that the text can be cut at a whole character.
  if (!output.empty() &&
      ReadHead(output, pageBeside ? 0 : MaxPageOutputBytes + 4, extras.output, extras.outputSize)) {
    if (pageBeside) extras.outputPage = outputPage.substr(outputPage.rfind('/') + 1);
    if (extras.outputSize > (long long)extras.output.size()) CutAtCharacter(extras.output);
  }
  return err.empty();
}

TLiveMoves::TLiveMoves(const TGameRecord& head) : vis(head.board.Vis()) {
  // The page of the start codes the start's view itself, as its entry 0.
  index.emplace(SeenKey(head.View(0), vis), 0);
  count = 1;
}

int TLiveMoves::EntryOf(const TGameRecord& r, int view) {
  if (size_t(view) >= ofView.size()) ofView.resize(r.views.size(), -1);
  int& entry = ofView[size_t(view)];
  if (entry >= 0) return entry;
  const auto [it, fresh] = index.emplace(SeenKey(r.views[size_t(view)], vis), count);
  if (fresh) {
    // The mask of the cone cells, a bit each, the first cell in the lowest bit of the first byte.
    const std::vector<uint8_t> seen = ConeMask(r.views[size_t(view)], vis);
    std::string bits((seen.size() + 7) / 8, '\0');
    for (size_t k = 0; k < seen.size(); ++k)
      if (seen[k]) bits[k / 8] = char(bits[k / 8] | (1 << (k % 8)));
    masks.push_back(Base64(bits));
    ++count;
  }
  return entry = it->second;
}

std::string TLiveMoves::Json(const TGameRecord& r, const std::vector<int>& full, int from,
                             int viewsKnown, size_t most, bool ended) {
  REQUIRE(0 <= from && size_t(from) <= r.steps.size() && full.size() == r.steps.size() + 1);
  const size_t to = std::min(r.steps.size(), size_t(from) + most);
  std::string moves, changes, views;
  TGameStats before = r.Stats(from);
  int costBefore = before.TotalCost();
  for (size_t i = size_t(from); i < to; ++i) {
    const TReplayStep& s = r.steps[i];
    const int n = int(i) + 1;
    if (!moves.empty()) moves += ",";
    moves += "[" + std::to_string(StepWord(s, before, costBefore)) + "," +
             std::to_string(EntryOf(r, s.view)) + "," + std::to_string(full[size_t(n)]) + "]";
    for (const TChangedTile& c : s.changed)
      changes += std::string(changes.empty() ? "" : ",") + "[" + std::to_string(n) + "," +
                 std::to_string(c.x) + "," + std::to_string(c.y) + ",\"" + TileChar(c.tile, false) +
                 "\"]";
    before = s.stats;
    costBefore = s.cost;
  }
  for (int k = std::max(viewsKnown, 1); k < count; ++k)
    views += std::string(views.empty() ? "" : ",") + "\"" + masks[size_t(k - 1)] + "\"";
  // The cells first seen in the states sent, as pairs of state and cell.
  const int w = r.board.W(), h = r.board.H();
  if (first.empty()) first.assign(size_t(w) * size_t(h), -1);
  for (; seenUpTo < int(to); ++seenUpTo) {
    const int n = seenUpTo + 1;
    const TViewFrame frame(r.Dir(n));
    for (const TVisibleTile& vt : r.View(n)) {
      const int cx = frame.CellX(r.X(n), vt), cy = frame.CellY(r.Y(n), vt);
      if (0 <= cx && cx < w && 0 <= cy && cy < h && first[size_t(cx + cy * w)] < 0)
        first[size_t(cx + cy * w)] = n;
    }
  }
  std::string seen;
  for (size_t c = 0; c < first.size(); ++c)
    if (first[c] > from && size_t(first[c]) <= to)
      seen +=
          std::string(seen.empty() ? "" : ",") + std::to_string(first[c]) + "," + std::to_string(c);
  std::string error;
  for (const TReplayStep& s : r.steps)
    if (!s.legal) error = s.error;
  return "{\"from\":" + std::to_string(from) + ",\"moves\":[" + moves + "],\"changes\":[" +
         changes + "],\"seen\":[" + seen +
         "],\"viewsFrom\":" + std::to_string(std::max(viewsKnown, 1)) + ",\"views\":[" + views +
         "],\"error\":" + JsonString(error) + ",\"verdict\":{\"result\":\"" +
         OutcomeName(r.outcome) + "\",\"message\":" + JsonString(r.message) +
         ",\"line\":" + std::to_string(r.verdictLine) +
         "},\"firstMoveLine\":" + std::to_string(r.steps.empty() ? 0 : r.steps[0].line) +
         ",\"ended\":" + (ended && to == r.steps.size() ? "true" : "false") + "}";
}

std::string ReplayPage(const TGameRecord& record, const TPageExtras& extras) {
  std::string page = PageTemplate;
  // The data first: the title may not hold the data's marker.
  ReplaceOnce(page, "%%TAVRIK_DATA%%", PageData(record, extras));
  ReplaceOnce(page, "%%TAVRIK_TITLE%%",
              "Replay: " + platform::HtmlText(record.playerName) + " &#8212; " +
                  platform::HtmlText(record.fileName));
  return page;
}

}  // namespace replay
