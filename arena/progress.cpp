#include "arena/progress.h"

namespace arena {

namespace {

constexpr int BarWidth = 30;

std::string Duration(double s) {
  const long t = long(s + 0.5);
  char buf[32];
  if (t >= 3600)
    std::snprintf(buf, sizeof buf, "%ld:%02ld:%02ld", t / 3600, t / 60 % 60, t % 60);
  else if (t >= 60)
    std::snprintf(buf, sizeof buf, "%ld:%02ld", t / 60, t % 60);
  else
    std::snprintf(buf, sizeof buf, "%ld s", t);
  return buf;
}

double Seconds(TProgress::TClock::duration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace

std::string ProgressText(const TProgressCounts& c, double elapsed) {
  std::string s = std::to_string(c.done) + "/" + std::to_string(c.total) + " games, " +
                  std::to_string(c.won) + " won, " + std::to_string(c.failed) + " failed";
  if (c.done > 0 && elapsed > 0) {
    const double rate = c.done / elapsed;
    char buf[64];
    std::snprintf(buf, sizeof buf, ", %.1f games/s", rate);
    s += buf;
    if (c.done < c.total) s += ", " + Duration((c.total - c.done) / rate) + " left";
  }
  return s;
}

TProgress::TProgress(FILE* out, bool terminal, double plainEverySeconds)
    : out(out),
      terminal(terminal),
      plainEvery(plainEverySeconds),
      start(TClock::now()),
      last(start) {}

void TProgress::Show(const TProgressCounts& c) {
  const std::string text = ProgressText(c, Seconds(TClock::now() - start));
  if (terminal) {
    const int filled = c.total ? int(int64_t(BarWidth) * c.done / c.total) : BarWidth;
    std::string bar(size_t(filled), '#');
    bar.resize(BarWidth, '.');
    // \033[K clears what a longer earlier line left on the right.
    std::fprintf(out, "\r[%s] %s\033[K", bar.c_str(), text.c_str());
  } else {
    std::fprintf(out, "tavrik-arena: %s\n", text.c_str());
  }
  std::fflush(out);
  last = TClock::now();
  shown = true;
}

void TProgress::Update(const TProgressCounts& c) {
  const double since = Seconds(TClock::now() - last);
  if (since >= (terminal ? 0.1 : plainEvery)) Show(c);
}

void TProgress::Finish(const TProgressCounts& c) {
  Show(c);
  if (terminal) std::fputc('\n', out);
  std::fflush(out);
}

}  // namespace arena
