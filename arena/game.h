// One game of the run as both kinds of player play it: its own copy of the labyrinth from its
// start, the game on it, and its game log, kept in memory while the game runs so that its lines,
// each flushed, cost no system call; the log reaches its file whole at the end (a game cut short
// is played again anyway).
#ifndef TAVRIK_ARENA_GAME_H
#define TAVRIK_ARENA_GAME_H

#include <cstdio>
#include <memory>

#include "arena/plan.h"
#include "arena/result.h"
#include "game/match.h"
#include "game/move_timings.h"

namespace arena {

class TArenaGame {
 public:
  // A game on a copy of "lab" from "start"; "log" (may be null; not closed here) receives the
  // game log at Finish.
  TArenaGame(const TBoard& lab, const TStart& start, FILE* log);
  ~TArenaGame();
  TArenaGame(const TArenaGame&) = delete;
  TArenaGame& operator=(const TArenaGame&) = delete;

  TGame& Game() { return *game; }
  // The writer of the game log, for the match; null without a log.
  TGameLog* Log() { return gameLog.get(); }

  // Writes the log to its file, and fills the outcome of "r": the verdict, the moves and
  // counters of the game, the move times.
  void Finish(const TVerdict& verdict, const TMoveTimings& times, TGameResult& r);

 private:
  std::unique_ptr<TBoard> board;  // the game's own copy of the labyrinth
  std::unique_ptr<TGame> game;
  FILE* log;  // not owned; may be null
  char* buffer = nullptr;
  size_t bufferSize = 0;
  FILE* memory = nullptr;  // over "buffer"
  std::unique_ptr<TGameLog> gameLog;
};

}  // namespace arena

#endif  // TAVRIK_ARENA_GAME_H
