#include "league/service.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "league/entrants.h"
#include "league/play.h"
#include "league/schema.h"
#include "league/standings.h"
#include "league/token.h"
#include "platform/output_file.h"
#include "platform/text.h"

namespace league {

namespace {

using TClock = std::chrono::steady_clock;

// How often the workers look for new work in the database when they have none, and how often
// a playing version's score is brought up to date.
constexpr auto RefreshEvery = std::chrono::milliseconds(250);
constexpr auto ScoreEvery = std::chrono::milliseconds(1000);
// The games queued in memory beyond which no further version's games are loaded.
constexpr size_t MaxQueuedGames = 20000;

std::string SysError(const std::string& what) { return what + ": " + std::strerror(errno); }

// What a refused qualification shows of the program's own output: its last lines that are not
// blank, at most LastLinesShown of them from its last LastBytesRead bytes, each quoted as outside
// text, so that a script that cannot start (a syntax error, a missing module) tells its entrant
// why in its own words.
constexpr int LastLinesShown = 6;
constexpr size_t LastBytesRead = 2048;
constexpr size_t LastLineBytes = 200;

std::string LastLines(int fd) {
  if (fd < 0) return "";
  const off_t size = ::lseek(fd, 0, SEEK_END);
  if (size <= 0) return "";
  std::string text(LastBytesRead, '\0');
  const off_t from = std::max<off_t>(0, size - off_t(LastBytesRead));
  const ssize_t n = ::pread(fd, &text[0], size_t(size - from), from);
  text.resize(size_t(std::max<ssize_t>(0, n)));
  // A first line cut by the window is shown from where the window begins.
  std::vector<std::string> lines;
  for (size_t at = 0; at < text.size();) {
    const size_t nl = std::min(text.find('\n', at), text.size());
    std::string line = text.substr(at, nl - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.find_first_not_of(" \t") != std::string::npos) lines.push_back(std::move(line));
    at = nl + 1;
  }
  std::string out;
  const size_t first = lines.size() > size_t(LastLinesShown) ? lines.size() - LastLinesShown : 0;
  for (size_t i = first; i < lines.size(); ++i)
    out += (out.empty() ? "" : " ") + platform::QuoteLine(lines[i], LastLineBytes);
  return out;
}

// Removes the files in "folder" that a killed writer left under a temporary name.
void RemoveTemporaryFiles(const std::string& folder) {
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(folder, ec))
    if (platform::IsTemporaryName(e.path().filename().string()) && e.is_regular_file(ec) &&
        !e.is_symlink(ec))
      ::unlink(e.path().c_str());
}

}  // namespace

TLeagueService::TLeagueService(const std::string& dir, int workers, bool playSeason, TBoxing boxing,
                               FILE* messages)
    : dir(std::filesystem::absolute(dir).string()),
      workers(std::max(1, workers)),
      playSeason(playSeason),
      boxing(std::move(boxing)),
      messages(messages) {
  db = OpenLeagueDb(this->dir);
  season = LoadSeason(*db);
  for (const TSeasonLabyrinth& l : season.labs)
    if (!l.practice)
      for (const TSeasonStart& s : l.starts) seasonStarts.push_back({&l, &s});
  // A qualification that a kill cut short is done again, and the files that games in flight
  // were writing are gone: those games are played again.
  db->Exec("UPDATE submissions SET state = 'queued' WHERE state = 'qualifying'");
  // The score of a version in play lags behind its games by up to ScoreEvery, and a kill keeps
  // that lag: every score that counts fewer games than the version has is brought up to date.
  std::vector<int64_t> stale;
  {
    TStatement st(*db,
                  "SELECT s.id FROM submissions s LEFT JOIN scores sc ON sc.submission = s.id "
                  "WHERE s.state IN ('playing', 'ranked') AND COALESCE(sc.games, 0) != "
                  "(SELECT COUNT(*) FROM games g WHERE g.submission = s.id)");
    while (st.Step()) stale.push_back(st.Int(0));
  }
  for (const int64_t sub : stale) UpdateScore(*db, sub, season.limits.maxMoves);
  RemoveTemporaryFiles(this->dir + "/uploads");
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(this->dir + "/games", ec))
    if (e.is_directory(ec) && !e.is_symlink(ec)) RemoveTemporaryFiles(e.path().string());
}

