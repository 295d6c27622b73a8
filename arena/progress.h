// What a run shows while it plays, in the one progress display of platform/progress.h: the
// labyrinths made, then the games done, won and failed, the rate and the time left.
#ifndef TAVRIK_ARENA_PROGRESS_H
#define TAVRIK_ARENA_PROGRESS_H

#include <cstdio>
#include <string>

#include "platform/progress.h"

namespace arena {

struct TProgressCounts {
  int total = 0;       // games this run plays
  int done = 0;        // of them, finished
  int won = 0;         // of the finished, won
  int failed = 0;      // of the finished, lost
  int labyrinths = 0;  // to be made before the games
  int made = 0;        // of them, made
};

// The progress text without decoration, e.g. "412/1000 games, 400 won, 12 failed, 35.2 games/s,
// 17 s left"; the rate and the time left once a game is done.  While labyrinths are still being
// made, "120/1000 labyrinths made".
std::string ProgressText(const TProgressCounts& c, double elapsedSeconds);

// The run's progress in its words on the one display of platform/progress.h.
class TProgress {
 public:
  // Writes to "out"; "terminal" selects the bar.  "plainEverySeconds" spaces the plain lines.
  TProgress(FILE* out, bool terminal, double plainEverySeconds = 5.0);

  // Shows the counts when it is time: the bar at most about ten times a second, the plain line
  // every plainEverySeconds.
  void Update(const TProgressCounts& c);
  // The final state: the bar completed and ended with a line feed, or one last plain line.
  void Finish(const TProgressCounts& c);
  // The run stops short: the bar ended with a line feed, so that a message can follow on a line
  // of its own; no plain line.
  void Abandon(const TProgressCounts& c);

 private:
  platform::TProgress display;
};

}  // namespace arena

#endif  // TAVRIK_ARENA_PROGRESS_H
