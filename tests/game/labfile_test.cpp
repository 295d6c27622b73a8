// The labyrinth file: what the reader accepts and rejects (with the place of the fault), and the
// writer's byte-exact format.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "game/tavrik.h"
#include "helpers.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_game::Lab;
using testing_game::TTempFile;
using testing_game::TTempPath;

// Goes through a real file because Save writes to a C stream; the text read back is then compared
// byte for byte, line ends included.
std::string Saved(const TBoard& b) {
  TTempFile f;
  b.Save(f.get());
  return f.Text();
}

// Stands in ReadCase::byte where the input ran out before the reader got a byte. Real bytes are
// expected as 0 to 255, as with 0xe9, so -1 cannot be mistaken for one.
constexpr int kEof = -1;

// One input to the reader: accepted with the board that Save then writes, or rejected with the
// condition, the place of the offending byte, and what the message says of it in words.
struct ReadCase {
  const char* name;
  std::string text;
  const char* saved;      // accepted: what Save writes for the board; null when rejected
  const char* condition;  // rejected: the failed condition
  int line, column, byte;
  std::string words;  // rejected: the reason, which the condition ends unless it is "false"
};

ReadCase Accepts(const char* name, std::string text, const char* saved) {
  return {name, std::move(text), saved, nullptr, 0, 0, 0, ""};
}
ReadCase Rejects(const char* name, std::string text, const char* condition, int line, int column,
                 int byte, std::string words) {
  return {name, std::move(text), nullptr, condition, line, column, byte, std::move(words)};
}

const char* const kSize = "0 < w && w <= MaxW && 0 < h && h <= MaxH";
const char* const kBorder = "x == 0 || x == w - 1 || y == 0 || y == h - 1";
const char* const kSpace = "isspace((int) (unsigned char) c)";
const std::string kHeader = "the header needs three numbers: width, height, visibility; ";
const std::string kSizeWords =
    " out of range; width and height are 1 to 100 (" + std::string(kSize) + ")";
const std::string kTiles = " (tiles: . # W w Z z B b O x X : > ^ < v)";

