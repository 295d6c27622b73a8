// Text frames of a game and their animation.  A frame draws the whole board as the viewer knows
// it, with what the robot sees now, what it has seen, and where it has been.
#include "replay/terminal.h"

#include <time.h>

#include <cctype>
#include <cerrno>
#include <cstring>

#include "replay/text.h"

namespace replay {

namespace {

// The characters of one style.
struct TGlyphs {
  // Glyphs are strings, not chars, because a UTF-8 character can take several bytes.
  const char* border;
  const char* wall;
  const char* block;
  const char* blockExit;
  const char* exit;
  const char* unseen;   // clear, never seen
  const char* seen;     // clear, seen earlier
  const char* cone;     // clear, seen now
  const char* path;     // clear, stood on
  const char* refused;  // the tile that a refused move aimed at
  // Indexed by the robot's direction, in the order of DirWords.
  const char* robot[4];
};

constexpr TGlyphs Ascii = {"Z", "#", "B", "B", "x", " ", ".", ":", "o", "!", {">", "^", "<", "v"}};
constexpr TGlyphs Utf8 = {"\u2588",
                          "\u2593",
                          "\u25a0",
                          "\u25a3",
                          "\u25c7",
                          " ",
                          "\u00b7",
                          "\u2591",
                          "\u2022",
                          "!",
                          {"\u2192", "\u2191", "\u2190", "\u2193"}};

// ANSI colours.
constexpr const char* Reset = "\x1b[0m";
// A background colour, which Cell writes before the foreground code. The foreground codes below
// hold no reset, so the cone still shows behind them.
constexpr const char* ConeBg = "\x1b[43m";
constexpr const char* Dim = "\x1b[90m";
constexpr const char* Blue = "\x1b[34m";
constexpr const char* Green = "\x1b[32m";
constexpr const char* Brown = "\x1b[33m";
constexpr const char* RobotOk = "\x1b[1;36m";
constexpr const char* RobotBad = "\x1b[1;31m";

const char* const DirWords[4] = {"east", "north", "west", "south"};

// Every counter by its words, in the order of Counters: the two of one move without and with a
// block as "words a/b", the pairs followed by "(without/with a block)", the line begun in
// capitals: "Forward 3/1, turns 2/0, U-turns 0/0 (without/with a block), pick-ups 1, ...".
std::string CounterLine(const TGameStats& s) {
  std::string out;
  bool afterPair = false;
  for (int i = 0; i < CounterCount; ++i) {
    const TCounter& c = Counters[i];
    // Neighbouring counters with equal words form a pair; the ++i further down consumes the second
    // one.
    const bool pair = i + 1 < CounterCount && std::strcmp(c.words, Counters[i + 1].words) == 0;
    // The note waits until a run of pairs ends, so it appears once after the run and before the
    // next comma. The check after the loop covers a list that ends in a pair.
    if (afterPair && !pair) out += " (without/with a block)";
    afterPair = pair;
    out += (i ? ", " : "") + std::string(c.words) + " " + std::to_string(s.*c.field);
    if (pair) out += "/" + std::to_string(s.*Counters[++i].field);
  }
  if (afterPair) out += " (without/with a block)";
  // The cast matters because toupper is undefined for negative values other than EOF.
  out[0] = char(std::toupper((unsigned char)out[0]));
  return out;
}

}  // namespace

TTextFrames::TTextFrames(const TGameRecord& record, TFrameStyle style)
    : r(record),
      style(style),
      firstSeen(FirstSeen(record)),
      firstVisit(size_t(record.board.W()) * record.board.H(), -1) {
  for (int n = 0; n < r.StateCount(); ++n) {
    // Keeps just the earliest state, which is enough for every frame: the robot has stood on a
    // cell by state n exactly when its entry is between 0 and n.
    int& v = firstVisit[r.X(n) + r.Y(n) * r.board.W()];
    if (v < 0) v = n;
  }
  // Step i leads from state i to state i + 1, so its tiles hold from i + 1. Appending in step
  // order lets a later change to the same tile win when BoardLines applies them.
  for (int i = 0; i < int(r.steps.size()); ++i)
    for (const TChangedTile& c : r.steps[i].changed)
      changes.push_back(TChange{i + 1, c.x, c.y, c.tile});
}

// Precedence is the robot, then the target of a refused move, then the tile. State n was reached
// by step n - 1, hence the n > 0 tests before steps is read.
std::string TTextFrames::Cell(const TBoard& b, int n, int x, int y,
                              const std::vector<char>& cone) const {
  const TGlyphs& g = style.utf8 ? Utf8 : Ascii;
  const int w = b.W(), c = x + y * w;
  const bool now = cone[c], seen = firstSeen[c] >= 0 && firstSeen[c] <= n;
  const char* glyph = g.unseen;
  const char* colour = seen ? "" : Dim;
  if (x == r.X(n) && y == r.Y(n)) {
    glyph = g.robot[r.Dir(n)];
    colour = n > 0 && !r.steps[n - 1].legal ? RobotBad : RobotOk;
  } else if (n > 0 && !r.steps[n - 1].legal && x == r.X(n) + dx[r.Dir(n)] &&
             y == r.Y(n) + dy[r.Dir(n)]) {
    glyph = g.refused;
    colour = RobotBad;
  } else {
    switch (b.Get(x, y)) {
      case tileWall: glyph = b.IsBorder(x, y) ? g.border : g.wall; break;
      case tileBlock: glyph = g.block, colour = seen ? Brown : Dim; break;
      case tileBlockExit: glyph = g.blockExit, colour = seen ? Brown : Dim; break;
      case tileExit: glyph = g.exit, colour = seen ? Green : Dim; break;
      case tileClear:
        // On a clear tile the path hides the cone, and the cone hides "seen". With colour on, a
        // path cell inside the cone still gets the cone's background.
        if (firstVisit[c] >= 0 && firstVisit[c] <= n)
          glyph = g.path, colour = Blue;
        else
          glyph = now ? g.cone : seen ? g.seen : g.unseen;
        break;
    }
  }
  if (!style.color) return glyph;
  // The reset after each cell keeps its colours from running into the next cell or past the end of
  // the line.
  return std::string(now ? ConeBg : "") + colour + glyph + Reset;
}

std::string TTextFrames::BoardLines(int n) const {
  // Starts from a copy of the first board and applies the changes up to n, so frames may be asked
  // for in any order.
  TBoard b(r.board);
  for (const TChange& c : changes)
    if (c.n <= n) b.Set(c.x, c.y, c.tile);
  const int w = b.W(), h = b.H();
  std::vector<char> cone(size_t(w) * h, 0);
  const TViewFrame frame(r.Dir(n));
  for (const TVisibleTile& vt : r.View(n)) {
    const int cx = frame.CellX(r.X(n), vt), cy = frame.CellY(r.Y(n), vt);
    // The view can reach past the board's edge; without this test the index would land in another
    // row or outside the vector.
    if (0 <= cx && cx < w && 0 <= cy && cy < h) cone[cx + cy * w] = 1;
  }
  std::string out;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) out += Cell(b, n, x, y, cone);
    out += '\n';
  }
  return out;
}

