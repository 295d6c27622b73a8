#include "arena/pages.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <exception>
#include <map>
#include <tuple>

#include "arena/report.h"
#include "arena/run.h"
#include "game/contract.h"
#include "platform/file.h"
#include "platform/output_file.h"
#include "replay/compare.h"
#include "replay/notes.h"
#include "replay/page.h"
#include "replay/record.h"

namespace arena {

namespace {

std::string WithoutLog(const std::string& log) {
  REQUIRE(log.size() > 4 && log.compare(log.size() - 4, 4, ".log") == 0);
  return log.substr(0, log.size() - 4);
}

// Opens a file of the run for reading when it is a regular file under its own name: a link there
// could lead to another user's file, and a FIFO would hang the report.  An invalid descriptor
// otherwise.
platform::TFd OpenOwnFile(const std::string& path, struct stat& st) {
  platform::TFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  if (fd.Valid() && (::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode))) fd.Reset();
  return fd;
}

void WriteReplayPage(const std::string& dir, const TGameResult& r, int maxMoves) {
  const std::string page = dir + "/" + ReplayPageOf(r.log), log = dir + "/" + r.log;
  if (IsGamePage(page)) return;
  replay::TLogBounds bounds;
  bounds.maxMoves = std::max(maxMoves, 1);
  struct stat st {};
  const platform::TFd fd = OpenOwnFile(log, st);
  if (!fd.Valid()) return;
  try {
    const replay::TGameRecord record = replay::Replay(replay::ReadGameLog(fd.Get(), log, bounds));
    // The robot's notes and output beside the log, shown on the page as text; notes that do not
    // read are left out.
    replay::TPageExtras extras;
    std::string err;
    replay::ExtrasBeside(log, int(record.steps.size()), extras, err);
    platform::WriteWholeFile(page, replay::ReplayPage(record, extras), err);
  } catch (const std::exception&) {
  }
}

void WriteOutputPage(const std::string& dir, const TGameResult& r) {
  const std::string out = RobotOutputOf(r.log), page = dir + "/" + OutputPageOf(r.log);
  if (IsGamePage(page)) return;
  std::string head;
  long long size = 0;
  // A few bytes beyond what is shown, so that the page can cut at a whole character.  Only the
  // robot's own file: a link there would show another's.
  if (!replay::ReadHead(dir + "/" + out, MaxOutputShown + 4, head, size)) return;
  const std::string heading = "What " + r.robot + " printed on " + r.labyrinth + " from start " +
                              std::to_string(r.startIndex);
  std::string err;
  platform::WriteWholeFile(page, OutputPageHtml(heading, out, head, size), err);
}

}  // namespace

bool IsGamePage(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string ReplayPageOf(const std::string& log) { return WithoutLog(log) + ".html"; }

std::string OutputPageOf(const std::string& log) { return WithoutLog(log) + ".out.html"; }

std::string ComparePageOf(const std::string& log) { return WithoutLog(log) + ".compare.html"; }

std::vector<int> ComparedGames(const std::vector<TGameResult>& games) {
  // The games of each labyrinth and start, best first.
  std::map<std::tuple<std::string, std::string, int>, std::vector<int>> same;
  for (size_t i = 0; i < games.size(); ++i)
    same[{games[i].labyrinth, games[i].digest, games[i].startIndex}].push_back(int(i));
  std::vector<int> other(games.size(), -1);
  for (auto& [where, list] : same) {
    std::sort(list.begin(), list.end(), [&games](int a, int b) {
      const TGameResult &x = games[size_t(a)], &y = games[size_t(b)];
      if (x.Won() != y.Won()) return x.Won();
      if (x.stats.TotalCost() != y.stats.TotalCost())
        return x.stats.TotalCost() < y.stats.TotalCost();
      return x.robot < y.robot;
    });
    if (list.size() < 2) continue;
    for (const int i : list) other[size_t(i)] = i == list[0] ? list[1] : list[0];
  }
  return other;
}

void WriteComparePage(const std::string& dir, const TGameResult& r, const TGameResult& other) {
  if (r.log.empty() || other.log.empty()) return;
  const std::string page = dir + "/" + ComparePageOf(r.log);
  if (IsGamePage(page) || !IsGamePage(dir + "/" + ReplayPageOf(r.log)) ||
      !IsGamePage(dir + "/" + ReplayPageOf(other.log)))
    return;
  // Both replay pages stand beside the comparison, in the logs' folder.
  const auto side = [](const TGameResult& g) {
    replay::TComparedGame c;
    c.player = g.robot;
    c.log = g.log;
    const std::string replayPage = ReplayPageOf(g.log);
    c.link = replayPage.substr(replayPage.rfind('/') + 1);
    return c;
  };
  std::string err;
  platform::WriteWholeFile(page, replay::ComparePage(side(r), side(other)), err);
}

void WriteGamePages(const std::string& dir, const TGameResult& r, int maxMoves) {
  if (r.log.empty()) return;
  // The output's page first: the replay page links it rather than holding the output.
  WriteOutputPage(dir, r);
  WriteReplayPage(dir, r, maxMoves);
}

}  // namespace arena