std::vector<ReadCase> ReadCases() {
  return {
      // The header pattern skips every kind of white space before the first tile.
      Accepts("blank lines and indentation after the header", "2 2 5\n\n   \n\t  .#\n..\n",
              "2 2 5\n.Z\n..\n"),
      Accepts("header numbers on separate lines", "2\n 2\n\n1 ..\n..\n", "2 2 1\n..\n..\n"),
      Accepts("trailing spaces, tabs and carriage returns", "2 2 1\r\n.. \t\r\n..\r\n",
              "2 2 1\n..\n..\n"),
      Accepts("trailing vertical tab and form feed", "2 2 1\n..\v\f\n..\n", "2 2 1\n..\n..\n"),
      Accepts("last row without a line feed", "2 2 1\n..\n..", "2 2 1\n..\n..\n"),
      Accepts("last row ends in blanks at the end of the file", "2 2 1\n..\n.. \t",
              "2 2 1\n..\n..\n"),
      Accepts("garbage after the last row", "2 2 1\n..\n..\nzz o V \x01\xff\n###",
              "2 2 1\n..\n..\n"),
      Accepts("every tile character", "5 3 4\n#WwZz\nBbOxX\n:.#.Z\n",
              "5 3 4\nZZZZZ\nBBBxx\nx.Z.Z\n"),
      Accepts("inner walls from #, W and w", "5 3 1\nZZZZZ\nZ#WwZ\nZZZZZ\n",
              "5 3 1\nZZZZZ\nZ###Z\nZZZZZ\n"),
      Accepts("capital O is a block and a colon an exit", "3 3 1\nZ:Z\nZOZ\nZZZ\n",
              "3 3 1\nZxZ\nZBZ\nZZZ\n"),
      Accepts("start facing east", "3 3 1\nZZZ\nZ>Z\nZxZ\n", "3 3 1\nZZZ\nZ>Z\nZxZ\n"),
      Accepts("start facing north", "3 3 1\nZZZ\nZ^Z\nZxZ\n", "3 3 1\nZZZ\nZ^Z\nZxZ\n"),
      Accepts("start facing west", "3 3 1\nZZZ\nZ<Z\nZxZ\n", "3 3 1\nZZZ\nZ<Z\nZxZ\n"),
      Accepts("start facing south", "3 3 1\nZZZ\nZvZ\nZxZ\n", "3 3 1\nZZZ\nZvZ\nZxZ\n"),
      Accepts("start marker on the border", "3 1 1\n.<.\n", "3 1 1\n.<.\n"),
      Accepts("1 x 1", "1 1 1\nx", "1 1 1\nx\n"),
      Accepts("vis 0 loads", "1 1 0\n.\n", "1 1 0\n.\n"),
      Accepts("negative vis loads", "1 1 -7\n.\n", "1 1 -7\n.\n"),
      Accepts("vis 100 loads", "1 1 100\n.\n", "1 1 100\n.\n"),
      Accepts("signed numbers", "+2 +2 +1\n..\n..\n", "2 2 1\n..\n..\n"),

      Rejects("empty file", "", "ok == 3", 1, 1, kEof, kHeader + "the file is empty (ok == 3)"),
      Rejects("letters for numbers", "a b c\n", "ok == 3", 1, 1, 'a',
              kHeader + "'a' stands where the width belongs (ok == 3)"),
      Rejects("two numbers, then the first row", "3 3\nZZZ\nZ>Z\nZxZ\n", "ok == 3", 2, 1, 'Z',
              kHeader + "'Z' stands where the visibility belongs (ok == 3)"),
      Rejects("a letter for vis", "3 3 x\n", "ok == 3", 1, 5, 'x',
              kHeader + "'x' stands where the visibility belongs (ok == 3)"),
      Rejects("a sign without digits", "3 - 3\n", "ok == 3", 1, 3, '-',
              kHeader + "'-' stands where the height belongs (ok == 3)"),
      Rejects("the file ends in the header", "3 3", "ok == 3", 1, 4, kEof,
              kHeader + "the file ends before the visibility (ok == 3)"),
      Rejects("width 0", "0 5 1\n", kSize, 1, 1, '0', "width 0" + kSizeWords),
      Rejects("height 0", "5 0 1\n", kSize, 1, 3, '0', "height 0" + kSizeWords),
      Rejects("width 101", "101 5 1\n", kSize, 1, 1, '1', "width 101" + kSizeWords),
      Rejects("height 101", "5 101 1\n", kSize, 1, 3, '1', "height 101" + kSizeWords),
      Rejects("negative width", "-3 5 1\n", kSize, 1, 1, '-', "width -3" + kSizeWords),
      Rejects("negative height", " 5  -1 1\n", kSize, 1, 5, '-', "height -1" + kSizeWords),
      // The number as written, cut short when it is long.
      Rejects("a width beyond int", "99999999999999999999 5 1\n", kSize, 1, 1, '9',
              "width 99999999999999999999" + kSizeWords),
      Rejects("a width of many digits", std::string(40, '1') + " 5 1\n", kSize, 1, 1, '1',
              "width " + std::string(24, '1') + "..." + kSizeWords),
      Rejects("vis 101", "10 10 101\n", "vis <= MaxVis", 1, 7, '1',
              "visibility 101 out of range; it is at most 100 (vis <= MaxVis)"),
      Rejects("vis 1000000", "10 10 1000000\n", "vis <= MaxVis", 1, 7, '1',
              "visibility 1000000 out of range; it is at most 100 (vis <= MaxVis)"),
      Rejects("z away from the border", "3 3 1\nZZZ\nZzZ\nZZZ\n", kBorder, 3, 2, 'z',
              "'z' inside the board, in row 2 of 3, column 2 of 3; 'Z' and 'z' are walls of the "
              "border only (" +
                  std::string(kBorder) + ")"),
      Rejects("Z away from the border", "4 4 1\nZZZZ\nZ..Z\nZ.ZZ\nZZZZ\n", kBorder, 4, 3, 'Z',
              "'Z' inside the board, in row 3 of 4, column 3 of 4; 'Z' and 'z' are walls of the "
              "border only (" +
                  std::string(kBorder) + ")"),
      Rejects("two start markers", "3 3 1\nZZZ\n>.<\nZxZ\n", "xStart < 0", 3, 3, '<',
              "a second start marker '<', the first is at line 3, column 1; a labyrinth marks "
              "one start at most (xStart < 0)"),
      Rejects("two markers in different rows", "3 3 1\nZvZ\nZ^Z\nZxZ\n", "xStart < 0", 3, 2, '^',
              "a second start marker '^', the first is at line 2, column 2; a labyrinth marks "
              "one start at most (xStart < 0)"),
      Rejects("lower-case o", "3 3 1\nZZZ\nZoZ\nZxZ\n", "false", 3, 2, 'o',
              "unknown tile 'o'" + kTiles),
      Rejects("capital V", "3 3 1\nZZZ\nZVZ\nZxZ\n", "false", 3, 2, 'V',
              "unknown tile 'V'" + kTiles),
      Rejects("a space inside a row", "3 2 1\n. .\n...\n", "false", 2, 2, ' ',
              "unknown tile, a space" + kTiles),
      Rejects("a byte above 127", "2 2 1\n.\xe9\n..\n", "false", 2, 2, 0xe9,
              "unknown tile, byte 0xe9" + kTiles),
      Rejects("a control byte", "2 2 1\n.\x01\n..\n", "false", 2, 2, 0x01,
              "unknown tile, byte 0x01" + kTiles),
      Rejects("a short row takes the line feed as a tile", "3 2 1\n..\n...\n", "false", 2, 3, '\n',
              "the row ends after 2 tiles; every row has 3 tiles, the width"),
      Rejects("a letter after a row", "2 2 1\n..a\n..\n", kSpace, 2, 3, 'a',
              "'a' after the 2 tiles of the row; only white space may follow them (" +
                  std::string(kSpace) + ")"),
      Rejects("a letter after blanks after a row", "2 2 1\n..\t \r#\n..\n", kSpace, 2, 6, '#',
              "'#' after the 2 tiles of the row; only white space may follow them (" +
                  std::string(kSpace) + ")"),
      Rejects("end of file inside a row", "2 2 1\n..\n.", "false", 3, 2, kEof,
              "2 rows expected, the file ends inside row 2, after 1 tile of 2"),
      Rejects("end of file after an earlier row", "2 2 1\n..", "y == h - 1", 2, 3, kEof,
              "2 rows expected, the file ends after 1 (y == h - 1)"),
      Rejects("end of file after a line feed", "3 3 1\n...\n...\n", "false", 4, 1, kEof,
              "3 rows expected, the file ends after 2"),
      Rejects("header only", "2 2 1\n", "false", 2, 1, kEof,
              "2 rows expected, the file ends after the header"),
      Rejects("carriage return as a tile", "2 2 1\r\n.\r\n..\n", "false", 2, 2, '\r',
              "the row ends after 1 tile; every row has 2 tiles, the width"),
      Rejects("one row of one tile", "1 1 1\n\n", "false", 3, 1, kEof,
              "1 row expected, the file ends after the header"),
  };
}

