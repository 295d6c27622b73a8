// The games of a run: every robot on every labyrinth from every start, in a fixed order, and
// the share of them that one shard plays.
#ifndef TAVRIK_ARENA_PLAN_H
#define TAVRIK_ARENA_PLAN_H

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/tavrik.h"

namespace arena {

// A robot of the run: the built-in one, played in this process, or an external program.
struct TRobotEntry {
  std::string name;
  bool builtin = false;
  std::string command;             // as given, for messages
  std::vector<std::string> words;  // the split command, {host} and {port} not yet replaced
};

// A start of a game: the robot's cell and direction.
struct TStart {
  int index = 0;  // 0: the labyrinth's own; 1..N: drawn
  int x = 0, y = 0, dir = 0;
};

// One labyrinth of the run, shared (read-only) by its games.  A generated labyrinth is not kept:
// a run may hold very many, and making one again costs less than a game on it.
class TLabyrinth {
 public:
  std::string name;    // the file's path, or the generator recipe of this one labyrinth
  std::string kind;    // "file" or the generator's kind
  std::string digest;  // 16 hex digits
  int w = 0, h = 0, vis = 0;
  std::vector<TStart> starts;  // its own start, then the drawn ones (see StartsOf)

  // Fills in everything from "board": size, digest and starts.  Keeps the board, or, when
  // "remake" is given, only that way of making it again.
  void Set(const TBoard& board, int extraStarts, uint64_t seed,
           std::function<TBoard()> remake = nullptr);
  // The board, as loaded or made again.
  TBoard Board() const { return held ? *held : remake(); }

 private:
  std::shared_ptr<const TBoard> held;  // the board, when kept
  std::function<TBoard()> remake;      // makes the board again, when not kept
};

struct TPlannedGame {
  int robot = 0;      // index into the run's robots
  int labyrinth = 0;  // index into the run's labyrinths
  TStart start;
  // The expected work: the labyrinth's area, which the robots' moves and planning grow with.
  int64_t Weight(const std::vector<TLabyrinth>& labs) const;
};

// The starts of a board with digest "digest": its own start (or, when it marks none, one drawn),
// then "extra" further starts on clear tiles, all different, drawn from "seed" and the digest,
// so that every run draws the same ones.  Fewer when the board has fewer free (cell, direction)
// pairs.  REQUIRES: the board has a clear tile.
std::vector<TStart> StartsOf(const TBoard& board, const std::string& digest, int extra,
                             uint64_t seed);

// Every robot on every labyrinth from each of its starts: labyrinths in the given order, their
// starts in order, robots innermost.
std::vector<TPlannedGame> AllGames(const std::vector<TRobotEntry>& robots,
                                   const std::vector<TLabyrinth>& labs);

// The shard (0 .. shards - 1) of every game, balanced by weight: the heaviest game first, each
// to the shard with the least weight so far (the lowest number on a tie).  Depends only on the
// list, so every shard of a run computes the same partition.  REQUIRES: shards >= 1.
std::vector<int> AssignShards(const std::vector<TPlannedGame>& games,
                              const std::vector<TLabyrinth>& labs, int shards);

}  // namespace arena

#endif  // TAVRIK_ARENA_PLAN_H
