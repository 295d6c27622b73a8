// tavrik-replay as a user runs it: outputs, names, exit statuses and the one-line reports.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>

#include "platform/console.h"
#include "replay/page.h"
#include "replay/page_template.h"
#include "replay/record.h"
#include "replay/text.h"
#include "tests/replay/helpers.h"

namespace {

using namespace testing_replay;

// What one run of the program left behind. The Tool tests put logs into a temporary folder, call
// Replay there and compare these values with what they expect; the Text and Page tests further
// down call the library directly. status is -1 when the shell did not exit normally, a value that
// no test expects.
struct TResult {
  int status;
  std::string out, err;
};

// Runs tavrik-replay with "args" (shell words) in "dir".
TResult Replay(const TTempDir& dir, const std::string& args) {
  // args stands outside the quotes so that the shell splits it into words. Standard input is
  // /dev/null, so a read from it ends at once. The next run in the same folder overwrites .out and
  // .err, which is why their text is read straight away.
  const std::string cmd = "cd '" + dir.Path() + "' && " + TAVRIK_REPLAY_EXE + " " + args + " >'" +
                          dir.File(".out") + "' 2>'" + dir.File(".err") + "' </dev/null";
  const int raw = std::system(cmd.c_str());
  return TResult{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadFile(dir.File(".out")),
                 ReadFile(dir.File(".err"))};
}

// A fixture that cannot be opened gives empty text, since ReadFile reports no error; the fault
// then shows in the test's comparisons.
std::string Fixture(const char* name) {
  return ReadFile(std::string(TAVRIK_TEST_DATA) + "/" + name);
}

// Counts line ends, so a last line without one is left out: "a\nb" gives 1.
int Lines(const std::string& s) {
  int n = 0;
  for (const char c : s) n += c == '\n';
  return n;
}

TEST(Tool, CommandLineFaultsAreOneLineWithStatusTwo) {
  TTempDir dir;
  // A good log of 18 moves, so the status of 2 comes from the arguments alone. Its states are 0 to
  // 18, which makes 19 the first frame past the end.
  WriteFile(dir.File("g.txt"), Fixture("scripted_win.log"));
  const struct {
    const char* args;
    const char* err;
  } cases[] = {
      {"", "tavrik-replay: no game log given (tavrik-replay --help)\n"},
      {"--bogus g.txt",
       "tavrik-replay: --bogus: unknown option (tavrik-replay --help lists them)\n"},
      {"--json --svg g.txt", "tavrik-replay: --svg: only one of --json, --svg, --play, --frame\n"},
      {"--frame x g.txt", "tavrik-replay: --frame x: expected a move number, 0 or more\n"},
      {"--fps 0 --play g.txt",
       "tavrik-replay: --fps 0: expected a number above 0, at most 10000\n"},
      {"--play -o x g.txt", "tavrik-replay: --play draws on the terminal and takes no -o\n"},
      {"--max-moves 0 g.txt",
       "tavrik-replay: --max-moves 0: expected a whole number from 1 to 2147483647\n"},
      {"--compare g.txt", "tavrik-replay: --compare takes two logs, not 1\n"},
      {"--compare --json g.txt g.txt",
       "tavrik-replay: --json: --compare makes a page of two games and takes none of --json, "
       "--svg, --play, --frame\n"},
      {"--frame 19 g.txt",
       "tavrik-replay: g.txt: --frame 19 is past the end; the game has 18 moves\n"},
  };
  for (const auto& c : cases) {
    const TResult r = Replay(dir, c.args);
    EXPECT_EQ(r.status, 2) << c.args;
    EXPECT_EQ(r.err, c.err) << c.args;
  }
  const TResult help = Replay(dir, "--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("usage: tavrik-replay"), std::string::npos);
}

// An output is created without following a link: neither one planted under the temporary name
// that a write used to predict (the name with ".tmp" and the process id) nor one under the real
// name is written through.  A folder that every user may change gets a warning line.
TEST(Tool, AnOutputIsWrittenWithoutFollowingALink) {
  TTempDir dir;
  WriteFile(dir.File("g.txt"), Fixture("scripted_win.log"));
  WriteFile(dir.File("victim"), "secret\n");
  // The link has the output's name and points at victim in the same folder; writing through it
  // would replace the text of victim.
  ASSERT_EQ(symlink("victim", dir.File("out.html").c_str()), 0);
  const TResult r = Replay(dir, "g.txt -o out.html");
  EXPECT_EQ(r.status, 0) << r.err;
  // The shell's process id is the program's after exec.
  const std::string planted = "cd '" + dir.Path() + "' && exec sh -c 'ln -s victim out.svg.tmp$$ " +
                              "&& exec " + TAVRIK_REPLAY_EXE +
                              " --svg g.txt -o out.svg' >/dev/null";
  EXPECT_EQ(std::system(planted.c_str()), 0);
  // With victim unchanged and a page in out.html, out.html can no longer be the link: it has
  // become a file of its own.
  EXPECT_EQ(ReadFile(dir.File("victim")), "secret\n");
  EXPECT_NE(ReadFile(dir.File("out.html")).find("<html"), std::string::npos);
  EXPECT_NE(ReadFile(dir.File("out.svg")).find("<svg"), std::string::npos);
  EXPECT_EQ(r.err, "");

  ASSERT_EQ(mkdir(dir.File("open").c_str(), 0777), 0);
  // The umask cuts the mode given to mkdir (0777 under umask 022 gives 0755), so chmod sets the
  // exact mode that the warning is about.
  ASSERT_EQ(chmod(dir.File("open").c_str(), 0777), 0);
  const TResult open = Replay(dir, "g.txt -o open/g.html");
  EXPECT_EQ(open.status, 0) << open.err;
  EXPECT_EQ(open.err,
            "tavrik-replay: warning: open is writable by every user (mode 0777 without the sticky "
            "bit); another user could replace what is written there\n");
}

// What is no game log is refused in words at its first line that cannot be a log's, however
// long the input: one line, exit status 3.
TEST(Tool, WhatIsNoGameLogIsRefusedAtItsFirstWrongLine) {
  TTempDir dir;
  WriteFile(dir.File("notlog.txt"), "hello, world\n");
  WriteFile(dir.File("g.txt"), Fixture("scripted_win.log"));
  const struct {
    const char* args;
    const char* err;
  } cases[] = {
      {"notlog.txt",
       "tavrik-replay: notlog.txt:1:1: not a game log: the header needs three numbers: width, height, visibility; 'h' stands where the width belongs (ok == 3)\n"},
      {"/dev/zero",
       "tavrik-replay: /dev/zero:1: not a game log: the line is longer than 65600 bytes, more "
       "than any line of a game log\n"},
      {"--max-moves 17 g.txt",
       "tavrik-replay: g.txt:25: not a game log: move 18 is past the move limit of 17\n"},
  };
  for (const auto& c : cases) {
    const TResult r = Replay(dir, std::string("--json ") + c.args);
    EXPECT_EQ(r.status, 3) << c.args;
    EXPECT_EQ(r.err, c.err) << c.args;
    EXPECT_EQ(r.out, "") << c.args;
  }
  // The limit is inclusive: 18 moves pass under a limit of 18.
  EXPECT_EQ(Replay(dir, "--json --max-moves 18 g.txt").status, 0);
}

TEST(Tool, JsonOfOneLogGoesToStandardOutput) {
  TTempDir dir;
  WriteFile(dir.File("scripted_error.log"), Fixture("scripted_error.log"));
  const TResult r = Replay(dir, "--json scripted_error.log");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, Data("scripted_error.json"));
}

TEST(Tool, FrameDrawsTheBoardAtAMove) {
  TTempDir dir;
  WriteFile(dir.File("g.txt"), Fixture("scripted_win.log"));
  const TResult r = Replay(dir, "--frame 5 --ascii g.txt");
  EXPECT_EQ(r.status, 0);
  // The counters add up to the move number: forward 1 + 1, turn 1, pick-up 1 and pick-up on a wall
  // 1 make 5. The v is the robot, in column 2 and row 2 counted from 0.
  EXPECT_EQ(r.out,
            "Scripted \xe2\x80\x94 g.txt\n"
            "ZZZZZZ\n"
            "Zoo# Z\n"
            "Z.v. x\n"
            "Z:::.Z\n"
            "ZZZZZZ\n"
            "Move 5 of 18: Forward (log line 12)\n"
            "Robot at (2, 2) facing south, carrying a block\n"
            "Forward 1/1, turns 1/0, U-turns 0/0 (without/with a block), pick-ups 1, on a wall 1, "
            "drops 0\n"
            "Cost 7\n");
}

TEST(Tool, PlayShowsEveryState) {
  TTempDir dir;
  WriteFile(dir.File("g.txt"), Fixture("scripted_win.log"));
  // 10000 is the highest rate accepted, so the pauses between the 19 states hardly add to the
  // test's time.
  const TResult r = Replay(dir, "--play --fps 10000 --no-color g.txt");
  EXPECT_EQ(r.status, 0);
  for (int n = 0; n <= 18; ++n)
    EXPECT_NE(r.out.find("Move " + std::to_string(n) + " of 18"), std::string::npos) << n;
  EXPECT_EQ(r.out.find("\x1b["), std::string::npos) << "no terminal codes into a pipe";
  EXPECT_NE(r.out.find("Won: Cestitamo, prisel si do izhoda."), std::string::npos);
}

TEST(Tool, SvgPicturesTheWholeGame) {
  TTempDir dir;
  WriteFile(dir.File("g.txt"), Fixture("scripted_win.log"));
  const TResult r = Replay(dir, "--svg g.txt");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.compare(0, 5, "<svg "), 0);
  EXPECT_NE(r.out.find("<polyline"), std::string::npos);
  EXPECT_NE(r.out.find("Scripted \xc2\xb7 18 moves \xc2\xb7 cost 23 \xc2\xb7 won: Cestitamo"),
            std::string::npos);
  EXPECT_EQ(r.out.substr(r.out.size() - 7), "</svg>\n");
}

