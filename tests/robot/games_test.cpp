// Whole games of the built-in robot against the real game.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "robot/tavrikmy.h"
#include "tests/robot/boards.h"

namespace {

using boards::TResult;

// A labyrinth from its file text.
TBoard Lab(const std::string& text) {
  TBoard b;
  b.LoadText(text, "test");
  return b;
}

// A labyrinth from its rows, with visibility vis.
TBoard Lab(const std::vector<std::string>& rows, int vis) {
  std::string text = std::to_string(rows[0].size()) + " " + std::to_string(rows.size()) + " " +
                     std::to_string(vis) + "\n";
  for (const std::string& row : rows) text += row + "\n";
  return Lab(text);
}

struct TGameCase {
  std::string what;
  TBoard board;
};

std::vector<TGameCase> SolvableSet() {
  std::vector<TGameCase> set;
  // Corridors three tiles wide (one inside), with blocks to carry along.
  set.push_back({"3 x 12 corridor", Lab({"ZxZ", "Z.Z", "Z.Z", "ZBZ", "Z.Z", "ZBZ", "Z.Z", "Z.Z",
                                         "ZBZ", "ZBZ", "Z^Z", "ZZZ"},
                                        1)});
  set.push_back({"40 x 3 corridor", Lab({std::string(40, 'Z'),
                                         "x" + std::string(10, '.') + "B" + std::string(19, '.') +
                                             "BB" + std::string(5, '.') + "<Z",
                                         std::string(40, 'Z')},
                                        4)});
  // Inner walls that look like blocks stand between the robot and the exit's side.
  set.push_back({"wall row", Lab({"ZZZZZZZZZ", "Z...v...Z", "Z.#####.Z", "Z.#.B.#.Z", "Z.##B##.Z",
                                  "Z.......Z", "ZZZZxZZZZ"},
                                 3)});
  set.push_back(
      {"exit behind blocks", Lab({"ZZZZZZZ", "Z^.BBBx", "Z..#B#Z", "Z..#..Z", "ZZZZZZZ"}, 2)});
  for (int i = 0; i < 12; ++i) {
    const int w = 5 + (i * 13) % 40, h = 5 + (i * 7) % 30, vis = 1 + (i * 5) % 20;
    set.push_back({"maze " + std::to_string(i), boards::PerfectMaze(w, h, vis, 300 + i)});
    for (uint32_t seed = 400 + i;; seed += 100) {
      TBoard b = boards::OpenFloor(w, h, vis, 8, 25, seed);
      if (!boards::Solvable(b)) continue;
      set.push_back({"floor " + std::to_string(i), b});
      break;
    }
  }
  set.push_back({"maze 100 x 100", boards::PerfectMaze(100, 100, 4, 1)});
  set.push_back({"floor 100 x 100", boards::OpenFloor(100, 100, 20, 3, 10, 2)});
  return set;
}

TEST(GamesTest, SolvableLabyrinthsAreWon) {
  TMyBehavior robot;  // one robot plays them all, one game after another
  for (const TGameCase& c : SolvableSet()) {
    ASSERT_TRUE(boards::Solvable(c.board)) << c.what;
    TResult r;
    EXPECT_NO_THROW(r = boards::Play(robot, c.board)) << c.what;
    EXPECT_TRUE(r.won) << c.what << ": " << r.error << " after " << r.moves << " moves";
    EXPECT_EQ(r.error, "") << c.what;
  }
}

// Started facing along the long side of a board whose sides differ, the robot's frame is the
// board turned by a quarter; its map holds the board all the same.
TEST(GamesTest, LongBoardsTurnedAQuarter) {
  std::vector<std::string> eastward(6, "Z" + std::string(18, '.') + "Z");
  eastward[0] = eastward[5] = std::string(20, 'Z');
  eastward[2] = "Z>.......B.........x";
  eastward[3][9] = '#';
  std::vector<std::string> westward(20, "Z....Z");
  westward[0] = "ZZZZZZ";
  westward[19] = "ZZxZZZ";
  westward[4] = "Z.#..Z";
  westward[8] = "Z...BZ";
  westward[14] = "Z..<.Z";
  const std::vector<TBoard> labs = {Lab(eastward, 10), Lab(westward, 10)};
  for (const TBoard& b : labs) {
    TMyBehavior robot;
    TResult r;
    EXPECT_NO_THROW(r = boards::Play(robot, b)) << b.W() << " x " << b.H();
    EXPECT_TRUE(r.won) << b.W() << " x " << b.H();
  }
}

// Walled-in exits: the robot explores, tests every solid-looking cell it can reach, and then
// turns on the spot without planning again until the runner's move limit ends the game.
TEST(GamesTest, HopelessLabyrinthEndsAtTheMoveLimit) {
  TBoard board = Lab("9 5 2\nZZZZZZZZZ\nZ.B..#.#Z\nZ>..B..#x\nZ...#..#Z\nZZZZZZZZZ\n");
  TMyBehavior robot;
  TGame game(&board, board.Vis(), board.XStart(), board.YStart(), board.DirStart());
  FILE* const log = std::tmpfile();
  FILE* const out = std::fopen("/dev/null", "w");
  ASSERT_TRUE(log && out);
  game.RunGame(&robot, log, out);
  std::fclose(out);
  std::rewind(log);
  std::vector<std::string> lines;
  char buf[256];
  while (std::fgets(buf, sizeof buf, log)) lines.emplace_back(buf);
  std::fclose(log);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines.back(), "Error Naredil si prevec korakov.\n");
  EXPECT_EQ(lines[lines.size() - 2], "Move TurnLeft\n");
  int moves = 0;
  for (const std::string& l : lines) moves += l.compare(0, 5, "Move ") == 0;
  EXPECT_EQ(moves, LocalMoveLimit);
  // It did try: every '#' it could reach was tested.
  EXPECT_GE(game.Stats().nPickupAttempts, 4);
  EXPECT_GE(game.Stats().nPickups, 1);
  const int plans = robot.PlanCount();
  TMyBehavior again;
  boards::Play(again, Lab("9 5 2\nZZZZZZZZZ\nZ.B..#.#Z\nZ>..B..#x\nZ...#..#Z\nZZZZZZZZZ\n"),
               LocalMoveLimit / 2);
  EXPECT_EQ(again.PlanCount(), plans) << "planned again while nothing changed";
}