TLeagueService::~TLeagueService() { Stop(); }

void TLeagueService::Start() {
  REQUIRE(threads.empty());
  for (int k = 0; k < workers; ++k) threads.emplace_back([this] { Work(); });
}

void TLeagueService::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex);
    stopping = true;
  }
  wake.notify_all();
  for (std::thread& t : threads) t.join();
  threads.clear();
  if (db) {
    try {
      FlushScores(true);
    } catch (const std::exception&) {
    }
  }
}

void TLeagueService::Wake() {
  {
    std::lock_guard<std::mutex> lock(mutex);
    lastRefresh = TClock::time_point();
  }
  wake.notify_all();
}

int64_t TLeagueService::GamesPlayed() const {
  std::lock_guard<std::mutex> lock(mutex);
  return played;
}

std::string TLeagueService::Failure() const {
  std::lock_guard<std::mutex> lock(mutex);
  return failure;
}

void TLeagueService::Work() {
  for (;;) {
    TTask t;
    try {
      Refresh();
      FlushScores(false);
      if (!Take(t)) {
        std::unique_lock<std::mutex> lock(mutex);
        if (stopping) return;
        wake.wait_for(lock, RefreshEvery);
        if (stopping) return;
        continue;
      }
      if (t.qualify)
        Qualify(t);
      else
        PlaySeasonGame(t);
    } catch (const std::exception& e) {
      // The database or the disk failed: this worker stops, the others may go on, and the
      // games not recorded are played after a restart.
      std::lock_guard<std::mutex> lock(mutex);
      if (failure.empty()) failure = e.what();
      std::fprintf(messages,
                   "tavrik-league: a worker stopped: %s; the games it did not record are played "
                   "after a restart\n",
                   e.what());
      std::fflush(messages);
      return;
    }
  }
}

bool TLeagueService::Take(TTask& t) {
  std::lock_guard<std::mutex> lock(mutex);
  if (stopping) return false;
  std::deque<TTask>& from = !toQualify.empty() ? toQualify : toPlay;
  if (from.empty()) return false;
  t = from.front();
  from.pop_front();
  return true;
}

void TLeagueService::Release(int64_t submission) {
  taken.erase(submission);
  releasedAt[submission] = ++releases;
}

bool TLeagueService::ReleasedSince(int64_t submission, uint64_t seen) const {
  const auto it = releasedAt.find(submission);
  return it != releasedAt.end() && it->second > seen;
}

