#include "arena/merge.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <tuple>

#include "arena/progress.h"
#include "arena/run.h"
#include "arena/store.h"

namespace arena {

namespace fs = std::filesystem;

namespace {

// Copies the file "name" of a game from one run's directory to another's, when it is there.
bool CopyGameFile(const std::string& fromDir, const std::string& toDir, const std::string& name,
                  std::string& err) {
  // A game whose log was lost is still a result; only a failed write is an error.
  if (!fs::exists(fromDir + "/" + name)) return true;
  std::error_code ec;
  fs::copy_file(fromDir + "/" + name, toDir + "/" + name, fs::copy_options::overwrite_existing, ec);
  if (ec) {
    err = toDir + "/" + name + ": " + ec.message();
    return false;
  }
  return true;
}

bool CopyLog(const std::string& fromDir, const std::string& toDir, const TGameResult& r,
             std::string& err) {
  return r.log.empty() || (CopyGameFile(fromDir, toDir, r.log, err) &&
                           CopyGameFile(fromDir, toDir, RobotOutputOf(r.log), err));
}

}  // namespace

bool MergeRuns(const std::vector<std::string>& dirs, const std::string& outDir, FILE* note,
               std::string& err) {
  // Step 1. Read every directory and check that they are shards of one run.
  std::vector<std::unique_ptr<TResultStore>> stores;
  std::set<int> shards;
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
    }
    if (!shards.insert(s->Settings().shard).second) {
      err = d + " is shard " + std::to_string(s->Settings().shard) + " a second time";
      return false;
    }
    stores.push_back(std::move(s));
  }

  // Step 2. Every game once, in a fixed order.
  std::vector<std::pair<TGameResult, size_t>> all;
  std::map<std::string, size_t> seen;
  for (size_t k = 0; k < stores.size(); ++k)
    for (TGameResult& r : stores[k]->Results()) {
      const auto [it, fresh] = seen.emplace(r.Key(), k);
      if (!fresh) {
        err = "the game " + r.robot + " on " + r.labyrinth + " from start " +
              std::to_string(r.startIndex) + " is in both " + dirs[it->second] + " and " + dirs[k];
        return false;
      }
      all.emplace_back(std::move(r), k);
    }
  std::sort(all.begin(), all.end(), [](const auto& a, const auto& b) {
    return std::tie(a.first.labyrinth, a.first.digest, a.first.startIndex, a.first.robot) <
           std::tie(b.first.labyrinth, b.first.digest, b.first.startIndex, b.first.robot);
  });

  // Step 3. The merged run: settings of one whole run, the records, the logs.
  TRunSettings settings = stores.front()->Settings();
  const int parts = settings.shards;
  settings.shard = 0;
  settings.shards = 1;
  if (fs::exists(ResultsPath(outDir))) {
    err = outDir + " holds a run already; give another --out";
    return false;
  }
  std::unique_ptr<TResultStore> out = TResultStore::Open(outDir, settings, err);
  if (!out) return false;
  // Copying the logs of many games takes a while: it shows its progress as a run does.
  std::unique_ptr<TProgress> progress;
  if (note) progress = std::make_unique<TProgress>(note, ::isatty(::fileno(note)) != 0);
  TProgressCounts counts;
  counts.total = int(all.size());
  for (const auto& [r, k] : all) {
    if (!CopyLog(dirs[k], outDir, r, err) || !out->Append(r, err)) return false;
    ++counts.done;
    (r.Won() ? counts.won : counts.failed) += 1;
    if (progress) progress->Update(counts);
  }
  if (progress) progress->Finish(counts);
  if (int(shards.size()) < parts && note) {
    std::string missing;
    for (int i = 0; i < parts; ++i)
      if (!shards.count(i)) missing += (missing.empty() ? "" : ", ") + std::to_string(i);
    std::fprintf(note, "tavrik-arena: warning: %d of %d shards merged; missing: %s\n",
                 int(shards.size()), parts, missing.c_str());
  }
  return out->Sync(err);
}

}  // namespace arena
