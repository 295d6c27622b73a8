#include "arena/run.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

#include "arena/labyrinths.h"
#include "arena/pages.h"
#include "arena/players.h"
#include "arena/progress.h"
#include "arena/report.h"
#include "arena/summary.h"
#include "platform/console.h"
#include "platform/output_file.h"

namespace arena {

namespace {

uint32_t Fnv1a32(const std::string& s) {
  uint32_t h = 2166136261u;
  for (const unsigned char c : s) h = (h ^ c) * 16777619u;
  return h;
}

std::string SafeName(const std::string& s) {
  std::string out;
  for (const char c : s)
    out += (std::isalnum((unsigned char)c) || c == '.' || c == '_' || c == '-') ? c : '_';
  return out.empty() ? "_" : out;
}

// The most bytes of a labyrinth's name in a log's file name: with the robot's name and the
// start, the name stays well within the 255 bytes that a file name may have, and the hash of
// the whole key keeps it unique.
constexpr size_t MaxStemInName = 120;

// The last component of a path without its extension; the whole text for a generator's
// recipe; at most MaxStemInName bytes of either.
std::string StemOf(const TGameResult& r) {
  std::string stem = r.labyrinth;
  if (r.kind == "file") {
    stem = r.labyrinth.substr(r.labyrinth.find_last_of('/') + 1);
    const size_t dot = stem.find_last_of('.');
    if (dot != std::string::npos && dot != 0) stem.resize(dot);
  }
  if (stem.size() > MaxStemInName) stem.resize(MaxStemInName);
  return stem;
}

// The work shared by the workers of one run.
class TWorkQueue {
 public:
  TWorkQueue(const TRunRequest& req, TResultStore& store, std::vector<TPlannedGame> games)
      : req(req), store(store), games(std::move(games)) {
    counts.total = int(this->games.size());
  }

  // Step 1. Each worker takes the next game until none is left or a record failed.
  void Work() {
    for (;;) {
      const size_t i = next++;
      if (i >= games.size() || failed) return;
      TGameResult r;
      std::string why;
      bool ok = false;
      try {
        r = Play(games[i]);
        ok = store.Append(r, why);
      } catch (const TContractError& e) {
        why = DescribeContractError(e);
      } catch (const std::exception& e) {
        why = e.what();
      }
      std::lock_guard<std::mutex> lock(mutex);
      if (!ok && !failed) {
        failed = true;
        err = why;
      }
      if (!ok) return;
      ++counts.done;
      (r.Won() ? counts.won : counts.failed) += 1;
      changed.notify_all();
    }
  }

  // Step 2. The calling thread shows the progress until the workers are done.
  void ShowProgressUntilDone(size_t workers) {
    std::unique_ptr<TProgress> progress;
    if (req.progress) progress = std::make_unique<TProgress>(req.progress, req.terminal);
    std::unique_lock<std::mutex> lock(mutex);
    while (finishedWorkers < workers) {
      changed.wait_for(lock, std::chrono::milliseconds(100));
      if (progress) progress->Update(counts);
    }
    if (progress) progress->Finish(counts);
  }

  void WorkerDone() {
    std::lock_guard<std::mutex> lock(mutex);
    ++finishedWorkers;
    changed.notify_all();
  }

  bool Failed(std::string& why) const {
    why = err;
    return failed;
  }
  int Done() const { return counts.done; }

