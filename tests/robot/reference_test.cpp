// The built-in robot against a plain reference robot of the same rules: on a fixed set of
// labyrinths both play their own copy of each game, and before every move their maps and every
// move must be the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include "robot/tavrikmy.h"
#include "tests/robot/boards.h"
#include "tests/robot/reference_robot.h"

namespace {

using boards::TRandom;

struct TGameCase {
  std::string what;
  TBoard board;
  int moveLimit;
};

// Hopeless games end in turning on the spot; a few thousand moves show that both robots got
// there the same way.
constexpr int HopelessLimit = 3000;
constexpr int SolvableLimit = 30000;

TBoard Lab(const std::vector<std::string>& rows, int vis) {
  std::string text = std::to_string(rows[0].size()) + " " + std::to_string(rows.size()) + " " +
                     std::to_string(vis) + "\n";
  for (const std::string& row : rows) text += row + "\n";
  TBoard b;
  b.LoadText(text, "test");
  return b;
}

// A walled room of any size from 3 x 3 with inner walls and blocks scattered at the given
// rates, an exit on a side (its inner neighbour kept clear), more exits on the sides at
// exitPercent, and a start on a clear cell.
TBoard Scatter(int w, int h, int vis, int wallPercent, int blockPercent, uint32_t seed,
               int exitPercent = 0) {
  TRandom rnd(seed);
  TBoard b = boards::Walled(w, h, vis);
  for (int y = 1; y < h - 1; ++y)
    for (int x = 1; x < w - 1; ++x) {
      const int r = rnd.Below(100);
      if (r < wallPercent)
        b.Set(x, y, tileWall);
      else if (r < wallPercent + blockPercent)
        b.Set(x, y, tileBlock);
    }
  const int side = rnd.Below(4);
  int ex, ey, ix, iy;
  if (side < 2) {
    ex = ix = 1 + rnd.Below(w - 2);
    ey = side == 0 ? 0 : h - 1;
    iy = side == 0 ? 1 : h - 2;
  } else {
    ey = iy = 1 + rnd.Below(h - 2);
    ex = side == 2 ? 0 : w - 1;
    ix = side == 2 ? 1 : w - 2;
  }
  b.Set(ex, ey, tileExit);
  b.Set(ix, iy, tileClear);
  if (exitPercent > 0) {
    for (int x = 1; x < w - 1; ++x) {
      if (rnd.Chance(exitPercent)) b.Set(x, 0, tileExit);
      if (rnd.Chance(exitPercent)) b.Set(x, h - 1, tileExit);
    }
    for (int y = 1; y < h - 1; ++y) {
      if (rnd.Chance(exitPercent)) b.Set(0, y, tileExit);
      if (rnd.Chance(exitPercent)) b.Set(w - 1, y, tileExit);
    }
  }
  // Drawn in this order: x, y, then the direction.
  const int x = 1 + int(rnd.Below(w - 2));
  const int y = 1 + int(rnd.Below(h - 2));
  b.SetStart(x, y, int(rnd.Below(4)));
  b.Set(b.XStart(), b.YStart(), tileClear);
  return b;
}

TBoard Hopeless(TBoard b) {
  boards::WallInExits(b);
  if (b.Get(b.XStart(), b.YStart()) == tileWall) b.Set(b.XStart(), b.YStart(), tileClear);
  return b;
}

void Add(std::vector<TGameCase>& set, const std::string& what, const TBoard& b) {
  set.push_back({what, b, boards::Solvable(b) ? SolvableLimit : HopelessLimit});
}

std::vector<TGameCase> GameSet() {
  std::vector<TGameCase> set;
  // Hand-made: blocks along a corridor, walls that look like blocks, an exit behind blocks,
  // blocks in corners and against walls, and a start facing a block with no free neighbour.
  Add(set, "corridor with blocks",
      Lab({"ZxZ", "Z.Z", "ZBZ", "Z.Z", "ZBZ", "ZBZ", "Z.Z", "Z^Z", "ZZZ"}, 1));
  Add(set, "wall row",
      Lab({"ZZZZZZZZZ", "Z...v...Z", "Z.#####.Z", "Z.#.B.#.Z", "Z.##B##.Z", "Z.......Z",
           "ZZZZxZZZZ"},
          3));
  Add(set, "exit behind blocks", Lab({"ZZZZZZZ", "Z^.BBBx", "Z..#B#Z", "Z..#..Z", "ZZZZZZZ"}, 2));
  Add(set, "boxed in", Lab({"ZZZZZZ", "ZB#B.Z", "Z#>B.Z", "ZB#B.Z", "ZZZZxZ"}, 2));
  Add(set, "blocks in corners",
      Lab({"ZZZZZZZ", "ZB...BZ", "Z.#B#.Z", "Z.B<B.Z", "Z.#B#.Z", "ZB...BZ", "ZZZZZxZ"}, 3));
  Add(set, "exit beside the start", Lab({"ZxZZZ", "Z>B.Z", "Z#B.Z", "ZZZZZ"}, 1));
  Add(set, "hopeless small",
      Lab({"ZZZZZZZZZ", "Z.B..#.#Z", "Z>..B..#x", "Z...#..#Z", "ZZZZZZZZZ"}, 2));

  // Small rooms, every size from 3 x 3, with blocks and some walls.
  for (int w = 3; w <= 9; w += 2)
    for (int h = 3; h <= 8; ++h) {
      const uint32_t seed = uint32_t(100 * w + h);
      Add(set, "room " + std::to_string(w) + "x" + std::to_string(h),
          Scatter(w, h, 1 + (w + h) % 6, 10, 25, seed));
    }
  // Corridors one and three cells wide, both ways round, blocks in them.
  for (int i = 0; i < 6; ++i) {
    const int len = 8 + 6 * i, vis = 1 + 2 * i;
    Add(set, "corridor e" + std::to_string(i), Scatter(len, 3, vis, 0, 30, 200 + i));
    Add(set, "corridor s" + std::to_string(i), Scatter(3, len, vis, 0, 30, 210 + i));
    Add(set, "wide corridor " + std::to_string(i), Scatter(len, 5, vis, 10, 30, 220 + i));
  }
  // Perfect mazes: every inner wall looks like a block until it is tried.
  for (int i = 0; i < 10; ++i) {
    const int w = 5 + (i * 7) % 36, h = 5 + (i * 11) % 36, vis = 1 + i % 12;
    Add(set, "maze " + std::to_string(i), boards::PerfectMaze(w, h, vis, 300 + i));
  }
  // Crowded floors: blocks next to walls, in corners and against each other.
  for (int i = 0; i < 12; ++i) {
    const int w = 4 + (i * 5) % 20, h = 4 + (i * 3) % 17, vis = 1 + (i * 5) % 12;
    Add(set, "crowded " + std::to_string(i), Scatter(w, h, vis, 8, 45 + i % 3 * 10, 400 + i));
  }
  // Open floors of every size up to 40 x 40, visibility 1 to 12.
  for (int i = 0; i < 12; ++i) {
    const int w = 6 + (i * 17) % 35, h = 6 + (i * 13) % 35, vis = 1 + (i * 7) % 12;
    Add(set, "floor " + std::to_string(i), Scatter(w, h, vis, 12, 15, 500 + i));
  }
  // Small crowded rooms, many with several exits: ties between exits, exits coming into view
  // while a plan runs, and rows of blocks whose cost to pass depends on the blocks around.
  std::vector<uint32_t> seeds;
  for (uint32_t seed = 1; seed <= 80; ++seed) seeds.push_back(seed);
  for (uint32_t seed : {136u, 151u, 236u, 366u, 558u, 974u}) seeds.push_back(seed);
  for (uint32_t seed : seeds) {
    const int w = 4 + int(seed % 13), h = 4 + int(seed / 13 % 11), vis = 1 + int(seed % 5);
    Add(set, "exits " + std::to_string(seed),
        Scatter(w, h, vis, 10 + int(seed % 4) * 10, 20 + int(seed % 5) * 10, seed,
                int(seed % 7) * 3));
  }
  // Boards whose sides differ, started facing each of the four directions.
  for (int i = 0; i < 3; ++i) {
    const TBoard base = Scatter(8 + 9 * i, 4 + 3 * i, 2 + 4 * i, 10, 20, 600 + i);
    for (int d = 0; d < 4; ++d) {
      TBoard b = base;
      b.SetStart(b.XStart(), b.YStart(), d);
      Add(set, "long " + std::to_string(i) + " dir " + std::to_string(d), b);
      TBoard t = Scatter(4 + 3 * i, 8 + 9 * i, 2 + 4 * i, 10, 20, 610 + i);
      t.SetStart(t.XStart(), t.YStart(), d);
      Add(set, "tall " + std::to_string(i) + " dir " + std::to_string(d), t);
    }
  }
  // Hopeless: every exit walled in.
  for (int i = 0; i < 5; ++i) {
    const int w = 5 + 4 * i, h = 4 + 3 * i, vis = 1 + 2 * i;
    Add(set, "hopeless floor " + std::to_string(i), Hopeless(Scatter(w, h, vis, 15, 20, 700 + i)));
    Add(set, "hopeless maze " + std::to_string(i),
        Hopeless(boards::PerfectMaze(w + 2, h + 2, vis, 710 + i)));
  }
  // Boards up to 40 x 40 with more of everything; the hopeless ones test every solid-looking
  // cell they can reach.
  for (int i = 0; i < 6; ++i) {
    const int w = 25 + (i * 5) % 16, h = 40 - (i * 3) % 16, vis = 3 + (i * 5) % 10;
    Add(set, "big maze " + std::to_string(i), boards::PerfectMaze(w, h, vis, 900 + i));
    Add(set, "big floor " + std::to_string(i), Scatter(w, h, vis, 15, 25, 910 + i, i % 3));
  }
  Add(set, "hopeless 24 x 24", Hopeless(Scatter(24, 24, 6, 12, 20, 920)));
  Add(set, "hopeless maze 33 x 27", Hopeless(boards::PerfectMaze(33, 27, 3, 921)));
  // Large boards.
  Add(set, "maze 100 x 100", boards::PerfectMaze(100, 100, 4, 1));
  Add(set, "floor 100 x 100", Scatter(100, 100, 12, 5, 12, 16));
  return set;
}

// Features of the games that the comparison must have gone through, seen in the real game.
struct TCoverage {
  bool blockLeft = false, blockRight = false, blockBehind = false, blockForward = false;
  bool wallTested = false, stuck = false;
};

bool EndsWith(const std::vector<TMove_>& moves, std::initializer_list<TMove_> tail) {
  if (moves.size() < tail.size()) return false;
  return std::equal(tail.begin(), tail.end(), moves.end() - long(tail.size()));
}

// Notes which way of carrying a block aside the moves so far end with, if any.
void Note(TCoverage& cov, const std::vector<TMove_>& moves) {
  if (moves.size() >= 5 && moves[moves.size() - 5] == movePickUp) {
    cov.blockLeft |= EndsWith(moves, {moveTurnLeft, moveDrop, moveTurnRight, moveForward});
    cov.blockRight |= EndsWith(moves, {moveTurnRight, moveDrop, moveTurnLeft, moveForward});
    cov.blockBehind |= EndsWith(moves, {moveUTurn, moveDrop, moveUTurn, moveForward});
    cov.blockForward |= EndsWith(moves, {moveForward, moveUTurn, moveDrop, moveUTurn});
  }
}

// Where the two maps or poses differ after a move, or "" when they agree.
std::string MapDifference(const TKnowledge& real, const reference::TRefRobot& ref) {
  if (real.Xp() != ref.Xp() || real.Yp() != ref.Yp() || real.Dir() != ref.Dir())
    return "robot at (" + std::to_string(real.Xp()) + ", " + std::to_string(real.Yp()) +
           ") facing " + std::to_string(real.Dir()) + ", reference at (" +
           std::to_string(ref.Xp()) + ", " + std::to_string(ref.Yp()) + ") facing " +
           std::to_string(ref.Dir());
  const std::vector<int>& cells = ref.Map();
  if (real.Ww() != ref.MapWidth() || size_t(real.Ww() * real.Hh()) != cells.size())
    return "maps of different sizes";
  for (size_t i = 0; i < cells.size(); ++i)
    if (real.Cells()[i] != cells[i])
      return "cell (" + std::to_string(i % size_t(real.Ww())) + ", " +
             std::to_string(i / size_t(real.Ww())) + "): robot '" + char(real.Cells()[i]) +
             "', reference '" + char(cells[i]) + "'";
  return "";
}

// Plays both robots on their own copies of the game and reports the first move before which
// their maps or after which their moves differ.  Returns the real game's moves.
std::vector<TMove_> Compare(const TGameCase& c, TMyBehavior& real, reference::TRefRobot& ref,
                            TCoverage& cov) {
  TBoard boardA = c.board, boardB = c.board;
  TGame a(&boardA, c.board.Vis(), c.board.XStart(), c.board.YStart(), c.board.DirStart());
  TGame b(&boardB, c.board.Vis(), c.board.XStart(), c.board.YStart(), c.board.DirStart());
  real.NewGame(a.W(), a.H(), a.Vis());
  ref.NewGame(b.W(), b.H(), b.Vis());
  std::vector<TMove_> moves;
  std::string errA, errB;
  bool okA = true, okB = true, wonA = false, wonB = false;
  while (int(moves.size()) < c.moveLimit) {
    TMove_ ma, mb;
    try {
      ma = real.GetMove(a.Burden(), a.VisibleTiles());
    } catch (const TContractError& e) {
      ADD_FAILURE() << c.what << ", move " << moves.size() + 1 << ": the robot failed " << e.what();
      return moves;
    }
    try {
      mb = ref.GetMove(b.Burden(), b.VisibleTiles());
    } catch (const TContractError& e) {
      ADD_FAILURE() << c.what << ", move " << moves.size() + 1 << ": the reference failed "
                    << e.what();
      return moves;
    }
    const std::string apart = MapDifference(real.Map(), ref);
    if (!apart.empty()) {
      ADD_FAILURE() << c.what << ", move " << moves.size() + 1 << ": the maps differ, " << apart;
      return moves;
    }
    if (ma != mb) {
      ADD_FAILURE() << c.what << ", move " << moves.size() + 1 << ": robot " << MoveName(ma)
                    << ", reference " << MoveName(mb);
      return moves;
    }
    okA = a.Step(ma, errA);
    okB = b.Step(mb, errB);
    moves.push_back(ma);
    Note(cov, moves);
    wonA = okA && boardA.Get(a.X(), a.Y()) == tileExit;
    wonB = okB && boardB.Get(b.X(), b.Y()) == tileExit;
    if (!okA || !okB || wonA || wonB) break;
  }
  EXPECT_EQ(okA, okB) << c.what;
  EXPECT_EQ(errA, "") << c.what;  // the robot never makes an illegal move
  EXPECT_EQ(wonA, wonB) << c.what;
  EXPECT_EQ(a.Stats().TotalCost(), b.Stats().TotalCost()) << c.what;
  cov.wallTested |= a.Stats().nPickupAttempts > 0;
  return moves;
}

// The reference's in-place merge gives the game's list, also when ranges touch or nest.
TEST(ReferenceTest, FixedArrayMergeMatchesTheGame) {
  TRandom rnd(7);
  for (int round = 0; round < 300; ++round) {
    const int h = 3;
    std::vector<TAngleRange> list = InitialCoverage(h);
    std::vector<TAngleRange> arr(40);
    arr[0] = list[0];
    arr[1] = list[1];
    int n = 2;
    for (int k = 0; k < 12; ++k) {
      // Slopes in eighths between -3 and 3 so that bounds often coincide.
      const int a = rnd.Below(49) - 24, len = 1 + rnd.Below(12);
      const TAngle from(8, a), to(8, std::min(a + len, 24));
      if (!(from < to)) continue;
      bool fullList = false, fullArr = false;
      AddCoveredRange(list, from, to, fullList);
      reference::MergeRange(arr.data(), n, from, to, fullArr);
      ASSERT_EQ(fullList, fullArr) << "round " << round << ", merge " << k;
      ASSERT_EQ(size_t(n), list.size()) << "round " << round << ", merge " << k;
      for (int i = 0; i < n; ++i) {
        EXPECT_TRUE(arr[size_t(i)].from == list[size_t(i)].from) << "round " << round;
        EXPECT_TRUE(arr[size_t(i)].to == list[size_t(i)].to) << "round " << round;
      }
    }
  }
}

TEST(ReferenceTest, SameMovesAsAPlainRobotOfTheSameRules) {
  // One robot of each kind plays all the games in turn, as a server's robot would.
  TMyBehavior real;
  reference::TRefRobot ref;
  TCoverage cov;
  for (const TGameCase& c : GameSet()) {
    const std::vector<TMove_> moves = Compare(c, real, ref, cov);
    if (c.moveLimit == HopelessLimit && int(moves.size()) == HopelessLimit)
      cov.stuck |=
          EndsWith(moves, {moveTurnLeft, moveTurnLeft, moveTurnLeft, moveTurnLeft, moveTurnLeft});
  }
  // The set must keep reaching every way of carrying a block aside, the tests of walls and the
  // turning of a robot with nothing left to try.
  EXPECT_TRUE(cov.blockLeft);
  EXPECT_TRUE(cov.blockRight);
  EXPECT_TRUE(cov.blockBehind);
  EXPECT_TRUE(cov.blockForward);
  EXPECT_TRUE(cov.wallTested);
  EXPECT_TRUE(cov.stuck);
}

}  // namespace
