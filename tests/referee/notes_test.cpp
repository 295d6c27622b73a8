// The robot's notes: what comes on the pipe is kept line by line with the move it was read at,
// within the game's budget, with what was dropped said at the end; and a robot program started by
// the seat with its standard error on the pipe.
#include "referee/notes.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "referee/seat.h"

namespace {

std::string Text(FILE* f) {
  std::fflush(f);
  std::rewind(f);
  std::string s;
  for (int c; (c = std::fgetc(f)) != EOF;) s += char(c);
  return s;
}

void Write(int fd, const std::string& s) {
  ASSERT_EQ(::write(fd, s.data(), s.size()), ssize_t(s.size()));
}

TEST(Notes, LinesAreKeptWithTheMoveTheyCameAtWithinTheBudget) {
  TRobotNotes notes;
  std::string why;
  ASSERT_TRUE(notes.Open(why)) << why;
  FILE* sink = std::tmpfile();
  FILE* copyFile = std::tmpfile();
  notes.NewGame(sink, 47, fileno(copyFile));
  Write(notes.WriteEnd(), "before the game\n");
  notes.Take(0);
  Write(notes.WriteEnd(), "@3,-2 target\r\nhalf a ");
  notes.Take(1);  // the line's end has not come: it waits
  Write(notes.WriteEnd(), "line\nthese bytes are over the budget\n");
  notes.Take(2);
  notes.EndGame(2);
  EXPECT_EQ(Text(sink),
            "0 before the game\n"
            "1 @3,-2 target\n"
            "2 half a line\n"
            "2 these\n"
            "2 tavrik: notes cut after 47 bytes; 27 more bytes dropped\n");
  // The copy has the bytes kept, as they came.
  EXPECT_EQ(Text(copyFile), "before the game\n@3,-2 target\r\nhalf a line\nthese");
  // A new game has a budget of its own; nothing goes anywhere without a sink.
  notes.NewGame(nullptr, 100);
  Write(notes.WriteEnd(), "lost\n");
  notes.EndGame(0);
  FILE* next = std::tmpfile();
  notes.NewGame(next, 100);
  Write(notes.WriteEnd(), "an unfinished last line");
  notes.EndGame(7);
  EXPECT_EQ(Text(next), "7 an unfinished last line\n");
  std::fclose(sink);
  std::fclose(copyFile);
  std::fclose(next);
}

TEST(Notes, TheSeatGivesTheProgramsStandardErrorToTheNotes) {
  TRobotNotes notes;
  std::string why;
  ASSERT_TRUE(notes.Open(why)) << why;
  FILE* sink = std::tmpfile();
  FILE* out = std::tmpfile();
  notes.NewGame(sink, 1 << 20);
  TSandboxSeat seat;
  TRobotLaunch launch;
  launch.args = {"/bin/sh", "-c", "echo to the output; echo a note >&2; echo another >&2"};
  launch.outputFd = fileno(out);
  launch.errorFd = notes.WriteEnd();
  int err = 0;
  ASSERT_TRUE(seat.Start(launch, err)) << err;
  notes.CloseWriteEnd();
  for (int i = 0; i < 200 && !seat.Ended(); ++i) ::usleep(10000);
  notes.EndGame(5);
  EXPECT_EQ(Text(sink), "5 a note\n5 another\n");
  EXPECT_EQ(Text(out), "to the output\n");
  seat.End({});
  std::fclose(sink);
  std::fclose(out);
}

}  // namespace
