#include "arena/players.h"

namespace arena {

void PlayGame(const TRobotSpec& robot, const TBoard& lab, const TStart& start,
              const TRunSettings& limits, FILE* log, TGameResult& r) {
  if (robot.builtin)
    PlayBuiltin(lab, start, limits, log, r);
  else
    PlayExternal(robot, lab, start, limits, log, r);
}

}  // namespace arena