// The condition stays for a program to test; the reason, in words, is what a person reads, after
// the place.
TEST(LabFile, ReaderAcceptsAndRejectsByTheTable) {
  for (const ReadCase& c : ReadCases()) {
    SCOPED_TRACE(c.name);
    TBoard b;
    if (c.saved) {
      ASSERT_NO_THROW(b.LoadText(c.text, "t.lab"));
      EXPECT_EQ(c.saved, Saved(b));
      continue;
    }
    try {
      b.LoadText(c.text, "t.lab");
      ADD_FAILURE() << "accepted";
    } catch (const TContractError& e) {
      EXPECT_STREQ(c.condition, e.Condition());
      ASSERT_TRUE(e.HasPlace());
      EXPECT_EQ("t.lab", e.Place().fileName);
      EXPECT_EQ(c.line, e.Place().line);
      EXPECT_EQ(c.column, e.Place().column);
      EXPECT_EQ(c.byte, e.Place().byte);
      EXPECT_EQ(c.words, e.Place().reason);
      EXPECT_EQ("t.lab:" + std::to_string(c.line) + ":" + std::to_string(c.column) + ": " + c.words,
                DescribeContractError(e));
    }
  }
}

TEST(LabFile, NoMarkerLeavesTheStartUnset) {
  const TBoard b = Lab("3 3 4\nZZZ\nZ.Z\nZxZ\n");
  EXPECT_EQ(-1, b.XStart());
  EXPECT_EQ(-1, b.YStart());
  EXPECT_EQ(-1, b.DirStart());
  const TBoard m = Lab("4 3 4\nZZZZ\nZ.vZ\nZxZZ\n");
  EXPECT_EQ(2, m.XStart());
  EXPECT_EQ(1, m.YStart());
  EXPECT_EQ(dirSouth, m.DirStart());
  EXPECT_EQ(tileClear, m.Get(2, 1));
}

