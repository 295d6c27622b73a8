// A run's directory: DIR/arena.json (the settings), DIR/results.jsonl (one line per finished
// game) and DIR/logs/ (one game log per game).
//
// Crash safety.  A game's log is written and closed before its record is appended, and a record
// is appended with one write() of the whole line to a file opened for appending, so a run that
// is killed at any moment (SIGKILL included) leaves every finished game's record whole, at most
// one torn last line, and perhaps the logs of games in flight.  Open cuts a torn last line off;
// a later run overwrites the logs of the games it plays again.  Records reach the disk with the
// operating system's own write-back; Sync forces them there at the end of a run.  One run at a
// time writes to a directory: Open locks results.jsonl until the store is destroyed (where the
// file system has locks).
#ifndef TAVRIK_ARENA_STORE_H
#define TAVRIK_ARENA_STORE_H

#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "arena/result.h"
#include "platform/file.h"

namespace arena {

// The most drawn starts per labyrinth, and the most shards a run may be split into.
constexpr int MaxStarts = 100000;
constexpr int MaxShards = 1000000;

// What a run's directory is to hold, beside the settings: so that a report can tell a whole
// run from one that was stopped or a merge that misses shards.  Not a setting of the results: a
// run may continue with more robots or labyrinths, and the plan follows.
struct TRunPlan {
  int64_t games = -1;     // games the directory is to hold (a shard's share, a merge's whole
                          // run); -1 when not known (a directory written before plans were kept)
  int64_t runGames = -1;  // games of the whole run, every shard together; -1 when not known
  int merged = 0;         // for a merge: the shards it joins; 0 for a run's own directory
  int mergedOf = 0;       // for a merge: the shards of the run

  bool operator==(const TRunPlan& o) const {
    return games == o.games && runGames == o.runGames && merged == o.merged &&
           mergedOf == o.mergedOf;
  }
};

// The settings that decide a run's results.  A run continues in a directory only with the same
// settings, and merge joins only directories of equal settings (the shard aside).
struct TRunSettings {
  int maxMoves = LocalMoveLimit;
  double maxCpu = 0;          // seconds of the robot's processor time; 0: no limit
  int maxMemMb = 0;           // the robot's memory in MiB; 0: no limit
  int moveMs = 0;             // wall-clock milliseconds per move; 0: no limit
  int firstMoveMs = 0;        // the same for the first move; 0: as moveMs
  int starts = 0;             // drawn starts per labyrinth beyond its own
  uint64_t seed = 0;          // seeds the drawn starts
  int shard = 0, shards = 1;  // this run plays share "shard" of "shards"
  TRunPlan plan;              // what the directory is to hold; compared by no one

  // The settings and the plan as one JSON line.
  std::string ToJson() const;
  static std::optional<TRunSettings> FromJson(const std::string& line);
  // The first setting other than the shard in which the two differ, as "name A vs B"; "" when
  // they agree.
  std::string DifferenceFrom(const TRunSettings& o) const;
};

class TResultStore {
 public:
  // Opens DIR as the directory of a run with "settings", creating it, its logs/ and its
  // arena.json when missing (arena.json is written again when only the plan differs), and reads
  // the records there.  A torn last line (one without its
  // line feed) is cut off the file.  Nothing, with "err" set to one line naming the file and
  // what is wrong, when DIR holds a run of other settings, a malformed whole line, a record that
  // repeats another's game, or a file that cannot be created, read or written, or when another
  // store (of this process or another) has DIR open.
  static std::unique_ptr<TResultStore> Open(const std::string& dir, const TRunSettings& settings,
                                            std::string& err);
  // Reads the settings and records of an existing run's directory without changing anything.
  // Nothing, with "err" set, as Open; a torn last line is skipped here.
  static std::unique_ptr<TResultStore> Read(const std::string& dir, std::string& err);

  TResultStore(const TResultStore&) = delete;
  TResultStore& operator=(const TResultStore&) = delete;

  const std::string& Dir() const { return dir; }
  const TRunSettings& Settings() const { return settings; }
  // The records in the file's order, including those appended since Open, each as Read gives it.
  std::vector<TGameResult> Results() const;
  bool Has(const std::string& key) const;
  // Whether a torn last line was found (and, by Open, cut off).
  bool HadTornLine() const { return tornLine; }

  // Appends one record as a whole line.  Safe to call from several threads.  False, with "err"
  // set, when the write fails; nothing is then recorded.  REQUIRES: opened by Open, and the
  // record's game not yet recorded.
  bool Append(const TGameResult& r, std::string& err);
  // Forces the records to the disk.  False, with "err" set, when that fails.
  bool Sync(std::string& err);

 private:
  TResultStore() = default;
  // Reads the records of results.jsonl, one line at a time, none longer than a record can be.
  // With "cutTornLine" a torn last line is cut from "file".  REQUIRES: "file" is open then.
  bool Load(bool cutTornLine, std::string& err);
  bool AddRecord(TGameResult r, std::string& err);

  std::string dir;                   // the run's directory
  TRunSettings settings;             // from DIR/arena.json
  platform::TFd file;                // results.jsonl opened for appending; none when only read
  mutable std::mutex mutex;          // guards what follows
  std::vector<TGameResult> results;  // every record, in file order
  std::set<std::string> keys;        // the games of "results"
  bool tornLine = false;
};

// The paths of a run's files.
std::string ResultsPath(const std::string& dir);
std::string SettingsPath(const std::string& dir);
std::string LogsDir(const std::string& dir);

// Makes "path" and its missing parents as directories.  False, with "err" set, on failure.
bool MakeDirs(const std::string& path, std::string& err);

// Prints a warning line to "note" when someone other than this user may change what is written
// into the folder "dir" (platform::ForeignFolderReason); nothing otherwise, or when "note" is null.
void WarnOfForeignFolder(const std::string& dir, FILE* note);

}  // namespace arena

#endif  // TAVRIK_ARENA_STORE_H
