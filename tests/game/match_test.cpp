// The referee: a match driven one move at a time, with the endings the caller measures, the order
// in which its observers hear of it, and the game log it writes.
#include "game/match.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "helpers.h"

namespace {

using testing_game::Lab;
using testing_game::TScripted;
using testing_game::TTempFile;

// Start (1, 1) facing east, the exit three steps ahead.
constexpr const char* Corridor = "5 3 1\nZZZZZ\nZ>..x\nZZZZZ\n";

// What the caller does after one move: nothing, or stop the match by an outside limit.
struct TStep {
  TMove_ move;
  // Applied only when Play returned true, so a stop set on a move that the rules refuse would
  // never take place.
  TEnding stopAfter = TEnding::none;
};

// One match of the table below: how it is driven and the verdict it must reach. All its steps have
// to be played, so a case whose match ends early fails even when the ending is the expected one.
struct VerdictCase {
  const char* name;
  const char* lab;
  // With 0 the match is over as soon as it is built, so such a case has no steps.
  int moveLimit;
  TEnding stopFirst;         // a Stop while the first move is awaited, or none
  std::vector<TStep> steps;  // played while the match is not over
  TEnding ending;
  const char* message;
  // A refused move is not counted: Forward and then an illegal Drop give 1.
  int moves;  // legal moves made
};

// The table fixes which ending wins when several fall on the same move. Take the third Forward,
// which reaches the exit: at a move limit of 3 it wins; at a limit of 10 with a CPU-time stop
// after it, the stop wins; at a limit of 3 with that stop, the move limit wins. The order is not a
// simple ranking, so a change to one pair has to be checked against the others.
TEST(Match, TheVerdictRules) {
  const TEnding cpu = TEnding::cpuTime;
  const VerdictCase cases[] = {
      {"an exit wins",
       Corridor,
       10,
       TEnding::none,
       {{moveForward}, {moveForward}, {moveForward}},
       TEnding::won,
       EndingMessage(TEnding::won),
       3},
      {"an illegal move loses with the rule's reason",
       Corridor,
       10,
       TEnding::none,
       {{moveForward}, {moveDrop}},
       TEnding::illegalMove,
       "Ne mores spustiti kocke, ce je ne nosis.",
       1},
      {"the move limit",
       Corridor,
       2,
       TEnding::none,
       {{moveTurnLeft}, {moveTurnRight}},
       TEnding::moveLimit,
       EndingMessage(TEnding::moveLimit),
       2},
      {"no moves allowed: over before the first",
       Corridor,
       0,
       TEnding::none,
       {},
       TEnding::moveLimit,
       EndingMessage(TEnding::moveLimit),
       0},
      {"the last allowed move still wins",
       Corridor,
       3,
       TEnding::none,
       {{moveForward}, {moveForward}, {moveForward}},
       TEnding::won,
       EndingMessage(TEnding::won),
       3},
      {"an outside limit after a move",
       Corridor,
       10,
       TEnding::none,
       {{moveForward}, {moveTurnLeft, cpu}},
       cpu,
       EndingMessage(TEnding::cpuTime),
       2},
      {"an outside limit beats the exit its move reached",
       Corridor,
       10,
       TEnding::none,
       {{moveForward}, {moveForward}, {moveForward, cpu}},
       cpu,
       EndingMessage(TEnding::cpuTime),
       3},
      {"the move limit beats an outside limit on the last move",
       Corridor,
       3,
       TEnding::none,
       {{moveForward}, {moveForward}, {moveForward, cpu}},
       TEnding::moveLimit,
       EndingMessage(TEnding::moveLimit),
       3},
      {"an outside limit while a move is awaited",
       Corridor,
       10,
       TEnding::moveTime,
       {},
       TEnding::moveTime,
       EndingMessage(TEnding::moveTime),
       0},
  };
  for (const VerdictCase& c : cases) {
    SCOPED_TRACE(c.name);
    TBoard board = Lab(c.lab);
    TGame game(&board, board.Vis(), board.XStart(), board.YStart(), board.DirStart());
    TMatch match(game, TMatchRules{c.moveLimit, false});
    // Here no move has been played yet. The case that uses this has no steps, and the stop alone
    // must end the match.
    if (c.stopFirst != TEnding::none) match.Stop(c.stopFirst);
    size_t played = 0;
    for (; played < c.steps.size() && !match.Over(); ++played) {
      const TStep& s = c.steps[played];
      // After a refused move the match already has its ending, and Stop would then fail its own
      // contract, so the result of Play is tested first.
      if (match.Play(s.move) && s.stopAfter != TEnding::none) match.Stop(s.stopAfter);
    }
    EXPECT_EQ(c.steps.size(), played) << "the match ended early";
    // Verdict may be called only on a match that is over; the assertion ends the test here instead
    // of letting the call throw.
    ASSERT_TRUE(match.Over());
    const TVerdict v = match.Verdict();
    EXPECT_EQ(c.ending, v.ending);
    EXPECT_EQ(c.ending == TEnding::won, v.won);
    EXPECT_EQ(c.message, v.message);
    EXPECT_EQ(c.moves, match.Moves());
    // The match and the game's statistics must agree on the count.
    EXPECT_EQ(c.moves, match.Game().Stats().TotalMoves());
  }
}

TEST(Match, AStartOnAnExitIsNoWinButALegalMoveThereIs) {
  TBoard board = Lab(Corridor);
  // The start passed here is the exit tile (4, 1) and not the board's own marker at (1, 1).
  TGame game(&board, board.Vis(), 4, 1, dirWest);
  TMatch match(game, TMatchRules{10, false});
  EXPECT_FALSE(match.Over());
  // A turn leaves the robot on its tile, so the win depends on where it stands after a legal move,
  // not on stepping onto the exit.
  EXPECT_TRUE(match.Play(moveTurnLeft));
  ASSERT_TRUE(match.Over());
  EXPECT_EQ(TEnding::won, match.Verdict().ending);
}

// The order of the calls matters: the first two failures must leave the match running, because the
// refused pick-up after them needs a match that is not over.
TEST(Match, ContractsOfTheCalls) {
  TBoard board = Lab(Corridor);
  TGame game(&board, board.Vis(), board.XStart(), board.YStart(), board.DirStart());
  TMatch match(game, TMatchRules{10, false});
  // Runs the call and compares the text of the contract failure, which is the bare condition. A
  // call that returns normally is reported as a failure too.
  const auto failsWith = [](const char* text, const auto& call) {
    try {
      call();
      ADD_FAILURE() << "no contract failure, expected " << text;
    } catch (const TContractError& e) {
      EXPECT_STREQ(text, e.what());
    }
  };
  failsWith("Over()", [&] { match.Verdict(); });
  // Stop takes just the two outside limits. The match is still running here, so it is the argument
  // that is refused and not the moment of the call.
  failsWith("why == TEnding::cpuTime || why == TEnding::moveTime",
            [&] { match.Stop(TEnding::won); });
  // The robot faces (2, 1), which is clear floor, so there is nothing to pick up.
  EXPECT_FALSE(match.Play(movePickUp));  // refused by the rules: the match is over
  failsWith("!Over()", [&] { match.Play(moveForward); });
  failsWith("!Over()", [&] { match.Ask(); });
  failsWith("!finished && stopped == TEnding::none && !illegal",
            [&] { match.Stop(TEnding::cpuTime); });
  // Being over and being finished are separate states: the refused move ended the match, and
  // Finish closes it, once.
  match.Finish();
  EXPECT_TRUE(match.Finished());
  failsWith("!finished", [&] { match.Finish(); });

  // The illegal ending belongs to the first match and not to the game they share, so this one
  // accepts a stop. The second stop then fails because the first one stands.
  TMatch stopped(game, TMatchRules{10, false});
  stopped.Stop(TEnding::moveTime);
  failsWith("!finished && stopped == TEnding::none && !illegal",
            [&] { stopped.Stop(TEnding::cpuTime); });
}

// Writes down every event, with the observer's name, into one shared list.
class TRecorder : public IMatchObserver {
 public:
  // Both arguments are kept by pointer or reference, so the list must outlive the recorder.
  TRecorder(const char* name, std::vector<std::string>& events) : name(name), events(events) {}
  void OnAsk(const TMatch& m) override { Add("ask " + std::to_string(m.Moves())); }
  // Called before the move is carried out: the first Forward is recorded with a count of 0.
  void OnMove(const TMatch& m, TMove_ move) override {
    Add(std::string("move ") + LogMoveName(move) + " after " + std::to_string(m.Moves()));
  }
  // Called after the move: Forward from x = 1 is recorded at 2, and the refused Drop leaves the
  // robot at 2.
  void OnApplied(const TMatch& m, TMove_ move, bool legal) override {
    Add(std::string(legal ? "applied " : "refused ") + LogMoveName(move) + " at " +
        std::to_string(m.Game().X()));
  }
  // The suffix shows that the match already counts as finished when its observers get the verdict.
  void OnVerdict(const TMatch& m, const TVerdict& v) override {
    Add("verdict " + v.message + (m.Finished() ? " finished" : ""));
  }

