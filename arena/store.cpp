#include "arena/store.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/line_reader.h"
#include "platform/output_file.h"
#include "platform/text.h"

namespace arena {

namespace {

std::string SysError(const std::string& what) { return what + ": " + std::strerror(errno); }

// Whether a failed lock says that the file system has no locks, rather than that the file is
// locked or cannot be used.
bool LocksUnsupported(int error) {
  return error == ENOLCK || error == ENOSYS || error == EOPNOTSUPP;
}

// The settings as (name, text) pairs, in a fixed order; the shard is last.
std::vector<std::pair<std::string, std::string>> SettingFields(const TRunSettings& s) {
  char cpu[32];
  std::snprintf(cpu, sizeof cpu, "%.3f", s.maxCpu);
  return {{"max_moves", std::to_string(s.maxMoves)},
          {"max_cpu", cpu},
          {"max_mem_mb", std::to_string(s.maxMemMb)},
          {"move_ms", std::to_string(s.moveMs)},
          {"first_move_ms", std::to_string(s.firstMoveMs)},
          {"starts", std::to_string(s.starts)},
          {"seed", std::to_string(s.seed)},
          {"shard", std::to_string(s.shard) + "/" + std::to_string(s.shards)}};
}

// The most bytes of one line of a run's file: a record holds a robot's name, a labyrinth's path
// or recipe, a verdict and numbers, far less than this; a longer line (a sparse file of zeros, an
// endless line) is damage, never read whole.
constexpr size_t MaxRunLine = 1 << 20;

// Opens a file of the run for reading, which must be a regular file under its own name: the
// directory may come from a machine that this one does not control (a shard to merge), and a
// link there could lead anywhere, to a device that never ends among others.
bool OpenRunFile(const std::string& path, platform::TFd& fd, std::string& err) {
  fd.Reset(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat st {};
  if (!fd.Valid() || ::fstat(fd.Get(), &st) != 0) {
    err = errno == ELOOP ? path + ": a symbolic link, not a file of the run" : SysError(path);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    err = path + ": not a regular file";
    return false;
  }
  return true;
}

// The first line of a file of the run, without its line feed; false with "err" set when the
// file cannot be read or its first line is longer than MaxRunLine.
bool ReadFirstLine(const std::string& path, std::string& line, std::string& err) {
  platform::TFd fd;
  if (!OpenRunFile(path, fd, err)) return false;
  platform::TLineReader lines(fd.Get(), MaxRunLine, 1 << 16);
  switch (lines.Read(line)) {
    case platform::TLineStatus::line: line.pop_back(); return true;
    case platform::TLineStatus::closed: line = lines.Unfinished(); return true;
    case platform::TLineStatus::tooLong:
      err = path + ":1: a line longer than " + std::to_string(MaxRunLine) + " bytes";
      return false;
    case platform::TLineStatus::error:
    case platform::TLineStatus::timedOut: break;  // a read without a time limit never times out
  }
  err = SysError(path);
  return false;
}

bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

// Removes what a killed run left of the files it was writing in "dir": the temporary files of
// platform::TOutputFile.  Only the run that holds the lock calls this, and only it writes there.
void RemoveTemporaryFiles(const std::string& dir) {
  DIR* d = ::opendir(dir.c_str());
  if (!d) return;
  while (const dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (platform::IsTemporaryName(name)) ::unlinkat(::dirfd(d), name.c_str(), 0);
  }
  ::closedir(d);
}

}  // namespace

std::string ResultsPath(const std::string& dir) { return dir + "/results.jsonl"; }
std::string SettingsPath(const std::string& dir) { return dir + "/arena.json"; }
std::string LogsDir(const std::string& dir) { return dir + "/logs"; }

bool MakeDirs(const std::string& path, std::string& err) {
  for (size_t at = 1; at <= path.size(); ++at) {
    if (at < path.size() && path[at] != '/') continue;
    const std::string part = path.substr(0, at);
    if (::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) {
      err = SysError(part);
      return false;
    }
  }
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    err = path + ": not a directory";
    return false;
  }
  return true;
}

void WarnOfForeignFolder(const std::string& dir, FILE* note) {
  platform::WarnOfForeignFolder(note, "tavrik-arena", dir);
}

std::string TRunSettings::ToJson() const {
  TJsonWriter j;
  j.Int("max_moves", maxMoves).Num("max_cpu", maxCpu, 3);
  // Written only when set, so that a run without it reads as before.
  if (maxMemMb > 0) j.Int("max_mem_mb", maxMemMb);
  j.Int("move_ms", moveMs)
      .Int("first_move_ms", firstMoveMs)
      .Int("starts", starts)
      .Str("seed", std::to_string(seed))
      .Int("shard", shard)
      .Int("shards", shards)
      .Int("games", plan.games)
      .Int("run_games", plan.runGames);
  if (plan.merged > 0) j.Int("merged", plan.merged).Int("merged_of", plan.mergedOf);
  return j.Text();
}

std::optional<TRunSettings> TRunSettings::FromJson(const std::string& line) {
  const auto rec = ParseJsonRecord(line);
  if (!rec) return std::nullopt;
  // Each setting within the range that the command line allows.
  const auto integer = [&](const char* key, int64_t lo, int64_t hi) -> std::optional<int64_t> {
    const auto it = rec->find(key);
    if (it == rec->end()) return std::nullopt;
    return platform::JsonIntIn(*it, lo, hi);
  };
  const auto maxMoves = integer("max_moves", 0, INT_MAX), moveMs = integer("move_ms", 0, INT_MAX),
             firstMoveMs = integer("first_move_ms", 0, INT_MAX),
             starts = integer("starts", 0, MaxStarts), shards = integer("shards", 1, MaxShards);
  const auto shard = integer("shard", 0, shards ? *shards - 1 : 0);
  const auto cpu = rec->find("max_cpu"), seed = rec->find("seed");
  if (!maxMoves || !moveMs || !firstMoveMs || !starts || !shards || !shard || cpu == rec->end() ||
      !cpu->is_number() || !(cpu->get<double>() >= 0) || seed == rec->end() || !seed->is_string())
    return std::nullopt;
  TRunSettings s;
  const std::string seedText = seed->get<std::string>();
  if (!platform::ParseUnsigned(seedText, s.seed)) return std::nullopt;
  s.maxMoves = int(*maxMoves);
  s.maxCpu = cpu->get<double>();
  const auto it = rec->find("max_mem_mb");
  if (it != rec->end()) {
    const auto mem = integer("max_mem_mb", 1, INT_MAX);
    if (!mem) return std::nullopt;
    s.maxMemMb = int(*mem);
  }
  s.moveMs = int(*moveMs);
  s.firstMoveMs = int(*firstMoveMs);
  s.starts = int(*starts);
  s.shard = int(*shard);
  s.shards = int(*shards);
  // The plan is optional: a directory of an earlier version has none.
  const auto games = integer("games", -1, INT64_MAX),
             runGames = integer("run_games", -1, INT64_MAX),
             merged = integer("merged", 1, MaxShards),
             mergedOf = integer("merged_of", 1, MaxShards);
  if (games) s.plan.games = *games;
  if (runGames) s.plan.runGames = *runGames;
  if (merged && mergedOf) {
    s.plan.merged = int(*merged);
    s.plan.mergedOf = int(*mergedOf);
  }
  return s;
}

std::string TRunSettings::DifferenceFrom(const TRunSettings& o) const {
  const auto a = SettingFields(*this), b = SettingFields(o);
  for (size_t i = 0; i + 1 < a.size(); ++i)
    if (a[i].second != b[i].second) return a[i].first + " " + a[i].second + " vs " + b[i].second;
  return "";
}

std::unique_ptr<TResultStore> TResultStore::Open(const std::string& dir,
                                                 const TRunSettings& settings, std::string& err) {
  if (!MakeDirs(LogsDir(dir), err)) return nullptr;
  // Step 1. The lock, before anything is read or written.  Two runs appending to one directory
  // would play the same missing games twice, and one would cut the other's line in progress as
  // torn.  The lock lasts as long as the descriptor.
  platform::TFd file(platform::OpenForAppend(ResultsPath(dir)));
  if (!file.Valid()) {
    err = errno == ELOOP ? ResultsPath(dir) + ": a symbolic link, not a file of the run"
                         : SysError(ResultsPath(dir));
    return nullptr;
  }
  // Some shared file systems of clusters offer no locks at all: there a run goes on unlocked,
  // as the shards of a cluster run each write a directory of their own anyway.
  if (::flock(file.Get(), LOCK_EX | LOCK_NB) != 0 && !LocksUnsupported(errno)) {
    err = errno == EWOULDBLOCK
              ? dir + " is in use by another run; wait for it to end or give another --out"
              : SysError(ResultsPath(dir));
    return nullptr;
  }
  // Step 2. The settings of a new run, written whole or not at all, or those of the run there.
  const std::string settingsPath = SettingsPath(dir);
  struct stat st {};
  if (::lstat(settingsPath.c_str(), &st) != 0 &&
      !platform::WriteWholeFile(settingsPath, settings.ToJson() + "\n", err))
    return nullptr;
  std::unique_ptr<TResultStore> store = Read(dir, err);
  if (!store) return nullptr;
  const std::string diff = store->settings.DifferenceFrom(settings);
  if (!diff.empty() || store->settings.shard != settings.shard ||
      store->settings.shards != settings.shards) {
    err = dir + " holds a run with other settings (" +
          (diff.empty() ? "shard " + std::to_string(store->settings.shard) + "/" +
                              std::to_string(store->settings.shards) + " there"
                        : diff + " there and here") +
          "); give another --out";
    return nullptr;
  }
  if (!(store->settings.plan == settings.plan)) {
    if (!platform::WriteWholeFile(settingsPath, settings.ToJson() + "\n", err)) return nullptr;
    store->settings.plan = settings.plan;
  }
  // Step 3. The records, with a torn last line cut off, and no temporary file left of a game
  // that a kill stopped.
  store->file = std::move(file);
  if (!store->Load(true, err)) return nullptr;
  RemoveTemporaryFiles(LogsDir(dir));
  return store;
}

std::unique_ptr<TResultStore> TResultStore::Read(const std::string& dir, std::string& err) {
  std::unique_ptr<TResultStore> store(new TResultStore());
  store->dir = dir;
  std::string text;
  if (!ReadFirstLine(SettingsPath(dir), text, err)) return nullptr;
  const auto settings = TRunSettings::FromJson(text);
  if (!settings) {
    err = SettingsPath(dir) + ": not the settings of a run";
    return nullptr;
  }
  store->settings = *settings;
  if (!store->Load(false, err)) return nullptr;
  return store;
}

bool TResultStore::AddRecord(TGameResult r, std::string& err) {
  if (!keys.insert(r.Key()).second) {
    err = "the game " + r.robot + " on " + platform::QuoteLine(r.labyrinth, MaxQuotedName) +
          " from start " + std::to_string(r.startIndex) + " is recorded twice";
    return false;
  }
  results.push_back(std::move(r));
  return true;
}

bool TResultStore::Load(bool cutTornLine, std::string& err) {
  REQUIRE(!cutTornLine || file.Valid());
  const std::string path = ResultsPath(dir);
  results.clear();
  keys.clear();
  tornLine = false;
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return true;
  platform::TFd fd;
  if (!OpenRunFile(path, fd, err)) return false;
  platform::TLineReader lines(fd.Get(), MaxRunLine, 1 << 16);
  std::string line;
  size_t begin = 0;  // the offset of the line being read
  for (int lineNo = 1;; ++lineNo) {
    const std::string at = path + ":" + std::to_string(lineNo) + ": ";
    switch (lines.Read(line)) {
      case platform::TLineStatus::line: break;
      case platform::TLineStatus::closed:
        // Only the last line can be torn by a kill, and a torn line lacks its line feed, the
        // last byte of the one write that carries a record.  A bad line before it, or a whole
        // one that is bad, is damage that a rerun must not paper over.  The line is cut from
        // the file this store locked, whatever stands under its name by now.
        if (lines.Unfinished().empty()) return true;
        tornLine = true;
        if (cutTornLine && ::ftruncate(file.Get(), off_t(begin)) != 0) {
          err = SysError(path);
          return false;
        }
        return true;
      case platform::TLineStatus::tooLong:
        err = at + "a line longer than " + std::to_string(MaxRunLine) +
              " bytes, more than any record";
        return false;
      case platform::TLineStatus::error:
      case platform::TLineStatus::timedOut:  // a read without a time limit never times out
        err = SysError(path);
        return false;
    }
    begin += line.size();
    line.pop_back();
    std::string why;
    auto r = ResultFromJson(line, why);
    if (!r || !AddRecord(std::move(*r), why)) {
      err = at + why;
      return false;
    }
  }
}

std::vector<TGameResult> TResultStore::Results() const {
  std::lock_guard<std::mutex> lock(mutex);
  return results;
}

bool TResultStore::Has(const std::string& key) const {
  std::lock_guard<std::mutex> lock(mutex);
  return keys.count(key) != 0;
}

bool TResultStore::Append(const TGameResult& r, std::string& err) {
  REQUIRE(file.Valid());
  const std::string line = ResultToJson(r) + "\n";
  // The record as a reader of the file gets it (its measurements rounded as written), so that
  // Results() gives what Read would.
  std::string why;
  std::optional<TGameResult> written = ResultFromJson(line.substr(0, line.size() - 1), why);
  std::lock_guard<std::mutex> lock(mutex);
  REQUIRE(keys.count(r.Key()) == 0);
  // A write that fails half way (a full disk) is undone, so that no torn line stays behind a
  // later record.
  const off_t before = ::lseek(file.Get(), 0, SEEK_END);
  if (!WriteAll(file.Get(), line)) {
    err = SysError(ResultsPath(dir));
    if (before >= 0 && ::ftruncate(file.Get(), before) != 0) err += " (and it could not be undone)";
    return false;
  }
  keys.insert(r.Key());
  results.push_back(written ? std::move(*written) : r);
  return true;
}

bool TResultStore::Sync(std::string& err) {
  if (file.Valid() && ::fdatasync(file.Get()) != 0) {
    err = SysError(ResultsPath(dir));
    return false;
  }
  return true;
}

}  // namespace arena