TEST(Tool, FolderGivesPagesBesideTheLogsAndAnIndex) {
  TTempDir dir;
  ASSERT_EQ(std::system(("mkdir '" + dir.File("logs") + "'").c_str()), 0);
  WriteFile(dir.File("logs/game10.txt"), Fixture("scripted_error.log"));
  // The two names test natural order: by bytes game10 would come before game2, by number 2 comes
  // before 10.
  WriteFile(dir.File("logs/game2.txt"), Fixture("scripted_win.log"));
  WriteFile(dir.File("logs/notes.md"), "not a log\n");
  const TResult r = Replay(dir, "logs");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "logs/game2.txt: 18 moves, won -> logs/game2.html\n"
            "logs/game10.txt: 2 moves, error -> logs/game10.html\n"
            "index of 2 games -> logs/index.html\n");
  const std::string index = ReadFile(dir.File("logs/index.html"));
  const size_t two = index.find("<a href=\"game2.html\">"),
               ten = index.find("<a href=\"game10.html\">");
  ASSERT_NE(two, std::string::npos);
  ASSERT_NE(ten, std::string::npos);
  EXPECT_LT(two, ten);
  EXPECT_NE(ReadFile(dir.File("logs/game10.html")).find("window.tavrikReplay"), std::string::npos);
}

