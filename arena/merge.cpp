#include "arena/merge.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <tuple>

#include "arena/progress.h"
#include "arena/run.h"
#include "arena/store.h"
#include "platform/file.h"
#include "platform/output_file.h"
#include "platform/text.h"

namespace arena {

namespace fs = std::filesystem;

namespace {

// A shard comes from a machine that the merge does not control: only the regular files under
// its own logs/ folder are copied, never what a link there points to (another user's file, a
// device that never ends).  Opens the folder "shard"/logs; -1 with "err" set when it is a link
// or cannot be opened; -1 with "err" empty when it is missing (a shard without logs).
int OpenShardLogs(const std::string& shard, std::string& err) {
  const std::string logs = LogsDir(shard);
  const int fd = ::open(logs.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) return fd;
  if (errno == ENOENT) return -1;
  err = errno == ELOOP || errno == ENOTDIR
            ? logs +
                  " is not a folder of the shard (a symbolic link or a file); merge copies only "
                  "the shard's own files"
            : logs + ": " + std::strerror(errno);
  return -1;
}

// Copies the file "name" (in logs/) of a game from the shard's logs folder "logsFd" into the
// merged run's "toDir", when it is there.  False, with "err" set, when it is not a regular file
// inside the shard or the copy fails.
bool CopyGameFile(int logsFd, const std::string& shard, const std::string& toDir,
                  const std::string& name, std::string& err) {
  const std::string base = name.substr(name.find('/') + 1);
  const std::string from = shard + "/" + name;
  // O_NONBLOCK: a FIFO planted under the name does not hang the open.
  platform::TFd in(::openat(logsFd, base.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat st {};
  if (!in.Valid() && errno == ENOENT) return true;  // a game whose log was lost is still a result
  if (!in.Valid() || ::fstat(in.Get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    err = !in.Valid() && errno != ELOOP ? from + ": " + std::strerror(errno)
                                        : from + " is not a regular file of the shard (" +
                                              (in.Valid() ? "a special file" : "a symbolic link") +
                                              "); merge copies only the shard's own files";
    return false;
  }
  platform::TOutputFile out;
  if (!out.Create(toDir + "/" + name, err)) return false;
  char buf[1 << 16];
  for (;;) {
    const ssize_t n = ::read(in.Get(), buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      err = from + ": " + std::strerror(errno);
      return false;
    }
    if (n == 0) break;
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::write(out.Fd(), buf + done, size_t(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        err = toDir + "/" + name + ": " + std::strerror(w < 0 ? errno : EIO);
        return false;
      }
      done += w;
    }
  }
  return out.Commit(err);
}

// The folder that a merge builds, removed with what it holds unless it was published.
class TBuildFolder {
 public:
  ~TBuildFolder() {
    if (!path.empty()) {
      std::error_code ec;
      fs::remove_all(path, ec);
    }
  }
  std::string path;  // "" once published (or when none was made)
};

// Removes the build folders that merges into "outDir" left beside it when they were stopped (by
// Ctrl-C, a kill or a crash, which leave no time to remove them): a build folder whose
// results.jsonl no merge holds locked any more.  Every stopped merge left a copy of the logs it had
// come to, hidden beside the output; a merge that is still building, or a file system without
// locks, keeps its folder.
void RemoveAbandonedBuilds(const std::string& outDir) {
  std::string parent = outDir;
  while (parent.size() > 1 && parent.back() == '/') parent.pop_back();
  const size_t slash = parent.rfind('/');
  parent = slash == std::string::npos ? "." : slash == 0 ? "/" : parent.substr(0, slash);
  std::error_code ec;
  std::vector<fs::path> abandoned;
  for (auto it = fs::directory_iterator(parent, ec); !ec && it != fs::end(it); it.increment(ec)) {
    if (!platform::IsTemporaryNameOf(it->path().filename().string(), outDir) ||
        !it->is_directory(ec) || it->is_symlink(ec))
      continue;
    const platform::TFd results(::open(ResultsPath(it->path().string()).c_str(),
                                       O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (results.Valid() && ::flock(results.Get(), LOCK_EX | LOCK_NB) == 0)
      abandoned.push_back(it->path());
  }
  for (const fs::path& p : abandoned) fs::remove_all(p, ec);
}

// Reads every directory and checks that they are shards of one run.
bool ReadShards(const std::vector<std::string>& dirs,
                std::vector<std::unique_ptr<TResultStore>>& stores, std::set<int>& shards,
                std::string& err) {
  for (const std::string& d : dirs) {
    std::unique_ptr<TResultStore> s = TResultStore::Read(d, err);
    if (!s) return false;
    if (!stores.empty()) {
      const TRunSettings& first = stores.front()->Settings();
      const std::string diff = first.DifferenceFrom(s->Settings());
      if (!diff.empty()) {
        err = dirs.front() + " and " + d + " are runs of different settings (" + diff + ")";
        return false;
      }
      if (first.shards != s->Settings().shards) {
        err = dirs.front() + " and " + d + " split the games into different numbers of shards";
        return false;
      }
      const int64_t a = first.plan.runGames, b = s->Settings().plan.runGames;
      if (a >= 0 && b >= 0 && a != b) {
        err = dirs.front() + " and " + d + " are shards of runs of different games (" +
              std::to_string(a) + " vs " + std::to_string(b) + ")";
        return false;
      }
    }
    if (!shards.insert(s->Settings().shard).second) {
      err = d + " is shard " + std::to_string(s->Settings().shard) + " a second time";
      return false;
    }
    stores.push_back(std::move(s));
  }
  return true;
}

// The warning lines of a merge that is not the whole run: shards missing, shards unfinished.
void WarnOfMissingGames(const std::vector<std::string>& dirs,
                        const std::vector<std::unique_ptr<TResultStore>>& stores,
                        const std::set<int>& shards, int parts, FILE* note) {
  if (!note) return;
  if (int(shards.size()) < parts) {
    std::string missing;
    for (int i = 0; i < parts; ++i)
      if (!shards.count(i)) missing += (missing.empty() ? "" : ", ") + std::to_string(i);
    std::fprintf(note, "tavrik-arena: warning: %d of %d shards merged; missing: %s\n",
                 int(shards.size()), parts, missing.c_str());
  }
  for (size_t k = 0; k < stores.size(); ++k) {
    const int64_t planned = stores[k]->Settings().plan.games;
    const size_t held = stores[k]->Results().size();
    if (planned >= 0 && int64_t(held) < planned)
      std::fprintf(note,
                   "tavrik-arena: warning: %s holds %zu of its %lld games; its run is unfinished\n",
                   dirs[k].c_str(), held, (long long)planned);
  }
}

}  // namespace

bool MergeRuns(const std::vector<std::string>& dirs, const std::string& outDir, FILE* note,
               std::string& err) {
  // Step 1. Read every directory and check that they are shards of one run.
  std::vector<std::unique_ptr<TResultStore>> stores;
  std::set<int> shards;
  if (!ReadShards(dirs, stores, shards, err)) return false;

  // Step 2. Every game once, in a fixed order.
  std::vector<std::pair<TGameResult, size_t>> all;
  std::map<std::string, size_t> seen;
  for (size_t k = 0; k < stores.size(); ++k)
    for (TGameResult& r : stores[k]->Results()) {
      const auto [it, fresh] = seen.emplace(r.Key(), k);
      if (!fresh) {
        err = "the game " + r.robot + " on " + platform::QuoteLine(r.labyrinth, MaxQuotedName) +
              " from start " + std::to_string(r.startIndex) + " is in both " + dirs[it->second] +
              " and " + dirs[k];
        return false;
      }
      all.emplace_back(std::move(r), k);
    }
  std::sort(all.begin(), all.end(), [](const auto& a, const auto& b) {
    return std::tie(a.first.labyrinth, a.first.digest, a.first.startIndex, a.first.robot) <
           std::tie(b.first.labyrinth, b.first.digest, b.first.startIndex, b.first.robot);
  });

  // Step 3. The merged run is built in a folder of its own beside the output and published by
  // one rename when it is whole, so that a merge stopped at any moment leaves no output that
  // looks like a run.
  TRunSettings settings = stores.front()->Settings();
  const int parts = settings.shards;
  settings.shard = 0;
  settings.shards = 1;
  settings.plan =
      TRunPlan{settings.plan.runGames, settings.plan.runGames, int(shards.size()), parts};
  std::error_code ec;
  if (fs::exists(ResultsPath(outDir), ec)) {
    err = outDir + " holds a run already; give another --out";
    return false;
  }
  if (fs::exists(outDir, ec) && !(fs::is_directory(outDir, ec) && fs::is_empty(outDir, ec))) {
    err = outDir + " exists and is not an empty folder; give another --out";
    return false;
  }
  RemoveAbandonedBuilds(outDir);
  TBuildFolder build;
  if (!platform::MakeTemporaryFolder(outDir, build.path, err)) return false;
  {
    std::unique_ptr<TResultStore> out = TResultStore::Open(build.path, settings, err);
    if (!out) return false;
    // Copying the logs of many games takes a while: it shows its progress as a run does.
    std::unique_ptr<TProgress> progress;
    if (note) progress = std::make_unique<TProgress>(note, ::isatty(::fileno(note)) != 0);
    TProgressCounts counts;
    counts.total = int(all.size());
    std::vector<platform::TFd> logs;
    for (const std::string& d : dirs) {
      logs.emplace_back(OpenShardLogs(d, err));
      if (!err.empty()) return false;
    }
    for (const auto& [r, k] : all) {
      if (!r.log.empty() && logs[k].Valid() &&
          (!CopyGameFile(logs[k].Get(), dirs[k], build.path, r.log, err) ||
           !CopyGameFile(logs[k].Get(), dirs[k], build.path, RobotOutputOf(r.log), err)))
        return false;
      if (!out->Append(r, err)) return false;
      ++counts.done;
      (r.Won() ? counts.won : counts.failed) += 1;
      if (progress) progress->Update(counts);
    }
    if (progress) progress->Finish(counts);
    if (!out->Sync(err)) return false;
  }
  if (!platform::PublishFolder(build.path, outDir, err)) return false;
  build.path.clear();
  WarnOfMissingGames(dirs, stores, shards, parts, note);
  return true;
}

}  // namespace arena
