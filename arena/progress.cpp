/*
 * Words a run's counts and feeds them to the shared display. Done, Total and ProgressText switch
 * from labyrinths to games on the same test, so the bar and its text speak of the same phase. A
 * change to that test must be made in all three.
 */
#include "arena/progress.h"

namespace arena {

namespace {

std::string Duration(double s) {
  // Rounded before the form is chosen, so 59.6 gives 1:00 and not 60 s; 3725 gives 1:02:05.
  const long t = long(s + 0.5);
  char buf[32];
  if (t >= 3600)
    std::snprintf(buf, sizeof buf, "%ld:%02ld:%02ld", t / 3600, t / 60 % 60, t % 60);
  else if (t >= 60)
    std::snprintf(buf, sizeof buf, "%ld:%02ld", t / 60, t % 60);
  else
    std::snprintf(buf, sizeof buf, "%ld s", t);
  return buf;
}

}  // namespace

std::string ProgressText(const TProgressCounts& c, double elapsed) {
  if (c.made < c.labyrinths)
    return std::to_string(c.made) + "/" + std::to_string(c.labyrinths) + " labyrinths made";
  std::string s = std::to_string(c.done) + "/" + std::to_string(c.total) + " games, " +
                  std::to_string(c.won) + " won, " + std::to_string(c.failed) + " failed";
  // Both tests keep the divisions below from a zero: 400 of 1000 games in 20 s make 20.0 games/s
  // and 30 s left.
  if (c.done > 0 && elapsed > 0) {
    const double rate = c.done / elapsed;
    char buf[64];
    std::snprintf(buf, sizeof buf, ", %.1f games/s", rate);
    s += buf;
    if (c.done < c.total) s += ", " + Duration((c.total - c.done) / rate) + " left";
  }
  return s;
}

TProgress::TProgress(FILE* out, bool terminal, double plainEverySeconds)
    : display(out, terminal, "tavrik-arena", plainEverySeconds) {}

namespace {

// What the bar counts: the labyrinths while they are made, then the games.
int64_t Done(const TProgressCounts& c) { return c.made < c.labyrinths ? c.made : c.done; }
int64_t Total(const TProgressCounts& c) { return c.made < c.labyrinths ? c.labyrinths : c.total; }

}  // namespace

void TProgress::Update(const TProgressCounts& c) {
  // The text goes in as a callable, to be built on demand; Finish and Abandon build theirs at
  // once.
  display.Update(Done(c), Total(c), [&] { return ProgressText(c, display.Elapsed()); });
}

void TProgress::Finish(const TProgressCounts& c) {
  display.Finish(Done(c), Total(c), ProgressText(c, display.Elapsed()));
}

void TProgress::Abandon(const TProgressCounts& c) {
  display.Close(Done(c), Total(c), ProgressText(c, display.Elapsed()));
}

}  // namespace arena
