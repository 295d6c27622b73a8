// One game of an entrant's program: on a labyrinth and start of the season, within the season's
// limits, through the arena's referee of an external robot, the program in its sandbox.
#ifndef TAVRIK_LEAGUE_PLAY_H
#define TAVRIK_LEAGUE_PLAY_H

#include <cstdio>
#include <string>

#include "arena/result.h"
#include "arena/store.h"
#include "league/season.h"

namespace league {

// Plays the program at "program" (a path) from "start" of "lab".  The program is started as
// "PROGRAM HOST PORT", with TAVRIK_HOST and TAVRIK_PORT in its environment too.  The game log
// goes to "log" and the program's output to "output" when they are given (not null, not -1).
arena::TGameResult PlayProgram(const std::string& program, const TSeasonLabyrinth& lab,
                               const TSeasonStart& start, const arena::TRunSettings& limits,
                               FILE* log, int output);

// Whether a qualifying game shows that the program connects and plays by the protocol: it won,
// made an illegal move or reached the move limit.  Otherwise false, with "reason" in words.
bool Qualifies(const arena::TGameResult& r, std::string& reason);

}  // namespace league

#endif  // TAVRIK_LEAGUE_PLAY_H
