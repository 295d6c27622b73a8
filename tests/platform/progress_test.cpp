// The one progress display: what it writes on a terminal and elsewhere.
#include "platform/progress.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

// What a display wrote, through a stream in memory.
class TWritten {
 public:
  TWritten() : f(open_memstream(&text, &size)) {}
  ~TWritten() {
    if (f) std::fclose(f);
    std::free(text);
  }
  FILE* Stream() { return f; }
  std::string Text() {
    std::fflush(f);
    return std::string(text, size);
  }

 private:
  char* text = nullptr;
  size_t size = 0;
  FILE* f;
};

TEST(Progress, ABarOnATerminalAndPlainLinesElsewhere) {
  {
    TWritten out;
    platform::TProgress bar(out.Stream(), true, "tavrik-gen");
    bar.Finish(5, 10, "5/10 labyrinths");
    EXPECT_EQ(out.Text(), "\r[###############...............] 5/10 labyrinths\033[K\n");
  }
  {
    TWritten out;
    platform::TProgress bar(out.Stream(), true, "tavrik-gen");
    bar.Close(0, 0, "0/0 labyrinths");
    EXPECT_EQ(out.Text(), "\r[##############################] 0/0 labyrinths\033[K\n");
  }
  {
    // Elsewhere a line every plainEverySeconds (here at once), the last one by Finish; Close
    // leaves the last word to the program.
    TWritten out;
    platform::TProgress plain(out.Stream(), false, "tavrik-arena", 0.0);
    plain.Update(1, 3, [] { return std::string("1/3 games"); });
    plain.Finish(3, 3, "3/3 games");
    plain.Close(3, 3, "3/3 games");
    EXPECT_EQ(out.Text(), "tavrik-arena: 1/3 games\ntavrik-arena: 3/3 games\n");
  }
  {
    // Clear takes a bar that was shown off the terminal, for the line that stands in its place,
    // and writes nothing when none was shown or elsewhere.
    TWritten out;
    platform::TProgress bar(out.Stream(), true, "tavrik-replay");
    bar.Clear();
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    bar.Update(1, 2, [] { return std::string("a.log: move 1 of 2"); });
    bar.Clear();
    bar.Clear();
    EXPECT_EQ(out.Text(), "\r[###############...............] a.log: move 1 of 2\033[K\r\033[K");
    TWritten log;
    platform::TProgress plain(log.Stream(), false, "tavrik-replay", 0.0);
    plain.Update(1, 2, [] { return std::string("a.log: move 1 of 2"); });
    plain.Clear();
    EXPECT_EQ(log.Text(), "tavrik-replay: a.log: move 1 of 2\n");
  }
  {
    // The words are made only when they are shown.
    TWritten out;
    int made = 0;
    platform::TProgress plain(out.Stream(), false, "tavrik-arena", 3600.0);
    plain.Update(1, 3, [&] { return std::to_string(++made); });
    EXPECT_EQ(made, 0);
    EXPECT_EQ(out.Text(), "");
  }
}

}  // namespace
