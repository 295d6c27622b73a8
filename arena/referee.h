// One game of the run as the arena referees it: the game's own referee (the match, with its
// move limit, verdicts and game log), the per-move times, and the two endings that only an
// external robot can bring about, a crash and a breach of the protocol.  Both players drive it,
// one move at a time.
#ifndef TAVRIK_ARENA_REFEREE_H
#define TAVRIK_ARENA_REFEREE_H

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "arena/plan.h"
#include "arena/result.h"
#include "arena/store.h"
#include "game/match.h"
#include "game/move_timings.h"

namespace arena {

// The wall-clock allowance in milliseconds for move number "asked" (0 for the first), or
// infinity when there is no limit.
double MoveAllowanceMs(const TRunSettings& limits, int asked);

class TArenaReferee {
 public:
  // A game on a copy of "lab" from "start" with at most "maxMoves" moves; "log" (may be null)
  // receives the game log when the game is finished, which is not closed here.
  TArenaReferee(const TBoard& lab, const TStart& start, int maxMoves, FILE* log);
  ~TArenaReferee();
  TArenaReferee(const TArenaReferee&) = delete;
  TArenaReferee& operator=(const TArenaReferee&) = delete;

  const TGame& Game() const { return *game; }
  // Starts the match, whose log begins with the labyrinth and the player's name.
  // REQUIRES: not begun yet.
  void Begin(const std::string& playerName);
  bool Begun() const { return match != nullptr; }
  // True while the game goes on: begun, and neither the match nor the robot has ended it.
  bool WantsMove() const;
  // Applies a move that took "ns" nanoseconds to arrive.  After a legal one, "overCpu" ends the
  // game by the processor-time limit (the match decides between that, the move limit and the
  // win).  REQUIRES: WantsMove().
  void Apply(TMove_ move, int64_t ns, bool overCpu = false);
  // Ends the game by a limit that the caller measured, causeMoveTime or causeCpu; also before
  // Begin.  REQUIRES: not ended.
  void Stop(TCause_ limit);
  // Ends the game by the robot's fault, causeCrash or causeProtocol, with what went wrong.
  // REQUIRES: not ended.
  void Fault(TCause_ fault, const std::string& message);
  bool Ended() const;
  // The cause and the message of the end.  REQUIRES: Ended().
  TCause_ Cause() const;
  std::string Message() const;
  // The moves asked for so far (the illegal one included).
  int MovesAsked() const { return int(timings.Count()); }

  // Writes the log (the verdict, then the counters, "extra" and the move times, except after the
  // robot's fault, whose log ends after its last move as the test server's does) and fills the
  // outcome and the move times of "r".  REQUIRES: Begun() and Ended().
  void Finish(std::vector<TExtraStat> extra, TGameResult& r);

 private:
  std::unique_ptr<TBoard> board;  // the game's own copy of the labyrinth
  std::unique_ptr<TGame> game;
  const int maxMoves;
  FILE* log;  // not owned; may be null
  // The log is kept in memory while the game runs, so that its lines, each flushed, cost no
  // system call; it reaches "log" whole at the end.  A game cut short is played again anyway.
  char* buffer = nullptr;
  size_t bufferSize = 0;
  FILE* memory = nullptr;  // over "buffer"
  std::unique_ptr<TGameLog> gameLog;
  std::unique_ptr<TMatch> match;
  TMoveTimings timings;                 // the wall-clock time of each move asked for
  TEnding pendingStop = TEnding::none;  // a limit reached before Begin
  TCause_ fault = causeWon;             // causeCrash or causeProtocol once the robot is at fault
  std::string faultMessage;
};

}  // namespace arena

#endif  // TAVRIK_ARENA_REFEREE_H
