// The game record: a game log replayed through the game engine, every state as TGame computes
// it.  This is the form that the page, the picture, the terminal player, the JSON document and
// other programs read; nothing here applies a rule of its own.
//
// States are numbered by the moves made: state 0 is the start, state n the one after the n-th
// move (steps[n - 1]).
#ifndef TAVRIK_REPLAY_RECORD_H
#define TAVRIK_REPLAY_RECORD_H

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/tavrik.h"
#include "replay/gamelog.h"

namespace replay {

// A board tile that a move changed (a block picked up or dropped), with its new value.
struct TChangedTile {
  int x, y;
  TTile_ tile;
};

// One move of the log and the state it led to.
struct TReplayStep {
  TMove_ move;
  int line;           // the "Move" line in the log
  bool legal;         // false: the illegal move that ended the game
  std::string error;  // its reason, "" for a legal move
  int x, y, dir;      // the robot after the move (unchanged by an illegal one)
  bool burden;        // the robot carries a block after the move
  int view;           // what the robot sees after the move: an index into views
  std::vector<TChangedTile> changed;
  TGameStats stats;  // the counters after the move
  int cost;          // stats.TotalCost()
};

enum class TOutcome { won, error, unfinished };

struct TGameRecord {
  std::string fileName;    // the log
  std::string playerName;  // as logged (bytes, not recoded)
  TBoard board;            // the labyrinth as the game began, with its start
  // The distinct visible-tiles lists of the game, each as TGame gives it (list order, in the
  // robot's frame).  Steps that see alike share one entry.
  std::vector<std::vector<TVisibleTile>> views;
  int startView = 0;  // what the robot sees at the start
  std::vector<TReplayStep> steps;
  TOutcome outcome = TOutcome::unfinished;
  std::string message;          // the verdict's message; "" when unfinished
  int verdictLine = 0;          // 0 when unfinished
  std::vector<TLogStat> stats;  // the log's Stats lines (server logs), checked where they can be

  int StateCount() const { return int(steps.size()) + 1; }
  // The robot in state n (0 = the start).  REQUIRES: 0 <= n < StateCount().
  int X(int n) const { return n == 0 ? board.XStart() : steps[n - 1].x; }
  int Y(int n) const { return n == 0 ? board.YStart() : steps[n - 1].y; }
  int Dir(int n) const { return n == 0 ? board.DirStart() : steps[n - 1].dir; }
  bool Burden(int n) const { return n > 0 && steps[n - 1].burden; }
  const std::vector<TVisibleTile>& View(int n) const {
    return views[n == 0 ? startView : steps[n - 1].view];
  }
  TGameStats Stats(int n) const { return n == 0 ? TGameStats() : steps[n - 1].stats; }
};

// Replays the log through TGame::Step.  Throws TReplayError, naming the line, when the log
// contradicts its labyrinth: no start or an unplayable labyrinth, a move after the game ended (an
// exit reached or an illegal move), a verdict the moves do not reach (a win off an exit, an
// illegal move's reason other than the game's, a limit after an illegal move), or a Stats counter
// other than the replay's.  A log that stops early replays as far as it goes: TOutcome::unfinished.
// "progress", when given, is called now and then with the moves replayed and their number.
TGameRecord Replay(const TParsedLog& log,
                   const std::function<void(int done, int total)>& progress = nullptr);

// The same a move at a time, for a log that is still being written: the start from the log's
// labyrinth, then each move as it comes, then the verdict and the counters once they are there.
class TReplayer {
 public:
  // The start of "head"'s labyrinth.  Throws TReplayError as Replay does for the start.
  explicit TReplayer(const TParsedLog& head);
  ~TReplayer();
  TReplayer(const TReplayer&) = delete;
  TReplayer& operator=(const TReplayer&) = delete;

  // Replays the next move.  Throws TReplayError for a move after the game ended.
  void Play(const TLogMove& m);
  // The game ended by its moves: an exit reached or a move refused; no move may follow.
  bool Over() const;
  // Holds the record to "log"'s verdict and Stats lines, as Replay does.  REQUIRES: every move of
  // "log" played, and the record not yet taken.
  void Finish(const TParsedLog& log);

  const TGameRecord& Record() const { return record; }
  TGameRecord Take() { return std::move(record); }

 private:
  struct TState;
  TGameRecord record;
  std::unique_ptr<TState> state;  // the game being replayed
};

// ReadGameLog, then Replay.
TGameRecord ReplayFile(const std::string& fileName,
                       const std::function<void(int done, int total)>& progress = nullptr,
                       const TLogBounds& bounds = TLogBounds());

// The board in state n: the start's board with the changes of the first n moves.
// REQUIRES: 0 <= n < record.StateCount().
TBoard BoardAt(const TGameRecord& record, int n);

// Per board cell (x + y * w): the first state in which the robot saw it, or -1 for never.
std::vector<int> FirstSeen(const TGameRecord& record);

// Per board cell: how often the robot arrived on it, the start counting as one arrival.
std::vector<int> VisitCounts(const TGameRecord& record);

const char* OutcomeName(TOutcome o);  // "won", "error", "unfinished"

}  // namespace replay

#endif  // TAVRIK_REPLAY_RECORD_H
