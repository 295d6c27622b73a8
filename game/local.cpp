#include "game/tavrik.h"

void PlayLocalGame(const char* fileName, IBehavior& robot, const char* logName, FILE* out) {
  TBoard board;
  board = fileName ? TBoard(fileName) : BuiltInLabyrinth();
  if (board.xStart < 0 || board.yStart < 0) ChooseRandomStart(board);
  TGame game(&board, board.vis, board.xStart, board.yStart, board.dirStart);
  FILE* const log = std::fopen(logName, "w");
  try {
    game.RunGame(&robot, log, out);
  } catch (...) {
    if (log) std::fclose(log);
    throw;
  }
  if (log) std::fclose(log);
}
