/*
 * Plays one game of a program on a labyrinth of the season and judges whether a qualifying game
 * passed. PlayProgram turns the stored labyrinth and start into a board, a robot and a partly
 * filled result, which arena::PlayGame completes; a caller can hand that result to Qualifies. No
 * state is kept here between calls.
 */
#include "league/play.h"

#include <stdexcept>

#include "arena/labyrinths.h"
#include "arena/players.h"
#include "league/box.h"
#include "platform/output_capture.h"
#include "replay/notes.h"

namespace league {

bool ReadGameLog(const std::string& path, std::string& text) {
  long long size = 0;
  // The size test refuses a file over the limit instead of passing its head off as the whole log.
  return replay::ReadHead(path, MaxGameLogBytes, text, size) && size_t(size) <= MaxGameLogBytes;
}

arena::TGameResult PlayProgram(const std::string& program, const TSeasonLabyrinth& lab,
                               const TSeasonStart& start, const arena::TRunSettings& limits,
                               const std::shared_ptr<const arena::TRobotBox>& box, FILE* log,
                               int output) {
  arena::TRobotEntry robot;
  robot.name = "entrant";
  robot.command = program;
  robot.words = ProgramWords(program);
  robot.box = box;
  TBoard board;
  board.LoadText(lab.board, lab.name);
  arena::TGameResult r;
  r.labyrinth = lab.name;
  r.digest = lab.digest;
  r.kind = lab.kind;
  r.w = lab.w;
  r.h = lab.h;
  r.vis = lab.vis;
  r.startIndex = start.start.index;
  r.x = start.start.x;
  r.y = start.start.y;
  r.dir = start.start.dir;
  r.fullCost = start.fullCost;
  platform::TOutputCapture capture;
  std::string why;
  if (output >= 0 && !capture.Start({output}, platform::DefaultOutputCap, why))
    throw std::runtime_error("cannot capture the robot's output: " + why);
  // Without an output the capture is not started and the game gets -1; otherwise index 0 is the
  // one descriptor given to Start.
  arena::PlayGame(robot, board, start.start, limits, log, output >= 0 ? capture.WriteEnd(0) : -1,
                  r);
  // The capture ends before the return because Qualify reads the output file straight afterwards.
  capture.Finish();
  return r;
}

bool Qualifies(const arena::TGameResult& r, std::string& reason) {
  // The three passing endings leave "reason" untouched.
  switch (r.cause) {
    case TEnding::won:
    case TEnding::illegalMove:
    case TEnding::moveLimit: return true;
    case TEnding::moveTime:
      reason = "its qualifying game ended on the time limit of a move: " + r.message;
      return false;
    case TEnding::cpuTime:
      reason = "its qualifying game ended on the processor-time limit: " + r.message;
      return false;
    default: reason = "it did not play its qualifying game: " + r.message; return false;
  }
}

}  // namespace league
