// The command line of tavrik-league: init, entrant, submit, serve, standings, export.
//
// Exit status: 0 done; 1 the work could not be done (a database or a folder that cannot be
// used, an address that cannot be listened on, a league served already); 2 a bad command line
// or bad labyrinths; 3 an internal error; 4 refused: an entrant's name, or a submission, with the
// reason; 5 a service where no robot's box can be made (and --unboxed is not given).
#ifndef TAVRIK_LEAGUE_CLI_H
#define TAVRIK_LEAGUE_CLI_H

#include <cstdio>
#include <string>
#include <vector>

namespace league {

// Runs the command of "args" (the arguments after the program's name); normal output to "out",
// messages and progress to "err".
int LeagueMain(const std::vector<std::string>& args, FILE* out, FILE* err);

// The text of --help.
const char* LeagueUsage();

}  // namespace league

#endif  // TAVRIK_LEAGUE_CLI_H
