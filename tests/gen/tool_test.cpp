// The program tavrik-gen: its output against the library's, batches with their index, the cost
// of any labyrinth file, and one line with exit status 2 for every bad command line.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "gen/cost.h"
#include "gen/digest.h"
#include "gen/generate.h"
#include "tests/gen/labyrinths.h"
#include "tests/gen/run.h"

namespace {

using gentest::ReadFile;
using gentest::TRun;

// GoogleTest makes a new fixture object for each test, so each starts in its own temporary folder.
// Gen runs the program there, which is why the tests pass bare relative names and then read the
// results through dir.File.
class ToolTest : public ::testing::Test {
 protected:
  // The arguments are taken by value because the program's path is inserted in front of them;
  // callers give what follows the program name.
  TRun Gen(std::vector<std::string> args) {
    args.insert(args.begin(), TAVRIK_GEN_EXE);
    return gentest::Run(args, dir.Path());
  }
  // The stream is a temporary that closes at the end of the statement, so the text is complete on
  // disk before a following Gen reads it. Binary mode keeps the bytes as given.
  void Write(const std::string& name, const std::string& text) {
    std::ofstream(dir.File(name), std::ios::binary) << text;
  }

  gentest::TTempDir dir;
};

// Empty parts in the middle are kept, but a separator at the very end adds none: "a\nb\n" gives
// two parts, and "a\t\tb" split at tabs gives three. The line and column counts below depend on
// this.
std::vector<std::string> Split(const std::string& text, char sep) {
  std::vector<std::string> parts;
  std::stringstream s(text);
  for (std::string part; std::getline(s, part, sep);) parts.push_back(part);
  return parts;
}

// A labyrinth is written without following a link: neither one planted under the temporary name
// that the write used to predict (the name with ".tmp" and the process id) nor one under the real
// name is written through.  A folder that every user may change gets a warning line.
TEST_F(ToolTest, ALabyrinthIsWrittenWithoutFollowingALink) {
  Write("victim", "secret\n");
  // The link's target is relative and is resolved from the link's own folder, so it names the
  // victim just written.
  std::filesystem::create_symlink("victim", dir.File("a.lab"));
  ASSERT_EQ(Gen({"maze", "-o", "a.lab"}).status, 0);
  // The shell's process id is the program's after exec.
  const TRun planted = gentest::Run(
      {"/bin/sh", "-c",
       std::string("ln -s victim b.lab.tmp$$ && exec ") + TAVRIK_GEN_EXE + " maze -o b.lab"},
      dir.Path());
  EXPECT_EQ(planted.status, 0) << planted.err;
  // Checked after both runs: a write through either link would have replaced this text.
  EXPECT_EQ(ReadFile(dir.File("victim")), "secret\n");
  const std::string maze = Gen({"maze"}).out;
  EXPECT_EQ(ReadFile(dir.File("a.lab")), maze);
  EXPECT_EQ(ReadFile(dir.File("b.lab")), maze);
  // is_symlink looks at the name itself without following it, so this shows that the link was
  // replaced by a file of its own.
  EXPECT_FALSE(std::filesystem::is_symlink(dir.File("a.lab")));

  std::filesystem::create_directory(dir.File("open"));
  // The mode given at creation is cut by the umask, so it is set again here. perms::all is 0777
  // and leaves the sticky bit out, which is the case the warning names.
  std::filesystem::permissions(dir.File("open"), std::filesystem::perms::all);
  const TRun open = Gen({"maze", "--count", "2", "--out", "open"});
  EXPECT_EQ(open.status, 0) << open.err;
  // rfind with position 0 can match at the start alone, so this is a prefix test; lines after the
  // warning, such as the batch's summary, are allowed.
  EXPECT_EQ(open.err.rfind("tavrik-gen: warning: open is writable by every user (mode 0777 "
                           "without the sticky bit); another user could replace what is written "
                           "there\n",
                           0),
            0u)
      << open.err;
}

TEST_F(ToolTest, WritesTheLibrarysLabyrinthTheSameEveryTime) {
  const TRun first = Gen({"maze", "--size", "15x9", "--algo", "prim", "--seed", "4"});
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(first.err, "");
  // The expected bytes are made in this process from the equivalent recipe, so the program's
  // option parsing and its writing are both held to the library's result.
  EXPECT_EQ(first.out, LabyrinthText(Generate(gentest::Recipe("maze:size=15x9,algo=prim,seed=4"))));
  EXPECT_EQ(Gen({"maze", "--size", "15x9", "--algo", "prim", "--seed", "4"}).out, first.out);
  // The same as a recipe, and with "--name=value".
  EXPECT_EQ(Gen({"maze:size=15x9,algo=prim,seed=4"}).out, first.out);
  // Options may follow a recipe and add to what it sets.
  EXPECT_EQ(Gen({"maze:size=15x9", "--algo=prim", "--seed=4"}).out, first.out);
  // To a file.
  const TRun toFile =
      Gen({"maze", "--size", "15x9", "--algo", "prim", "--seed", "4", "-o", "m.lab"});
  ASSERT_EQ(toFile.status, 0) << toFile.err;
  EXPECT_EQ(toFile.out, "");
  EXPECT_EQ(ReadFile(dir.File("m.lab")), first.out);
  // The digest of the same bytes.
  const TRun digest = Gen({"maze", "--size", "15x9", "--algo", "prim", "--seed", "4", "--digest"});
  EXPECT_EQ(digest.out, DigestHex(Fnv1a64(first.out)) + "\n");
}

TEST_F(ToolTest, BadCommandLinesGetOneLineAndStatusTwo) {
  // Each row holds the arguments after the program name and the message without its "tavrik-gen: "
  // prefix and final newline. In the --exits row, a 5x5 board has 5 - 2 = 3 border tiles per side
  // away from the corners, so 4 * 3 = 12 and 13 is one too many. The row with a newline and an
  // escape byte checks that quoted input cannot break the message into two lines or reach the
  // terminal raw.
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{}, "missing KIND (maze, braid, rooms, field or caves) or --cost FILE"},
      {{"mazes"}, "unknown kind \"mazes\" (maze, braid, rooms, field or caves)"},
      {{"maze", "--size", "2x5"},
       "--size needs WxH (or N for N x N) with W and H from 3 to 100, not \"2x5\""},
      {{"field", "--walls", "1.5"},
       "--walls needs a number from 0 to 1 with at most 6 decimals, not \"1.5\""},
      {{"maze", "--loops", "0.5"}, "--loops applies only to braid, not to maze"},
      {{"maze:size=5x5", "--exits", "13"},
       "--exits 13 is more than the 12 border tiles away from the corners of 5x5"},
      {{"maze:vis=0"}, "vis needs a whole number from 1 to 100, not \"0\""},
      {{"maze", "--size"}, "--size needs a value"},
      {{"maze", "--bogus", "1"}, "unknown option --bogus"},
      {{"maze", "--bogus"}, "unknown option --bogus"},
      {{"maze", "--bogus=1"}, "unknown option --bogus"},
      {{"maze", "-x"}, "unknown option -x"},
      {{"maze", "rooms"}, "unexpected argument \"rooms\""},
      {{"maze", "ro\noms\x1b[2J"}, "unexpected argument \"ro\\x0aoms\\x1b[2J\""},
      {{"maze", "--count", "5"}, "--count 5 needs --out DIR or --digest"},
      {{"maze", "--count", "0", "--out", "d"},
       "--count needs a whole number from 1 to 1000000, not \"0\""},
      {{"maze", "-o", "a.lab", "--out", "d"}, "-o and --out exclude each other"},
      {{"maze", "--count", "2", "-o", "a.lab", "--digest"},
       "-o writes one labyrinth; use --out DIR with --count"},
      {{"maze", "--cost", "a.lab"}, "--cost takes a labyrinth file, not a KIND"},
      {{"--cost", "a.lab", "--size", "5"}, "--cost takes no --size"},
      {{"--cost", "a.lab", "--start", "none"},
       "--start with --cost needs X,Y,DIR with DIR one of E, N, W, S"},
  };
  for (const auto& [args, message] : cases) {
    const TRun r = Gen(args);
    EXPECT_EQ(r.status, 2) << message;
    // The whole of standard error is compared, so a second line or a usage text would fail here.
    EXPECT_EQ(r.err, "tavrik-gen: " + message + "\n");
    EXPECT_EQ(r.out, "") << message;
  }
}