TEST(Tool, AFaultyLogIsReportedAndTheOthersStillWritten) {
  TTempDir dir;
  WriteFile(dir.File("a.txt"), Fixture("scripted_win.log"));
  WriteFile(dir.File("b.txt"), Fixture("scripted_win.log") + "Move Forward\n");
  ASSERT_EQ(std::system(("mkdir '" + dir.File("x") + "' '" + dir.File("y") + "'").c_str()), 0);
  WriteFile(dir.File("x/a.txt"), Fixture("scripted_error.log"));
  const TResult r = Replay(dir, "a.txt b.txt x/a.txt -o out");
  // One faulty log sets the status to 3, yet the pages of the other two and the index are still
  // written, and the index shows the fault as well.
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.err,
            "tavrik-replay: b.txt:27: not a game log: only \"Stats NAME VALUE\" lines may follow "
            "the verdict, not \"Move Forward\"\n");
  // Two logs of one name get two pages.
  EXPECT_NE(ReadFile(dir.File("out/a.html")).find("Scripted"), std::string::npos);
  EXPECT_NE(ReadFile(dir.File("out/a-2.html")).find("Ne mores spustiti"), std::string::npos);
  const std::string index = ReadFile(dir.File("out/index.html"));
  EXPECT_NE(index.find("<a href=\"a.html\">a.txt</a>"), std::string::npos);
  EXPECT_NE(index.find("<a href=\"a-2.html\">x/a.txt</a>"), std::string::npos);
  EXPECT_NE(index.find("b.txt:27: not a game log: only"), std::string::npos);
  EXPECT_EQ(Lines(r.out), 3);
}

