#include "league/slurm.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>

#include "arena/run.h"
#include "arena/store.h"
#include "league/entrants.h"
#include "league/play.h"
#include "league/schema.h"
#include "league/standings.h"
#include "platform/output_file.h"
#include "platform/text.h"
#include "replay/notes.h"
#include "score/score.h"

namespace league {

namespace {

namespace fs = std::filesystem;

// The most bytes read of what a program prints here.
constexpr size_t MaxCommandOutput = 1 << 16;

// Runs "args" and gives what it printed on standard output, at most MaxCommandOutput bytes;
// "status" is its exit status, or -1 when it could not be started.
std::string RunCapture(const std::vector<std::string>& args, int& status) {
  status = -1;
  int pipeFd[2];
  if (::pipe2(pipeFd, O_CLOEXEC) != 0) return "";
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(pipeFd[1], 1);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(pipeFd[1]);
  std::string out;
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(pipeFd[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    if (out.size() < MaxCommandOutput) out.append(buf, size_t(n));
  }
  ::close(pipeFd[0]);
  if (pid < 0) return "";
  int ws = 0;
  while (::waitpid(pid, &ws, 0) < 0 && errno == EINTR) {
  }
  status = WIFEXITED(ws) ? WEXITSTATUS(ws) : -1;
  return out;
}

// A word for a bash script, in single quotes.
std::string ShellWord(const std::string& w) {
  std::string out = "'";
  for (const char c : w) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// A word of an arena robot command (arena/command.h): every byte that the splitter treats
// specially escaped with a backslash.
std::string CommandWord(const std::string& w) {
  std::string out;
  for (const char c : w) {
    if (c == ' ' || c == '\t' || c == '\'' || c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

// The first line of a small file the dispatcher wrote (a job id), its spaces and line feeds
// after it dropped; "" when there is none.
std::string ReadSmall(const std::string& path) {
  std::string text;
  long long size = 0;
  if (!replay::ReadHead(path, 256, text, size)) return "";
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

bool MakeDir(const std::string& path) {
  return ::mkdir(path.c_str(), 0755) == 0 || errno == EEXIST;
}

}  // namespace

TSlurmDispatcher::TSlurmDispatcher(const std::string& dir, const TSlurmOptions& options)
    : dir(fs::absolute(dir).string()), options(options) {
  db = OpenLeagueDb(this->dir);
  season = LoadSeason(*db);
}

TSlurmDispatcher::~TSlurmDispatcher() { Stop(); }

void TSlurmDispatcher::Start(int everyMs) {
  thread = std::thread([this, everyMs] {
    while (!stopping) {
      try {
        Round();
      } catch (const std::exception& e) {
        std::fprintf(stderr, "tavrik-league: slurm: %s\n", e.what());
      }
      for (int waited = 0; waited < everyMs && !stopping; waited += 50)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  });
}

void TSlurmDispatcher::Stop() {
  stopping = true;
  if (thread.joinable()) thread.join();
}

std::string TSlurmDispatcher::SeasonFolder() {
  const std::string folder = dir + "/slurm/season";
  if (seasonWritten) return folder;
  MakeDir(dir + "/slurm");
  MakeDir(folder);
  for (const TSeasonLabyrinth& l : season.labs) {
    if (l.practice) continue;
    char name[32];
    std::snprintf(name, sizeof name, "/%08lld.lab", (long long)l.id);
    std::string err;
    if (!platform::WriteWholeFile(folder + name, l.board, err)) throw std::runtime_error(err);
  }
  seasonWritten = true;
  return folder;
}

std::vector<TSlurmDispatcher::TBatch> TSlurmDispatcher::Batches() const {
  std::vector<TBatch> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir + "/slurm", ec)) {
    // A batch's folder is named "vID-N"; anything else there is not one.
    const std::string name = e.path().filename().string();
    const size_t dash = name.find('-');
    int64_t sub = 0, n = 0;
    if (!e.is_directory() || name[0] != 'v' || dash == std::string::npos ||
        !platform::ParseIntIn(name.substr(1, dash - 1), platform::TIntSyntax::digits, 1, INT64_MAX,
                              sub) ||
        !platform::ParseIntIn(name.substr(dash + 1), platform::TIntSyntax::digits, 1, INT32_MAX, n))
      continue;
    TBatch b;
    b.folder = e.path().string();
    b.submission = sub;
    b.job = ReadSmall(b.folder + "/job");
    b.done = fs::exists(b.folder + "/imported");
    out.push_back(b);
  }
  return out;
}

bool TSlurmDispatcher::JobQueued(const std::string& job) const {
  int status = 0;
  const std::string out = RunCapture({"squeue", "-h", "-j", job, "-o", "%i"}, status);
  // A job that has left the queue is unknown to squeue, which then may fail: both mean gone.
  return status == 0 && out.find_first_not_of(" \n") != std::string::npos;
}

void TSlurmDispatcher::Round() {
  // Step 1. Import what has finished.
  std::map<int64_t, int> batchesOf;  // submission -> batches, imported or not
  std::map<int64_t, bool> inQueue;   // submission -> a batch still queued
  for (TBatch& b : Batches()) {
    ++batchesOf[b.submission];
    if (b.done) continue;
    if (b.job.empty() || JobQueued(b.job)) {
      // A batch without a job id is one whose sbatch a kill cut short: it is sent again below.
      if (!b.job.empty()) inQueue[b.submission] = true;
      if (b.job.empty()) fs::remove_all(b.folder);
      continue;
    }
    Import(b);
  }
  // Step 2. Versions in play with games missing and nothing in the queue.
  struct TWant {
    int64_t id;
    std::string program;
  };
  std::vector<TWant> want;
  {
    TStatement st(*db,
                  "SELECT s.id, s.program FROM submissions s WHERE s.state = 'playing' AND "
                  "(SELECT COUNT(*) FROM games g WHERE g.submission = s.id) < ?");
    st.Bind(1, season.SeasonGames());
    while (st.Step()) want.push_back({st.Int(0), st.Text(1)});
  }
  for (const TWant& w : want)
    if (!inQueue[w.id] && !heldBack.count(w.id))
      Submit(w.id, dir + "/" + w.program, batchesOf[w.id] + 1);
}

void TSlurmDispatcher::Refuse(int64_t submission, const std::string& why) {
  heldBack.insert(submission);
  std::fprintf(stderr, "tavrik-league: slurm: version %lld is not sent again until a restart: %s\n",
               (long long)submission, why.c_str());
}

void TSlurmDispatcher::Submit(int64_t submission, const std::string& program, int n) {
  std::string why;
  if (options.boxing.on && !VersionBox(dir, submission, program, options.boxing, why))
    return Refuse(submission, "its box cannot be made: " + why);
  const std::string seasonDir = SeasonFolder();
  const std::string folder =
      dir + "/slurm/v" + std::to_string(submission) + "-" + std::to_string(n);
  MakeDir(folder);
  const TLimits& l = season.limits;
  char cpu[32];
  std::snprintf(cpu, sizeof cpu, "%.3f", l.maxCpu);
  std::vector<std::string> run = {
      options.arena,
      "run",
      "--robot",
      "v" + std::to_string(submission) + "=" + CommandWord(program) + " {host} {port}",
      seasonDir,
      "--starts",
      std::to_string(season.starts),
      "--seed",
      std::to_string(season.seed),
      "--max-moves",
      std::to_string(l.maxMoves),
      "--move-ms",
      std::to_string(l.moveMs),
      "--first-move-ms",
      std::to_string(l.firstMoveMs),
      "--max-cpu",
      cpu,
      "--box",
      options.boxing.on ? "on" : "off"};
  for (const std::string& ro : options.boxing.readOnly) {
    run.push_back("--box-ro");
    run.push_back(fs::absolute(ro).string());
  }
  std::string script =
      "#!/bin/bash\n# One shard of the season's games of one version of the league.\n"
      "set -euo pipefail\nexec";
  for (const std::string& w : run) script += " " + ShellWord(w);
  script +=
      " -j \"${SLURM_CPUS_PER_TASK:-1}\" --shard \"$SLURM_ARRAY_TASK_ID/$SLURM_ARRAY_TASK_COUNT\" "
      "--out " +
      ShellWord(folder) + "/shard-\"$SLURM_ARRAY_TASK_ID\"\n";
  std::string err;
  if (!platform::WriteWholeFile(folder + "/job.sh", script, err)) throw std::runtime_error(err);
  std::vector<std::string> sbatch = {"sbatch",
                                     "--parsable",
                                     "--job-name=tavrik-league",
                                     "--array=0-" + std::to_string(options.shards - 1),
                                     "--cpus-per-task=" + std::to_string(options.cpusPerTask),
                                     "--output=" + folder + "/task-%a.out"};
  sbatch.insert(sbatch.end(), options.sbatchArgs.begin(), options.sbatchArgs.end());
  sbatch.push_back(folder + "/job.sh");
  int status = 0;
  std::string job = RunCapture(sbatch, status);
  job = job.substr(0, job.find_first_of(";\n"));
  if (status != 0 || job.empty()) {
    std::fprintf(stderr, "tavrik-league: sbatch failed for version %lld (status %d)\n",
                 (long long)submission, status);
    fs::remove_all(folder);
    return;
  }
  if (!platform::WriteWholeFile(folder + "/job", job + "\n", err)) throw std::runtime_error(err);
}

void TSlurmDispatcher::Import(TBatch& b) {
  // The season's starts by the arena's name of a game: digest and start index.
  std::map<std::pair<std::string, int>, const TSeasonStart*> starts;
  for (const TSeasonLabyrinth& l : season.labs)
    if (!l.practice)
      for (const TSeasonStart& s : l.starts) starts[{l.digest, s.start.index}] = &s;
  const std::string games = "games/" + std::to_string(b.submission);
  MakeDir(dir + "/games");
  MakeDir(dir + "/" + games);
  std::error_code ec;
  int64_t added = 0;
  for (int shard = 0; shard < options.shards; ++shard) {
    const std::string run = b.folder + "/shard-" + std::to_string(shard);
    if (!fs::exists(run, ec)) continue;
    std::string err;
    const std::unique_ptr<arena::TResultStore> store = arena::TResultStore::Read(run, err);
    if (!store) {
      std::fprintf(stderr, "tavrik-league: slurm: %s\n", err.c_str());
      continue;
    }
    // Step 1. The logs (and what the robot printed) into place, before any row names them; a
    // game that a batch before recorded is kept as it was, its files too.
    std::set<int64_t> recorded;
    {
      TStatement st(*db, "SELECT start FROM games WHERE submission = ?");
      st.Bind(1, b.submission);
      while (st.Step()) recorded.insert(st.Int(0));
    }
    struct TRow {
      arena::TGameResult r;
      const TSeasonStart* start;
      std::string log;
    };
    std::vector<TRow> rows;
    for (const arena::TGameResult& r : store->Results()) {
      const auto it = starts.find({r.digest, r.startIndex});
      std::string text, output;
      if (it == starts.end() || recorded.count(it->second->id) || r.log.empty() ||
          !ReadGameLog(run + "/" + r.log, text))
        continue;
      const std::string log = games + "/" + std::to_string(it->second->id) + ".log";
      const std::string out = dir + "/" + arena::RobotOutputOf(log);
      if (ReadGameLog(run + "/" + arena::RobotOutputOf(r.log), output) && !output.empty()) {
        if (!platform::WriteWholeFile(out, output, err)) throw std::runtime_error(err);
      } else {
        ::unlink(out.c_str());
      }
      if (!platform::WriteWholeFile(dir + "/" + log, text, err)) throw std::runtime_error(err);
      rows.push_back({r, it->second, log});
    }
    // Step 2. The rows.
    TTransaction t(*db);
    for (const TRow& row : rows)
      added += RecordGame(*db, b.submission, row.start->id, row.start->fullCost,
                          season.limits.maxMoves, row.r, row.log, true);
    t.Commit();
  }
  imported += added;
  // Step 3. The version ranked when it has every game; its score either way.
  {
    TTransaction t(*db);
    TStatement(*db,
               "UPDATE submissions SET state = 'ranked', ranked = ? WHERE id = ? AND state = "
               "'playing' AND (SELECT COUNT(*) FROM games WHERE submission = ?) >= ?")
        .Bind(1, UtcNow())
        .Bind(2, b.submission)
        .Bind(3, b.submission)
        .Bind(4, season.SeasonGames())
        .Run();
    UpdateScore(*db, b.submission, season.limits.maxMoves);
    t.Commit();
  }
  // A batch that brought nothing while games are missing would only be sent again to the same
  // end.
  TStatement count(*db, "SELECT COUNT(*) FROM games WHERE submission = ?");
  count.Bind(1, b.submission);
  if (added == 0 && count.Step() && count.Int(0) < season.SeasonGames())
    Refuse(b.submission, "its array " + b.folder + " brought no game (see its task-*.out)");
  std::string err;
  if (!platform::WriteWholeFile(b.folder + "/imported", UtcNow() + "\n", err))
    throw std::runtime_error(err);
  b.done = true;
}

}  // namespace league
