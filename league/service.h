// The league's workers: threads that qualify queued submissions and play every qualified
// version on the whole season, writing each game as it ends.
//
// What is to be done is read from the database, never kept only in memory: a submission is
// queued, qualifying or playing there, and a version's missing games are the season's starts
// without a row in games.  A game's log is written whole (a temporary file renamed into place)
// before its row is committed, and the row is unique per version and start, so a kill of the
// process at any moment loses no finished game, and a restart plays only the games without a
// row, none twice.  A qualification cut short by a kill is done again.
//
// Every game, the qualifying one included, is played in the version's box (league/box.h) unless
// the league is served unboxed.  A submission whose box cannot be made, or would show what it
// must not, is refused at its qualification with the reason.
//
// All writes of the service go through one connection under one lock; SQLite's write-ahead log
// lets the web server's own connections read meanwhile.
#ifndef TAVRIK_LEAGUE_SERVICE_H
#define TAVRIK_LEAGUE_SERVICE_H

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "arena/plan.h"
#include "league/box.h"
#include "league/db.h"
#include "league/season.h"

namespace league {

class TLeagueService {
 public:
  // The service of the league in "dir" with "workers" threads, which play the season's games
  // unless "playSeason" is false (the games go to a cluster): then they only qualify.  The
  // robots play as "boxing" says.  What stops a worker, or keeps a version from its games, is
  // said in one line on "messages".  Opens the database and reads the season; throws TDbError
  // when it cannot.
  TLeagueService(const std::string& dir, int workers, bool playSeason = true,
                 TBoxing boxing = TBoxing(), FILE* messages = stderr);
  // Stops the workers (see Stop).
  ~TLeagueService();
  TLeagueService(const TLeagueService&) = delete;
  TLeagueService& operator=(const TLeagueService&) = delete;

  // Starts the workers.  REQUIRES: not started.
  void Start();
  // Lets the workers finish the games they play and joins them.
  void Stop();
  // Tells the workers that a submission may be waiting, so that they look now.
  void Wake();

  const TSeason& Season() const { return season; }
  // Games recorded by this service since it started.
  int64_t GamesPlayed() const;
  // The first failure that stopped a worker (a database that cannot be written); "" when none.
  std::string Failure() const;

 private:
  struct TTask {
    int64_t submission = 0;
    std::string program;   // absolute path
    bool qualify = false;  // the qualifying game, else a game of the season
    const TSeasonLabyrinth* lab = nullptr;
    const TSeasonStart* start = nullptr;
    std::shared_ptr<const arena::TRobotBox> box;  // null: the plain sandbox, or none made
    std::string noBox;                            // why the box cannot be made; "" when it can
  };

  void Work();
  bool Take(TTask& t);
  // Lets a submission go from "taken", so that a later look at the database may queue it
  // again.  REQUIRES: mutex held.
  void Release(int64_t submission);
  // Whether "submission" was let go since "releases" stood at "seen".  REQUIRES: mutex held.
  bool ReleasedSince(int64_t submission, uint64_t seen) const;
  void Refresh();
  void FlushScores(bool all);
  void Qualify(const TTask& t);
  void PlaySeasonGame(const TTask& t);

  const std::string dir;
  const int workers;
  const bool playSeason;
  const TBoxing boxing;
  FILE* const messages;
  TSeason season;
  std::vector<std::pair<const TSeasonLabyrinth*, const TSeasonStart*>> seasonStarts;

  std::mutex dbMutex;       // guards db
  std::unique_ptr<TDb> db;  // every write of the service

  mutable std::mutex mutex;  // guards what follows
  std::condition_variable wake;
  bool stopping = false;
  std::deque<TTask> toQualify;
  std::deque<TTask> toPlay;
  std::set<int64_t> taken;  // submissions queued in memory (qualifying or with games loaded)
  // Each submission let go from "taken", with the count of releases when it was: a look at the
  // database that began before a release read that submission's state from before it, and must
  // not queue it on that.
  uint64_t releases = 0;
  std::map<int64_t, uint64_t> releasedAt;
  std::set<int64_t> dirty;  // versions in play whose score lags behind their games
  std::map<int64_t, std::chrono::steady_clock::time_point> scored;  // when each was updated
  std::chrono::steady_clock::time_point lastRefresh;
  int64_t played = 0;
  std::string failure;
  std::vector<std::thread> threads;
};

}  // namespace league

#endif  // TAVRIK_LEAGUE_SERVICE_H
