// replay_make_log LOG W H VIS SEED [WALLS BLOCKS [MOVES]]: writes the game log of the random
// walker on a random labyrinth of W x H tiles with visibility VIS, played by the real runner.
// WALLS and BLOCKS are the percentages of inner walls and blocks (20 and 5 by default; a few make
// open floor).  The walker never steps onto an exit: it plays to the move limit, or with MOVES,
// makes that many moves and then one that the game refuses.  The long games of the browser test
// and the page measurement come from here.
#include <cstdio>
#include <cstdlib>

#include "tests/replay/walker.h"

int main(int argc, char** argv) {
  if (argc != 6 && argc != 8 && argc != 9) {
    std::fprintf(stderr, "usage: replay_make_log LOG W H VIS SEED [WALLS BLOCKS [MOVES]]\n");
    return 2;
  }
  const int w = std::atoi(argv[2]), h = std::atoi(argv[3]), vis = std::atoi(argv[4]);
  const int walls = argc >= 8 ? std::atoi(argv[6]) : 20,
            blocks = argc >= 8 ? std::atoi(argv[7]) : 5;
  const long moves = argc == 9 ? std::atol(argv[8]) : -1;
  if (w < 4 || h < 4 || w > MaxW || h > MaxH || vis < 1 || vis > MaxVis) {
    std::fprintf(stderr, "replay_make_log: W and H from 4 to 100, VIS from 1 to 100\n");
    return 2;
  }
  if (walls < 0 || blocks < 0 || walls + blocks > 100 || (argc == 9 && moves < 0)) {
    std::fprintf(
        stderr,
        "replay_make_log: WALLS and BLOCKS from 0 to 100 percent in all, MOVES 0 or more\n");
    return 2;
  }
  const unsigned long long seed = std::strtoull(argv[5], nullptr, 10);
  TBoard board =
      testing_replay::RandomLabyrinth(w, h, vis, seed, unsigned(walls), unsigned(blocks));
  testing_replay::TWalker walker(seed + 1, moves);
  FILE* log = std::fopen(argv[1], "w");
  FILE* trace = std::fopen("/dev/null", "w");
  if (!log || !trace) {
    std::perror(argv[1]);
    return 1;
  }
  TGame game(&board, board.Vis(), board.XStart(), board.YStart(), board.DirStart());
  game.RunGame(&walker, log, trace);
  std::fclose(trace);
  return std::fclose(log) == 0 ? 0 : 1;
}