void TLeagueService::Refresh() {
  // The looks of several workers may overlap (a release or a submission asks for one at once):
  // what a look read of a submission is stale when the submission was let go meanwhile (its
  // qualification ended, its season was played), and then that submission is left to the next
  // look, which Qualify and PlaySeasonGame ask for as they let it go.
  uint64_t seen = 0;
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (TClock::now() - lastRefresh < RefreshEvery) return;
    lastRefresh = TClock::now();
    seen = releases;
  }
  // Step 1. What the database asks for: queued submissions and versions in play, oldest first.
  struct TFound {
    int64_t id;
    std::string state, program;
    std::set<int64_t> played;
    std::shared_ptr<const arena::TRobotBox> box;
    std::string noBox;
  };
  std::vector<TFound> found;
  {
    std::lock_guard<std::mutex> dbLock(dbMutex);
    TStatement st(*db,
                  "SELECT id, state, program FROM submissions "
                  "WHERE state IN ('queued', 'playing') ORDER BY id");
    while (st.Step()) found.push_back({st.Int(0), st.Text(1), st.Text(2), {}, nullptr, ""});
  }
  // Step 2. Which of them to take now: every queued one; versions in play while the queue of
  // games is short, so that a long backlog of versions is not held in memory at once.
  std::vector<TFound*> take;
  {
    std::lock_guard<std::mutex> lock(mutex);
    size_t games = toPlay.size();
    for (TFound& f : found) {
      if (taken.count(f.id) || ReleasedSince(f.id, seen)) continue;
      if (f.state == "playing" && (!playSeason || games >= MaxQueuedGames)) continue;
      if (f.state == "playing") games += seasonStarts.size();
      take.push_back(&f);
    }
  }
  // Step 3. The box of each version taken, made once for all its games.
  if (boxing.on)
    for (TFound* f : take)
      f->box = VersionBox(dir, f->id, dir + "/" + f->program, boxing, f->noBox);
  // Step 4. The starts that the versions taken have played already.
  {
    std::lock_guard<std::mutex> dbLock(dbMutex);
    TStatement st(*db, "SELECT start FROM games WHERE submission = ?");
    for (TFound* f : take) {
      if (f->state != "playing") continue;
      st.Bind(1, f->id);
      while (st.Step()) f->played.insert(st.Int(0));
      st.Reset();
    }
  }
  // Step 5. Into the queues, each submission once; the workers waiting for work are woken.  A
  // version in play whose box cannot be made any more (its files or a --box-ro folder changed
  // since it qualified) is held without games until the service starts again.
  std::unique_lock<std::mutex> lock(mutex);
  for (const TFound* f : take) {
    if (ReleasedSince(f->id, seen) || !taken.insert(f->id).second) continue;
    TTask t;
    t.submission = f->id;
    t.program = dir + "/" + f->program;
    t.box = f->box;
    t.noBox = f->noBox;
    if (f->state == "queued") {
      t.qualify = true;
      toQualify.push_back(t);
      continue;
    }
    if (!f->noBox.empty()) {
      std::fprintf(messages, "tavrik-league: version %lld is not played: %s\n", (long long)f->id,
                   f->noBox.c_str());
      std::fflush(messages);
      continue;
    }
    for (const auto& [lab, start] : seasonStarts) {
      if (f->played.count(start->id)) continue;
      t.lab = lab;
      t.start = start;
      toPlay.push_back(t);
    }
  }
  lock.unlock();
  if (!take.empty()) wake.notify_all();
}

