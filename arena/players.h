// Playing one game of the run: the built-in robot in this process, or an external robot program
// over a connection of its own.  Each game is independent of every other: many may be played at
// once on different threads.
#ifndef TAVRIK_ARENA_PLAYERS_H
#define TAVRIK_ARENA_PLAYERS_H

#include <cstdio>

#include "arena/plan.h"
#include "arena/result.h"
#include "arena/store.h"
#include "platform/output_capture.h"

namespace arena {

// Plays robot "robot" on a copy of "lab" from "start" within the run's limits.  Fills the
// outcome and the measurements of "r" (the caller has filled in the game); writes the game log
// to "log" when it is not null, in the test server's log format.  An external robot's standard
// output and error go to "robotOutput" (not owned) when it is not -1.  A robot that cannot be
// started, crashes, hangs or breaks the protocol loses the game with the cause recorded; every
// process it started is gone when this returns.  "outputCap" is the robot's output budget of the
// game (TRunRequest::outputCap), which its notes keep within too.
void PlayGame(const TRobotEntry& robot, const TBoard& lab, const TStart& start,
              const TRunSettings& limits, FILE* log, int robotOutput, TGameResult& r,
              FILE* notes = nullptr, int64_t outputCap = platform::DefaultOutputCap);

// The two kinds of robot that PlayGame dispatches to.
void PlayBuiltin(const TBoard& lab, const TStart& start, const TRunSettings& limits, FILE* log,
                 TGameResult& r);
// An external robot's standard error is also kept in "notes" (not owned), when it is not null,
// line by line with the number of the move during which each line came (referee/notes.h), at
// most "outputCap" bytes of it, the robot's output budget of the game.
void PlayExternal(const TRobotEntry& robot, const TBoard& lab, const TStart& start,
                  const TRunSettings& limits, FILE* log, int robotOutput, TGameResult& r,
                  FILE* notes = nullptr, int64_t outputCap = platform::DefaultOutputCap);

}  // namespace arena

#endif  // TAVRIK_ARENA_PLAYERS_H
