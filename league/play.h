// One game of an entrant's program: on a labyrinth and start of the season, within the season's
// limits, through the arena's referee of an external robot, the program in its box (or, in a
// league served unboxed, in the plain sandbox).
#ifndef TAVRIK_LEAGUE_PLAY_H
#define TAVRIK_LEAGUE_PLAY_H

#include <cstdio>
#include <memory>
#include <string>

#include "arena/plan.h"
#include "arena/result.h"
#include "arena/store.h"
#include "league/season.h"

namespace league {

// The most bytes of a game log that the league copies (from a Slurm shard) or serves.
constexpr size_t MaxGameLogBytes = size_t(64) << 20;

// The game log (or a robot's output) at "path": a regular file of at most MaxGameLogBytes, read
// without following a link; false otherwise.
bool ReadGameLog(const std::string& path, std::string& text);

// Plays the program at "program" (a path) from "start" of "lab", in "box" (null: in the plain
// sandbox).  The program is started as "PROGRAM HOST PORT", with TAVRIK_HOST and TAVRIK_PORT in
// its environment too.  The game log goes to "log" when it is not null.  What the program prints
// goes to "output" when it is not -1, at most platform::DefaultOutputCap bytes of it and a last
// line that counts the rest, so that a flood of output neither fills the disk nor stops the
// program.  Throws std::runtime_error when its output cannot be captured.
arena::TGameResult PlayProgram(const std::string& program, const TSeasonLabyrinth& lab,
                               const TSeasonStart& start, const arena::TRunSettings& limits,
                               const std::shared_ptr<const arena::TRobotBox>& box, FILE* log,
                               int output);

// Whether a qualifying game shows that the program connects and plays by the protocol: it won,
// made an illegal move or reached the move limit.  Otherwise false, with "reason" in words.
bool Qualifies(const arena::TGameResult& r, std::string& reason);

}  // namespace league

#endif  // TAVRIK_LEAGUE_PLAY_H
