// The robot's box of an entrant's version (platform/box.h): what it shows, and what it must never
// show of the league.
//
// A version's program is DIR/versions/ID/PROGRAM, started as "PROGRAM HOST PORT", so its box
// shows the system's folders, the version's own folder and the organiser's --box-ro folders,
// all read-only.  It must never show the league's database, the game logs (they hold the
// season's labyrinths), the uploads, the Slurm batches (the season's labyrinth files), the export,
// nor any other version's files: a box that would is refused before the program starts.  Besides
// these, every box hides what platform::StandardSecrets names (the working and home folders, the
// machine's /tmp).
//
// The workers of "tavrik-league serve" make the box of each game from it, and the Slurm
// dispatcher checks the same box before it asks the arena on the nodes to make it.
#ifndef TAVRIK_LEAGUE_BOX_H
#define TAVRIK_LEAGUE_BOX_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "arena/plan.h"

namespace league {

// Whether the league's robots play in their boxes, and what every box shows beyond a version's
// own folder.
struct TBoxing {
  bool on = true;                     // false: in the plain sandbox (serve --unboxed)
  std::vector<std::string> readOnly;  // --box-ro folders
};

// The words that start a version's program: the program, then the game's address.
std::vector<std::string> ProgramWords(const std::string& program);

// What no box of submission "submission" in the league in "dir" may show.
std::vector<platform::TSecret> LeagueSecrets(const std::string& dir, int64_t submission);

// The box of the program "program" (an absolute path) of submission "submission", checked
// against LeagueSecrets: null with "why" set to one line when it cannot be planned (the program
// is gone, a folder is closed to the box's user, a --box-ro folder is missing) or would show what
// it must not.
std::shared_ptr<const arena::TRobotBox> VersionBox(const std::string& dir, int64_t submission,
                                                   const std::string& program,
                                                   const TBoxing& boxing, std::string& why);

// "" when the --box-ro folders of "boxing" show nothing of the league in "dir" that a box must
// hide; otherwise one line that says which folder would show what.
std::string CheckShownFolders(const std::string& dir, const TBoxing& boxing);

}  // namespace league

#endif  // TAVRIK_LEAGUE_BOX_H
