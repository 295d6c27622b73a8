#include "arena/labyrinths.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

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
  for (int y = 0; y < probe.H() && probe.xStart < 0; ++y)
    for (int x = 0; x < probe.W() && probe.xStart < 0; ++x)
      if (probe.Get(x, y) == tileClear) {
        probe.xStart = x;
        probe.yStart = y;
        probe.dirStart = dirEast;
      }
  if (probe.xStart < 0) throw TContractError("a clear tile to start on", TFilePlace{name, 0, 0, -1, ""});
  CheckPlayable(probe, name);
}

bool LoadFile(const std::string& path, const TStartsSetting& starts,
              std::vector<TLabyrinth>& labs, std::string& err) {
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

}  // namespace arena

namespace arena {

std::string DigestOf(const TBoard& board) {
  char* text = nullptr;
  size_t size = 0;
  FILE* f = open_memstream(&text, &size);
  REQUIRE(f != nullptr);
  board.Save(f);
  std::fclose(f);
  uint64_t h = 14695981039346656037ull;
  for (size_t i = 0; i < size; ++i) h = (h ^ (unsigned char)text[i]) * 1099511628211ull;
  std::free(text);
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", (unsigned long long)h);
  return buf;
}

TStartDraw::TStartDraw(uint64_t seed, const std::string& digest)
    : state(seed ^ std::strtoull(digest.c_str(), nullptr, 16)) {}

uint64_t TStartDraw::Next() {
  uint64_t z = (state += 0x9e3779b97f4a7c15ull);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  return z ^ (z >> 31);
}

uint64_t TStartDraw::Below(uint64_t n) {
  REQUIRE(n > 0);
  const uint64_t limit = UINT64_MAX - UINT64_MAX % n;
  uint64_t v;
  do v = Next();
  while (v >= limit);
  return v % n;
}

bool AddGenerated(const std::string&, const TStartsSetting&, std::vector<TLabyrinth>&,
                  std::string& err) {
  err = "TEMPORARY";
  return false;
}

int FullKnowledgeCost(const TBoard&, const TStart&) { return -1; }

}  // namespace arena
