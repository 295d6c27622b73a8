// Game logs that the replay accepts, and those it refuses with one line naming the place.
#include "replay/gamelog.h"

#include <gtest/gtest.h>

#include "replay/record.h"

namespace {

using replay::TOutcome;

// A corridor: the robot at (1, 1) facing east, the exit two steps ahead at (3, 1).  Lines 1 to 4.
const std::string Lab = "4 3 1\nZZZZ\nZ>.x\nZZZZ\n";
const std::string Head = Lab + "PlayerName P\n";  // moves from line 6
const std::string ToExit = Head + "Move Forward\nMove Forward\n";
const std::string Win = ToExit + "Won Cestitamo, prisel si do izhoda.\n";  // verdict at line 8
const std::string Bump = Head + "Move TurnLeft\nMove Forward\n";           // refused at line 7

struct TBadLog {
  const char* name;
  std::string text;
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
     "t.log:8: a \"Stats\" line before the verdict"},
    {"StatGivenTwice", Win + "Stats TotalMoves 2\nStats TotalMoves 2\n",
     "t.log:10: \"Stats TotalMoves\" is given twice (first at line 9)"},
    {"StatWithoutANumber", Win + "Stats TotalMoves two\n",
     "t.log:9: expected \"Stats NAME VALUE\" with a decimal VALUE, not \"Stats TotalMoves two\""},
    {"LineAfterTheStats", Win + "Stats TotalMoves 2\nMove Forward\n",
     "t.log:10: only \"Stats NAME VALUE\" lines may follow the verdict, not \"Move Forward\""},
    {"UnknownMove", Head + "Move Jump\n", "t.log:6: unknown move \"Jump\""},
    {"EmptyLine", Head + "Move Forward\n\nMove Forward\n",
     "t.log:7: expected \"Move NAME\", \"Won MESSAGE\" or \"Error MESSAGE\", not \"\""},
    {"ControlBytesQuoted", Head + "Mo\tve\x01\n",
     "t.log:6: expected \"Move NAME\", \"Won MESSAGE\" or \"Error MESSAGE\", not "
     "\"Mo\\x09ve\\x01\""},
    {"NoPlayerName", Lab + "Move Forward\n",
     "t.log:5: expected \"PlayerName NAME\" after the labyrinth, not \"Move Forward\""},
    {"NoStart", "4 3 1\nZZZZ\nZ..x\nZZZZ\nPlayerName P\n",
     "t.log:1: the labyrinth marks no start, as the labyrinth of a game log does"},
    {"NoUsableExit", "4 3 1\nZZZZ\nZ>.Z\nZZZZ\nPlayerName P\n",
     "t.log: no exit on the border outside the corners (hasExits)"},
    {"FaultyTile", "4 3 1\nZZZZ\nZ>.q\nZZZZ\n",
     "t.log:3:4: unknown tile 'q' (tiles: . # W w Z z B b O x X : > ^ < v)"},
    {"LabyrinthCutShort", "4 3 1\nZZZZ\nZ>",
     "t.log:3:3: 3 rows expected, the file ends inside row 2, after 2 tiles of 4"},
};

class BadLog : public testing::TestWithParam<TBadLog> {};

TEST_P(BadLog, IsRefusedWithOneLineNamingThePlace) {
  const TBadLog& c = GetParam();
  try {
    replay::Replay(replay::ParseGameLog(c.text, "t.log"));
    FAIL() << "accepted";
  } catch (const replay::TReplayError& e) {
    EXPECT_EQ(std::string(e.what()), c.error);
    EXPECT_EQ(e.FileName(), "t.log");
  }
}

INSTANTIATE_TEST_SUITE_P(Logs, BadLog, testing::ValuesIn(BadLogs),
                         [](const testing::TestParamInfo<TBadLog>& i) { return i.param.name; });

struct TGoodLog {
  const char* name;
  std::string text;
  TOutcome outcome;
  size_t moves;
  const char* message;
  size_t stats;  // Stats lines kept
};

std::string Crlf(const std::string& s) {
  std::string out;
  for (const char c : s) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return out;
}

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
  ASSERT_EQ(log.moves.size(), 1u);
  EXPECT_EQ(log.moves[0].line, 6);
  EXPECT_EQ(log.moves[0].move, moveForward);
  // A labyrinth file with blank lines after its header is still a labyrinth: the lines count on.
  const replay::TParsedLog spaced =
      replay::ParseGameLog("4 3 1\n\n  ZZZZ\nZ>.x\nZZZZ\nPlayerName Q R\n", "t.log");
  EXPECT_EQ(spaced.playerLine, 6);
  EXPECT_EQ(spaced.playerName, "Q R");
}

TEST(GameLog, MissingFileNamesItsReason) {
  try {
    replay::ReadGameLog("/nonexistent/gameLog.txt");
    FAIL();
  } catch (const replay::TReplayError& e) {
    EXPECT_STREQ(e.what(), "/nonexistent/gameLog.txt: No such file or directory");
  }
}

}  // namespace
