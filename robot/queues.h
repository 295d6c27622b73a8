// Executing a plan of the built-in robot one cell at a time.
//
// A plan is a list of cells to enter and a facing to end with, made by the search.  When
// the robot has no moves left, the next cell becomes the moves that bring the robot there from
// where it stands, read off the knowledge map of that moment: a turn, then a step, or, when a
// block stands in the cell, a fixed sequence that carries the block aside.  The robot then returns
// one queued move per turn of the game.
#ifndef TAVRIK_ROBOT_QUEUES_H
#define TAVRIK_ROBOT_QUEUES_H

#include <deque>
#include <initializer_list>

#include "game/tavrik.h"
#include "robot/knowledge.h"

class TMoveQueues {
 public:
  // Both queues empty, no cell pending, no facing wanted.
  void Clear();

  // The cells of the plan still to enter (y * ww + x), front first; the search writes a new plan
  // here, consecutive cells 4-neighbours, the first the robot's own cell or a neighbour of it.
  std::deque<int>& PathQueue() { return pathQueue; }
  const std::deque<int>& PathQueue() const { return pathQueue; }
  // The facing wanted at the end of the path; -1 when none is pending.
  int DestDir() const { return destDir; }
  void SetDestDir(int d) { destDir = d; }
  // The moves still to return, front first.
  const std::deque<TMove_>& Moves() const { return moveQueue; }
  // The cell that the queued moves lead to; -1 when none is pending.
  int MqDest() const { return mqDest; }

  // Expands the next cell of the path into moves for the robot of "map", as it stands now: the
  // turn towards the cell and the step into it, or the sequence that carries a block in it aside;
  // after the path's last cell also the turn to its facing.  Afterwards moves are queued and
  // MqDest() is the cell.  REQUIRES: no move queued; a path cell that is the robot's own cell or
  // a 4-neighbour of it, and TileClear, TileExit, TileBlock or TileBlockExit.
  void FillMoveQueue(const TKnowledge& map);
  // Called once the queued moves are used up: checks that the robot of "map" stands on the cell
  // that they led to, without a block, and forgets that cell.  Nothing to check when none is
  // pending.
  void ConfirmArrival(const TKnowledge& map);
  // Removes and returns the next move.  REQUIRES: a move is queued.
  TMove_ PopMove();
  // Appends the moves that put a carried block down on the first free one of the left, right and
  // behind neighbours of (x, y) relative to facing b (or on (x, y) itself when none is free,
  // stepping ahead first) and leave the robot in the cell ahead of (x, y), facing b, unburdened.
  void PushPutAside(const TKnowledge& map, int x, int y, int b);

 private:
  void PushMoves(std::initializer_list<TMove_> moves);
  // Appends the one turn from facing a to facing b (nothing when they are equal).
  void PushTurn(int a, int b);

  std::deque<TMove_> moveQueue;  // moves still to return, front first
  int mqDest = -1;               // the cell that moveQueue leads to; -1 when none is pending
  std::deque<int> pathQueue;     // cells still to enter, front first
  int destDir = -1;              // facing wanted at the end of the path; -1 when none
};

#endif  // TAVRIK_ROBOT_QUEUES_H
