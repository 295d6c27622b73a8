// The referee of one game: the move limit, the rules by which a game ends and its verdict texts,
// and the game log.  Every program that plays a game uses it: the local game drives it with a
// behaviour in this process (Run), the test server with the moves that arrive over its socket,
// one at a time (Play).  What is shown of a game (a console trace, statistics, a recording) is
// done by observers that the caller adds; the match itself writes nothing but the game log.
//
// A match holds no global state: matches on separate games may run in separate threads.
//
// One game through a match:
//   TMatch match(game, rules, &log, name);   // the log gets the labyrinth and the player
//   while (!match.Over()) {
//     match.Ask();                           // observers: the robot is asked
//     ... get the move ...
//     if (match.Play(move) && outside limit exceeded) match.Stop(TEnding::cpuTime);
//   }
//   match.Finish(extraStats);                // the log and the observers get the verdict
#ifndef TAVRIK_GAME_MATCH_H
#define TAVRIK_GAME_MATCH_H

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "game/move_timings.h"
#include "game/tavrik.h"

// Why a match ended.  Every ending is one row of Endings below, which gives its name and text.
enum class TEnding {
  none,         // not over yet
  won,          // a legal move reached an exit
  illegalMove,  // the rules refused a move; the verdict's message is their reason
  moveLimit,    // the limit of moves was reached without a win
  moveTime,     // one answer took longer than allowed (measured by the caller)
  cpuTime,      // the robot used more processor time than allowed (measured by the caller)
  crash,        // the robot's program could not be reached: it did not start or connect, ended,
                // or closed the connection (told by the caller, with what happened)
  protocol,     // the robot broke the protocol (told by the caller, with the offending line)
};

// What every writer shows of an ending: the log and the wire its verdict text, results and
// reports its names.
struct TEndingInfo {
  TEnding ending;
  const char* name;     // in the arena's results, summary and report: "won", "move-limit", ...
  const char* message;  // the verdict's text; null when the message says what happened (the
                        // rule's reason, the robot's crash or breach)
  bool robotsFault;     // the robot left the game: its log stops without a verdict, and no
                        // verdict is sent to it
};

// The endings of a match, in the order of the arena's summary columns; "none" is not one.  An
// ending is added here and in TEnding, and nowhere else.
constexpr TEndingInfo Endings[] = {
    {TEnding::won, "won", "Cestitamo, prisel si do izhoda.", false},
    {TEnding::illegalMove, "illegal", nullptr, false},
    {TEnding::moveLimit, "move-limit", "Naredil si prevec korakov.", false},
    {TEnding::moveTime, "move-time", "Prekoracil si cas za potezo.", false},
    {TEnding::cpuTime, "cpu", "Porabil si prevec procesorjevega casa.", false},
    {TEnding::crash, "crash", nullptr, true},
    {TEnding::protocol, "protocol", nullptr, true},
};
constexpr int EndingCount = int(sizeof Endings / sizeof Endings[0]);

// Endings holds every ending but none, in the order of TEnding.
constexpr bool EndingsInOrder() {
  for (int i = 0; i < EndingCount; ++i)
    if (Endings[i].ending != TEnding(i + 1)) return false;
  return true;
}
static_assert(EndingsInOrder(), "Endings lists every TEnding but none, in its order");

// The row of "e" in Endings.  REQUIRES: e is not TEnding::none.
const TEndingInfo& InfoOf(TEnding e);
// The place of "e" in Endings (0 for won), for tables of counts by ending.
// REQUIRES: e is not TEnding::none.
int EndingIndex(TEnding e);
// The name of "e" ("won", "move-limit", ...).  REQUIRES: e is not TEnding::none.
inline const char* EndingName(TEnding e) { return InfoOf(e).name; }
// The ending of a name as EndingName gives it; TEnding::none for any other text.
TEnding EndingOfName(const std::string& name);
// The fixed verdict text of "e", or null when it has none.  REQUIRES: e is not TEnding::none.
inline const char* EndingMessage(TEnding e) { return InfoOf(e).message; }

// How a match ended.
struct TVerdict {
  TEnding ending = TEnding::none;
  bool won = false;
  std::string message;  // one of the texts above, or the reason of the illegal move
};

// One further line of the log's counters: "Stats <name> <value>", the value with three decimals.
struct TExtraStat {
  std::string name;
  double value;
};

// The lines of the moves' wall-clock times: "MoveMsMean", "MoveMsMedian", "MoveMsP95" and
// "MoveMsMax", appended to "extra".
void AddMoveTimeStats(const TMoveTimings& times, std::vector<TExtraStat>& extra);

// Writes the game log, one record per line, flushed after every line so that the log is
// complete up to the last move even when the process ends abruptly:
//   the labyrinth (TBoard::Save, with its start), "PlayerName <name>", "Move <LogMoveName>" per
//   move, "Won <message>" or "Error <message>", then optionally the "Stats" counters.
// Because the labyrinth reader ignores what follows the last row, a log loads as its labyrinth.
class TGameLog {
 public:
  // Called once, with errno, at the first write or flush that fails.
  using TFailureHandler = std::function<void(int error)>;