std::string TTextFrames::StatusLines(int n) const {
  const int last = r.StateCount() - 1;
  std::string out = "Move " + std::to_string(n) + " of " + std::to_string(last);
  if (n == 0) {
    out += ": the start";
  } else {
    const TReplayStep& s = r.steps[n - 1];
    out += ": " + std::string(LogMoveName(s.move)) + " (log line " + std::to_string(s.line) + ")";
    if (!s.legal) out += ", refused: " + s.error;
  }
  out += "\nRobot at (" + std::to_string(r.X(n)) + ", " + std::to_string(r.Y(n)) + ") facing " +
         DirWords[r.Dir(n)] + (r.Burden(n) ? ", carrying a block" : "") + "\n";
  const TGameStats s = r.Stats(n);
  out += CounterLine(s) + "\nCost " + std::to_string(s.TotalCost()) + "\n";
  // The verdict belongs to the last state only. A game without moves has n == last == 0 and shows
  // both "the start" and the verdict.
  if (n == last) {
    if (r.outcome == TOutcome::unfinished)
      out += "Unfinished: the log stops here\n";
    else
      out += std::string(r.outcome == TOutcome::won ? "Won: " : "Error: ") + r.message + "\n";
  }
  return out;
}

std::string TTextFrames::Frame(int n) const {
  // The helpers index the record with n, and steps with n - 1, without checking again.
  REQUIRE(0 <= n && n < r.StateCount());
  const std::string name = r.playerName.empty() ? "(no name)" : TerminalText(r.playerName);
  return name + " \xe2\x80\x94 " + TerminalText(r.fileName) + "\n" + BoardLines(n) + StatusLines(n);
}

namespace {

double Now() {
  // The monotonic clock does not jump when the system time is set, which would stall or rush the
  // animation.
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

void SleepUntil(double when) {
  for (;;) {
    const double left = when - Now();
    if (left <= 0) return;
    timespec t;
    t.tv_sec = time_t(left);
    t.tv_nsec = long((left - double(t.tv_sec)) * 1e9);
    // A signal can cut the sleep short; the loop then works out the time left from the deadline
    // again. Other errors end the wait rather than spin. A wait of 1.25 s becomes tv_sec 1 and
    // tv_nsec 250000000.
    if (nanosleep(&t, nullptr) == 0 || errno != EINTR) return;
  }
}

// A frame that overwrites the last one in place: each line cleared to its end, and what is left
// below cleared.
std::string InPlace(const std::string& frame) {
  // Moves the cursor home instead of clearing the screen, so the picture is not blanked between
  // frames.
  std::string out = "\x1b[H";
  for (const char c : frame) {
    // Erases what a longer line of the last frame left behind, and must come before the line
    // break, while the cursor is still on that line.
    if (c == '\n') out += "\x1b[K";
    out += c;
  }
  return out + "\x1b[J";
}

}  // namespace

// "count" is the state to stop before, not a number of frames: from = 10 and count = 12 play
// states 10 and 11.
void PlayFrames(const TTextFrames& frames, int from, int count, double fps, bool ansi, FILE* out) {
  REQUIRE(fps > 0);
  if (ansi) std::fputs("\x1b[2J", out);
  const double start = Now();
  for (int n = from; n < count; ++n) {
    const std::string frame = frames.Frame(n);
    // The temporary strings behind c_str() live until the end of this statement, long enough for
    // fputs.
    std::fputs(ansi ? InPlace(frame).c_str() : (frame + "\n").c_str(), out);
    // Without the flush a buffered frame could stay unseen during the sleep.
    std::fflush(out);
    // Deadlines are counted from the start, so drawing time does not add up: at 4 fps the second
    // frame is due at 0.25 s and the third at 0.5 s. After a slow frame the wait is shorter or
    // none. The last frame has no wait after it.
    if (n + 1 < count) SleepUntil(start + (n + 1 - from) / fps);
  }
}

}  // namespace replay