TEST(LabFile, LargestBoardLoads) {
  std::string text = "100 100 100\n";
  // Even rows are '#' and odd rows '.', so the last two rows differ and a board shifted by one row
  // would be noticed. 'Z' could not fill a row here, as it is rejected away from the border.
  for (int y = 0; y < 100; ++y) text += std::string(100, y % 2 ? '.' : '#') + "\n";
  const TBoard b = Lab(text);
  EXPECT_EQ(100, b.W());
  EXPECT_EQ(100, b.H());
  EXPECT_EQ(tileWall, b.Get(99, 98));
  EXPECT_EQ(tileClear, b.Get(99, 99));
}

TEST(LabFile, FailedLoadLeavesTheBoardAsItWas) {
  TBoard b = Lab("3 3 2\nZZZ\nZ>Z\nZxZ\n");
  const TBoard before = b;
  // The text breaks off before its very last tile, so the header, the start and nearly all tiles
  // have been read when the load fails. None of that may reach the board. The second load fails
  // earlier, at opening the file.
  EXPECT_THROW(b.LoadText("3 3 2\nZZZ\nZ>Z\nZx", "t.lab"), TContractError);
  EXPECT_TRUE(before == b);
  EXPECT_THROW(b.Load("/nonexistent-dir/none.lab"), TContractError);
  EXPECT_TRUE(before == b);
}

// A labyrinth at the head of an endless stream loads: the reader stops after the last row
// instead of taking in the whole file first.
TEST(LabFile, LoadReadsNothingBeyondTheLastRow) {
  const testsupport::TTempDir dir("tavrik-fifo");
  const std::string fifo = dir.File("lab");
  ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
  const auto oldPipe = std::signal(SIGPIPE, SIG_IGN);
  size_t written = 0;
  std::thread writer([&] {
    const int fd = open(fifo.c_str(), O_WRONLY);
    if (fd < 0) return;
    const std::string lab = "3 3 2\nZZZ\nZ>Z\nZxZ\n";
    written += size_t(write(fd, lab.data(), lab.size()));
    // Junk until the reader hangs up, 64 MiB at the most.
    const std::string junk(4096, '?');
    while (written < (64u << 20)) {
      const ssize_t n = write(fd, junk.data(), junk.size());
      if (n <= 0) break;
      written += size_t(n);
    }
    close(fd);
  });
  TBoard b;
  EXPECT_NO_THROW(b.Load(fifo));
  writer.join();
  std::signal(SIGPIPE, oldPipe);
  EXPECT_EQ(3, b.W());
  // What the writer got rid of fits into the pipe and one read buffer.
  EXPECT_LT(written, size_t(1) << 20);
}

// The format lets digits and white space run on: a stream of them is refused once the reader has
// passed MaxLabyrinthBytes bytes, at the place of the byte beyond, instead of being read for ever.
TEST(LabFile, AnEndlessRunOfDigitsOrWhiteSpaceIsRefusedAtTheBound) {
  struct Case {
    const char* name;
    std::string head;  // the bytes before the endless run
    char run;          // the byte repeated
    int line, column;  // the place of the first byte beyond the bound
  };
  const int max = MaxLabyrinthBytes;
  const Case cases[] = {
      {"digits of the width", "", '7', 1, max + 1},
      {"spaces before the header", "", ' ', 1, max + 1},
      {"digits of the visibility", "3 3 ", '0', 1, max + 1},
      {"blank lines after the header", "3 3 2", '\n', max - 4, 1},
      {"spaces after a row", "3 3 2\nZZZ", ' ', 2, max - 6 + 1},
  };
  const testsupport::TTempDir dir("tavrik-fifo");
  const auto oldPipe = std::signal(SIGPIPE, SIG_IGN);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string fifo = dir.File(std::string("lab-") + c.name);
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
    size_t written = 0;
    std::thread writer([&] {
      const int fd = open(fifo.c_str(), O_WRONLY);
      if (fd < 0) return;
      written += size_t(write(fd, c.head.data(), c.head.size()));
      // The run until the reader hangs up, 64 MiB at the most.
      const std::string run(4096, c.run);
      while (written < (64u << 20)) {
        const ssize_t n = write(fd, run.data(), run.size());
        if (n <= 0) break;
        written += size_t(n);
      }
      close(fd);
    });
    TBoard b;
    try {
      b.Load(fifo);
      ADD_FAILURE() << "accepted";
    } catch (const TContractError& e) {
      EXPECT_STREQ("bytes < MaxLabyrinthBytes", e.Condition());
      EXPECT_EQ(c.line, e.Place().line);
      EXPECT_EQ(c.column, e.Place().column);
      EXPECT_EQ(c.run, e.Place().byte);
      EXPECT_EQ(
          "the labyrinth does not end within the first 1048576 bytes of the file; a "
          "labyrinth is a header and at most 100 rows of at most 100 tiles (bytes < "
          "MaxLabyrinthBytes)",
          e.Place().reason);
    }
    writer.join();
    // The reader stopped at the bound: what the writer got rid of beyond it fits into the pipe
    // and one read buffer.
    EXPECT_LT(written, size_t(max) + (size_t(1) << 20));
  }
  std::signal(SIGPIPE, oldPipe);
}

