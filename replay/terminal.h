// A game drawn as text: one frame per state, and the frames played as an animation.
#ifndef TAVRIK_REPLAY_TERMINAL_H
#define TAVRIK_REPLAY_TERMINAL_H

#include <cstdio>
#include <string>
#include <vector>

#include "replay/record.h"

namespace replay {

struct TFrameStyle {
  bool utf8 = true;    // block and arrow characters; else plain ASCII
  bool color = false;  // ANSI colours
};

// Draws the states of one game.  Holds what every frame needs, computed once; the record must
// outlive it.
class TTextFrames {
 public:
  TTextFrames(const TGameRecord& record, TFrameStyle style);

  // The board at state n with a status block: the move, the robot, the counters and the cost;
  // the illegal move and the verdict where they happen.  Each line ends with "\n".
  // REQUIRES: 0 <= n < record.StateCount().
  std::string Frame(int n) const;

 private:
  struct TChange {
    int n;  // the state from which the tile holds
    int x, y;
    TTile_ tile;
  };

  std::string BoardLines(int n) const;
  std::string StatusLines(int n) const;
  std::string Cell(const TBoard& b, int n, int x, int y, const std::vector<char>& cone) const;

  const TGameRecord& r;
  TFrameStyle style;
  std::vector<int> firstSeen;    // per cell: the first state that saw it, -1 never
  std::vector<int> firstVisit;   // per cell: the first state the robot stood on it, -1 never
  std::vector<TChange> changes;  // every changed tile, by state
};

// Plays states "from" to the end on "out" at "fps" frames per second; on a terminal ("ansi")
// each frame replaces the last, else the frames follow one another.  REQUIRES: fps > 0.
void PlayFrames(const TTextFrames& frames, int from, int count, double fps, bool ansi, FILE* out);

}  // namespace replay

#endif  // TAVRIK_REPLAY_TERMINAL_H