// The robot's total cost and move count on fixed labyrinths.  These figures change only when
// the robot's behaviour changes; a change of them must be made on purpose and said so.
TEST(GamesTest, Signature) {
  struct TCase {
    const char* what;
    TBoard board;
    int moves, cost;
  };
  TBoard builtIn = BuiltInLabyrinth();
  builtIn.SetStart(4, 6, dirWest);
  const std::vector<TCase> cases = {
      {"built-in", builtIn, 12, 12},
      {"maze 33 x 19", boards::PerfectMaze(33, 19, 5, 104), 503, 503},
      {"floor 33 x 19", boards::OpenFloor(33, 19, 5, 8, 10, 204), 143, 143},
      {"floor 42 x 6", boards::OpenFloor(42, 6, 12, 8, 10, 211), 213, 245},
      {"floor 6 x 18", boards::OpenFloor(6, 18, 12, 8, 10, 223), 101, 109},
      {"floor 15 x 5", boards::OpenFloor(15, 5, 7, 8, 10, 230), 39, 41},
      {"maze 100 x 100", boards::PerfectMaze(100, 100, 5, 7), 3892, 3892},
  };
  for (const TCase& c : cases) {
    TMyBehavior robot;
    const TResult r = boards::Play(robot, c.board);
    EXPECT_TRUE(r.won) << c.what;
    EXPECT_EQ(r.moves, c.moves) << c.what;
    EXPECT_EQ(r.cost, c.cost) << c.what;
  }
}

}  // namespace