TEST(LabFile, LoadReadsAFileAndNamesItInFailures) {
  const TTempPath good("3 3 2\r\nZZZ\r\nZ<Z\r\nZ:Z");
  const TBoard b(good.Name());
  EXPECT_EQ("3 3 2\nZZZ\nZ<Z\nZxZ\n", Saved(b));

  const TTempPath trailer("3 3 2\nZZZ\nZ<Z\nZ:Z\nnot read\n");
  EXPECT_TRUE(TBoard(trailer.Name()) == b);

  const TTempPath broken("3 3 2\nZZZ\nZzZ\n");
  try {
    TBoard{broken.Name()};
    ADD_FAILURE() << "accepted";
  } catch (const TContractError& e) {
    EXPECT_EQ(broken.Name() +
                  ":3:2: 'z' inside the board, in row 2 of 3, column 2 of 3; 'Z' and 'z' are "
                  "walls of the border only (x == 0 || x == w - 1 || y == 0 || y == h - 1)",
              DescribeContractError(e));
  }
}

// A file that cannot be read is named with the system's reason: one that does not open, a folder
// (which opens, and fails only when read: not an empty labyrinth), and an empty name (shown as
// "", never the bare condition).
TEST(LabFile, AFileThatCannotBeReadFailsWithTheSystemsReason) {
  const testsupport::TTempDir dir("tavrik-unreadable");
  const struct {
    std::string name, shown;
    int error;
  } cases[] = {
      {"/nonexistent-dir/none.lab", "/nonexistent-dir/none.lab", ENOENT},
      {dir.Path(), dir.Path(), EISDIR},
      {"", "\"\"", ENOENT},
  };
  for (const auto& c : cases) {
    try {
      TBoard b(c.name);
      ADD_FAILURE() << "read " << c.shown;
    } catch (const TContractError& e) {
      EXPECT_STREQ("f", e.Condition());
      EXPECT_EQ(c.shown, e.Place().fileName);
      EXPECT_EQ(c.shown + ": " + std::strerror(c.error), DescribeContractError(e));
    }
  }
}

// A failure at a place without words (none of the reader's) shows the condition and the byte; a
// contract without a place is its condition alone.
TEST(LabFile, DescribeContractErrorFormats) {
  auto place = [](int line, int column, int byte) {
    TFilePlace p;
    p.fileName = "f.txt";
    p.line = line;
    p.column = column;
    p.byte = byte;
    return p;
  };
  EXPECT_EQ("f.txt:2:3: c == 'x' (byte 0x7a 'z')",
            DescribeContractError(TContractError("c == 'x'", place(2, 3, 'z'))));
  EXPECT_EQ("f.txt:2:2: c == 'x' (byte 0x0a)",
            DescribeContractError(TContractError("c == 'x'", place(2, 2, '\n'))));
  EXPECT_EQ("f.txt:2:3: c == 'x' (end of file)",
            DescribeContractError(TContractError("c == 'x'", place(2, 3, -1))));
  EXPECT_EQ("f.txt: hasExits", DescribeContractError(TContractError("hasExits", place(0, 0, -1))));
  TFilePlace words = place(4, 1, 'q');
  words.reason = "what is wrong (c == 'x')";
  EXPECT_EQ("f.txt:4:1: what is wrong (c == 'x')",
            DescribeContractError(TContractError("c == 'x'", words)));
  EXPECT_EQ("vis > 0", DescribeContractError(TContractError("vis > 0")));
}

