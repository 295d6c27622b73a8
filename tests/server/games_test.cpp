// The game protocol end to end: the real tavrik-server on loopback, with this test as its
// client sending scripted lines.
#include <gtest/gtest.h>

#include <cstdlib>

#include "game/tavrik.h"
#include "platform/text.h"
#include "protocol/protocol.h"
#include "server/server.h"
#include "tests/server/session.h"

namespace {

using testsupport::CorridorLab;
using testsupport::CountOf;
using testsupport::FileExists;
using testsupport::PlayScript;
using testsupport::ReadFile;
using testsupport::TSession;
using testsupport::TTempDir;

// The strings up to TooManyMoves are whole server lines with their CR LF, so a test can join them
// and compare the sum with everything the client received; one extra, missing or reordered line
// then fails it.
const std::string Hello = "Kelvadrom 1.0\r\n";
const std::string LoggedIn = "PRIJAVA USPESNA\r\n";
// Fits CorridorLab only, whose pictures further down are six columns by five rows; a test that
// plays on another labyrinth cannot compare with this line.
const std::string WakeUp = "ZBUDI_SE 6 5 3\r\n";
const std::string Bye = "ADIJO\r\n";
const std::string TooManyMoves = "KONEC_IGRE NAPAKA Naredil si prevec korakov.\r\n";

// The lines that an independent game on the same labyrinth shows after each move of "moves":
// the first view, then one per move until the game's end (the last move's view is not sent).
std::vector<std::string> ExpectedViews(const std::string& lab, const std::vector<TMove_>& moves) {
  // The game is given the address of this board, so the board is declared first and outlives it.
  TBoard board;
  board.LoadText(lab, "lab");
  TGame game(&board, board.Vis(), board.XStart(), board.YStart(), board.DirStart());
  std::vector<std::string> views = {FormatView(game.Burden(), game.VisibleTiles())};
  std::string err;
  // The last move gets no view, so three moves give three views: the opening one and those after
  // moves one and two. Written as i + 1 < size() because size() - 1 would wrap round for an empty
  // list, which here simply gives the opening view.
  for (size_t i = 0; i + 1 < moves.size(); ++i) {
    // Neither the result nor "err" is looked at, so the moves passed in have to be legal on "lab"
    // for the views to mean anything.
    game.Step(moves[i], err);
    views.push_back(FormatView(game.Burden(), game.VisibleTiles()));
  }
  return views;
}

// Turns move words into the client's lines: {"naprej", "levo"} becomes "QVR naprej\r\nQVR
// levo\r\n". The words are not checked, so a test can also send one that is illegal at that point
// of the game.
std::string Moves(const std::vector<std::string>& words) {
  std::string s;
  for (const std::string& w : words) s += "QVR " + w + "\r\n";
  return s;
}

TEST(Games, LoginLines) {
  struct Case {
    const char* line;
    const char* name;    // the player name; null when the login is rejected
    const char* quoted;  // the rejected line as the message quotes it
  };
  // Each case sets either "name" or "quoted". The line is trimmed before "AVE " is looked for, so
  // "AVE \r\n" loses its space and is rejected as "AVE", while "  AVE Bob  \r\n" is accepted.
  // Exactly one space belongs to the keyword: "AVE  Bob" gives the name " Bob".
  const Case cases[] = {
      {"AVE\r\n", nullptr, "AVE"},
      {"AVE \r\n", nullptr, "AVE"},
      {"ave Bob\r\n", nullptr, "ave Bob"},
      {"AVEBob\n", nullptr, "AVEBob"},
      {"\tAVE Bob", nullptr, "(povezava je prekinjena)"},  // closed before its line feed
      {"  AVE Bob  \r\n", "Bob", nullptr},
      {"AVE  Bob\n", " Bob", nullptr},
      {"AVE Robo Cop\n", "Robo Cop", nullptr},
  };
  for (const Case& c : cases) {
    TTempDir dir;
    const std::string log = dir.File("log.txt");
    // With no moves allowed, an accepted player's game is over right after BUDEN, so the script
    // needs no QVR lines. A rejected login gets no BUDEN, as the server ends before it would read
    // one.
    const TSession s = PlayScript(dir, CorridorLab, {"-maxPotez", "0", "-log", log},
                                  std::string(c.line) + (c.name ? "BUDEN\r\n" : ""));
    // ASSERT leaves the whole test, not just this case, so the exit code is compared only for a
    // server that really exited.
    ASSERT_TRUE(s.exit.exited) << c.line;
    if (c.name) {
      EXPECT_EQ(0, s.exit.code) << c.line << s.err;
      EXPECT_EQ(Hello + LoggedIn + WakeUp + TooManyMoves + Bye, s.received);
      // The line feeds on both sides pin the whole log line, so "AVE  Bob" must show up as
      // "PlayerName" followed by two spaces and "Bob".
      EXPECT_NE(std::string::npos, ReadFile(log).find("\nPlayerName " + std::string(c.name) + "\n"))
          << c.line;
      EXPECT_EQ("", s.err);
    } else {
      EXPECT_EQ(1, s.exit.code) << c.line;
      EXPECT_EQ(Hello, s.received) << c.line;
      // The literal is split after \xE8 because a hex escape swallows every hex digit that follows
      // it, and the "a" of "akoval" is one.
      EXPECT_EQ(
          "Pri\xE8"
          "akoval bi AVE, ne pa \"" +
              std::string(c.quoted) + "\".\nStevilka napake: 0\n",
          s.err);
      // The server was given a log name, yet a rejected login must not even create the file.
      EXPECT_FALSE(FileExists(log));
    }
  }
}

TEST(Games, MessagesWithLettersFollowTheConsoleLocale) {
  TTempDir dir;
  // LC_ALL outranks LC_CTYPE, which outranks LANG. This run names the UTF-8 locale in LC_CTYPE and
  // the next one in LANG, and each clears the variables that would override its choice.
  const TSession s = PlayScript(dir, CorridorLab, {}, "AVE\n", {"LC_ALL=", "LC_CTYPE=C.UTF-8"});
  EXPECT_EQ(
      "Pri\xC4\x8D"
      "akoval bi AVE, ne pa \"AVE\".\nStevilka napake: 0\n",
      s.err);
  // The random start message as well; the client's bytes are never recoded.
  const TSession r = PlayScript(dir, "5 3 2\nZZZZZ\nZ...x\nZZZZZ\n", {"-stIger", "0"}, "AVE \xE8\n",
                                {"LANG=C.UTF-8", "LC_ALL=", "LC_CTYPE="});
  // The search stops at the opening bracket because the position is drawn at random; the next test
  // checks the complete message. The literal is split after the escapes since letters such as "e"
  // and "a" would be read as further hex digits.
  EXPECT_NE(std::string::npos, r.out.find("V opisu labirinta ni bil ozna\xC4\x8D"
                                          "en za\xC4\x8D"
                                          "etni polo\xC5\xBE"
                                          "aj robota, zato sem ga izbral naklju\xC4\x8D"
                                          "no: ("));
  // Success shows that a name made of the single byte E8, which is not valid UTF-8, is accepted
  // even in a UTF-8 locale. With -stIger 0 no game is played, so the script can end after the
  // login.
  EXPECT_EQ(0, r.exit.code);
}

TEST(Games, AnUnmarkedStartIsTheSameOnEveryRunAndInEveryGame) {
  const std::string lab = "7 4 2\nZZZZZZZ\nZ.....x\nZ.#.B.Z\nZZZZZZZ\n";
  // The server never seeds the generator, which starts as srand(1) leaves it.
  TBoard expected;
  expected.LoadText(lab, "lab");
  // By the C standard, rand() without any srand() gives the sequence of srand(1). Resetting the
  // generator here repeats the server's draw even when something earlier in this test process has
  // already used rand().
  std::srand(1);
  ChooseRandomStart(expected);
  // Indexed by DirStart(), so the order of the arrows must follow the numbering of the directions.
  const char* arrows[] = {">", "^", "<", "v"};
  const std::string message =
      "V opisu labirinta ni bil ozna\xE8"
      "en za\xE8"
      "etni polo\x9E"
      "aj robota, zato sem ga izbral naklju\xE8"
      "no: (" +
      std::to_string(expected.XStart()) + ", " + std::to_string(expected.YStart()) + "), smer " +
      arrows[expected.DirStart()] + ".\n";
  for (int run = 0; run < 2; ++run) {
    TTempDir dir;
    const TSession s =
        PlayScript(dir, lab, {"-stIger", "2", "-maxPotez", "0", "-log", dir.File("g%d.txt")},
                   "AVE x\nBUDEN\nBUDEN\n");
    EXPECT_EQ(0, s.exit.code) << s.err;
    // Exactly one message for two games: the start is chosen once per run and not again for the
    // second game.
    EXPECT_EQ(1, CountOf(s.out, message)) << s.out;
    // Both games start there: their logs show the same start marker.
    std::string text = lab;
    // Skips the header line, then counts 8 characters a row, 7 cells and the line feed. A start at
    // (3, 1) is at 6 + 8 + 3 = 17. The 8 belongs to this labyrinth and has to change with its
    // width.
    text[text.find('\n') + 1 + size_t(expected.YStart()) * 8 + size_t(expected.XStart())] =
        DirMarker(expected.DirStart());
    // Position 0 means that the log opens with the labyrinth, start marker included, and not
    // merely that it contains it.
    for (const char* name : {"g0.txt", "g1.txt"})
      EXPECT_EQ(0u, ReadFile(dir.File(name)).find(text)) << name;
  }
}

TEST(Games, ReadyLines) {
  struct Case {
    const char* line;
    bool ok;
  };
  // Only the beginning of the line counts, so "BUDENJE" and "BUDEN!" pass. The line is tested as
  // it came, without trimming and with regard to case, so a leading space or small letters are
  // refused.
  const Case cases[] = {
      {"BUDEN\r\n", true}, {"BUDEN\n", true},  {"BUDENJE\n", true}, {"BUDEN!\r\n", true},
      {" BUDEN\n", false}, {"buden\n", false}, {"BUDE\n", false},   {"\n", false},
  };
  for (const Case& c : cases) {
    TTempDir dir;
    const TSession s =
        PlayScript(dir, CorridorLab, {"-maxPotez", "0"}, std::string("AVE x\n") + c.line);
    ASSERT_TRUE(s.exit.exited) << c.line;
    if (c.ok) {
      // No view at all: the move limit is tested before the first one.
      EXPECT_EQ(0, s.exit.code) << c.line;
      EXPECT_EQ(Hello + LoggedIn + WakeUp + TooManyMoves + Bye, s.received) << c.line;
      // The client is told NAPAKA, but the statistics count the game under too many moves and not
      // under errors.
      EXPECT_NE(std::string::npos,
                s.out.find("Statistika po 1 igrah: 0-krat uspesno prisel ven, 1-krat prevec "
                           "potez, 0 napak.\n"));
    } else {
      EXPECT_EQ(1, s.exit.code) << c.line;
      EXPECT_EQ(Hello + LoggedIn + WakeUp, s.received) << c.line;
      // The message quotes the trimmed line although the untrimmed one was tested, so " BUDEN\n"
      // is refused with the odd-looking text ne pa "BUDEN".
      EXPECT_EQ(
          "Pricakoval bi BUDEN, ne pa \"" + platform::Trim(c.line) + "\".\nStevilka napake: 0\n",
          s.err);
    }
  }
}

TEST(Games, MoveLines) {
  struct Case {
    const char* line;
    const char* word;  // the word of an accepted move
    const char* err;   // the message of a rejected one
  };
  // Each case sets either "word" or "err". Unlike the login, the line is not trimmed before "QVR "
  // is looked for: "QVR \r\n" passes that test and fails only as an empty move, while " QVR
  // naprej" is refused at once. The rest is trimmed of spaces and tabs, must be one known word and
  // may mix large and small letters.
  const Case cases[] = {
      {"QVR NAPREJ\r\n", "NAPREJ", nullptr},
      {"QVR naprej   \r\n", "naprej", nullptr},
      {"QVR  naprej\n", "naprej", nullptr},
      {"QVR \tNaPrEj\t\n", "NaPrEj", nullptr},
      {"qvr naprej\n", nullptr, "Pricakoval bi QVR, ne pa \"qvr naprej\".\n"},
      {"QVRnaprej\n", nullptr, "Pricakoval bi QVR, ne pa \"QVRnaprej\".\n"},
      {"QVR\n", nullptr, "Pricakoval bi QVR, ne pa \"QVR\".\n"},
      {" QVR naprej\n", nullptr, "Pricakoval bi QVR, ne pa \"QVR naprej\".\n"},
      {"QVR naprej levo\n", nullptr, "Neveljaven premik: \"naprej levo\".\n"},
      {"QVR skoci\n", nullptr, "Neveljaven premik: \"skoci\".\n"},
      {"QVR \r\n", nullptr, "Neveljaven premik: \"\".\n"},
  };
  // A list of one move yields just the opening view, which does not depend on what the move is; it
  // serves for the rejected lines too.
  const std::string view = ExpectedViews(CorridorLab, {moveForward})[0];
  for (const Case& c : cases) {
    TTempDir dir;
    // One allowed move ends the game right after an accepted line, so both outcomes see a single
    // view.
    const TSession s =
        PlayScript(dir, CorridorLab, {"-maxPotez", "1"}, std::string("AVE x\nBUDEN\n") + c.line);
    ASSERT_TRUE(s.exit.exited) << c.line;
    if (c.word) {
      EXPECT_EQ(0, s.exit.code) << c.line;
      EXPECT_EQ(Hello + LoggedIn + WakeUp + view +
                    "KONEC_IGRE NAPAKA Naredil si prevec korakov.\r\n" + Bye,
                s.received)
          << c.line;
      // The trace repeats the word as the client spelled it, "NaPrEj" for instance, and not a
      // normalised form.
      EXPECT_NE(std::string::npos, s.out.find("Poteza 1: " + std::string(c.word) +
                                              ".  Novi polozaj (2, 1), smer desno.\n"))
          << c.line;
    } else {
      // A protocol error: no verdict, no farewell.
      EXPECT_EQ(1, s.exit.code) << c.line;
      EXPECT_EQ(Hello + LoggedIn + WakeUp + view, s.received) << c.line;
      EXPECT_EQ(c.err + std::string("Stevilka napake: 0\n"), s.err);
    }
  }
}

TEST(Games, ViewsAreThoseOfTheGameAndTheExitWins) {
  // Forward, turns both ways and a U-turn on the way to the exit.
  const std::vector<std::string> words = {"naprej", "desno",  "levo",   "uturn",
                                          "uturn",  "naprej", "naprej", "naprej"};
  // The same eight moves as "words", in the form that the independent game takes. The two lists
  // must be changed together, or the expected views belong to another game.
  const std::vector<TMove_> moves = {moveForward, moveTurnRight, moveTurnLeft, moveUTurn,
                                     moveUTurn,   moveForward,   moveForward,  moveForward};
  TTempDir dir;
  const TSession s = PlayScript(dir, CorridorLab, {}, "AVE x\nBUDEN\n" + Moves(words));
  EXPECT_EQ(0, s.exit.code) << s.err;
  std::string expected = Hello + LoggedIn + WakeUp;
  // The server sends a view whenever it asks for a move, so eight views come before the verdict,
  // which takes the place of a ninth.
  for (const std::string& v : ExpectedViews(CorridorLab, moves)) expected += v;
  expected += "KONEC_IGRE ZMAGA Cestitamo, prisel si do izhoda.\r\n" + Bye;
  EXPECT_EQ(expected, s.received);
  // The right and left turns cancel out, and so do the two U-turns, so after move 5 the robot is
  // still at (2, 1) facing right. Three steps then take it to the exit at (5, 1). Moves 6 and 7
  // are not looked for.
  const char* trace[] = {
      "Poteza 1: naprej.  Novi polozaj (2, 1), smer desno.\n",
      "Poteza 2: desno.  Novi polozaj (2, 1), smer dol.\n",
      "Poteza 3: levo.  Novi polozaj (2, 1), smer desno.\n",
      "Poteza 4: uturn.  Novi polozaj (2, 1), smer levo.\n",
      "Poteza 5: uturn.  Novi polozaj (2, 1), smer desno.\n",
      "Poteza 8: naprej.  Novi polozaj (5, 1), smer desno.\n",
  };
  for (const char* line : trace) EXPECT_NE(std::string::npos, s.out.find(line)) << line;
}

TEST(Games, TheLastAllowedMoveStillWins) {
  const std::string script = "AVE x\nBUDEN\n" + Moves({"naprej", "naprej", "naprej", "naprej"});
  {
    TTempDir dir;
    // The exit is four steps from the start, from x = 1 to x = 5. Reaching it with the fourth and
    // last allowed move shows that a win is decided before the limit is tested again.
    const TSession s = PlayScript(dir, CorridorLab, {"-maxPotez", "4"}, script);
    EXPECT_EQ(0, s.exit.code);
    EXPECT_EQ(1, CountOf(s.received, "KONEC_IGRE ZMAGA Cestitamo, prisel si do izhoda.\r\n"));
    EXPECT_NE(std::string::npos,
              s.out.find("Statistika po 1 igrah: 1-krat uspesno prisel ven, 0-krat prevec potez, "
                         "0 napak.\n"));
  }
  {
    // One move fewer allowed: the fourth move is never asked for.
    TTempDir dir;
    const TSession s = PlayScript(dir, CorridorLab, {"-maxPotez", "3"},
                                  "AVE x\nBUDEN\n" + Moves({"naprej", "naprej", "naprej"}));
    EXPECT_EQ(0, s.exit.code);
    // The views stand for the requests: one before each of the three moves, and none for a fourth.
    EXPECT_EQ(3, CountOf(s.received, "QV "));
    EXPECT_EQ(1, CountOf(s.received, "KONEC_IGRE NAPAKA Naredil si prevec korakov.\r\n"));
    EXPECT_NE(std::string::npos,
              s.out.find("Statistika po 1 igrah: 0-krat uspesno prisel ven, 1-krat prevec potez, "
                         "0 napak.\n"));
  }
}

TEST(Games, AnIllegalMoveEndsOnlyItsGame) {
  TTempDir dir;
  const std::string log = dir.File("g%d.txt");
  // There is one login for the whole run, but every game waits for its own BUDEN. The second
  // game's lines directly follow the illegal drop, so they also show that nothing is left over
  // from the first.
  const TSession s = PlayScript(dir, CorridorLab, {"-stIger", "2", "-log", log},
                                "AVE x\nBUDEN\n" + Moves({"naprej", "spusti"}) + "BUDEN\n" +
                                    Moves({"naprej", "naprej", "naprej", "naprej"}));
  // A known move that the game forbids is a result like any other and the run goes on to exit code
  // 0; a line that is no move at all ends the server with 1, as MoveLines shows.
  EXPECT_EQ(0, s.exit.code) << s.err;
  EXPECT_EQ(1,
            CountOf(s.received, "KONEC_IGRE NAPAKA Ne mores spustiti kocke, ce je ne nosis.\r\n"));
  EXPECT_EQ(1, CountOf(s.received, "KONEC_IGRE ZMAGA "));
  EXPECT_EQ(Bye, s.received.substr(s.received.size() - Bye.size()));
  EXPECT_NE(std::string::npos,
            s.out.find("Statistika po 2 igrah: 1-krat uspesno prisel ven, 0-krat prevec potez, "
                       "1 napak.\n"));
  // The illegal move is logged; it moves nothing and costs nothing.
  const std::string g0 = ReadFile(dir.File("g0.txt"));
  // One search string over several lines fixes their order: the refused move, its error, then the
  // statistics.
  EXPECT_NE(std::string::npos,
            g0.find("Move Forward\nMove Drop\nError Ne mores spustiti kocke, ce je ne nosis.\n"
                    "Stats nStepsWoBurden 1\n"));
  EXPECT_NE(std::string::npos, g0.find("Stats TotalMoves 1\nStats TotalCost 1\n"));
}

// Turns with and without a block, a pick-up aimed at a wall, a pick-up, a U-turn and a drop, on
// the way to the exit; 14 moves that cost 17.  Played twice, the second game must find the block
// back where the labyrinth has it.
const std::vector<std::string> BusyGame = {"naprej", "desno",  "poberi", "levo",  "naprej",
                                           "desno",  "poberi", "uturn",  "levo",  "spusti",
                                           "desno",  "desno",  "naprej", "naprej"};

// The route of BusyGame: at (2, 1) the robot turns down and grabs at the wall (2, 2), then goes on
// to (3, 1) and takes the block from (3, 2). A U-turn and a left turn make it face left, where it
// drops the block on (2, 1) behind its path, and two right turns and two steps lead to the exit.
// Were the block still on (2, 1) in the second game, the first step would run into it.
TEST(Games, StatisticsBlockAndLogAfterEveryGame) {
  TTempDir dir;
  const std::string log = dir.File("game%d.log");
  // -maxCpu has no effect without -client.
  const TSession s =
      PlayScript(dir, CorridorLab, {"-stIger", "2", "-log", log, "-maxCpu", "1"},
                 "AVE Tester\nBUDEN\n" + Moves(BusyGame) + "BUDEN\n" + Moves(BusyGame));
  ASSERT_EQ(0, s.exit.code) << s.err;
  EXPECT_EQ(2, CountOf(s.received, "KONEC_IGRE ZMAGA Cestitamo, prisel si do izhoda.\r\n"));
  // U-turns count as turns here, so "2 z" is the left turn and the U-turn made with the block. The
  // log further down lists them apart, one each.
  const std::string second =
      "Statistika po 2 igrah: 2-krat uspesno prisel ven, 0-krat prevec potez, 0 napak.\n"
      "Stevilo potez (v zadnji igri in skupaj):\n"
      " - Premik naprej: 4 brez bremena, 0 z  [skupaj 8 brez, 0 z]\n"
      " - Zasuk: 5 brez bremena, 2 z  [skupaj 10 brez, 4 z]\n"
      " - Poberi kocko: 1 uspesno, 1 ne (ker je zid) [skupaj 2 uspesno, 2 ne]\n"
      " - Spusti kocko: 1 [skupaj 2]\n"
      " - Skupno stevilo potez: 14 [skupaj 28]\n"
      " - Skupna cena potez: 17\n"
      "\n";
  // Stops the test when the output is too short; otherwise the unsigned subtraction in the next
  // check would wrap round.
  ASSERT_GE(s.out.size(), second.size());
  // Compares the very end of the output, so nothing may be printed after the last game's
  // statistics.
  EXPECT_EQ(second, s.out.substr(s.out.size() - second.size()));
  EXPECT_NE(std::string::npos, s.out.find("Statistika po 1 igrah: 1-krat uspesno prisel ven"));
  EXPECT_EQ(0, CountOf(s.out, "CPU"));

  for (const char* name : {"game0.log", "game1.log"}) {
    const std::string text = ReadFile(dir.File(name));
    std::string moves;
    for (const std::string& w : BusyGame) {
      TMove_ m;
      // "m" has no value until the word is recognised, so an unknown word must end the test before
      // LogMoveName() uses it.
      ASSERT_TRUE(ParseMoveWord(w, m));
      moves += std::string("Move ") + LogMoveName(m) + "\n";
    }
    const std::string tail =
        "PlayerName Tester\n" + moves +
        "Won Cestitamo, prisel si do izhoda.\n"
        "Stats nStepsWoBurden 4\nStats nStepsWithBurden 0\nStats nTurnsWoBurden 5\n"
        "Stats nTurnsWithBurden 1\nStats nUTurnsWoBurden 0\nStats nUTurnsWithBurden 1\n"
        "Stats nPickups 1\nStats nPickupAttempts 1\nStats nDrops 1\n"
        "Stats TotalMoves 14\nStats TotalCost 17\n";
    // The whole file is compared. The labyrinth at its head must be the original text in the
    // second log too, with the block where it was before the first game moved it.
    EXPECT_EQ(std::string(CorridorLab) + tail, text) << name;
    // A log loads back as the labyrinth it was played on.
    EXPECT_EQ(TBoard(dir.File("lab.txt")), TBoard(dir.File(name)));
  }
}

TEST(Games, LogNamesWithAndWithoutTheGameNumber) {
  // Each game gets a different turn, and the limit of one move ends it there, so a log's content
  // tells which game wrote it.
  const std::string script = "AVE x\nBUDEN\nQVR levo\nBUDEN\nQVR desno\nBUDEN\nQVR uturn\n";
  {
    TTempDir dir;
    // Only the first "%d" is the number; nothing else in the name is a format.
    const std::string tmpl = dir.File("a%s%n%d-%d.txt");
    const TSession s =
        PlayScript(dir, CorridorLab, {"-stIger", "3", "-maxPotez", "1", "-log", tmpl}, script);
    EXPECT_EQ(0, s.exit.code) << s.err;
    for (int g = 0; g < 3; ++g) {
      const std::string text = ReadFile(dir.File("a%s%n" + std::to_string(g) + "-%d.txt"));
      EXPECT_EQ(1, CountOf(text, "PlayerName x\n")) << g;
    }
    // Games are numbered from 0, so number 1 is the second game, the one that played "desno".
    EXPECT_NE(std::string::npos, ReadFile(dir.File("a%s%n1-%d.txt")).find("Move TurnRight\n"));
  }
  {
    TTempDir dir;
    const TSession s = PlayScript(
        dir, CorridorLab, {"-stIger", "3", "-maxPotez", "1", "-log", dir.File("same.txt")}, script);
    EXPECT_EQ(0, s.exit.code) << s.err;
    // Every game overwrote the one file: the last game is left.
    const std::string text = ReadFile(dir.File("same.txt"));
    EXPECT_EQ(1, CountOf(text, "PlayerName x\n"));
    // "uturn" was the third game's move. Running out of moves is logged as an Error line, although
    // the statistics count it separately.
    EXPECT_NE(std::string::npos, text.find("Move UTurn\nError Naredil si prevec korakov.\n"));
  }
}

TEST(Games, ALogThatCannotBeWrittenIsReportedOnceAndTheGamesGoOn) {
  TTempDir dir;
  const std::string script = "AVE x\nBUDEN\n" + Moves({"naprej", "naprej", "naprej", "naprej"});
  // /dev/full can be opened, but every write to it fails with "no space left on device", which
  // tests the writing apart from the opening.
  const TSession full =
      PlayScript(dir, CorridorLab, {"-stIger", "2", "-log", "/dev/full"},
                 script + "BUDEN\n" + Moves({"naprej", "naprej", "naprej", "naprej"}));
  EXPECT_EQ(0, full.exit.code);
  EXPECT_EQ(2, CountOf(full.received, "KONEC_IGRE ZMAGA"));
  // Once per game, each with its own log file.
  EXPECT_EQ(2, CountOf(full.err, "Napaka pri pisanju v dnevnik igre \"/dev/full\": "));
  // Two line feeds in all mean that the two reports are the whole error output. The text after the
  // colon comes from the system and is left out of the comparison.
  EXPECT_EQ(2, CountOf(full.err, "\n"));
  // A log that cannot be opened is no failure at all.
  const TSession missing =
      PlayScript(dir, CorridorLab, {"-log", dir.File("no/such/dir/log.txt")}, script);
  EXPECT_EQ(0, missing.exit.code);
  EXPECT_EQ("", missing.err);
}

TEST(Games, NoGamesOrGamesWithoutEnd) {
  {
    TTempDir dir;
    const TSession s = PlayScript(dir, CorridorLab, {"-stIger", "0"}, "AVE x\n");
    EXPECT_EQ(0, s.exit.code);
    // No ZBUDI_SE either: with no games to play the farewell follows the login directly, and the
    // server does not wait for a BUDEN.
    EXPECT_EQ(Hello + LoggedIn + Bye, s.received);
    EXPECT_EQ(0, CountOf(s.out, "Statistika"));
  }
  {
    // A negative count plays on until something fails: here the client leaves.
    TTempDir dir;
    const TSession s = PlayScript(dir, CorridorLab, {"-stIger", "-1", "-maxPotez", "0"},
                                  "AVE x\nBUDEN\nBUDEN\nBUDEN\n");
    EXPECT_EQ(1, s.exit.code);
    EXPECT_EQ(3, CountOf(s.received, "KONEC_IGRE NAPAKA Naredil si prevec korakov.\r\n"));
    // One wake-up for each of the three finished games and one for the fourth, which was announced
    // before the server found that the client had gone.
    EXPECT_EQ(4, CountOf(s.received, WakeUp));
    EXPECT_EQ(0, CountOf(s.received, Bye));
    EXPECT_EQ("Pricakoval bi BUDEN, ne pa \"(povezava je prekinjena)\".\nStevilka napake: 0\n",
              s.err);
  }
}

TEST(Games, EchoAndPictures) {
  TTempDir dir;
  const TSession s = PlayScript(dir, CorridorLab, {"-echo", "-slike", "-maxPotez", "1"},
                                "  AVE x \r\nBUDEN\r\nQVR naprej\r\n");
  ASSERT_EQ(0, s.exit.code) << s.err;
  // The echo prints a line without its CR LF, so the view is trimmed before it is put into the
  // expected output.
  const std::string view = platform::Trim(ExpectedViews(CorridorLab, {moveForward})[0]);
  // A single string, so the order counts as well: the echoed move, its trace line, the picture
  // after the move, and only then the verdict.
  const std::string expected =
      ">> Kelvadrom 1.0\n<< AVE x\n>> PRIJAVA USPESNA\n>> ZBUDI_SE 6 5 3\n<< BUDEN\n>> " + view +
      "\n<< QVR naprej\n"
      "Poteza 1: naprej.  Novi polozaj (2, 1), smer desno.\n"
      "    ZZZZZZ\n    Z.>..x\n    Z.#B.Z\n    Z....Z\n    ZZZZZZ\n"
      ">> KONEC_IGRE NAPAKA Naredil si prevec korakov.\n";
  EXPECT_NE(std::string::npos, s.out.find(expected)) << s.out;
  // Looked for separately, so the test does not settle what else is printed between the verdict
  // and the farewell.
  EXPECT_NE(std::string::npos, s.out.find(">> ADIJO\n"));
}

TEST(Games, PictureShowsBlocksWallsAndArrows) {
  // The block is carried from (3, 2) onto the exit, which then stops the robot like a wall.
  TTempDir dir;
  const TSession s = PlayScript(dir, CorridorLab, {"-slike"},
                                "AVE x\nBUDEN\n" + Moves({"naprej", "naprej", "desno", "poberi",
                                                          "levo", "naprej", "spusti", "naprej"}));
  ASSERT_EQ(0, s.exit.code) << s.err;
  // While the block is carried, its old cell (3, 2) is drawn empty and the robot keeps its usual
  // arrow; the picture does not show the load.
  EXPECT_NE(std::string::npos,
            s.out.find("Poteza 4: poberi.  Novi polozaj (3, 1), smer dol.\n"
                       "    ZZZZZZ\n    Z..v.x\n    Z.#..Z\n    Z....Z\n    ZZZZZZ\n"));
  // The block at (5, 1) hides the exit's "x", and the next step fails as if into a wall instead of
  // winning.
  EXPECT_NE(std::string::npos,
            s.out.find("Poteza 7: spusti.  Novi polozaj (4, 1), smer desno.\n"
                       "    ZZZZZZ\n    Z...>B\n    Z.#..Z\n    Z....Z\n    ZZZZZZ\n"));
  // The eighth move is refused, so it gets no trace line; only the verdict tells of it.
  EXPECT_EQ(0, CountOf(s.out, "Poteza 8"));
  EXPECT_NE(std::string::npos, s.received.find("KONEC_IGRE NAPAKA Zadel si se v zid.\r\n"));
}

TEST(Games, FaultyLabyrinthEndsTheProgram) {
  {
    TTempDir dir;
    const TSession s = PlayScript(dir, "3 3 1\nZZZ\nZzx\nZZZ\n", {}, "");
    // The port is known only once the server listens; -1 shows that it never got that far.
    EXPECT_EQ(-1, s.port);
    ASSERT_TRUE(s.exit.exited);
    EXPECT_EQ(3, s.exit.code);
    EXPECT_EQ("tavrik-server: " + dir.File("lab.txt") +
                  ":3:2: 'z' inside the board, in row 2 of 3, column 2 of 3; 'Z' and 'z' are "
                  "walls of the border only (x == 0 || x == w - 1 || y == 0 || y == h - 1)\n",
              s.err);
  }
  {
    // No game can be played on it: the run ends before anything listens or a client starts.
    TTempDir dir;
    const TSession s = PlayScript(dir, "4 3 1\nZZZZ\nZ>.Z\nZZZZ\n", {"-client", "/bin/true"}, "");
    EXPECT_EQ(-1, s.port);
    ASSERT_TRUE(s.exit.exited);
    EXPECT_EQ(3, s.exit.code);
    // The fault lies in the board as a whole, so the message names the file but no line or column.
    EXPECT_EQ("tavrik-server: " + dir.File("lab.txt") +
                  ": no exit on the border outside the corners (hasExits)\n",
              s.err);
    EXPECT_EQ(std::string::npos, s.out.find("Poganjam"));
    EXPECT_EQ(std::string::npos, s.out.find("Poslusam"));
  }
}

TEST(Games, LogFileNameReplacesOnlyTheFirstPercentD) {
  struct Case {
    const char* tmpl;
    int g;
    const char* name;
  };
  // "%%" is no escape here: in "100%%d" the first "%d" starts at the second percent sign, so the
  // other one stays and the result is "100%5". A name without "%d" comes back unchanged, whatever
  // the number.
  const Case cases[] = {
      {"game%d.txt", 0, "game0.txt"},
      {"game%d.txt", 12, "game12.txt"},
      {"log.txt", 3, "log.txt"},
      {"%d-%d.txt", 1, "1-%d.txt"},
      {"%s%n%x%d", 7, "%s%n%x7"},
      {"100%%d", 5, "100%5"},
      {"%", 2, "%"},
      {"", 0, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(c.name, LogFileName(c.tmpl, c.g)) << c.tmpl;
}

}  // namespace
