// The record of one finished game, as one line of DIR/results.jsonl.
#ifndef TAVRIK_ARENA_RESULT_H
#define TAVRIK_ARENA_RESULT_H

#include <optional>
#include <string>

#include "arena/json.h"
#include "game/match.h"
#include "game/tavrik.h"

namespace arena {

// Per-move wall-clock times of one game, in milliseconds (0 when no move was made).
struct TMoveTimes {
  double mean = 0, median = 0, p95 = 0, max = 0;
};

struct TGameResult {
  // The game: who played where.
  std::string robot;      // the robot's name in the run
  std::string labyrinth;  // the file's path, or the generator recipe of one labyrinth
  std::string digest;     // the labyrinth's digest, 16 hex digits
  std::string kind;       // "file" or the generator's kind
  int w = 0, h = 0, vis = 0;
  int startIndex = 0;  // 0: the labyrinth's own start; 1..N: the drawn starts
  int x = 0, y = 0, dir = 0;

  // The outcome: everything here is determined by the game.
  TEnding cause = TEnding::crash;  // why it ended; its name in the record (game/match.h)
  std::string message;             // the verdict's text, or what went wrong with the robot
  int moves = 0;                   // moves applied (the illegal one not counted)
  TGameStats stats;
  int fullCost = -1;  // cheapest cost with the whole board known; -1 when no exit is reachable

  // Measurements: they differ from run to run.
  double cpuSeconds = 0;   // the robot's processor time
  double wallSeconds = 0;  // the game's wall-clock time, start to teardown
  TMoveTimes moveMs;
  std::string log;  // the game log, relative to the run's directory; "" when none

  bool Won() const { return cause == TEnding::won; }
  // The cost over the full-knowledge cost, for a won game whose full-knowledge cost is known.
  std::optional<double> Ratio() const;
  // The game's identity in a run: robot, labyrinth, digest and start index.  Two records of one
  // run never share it.
  std::string Key() const;
};

// Whether "name" is a robot's name as a run takes one: 1 to 64 letters, digits or the characters
// . _ - +.  Only such a name is read from a record, since the name goes to the terminal's table,
// summary.csv and the names of log files, and a record may come from another machine.
bool IsRobotName(const std::string& name);

// How much of a labyrinth's name a message quotes (platform::QuoteLine): a record's name may hold
// any bytes, and a path is rarely longer.
constexpr size_t MaxQuotedName = 400;

// Whether "path" is a game log's path as a run names it: "logs/" and a file name of letters,
// digits, ".", "_" and "-" that ends in ".log" (and may begin with ".", as a robot's name may).
// Only such a path is read from a record, since merge copies the file it names and the report
// links to it: a path from a record must stay inside the run's directory and be a plain link.
bool IsGameLogPath(const std::string& path);

// The record as one JSON line, without the line feed.
std::string ResultToJson(const TGameResult& r);
// The record of a JSON line as ResultToJson writes it; nothing, with "err" naming the first
// missing or malformed field, for anything else (a "robot" that is not IsRobotName and a "log"
// that is neither "" nor IsGameLogPath among them).
std::optional<TGameResult> ResultFromJson(const std::string& line, std::string& err);
// The fields that the game determines, as text: equal for the same game in any run.
std::string DeterministicPart(const TGameResult& r);

}  // namespace arena

#endif  // TAVRIK_ARENA_RESULT_H
