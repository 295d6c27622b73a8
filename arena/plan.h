// The games of a run: every robot on every labyrinth from every start, in a fixed order, and
// the share of them that one shard plays.
#ifndef TAVRIK_ARENA_PLAN_H
#define TAVRIK_ARENA_PLAN_H

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "game/tavrik.h"
#include "platform/box.h"

namespace arena {

// How an external robot's box is made: what it shows and how it is limited (platform/box.h).
struct TRobotBox {
  platform::TBoxView view;
  platform::TBoxSettings settings;  // the port is the box's own choice
};

// A robot of the run: the built-in one, played in this process, or an external program.
struct TRobotEntry {
  std::string name;
  bool builtin = false;
  std::string command;                   // as given, for messages
  std::vector<std::string> words;        // the split command, {host} and {port} not yet replaced
  std::shared_ptr<const TRobotBox> box;  // the box of an external robot; null: none, its
                                         // sandbox alone
};

// A start of a game: the robot's cell and direction.
struct TStart {
  int index = 0;  // 0: the labyrinth's own; 1..N: drawn
  int x = 0, y = 0, dir = 0;
};

// One labyrinth of the run, shared (read-only) by its games once it is made.  It may be named
// first (Later) and made by the run's workers (Make): read or generated, checked, digested, its
// starts drawn.  A generated labyrinth's board is kept only when asked: a run may hold very many,
// and making one again costs less than a game on it.
class TLabyrinth {
 public:
  std::string name;            // the file's path, or the generator recipe of this one labyrinth
  std::string kind;            // "file" or the generator's kind
  std::string digest;          // 16 hex digits; "" until made
  int w = 0, h = 0, vis = 0;   // for a generated one known when named, for a file once made
  std::vector<TStart> starts;  // its own start, then the drawn ones (see StartsOf); once made

  // Fills in everything from "board": size, digest and starts.  Keeps the board, or, when
  // "remake" is given, only that way of making it again.
  void Set(const TBoard& board, int extraStarts, uint64_t seed,
           std::function<TBoard()> remake = nullptr);
  // Names a labyrinth that Make makes: "make" reads or generates its board, and fails a contract
  // for one that holds no game.  "remakable": make gives the same board every time (a generator
  // is; a file might change), so that the board need not be kept.
  void Later(std::function<TBoard()> make, bool remakable, int extraStarts, uint64_t seed);
  bool Made() const { return !make; }
  // Makes a named labyrinth: Set from its board, keeping the board when "keep" or when it cannot
  // be made again.  A contract failure of "make" leaves it unmade.  REQUIRES: not made.
  void Make(bool keep);
  // The board, as loaded or made again.  REQUIRES: made.
  TBoard Board() const;
  // The cheapest cost of start number "index" to an exit with the whole board known (-1: no exit
  // can be reached), worked out on "board", this labyrinth's, the first time it is asked for;
  // later calls give it again.  Safe to call from several threads at once.
  // REQUIRES: made, and 0 <= index < starts.size().
  int FullCost(int index, const TBoard& board) const;

 private:
  // One cost per start, each worked out once.
  struct TStartCosts {
    explicit TStartCosts(size_t n) : once(new std::once_flag[n]), cost(n, -1) {}
    std::unique_ptr<std::once_flag[]> once;
    std::vector<int> cost;
  };

  std::shared_ptr<const TBoard> held;  // the board, when kept
  std::function<TBoard()> remake;      // makes the board again, when not kept
  std::function<TBoard()> make;        // makes the board, until it is made
  bool remakable = false;
  int extraStarts = 0;
  uint64_t seed = 0;
  std::shared_ptr<TStartCosts> costs;  // by start index, once made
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
