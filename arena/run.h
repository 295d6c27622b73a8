// A run: the games of one shard played on parallel workers into a run's directory, skipping the
// games that the directory already holds; and the summary files of a directory.
#ifndef TAVRIK_ARENA_RUN_H
#define TAVRIK_ARENA_RUN_H

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "arena/plan.h"
#include "arena/store.h"
#include "platform/output_capture.h"

namespace arena {

struct TRunRequest {
  std::vector<TRobotEntry> robots;
  std::vector<TLabyrinth> labs;
  TRunSettings settings;
  int jobs = 1;                                    // parallel workers
  std::string dir;                                 // the run's directory
  FILE* progress = stderr;                         // where the progress goes; null for none
  bool terminal = false;                           // the progress goes to a terminal: draw a bar
  int64_t outputCap = platform::DefaultOutputCap;  // bytes of an external robot's output kept
                                                   // per game; the rest is counted and dropped
};

struct TRunCounts {
  int planned = 0;         // games of this shard
  int before = 0;          // of them, already in the directory
  int played = 0;          // played now
  bool badInput = false;   // a labyrinth holds no game: nothing was planned
  double makeSeconds = 0;  // wall-clock time of making the labyrinths
  double playSeconds = 0;  // wall-clock time of playing the games (with their pages)
};

// Makes the request's labyrinths that are not made yet, then plays the missing games of its
// shard, all on "jobs" worker threads; each game's pages are written as it ends when the
// report will list them all.  True when every game was played and recorded; false, with "err"
// set to one line, when a labyrinth holds no game (badInput, before anything is written), the
// directory cannot be used (see TResultStore::Open; also when it holds games that this run does
// not have), or a game's log or record cannot be written; such a game is not recorded, so the
// next run plays it again.  Games in flight when a write fails are finished first.
// When "kept" is given, the directory's store is handed over in it after the games (still open,
// and so locked for this process), for the summary.
bool RunGames(TRunRequest& req, TRunCounts& counts, std::string& err,
              std::unique_ptr<TResultStore>* kept = nullptr);

// The game log's file name of a game, unique in a run: robot, labyrinth and start, made safe as
// a file name, with a short hash of the game's key.
std::string LogFileNameOf(const TGameResult& r);

// Where an external robot's standard output and error go, beside its game log "log" (which ends
// in ".log"): the same name ending in ".out".  Kept only when the robot printed something; at
// most TRunRequest::outputCap bytes of it, and a last line that counts what was dropped.
std::string RobotOutputOf(const std::string& log);
// The file of an external robot's notes beside its game's log (referee/notes.h): the same name
// ending in ".notes".  Kept only when the robot wrote some.
std::string RobotNotesOf(const std::string& log);

// The result of a planned game before it is played: who plays where, from which start.
TGameResult GameHeader(const TPlannedGame& g, const std::vector<TRobotEntry>& robots,
                       const std::vector<TLabyrinth>& labs);

// Writes the missing pages of the games that the report lists (on a thread per core), prints
// the summary table of "store" to "out" and writes DIR/summary.csv and DIR/report.html
// (each through a temporary file, so that a reader never sees half of one).  False, with
// "err" set, when a file cannot be written.
bool WriteSummary(const TResultStore& store, FILE* out, std::string& err);

}  // namespace arena

#endif  // TAVRIK_ARENA_RUN_H
