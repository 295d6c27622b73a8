/*
 * Sets up one local game on a file's labyrinth or the built-in one and lets TGame run the robot.
 */
#include "game/tavrik.h"

#include "platform/file.h"

void PlayLocalGame(const char* fileName, IBehavior& robot, const char* logName, FILE* out) {
  TBoard board;
  board = fileName ? TBoard(fileName) : BuiltInLabyrinth();
  if (board.XStart() < 0 || board.YStart() < 0) ChooseStartOf(board, fileName ? fileName : "");
  CheckPlayable(board, fileName ? fileName : "");
  TGame game(&board, board.Vis(), board.XStart(), board.YStart(), board.DirStart());
  // Opened after the checks, since mode "w" would empty an earlier log even for a refused board.
  const platform::TFile log(std::fopen(logName, "w"));
  game.RunGame(&robot, log.Get(), out);
}