void TLeagueService::FlushScores(bool all) {
  std::vector<int64_t> due;
  {
    std::lock_guard<std::mutex> lock(mutex);
    const auto now = TClock::now();
    for (auto it = dirty.begin(); it != dirty.end();) {
      const auto last = scored.find(*it);
      if (all || last == scored.end() || now - last->second >= ScoreEvery) {
        due.push_back(*it);
        scored[*it] = now;
        it = dirty.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (const int64_t sub : due) {
    std::lock_guard<std::mutex> dbLock(dbMutex);
    UpdateScore(*db, sub, season.limits.maxMoves);
  }
}

void TLeagueService::Qualify(const TTask& t) {
  {
    std::lock_guard<std::mutex> dbLock(dbMutex);
    TStatement(*db, "UPDATE submissions SET state = 'qualifying' WHERE id = ? AND state = 'queued'")
        .Bind(1, t.submission)
        .Run();
    if (db->Changes() == 0) {
      // Qualified or refused already: nothing to do, and nothing held.
      std::lock_guard<std::mutex> lock(mutex);
      Release(t.submission);
      return;
    }
  }
  // Step 1. One short game on the first practice labyrinth, from its own start.
  std::string reason;
  bool ok = false;
  const TSeasonLabyrinth* lab = season.Practice(0);
  if (!lab || lab->starts.empty()) {
    reason = "the league has no practice labyrinth to qualify on";
  } else if (!t.noBox.empty()) {
    reason = "its box cannot be made: " + t.noBox;
  } else {
    arena::TRunSettings limits = season.limits.RunSettings();
    limits.maxMoves = std::min(limits.maxMoves, season.limits.qualifyMoves);
    // What the program says (its standard output and error, within the capture's cap) goes to
    // a file in memory that is read back for the reason of a refusal, then dropped: a program
    // that cannot start often says why.
    platform::TFd output(::memfd_create("qualify-output", MFD_CLOEXEC));
    const arena::TGameResult r =
        PlayProgram(t.program, *lab, lab->starts[0], limits, t.box, nullptr, output.Get());
    ok = Qualifies(r, reason);
    const std::string said = LastLines(output.Get());
    if (!ok && !said.empty()) reason += "; the last lines it printed: " + said;
  }
  // Step 2. A version with the next number, or refused with its files removed.
  {
    std::lock_guard<std::mutex> dbLock(dbMutex);
    TTransaction tr(*db);
    if (ok) {
      TStatement(*db,
                 "UPDATE submissions SET state = 'playing', version = 1 + (SELECT "
                 "COALESCE(MAX(version), 0) FROM submissions o WHERE o.entrant = "
                 "submissions.entrant) WHERE id = ?")
          .Bind(1, t.submission)
          .Run();
    } else {
      TStatement(*db, "UPDATE submissions SET state = 'refused', reason = ? WHERE id = ?")
          .Bind(1, reason)
          .Bind(2, t.submission)
          .Run();
    }
    tr.Commit();
  }
  if (!ok) {
    std::error_code ec;
    std::filesystem::remove_all(dir + "/" + VersionFolder(t.submission), ec);
  }
  std::lock_guard<std::mutex> lock(mutex);
  Release(t.submission);  // a qualified version's games are loaded by the next look
  lastRefresh = TClock::time_point();
}

void TLeagueService::PlaySeasonGame(const TTask& t) {
  // Step 1. The game, its log and the program's output written whole beside each other.
  const std::string folder = "games/" + std::to_string(t.submission);
  const std::string log = folder + "/" + std::to_string(t.start->id) + ".log";
  ::mkdir((dir + "/games").c_str(), 0755);
  if (::mkdir((dir + "/" + folder).c_str(), 0755) != 0 && errno != EEXIST)
    throw std::runtime_error(SysError(dir + "/" + folder));
  const std::string outPath = dir + "/" + folder + "/" + std::to_string(t.start->id) + ".out";
  platform::TOutputFile logFile, outFile;
  std::string err;
  if (!logFile.Create(dir + "/" + log, err) || !logFile.Stream() || !outFile.Create(outPath, err))
    throw std::runtime_error("cannot write the game log: " + err);
  const auto t0 = TClock::now();
  arena::TGameResult r = PlayProgram(t.program, *t.lab, *t.start, season.limits.RunSettings(),
                                     t.box, logFile.Stream(), outFile.Fd());
  r.wallSeconds = std::chrono::duration<double>(TClock::now() - t0).count();
  // Most programs print nothing: an empty output is not kept, nor what an earlier try of this
  // game printed (a kill after its files were written, before its row was).
  if (outFile.Size() == 0) {
    outFile.Abandon();
    ::unlink(outPath.c_str());
  }
  if (!logFile.Commit(err) || (outFile.Fd() >= 0 && !outFile.Commit(err)))
    throw std::runtime_error("cannot write the game log: " + err);

  // Step 2. The row, and the version ranked when it was the last.  A second row of one game
  // would be a fault of the service: the insert fails on it rather than hide it.
  bool complete = false;
  {
    std::lock_guard<std::mutex> dbLock(dbMutex);
    TTransaction tr(*db);
    RecordGame(*db, t.submission, t.start->id, t.start->fullCost, season.limits.maxMoves, r, log,
               false);
    TStatement count(*db, "SELECT COUNT(*) FROM games WHERE submission = ?");
    count.Bind(1, t.submission);
    complete = count.Step() && count.Int(0) >= int64_t(seasonStarts.size());
    // The version is ranked with the score of all its games in one step: a kill between the
    // two would leave a ranked version with the score of fewer games.
    if (complete) {
      TStatement(*db,
                 "UPDATE submissions SET state = 'ranked', ranked = ? WHERE id = ? AND "
                 "state = 'playing'")
          .Bind(1, UtcNow())
          .Bind(2, t.submission)
          .Run();
      UpdateScore(*db, t.submission, season.limits.maxMoves);
    }
    tr.Commit();
  }
  std::lock_guard<std::mutex> lock(mutex);
  ++played;
  if (complete) {
    dirty.erase(t.submission);
    scored.erase(t.submission);
    Release(t.submission);
  } else {
    dirty.insert(t.submission);
  }
}

}  // namespace league
