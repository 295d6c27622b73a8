#include "arena/labyrinths.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <set>
#include <system_error>

#include "arena/workers.h"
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

// Names the file "path" as a labyrinth that the run reads when it makes it.
void AddFile(const std::string& path, const TStartsSetting& starts, std::vector<TLabyrinth>& labs) {
  TLabyrinth lab;
  lab.name = path;
  lab.kind = "file";
  lab.Later(
      [path] {
        TBoard board(path);
        CheckBoard(board, path);
        return board;
      },
      false, starts.extra, starts.seed);
  labs.push_back(std::move(lab));
}

}  // namespace

bool AddLabyrinthPath(const std::string& path, const TStartsSetting& starts,
                      std::vector<TLabyrinth>& labs, std::string& err) {
  if (path.empty()) {
    err = "a labyrinth's name is empty: a labyrinth file or a directory of them was expected";
    return false;
  }
  std::error_code ec;
  const fs::file_status st = fs::status(path, ec);
  if (ec || !fs::exists(st)) {
    err = path + ": no such file or directory";
    return false;
  }
  if (!fs::is_directory(st)) {
    AddFile(path, starts, labs);
    return true;
  }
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
  for (const std::string& f : files) AddFile(f, starts, labs);
  return true;
}

int DropRepeatedLabyrinths(std::vector<TLabyrinth>& labs, std::string& firstDropped) {
  std::set<std::pair<std::string, std::string>> seen;
  std::vector<TLabyrinth> kept;
  int dropped = 0;
  for (TLabyrinth& lab : labs) {
    if (seen.insert({lab.kind, lab.name}).second) {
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
  // Only named here: the run's workers make them, each once.
  labs.reserve(labs.size() + size_t(recipe.count));
  for (uint64_t k = 0; k < recipe.count; ++k) {
    TGenOptions o = recipe.options;
    o.seed = recipe.options.seed + k;
    TLabyrinth lab;
    lab.name = FormatRecipe(o);
    lab.kind = KindName(o.kind);
    lab.w = o.w;
    lab.h = o.h;
    lab.vis = o.vis;
    lab.Later([o] { return Generate(o); }, true, starts.extra, starts.seed);
    labs.push_back(std::move(lab));
  }
  return true;
}

bool MakeLabyrinth(TLabyrinth& lab, std::atomic<int64_t>& keptCells, std::string& fault) {
  // The most tiles of generated boards kept for their games; beyond them, a board is made again
  // for each game.
  constexpr int64_t KeptBoardCells = int64_t(64) << 20;
  try {
    const int64_t cells = int64_t(lab.w) * lab.h;  // 0 for a file, which is kept anyway
    lab.Make(keptCells.fetch_add(cells) + cells <= KeptBoardCells);
    return true;
  } catch (const TContractError& e) {
    fault = DescribeContractError(e);
  } catch (const std::exception& e) {
    fault = e.what();
  }
  return false;
}

bool MakeLabyrinths(std::vector<TLabyrinth>& labs, int jobs, std::string& err) {
  std::vector<size_t> toMake;
  for (size_t i = 0; i < labs.size(); ++i)
    if (!labs[i].Made()) toMake.push_back(i);
  std::vector<std::string> faults(toMake.size());
  std::atomic<int64_t> keptCells{0};
  TWorkers(size_t(std::max(1, jobs))).Run(toMake.size(), [&](size_t k) {
    return MakeLabyrinth(labs[toMake[k]], keptCells, faults[k]);
  });
  for (const std::string& fault : faults)
    if (!fault.empty()) {
      err = fault;
      return false;
    }
  return true;
}

int FullKnowledgeCost(const TBoard& board, const TStart& start) {
  // The leading "::" picks the function of the global namespace rather than this one.
  const std::optional<int> cost = ::FullKnowledgeCost(board, start.x, start.y, start.dir);
  return cost ? *cost : -1;
}

}  // namespace arena
