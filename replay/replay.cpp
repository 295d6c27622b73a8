// Replaying a game log: every move goes through TGame::Step on a copy of the log's labyrinth, and
// the record keeps what the game reports after it.  The only judgement made here is the runners'
// own: a game is won when a legal move leaves the robot on an exit, and it ends with an illegal
// move; the log must agree with that.
#include "replay/record.h"

#include <cstring>
#include <unordered_map>

#include "game/match.h"
#include "platform/text.h"

namespace replay {

const char* OutcomeName(TOutcome o) {
  switch (o) {
    case TOutcome::won: return "won";
    case TOutcome::error: return "error";
    case TOutcome::unfinished: return "unfinished";
  }
  return "unfinished";
}

namespace {

// The distinct views of a game, each stored once.
class TViewTable {
 public:
  explicit TViewTable(std::vector<std::vector<TVisibleTile>>& views) : views(views) {}

  int Add(const std::vector<TVisibleTile>& view) {
    key.clear();
    for (const TVisibleTile& vt : view) {
      key += vt.c;
      key += char(vt.x);
      key += char(vt.y);
    }
    const auto [it, fresh] = index.emplace(key, int(views.size()));
    if (fresh) views.push_back(view);
    return it->second;
  }

 private:
  std::vector<std::vector<TVisibleTile>>& views;
  std::unordered_map<std::string, int> index;  // a view's bytes -> its entry
  std::string key;                             // work area
};

// How the moves ended the game, if they did.
struct TMovesEnd {
  enum { none, exit, illegal } kind = none;
  int line = 0;        // the move that ended it
  std::string reason;  // an illegal move's
};

std::string Quoted(const std::string& s) { return platform::QuoteLine(s); }

void CheckStart(const TParsedLog& log) {
  if (log.board.XStart() < 0)
    throw TReplayError(log.fileName, 1,
                       "not a game log: the labyrinth marks no start, as the labyrinth of a game "
                       "log does");
  try {
    CheckPlayable(log.board, log.fileName);
  } catch (const TContractError& e) {
    throw TReplayError(NotAGameLog(e), log.fileName, 1);
  }
}

// Step 2 of Replay: one move through the game.
TReplayStep PlayMove(TGame& game, TBoard& live, TViewTable& views, const TLogMove& m) {
  TReplayStep s;
  s.move = m.move;
  s.line = m.line;
  // Only a pick-up or a drop changes a tile, the one in front of the robot.
  const int fx = game.X() + dx[game.Dir()], fy = game.Y() + dy[game.Dir()];
  const TTile_ before = live.Get(fx, fy);
  s.legal = game.Step(m.move, s.error);
  if (s.legal) s.error.clear();
  if (live.Get(fx, fy) != before) s.changed.push_back(TChangedTile{fx, fy, live.Get(fx, fy)});
  s.x = game.X();
  s.y = game.Y();
  s.dir = game.Dir();
  s.burden = game.Burden();
  s.view = views.Add(game.VisibleTiles());
  s.stats = game.Stats();
  s.cost = s.stats.TotalCost();
  return s;
}

// The verdict of a limit that a runner imposes on a game that has not ended by its moves (the
// move limit, the processor time, the wall-clock time of one move): an ending's own text that is
// not the win's.
bool IsLimit(const std::string& message) {
  for (const TEndingInfo& e : Endings)
    if (e.ending != TEnding::won && e.message && message == e.message) return true;
  return false;
}

// Step 3 of Replay: "" when the verdict is what the moves reach, else why not.
std::string VerdictFault(const TParsedLog& log, const TMovesEnd& end, const TGameRecord& r) {
  const int n = r.StateCount() - 1;
  if (log.verdict == TLogVerdict::won) {
    if (end.kind != TMovesEnd::exit)
      return "\"Won\", but the moves do not reach an exit: the robot stands at (" +
             std::to_string(r.X(n)) + ", " + std::to_string(r.Y(n)) + ")";
    const std::string win = EndingMessage(TEnding::won);
    if (log.message != win)
      return "the win's message is " + Quoted(win) + ", not " + Quoted(log.message);
    return "";
  }
  if (end.kind == TMovesEnd::illegal) {
    if (log.message != end.reason)
      return "the move at line " + std::to_string(end.line) + " was refused with " +
             Quoted(end.reason) + ", not " + Quoted(log.message);
    return "";
  }
  if (!IsLimit(log.message))
    return "the verdict " + Quoted("Error " + log.message) +
           " is not reached: no move of the log is refused, and it is no limit's verdict";
  return "";
}

bool IsLastUnfinished(const TParsedLog& log, int line) {
  return log.lastLineUnfinished && line == log.lineCount;
}

// Step 4 of Replay: a Stats line that contradicts the replay's counters; "" when it agrees or
// is not a counter.
std::string StatFault(const TLogStat& st, const TGameStats& s) {
  long long expected = -1;
  for (const TCounter& c : Counters)
    if (st.name == c.name) expected = s.*c.field;
  if (st.name == "TotalMoves") expected = s.TotalMoves();
  if (st.name == "TotalCost") expected = s.TotalCost();
  if (expected < 0) return "";
  if (st.value == std::to_string(expected)) return "";
  return Quoted("Stats " + st.name + " " + st.value) + " contradicts the moves, which give " +
         std::to_string(expected);
}

}  // namespace

// The game behind a replayer: a copy of the labyrinth that its moves change, the game on it, and
// how its moves ended it.
struct TReplayer::TState {
  TState(const TBoard& board, std::vector<std::vector<TVisibleTile>>& views)
      : live(board),
        game(&live, live.Vis(), live.XStart(), live.YStart(), live.DirStart()),
        views(views) {}
  TBoard live;
  TGame game;
  TViewTable views;
  TMovesEnd end;
};

TReplayer::TReplayer(const TParsedLog& head) {
  // Step 1. The start: the labyrinth as the game began.
  CheckStart(head);
  record.fileName = head.fileName;
  record.playerName = head.playerName;
  record.board = head.board;
  state = std::make_unique<TState>(head.board, record.views);
  record.startView = state->views.Add(state->game.VisibleTiles());
}

TReplayer::~TReplayer() = default;

bool TReplayer::Over() const { return state->end.kind != TMovesEnd::none; }

void TReplayer::Play(const TLogMove& m) {
  // Step 2. The moves, until one ends the game.
  TMovesEnd& end = state->end;
  if (end.kind != TMovesEnd::none)
    throw TReplayError(
        record.fileName, m.line,
        "a move after the game ended with the " +
            std::string(end.kind == TMovesEnd::exit ? "exit reached" : "illegal move") +
            " at line " + std::to_string(end.line));
  record.steps.push_back(PlayMove(state->game, state->live, state->views, m));
  const TReplayStep& s = record.steps.back();
  if (!s.legal)
    end = TMovesEnd{TMovesEnd::illegal, m.line, s.error};
  else if (state->live.Get(s.x, s.y) == tileExit)
    end = TMovesEnd{TMovesEnd::exit, m.line, ""};
}

void TReplayer::Finish(const TParsedLog& log) {
  REQUIRE(log.moves.size() == record.steps.size());
  TGameRecord& r = record;
  // Step 3. The verdict.  An unfinished last line that disagrees is a cut write: dropped.
  if (log.verdict != TLogVerdict::none) {
    const std::string fault = VerdictFault(log, state->end, r);
    if (fault.empty()) {
      r.outcome = log.verdict == TLogVerdict::won ? TOutcome::won : TOutcome::error;
      r.message = log.message;
      r.verdictLine = log.verdictLine;
    } else if (!IsLastUnfinished(log, log.verdictLine)) {
      throw TReplayError(log.fileName, log.verdictLine, fault);
    }
  }
  // Step 4. The server's counters must be the replay's.
  const TGameStats final = r.Stats(r.StateCount() - 1);
  for (const TLogStat& st : log.stats) {
    const std::string fault = StatFault(st, final);
    if (fault.empty())
      r.stats.push_back(st);
    else if (!IsLastUnfinished(log, st.line))
      throw TReplayError(log.fileName, st.line, fault);
  }
}

TGameRecord Replay(const TParsedLog& log, const std::function<void(int, int)>& progress) {
  TReplayer replayer(log);
  for (size_t i = 0; i < log.moves.size(); ++i) {
    if (progress && i % 4096 == 0) progress(int(i), int(log.moves.size()));
    replayer.Play(log.moves[i]);
  }
  replayer.Finish(log);
  return replayer.Take();
}

TGameRecord ReplayFile(const std::string& fileName, const std::function<void(int, int)>& progress,
                       const TLogBounds& bounds) {
  return Replay(ReadGameLog(fileName, bounds), progress);
}

TBoard BoardAt(const TGameRecord& record, int n) {
  REQUIRE(0 <= n && n < record.StateCount());
  TBoard b(record.board);
  for (int i = 0; i < n; ++i)
    for (const TChangedTile& c : record.steps[i].changed) b.Set(c.x, c.y, c.tile);
  return b;
}

std::vector<int> FirstSeen(const TGameRecord& record) {
  const int w = record.board.W(), h = record.board.H();
  std::vector<int> first(size_t(w) * h, -1);
  for (int n = 0; n < record.StateCount(); ++n) {
    const TViewFrame frame(record.Dir(n));
    for (const TVisibleTile& vt : record.View(n)) {
      const int cx = frame.CellX(record.X(n), vt), cy = frame.CellY(record.Y(n), vt);
      if (0 <= cx && cx < w && 0 <= cy && cy < h && first[cx + cy * w] < 0) first[cx + cy * w] = n;
    }
  }
  return first;
}

std::vector<int> VisitCounts(const TGameRecord& record) {
  const int w = record.board.W();
  std::vector<int> count(size_t(w) * record.board.H(), 0);
  for (int n = 0; n < record.StateCount(); ++n)
    if (n == 0 || record.X(n) != record.X(n - 1) || record.Y(n) != record.Y(n - 1))
      ++count[record.X(n) + record.Y(n) * w];
  return count;
}

}  // namespace replay
