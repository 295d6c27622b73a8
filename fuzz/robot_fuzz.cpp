// A board that passes the game's checks never makes the built-in robot fail a contract or make an
// illegal move.  The input describes the board (so that nearly every input is a playable board):
//   byte 0: width 3..34, byte 1: height 3..34, byte 2: vis 1..12, byte 3: start direction,
//   byte 4: which border cell away from the corners is sure to be an exit,
//   then one byte per tile, row by row: inner tiles are clear, wall or block, border tiles are
//   walls or exits.  The robot starts on the first clear inner tile.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "game/tavrik.h"
#include "robot/tavrikmy.h"

namespace {

constexpr int MoveBound = 3000;

[[noreturn]] void Finding(const char* what, const std::string& detail) {
  std::fprintf(stderr, "finding: %s: %s\n", what, detail.c_str());
  std::abort();
}

struct TInput {
  const uint8_t* data;
  size_t size;
  size_t i = 0;
  int Next() { return i < size ? data[i++] : 0; }
};

TTile_ InnerTile(int b) {
  switch (b % 8) {
    case 4:
    case 5: return tileWall;
    case 6: return tileBlock;
    default: return tileClear;
  }
}

// Returns false when the input leaves no clear inner tile for the start.
bool MakeBoard(TInput& in, TBoard& b) {
  const int w = 3 + in.Next() % 32, h = 3 + in.Next() % 32, vis = 1 + in.Next() % 12;
  const int dir = in.Next() % 4;
  const int sureExit = in.Next();
  b = TBoard(w, h, vis);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int t = in.Next();
      b.Set(x, y, b.IsBorder(x, y) ? (t % 7 == 1 ? tileExit : tileWall) : InnerTile(t));
    }
  // One exit on the top or bottom row, away from the corners.
  const int ex = 1 + sureExit % (w - 2);
  b.Set(ex, (sureExit / 2) % 2 ? h - 1 : 0, tileExit);
  for (int y = 1; y < h - 1; ++y)
    for (int x = 1; x < w - 1; ++x)
      if (b.Get(x, y) == tileClear) {
        b.SetStart(x, y, dir);
        return true;
      }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TInput in{data, size};
  TBoard board;
  if (!MakeBoard(in, board)) return 0;
  TGame game(&board, board.Vis(), board.XStart(), board.YStart(), board.DirStart());
  const std::unique_ptr<IBehavior> robot = CreateMyBehavior();
  try {
    robot->NewGame(game.W(), game.H(), game.Vis());
    for (int n = 0; n < MoveBound; ++n) {
      const TMove_ move = robot->GetMove(game.Burden(), game.VisibleTiles());
      std::string err;
      if (!game.Step(move, err)) Finding("illegal move", err);
      if (board.Get(game.X(), game.Y()) == tileExit) break;
    }
  } catch (const TContractError& e) {
    Finding("contract failure", e.Condition());
  }
  return 0;
}
