// The one display of how far long work has come (the arena's games, the generator's
// labyrinths): on a terminal a bar that redraws itself in place, elsewhere (a log, a pipe) a
// plain line every few seconds, so that a long job shows that it goes on without filling a log.
//
//   platform::TProgress progress(stderr, isatty(STDERR_FILENO), "tavrik-gen");
//   for (...) progress.Update(done, total, [&] { return Text(done, total); });
//   progress.Finish(done, total, Text(done, total));
#ifndef TAVRIK_PLATFORM_PROGRESS_H
#define TAVRIK_PLATFORM_PROGRESS_H

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

namespace platform {

class TProgress {
 public:
  using TClock = std::chrono::steady_clock;
  // What is shown: the counts in words, made only when they are shown.
  using TText = std::function<std::string()>;

  // Writes to "out": "terminal" selects the bar ("\r[####....] TEXT" with the rest of the line
  // cleared); otherwise a line "PROGRAM: TEXT" every "plainEverySeconds".
  TProgress(FILE* out, bool terminal, std::string program, double plainEverySeconds = 5.0);

  // Shows "done" of "total" in the words of "text" when it is time: the bar at most about ten
  // times a second, the plain line every plainEverySeconds.
  void Update(int64_t done, int64_t total, const TText& text);
  // The final state: the bar completed and ended with a line feed, or one last plain line.
  void Finish(int64_t done, int64_t total, const std::string& text);
  // As Finish on a terminal; elsewhere nothing more, for a program whose own last line says
  // what was done.
  void Close(int64_t done, int64_t total, const std::string& text);
  // Takes the bar off the terminal, for a program whose next line stands in its place (the
  // replay's line about each log); elsewhere, or before the bar was shown, nothing.
  void Clear();

  // Seconds since the display was made.
  double Elapsed() const;

 private:
  void Show(int64_t done, int64_t total, const std::string& text);

  FILE* out;
  bool terminal;
  std::string program;       // the prefix of the plain lines
  double plainEvery;         // seconds between plain lines
  TClock::time_point start;  // when the work began
  TClock::time_point last;   // when the counts were last shown
  bool barShown = false;     // the bar stands on the terminal's last line
};

}  // namespace platform

#endif  // TAVRIK_PLATFORM_PROGRESS_H