 private:
  TGameResult Play(const TPlannedGame& g) {
    TGameResult r = GameHeader(g, req.robots, req.labs);
    const TLabyrinth& lab = req.labs[size_t(g.labyrinth)];
    const TBoard board = lab.Board();
    r.fullCost = FullKnowledgeCost(board, g.start);
    r.log = "logs/" + LogFileNameOf(r);
    const TRobotEntry& robot = req.robots[size_t(g.robot)];
    const auto t0 = std::chrono::steady_clock::now();
    {
      // A game whose log cannot be written is not recorded: the run stops with the reason, and
      // a run after the cause is mended plays the game again, log and all.  The log appears
      // under its name only when whole (platform/output_file.h).
      const std::string logPath = req.dir + "/" + r.log;
      std::string why;
      platform::TOutputFile log;
      if (!log.Create(logPath, why) || !log.Stream())
        throw std::runtime_error("cannot write the game log " + (why.empty() ? logPath : why));
      // What an external robot prints goes beside its game's log; most print nothing.
      const std::string outPath = req.dir + "/" + RobotOutputOf(r.log);
      platform::TOutputFile out;
      std::string outWhy;
      if (!robot.builtin) out.Create(outPath, outWhy);
      // Its standard error is also kept as notes by move (referee/notes.h).
      const std::string notesPath = req.dir + "/" + RobotNotesOf(r.log);
      platform::TOutputFile notes;
      std::string notesWhy;
      if (!robot.builtin) notes.Create(notesPath, notesWhy);
      PlayGame(robot, board, g.start, req.settings, log.Stream(), out.Fd(), r, notes.Stream());
      const auto keep = [&robot](platform::TOutputFile& file, const std::string& path,
                                 std::string& why) {
        if (file.Stream()) std::fflush(file.Stream());
        if (file.Size() > 0)
          file.Commit(why);
        else if (!robot.builtin)
          ::unlink(path.c_str());  // nothing printed this time: nothing of an earlier game
      };
      keep(out, outPath, outWhy);
      keep(notes, notesPath, notesWhy);
      if (!log.Commit(why)) throw std::runtime_error("cannot write the game log " + why);
    }
    r.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return r;
  }

