/*
 * Draws progress as a bar rewritten in place or as plain lines. Update skips calls that come too
 * soon after the last display, while Finish draws at once; barShown tells Clear whether a bar is
 * there to wipe.
 */
#include "platform/progress.h"

namespace platform {

namespace {

constexpr int BarWidth = 30;

double Seconds(TProgress::TClock::duration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace

TProgress::TProgress(FILE* out, bool terminal, std::string program, double plainEverySeconds)
    : out(out),
      terminal(terminal),
      program(std::move(program)),
      plainEvery(plainEverySeconds),
      start(TClock::now()),
      last(start) {}

double TProgress::Elapsed() const { return Seconds(TClock::now() - start); }

void TProgress::Show(int64_t done, int64_t total, const std::string& text) {
  if (terminal) {
    // Multiplies before dividing, in 64 bits: 45 of 100 gives 30 * 45 / 100 = 13 marks. A total of
    // zero draws a full bar.
    const int filled = total > 0 ? int(int64_t(BarWidth) * done / total) : BarWidth;
    std::string bar(size_t(filled), '#');
    bar.resize(BarWidth, '.');
    // \033[K clears what a longer earlier line left on the right.
    std::fprintf(out, "\r[%s] %s\033[K", bar.c_str(), text.c_str());
    barShown = true;
  } else {
    std::fprintf(out, "%s: %s\n", program.c_str(), text.c_str());
  }
  std::fflush(out);
  last = TClock::now();
}

void TProgress::Update(int64_t done, int64_t total, const TText& text) {
  // The clock starts at construction, so even the first display waits a full interval.
  if (Seconds(TClock::now() - last) >= (terminal ? 0.1 : plainEvery)) Show(done, total, text());
}

void TProgress::Finish(int64_t done, int64_t total, const std::string& text) {
  Show(done, total, text);
  if (terminal) std::fputc('\n', out);
  // The finished bar now stands on a completed line, so a later Clear must not wipe anything.
  barShown = false;
  std::fflush(out);
}

void TProgress::Clear() {
  if (!barShown) return;
  std::fputs("\r\033[K", out);
  std::fflush(out);
  barShown = false;
}

void TProgress::Close(int64_t done, int64_t total, const std::string& text) {
  if (terminal) Finish(done, total, text);
}

}  // namespace platform
