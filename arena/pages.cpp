#include "arena/pages.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <exception>

#include "arena/report.h"
#include "arena/run.h"
#include "game/contract.h"
#include "platform/file.h"
#include "platform/output_file.h"
#include "replay/page.h"
#include "replay/record.h"

namespace arena {

namespace {

std::string WithoutLog(const std::string& log) {
  REQUIRE(log.size() > 4 && log.compare(log.size() - 4, 4, ".log") == 0);
  return log.substr(0, log.size() - 4);
}

bool Exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

// The first "most" bytes of the regular file "path", and its size; false when it is not one
// (a link among them: the file is the robot's, and the page must show nothing else).
bool ReadHead(const std::string& path, size_t most, std::string& head, long long& size) {
  platform::TFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  struct stat st {};
  if (!fd.Valid() || ::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  size = (long long)st.st_size;
  head.assign(size_t(std::min<long long>(size, (long long)most)), '\0');
  size_t got = 0;
  while (got < head.size()) {
    const ssize_t n = ::read(fd.Get(), &head[got], head.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += size_t(n);
  }
  head.resize(got);
  return true;
}

void WriteReplayPage(const std::string& dir, const TGameResult& r, int maxMoves) {
  const std::string page = dir + "/" + ReplayPageOf(r.log);
  if (Exists(page)) return;
  replay::TLogBounds bounds;
  bounds.maxMoves = std::max(maxMoves, 1);
  try {
    std::string err;
    platform::WriteWholeFile(
        page, replay::ReplayPage(replay::ReplayFile(dir + "/" + r.log, nullptr, bounds)), err);
  } catch (const std::exception&) {
  }
}

void WriteOutputPage(const std::string& dir, const TGameResult& r) {
  const std::string out = RobotOutputOf(r.log), page = dir + "/" + OutputPageOf(r.log);
  if (Exists(page)) return;
  std::string head;
  long long size = 0;
  // A few bytes beyond what is shown, so that the page can cut at a whole character.
  if (!ReadHead(dir + "/" + out, MaxOutputShown + 4, head, size)) return;
  const std::string heading = "What " + r.robot + " printed on " + r.labyrinth + " from start " +
                              std::to_string(r.startIndex);
  std::string err;
  platform::WriteWholeFile(page, OutputPageHtml(heading, out, head, size), err);
}

}  // namespace

std::string ReplayPageOf(const std::string& log) { return WithoutLog(log) + ".html"; }

std::string OutputPageOf(const std::string& log) { return WithoutLog(log) + ".out.html"; }

void WriteGamePages(const std::string& dir, const TGameResult& r, int maxMoves) {
  if (r.log.empty()) return;
  WriteReplayPage(dir, r, maxMoves);
  WriteOutputPage(dir, r);
}

}  // namespace arena
