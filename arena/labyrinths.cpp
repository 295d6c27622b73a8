#include "arena/labyrinths.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <system_error>
#include <thread>

#include "gen/cost.h"
#include "gen/digest.h"
#include "gen/generate.h"
#include "gen/options.h"

namespace arena {

namespace fs = std::filesystem;

namespace {

bool IsLabyrinthFileName(const fs::path& p) {
  const std::string ext = p.extension().string();
  return ext == ".lab" || ext == ".txt";
}

// A board without a start of its own gets drawn starts on clear tiles: it is checked as if it
// started on the first one.
void CheckBoard(const TBoard& board, const std::string& name) {
  TBoard probe = board;
  for (int y = 0; y < probe.H() && probe.XStart() < 0; ++y)
    for (int x = 0; x < probe.W() && probe.XStart() < 0; ++x)
      if (probe.Get(x, y) == tileClear) {
        probe.SetStart(x, y, dirEast);
      }
  if (probe.XStart() < 0)
    throw TContractError(
        "! pos.empty()",
        TFilePlace{name, 0, 0, -1,
                   "no start marker and no clear tile to draw a start on (! pos.empty())"});
  CheckPlayable(probe, name);
}

bool LoadFile(const std::string& path, const TStartsSetting& starts, std::vector<TLabyrinth>& labs,
              std::string& err) {
  TLabyrinth lab;
  lab.name = path;
  lab.kind = "file";
  try {
    TBoard board(path);
    CheckBoard(board, path);
    lab.Set(board, starts.extra, starts.seed);
  } catch (const TContractError& e) {
    err = DescribeContractError(e);
    return false;
  }
  labs.push_back(std::move(lab));
  return true;
}

}  // namespace

bool AddLabyrinthPath(const std::string& path, const TStartsSetting& starts,
                      std::vector<TLabyrinth>& labs, std::string& err) {
  std::error_code ec;
  const fs::file_status st = fs::status(path, ec);
  if (ec || !fs::exists(st)) {
    err = path + ": no such file or directory";
    return false;
  }
  if (!fs::is_directory(st)) return LoadFile(path, starts, labs, err);
  std::vector<std::string> files;
  for (auto it = fs::recursive_directory_iterator(path, ec); !ec && it != fs::end(it);
       it.increment(ec))
    if (it->is_regular_file() && IsLabyrinthFileName(it->path()))
      files.push_back(it->path().string());
  if (ec) {
    err = path + ": " + ec.message();
    return false;
  }
  if (files.empty()) {
    err = path + ": no labyrinth file (*.lab, *.txt) in the directory";
    return false;
  }
  std::sort(files.begin(), files.end());
  for (const std::string& f : files)
    if (!LoadFile(f, starts, labs, err)) return false;
  return true;
}

int DropRepeatedLabyrinths(std::vector<TLabyrinth>& labs, std::string& firstDropped) {
  std::set<std::pair<std::string, std::string>> seen;
  std::vector<TLabyrinth> kept;
  int dropped = 0;
  for (TLabyrinth& lab : labs) {
    if (seen.insert({lab.name, lab.digest}).second) {
      kept.push_back(std::move(lab));
      continue;
    }
    if (dropped++ == 0) firstDropped = lab.name;
  }
  labs = std::move(kept);
  return dropped;
}

std::string DigestOf(const TBoard& board) { return DigestHex(LabyrinthDigest(board)); }

// The draw of a labyrinth's starts is the generator's stream number "digest" of the run's seed:
// independent sequences for different labyrinths, the same one in every run.
TStartDraw::TStartDraw(uint64_t seed, const std::string& digest)
    : random(TRandom::Stream(seed, std::strtoull(digest.c_str(), nullptr, 16))) {}

uint32_t TStartDraw::Below(uint32_t n) {
  REQUIRE(n > 0);
  return random.Below(n);
}

bool AddGenerated(const std::string& text, const TStartsSetting& starts,
                  std::vector<TLabyrinth>& labs, std::string& err) {
  TGenRecipe recipe;
  if (!ParseGenRecipe(text, recipe, err)) return false;
  // Each labyrinth is made once here, for its digest and starts, on as many threads as the run
  // has workers: a large batch would otherwise keep every worker waiting.
  const size_t first = labs.size();
  labs.resize(first + size_t(recipe.count));
  std::atomic<uint64_t> next{0};
  const auto work = [&] {
    for (uint64_t k; (k = next++) < recipe.count;) {
      TGenOptions o = recipe.options;
      o.seed = recipe.options.seed + k;
      TLabyrinth& lab = labs[first + size_t(k)];
      lab.name = FormatRecipe(o);
      lab.kind = KindName(o.kind);
      lab.Set(Generate(o), starts.extra, starts.seed, [o] { return Generate(o); });
    }
  };
  std::vector<std::thread> threads;
  const uint64_t n = std::min<uint64_t>(uint64_t(std::max(1, starts.jobs)), recipe.count);
  for (uint64_t t = 1; t < n; ++t) threads.emplace_back(work);
  work();
  for (std::thread& t : threads) t.join();
  return true;
}

int FullKnowledgeCost(const TBoard& board, const TStart& start) {
  const std::optional<int> cost = ::FullKnowledgeCost(board, start.x, start.y, start.dir);
  return cost ? *cost : -1;
}

}  // namespace arena
