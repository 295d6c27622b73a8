// engine_trace LABYRINTH X Y DIR MOVE...: plays the moves with TGame::Step alone, as the engine's
// own account for the Python tests to hold the environment against.  One line per move:
// "ok|illegal x y dir burden totalCost" and, after an illegal move, its message on the next line;
// it stops after an illegal move or on an exit.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "game/tavrik.h"

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: engine_trace LABYRINTH X Y DIR MOVE...\n");
    return 2;
  }
  try {
    TBoard board(argv[1]);
    const int x = std::atoi(argv[2]), y = std::atoi(argv[3]), dir = std::atoi(argv[4]);
    TGame game(&board, board.Vis(), x, y, dir);
    for (int i = 5; i < argc; ++i) {
      std::string err;
      const bool ok = game.Step(TMove_(std::atoi(argv[i])), err);
      std::printf("%s %d %d %d %d %d\n", ok ? "ok" : "illegal", game.X(), game.Y(), game.Dir(),
                  int(game.Burden()), game.Stats().TotalCost());
      if (!ok) {
        std::printf("%s\n", err.c_str());
        break;
      }
      if (board.Get(game.X(), game.Y()) == tileExit) break;
    }
  } catch (const TContractError& e) {
    std::fprintf(stderr, "engine_trace: %s\n", DescribeContractError(e).c_str());
    return 3;
  }
  return 0;
}