 private:
  void Add(const std::string& e) { events.push_back(std::string(name) + ": " + e); }
  const char* name;
  std::vector<std::string>& events;
};

TEST(Match, ObserversHearEveryStepInTheOrderTheyWereAdded) {
  TBoard board = Lab(Corridor);
  TGame game(&board, board.Vis(), board.XStart(), board.YStart(), board.DirStart());
  TMatch match(game, TMatchRules{10, false});
  std::vector<std::string> events;
  TRecorder a("a", events), b("b", events);
  match.AddObserver(a);
  match.AddObserver(b);
  for (const TMove_ m : {moveForward, moveDrop}) {
    // The ask events come from this call; other tests here call Play without it.
    match.Ask();
    match.Play(m);
  }
  match.Finish();
  const std::vector<std::string> expected = {
      "a: ask 0",
      "b: ask 0",
      "a: move Forward after 0",
      "b: move Forward after 0",
      "a: applied Forward at 2",
      "b: applied Forward at 2",
      "a: ask 1",
      "b: ask 1",
      "a: move Drop after 1",
      "b: move Drop after 1",
      "a: refused Drop at 2",
      "b: refused Drop at 2",
      "a: verdict Ne mores spustiti kocke, ce je ne nosis. finished",
      "b: verdict Ne mores spustiti kocke, ce je ne nosis. finished",
  };
  EXPECT_EQ(expected, events);
}

TEST(Match, TheLogHoldsTheGameAndTheCountersWhenAskedFor) {
  for (const bool stats : {false, true}) {
    TBoard board = Lab(Corridor);
    TGame game(&board, board.Vis(), board.XStart(), board.YStart(), board.DirStart());
    TTempFile f;
    TGameLog log(f.get());
    TMatch match(game, TMatchRules{10, stats}, &log, "Tester");
    // The board and the player's name are in the file once the match is built, before any move.
    EXPECT_EQ(std::string(Corridor) + "PlayerName Tester\n", f.Text());
    // A pick-up aimed at the border wall, then two steps.
    for (const TMove_ m : {moveTurnLeft, movePickUp, moveTurnRight, moveForward, moveForward})
      ASSERT_TRUE(match.Play(m));
    // After two steps the robot is at x = 3, one short of the exit, so the stop decides the
    // ending.
    match.Stop(TEnding::cpuTime);
    // Extra values follow the game's own counters and are written with three decimals, so 0.0004
    // becomes 0.000.
    match.Finish(stats ? std::vector<TExtraStat>{{"CpuTimeSec", 1.25}, {"MoveMsMax", 0.0004}}
                       : std::vector<TExtraStat>{});
    std::string expected = std::string(Corridor) +
                           "PlayerName Tester\n"
                           "Move TurnLeft\nMove PickUp\nMove TurnRight\nMove Forward\n"
                           "Move Forward\n"
                           "Error Porabil si prevec procesorjevega casa.\n";
    // The pick-up at the wall is legal but lifts nothing: it counts as an attempt and as a move,
    // giving 2 steps + 2 turns + 1 attempt = 5.
    if (stats)
      expected +=
          "Stats nStepsWoBurden 2\nStats nStepsWithBurden 0\nStats nTurnsWoBurden 2\n"
          "Stats nTurnsWithBurden 0\nStats nUTurnsWoBurden 0\nStats nUTurnsWithBurden 0\n"
          "Stats nPickups 0\nStats nPickupAttempts 1\nStats nDrops 0\n"
          "Stats TotalMoves 5\nStats TotalCost 5\n"
          "Stats CpuTimeSec 1.250\nStats MoveMsMax 0.000\n";
    EXPECT_EQ(expected, f.Text()) << "stats " << stats;
    EXPECT_FALSE(log.Failed());
  }
}

TEST(Match, ALogThatFailsIsReportedOnceAndTheMatchGoesOn) {
  // On Linux this device opens normally but fails writes with ENOSPC, as a full disk does.
  FILE* full = std::fopen("/dev/full", "w");
  if (!full) GTEST_SKIP() << "no /dev/full";
  std::vector<int> failures;
  TGameLog log(full, [&](int e) { failures.push_back(e); });
  TBoard board = Lab(Corridor);
  TGame game(&board, board.Vis(), board.XStart(), board.YStart(), board.DirStart());
  TMatch match(game, TMatchRules{10, true}, &log, "x");
  while (!match.Over()) match.Play(moveForward);
  match.Finish();
  // The log uses this stream until Finish returns, so it is closed only now.
  std::fclose(full);
  EXPECT_TRUE(log.Failed());
  // A single entry, although moves, verdict and counters were all still to be logged.
  EXPECT_EQ(std::vector<int>{ENOSPC}, failures);
  EXPECT_TRUE(match.Verdict().won);
}

TEST(Match, RunPlaysABehaviourUnderTheMatchsOwnLimit) {
  TBoard board = Lab(Corridor);
  TGame game(&board, board.Vis(), board.XStart(), board.YStart(), board.DirStart());
  TMatch match(game, TMatchRules{4, false});
  std::vector<std::string> events;
  TRecorder r("r", events);
  match.AddObserver(r);
  // The script has two moves and the limit is four: the match must go on asking until its own
  // limit ends it.
  TScripted robot({moveTurnLeft, moveTurnRight});
  TCpuTimer tm;
  match.Run(robot, tm);
  EXPECT_TRUE(match.Finished());
  EXPECT_EQ(1, robot.nNewGame);
  // Width, height and visibility of the corridor.
  EXPECT_EQ((std::vector<int>{5, 3, 1}), robot.newGameArgs);
  EXPECT_EQ(4u, robot.nGetMove);
  EXPECT_EQ(0, robot.nGetName);
  EXPECT_EQ(1, robot.nGameOver);
  EXPECT_FALSE(robot.won);
  EXPECT_EQ(EndingMessage(TEnding::moveLimit), robot.message);
  // Run does the asking and the finishing itself: 4 * 3 + 1 = 13 events without a call to Ask or
  // Finish here.
  EXPECT_EQ(4 * 3 + 1u, events.size());  // ask, move, applied per move, then the verdict
  EXPECT_EQ("r: verdict Naredil si prevec korakov. finished", events.back());
}

}  // namespace