  const TRunRequest& req;
  TResultStore& store;
  const std::vector<TPlannedGame> games;  // to play, heaviest first
  std::atomic<size_t> next{0};            // the next game to hand out
  std::atomic<bool> failed{false};        // a record could not be written: stop handing out
  std::mutex mutex;                       // guards what follows
  std::condition_variable changed;        // a game or a worker finished
  TProgressCounts counts;
  size_t finishedWorkers = 0;
  std::string err;  // why the first record failed
};

}  // namespace

std::string RobotOutputOf(const std::string& log) { return log.substr(0, log.size() - 4) + ".out"; }

std::string RobotNotesOf(const std::string& log) {
  return log.substr(0, log.size() - 4) + ".notes";
}

std::string LogFileNameOf(const TGameResult& r) {
  char hash[16];
  std::snprintf(hash, sizeof hash, "%08x", unsigned(Fnv1a32(r.Key())));
  return SafeName(r.robot) + "-" + SafeName(StemOf(r)) + "-s" + std::to_string(r.startIndex) + "-" +
         hash + ".log";
}

TGameResult GameHeader(const TPlannedGame& g, const std::vector<TRobotEntry>& robots,
                       const std::vector<TLabyrinth>& labs) {
  const TLabyrinth& lab = labs[size_t(g.labyrinth)];
  TGameResult r;
  r.robot = robots[size_t(g.robot)].name;
  // The name as the record keeps it (UTF-8), so that a run after this one finds its games.
  r.labyrinth = platform::Utf8Text(lab.name);
  r.digest = lab.digest;
  r.kind = lab.kind;
  r.w = lab.w;
  r.h = lab.h;
  r.vis = lab.vis;
  r.startIndex = g.start.index;
  r.x = g.start.x;
  r.y = g.start.y;
  r.dir = g.start.dir;
  return r;
}

bool RunGames(const TRunRequest& req, TRunCounts& counts, std::string& err) {
  // Step 1. This shard's games, and the directory's record of them.
  const std::vector<TPlannedGame> all = AllGames(req.robots, req.labs);
  const std::vector<int> shardOf = AssignShards(all, req.labs, req.settings.shards);
  TRunSettings settings = req.settings;
  settings.plan = TRunPlan{int64_t(std::count(shardOf.begin(), shardOf.end(), settings.shard)),
                           int64_t(all.size()), 0, 0};
  std::unique_ptr<TResultStore> store = TResultStore::Open(req.dir, settings, err);
  if (!store) return false;
  for (const std::string& d : {req.dir, LogsDir(req.dir)}) WarnOfForeignFolder(d, req.progress);
  std::set<std::string> planned;
  std::vector<TPlannedGame> missing;
  for (size_t i = 0; i < all.size(); ++i) {
    if (shardOf[i] != req.settings.shard) continue;
    const std::string key = GameHeader(all[i], req.robots, req.labs).Key();
    planned.insert(key);
    if (!store->Has(key)) missing.push_back(all[i]);
  }
  // Step 2. A directory with games that this run does not have belongs to another run: adding
  // to it would mix two sets of games in one summary.
  for (const TGameResult& r : store->Results())
    if (!planned.count(r.Key())) {
      err = req.dir + " holds games that this run does not play (" + r.robot + " on " +
            r.labyrinth + " from start " + std::to_string(r.startIndex) + "); give another --out";
      return false;
    }
  counts.planned = int(planned.size());
  counts.before = counts.planned - int(missing.size());

  // Step 3. The heaviest games first, so that the last to finish are short ones.
  std::stable_sort(missing.begin(), missing.end(),
                   [&](const TPlannedGame& a, const TPlannedGame& b) {
                     return a.Weight(req.labs) > b.Weight(req.labs);
                   });
  TWorkQueue queue(req, *store, missing);
  const size_t workers = std::max<size_t>(1, std::min<size_t>(size_t(req.jobs), missing.size()));
  std::vector<std::thread> threads;
  for (size_t k = 0; k < workers; ++k)
    threads.emplace_back([&queue] {
      queue.Work();
      queue.WorkerDone();
    });
  queue.ShowProgressUntilDone(workers);
  for (std::thread& t : threads) t.join();
  counts.played = queue.Done();
  if (queue.Failed(err)) return false;
  return store->Sync(err);
}

bool WriteSummary(const TResultStore& store, FILE* out, std::string& err) {
  const std::vector<TGameResult> results = store.Results();
  const std::vector<TGameResult> listed = SortedForReport(results);
  for (size_t i = 0; i < listed.size() && i < MaxReportRows; ++i)
    WriteGamePages(store.Dir(), listed[i], store.Settings().maxMoves);
  const std::vector<int> compared = ComparedGames(listed);
  std::map<std::string, std::string> compareOf;  // a game's key -> its comparison page
  for (size_t i = 0; i < listed.size() && i < MaxReportRows; ++i)
    if (compared[i] >= 0 && !listed[i].log.empty()) {
      WriteComparePage(store.Dir(), listed[i], listed[size_t(compared[i])]);
      compareOf[listed[i].Key()] = ComparePageOf(listed[i].log);
    }
  const std::vector<TRobotSummary> rows = Summarize(results, store.Settings().maxMoves);
  if (out) PrintSummaryTable(rows, out);
  TReportInput in;
  in.title = "tavrik-arena: " + store.Dir();
  in.settings = store.Settings();
  in.results = results;
  const std::string dir = store.Dir();
  // A file of a game that is there, relative to the run's directory; "" when it is not.
  const auto present = [dir](const std::string& name) {
    return !name.empty() && ::access((dir + "/" + name).c_str(), F_OK) == 0 ? name : "";
  };
  in.outputOf = [present](const TGameResult& r) {
    return r.log.empty() ? "" : present(OutputPageOf(r.log));
  };
  in.replayOf = [present](const TGameResult& r) {
    return r.log.empty() ? "" : present(ReplayPageOf(r.log));
  };
  in.compareOf = [present, &compareOf](const TGameResult& r) {
    const auto it = compareOf.find(r.Key());
    return it == compareOf.end() ? "" : present(it->second);
  };
  return platform::WriteWholeFile(store.Dir() + "/summary.csv", SummaryCsv(rows), err) &&
         platform::WriteWholeFile(store.Dir() + "/report.html", ReportHtml(in), err);
}

}  // namespace arena