  // Writes to "f", which is neither owned nor closed.  Without "onFailure", failures are only
  // remembered.
  explicit TGameLog(FILE* f, TFailureHandler onFailure = nullptr);

  void WriteHeader(const TBoard& board, const std::string& playerName);
  void WriteMove(TMove_ move);
  void WriteVerdict(const TVerdict& verdict);
  // The nine counters, TotalMoves and TotalCost, then "extra" in its order.
  void WriteStats(const TGameStats& stats, const std::vector<TExtraStat>& extra);

  // A write or flush has failed.
  bool Failed() const { return failed; }

 private:
  void Printf(const char* fmt, ...) __attribute__((format(printf, 2, 3)));

  FILE* f;                    // the log, not owned
  TFailureHandler onFailure;  // told of the first failure; may be empty
  bool failed = false;        // a write has failed
};

class TMatch;

// Told of each step of a match, in the order the observers were added.  Every call has a
// default that does nothing.
class IMatchObserver {
 public:
  virtual ~IMatchObserver() = default;
  // The robot is asked for its next move (the caller's Ask).
  virtual void OnAsk(const TMatch& /*match*/) {}
  // "move" arrived and is about to be applied; match.Moves() legal moves were made before it.
  virtual void OnMove(const TMatch& /*match*/, TMove_ /*move*/) {}
  // "move" was applied, or refused by the rules when "legal" is false (the match is then over).
  virtual void OnApplied(const TMatch& /*match*/, TMove_ /*move*/, bool /*legal*/) {}
  // The match is over with "verdict"; the log has it already.
  virtual void OnVerdict(const TMatch& /*match*/, const TVerdict& /*verdict*/) {}
};

// The rules of a match beyond those of the game.
struct TMatchRules {
  int moveLimit = LocalMoveLimit;  // most legal moves; at 0 or less the match is over at once
  bool statsInLog = false;         // the log ends with the "Stats" counter lines
};

class TMatch {
 public:
  // A match on "game", from the game's current state; the game must outlive the match, and is
  // changed by it.  With a log, writes its header at once with "playerName".  "log" is not
  // owned and must outlive the match.
  TMatch(TGame& game, const TMatchRules& rules, TGameLog* log = nullptr,
         const std::string& playerName = "");
  TMatch(const TMatch&) = delete;
  TMatch& operator=(const TMatch&) = delete;

  // "observer" is told of every later step; it is not owned and must outlive the match.
  void AddObserver(IMatchObserver& observer) { observers.push_back(&observer); }

  const TGame& Game() const { return game; }
  const TMatchRules& Rules() const { return rules; }
  // Legal moves made so far.
  int Moves() const { return nMoves; }

  // True once a legal move reached an exit, the rules refused a move, the move limit is
  // reached, or Stop or Fault was called.
  bool Over() const;

  // Tells the observers that the robot is asked for a move.  REQUIRES: !Over().
  void Ask();
  // Logs "move" and applies it.  True when it was legal.  A move outside moveForward..moveDrop
  // fails the game's contract "false".  REQUIRES: !Over().
  bool Play(TMove_ move);
  // Ends the match by a limit that the caller measured: "why" is cpuTime or moveTime.  It may
  // come while a move is awaited, or after the last legal move: there it takes precedence over
  // the win, but not over the move limit, whose verdict stands when that move was the last one
  // allowed.  REQUIRES: not yet finished, stopped, or ended by an illegal move.
  void Stop(TEnding why);
  // Ends the match by the robot's fault that the caller found: "why" is crash or protocol, and
  // "message" says what happened.  It takes precedence over every other ending, the move limit
  // too (a robot that breaks the protocol at a game that is over at once has still broken it).
  // REQUIRES: not yet finished, stopped, or ended by an illegal move.
  void Fault(TEnding why, const std::string& message);

  // The verdict, as it stands.  REQUIRES: Over().
  TVerdict Verdict() const;
  // Writes the verdict to the log (with the counters and "extra" when the rules ask for them)
  // and tells the observers.  After the robot's fault (crash, protocol) the log gets nothing:
  // it stops after the last move, as the robot left the game.  Once per match.
  // REQUIRES: Over().
  void Finish(const std::vector<TExtraStat>& extra = {});
  bool Finished() const { return finished; }

  // Plays the whole match in this process: NewGame, GetMove until the match is over, GameOver,
  // each call into "behavior" (with the copying of its arguments) timed on "tm", then Finish.
  // REQUIRES: nothing played yet.
  void Run(IBehavior& behavior, TCpuTimer& tm);

 private:
  TGame& game;  // the game played, not owned
  const TMatchRules rules;
  TGameLog* log;                           // the game log, or null; not owned
  std::vector<IMatchObserver*> observers;  // told in this order, not owned
  int nMoves = 0;                          // legal moves made
  bool reachedExit = false;                // the last legal move reached an exit
  bool illegal = false;                    // the rules refused the last move
  std::string reason;                      // their reason, or the robot's fault
  TEnding stopped = TEnding::none;         // the limit or fault of the caller's Stop or Fault
  bool finished = false;                   // Finish was called
};

#endif  // TAVRIK_GAME_MATCH_H