// What the game's reset finds wrong with a board, in words naming the tile, with its condition;
// without a file name the game's own failure, its condition alone.
TEST(LabFile, ABoardTakesOnlyAStartOnItsTiles) {
  // A start off the board or a direction that is none never reaches CheckPlayable: the board
  // refuses it.
  const struct { int x, y, dir; } bad[] = {{4, 1, 0}, {1, 3, 0}, {-1, 1, 0}, {1, 1, 4}, {1, 1, -1}};
  for (const auto& s : bad) {
    TBoard b = Lab("4 3 1\nZZZZ\nZ..x\nZZZZ\n");
    try {
      b.SetStart(s.x, s.y, s.dir);
      ADD_FAILURE() << "accepted " << s.x << ", " << s.y << ", " << s.dir;
    } catch (const TContractError& e) {
      EXPECT_STREQ("0 <= x && x < w && 0 <= y && y < h && 0 <= dir && dir < 4", e.Condition());
    }
    EXPECT_FALSE(b.HasStart());
  }
}

TEST(LabFile, CheckPlayableSaysWhatIsWrongAndNamesTheFile) {
  struct TCase {
    const char* what;
    std::string text;
    int x, y, dir;  // the start when the text marks none
    std::string message;
  };
  const std::vector<TCase> cases = {
      {"no exit", "4 3 1\nZZZZ\nZ>.Z\nZZZZ\n", -1, -1, -1,
       "no exit on the border outside the corners (hasExits)"},
      {"an exit only in a corner", "4 3 1\nZZZx\nZ>.Z\nZZZZ\n", -1, -1, -1,
       "no exit on the border outside the corners (hasExits)"},
      {"a block on the border", "4 3 1\nZZZZ\nZ>.x\nZBZZ\n", -1, -1, -1,
       "the border tile (1, 2) is a block; the border holds only walls and exits "
       "(tile == tileWall || tile == tileExit)"},
      {"floor on the border", "4 3 1\nZZZZ\n.>.x\nZZZZ\n", -1, -1, -1,
       "the border tile (0, 1) is clear floor; the border holds only walls and exits "
       "(tile == tileWall || tile == tileExit)"},
      {"an exit inside", "5 3 1\nZZZZZ\nZ>x.x\nZZZZZ\n", -1, -1, -1,
       "an exit at (2, 1) inside the board; exits lie on the border (tile != tileExit)"},
      {"visibility 0", "4 3 0\nZZZZ\nZ>.x\nZZZZ\n", -1, -1, -1,
       "visibility 0; a game needs at least 1 (vis > 0)"},
      {"a start on a wall", "4 3 1\nZZZZ\nZ#.x\nZZZZ\n", 1, 1, 0,
       "the start (1, 1) is on a wall; a robot starts on clear floor or an exit "
       "(tile == tileClear || tile == tileExit)"},
      // A start given apart from the board (the Python package's): the board would not take it.
      {"a start off the board", "4 3 1\nZZZZ\nZ..x\nZZZZ\n", 4, 1, 0,
       "the start (4, 1) lies outside the 4 x 3 board (0 <= x && x < w && 0 <= y && y < h)"},
      {"a start direction 4", "4 3 1\nZZZZ\nZ..x\nZZZZ\n", 1, 1, 4,
       "start direction 4; directions are 0 to 3 (0 <= dir && dir < 4)"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    const TBoard b = Lab(c.text);
    // Without a start of its own the case's start is given; on a board that marks one, that.
    const bool given = c.x >= 0;
    const auto check = [&](const std::string& fileName) {
      if (given)
        CheckPlayableFrom(b, c.x, c.y, c.dir, fileName);
      else
        CheckPlayable(b, fileName);
    };
    const TBoard before = b;
    try {
      check("lab.txt");
      ADD_FAILURE() << "accepted";
    } catch (const TContractError& e) {
      EXPECT_EQ("lab.txt: " + c.message, DescribeContractError(e));
    }
    try {
      check("");
      ADD_FAILURE() << "accepted";
    } catch (const TContractError& e) {
      const size_t open = c.message.rfind('(');
      EXPECT_EQ(c.message.substr(open + 1, c.message.size() - open - 2), DescribeContractError(e));
    }
    EXPECT_TRUE(before == b);
  }
  // A playable board passes, and the check plays nothing on it.
  const TBoard good = Lab("4 3 1\nZZZZ\nZ>.x\nZZZZ\n");
  const TBoard before = good;
  EXPECT_NO_THROW(CheckPlayable(good, "lab.txt"));
  EXPECT_TRUE(before == good);
}

// A board without a marker and without a clear tile has no start to draw.
TEST(LabFile, ChooseStartOfABoardWithoutClearTilesNamesTheFile) {
  TBoard b = Lab("3 3 1\nZZZ\nZBZ\nZxZ\n");
  try {
    ChooseStartOf(b, "lab.txt");
    ADD_FAILURE() << "drew a start";
  } catch (const TContractError& e) {
    EXPECT_STREQ("! pos.empty()", e.Condition());
    EXPECT_EQ("lab.txt: no start marker and no clear tile to draw a start on (! pos.empty())",
              DescribeContractError(e));
  }
  TBoard one = Lab("3 3 1\nZZZ\nZ.Z\nZxZ\n");
  ChooseStartOf(one, "lab.txt");
  EXPECT_EQ(1, one.XStart());
  EXPECT_EQ(1, one.YStart());
}

TEST(LabFile, SaveWritesBorderWallsAsZAndInnerWallsAsHash) {
  // A border wall read from '#' is written 'Z'; an inner wall read from 'W' is written '#'.
  const TBoard b = Lab("5 4 3\n##x##\n#.WB#\nw^.bZ\nzzzzz\n");
  EXPECT_EQ("5 4 3\nZZxZZ\nZ.#BZ\nZ^.BZ\nZZZZZ\n", Saved(b));
}

TEST(LabFile, SaveWritesTheMarkerOverTheTile) {
  TBoard b(3, 3, 2);
  b.SetBorderWalls();
  b.Set(1, 2, tileExit);
  for (int d = 0; d < 4; ++d) {
    b.SetStart(1, 1, d);
    EXPECT_EQ(std::string("3 3 2\nZZZ\nZ") + ">^<v"[d] + "Z\nZxZ\n", Saved(b));
  }
  b.ClearStart();  // no marker without a start: the tile's character stays
  EXPECT_EQ("3 3 2\nZZZ\nZ.Z\nZxZ\n", Saved(b));
}

TEST(LabFile, SaveRejectsABlockOnAnExit) {
  TBoard b(3, 3, 1);
  // The file format has no character for a block standing on an exit, so Save must fail rather
  // than write a board that would load back differently.
  b.Set(1, 0, tileBlockExit);
  TTempFile f;
  try {
    b.Save(f.get());
    ADD_FAILURE() << "saved";
  } catch (const TContractError& e) {
    EXPECT_STREQ("false", e.Condition());
  }
}

// A board of random tiles (no block on an exit), with or without a start on a clear tile.
TBoard RandomBoard(unsigned& seed) {
  auto next = [&seed](int n) {
    seed = seed * 1103515245u + 12345u;
    return int((seed >> 16) % unsigned(n));
  };
  TBoard b(1 + next(12), 1 + next(12), next(30) - 5);
  const TTile_ tiles[] = {tileClear, tileExit, tileBlock, tileWall};
  for (int y = 0; y < b.H(); ++y)
    for (int x = 0; x < b.W(); ++x) b.Set(x, y, tiles[next(4)]);
  if (next(3) != 0) {
    const int x = next(b.W()), y = next(b.H());
    b.Set(x, y, tileClear);
    b.SetStart(x, y, next(4));
  }
  return b;
}

TEST(LabFile, SaveThenLoadReproducesTheBoard) {
  // A fixed seed gives the same 300 boards on each run, so a failure can be repeated; the trace
  // prints the text of the board concerned.
  unsigned seed = 2024;
  for (int i = 0; i < 300; ++i) {
    const TBoard b = RandomBoard(seed);
    const std::string text = Saved(b);
    SCOPED_TRACE(text);
    TBoard back;
    back.LoadText(text, "saved.lab");
    ASSERT_TRUE(b == back);
    ASSERT_EQ(text, Saved(back));
  }
}

}  // namespace
