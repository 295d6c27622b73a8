// The league's games on a Slurm cluster: each version in play goes out as one job array of
// tavrik-arena shards, and the games of its shards are imported when the job has left the queue.
//
// A batch is a folder DIR/slurm/vID-N (version ID, its Nth batch) that every node must see:
// the job's script, the job's id once submitted, and one arena run directory per shard.  The
// season's labyrinths are written once as files into DIR/slurm/season, from which the arena
// draws the same starts as the league (the same seed, the same digests).  The state of a batch
// is in its folder, and the games in the database, so a service killed at any moment finds its
// batches again: a job still queued is waited for, a finished one imported (a game already
// recorded is not recorded again).  A version whose batch left games missing (a failed task)
// gets a new batch for it; one whose batch brought no game at all is not sent again until the
// service starts again (the nodes cannot run it: the tasks' output in its folder says why).
//
// The arena on the nodes boxes the robot as the service would (--box on, the same --box-ro
// folders), or plays it unboxed (--box off) in a league served unboxed.  The dispatcher checks
// each version's box against what it must not show of the league before it sends it.
#ifndef TAVRIK_LEAGUE_SLURM_H
#define TAVRIK_LEAGUE_SLURM_H

#include <atomic>
#include <cstdint>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "league/box.h"
#include "league/db.h"
#include "league/season.h"

namespace league {

struct TSlurmOptions {
  std::string arena;                    // the tavrik-arena program, as the nodes find it
  int shards = 4;                       // tasks of each version's job array
  int cpusPerTask = 1;                  // games at once in each task
  std::vector<std::string> sbatchArgs;  // more options of sbatch (a partition, an account)
  TBoxing boxing;                       // the robots' boxes on the nodes (tavrik-arena --box)
};

class TSlurmDispatcher {
 public:
  // The dispatcher of the league in "dir" (its database opened here).  Throws TDbError when the
  // database cannot be opened.
  TSlurmDispatcher(const std::string& dir, const TSlurmOptions& options);
  ~TSlurmDispatcher();
  TSlurmDispatcher(const TSlurmDispatcher&) = delete;
  TSlurmDispatcher& operator=(const TSlurmDispatcher&) = delete;

  // Looks at the batches every "everyMs" on a thread of its own until Stop.
  void Start(int everyMs = 2000);
  void Stop();

  // One look: imports every batch whose job has left the queue, then submits a batch for every
  // version in play that has games missing and no batch in the queue.  Messages (a failed
  // sbatch) go to standard error.
  void Round();

  // Games imported since the start.
  int64_t Imported() const { return imported; }

 private:
  struct TBatch {
    std::string folder;  // absolute
    int64_t submission = 0;
    std::string job;    // "" before it was submitted
    bool done = false;  // imported
  };

  std::vector<TBatch> Batches() const;
  bool JobQueued(const std::string& job) const;
  void Import(TBatch& b);
  void Submit(int64_t submission, const std::string& program, int n);
  std::string SeasonFolder();
  void Refuse(int64_t submission, const std::string& why);

  const std::string dir;
  const TSlurmOptions options;
  std::unique_ptr<TDb> db;
  TSeason season;
  bool seasonWritten = false;
  std::set<int64_t> heldBack;  // versions not sent again: their box, or a batch without games
  std::atomic<bool> stopping{false};
  std::atomic<int64_t> imported{0};
  std::thread thread;
};

}  // namespace league

#endif  // TAVRIK_LEAGUE_SLURM_H
