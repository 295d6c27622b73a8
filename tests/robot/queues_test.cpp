// Expanding the next path cell into moves: the turn, the step, and the fixed sequences that carry
// a block aside; the check on arrival.
#include "robot/queues.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "tests/robot/drawing.h"

namespace {

constexpr TMove_ F = moveForward, L = moveTurnLeft, R = moveTurnRight, U = moveUTurn,
                 P = movePickUp, D = moveDrop;

struct TCase {
  const char* what;
  std::vector<std::string> rows;          // the robot faces north in every drawing
  std::vector<std::pair<int, int>> path;  // drawing coordinates
  int destDir;
  std::vector<TMove_> moves;
  int destDirAfter;
};

TEST(QueuesTest, NextCellBecomesMoves) {
  const std::vector<TCase> cases = {
      {"ahead", {"...", ".^.", "..."}, {{1, 0}}, -1, {F}, -1},
      {"left", {"...", ".^.", "..."}, {{0, 1}}, -1, {L, F}, -1},
      {"right", {"...", ".^.", "..."}, {{2, 1}}, -1, {R, F}, -1},
      {"behind", {"...", ".^.", "..."}, {{1, 2}}, -1, {U, F}, -1},
      {"onto an exit", {".x.", ".^.", "..."}, {{1, 0}}, -1, {F}, -1},
      {"turn in place", {"...", ".^.", "..."}, {{1, 1}}, 3, {U}, -1},
      {"last cell, then face east", {"...", ".^.", "..."}, {{1, 0}}, 0, {F, R}, -1},
      {"last cell entered facing the wanted way", {"...", ".^.", "..."}, {{1, 0}}, 1, {F}, 1},
      {"not the last cell: no final turn", {".", ".", "^"}, {{0, 1}, {0, 0}}, 2, {F}, 2},
      // A block ahead: put it left, else right, else behind, else back where the robot was.
      {"block, left and right free", {".B.", ".^.", "..."}, {{1, 0}}, -1, {P, L, D, R, F}, -1},
      {"block, right free", {"WBW", "W^.", "WWW"}, {{1, 0}}, -1, {P, R, D, L, F}, -1},
      {"block, behind free", {"WBW", "W^W", "W.W"}, {{1, 0}}, -1, {P, U, D, U, F}, -1},
      {"block, no room", {"WBW", "B^B", "W?W"}, {{1, 0}}, -1, {P, F, U, D, U}, -1},
      {"block on an exit", {"WCW", ".^W", "WWW"}, {{1, 0}}, -1, {P, L, D, R, F}, -1},
      // Left and right are taken relative to the step: stepping west, "left" is south.
      {"block to the west, south free",
       {"W.W", "B^W", "W.W"},
       {{0, 1}},
       -1,
       {L, P, L, D, R, F},
       -1},
  };
  for (const TCase& c : cases) {
    TDrawnMap m(c.rows);
    TMoveQueues q;
    for (const auto& xy : c.path) q.PathQueue().push_back(m.Cell(xy.first, xy.second));
    q.SetDestDir(c.destDir);
    q.FillMoveQueue(m.map);
    EXPECT_EQ(std::vector<TMove_>(q.Moves().begin(), q.Moves().end()), c.moves) << c.what;
    EXPECT_EQ(q.MqDest(), m.Cell(c.path[0].first, c.path[0].second)) << c.what;
    EXPECT_EQ(int(q.PathQueue().size()), int(c.path.size()) - 1) << c.what;
    EXPECT_EQ(q.DestDir(), c.destDirAfter) << c.what;
  }
}

TEST(QueuesTest, BrokenPathsFailTheirChecks) {
  {
    TDrawnMap m({"...", ".^.", "..."});
    TMoveQueues q;
    q.PathQueue().push_back(m.Cell(0, 0));  // a diagonal cell
    EXPECT_EQ(CONTRACT_TEXT(q.FillMoveQueue(m.map)), "abs(xd - xp) + abs(yd - yp) == 1");
  }
  {
    TDrawnMap m({".#.", ".^.", "..."});
    TMoveQueues q;
    q.PathQueue().push_back(m.Cell(1, 0));  // into a solid-looking cell
    EXPECT_EQ(CONTRACT_TEXT(q.FillMoveQueue(m.map)), "false");
  }
  {
    TDrawnMap m({"^"});
    TMoveQueues q;
    EXPECT_EQ(CONTRACT_TEXT(q.FillMoveQueue(m.map)), "! pathQueue.empty()");
    EXPECT_EQ(CONTRACT_TEXT(q.PopMove()), "! moveQueue.empty()");
  }
}

// Once the moves for a cell are used up, the robot must stand on that cell without a block.
TEST(QueuesTest, ArrivalIsChecked) {
  struct TCase {
    const char* what;
    bool moved, carries;
    const char* condition;
  };
  const std::vector<TCase> cases = {
      {"arrived", true, false, ""},
      {"still before the cell", false, false, "yp * ww + xp == mqDest"},
      {"arrived with a block", true, true, "! carries"},
  };
  for (const TCase& c : cases) {
    TDrawnMap m({".", "^"});
    TMoveQueues q;
    q.PathQueue().push_back(m.Cell(0, 0));
    q.FillMoveQueue(m.map);
    m.map.Update(false, {});
    m.map.RecordMove(q.PopMove());
    if (c.moved) m.map.Update(c.carries, {});
    EXPECT_EQ(CONTRACT_TEXT(q.ConfirmArrival(m.map)), c.condition) << c.what;
    if (*c.condition == 0) {
      EXPECT_EQ(q.MqDest(), -1) << c.what;
      EXPECT_EQ(CONTRACT_TEXT(q.ConfirmArrival(m.map)), "") << "nothing pending: " << c.what;
    }
  }
}

}  // namespace
