/*
 * Picks the player by the entry's builtin flag; the output descriptor, the notes and their cap
 * reach only an external robot.
 */
#include "arena/players.h"

namespace arena {

void PlayGame(const TRobotEntry& robot, const TBoard& lab, const TStart& start,
              const TRunSettings& limits, FILE* log, int robotOutput, TGameResult& r, FILE* notes,
              int64_t outputCap) {
  if (robot.builtin)
    PlayBuiltin(lab, start, limits, log, r);
  else
    PlayExternal(robot, lab, start, limits, log, robotOutput, r, notes, outputCap);
}

}  // namespace arena