TEST_F(ToolTest, HelpAndWriteFailures) {
  const TRun help = Gen({"maze", "--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("usage: tavrik-gen KIND", 0), 0u);
  // With -o the folder must exist already, unlike --out, which makes missing folders. This is a
  // failure to write, not a bad command line, hence status 1 instead of 2.
  const TRun cannot = Gen({"maze", "-o", "no/such/folder/m.lab"});
  EXPECT_EQ(cannot.status, 1);
  // The text after the last colon is left out of the comparison and shown if the check fails.
  EXPECT_EQ(cannot.err.rfind("tavrik-gen: cannot write no/such/folder/m.lab: ", 0), 0u)
      << cannot.err;
  // A plain file stands where --out would need a parent folder, so the folder below it cannot be
  // made.
  Write("file", "");
  const TRun notADir = Gen({"maze", "--out", "file/d"});
  EXPECT_EQ(notADir.status, 1);
  EXPECT_EQ(notADir.err.rfind("tavrik-gen: cannot create file/d: ", 0), 0u) << notADir.err;
}

// The start that tavrik draws for a labyrinth without one.
TBoard PlayersStart(const TBoard& b) {
  // The start is drawn on a copy, so the caller's board stays without one. Seeding with 1 before
  // the draw puts std::rand in the state of a program that never called srand, and makes repeated
  // calls start from the same sequence.
  TBoard s = b;
  std::srand(1);
  ChooseRandomStart(s);
  return s;
}

TEST_F(ToolTest, ABatchWritesItsLabyrinthsAndAnIndex) {
  // The range 7-10 includes both ends, so it gives four labyrinths. Neither a nor a/b exists
  // beforehand.
  const TRun r = Gen({"caves:size=30x20,blocks=0.1,seeds=7-10", "--exits", "2", "--out", "a/b"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "tavrik-gen: wrote 4 labyrinths and a/b/index.tsv\n");
  const std::vector<std::string> lines = Split(ReadFile(dir.File("a/b/index.tsv")), '\n');
  // One header and four rows; the newline that ends the file adds no empty line.
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "file\tkind\tsize\tvis\tseed\toptions\tstart\tstatus\tcost\tblocks\tdigest");
  for (int i = 1; i <= 4; ++i) {
    const std::vector<std::string> col = Split(lines[size_t(i)], '\t');
    // This must stop the test on a mismatch, since the checks below index up to column 10.
    ASSERT_EQ(col.size(), 11u) << lines[size_t(i)];
    // Row i holds seed 6 + i: 7 in the first row, 10 in the fourth.
    const std::string seed = std::to_string(6 + i);
    EXPECT_EQ(col[0], "caves-" + seed + ".lab");
    const std::string text = ReadFile(dir.File("a/b/" + col[0]));
    TBoard b;
    b.LoadText(text, col[0]);
    // Reading the file back must give the board that the library makes from that one seed, so a
    // labyrinth of a batch can be made again alone.
    EXPECT_TRUE(b == Generate(gentest::Recipe("caves:size=30x20,blocks=0.1,exits=2,seed=" + seed)));
    EXPECT_EQ(col[1], "caves");
    EXPECT_EQ(col[2], "30x20");
    EXPECT_EQ(col[3], "5");
    EXPECT_EQ(col[4], seed);
    // The options are written out in full, including those the command left at their defaults,
    // such as walls and pockets.
    EXPECT_EQ(col[5], "walls=0.45,pockets=join,exits=2,blocks=0.1,hidden-walls=0");
    EXPECT_EQ(col[6], std::to_string(b.XStart()) + "," + std::to_string(b.YStart()) + "," +
                          DirLetter(b.DirStart()));
    EXPECT_EQ(col[7], "solvable");
    // The expected cost is worked out from the board read back from the file, which ties the index
    // to what was written.
    EXPECT_EQ(col[8], std::to_string(FullKnowledgeCost(b).value()));
    EXPECT_EQ(col[9], std::to_string(CountTiles(b, tileBlock)));
    EXPECT_EQ(col[10], DigestHex(Fnv1a64(text)));
  }

  // Sealed, and without a start: the cost from the start that tavrik draws, here none.
  const TRun sealed = Gen({"maze", "--sealed", "--start", "none", "--count", "2", "--out", "s"});
  ASSERT_EQ(sealed.status, 0) << sealed.err;
  const std::vector<std::string> sl = Split(ReadFile(dir.File("s/index.tsv")), '\n');
  ASSERT_EQ(sl.size(), 3u);
  // The two "none" entries differ in meaning: this one says that no start is marked, the one in
  // the cost column that no exit can be reached.
  EXPECT_EQ(Split(sl[1], '\t')[6], "none");
  EXPECT_EQ(Split(sl[1], '\t')[7], "sealed");
  EXPECT_EQ(Split(sl[1], '\t')[8], "none");

  // One labyrinth without --count still gets an index, and its file is named from kind and seed.
  const TRun open = Gen({"field:size=12x9,start=none,seed=3", "--out", "n"});
  ASSERT_EQ(open.status, 0) << open.err;
  const std::vector<std::string> col =
      Split(Split(ReadFile(dir.File("n/index.tsv")), '\n')[1], '\t');
  TBoard b;
  b.LoadText(ReadFile(dir.File("n/field-3.lab")), "field-3.lab");
  EXPECT_EQ(col[6], "none");
  // The start column stays "none" although the cost is a number: the drawn start serves the
  // calculation and is not recorded as the labyrinth's own.
  EXPECT_EQ(col[8], std::to_string(FullKnowledgeCost(PlayersStart(b)).value()));
}

TEST_F(ToolTest, CostOfAnyLabyrinthFile) {
  // Counting from 0, row 1 has the wall at x = 1, the start facing east at 2, a block at 3, a
  // clear tile at 4 and the exit at 5. The coordinates given to --start below refer to this row.
  Write("corridor.lab", "6 3 1\nZZZZZZ\nZ#>B.x\nZZZZZZ\n");
  TRun r = Gen({"--cost", "corridor.lab"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "10\n");
  // A given start replaces the one marked in the file, and the direction letter may be lower case.
  EXPECT_EQ(Gen({"--cost", "corridor.lab", "--start", "4,1,w"}).out, "2\n");  // U-turn, a step
  EXPECT_EQ(Gen({"--cost", "corridor.lab", "--start", "5,1,n"}).out, "1\n");  // on the exit
  // A start where no robot can stand has no cost at all: a bad command line, not "none".
  const std::pair<const char*, const char*> nowhere[] = {
      {"1,1,E", "is neither a clear tile nor an exit of"},  // a wall
      {"3,1,E", "is neither a clear tile nor an exit of"},  // a block
      {"0,0,E", "is neither a clear tile nor an exit of"},  // the border
      {"6,1,E", "lies outside the tiles of"},
      {"2,3,E", "lies outside the tiles of"},
  };
  // Coordinates run from 0, so x = 6 and y = 3 are the first values outside a 6x3 board. The
  // message repeats the start as it was typed.
  for (const auto& [at, what] : nowhere) {
    const TRun bad = Gen({"--cost", "corridor.lab", "--start", at});
    EXPECT_EQ(bad.status, 2) << at;
    EXPECT_EQ(bad.err,
              std::string("tavrik-gen: --start ") + at + " " + what + " corridor.lab (6x3)\n");
    EXPECT_EQ(bad.out, "") << at;
  }
  // The wall cuts the start off from the exit. The file itself is valid, so the answer is "none"
  // on standard output and not an error.
  Write("closed.lab", "5 3 1\nZZZZZ\nZ>#.x\nZZZZZ\n");
  EXPECT_EQ(Gen({"--cost", "closed.lab"}).out, "none\n");

  // Without a start: from the one that tavrik draws, said on standard error.
  const std::string noStart = "8 3 1\nZZZZZZZZ\nZ......x\nZZZZZZZZ\n";
  Write("nostart.lab", noStart);
  r = Gen({"--cost", "nostart.lab"});
  TBoard b;
  b.LoadText(noStart, "nostart.lab");
  // Drawn here from the same text that the program reads; the expected cost and the start named in
  // the message both come from this board.
  const TBoard drawn = PlayersStart(b);
  EXPECT_EQ(r.status, 0);
  // Standard output holds the number alone, so a script can read it even when the note about the
  // drawn start is printed.
  EXPECT_EQ(r.out, std::to_string(FullKnowledgeCost(drawn).value()) + "\n");
  EXPECT_EQ(r.err, "tavrik-gen: nostart.lab marks no start; from the start that tavrik draws, " +
                       std::to_string(drawn.XStart()) + "," + std::to_string(drawn.YStart()) + "," +
                       DirLetter(drawn.DirStart()) + "\n");

  // Faulty files: the reader's one line, status 3.
  Write("bad.lab", "3 3 1\nZZZ\nZzZ\nZZZ\n");
  r = Gen({"--cost", "bad.lab"});
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.err,
            "tavrik-gen: bad.lab:3:2: 'z' inside the board, in row 2 of 3, column 2 of 3; 'Z' and "
            "'z' are walls of the border only (x == 0 || x == w - 1 || y == 0 || y == h - 1)\n");
  r = Gen({"--cost", "missing.lab"});
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.err, "tavrik-gen: missing.lab: No such file or directory\n");
  // The one inner tile is a wall and the exit does not count as a clear tile, so no start can be
  // drawn. That is a fault of the file, status 3, and not a cost of "none".
  Write("solid.lab", "3 3 1\nZZZ\nZ#Z\nZxZ\n");
  r = Gen({"--cost", "solid.lab"});
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.err, "tavrik-gen: solid.lab marks no start and has no clear tile for one\n");
}

}  // namespace
