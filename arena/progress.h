// What a run shows while it plays: on a terminal a bar that redraws itself in place, elsewhere a
// plain line every few seconds.  Games done, won and failed, the rate and the time left.
#ifndef TAVRIK_ARENA_PROGRESS_H
#define TAVRIK_ARENA_PROGRESS_H

#include <chrono>
#include <cstdio>
#include <string>

namespace arena {

struct TProgressCounts {
  int total = 0;   // games this run plays
  int done = 0;    // of them, finished
  int won = 0;     // of the finished, won
  int failed = 0;  // of the finished, lost
};

// The progress text without decoration, e.g. "412/1000 games, 400 won, 12 failed, 35.2 games/s,
// 17 s left"; the rate and the time left once a game is done.
std::string ProgressText(const TProgressCounts& c, double elapsedSeconds);

class TProgress {
 public:
  using TClock = std::chrono::steady_clock;

  // Writes to "out"; "terminal" selects the bar.  "plainEverySeconds" spaces the plain lines.
  TProgress(FILE* out, bool terminal, double plainEverySeconds = 5.0);

  // Shows the counts when it is time: the bar at most about ten times a second, the plain line
  // every plainEverySeconds.
  void Update(const TProgressCounts& c);
  // The final state: the bar completed and ended with a line feed, or one last plain line.
  void Finish(const TProgressCounts& c);

 private:
  void Show(const TProgressCounts& c);

  FILE* out;
  bool terminal;
  double plainEvery;         // seconds between plain lines
  TClock::time_point start;  // when the run began
  TClock::time_point last;   // when the counts were last shown
  bool shown = false;        // anything shown yet
};

}  // namespace arena

#endif  // TAVRIK_ARENA_PROGRESS_H
