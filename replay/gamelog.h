// Game logs as the local game and the test server write them, read line by line.
//
// A game log is the labyrinth at the head (its start drawn as the marker), then
//   PlayerName NAME
//   Move NAME            one line per move asked for, the illegal move that ended a game too
//   Won MSG | Error MSG  the verdict
//   Stats NAME VALUE     the test server's counters and timings, after the verdict
// Every line ends with a line feed (a carriage return before it is dropped).  A log whose game
// was killed mid-way simply stops: this reader accepts any prefix of the layout, and drops an
// unfinished last line (one without its line feed that is not a whole line of its kind).
#ifndef TAVRIK_REPLAY_GAMELOG_H
#define TAVRIK_REPLAY_GAMELOG_H

#include <stdexcept>
#include <string>
#include <vector>

#include "game/tavrik.h"

namespace replay {

// A game log that is malformed or contradicts its labyrinth.  what() is the one line to show:
// "FILE:LINE: reason" (or "FILE: reason" when no line is to blame).
class TReplayError : public std::runtime_error {
 public:
  TReplayError(const std::string& fileName, int line, const std::string& reason);
  // A failure that already reads "FILE...: reason", such as the labyrinth reader's.
  TReplayError(const std::string& description, const std::string& fileName, int line);

  const std::string& FileName() const { return fileName; }
  int Line() const { return line; }  // 1-based; 0 when the failure concerns the whole file

 private:
  std::string fileName;  // the log as named by the caller
  int line;              // the line to blame, 0 for none
};

// The verdict line of a log.
enum class TLogVerdict { none, won, error };  // none: the log stops before its verdict

struct TLogMove {
  TMove_ move;
  int line;  // where the "Move" line stands
};

// One "Stats NAME VALUE" line.  VALUE is a decimal number, kept as written.
struct TLogStat {
  std::string name;
  std::string value;
  int line;
};

// A game log split into its parts.  Nothing here has been replayed: the moves are only names.
struct TParsedLog {
  std::string fileName;
  TBoard board;            // the labyrinth at the head, with its start
  bool hasPlayer = false;  // the "PlayerName" line is there
  std::string playerName;  // the bytes after "PlayerName "
  int playerLine = 0;
  std::vector<TLogMove> moves;
  TLogVerdict verdict = TLogVerdict::none;
  std::string message;  // the verdict's message
  int verdictLine = 0;
  std::vector<TLogStat> stats;  // in log order, each name once
  int lineCount = 0;            // lines kept, the labyrinth's included
  // The last line kept has no line feed: its write may have been cut, so the replay drops it too
  // when it does not agree with the game.
  bool lastLineUnfinished = false;
  bool droppedLastLine = false;  // an unfinished last line that was not a whole line was left out
};

// Splits the bytes of a game log.  "fileName" only names it in failures.  Throws TReplayError
// when the text is not a game log: a faulty labyrinth (reported as the labyrinth reader reports
// it), a line out of place, an unknown move, verdict message or malformed number, a Stats name
// given twice.
TParsedLog ParseGameLog(const std::string& text, const std::string& fileName);

// Reads and splits the named file; TReplayError also when it cannot be read.
TParsedLog ReadGameLog(const std::string& fileName);

}  // namespace replay

#endif  // TAVRIK_REPLAY_GAMELOG_H
