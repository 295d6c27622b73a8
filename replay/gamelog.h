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
//
// A log comes from outside (a robot's game, a file of any kind given by mistake, /dev/zero), so
// it is read one line at a time within the bounds that a game gives: no line longer than
// MaxLogLine, a labyrinth within its first MaxHeadLines lines, at most the move limit's Move
// lines and MaxStatsLines Stats lines.  Reading stops at the first line that cannot be a game
// log's, and says where, what is wrong and what was expected.
#ifndef TAVRIK_REPLAY_GAMELOG_H
#define TAVRIK_REPLAY_GAMELOG_H

#include <memory>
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

// The most bytes of one line before its line feed: a player's name may be as long as a login
// line that the server takes (64 KiB); a labyrinth row, a move or a verdict is far shorter.
constexpr size_t MaxLogLine = 65536 + 64;
// The labyrinth ends within this many lines: the header, at most MaxH rows, and blank lines
// around the header.
constexpr int MaxHeadLines = MaxH + 16;
// The most "Stats" lines after a verdict; the server writes about twenty.
constexpr int MaxStatsLines = 256;

// What a log may hold beyond the fixed bounds above.
struct TLogBounds {
  int maxMoves = LocalMoveLimit;  // the most "Move" lines: the move limit of the game
};

// Splits the bytes of a game log.  "fileName" only names it in failures.  Throws TReplayError,
// whose text reads "FILE:LINE: not a game log: ..." (the labyrinth reader's words for a fault in
// the labyrinth), when the text is not a game log: a faulty labyrinth, one that does not end
// within MaxHeadLines lines, a line longer than MaxLogLine, a line out of place, an unknown
// move, a malformed number, a Stats name given twice, more Move lines than bounds.maxMoves or
// more Stats lines than MaxStatsLines.
TParsedLog ParseGameLog(const std::string& text, const std::string& fileName,
                        const TLogBounds& bounds = TLogBounds());

// A failure of the labyrinth reader on a log's labyrinth as this reader says it: at the same
// place, "not a game log: " and the labyrinth reader's own words.
std::string NotAGameLog(const TContractError& e);

// The same for a log that is still being written, a line at a time as it comes.
class TGameLogReader {
 public:
  TGameLogReader(const std::string& fileName, const TLogBounds& bounds = TLogBounds());
  ~TGameLogReader();
  TGameLogReader(const TGameLogReader&) = delete;
  TGameLogReader& operator=(const TGameLogReader&) = delete;

  // The next whole line, its line feed included, of at most MaxLogLine bytes before it.  Throws
  // TReplayError as ParseGameLog.
  void Take(const std::string& line);
  // The labyrinth at the head has been read (once the "PlayerName" line after it is taken):
  // Log() holds it, and the lines after it so far.
  bool HasLabyrinth() const;
  const TParsedLog& Log() const;

 private:
  std::unique_ptr<class TLogBuilder> builder;
};

// Reads and splits the named file one line at a time, never more than the bounds let a game log
// hold; TReplayError as ParseGameLog, and also when the file cannot be read.
TParsedLog ReadGameLog(const std::string& fileName, const TLogBounds& bounds = TLogBounds());
// The same from the open descriptor "fd" (not owned), read from where it stands; "fileName" only
// names it in failures.  For a caller that opens the file by its own rules.
TParsedLog ReadGameLog(int fd, const std::string& fileName,
                       const TLogBounds& bounds = TLogBounds());

}  // namespace replay

#endif  // TAVRIK_REPLAY_GAMELOG_H
