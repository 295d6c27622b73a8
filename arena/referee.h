// One game of the run as the arena referees it: the board's copy, the game, the move count
// against the limit, the per-move times, the verdict and the game log.  Both players drive it,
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
#include "game/move_timings.h"

namespace arena {

// The verdict texts that the robot receives.
constexpr char WonMessage[] = "Cestitamo, prisel si do izhoda.";
constexpr char MoveLimitMessage[] = "Naredil si prevec korakov.";
constexpr char CpuLimitMessage[] = "Porabil si prevec procesorjevega casa.";
constexpr char MoveTimeMessage[] = "Prekoracil si cas za potezo.";

// The wall-clock allowance in milliseconds for move number "asked" (0 for the first), or
// infinity when there is no limit.
double MoveAllowanceMs(const TRunSettings& limits, int asked);

class TArenaReferee {
 public:
  // A game on a copy of "lab" from "start" with at most "maxMoves" moves; "log" (may be null)
  // receives the game log, which is not closed here.
  TArenaReferee(const TBoard& lab, const TStart& start, int maxMoves, FILE* log);
  TArenaReferee(const TArenaReferee&) = delete;
  TArenaReferee& operator=(const TArenaReferee&) = delete;

  const TGame& Game() const { return *game; }
  // Writes the head of the log: the labyrinth with the start and the player's name.
  void Begin(const std::string& playerName);
  bool Begun() const { return begun; }
  // True while the game goes on: no verdict yet and the move limit not reached.  When the limit
  // is reached this ends the game with its verdict.
  bool WantsMove();
  // Applies a move that took "ns" nanoseconds to arrive and logs it.  Ends the game on an
  // illegal move; after a legal one, by the processor-time limit when "overCpu" (by the move
  // limit instead when this was the last move allowed), else as won on an exit.
  // REQUIRES: WantsMove() was true.
  void Apply(TMove_ move, int64_t ns, bool overCpu = false);
  // Ends the game from outside (a limit the caller measured, a crash, a protocol fault).
  // REQUIRES: the game has not ended.
  void End(TCause_ cause, const std::string& message);
  // The moves asked for so far (the illegal one included).
  int MovesAsked() const { return int(timings.Count()); }
  bool Ended() const { return ended; }
  TCause_ Cause() const { return cause; }
  const std::string& Message() const { return message; }

  // Writes the log's tail (verdict and counters; the processor time when "cpuSeconds" is
  // given, that is not negative), except after a crash or a protocol fault, and fills the
  // outcome of "r".  REQUIRES: the game has ended.
  void Finish(double cpuSeconds, TGameResult& r);

 private:
  std::unique_ptr<TBoard> board;   // the game's own copy of the labyrinth
  std::unique_ptr<TGame> game;
  int maxMoves;
  FILE* log;                       // not owned; may be null
  int nMoves = 0;                  // legal moves applied
  TMoveTimings timings;            // the wall-clock time of each move asked for
  bool begun = false;             // the log's head is written
  bool ended = false;
  TCause_ cause = causeCrash;
  std::string message;
};

}  // namespace arena

#endif  // TAVRIK_ARENA_REFEREE_H
