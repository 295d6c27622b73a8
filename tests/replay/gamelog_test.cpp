// Game logs that the replay accepts, and those it refuses with one line naming the place.
#include "replay/gamelog.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <thread>

#include "replay/record.h"
#include "tests/support/temp_dir.h"

namespace {

using replay::TOutcome;

// A corridor: the robot at (1, 1) facing east, the exit two steps ahead at (3, 1).  Lines 1 to 4.
const std::string Lab = "4 3 1\nZZZZ\nZ>.x\nZZZZ\n";
const std::string Head = Lab + "PlayerName P\n";  // moves from line 6
const std::string ToExit = Head + "Move Forward\nMove Forward\n";
const std::string Win = ToExit + "Won Cestitamo, prisel si do izhoda.\n";  // verdict at line 8
// The robot starts facing east, so the left turn makes it face north and the step runs into the
// border wall at (1, 0). The refusal has the reason "Zadel si se v zid.".
const std::string Bump = Head + "Move TurnLeft\nMove Forward\n";           // refused at line 7

// One log that must be refused, with the exact text of the refusal.
struct TBadLog {
  // Becomes part of the test's name, so it must be unique in the table and hold only letters,
  // digits and underscores, as googletest demands.
  const char* name;
  std::string text;
  // Compared for equality, so the place counts as much as the wording: "t.log:LINE",
  // "t.log:LINE:COLUMN" for a fault inside the labyrinth text, or "t.log" alone when no single
  // line is to blame.
  const char* error;  // the whole line
};

const TBadLog BadLogs[] = {
    {"MoveAfterTheExit", ToExit + "Move TurnLeft\n",
     "t.log:8: a move after the game ended with the exit reached at line 7"},
    {"MoveAfterAnIllegalMove", Bump + "Move Forward\n",
     "t.log:8: a move after the game ended with the illegal move at line 7"},
    {"WinOffTheExit", Head + "Move Forward\nWon Cestitamo, prisel si do izhoda.\n",
     "t.log:7: \"Won\", but the moves do not reach an exit: the robot stands at (2, 1)"},
    {"WinWithAnotherMessage", ToExit + "Won Bravo.\n",
     "t.log:8: the win's message is \"Cestitamo, prisel si do izhoda.\", not \"Bravo.\""},
    {"IllegalMoveWithAnotherReason", Bump + "Error Ne mores spustiti kocke, ce je ne nosis.\n",
     "t.log:8: the move at line 7 was refused with \"Zadel si se v zid.\", not \"Ne mores "
     "spustiti kocke, ce je ne nosis.\""},
    {"LimitAfterAnIllegalMove", Bump + "Error Naredil si prevec korakov.\n",
     "t.log:8: the move at line 7 was refused with \"Zadel si se v zid.\", not \"Naredil si "
     "prevec korakov.\""},
    {"ReasonWithoutAnIllegalMove", Head + "Move Forward\nError Zadel si se v zid.\n",
     "t.log:7: the verdict \"Error Zadel si se v zid.\" is not reached: no move of the log is "
     "refused, and it is no limit's verdict"},
    {"CounterOtherThanTheMoves", Win + "Stats nStepsWoBurden 2\nStats nTurnsWoBurden 1\n",
     "t.log:10: \"Stats nTurnsWoBurden 1\" contradicts the moves, which give 0"},
    {"CostOtherThanTheMoves", Win + "Stats TotalMoves 2\nStats TotalCost 4\n",
     "t.log:10: \"Stats TotalCost 4\" contradicts the moves, which give 2"},
    {"StatsBeforeTheVerdict", ToExit + "Stats TotalMoves 2\n",
     "t.log:8: not a game log: a \"Stats\" line before the verdict (\"Won MESSAGE\" or "
     "\"Error MESSAGE\" comes first)"},
    {"StatGivenTwice", Win + "Stats TotalMoves 2\nStats TotalMoves 2\n",
     "t.log:10: not a game log: \"Stats TotalMoves\" is given twice (first at line 9)"},
    {"StatWithoutANumber", Win + "Stats TotalMoves two\n",
     "t.log:9: not a game log: expected \"Stats NAME VALUE\" with a decimal VALUE, not "
     "\"Stats TotalMoves two\""},
    {"LineAfterTheStats", Win + "Stats TotalMoves 2\nMove Forward\n",
     "t.log:10: not a game log: only \"Stats NAME VALUE\" lines may follow the verdict, not "
     "\"Move Forward\""},
    {"UnknownMove", Head + "Move Jump\n",
     "t.log:6: not a game log: unknown move \"Jump\" (Forward, TurnLeft, TurnRight, UTurn, PickUp, "
     "Drop)"},
    {"EmptyLine", Head + "Move Forward\n\nMove Forward\n",
     "t.log:7: not a game log: expected \"Move NAME\", \"Won MESSAGE\" or \"Error MESSAGE\", not "
     "\"\""},
    {"ControlBytesQuoted", Head + "Mo\tve\x01\n",
     "t.log:6: not a game log: expected \"Move NAME\", \"Won MESSAGE\" or \"Error MESSAGE\", not "
     "\"Mo\\x09ve\\x01\""},
    {"NoPlayerName", Lab + "Move Forward\n",
     "t.log:5: not a game log: expected \"PlayerName NAME\" after the labyrinth, not "
     "\"Move Forward\""},
    {"NoStart", "4 3 1\nZZZZ\nZ..x\nZZZZ\nPlayerName P\n",
     "t.log:1: not a game log: the labyrinth marks no start, as the labyrinth of a game log does"},
    {"NoUsableExit", "4 3 1\nZZZZ\nZ>.Z\nZZZZ\nPlayerName P\n",
     "t.log: not a game log: no exit on the border outside the corners (hasExits)"},
    {"FaultyTile", "4 3 1\nZZZZ\nZ>.q\nZZZZ\n",
     "t.log:3:4: not a game log: unknown tile 'q' (tiles: . # W w Z z B b O x X : > ^ < v)"},
    {"LabyrinthCutShort", "4 3 1\nZZZZ\nZ>",
     "t.log:3:3: not a game log: 3 rows expected, the file ends inside row 2, after 2 tiles of 4"},
    // Text that is no game log at all, and logs beyond what a game writes.
    {"NoGameLogAtAll", "hello, world\n",
     "t.log:1:1: not a game log: the header needs three numbers: width, height, visibility; 'h' stands where the width belongs (ok == 3)"},
    {"ALineLongerThanAnyOfALog", Head + std::string(replay::MaxLogLine + 1, 'M') + "\n",
     "t.log:6: not a game log: the line is longer than 65600 bytes, more than any line of a game "
     "log"},
    {"NoLabyrinthInTheFirstLines", std::string(200, '\n') + Lab,
     "t.log:116: not a game log: no whole labyrinth in the first 116 lines, where its header and "
     "at most 100 rows stand"},
    {"MoreStatsLinesThanAServerWrites",
     [] {
       std::string log = Win;
       for (int i = 0; i <= replay::MaxStatsLines; ++i)
         log += "Stats Name" + std::to_string(i) + " 0\n";
       return log;
     }(),
     "t.log:265: not a game log: more than 256 \"Stats\" lines"},
};

class BadLog : public testing::TestWithParam<TBadLog> {};

// Parsing and replaying run as one expression, so a case passes whichever of the two refuses the
// log, as long as the message matches.
TEST_P(BadLog, IsRefusedWithOneLineNamingThePlace) {
  const TBadLog& c = GetParam();
  try {
    replay::Replay(replay::ParseGameLog(c.text, "t.log"));
    FAIL() << "accepted";
  } catch (const replay::TReplayError& e) {
    EXPECT_EQ(std::string(e.what()), c.error);
    // The exception carries the file name on its own as well, without the line and column that the
    // message adds.
    EXPECT_EQ(e.FileName(), "t.log");
  }
}

INSTANTIATE_TEST_SUITE_P(Logs, BadLog, testing::ValuesIn(BadLogs),
                         [](const testing::TestParamInfo<TBadLog>& i) { return i.param.name; });

// One log that must be accepted, with what its replay must yield.
struct TGoodLog {
  const char* name;
  std::string text;
  TOutcome outcome;
  // A refused move counts too: the log of a turn and a bump has 2.
  size_t moves;
  const char* message;
  // A last line that was cut off is not among them.
  size_t stats;  // Stats lines kept
};

// Turns "a\n" into "a\r\n" and leaves all other characters as they are.
std::string Crlf(const std::string& s) {
  std::string out;
  for (const char c : s) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return out;
}

// A last line without its line feed is kept when it is a whole move, and dropped when it is cut
// short. A counter without its line feed is dropped even if it looks whole, since digits may be
// missing: "Stats TotalCost 1" would otherwise contradict the cost of 2 that the moves give.
const TGoodLog GoodLogs[] = {
    {"Won", Win, TOutcome::won, 2, "Cestitamo, prisel si do izhoda.", 0},
    {"WindowsLineEnds", Crlf(Win + "Stats TotalMoves 2\n"), TOutcome::won, 2,
     "Cestitamo, prisel si do izhoda.", 1},
    {"RefusedMove", Bump + "Error Zadel si se v zid.\n", TOutcome::error, 2, "Zadel si se v zid.",
     0},
    {"CutBeforeTheVerdict", ToExit, TOutcome::unfinished, 2, "", 0},
    {"CutAfterTheIllegalMove", Bump, TOutcome::unfinished, 2, "", 0},
    {"OnlyTheLabyrinth", Lab, TOutcome::unfinished, 0, "", 0},
    {"CutInAMoveLine", Head + "Move Forward\nMove Forw", TOutcome::unfinished, 1, "", 0},
    {"CutInTheVerdict", ToExit + "Won Cestitamo, prisel", TOutcome::unfinished, 2, "", 0},
    {"LastLineWholeWithoutItsLineFeed", Head + "Move Forward", TOutcome::unfinished, 1, "", 0},
    {"CutInACounter", Win + "Stats nStepsWoBurden 2\nStats TotalCost 1", TOutcome::won, 2,
     "Cestitamo, prisel si do izhoda.", 1},
    {"MoveTimeBeforeAnyMove", Head + "Error Prekoracil si cas za potezo.\n", TOutcome::error, 0,
     "Prekoracil si cas za potezo.", 0},
    {"MoveLimitMidGame", Head + "Move Forward\nError Naredil si prevec korakov.\n", TOutcome::error,
     1, "Naredil si prevec korakov.", 0},
    {"ProcessorTimeOnTheExit", ToExit + "Error Porabil si prevec procesorjevega casa.\n",
     TOutcome::error, 2, "Porabil si prevec procesorjevega casa.", 0},
    {"ServerCountersAndTimings",
     Win + "Stats nStepsWoBurden 2\nStats nStepsWithBurden 0\nStats nTurnsWoBurden 0\n"
           "Stats nTurnsWithBurden 0\nStats nUTurnsWoBurden 0\nStats nUTurnsWithBurden 0\n"
           "Stats nPickups 0\nStats nPickupAttempts 0\nStats nDrops 0\nStats TotalMoves 2\n"
           "Stats TotalCost 2\nStats CpuTimeSec 0.012\nStats MoveMsMean 1.250\n"
           "Stats MoveMsMedian 1.000\nStats MoveMsP95 2.000\nStats MoveMsMax 2.500\n",
     TOutcome::won, 2, "Cestitamo, prisel si do izhoda.", 16},
};

class GoodLog : public testing::TestWithParam<TGoodLog> {};

TEST_P(GoodLog, ReplaysAsFarAsItGoes) {
  const TGoodLog& c = GetParam();
  const replay::TGameRecord r = replay::Replay(replay::ParseGameLog(c.text, "t.log"));
  EXPECT_EQ(r.outcome, c.outcome);
  EXPECT_EQ(r.steps.size(), c.moves);
  EXPECT_EQ(r.message, c.message);
  EXPECT_EQ(r.stats.size(), c.stats);
  EXPECT_EQ(r.verdictLine, c.outcome == TOutcome::unfinished ? 0 : 6 + int(c.moves));
}

INSTANTIATE_TEST_SUITE_P(Logs, GoodLog, testing::ValuesIn(GoodLogs),
                         [](const testing::TestParamInfo<TGoodLog>& i) { return i.param.name; });

TEST(GameLog, PlayerNameAndLinesAreKept) {
  const replay::TParsedLog log = replay::ParseGameLog(Head + "Move Forward\n", "t.log");
  EXPECT_TRUE(log.hasPlayer);
  EXPECT_EQ(log.playerName, "P");
  EXPECT_EQ(log.playerLine, 5);
  // An assertion that stops the test, because the first move is read next.
  ASSERT_EQ(log.moves.size(), 1u);
  EXPECT_EQ(log.moves[0].line, 6);
  EXPECT_EQ(log.moves[0].move, moveForward);
  // A labyrinth file with blank lines after its header is still a labyrinth: the lines count on.
  const replay::TParsedLog spaced =
      replay::ParseGameLog("4 3 1\n\n  ZZZZ\nZ>.x\nZZZZ\nPlayerName Q R\n", "t.log");
  EXPECT_EQ(spaced.playerLine, 6);
  EXPECT_EQ(spaced.playerName, "Q R");
}

// A log holds at most the moves of its game's move limit: 100000 unless the reader is told
// otherwise.
TEST(GameLog, MovesPastTheMoveLimitAreRefused) {
  replay::TLogBounds bounds;
  bounds.maxMoves = 2;
  // Exactly as many moves as the limit allows are accepted; the next check goes one past it.
  EXPECT_EQ(replay::ParseGameLog(ToExit, "t.log", bounds).moves.size(), 2u);
  try {
    replay::ParseGameLog(Bump + "Move Forward\n", "t.log", bounds);
    FAIL() << "accepted";
  } catch (const replay::TReplayError& e) {
    EXPECT_STREQ(e.what(), "t.log:8: not a game log: move 3 is past the move limit of 2");
  }
  std::string longGame = Head;
  // Two moves a round reach the limit exactly, provided that it is even.
  for (int i = 0; i < LocalMoveLimit / 2; ++i) longGame += "Move TurnLeft\nMove TurnRight\n";
  EXPECT_EQ(replay::ParseGameLog(longGame, "t.log").moves.size(), size_t(LocalMoveLimit));
  EXPECT_THROW(replay::ParseGameLog(longGame + "Move TurnLeft\n", "t.log"), replay::TReplayError);
}

// A file is read one line at a time: an endless one stops at its first line that no game log
// has, and a log is read from a pipe as from a file.
TEST(GameLog, AFileIsReadOnlyAsFarAsAGameLogCanGo) {
  try {
    replay::ReadGameLog("/dev/zero");
    FAIL() << "accepted";
  } catch (const replay::TReplayError& e) {
    EXPECT_STREQ(e.what(),
                 "/dev/zero:1: not a game log: the line is longer than 65600 bytes, more than any "
                 "line of a game log");
  }
  const testsupport::TTempDir tmp;
  const std::string fifo = tmp.File("log");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Opening a pipe blocks until its other end is opened too, so the writer needs a thread of its
  // own; on one thread the test would hang.
  std::thread writer([&] {
    FILE* f = std::fopen(fifo.c_str(), "w");
    // The text stops inside a "Stats" line, so the reader must keep the verdict and the first
    // counter and report the rest as dropped.
    std::fputs((Win + "Stats TotalMoves 2\nStats TotalCo").c_str(), f);
    std::fclose(f);
  });
  const replay::TParsedLog log = replay::ReadGameLog(fifo);
  // The thread uses the path by reference and must be finished before that goes out of scope.
  writer.join();
  EXPECT_EQ(log.verdict, replay::TLogVerdict::won);
  EXPECT_EQ(log.stats.size(), 1u);
  EXPECT_TRUE(log.droppedLastLine);
}

TEST(GameLog, MissingFileNamesItsReason) {
  try {
    replay::ReadGameLog("/nonexistent/gameLog.txt");
    FAIL();
  } catch (const replay::TReplayError& e) {
    // A file that cannot be opened has no line to name, so the system's reason follows the path
    // directly.
    EXPECT_STREQ(e.what(), "/nonexistent/gameLog.txt: No such file or directory");
  }
}

}  // namespace
