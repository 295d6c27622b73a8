// The move rules with their costs, counters and messages, and the checks of a game's reset.
#include <gtest/gtest.h>

#include "game/tavrik.h"
#include "helpers.h"

namespace {

using testing_game::Lab;

// The tests compare these texts character for character with what the game writes to err, so a
// changed message must be changed here too.
constexpr const char* kHit = "Zadel si se v zid.";
// A robot with a burden gets this answer whatever is in front of it: the table expects it facing a
// wall, a block and clear floor, so the burden is judged before the tile.
constexpr const char* kCarrying = "Ne mores pobrati kocke, ce eno ze nosis.";
constexpr const char* kNothingToPick = "Ne mores pobrati kocke, ce je pred tabo prazno polje.";
// As with picking up, the burden is judged first: without one, a drop towards a wall gives this
// text and not kNoRoom.
constexpr const char* kNotCarrying = "Ne mores spustiti kocke, ce je ne nosis.";
// Needs a burden and a front tile that is neither clear floor nor an open exit; a drop on an open
// exit is legal.
constexpr const char* kNoRoom = "Ne mores odloziti kocke, ce polje pred tabo ni prazno.";

// Fixtures: the robot at (1, 1) or (2, 1) of a three-row board, the exit on the bottom row.
constexpr const char* kClearAhead = "5 3 1\nZZZZZ\nZ>..Z\nZZxZZ\n";
constexpr const char* kWallAhead = "5 3 1\nZZZZZ\nZ>#.Z\nZZxZZ\n";
// The marker faces west from (1, 1), so the tile in front is the border wall at (0, 1).
constexpr const char* kBorderAhead = "5 3 1\nZZZZZ\nZ<..Z\nZZxZZ\n";
constexpr const char* kBlockAhead = "5 3 1\nZZZZZ\nZ>B.Z\nZZxZZ\n";
// Here the robot stands at (3, 1) and the exit is in the east border at (4, 1), so one step
// forward ends on it.
constexpr const char* kExitAhead = "5 3 1\nZZZZZ\nZ..>x\nZZZZZ\n";
// A block behind the robot at (2, 1): U-turn and pick-up give it a burden, facing west.
constexpr const char* kBlockBehind = "6 3 1\nZZZZZZ\nZB>..Z\nZZZxZZ\n";
constexpr const char* kBlockBehindWallAhead = "6 3 1\nZZZZZZ\nZB>#.Z\nZZZxZZ\n";
// The block at (1, 1) becomes the burden and the one at (3, 1) stays in front, which gives a
// loaded robot facing a block.
constexpr const char* kBlockBehindBlockAhead = "6 3 1\nZZZZZZ\nZB>B.Z\nZZZxZZ\n";
// An exit north of the robot at (2, 1), a block west of it.
constexpr const char* kExitNorth = "5 3 1\nZZxZZ\nZB>.Z\nZZZZZ\n";
// The second block, at (3, 1), lets the robot load again after it has put the first one on the
// exit at (2, 0).
constexpr const char* kExitNorthTwoBlocks = "5 3 1\nZZxZZ\nZB>BZ\nZZZZZ\n";

// Starts facing east with a block directly behind: turn west, take the block, turn back east. The
// robot has not left its tile and has spent three moves, which is why the table's checks compare
// with the counters taken after the setup.
const std::vector<TMove_> kCarryEast = {moveUTurn, movePickUp, moveUTurn};
// The last turn starts from west, so a right turn ends facing north, towards the exit at (2, 0).
const std::vector<TMove_> kCarryNorth = {moveUTurn, movePickUp, moveTurnRight};
// Leaves the robot facing north without a burden, with tileBlockExit in front of it.
const std::vector<TMove_> kBlockOnExitNorth = {moveUTurn, movePickUp, moveTurnRight, moveDrop};

using Counter = int32_t TGameStats::*;

// One row of the move table. Legal and Illegal fill it by position, so a field added or moved here
// must be added or moved in both. Whether err is null decides which of the later fields the test
// reads.
struct MoveCase {
  const char* name;
  const char* lab;
  std::vector<TMove_> setup;  // legal moves played first
  TMove_ move;
  const char* err;  // null: the move is legal
  Counter counter;  // the one counter that a legal move raises
  int cost;         // what a legal move adds to TotalCost
  int x, y, dir;    // after a legal move
  bool burden;
  TTile_ front;  // after a legal move: the tile where the front was before it
};

MoveCase Legal(const char* name, const char* lab, std::vector<TMove_> setup, TMove_ move,
               Counter counter, int cost, int x, int y, int dir, bool burden, TTile_ front) {
  return {name, lab, std::move(setup), move, nullptr, counter, cost, x, y, dir, burden, front};
}
// The null counter, the zeros and tileClear only fill the row: for an illegal move the test
// compares with the state before the move and never reads them.
MoveCase Illegal(const char* name, const char* lab, std::vector<TMove_> setup, TMove_ move,
                 const char* err) {
  return {name, lab, std::move(setup), move, err, nullptr, 0, 0, 0, 0, false, tileClear};
}

// Rows are independent, as each gets its own board and game. The expected position is the one
// after setup and move together: kCarryEast leaves the robot at (2, 1), so a loaded step forward
// ends at (3, 1).
std::vector<MoveCase> MoveCases() {
  // These six are pointers to members, one for each pair of movement kind and burden. The rows
  // store copies of them, so they stay usable after this function returns.
  const auto& S = &TGameStats::nStepsWoBurden;
  const auto& SB = &TGameStats::nStepsWithBurden;
  const auto& T = &TGameStats::nTurnsWoBurden;
  const auto& TB = &TGameStats::nTurnsWithBurden;
  const auto& U = &TGameStats::nUTurnsWoBurden;
  const auto& UB = &TGameStats::nUTurnsWithBurden;
  // The last value in a legal row is about the tile that was in front before the move. After a
  // left turn facing a wall it is still tileWall, whatever the robot faces now; after a pick-up
  // from a covered exit it is tileExit.
  return {
      Legal("forward onto clear floor", kClearAhead, {}, moveForward, S, 1, 2, 1, dirEast, false,
            tileClear),
      Legal("forward onto an exit", kExitAhead, {}, moveForward, S, 1, 4, 1, dirEast, false,
            tileExit),
      Legal("forward with burden costs 2", kBlockBehind, kCarryEast, moveForward, SB, 2, 3, 1,
            dirEast, true, tileClear),
      Illegal("forward into an inner wall", kWallAhead, {}, moveForward, kHit),
      Illegal("forward into a border wall", kBorderAhead, {}, moveForward, kHit),
      Illegal("forward into a block", kBlockAhead, {}, moveForward, kHit),
      Illegal("forward into a block on an exit", kExitNorth, kBlockOnExitNorth, moveForward, kHit),
      Illegal("forward with burden into a block", kBlockBehindBlockAhead, kCarryEast, moveForward,
              kHit),

      Legal("left turn", kClearAhead, {}, moveTurnLeft, T, 1, 1, 1, dirNorth, false, tileClear),
      Legal("right turn", kClearAhead, {}, moveTurnRight, T, 1, 1, 1, dirSouth, false, tileClear),
      Legal("left turn facing a wall", kWallAhead, {}, moveTurnLeft, T, 1, 1, 1, dirNorth, false,
            tileWall),
      Legal("left turn with burden", kBlockBehind, kCarryEast, moveTurnLeft, TB, 2, 2, 1, dirNorth,
            true, tileClear),
      Legal("right turn with burden", kBlockBehind, kCarryEast, moveTurnRight, TB, 2, 2, 1,
            dirSouth, true, tileClear),
      Legal("U-turn", kClearAhead, {}, moveUTurn, U, 1, 1, 1, dirWest, false, tileClear),
      Legal("U-turn with burden costs as a turn", kBlockBehind, kCarryEast, moveUTurn, UB, 2, 2, 1,
            dirWest, true, tileClear),

      Legal("pick-up aimed at an inner wall", kWallAhead, {}, movePickUp,
            &TGameStats::nPickupAttempts, 1, 1, 1, dirEast, false, tileWall),
      Legal("pick-up aimed at a border wall", kBorderAhead, {}, movePickUp,
            &TGameStats::nPickupAttempts, 1, 1, 1, dirWest, false, tileWall),
      Legal("pick-up of a block", kBlockAhead, {}, movePickUp, &TGameStats::nPickups, 2, 1, 1,
            dirEast, true, tileClear),
      Legal("pick-up of a block on an exit uncovers the exit", kExitNorth, kBlockOnExitNorth,
            movePickUp, &TGameStats::nPickups, 2, 2, 1, dirNorth, true, tileExit),
      Illegal("pick-up facing clear floor", kClearAhead, {}, movePickUp, kNothingToPick),
      Illegal("pick-up facing an exit", kExitAhead, {}, movePickUp, kNothingToPick),
      Illegal("pick-up while carrying, facing a wall", kBlockBehindWallAhead, kCarryEast,
              movePickUp, kCarrying),
      Illegal("pick-up while carrying, facing a block", kBlockBehindBlockAhead, kCarryEast,
              movePickUp, kCarrying),
      Illegal("pick-up while carrying, facing clear floor", kBlockBehind, kCarryEast, movePickUp,
              kCarrying),

      Legal("drop on clear floor", kBlockBehind, kCarryEast, moveDrop, &TGameStats::nDrops, 1, 2, 1,
            dirEast, false, tileBlock),
      Legal("drop on an exit covers it", kExitNorth, kCarryNorth, moveDrop, &TGameStats::nDrops, 1,
            2, 1, dirNorth, false, tileBlockExit),
      Illegal("drop facing an inner wall", kBlockBehindWallAhead, kCarryEast, moveDrop, kNoRoom),
      Illegal("drop facing a block", kBlockBehindBlockAhead, kCarryEast, moveDrop, kNoRoom),
      Illegal("drop facing a border wall", kBlockBehind, {moveUTurn, movePickUp, moveTurnLeft},
              moveDrop, kNoRoom),
      Illegal(
          "drop facing a block on an exit", kExitNorthTwoBlocks,
          {moveUTurn, movePickUp, moveTurnRight, moveDrop, moveTurnRight, movePickUp, moveTurnLeft},
          moveDrop, kNoRoom),
      Illegal("drop without burden facing clear floor", kClearAhead, {}, moveDrop, kNotCarrying),
      Illegal("drop without burden facing a wall", kWallAhead, {}, moveDrop, kNotCarrying),
      Illegal("drop without burden facing a block", kBlockAhead, {}, moveDrop, kNotCarrying),
  };
}

// Puts the nine counters in a fixed order so that one comparison covers them and a failure prints
// them together. MovingABlockAsideCostsSeven spells out its expected list in this order, and a
// counter left out here would go unnoticed by the comparisons.
std::vector<int> Counters(const TGameStats& s) {
  return {s.nStepsWithBurden, s.nStepsWoBurden,    s.nTurnsWithBurden,
          s.nTurnsWoBurden,   s.nUTurnsWithBurden, s.nUTurnsWoBurden,
          s.nPickups,         s.nPickupAttempts,   s.nDrops};
}

TEST(Rules, EveryMoveByTheTable) {
  for (const MoveCase& c : MoveCases()) {
    SCOPED_TRACE(c.name);
    TBoard b = Lab(c.lab);
    // The game works on b itself through the pointer, so the board must outlive it, and later
    // reads of b show what the moves did.
    TGame g(&b, b.Vis(), b.XStart(), b.YStart(), b.DirStart());
    std::string err;
    // A failed setup move ends the whole test, not just this row, because the checks below would
    // have no meaning from a wrong start.
    for (const TMove_ m : c.setup) ASSERT_TRUE(g.DoMove(m, err)) << MoveName(m) << ": " << err;
    // The board and counters are taken after the setup, so the checks below measure the tested
    // move alone.
    const TBoard boardBefore = b;
    const TGameStats before = g.Stats();
    const int x = g.X(), y = g.Y(), dir = g.Dir();
    const bool burden = g.Burden();
    // Worked out before the move, since a step or a turn changes which tile is in front.
    const int fx = x + dx[dir], fy = y + dy[dir];

    // A marker that shows whether DoMove wrote to err: a refused move must replace it, a legal one
    // must leave it as it is.
    err = "untouched";
    const bool ok = g.DoMove(c.move, err);
    if (c.err) {
      EXPECT_FALSE(ok);
      EXPECT_EQ(c.err, err);
      EXPECT_EQ(Counters(before), Counters(g.Stats()));
      EXPECT_TRUE(boardBefore == b);
      EXPECT_EQ(x, g.X());
      EXPECT_EQ(y, g.Y());
      EXPECT_EQ(dir, g.Dir());
      EXPECT_EQ(burden, g.Burden());
      // The rest applies to legal moves only; going on would use the null counter of an illegal
      // row.
      continue;
    }
    EXPECT_TRUE(ok);
    EXPECT_EQ("untouched", err);
    TGameStats expected = before;
    // Raising one counter in a copy of the old values makes the comparison check two things: this
    // counter grew by exactly one and the other eight did not change.
    ++(expected.*c.counter);
    EXPECT_EQ(Counters(expected), Counters(g.Stats()));
    EXPECT_EQ(before.TotalMoves() + 1, g.Stats().TotalMoves());
    EXPECT_EQ(before.TotalCost() + c.cost, g.Stats().TotalCost());
    EXPECT_EQ(c.x, g.X());
    EXPECT_EQ(c.y, g.Y());
    EXPECT_EQ(c.dir, g.Dir());
    EXPECT_EQ(c.burden, g.Burden());
    EXPECT_EQ(c.front, b.Get(fx, fy));
    // Only a pick-up or a drop changes the board, and only the tile in front.
    TBoard rest = b;
    // With the old front tile put back in a copy, equality means that no other tile differs. For a
    // drop at (3, 1), tileBlock becomes tileClear again and the boards must match.
    rest.Set(fx, fy, boardBefore.Get(fx, fy));
    EXPECT_TRUE(boardBefore == rest);
  }
}

// The cost adds up as 2 for the pick-up, 2 for the loaded right turn, and 1 each for the drop, the
// left turn and the step: 7 for five moves. The block goes from (2, 1) to (1, 2), which opens the
// way east.
TEST(Rules, MovingABlockAsideCostsSeven) {
  TBoard b = Lab("6 4 1\nZZZZZZ\nZ>B..Z\nZ....Z\nZZZxZZ\n");
  TGame g(&b, 1, b.XStart(), b.YStart(), b.DirStart());
  std::string err;
  for (const TMove_ m : {movePickUp, moveTurnRight, moveDrop, moveTurnLeft, moveForward})
    ASSERT_TRUE(g.Step(m, err)) << MoveName(m) << ": " << err;
  const TGameStats& s = g.Stats();
  EXPECT_EQ((std::vector<int>{0, 1, 1, 1, 0, 0, 1, 0, 1}), Counters(s));
  EXPECT_EQ(5, s.TotalMoves());
  EXPECT_EQ(7, s.TotalCost());
  EXPECT_EQ(2, g.X());
  EXPECT_EQ(1, g.Y());
  EXPECT_EQ(tileBlock, b.Get(1, 2));
  EXPECT_EQ(tileClear, b.Get(2, 1));
  EXPECT_FALSE(g.Burden());
}

TEST(Rules, ABlockDroppedOnAnExitCoversItUntilPickedUp) {
  TBoard b = Lab(kExitNorth);
  TGame g(&b, 1, b.XStart(), b.YStart(), b.DirStart());
  std::string err;
  for (const TMove_ m : kBlockOnExitNorth) ASSERT_TRUE(g.Step(m, err)) << MoveName(m);
  EXPECT_EQ(tileBlockExit, b.Get(2, 0));
  // At range 1 the tile straight ahead spans the cone from slope -1 to 1. As a block it hides both
  // diagonal neighbours, so the list has a single entry.
  ASSERT_EQ(1u, g.VisibleTiles().size());  // a block straight ahead, on the exit
  EXPECT_EQ('#', g.VisibleTiles()[0].c);
  EXPECT_FALSE(g.Step(moveForward, err));
  EXPECT_EQ(kHit, err);
  // The refused step just before did not end the game: the same object still accepts a legal move.
  ASSERT_TRUE(g.Step(movePickUp, err));
  EXPECT_EQ(tileExit, b.Get(2, 0));
  EXPECT_TRUE(g.Burden());
  ASSERT_TRUE(g.Step(moveForward, err));
  EXPECT_EQ(tileExit, b.Get(g.X(), g.Y()));
  // One pick-up comes from the setup, the other took the block off the exit again.
  EXPECT_EQ(2, g.Stats().nPickups);
  EXPECT_EQ(1, g.Stats().nStepsWithBurden);
}

TEST(Rules, TurnsComeFullCircle) {
  struct Case {
    TMove_ move;
    int times;
    int32_t TGameStats::*counter;
  } cases[] = {{moveTurnLeft, 4, &TGameStats::nTurnsWoBurden},
               {moveTurnRight, 4, &TGameStats::nTurnsWoBurden},
               {moveUTurn, 2, &TGameStats::nUTurnsWoBurden}};
  for (const Case& c : cases)
    for (int start = 0; start < 4; ++start) {
      TBoard b = Lab(kClearAhead);
      // The explicit direction replaces the one of the board's marker, so a single fixture serves
      // the four starting directions.
      TGame g(&b, 1, 1, 1, start);
      std::string err;
      for (int k = 0; k < c.times; ++k) ASSERT_TRUE(g.Step(c.move, err));
      EXPECT_EQ(start, g.Dir()) << MoveName(c.move);
      EXPECT_EQ(c.times, g.Stats().*c.counter);
      // Without a burden a turn or U-turn costs 1, so the total cost equals the number of moves.
      EXPECT_EQ(c.times, g.Stats().TotalCost());
    }
  // A full circle would also close if left and right were exchanged. These single turns from south
  // fix the sense: left gives east, right returns to south, and a U-turn gives north.
  TBoard b = Lab(kClearAhead);
  TGame g(&b, 1, 1, 1, dirSouth);
  std::string err;
  g.Step(moveTurnLeft, err);
  EXPECT_EQ(dirEast, g.Dir());
  g.Step(moveTurnRight, err);
  EXPECT_EQ(dirSouth, g.Dir());
  g.Step(moveUTurn, err);
  EXPECT_EQ(dirNorth, g.Dir());
}

TEST(Rules, StatsCountAndCost) {
  TGameStats s;
  EXPECT_EQ((std::vector<int>(9, 0)), Counters(s));
  // Distinct powers of two show which counters cost double.
  s.nStepsWithBurden = 1;
  s.nStepsWoBurden = 2;
  s.nTurnsWithBurden = 4;
  s.nTurnsWoBurden = 8;
  s.nUTurnsWithBurden = 16;
  s.nUTurnsWoBurden = 32;
  s.nPickups = 64;
  s.nPickupAttempts = 128;
  s.nDrops = 256;
  // The nine powers from 1 to 256 add up to 511, so a counter missing from the sum would show as a
  // gap of exactly its own value.
  EXPECT_EQ(511, s.TotalMoves());
  // The single-cost counters give 426 and the doubled ones 2 * 85 = 170, together 596. A
  // successful pick-up counts double even though a mere attempt does not. A counter with the wrong
  // weight shifts the total by its own value, which tells which one it is.
  EXPECT_EQ(2 + 8 + 32 + 128 + 256 + 2 * (1 + 4 + 16 + 64), s.TotalCost());
  TGameStats t = s;
  // Add sums counter by counter into t and leaves s alone, so s can still serve as the measure
  // below.
  t.Add(s);
  EXPECT_EQ(1022, t.TotalMoves());
  EXPECT_EQ(2 * s.TotalCost(), t.TotalCost());
  EXPECT_EQ(128, t.nPickups);
  EXPECT_EQ(512, t.nDrops);
  t.Clear();
  EXPECT_EQ((std::vector<int>(9, 0)), Counters(t));
}

// The loop casts 0 to 5 to TMove_, so this also pins the order of the enumeration. The two name
// lists differ only in the left and right turns.
TEST(Rules, MoveNames) {
  const char* const console[] = {"Forward", "Left", "Right", "UTurn", "PickUp", "Drop"};
  const char* const log[] = {"Forward", "TurnLeft", "TurnRight", "UTurn", "PickUp", "Drop"};
  for (int m = 0; m < 6; ++m) {
    EXPECT_STREQ(console[m], MoveName(TMove_(m)));
    EXPECT_STREQ(log[m], LogMoveName(TMove_(m)));
  }
  // The two functions treat a bad value differently: LogMoveName returns a fallback text, while
  // MoveName fails its contract.
  for (int bad : {-1, 6, 1000}) {
    EXPECT_STREQ("Invalid", LogMoveName(TMove_(bad)));
    try {
      MoveName(TMove_(bad));
      // Reached only when nothing was thrown.
      ADD_FAILURE() << bad;
    } catch (const TContractError& e) {
      EXPECT_STREQ("false", e.Condition());
    }
  }
}

TEST(Rules, AMoveOutsideTheSixFailsTheContract) {
  TBoard b = Lab(kBlockAhead);
  TGame g(&b, 1, b.XStart(), b.YStart(), b.DirStart());
  for (int bad : {-1, 6, 99}) {
    std::string err;
    try {
      g.DoMove(TMove_(bad), err);
      ADD_FAILURE() << bad;
    } catch (const TContractError& e) {
      EXPECT_STREQ("false", e.Condition());
    }
    // The refused value must not be counted. The same game is used for the three values, so a
    // count left by one would show here.
    EXPECT_EQ(0, g.Stats().TotalMoves());
  }
}

// The condition is the text of the failed check as TContractError reports it, so rewording a check
// in the game means changing the rows that name it.
struct ResetCase {
  const char* name;
  const char* lab;
  int vis, x, y, dir;     // the constructor's arguments
  const char* condition;  // null: accepted
};

TEST(Rules, ResetChecksTheStartAndTheBoard) {
  // The inner wall is at (2, 1) and the exit at (2, 2); the rows using this board vary only the
  // constructor's arguments.
  constexpr const char* ok = "5 3 1\nZZZZZ\nZ.#.Z\nZZxZZ\n";
  const ResetCase cases[] = {
      {"a valid start", ok, 1, 1, 1, dirEast, nullptr},
      {"a start on an exit", ok, 1, 2, 2, dirNorth, nullptr},
      {"vis 0", ok, 0, 1, 1, dirEast, "vis > 0"},
      {"negative vis", ok, -2, 1, 1, dirEast, "vis > 0"},
      {"start left of the board", ok, 1, -1, 1, dirEast, "0 <= x && x < w && 0 <= y && y < h"},
      {"start right of the board", ok, 1, 5, 1, dirEast, "0 <= x && x < w && 0 <= y && y < h"},
      {"start above the board", ok, 1, 1, -1, dirEast, "0 <= x && x < w && 0 <= y && y < h"},
      {"start below the board", ok, 1, 1, 3, dirEast, "0 <= x && x < w && 0 <= y && y < h"},
      {"start on an inner wall", ok, 1, 2, 1, dirEast, "tile == tileClear || tile == tileExit"},
      {"start on a border wall", ok, 1, 0, 1, dirEast, "tile == tileClear || tile == tileExit"},
      {"start on a block", "5 3 1\nZZZZZ\nZ.B.Z\nZZxZZ\n", 1, 2, 1, dirEast,
       "tile == tileClear || tile == tileExit"},
      {"direction 4", ok, 1, 1, 1, 4, "0 <= dir && dir < 4"},
      {"direction -1", ok, 1, 1, 1, -1, "0 <= dir && dir < 4"},
      {"clear floor on the border", "5 3 1\nZZ.ZZ\nZ...Z\nZZxZZ\n", 1, 1, 1, dirEast,
       "tile == tileWall || tile == tileExit"},
      {"a block on the border", "5 3 1\nZZZZB\nZ...Z\nZZxZZ\n", 1, 1, 1, dirEast,
       "tile == tileWall || tile == tileExit"},
      {"a start marker on the border", "5 3 1\nZZZZZ\n>...x\nZZZZZ\n", 1, 0, 1, dirEast,
       "tile == tileWall || tile == tileExit"},
      {"no exit", "5 3 1\nZZZZZ\nZ...Z\nZZZZZ\n", 1, 1, 1, dirEast, "hasExits"},
      {"an exit in a corner only", "5 3 1\nZZZZZ\nZ...Z\nZZZZx\n", 1, 1, 1, dirEast, "hasExits"},
      {"exits in all four corners", "5 3 1\nxZZZx\nZ...Z\nxZZZx\n", 1, 1, 1, dirEast, "hasExits"},
      {"an exit on the west side", "5 3 1\nZZZZZ\nx...Z\nZZZZZ\n", 1, 1, 1, dirEast, nullptr},
      {"an exit on the east side", "5 3 1\nZZZZZ\nZ...x\nZZZZZ\n", 1, 1, 1, dirEast, nullptr},
      {"an exit on the north side", "5 3 1\nZZxZZ\nZ...Z\nZZZZZ\n", 1, 1, 1, dirEast, nullptr},
      {"a 1 x 1 exit is a corner", "1 1 1\nx\n", 1, 0, 0, dirEast, "hasExits"},
      // The view would stop the game the moment the robot saw an exit inside the border.
      {"an exit inside the border", "5 4 1\nZZxZZ\nZ.x.Z\nZ...Z\nZZZZZ\n", 1, 1, 2, dirEast,
       "tile != tileExit"},
      {"a start on an inner exit", "5 4 1\nZZxZZ\nZ.x.Z\nZ...Z\nZZZZZ\n", 1, 2, 1, dirEast,
       "tile != tileExit"},
      {"exits in a corner, on the border and inside", "5 4 1\nxZxZZ\nZ.x.Z\nZ...Z\nZZZZZ\n", 1, 1,
       2, dirEast, "tile != tileExit"},
      {"a single row: its middle is away from the corners", "3 1 1\nZxZ\n", 1, 1, 0, dirEast,
       nullptr},
      {"a single column: its middle is away from the corners", "1 3 1\nZ\nx\nZ\n", 1, 0, 1, dirEast,
       nullptr},
  };
  // The constructor does the checking, so building the game inside the try block is the whole test
  // of a row.
  for (const ResetCase& c : cases) {
    SCOPED_TRACE(c.name);
    TBoard b = Lab(c.lab);
    try {
      TGame g(&b, c.vis, c.x, c.y, c.dir);
      // Reached only when the constructor accepted its arguments, which is right just for rows
      // with a null condition.
      EXPECT_EQ(nullptr, c.condition) << "accepted";
    } catch (const TContractError& e) {
      EXPECT_STREQ(c.condition ? c.condition : "(accepted)", e.Condition());
    }
  }
  try {
    // The range of 0 is invalid as well, so expecting "board" also fixes the order: the null
    // pointer is reported before the range is judged.
    TGame g(nullptr, 0, 1, 1, dirEast);
    ADD_FAILURE() << "accepted";
  } catch (const TContractError& e) {
    EXPECT_STREQ("board", e.Condition());
  }
}

TEST(Rules, ResetStartsAFreshGame) {
  TBoard b = Lab("6 3 2\nZZZZZZ\nZB>..Z\nZZZxZZ\n");
  TGame g(&b, 2, b.XStart(), b.YStart(), b.DirStart());
  std::string err;
  // Takes the block from (1, 1) and ends at (3, 1) facing east, where range 2 reaches the border
  // wall at (5, 1). That gives Reset a burden, counters and a seen tile to forget.
  for (const TMove_ m : {moveUTurn, movePickUp, moveUTurn, moveForward})
    ASSERT_TRUE(g.Step(m, err));
  ASSERT_TRUE(g.Burden());
  // From (4, 1) facing west, the tile (5, 1) lies behind the robot, so any mark still on it would
  // have to come from the first game.
  g.Reset(4, 1, dirWest);
  EXPECT_EQ(4, g.X());
  EXPECT_EQ(1, g.Y());
  EXPECT_EQ(dirWest, g.Dir());
  // The burden is dropped from the game's state without going back to the board, which is why (1,
  // 1) is still clear at the end.
  EXPECT_FALSE(g.Burden());
  EXPECT_EQ(0, g.Stats().TotalMoves());
  // The seen map starts again: only the new view is marked.
  EXPECT_EQ(0, g.GetSeen(5, 1));
  EXPECT_EQ(2, g.GetSeen(3, 1));
  // The board keeps what the moves did to it.
  EXPECT_EQ(tileClear, b.Get(1, 1));
}

}  // namespace
