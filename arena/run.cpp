#include "arena/run.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <functional>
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
#include "arena/workers.h"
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

double SecondsSince(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

// What the workers of a run share besides the request: the record of the games and the counts
// that the progress shows.
class TRunState {
 public:
  TRunState(const TRunRequest& req) : req(req) {
    if (req.progress) progress = std::make_unique<TProgress>(req.progress, req.terminal);
  }

  // Shows the progress when it is time.
  void Tick() {
    std::lock_guard<std::mutex> lock(mutex);
    if (progress) progress->Update(counts);
  }
  // Shows the last counts.
  void Finish() {
    std::lock_guard<std::mutex> lock(mutex);
    if (progress) progress->Finish(counts);
  }
  // Ends a bar that is drawn, for a message to follow on a line of its own.
  void Abandon() {
    std::lock_guard<std::mutex> lock(mutex);
    if (progress) progress->Abandon(counts);
  }

  // Step 1.  Makes labyrinth "lab" (see MakeLabyrinth); false, with the reason in "fault", when
  // it holds no game.
  bool Make(TLabyrinth& lab, std::string& fault) {
    const bool ok = MakeLabyrinth(lab, keptCells, fault);
    std::lock_guard<std::mutex> lock(mutex);
    ++counts.made;
    return ok;
  }

  // Step 2.  Plays game "g" and records it, then writes its pages when "pages"; false once a
  // record failed (the first failure's reason is kept).
  bool Play(const TPlannedGame& g, TResultStore& store, bool pages) {
    TGameResult r;
    std::string why;
    bool ok = false;
    try {
      r = PlayAndLog(g);
      ok = store.Append(r, why);
    } catch (const TContractError& e) {
      why = DescribeContractError(e);
    } catch (const std::exception& e) {
      why = e.what();
    }
    // After the record, so that a page never shows a log that a later run may write again.
    if (ok && pages) WriteGamePages(req.dir, r, req.settings.maxMoves);
    std::lock_guard<std::mutex> lock(mutex);
    if (!ok) {
      if (err.empty()) err = why;
      return false;
    }
    ++counts.done;
    (r.Won() ? counts.won : counts.failed) += 1;
    return true;
  }

  TProgressCounts& Counts() { return counts; }  // REQUIRES: no worker is running
  const std::string& Error() const { return err; }

 private:
  TGameResult PlayAndLog(const TPlannedGame& g) {
    TGameResult r = GameHeader(g, req.robots, req.labs);
    const TLabyrinth& lab = req.labs[size_t(g.labyrinth)];
    const TBoard board = lab.Board();
    r.fullCost = lab.FullCost(g.start.index, board);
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
      // The robot writes into a pipe that the capture drains, so that a flood of output neither
      // fills the disk nor stops the robot: the first outputCap bytes are kept.
      platform::TOutputCapture capture;
      if (!robot.builtin && out.Create(outPath, outWhy) &&
          !capture.Start({out.Fd()}, req.outputCap, outWhy))
        throw std::runtime_error("cannot capture the robot's output: " + outWhy);
      // Its standard error is also kept as notes by move (referee/notes.h), within the same cap.
      const std::string notesPath = req.dir + "/" + RobotNotesOf(r.log);
      platform::TOutputFile notes;
      std::string notesWhy;
      if (!robot.builtin) notes.Create(notesPath, notesWhy);
      PlayGame(robot, board, g.start, req.settings, log.Stream(),
               robot.builtin ? -1 : capture.WriteEnd(0), r, notes.Stream(), req.outputCap);
      capture.Finish();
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
    r.wallSeconds = SecondsSince(t0);
    return r;
  }

  const TRunRequest& req;
  std::atomic<int64_t> keptCells{0};  // tiles of the generated boards kept (MakeLabyrinth)
  std::mutex mutex;                   // guards what follows
  std::unique_ptr<TProgress> progress;
  TProgressCounts counts;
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

bool RunGames(TRunRequest& req, TRunCounts& counts, std::string& err,
              std::unique_ptr<TResultStore>* kept) {
  TWorkers workers(size_t(std::max(1, req.jobs)));
  TRunState state(req);
  const auto tick = [&state] { state.Tick(); };

  // Step 1. The labyrinths not made yet, made by the workers; a fault of one is reported as
  // bad input, the first in the order given.
  std::vector<size_t> toMake;
  for (size_t i = 0; i < req.labs.size(); ++i)
    if (!req.labs[i].Made()) toMake.push_back(i);
  state.Counts().labyrinths = int(toMake.size());
  std::vector<std::string> faults(toMake.size());
  const auto t0 = std::chrono::steady_clock::now();
  workers.Run(
      toMake.size(), [&](size_t k) { return state.Make(req.labs[toMake[k]], faults[k]); }, tick);
  counts.makeSeconds = SecondsSince(t0);
  for (const std::string& fault : faults)
    if (!fault.empty()) {
      state.Abandon();
      err = fault;
      counts.badInput = true;
      return false;
    }

  // Step 2. This shard's games, and the directory's record of them.
  const std::vector<TPlannedGame> all = AllGames(req.robots, req.labs);
  const std::vector<int> shardOf = AssignShards(all, req.labs, req.settings.shards);
  TRunSettings settings = req.settings;
  settings.plan = TRunPlan{int64_t(std::count(shardOf.begin(), shardOf.end(), settings.shard)),
                           int64_t(all.size()), 0, 0};
  std::unique_ptr<TResultStore> store = TResultStore::Open(req.dir, settings, err);
  if (!store) {
    state.Abandon();
    return false;
  }
  for (const std::string& d : {req.dir, LogsDir(req.dir)}) WarnOfForeignFolder(d, req.progress);
  std::set<std::string> planned;
  std::vector<TPlannedGame> missing;
  for (size_t i = 0; i < all.size(); ++i) {
    if (shardOf[i] != req.settings.shard) continue;
    const std::string key = GameHeader(all[i], req.robots, req.labs).Key();
    planned.insert(key);
    if (!store->Has(key)) missing.push_back(all[i]);
  }
  // Step 3. A directory with games that this run does not have belongs to another run: adding
  // to it would mix two sets of games in one summary.
  for (const TGameResult& r : store->Results())
    if (!planned.count(r.Key())) {
      state.Abandon();
      err = req.dir + " holds games that this run does not play (" + r.robot + " on " +
            r.labyrinth + " from start " + std::to_string(r.startIndex) + "); give another --out";
      return false;
    }
  counts.planned = int(planned.size());
  counts.before = counts.planned - int(missing.size());

  // Step 4. The games, heaviest first, so that the last to finish are short ones.  When the
  // report will list every game of the directory, each game's pages are written as it ends, by
  // its worker.
  std::stable_sort(missing.begin(), missing.end(),
                   [&](const TPlannedGame& a, const TPlannedGame& b) {
                     return a.Weight(req.labs) > b.Weight(req.labs);
                   });
  const bool pages = planned.size() <= MaxReportRows;
  state.Counts().total = int(missing.size());
  const auto t1 = std::chrono::steady_clock::now();
  workers.Run(
      missing.size(), [&](size_t i) { return state.Play(missing[i], *store, pages); }, tick);
  counts.playSeconds = SecondsSince(t1);
  state.Finish();
  counts.played = state.Counts().done;
  if (!state.Error().empty()) {
    err = state.Error();
    return false;
  }
  if (!store->Sync(err)) return false;
  if (kept) *kept = std::move(store);
  return true;
}

bool WriteSummary(const TResultStore& store, FILE* out, std::string& err) {
  const std::vector<TGameResult> results = store.Results();
  const std::vector<TGameResult> listed = SortedForReport(results);
  const std::string dir = store.Dir();
  // A file of a game that is there, relative to the run's directory; "" when it is not.
  const auto present = [dir](const std::string& name) {
    return !name.empty() && IsGamePage(dir + "/" + name) ? name : "";
  };

  // Step 1. The missing pages of the listed games, on a thread per core: each game's own, then
  // the comparisons, which frame two of them; and which pages are there.
  const size_t nListed = std::min(listed.size(), MaxReportRows);
  const std::vector<int> compared = ComparedGames(listed);
  std::vector<std::string> replays(nListed), outputs(nListed), comparisons(nListed);
  {
    TWorkers workers(std::max(1u, std::thread::hardware_concurrency()));
    workers.Run(
        nListed,
        [&](size_t i) {
          const TGameResult& r = listed[i];
          if (r.log.empty()) return true;
          WriteGamePages(dir, r, store.Settings().maxMoves);
          replays[i] = present(ReplayPageOf(r.log));
          outputs[i] = present(OutputPageOf(r.log));
          return true;
        },
        [] {});
    workers.Run(
        nListed,
        [&](size_t i) {
          if (compared[i] < 0 || listed[i].log.empty()) return true;
          WriteComparePage(dir, listed[i], listed[size_t(compared[i])]);
          comparisons[i] = present(ComparePageOf(listed[i].log));
          return true;
        },
        [] {});
  }
  std::map<std::string, std::pair<std::string, std::string>> pagesOfLog;
  std::map<std::string, std::string> compareOf;  // a game's key -> its comparison page
  for (size_t i = 0; i < nListed; ++i) {
    pagesOfLog[listed[i].log] = {replays[i], outputs[i]};
    if (!comparisons[i].empty()) compareOf[listed[i].Key()] = comparisons[i];
  }

  // Step 2. The report page on a thread of its own, beside the summary table and its file.
  TReportInput in;
  in.title = "tavrik-arena: " + dir;
  in.settings = store.Settings();
  in.results = results;
  in.summary = Summarize(results, store.Settings().maxMoves);
  in.outputOf = [&](const TGameResult& r) -> std::string {
    if (r.log.empty()) return "";
    const auto it = pagesOfLog.find(r.log);
    return it != pagesOfLog.end() ? it->second.second : present(OutputPageOf(r.log));
  };
  in.replayOf = [&](const TGameResult& r) -> std::string {
    if (r.log.empty()) return "";
    const auto it = pagesOfLog.find(r.log);
    return it != pagesOfLog.end() ? it->second.first : present(ReplayPageOf(r.log));
  };
  in.compareOf = [&](const TGameResult& r) -> std::string {
    const auto it = compareOf.find(r.Key());
    return it == compareOf.end() ? "" : it->second;
  };
  std::string reportErr;
  bool reportOk = false;
  std::exception_ptr reportFailure;
  std::thread report([&] {
    try {
      reportOk = platform::WriteWholeFile(dir + "/report.html", ReportHtml(in), reportErr);
    } catch (...) {
      reportFailure = std::current_exception();
    }
  });
  bool csvOk = false;
  try {
    if (out) PrintSummaryTable(in.summary, out);
    csvOk = platform::WriteWholeFile(dir + "/summary.csv", SummaryCsv(in.summary), err);
  } catch (...) {
    report.join();
    throw;
  }
  report.join();
  if (reportFailure) std::rethrow_exception(reportFailure);
  if (csvOk && !reportOk) err = reportErr;
  return csvOk && reportOk;
}

}  // namespace arena