TEST(Tool, PageNeverOverwritesItsLog) {
  TTempDir dir;
  WriteFile(dir.File("game.html"), Fixture("scripted_win.log"));
  const TResult r = Replay(dir, "game.html");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(ReadFile(dir.File("game.html")), Fixture("scripted_win.log"));
  // A page takes the log's name with the ending replaced by .html, as game2.txt gives game2.html.
  // Here that would be the log itself, so .html is added to the full name.
  EXPECT_NE(ReadFile(dir.File("game.html.html")).find("<!DOCTYPE html>"), std::string::npos);
}

// An output that is one of the logs (the same file, whatever its name) would replace the only
// record of the game: refused with one line, the log left as it is.
TEST(Tool, AnOutputThatIsALogIsRefused) {
  TTempDir dir;
  const std::string log = Fixture("scripted_win.log");
  WriteFile(dir.File("g.txt"), log);
  // A hard link makes same.html and g.txt one file under two names, which a comparison of the
  // names cannot show.
  ASSERT_EQ(link(dir.File("g.txt").c_str(), dir.File("same.html").c_str()), 0);
  WriteFile(dir.File("h.txt"), log);
  // ./g.txt is a second spelling of the same path. The last case names the second log of a
  // comparison, so checking the first alone would not be enough.
  for (const char* args : {"g.txt -o g.txt", "g.txt -o ./g.txt", "g.txt -o same.html",
                           "--json g.txt -o same.html", "--compare h.txt g.txt -o g.txt"}) {
    const TResult r = Replay(dir, args);
    EXPECT_EQ(r.status, 2) << args;
    EXPECT_EQ(Lines(r.err), 1) << args << ": " << r.err;
    EXPECT_NE(r.err.find(" is one of the logs given, which the output would replace; give "
                         "another -o\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(ReadFile(dir.File("g.txt")), log) << args;
  }
}

// A log named like the index (index.txt) gets a page of another name: the index never takes
// a game's page's place, nor a game's page the index's.
TEST(Tool, TheIndexNeverTakesTheNameOfAGamesPage) {
  TTempDir dir;
  ASSERT_EQ(mkdir(dir.File("logs").c_str(), 0777), 0);
  // index.txt would give index.html, the index's own name, so its page becomes index-2.html.
  // game.log and game.txt compete for game.html in the same way; they hold different fixtures so
  // that the texts checked below tell whose page is whose.
  WriteFile(dir.File("logs/index.txt"), Fixture("scripted_win.log"));
  WriteFile(dir.File("logs/game.txt"), Fixture("scripted_error.log"));
  WriteFile(dir.File("logs/game.log"), Fixture("scripted_win.log"));
  const TResult r = Replay(dir, "logs");
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string index = ReadFile(dir.File("logs/index.html"));
  EXPECT_NE(index.find("<a href=\"index-2.html\">logs/index.txt</a>"), std::string::npos) << index;
  // game.log comes first in natural order and keeps the plain name.
  EXPECT_NE(index.find("<a href=\"game.html\">logs/game.log</a>"), std::string::npos) << index;
  EXPECT_NE(index.find("<a href=\"game-2.html\">logs/game.txt</a>"), std::string::npos) << index;
  EXPECT_NE(ReadFile(dir.File("logs/index-2.html")).find("window.tavrikReplay"), std::string::npos);
  EXPECT_NE(ReadFile(dir.File("logs/game.html")).find("Cestitamo"), std::string::npos);
  EXPECT_NE(ReadFile(dir.File("logs/game-2.html")).find("Ne mores spustiti"), std::string::npos);
}

TEST(Text, LoggedBytesCannotBreakOutOfTheirDocument) {
  // The name holds something active for each target: a closing script tag for the page's script,
  // tags and & for its HTML, and an escape sequence for the terminal.
  const std::string hostile = "</script><script>alert(1)</script>&\x1b[2J";
  const replay::TGameRecord r = replay::Replay(
      replay::ParseGameLog("4 3 1\nZZZZ\nZ>.x\nZZZZ\nPlayerName " + hostile + "\n", "t.log"));
  const std::string page = replay::ReplayPage(r);
  EXPECT_EQ(page.find("<script>alert"), std::string::npos);
  EXPECT_NE(page.find("\\u003c/script\\u003e\\u003cscript\\u003ealert(1)"), std::string::npos);
  EXPECT_NE(page.find("<title>Replay: &lt;/script&gt;&lt;script&gt;alert(1)"), std::string::npos);
  // The escape character becomes one ?, and so does \xc2\x9b, the two-byte UTF-8 form of the
  // control character U+009B. The literal is split because \x9bc would be read as a single escape.
  EXPECT_EQ(replay::TerminalText("a\x1b[2Jb\xc2\x9b"
                                 "c"),
            "a?[2Jb?c");
}

// The page's script reads the board's rows with a table of its own; it must be the inverse of
// TileChar, which writes them.
TEST(Page, TheScriptsTileTableReadsWhatTileCharWrites) {
  const std::string page = replay::PageTemplate;
  const std::string opening = "const TILE = {";
  const size_t from = page.find(opening);
  ASSERT_NE(from, std::string::npos);
  const size_t to = page.find('}', from);
  ASSERT_NE(to, std::string::npos);
  std::map<char, int> script;  // "c": tile, as the script has them
  // Takes the text between the opening brace and the first closing one and cuts it at commas, so
  // neither } nor a comma can be a tile's character here.
  std::istringstream in(page.substr(from + opening.size(), to - from - opening.size()));
  for (std::string entry; std::getline(in, entry, ',');) {
    char c = 0;
    int tile = -1;
    // The leading space skips blanks and line breaks before the quote. Both values must be read,
    // so an entry of another form fails the test and is not silently left out.
    ASSERT_EQ(std::sscanf(entry.c_str(), " \"%c\": %d", &c, &tile), 2) << entry;
    script[c] = tile;
  }
  std::map<char, int> written;
  // Asks for each tile on and off the border, as TileChar may write the two differently; where
  // both give the same character they share one entry.
  for (const TTile_ t : {tileClear, tileExit, tileBlock, tileBlockExit, tileWall})
    for (const bool border : {false, true}) written[TileChar(t, border)] = t;
  EXPECT_EQ(script, written);
}

TEST(Text, NamesNotInUtf8AreReadAsWindows1250) {
  EXPECT_EQ(platform::Utf8Text("\xc4\x8d"), "\xc4\x8d");  // UTF-8 stays
  // \xe8 followed by r is not valid UTF-8. In Windows-1250 it is U+010D, whose UTF-8 bytes are
  // \xc4\x8d.
  EXPECT_EQ(platform::Utf8Text("Robot \xe8"
                               "rt"),
            "Robot \xc4\x8d"
            "rt");
  // Quote and backslash get a backslash, the line break its short form, and the control byte 1,
  // which has no short form, four hex digits.
  EXPECT_EQ(replay::JsonString("a\"b\\c\n\x01"), "\"a\\\"b\\\\c\\n\\u0001\"");
}

}  // namespace
