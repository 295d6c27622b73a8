// The game model shared by the local game, the built-in robot and the test server: tiles,
// directions and moves; the board with its labyrinth file; the visible-tiles list; one game's
// state and move rules; the behaviour interface and the processor-time stopwatch.
//
// Coordinates: x is the column, growing to the right; y is the row, growing downward (row 0 is
// the north side).  Flat arrays are row-major: element (x, y) of an array of width w is x + y * w.
#ifndef TAVRIK_GAME_TAVRIK_H
#define TAVRIK_GAME_TAVRIK_H

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "game/angles.h"
#include "game/contract.h"
#include "platform/text.h"

// ---------------------------------------------------------------------------------------------
// Tiles, directions, moves

enum TTile_ : int32_t {
  tileClear = 0,      // free floor
  tileExit = 1,       // exit, on the border
  tileBlock = 2,      // movable block on floor
  tileBlockExit = 3,  // movable block on an exit (exit + block)
  tileWall = 4,
};

// The character of "tile" in a labyrinth file and in every picture and record of a board: '.'
// clear, 'x' an exit, 'B' a block, 'C' a block on an exit (which no labyrinth file holds), '#' a
// wall inside, and BorderWallChar for a wall on the border ("border"); '?' for any other value.
// The one list of the characters written; the labyrinth reader takes other spellings too.
char TileChar(TTile_ tile, bool border);
constexpr char BorderWallChar = 'Z';

enum TDir_ : int32_t { dirEast = 0, dirNorth = 1, dirWest = 2, dirSouth = 3 };

// Steps by direction.  Left turn: (d + 1) mod 4, right: (d + 3) mod 4, U-turn: (d + 2) mod 4;
// the robot's right-hand side is (d + 3) mod 4.
constexpr int dx[4] = {1, 0, -1, 0};
constexpr int dy[4] = {0, -1, 0, 1};

// "E", "N", "W", "S"; "?" for any other value.
const char* DirLetter(int dir);
// The start marker of the labyrinth file: '>', '^', '<', 'v'; '?' for any other value.
char DirMarker(int dir);

enum TMove_ : int32_t {
  moveForward = 0,
  moveTurnLeft = 1,
  moveTurnRight = 2,
  moveUTurn = 3,
  movePickUp = 4,
  moveDrop = 5,
};

// Console names: "Forward", "Left", "Right", "UTurn", "PickUp", "Drop".  Any other value fails
// the contract "false".
const char* MoveName(TMove_ move);
// Game-log names: "Forward", "TurnLeft", "TurnRight", "UTurn", "PickUp", "Drop"; "Invalid" for any
// other value.
const char* LogMoveName(TMove_ move);

// White space as the C locale's isspace classifies a byte (platform/text.h).
using platform::IsCSpace;

constexpr int MaxW = 100;
constexpr int MaxH = 100;
// The largest visibility range a labyrinth file may ask for.  No tile of a board of at most 100
// rows lies further ahead than 100, and the work areas of a game and of the robot grow with the
// square of the range.
constexpr int MaxVis = 100;
// The most bytes a labyrinth file may take before its last row ends.  The format lets white space
// and leading zeros run on without end; the largest labyrinth with generous white space is far
// shorter, and an endless stream (a pipe of digits or spaces) is refused after this many bytes.
constexpr int MaxLabyrinthBytes = 1 << 20;

// ---------------------------------------------------------------------------------------------
// Board and labyrinth file

// A count of the changes of one object's contents, which that object keeps: it grows with every
// change the object makes and with every assignment to the object, so that an unchanged count
// means unchanged contents.  A copy starts from its source's count; assigning one never copies
// the other's count (the two may have changed apart), it counts as a change.
class TRevision {
 public:
  TRevision() = default;
  TRevision(const TRevision&) = default;
  TRevision& operator=(const TRevision& /*other*/) {
    ++n;
    return *this;
  }
  void Bump() { ++n; }
  uint64_t Get() const { return n; }

 private:
  uint64_t n = 0;
};

// The labyrinth: w x h tiles with the robot's start and the visibility range of games on it.
// Copies are deep.  The board keeps only the size limits; whether a game may be played on it is
// checked by TGame's reset.
class TBoard {
 public:
  // An empty board (w = h = 0), only a target for a later assignment.
  TBoard() = default;
  // All tiles clear, no start.  REQUIRES: 0 < w <= MaxW, 0 < h <= MaxH and vis <= MaxVis.
  TBoard(int w, int h, int vis);
  // Reads the labyrinth file; see Load.
  explicit TBoard(const std::string& fileName);

  int W() const { return w; }
  int H() const { return h; }

  // The tile at (x, y); tileClear for every position outside the board.
  TTile_ Get(int x, int y) const {
    return (0 <= x && x < w && 0 <= y && y < h) ? TTile_(tiles[x + y * w]) : tileClear;
  }
  // REQUIRES: 0 <= x < w and 0 <= y < h.
  void Set(int x, int y, TTile_ tile);
  // Makes every border tile a wall.
  void SetBorderWalls();
  bool IsBorder(int x, int y) const { return x == 0 || x == w - 1 || y == 0 || y == h - 1; }
  // How many tiles are "tile"; fast when they are few.
  int Count(TTile_ tile) const;
  // Grows with every Set and every assignment to the board: while it stays the same, so do the
  // size and the tiles.
  uint64_t Revision() const { return revision.Get(); }

  // Replaces this board by the labyrinth in the named file.  Every fault of the file fails a
  // contract that carries the file name, line, column and offending byte; the board is then left
  // as it was.  At most MaxLabyrinthBytes bytes are read: a labyrinth that does not end within
  // them fails "bytes < MaxLabyrinthBytes".
  void Load(const std::string& fileName);
  // The same for the bytes of a labyrinth file already in memory; "fileName" only names it in
  // failures.
  void LoadText(const std::string& text, const std::string& fileName);
  // Writes the labyrinth file format, with the start as its marker.  A block on an exit has no
  // character: it fails the contract "false".  The file is not closed.
  void Save(FILE* f) const;

  // The robot's start: its column, row and direction, each -1 when none is marked.
  int XStart() const { return xStart; }
  int YStart() const { return yStart; }
  int DirStart() const { return dirStart; }
  bool HasStart() const { return xStart >= 0; }
  // Marks the start at (x, y) facing dir.  Whether a game can start there is the game's to judge
  // (CheckPlayable).  REQUIRES: 0 <= x < w, 0 <= y < h and 0 <= dir < 4.
  void SetStart(int x, int y, int dir);
  // Marks no start.
  void ClearStart() { xStart = yStart = dirStart = -1; }
  // The visibility range of games on this board, at most MaxVis (a game needs at least 1; the
  // labyrinth reader takes any header, and CheckPlayable says what is wrong).
  int Vis() const { return vis; }

  bool operator==(const TBoard& o) const {
    return w == o.w && h == o.h && tiles == o.tiles && xStart == o.xStart && yStart == o.yStart &&
           dirStart == o.dirStart && vis == o.vis;
  }

 private:
  int w = 0, h = 0;  // size in tiles
  // w * h, row-major: a byte per tile, so that the board of a game and the cells around its
  // robot take a few cache lines.
  std::vector<int8_t> tiles;
  TRevision revision;                           // of the size and the tiles
  int xStart = -1, yStart = -1, dirStart = -1;  // the robot's start, all -1 or all on the board
  int vis = 0;                                  // visibility range of games on this board
};

// Gives a board without a start one: a tileClear tile drawn with rand(), then a direction drawn
// with a second rand().  REQUIRES: the board has a clear tile (the contract "! pos.empty()").
void ChooseRandomStart(TBoard& board);

// ---------------------------------------------------------------------------------------------
// Visibility

// Visibility codes, in the cone mask and in the visible-tiles list.
constexpr char visUnknown = '?';  // not seen; never in the list
constexpr char visClear = '.';    // clear, and every cell outside the board
constexpr char visExit = 'x';
constexpr char visBlockOrWall = '#';  // a block or an inner wall
constexpr char visBorderWall = 'Z';

// One cell that the robot sees, relative to the robot.
struct TVisibleTile {
  char c;  // visibility code, never visUnknown
  int y;   // forward distance, 1 .. vis
  int x;   // lateral offset, -y .. y, negative to the robot's left

  // REQUIRES: y > 0 and -y <= x <= y.
  TVisibleTile(int x, int y, char c);
};

// How a robot facing "dir" sees the board: the tile "vt" of its view lies vt.y steps ahead and
// vt.x steps to its right (to its left when negative).  The one place where a view's coordinates
// become the board's.
struct TViewFrame {
  explicit constexpr TViewFrame(int dir)
      : fx(dx[dir]), fy(dy[dir]), rx(dx[(dir + 3) % 4]), ry(dy[(dir + 3) % 4]) {}
  // The board cell of "vt" for a robot at (x, y).
  int CellX(int x, const TVisibleTile& vt) const { return x + vt.y * fx + vt.x * rx; }
  int CellY(int y, const TVisibleTile& vt) const { return y + vt.y * fy + vt.x * ry; }

  int fx, fy;  // one step ahead
  int rx, ry;  // one step to the right
};

// The list order: by the direction of the centre from the robot's far left to its far right,
// nearer first on one ray.
bool operator<(const TVisibleTile& a, const TVisibleTile& b);
inline bool operator==(const TVisibleTile& a, const TVisibleTile& b) {
  return a.c == b.c && a.x == b.x && a.y == b.y;
}

// ---------------------------------------------------------------------------------------------
// Game

// The move counters of a game.  Each legal move raises exactly one of them; Counters below
// lists them with their names and costs.
struct TGameStats {
  int32_t nStepsWithBurden = 0;
  int32_t nStepsWoBurden = 0;
  int32_t nTurnsWithBurden = 0;
  int32_t nTurnsWoBurden = 0;
  int32_t nUTurnsWithBurden = 0;
  int32_t nUTurnsWoBurden = 0;
  int32_t nPickups = 0;
  int32_t nPickupAttempts = 0;  // pick-ups aimed at a wall
  int32_t nDrops = 0;

  void Clear() { *this = TGameStats(); }
  void Add(const TGameStats& o);
  int TotalMoves() const;
  // A move without burden costs 1, with burden 2; a pick-up 2, an attempt on a wall 1, a drop 1.
  int TotalCost() const;
};

// One move counter: its name in the game log's Stats lines, in results and in records, its
// field, the cost of a move that it counts, and its short words for a person, read in the order
// of the list (the two counters of one move without and with a block share them).
struct TCounter {
  const char* name;
  int32_t TGameStats::*field;
  int cost;
  const char* words;
};

// The counters in the order of the game log's Stats lines, which every writer follows.  A
// counter is added here and in TGameStats (and counted by the move rules), and nowhere else.
constexpr TCounter Counters[] = {
    {"nStepsWoBurden", &TGameStats::nStepsWoBurden, 1, "forward"},
    {"nStepsWithBurden", &TGameStats::nStepsWithBurden, 2, "forward"},
    {"nTurnsWoBurden", &TGameStats::nTurnsWoBurden, 1, "turns"},
    {"nTurnsWithBurden", &TGameStats::nTurnsWithBurden, 2, "turns"},
    {"nUTurnsWoBurden", &TGameStats::nUTurnsWoBurden, 1, "U-turns"},
    {"nUTurnsWithBurden", &TGameStats::nUTurnsWithBurden, 2, "U-turns"},
    {"nPickups", &TGameStats::nPickups, 2, "pick-ups"},
    {"nPickupAttempts", &TGameStats::nPickupAttempts, 1, "on a wall"},
    {"nDrops", &TGameStats::nDrops, 1, "drops"},
};
constexpr int CounterCount = int(sizeof Counters / sizeof Counters[0]);
static_assert(sizeof(TGameStats) == CounterCount * sizeof(int32_t),
              "Counters lists every field of TGameStats");

// The behaviour of a robot: told the game's start, asked for one move at a time, told the end.
// A runner calls GetName (only when it writes a log), then NewGame once, GetMove once per move
// and GameOver once.  The behaviour never learns its position, its direction or the board: it
// must infer them from what it sees and from the results of its own moves.
class IBehavior {
 public:
  virtual ~IBehavior() = default;
  // The robot's name, for the game log.
  virtual std::string GetName() = 0;
  // A game starts on a board of w x h tiles with visibility range vis.
  virtual void NewGame(int w, int h, int vis) = 0;
  // The next move.  "burden" says whether the robot carries a block now; "visibleTiles" is the
  // behaviour's own copy of what it sees now, in list order (see TVisibleTile).
  virtual TMove_ GetMove(bool burden, std::vector<TVisibleTile> visibleTiles) = 0;
  // The game is over: won or not, with the final message (the verdict or the illegal move's
  // reason).
  virtual void GameOver(bool won, std::string message) = 0;
};

// A stopwatch of the process's user-mode processor time, in 100-ns units, that may be started in
// a nested way: only the outermost Start/Stop pair measures.
class TCpuTimer {
 public:
  void Start();
  void Stop();
  int64_t Elapsed() const;  // total, plus the running interval while started
  double Seconds() const { return double(Elapsed()) / 10000000.0; }

 private:
  int64_t total = 0;  // completed outermost intervals
  int64_t start = 0;  // clock at the start of the running outermost interval
  int32_t depth = 0;  // Start calls not yet matched by Stop
};

// The most moves a local game allows.
constexpr int LocalMoveLimit = 100000;

// Whether a game keeps its seen map: which cells of the board and its margin the robot sees now,
// saw earlier or never saw.  The map costs a store per seen cell on every move and 8 bytes per
// cell; a game whose callers never read it (one stepped in a batch for a learning agent, or
// one made only to check a board) goes without.
enum class TSeenMap { kept, none };

// One game in progress on a board that it does not own and that must outlive it.  The game
// changes the board's tiles (pick-ups and drops).  It has no notion of winning: runners decide
// that a game is won when the robot stands on an exit after a legal move.
struct TGameView;

class TGame {
 public:
  // Resets the game at (x, y) facing dir.  REQUIRES: a board, vis > 0, and what Reset requires.
  // The view, the moves and the counters are the same with or without the seen map.
  // "sameRange": a game whose range is vis (the contract "sameRange->vis == vis"), whose sweep
  // tables this one shares instead of building its own, so that many games stepped together
  // keep less in the cache; it may end before this one.  The game plays the same either way.
  TGame(TBoard* board, int vis, int x, int y, int dir, TSeenMap seen = TSeenMap::kept,
        const TGame* sameRange = nullptr);
  ~TGame();
  TGame(const TGame&) = delete;
  TGame& operator=(const TGame&) = delete;

  // Starts the game at (x, y) facing dir.  REQUIRES: the start lies on the board on a clear tile
  // or an exit; every border tile is a wall or an exit, with an exit away from the corners; no
  // exit lies inside the border.
  void Reset(int x, int y, int dir);

  // Applies one move.  True when it was legal; false, with nothing changed and "err" set to the
  // reason, when it was illegal (err is untouched on success).  A move outside 0..5 fails the
  // contract "false".
  bool DoMove(TMove_ move, std::string& err);
  // DoMove followed by the view update: what every runner calls for every move.  The view is
  // recomputed also after an illegal move.
  bool Step(TMove_ move, std::string& err);

  // Plays the game against "behavior" to its end (a match with LocalMoveLimit, game/match.h):
  // a win, an illegal move or LocalMoveLimit moves.  Traces every move and prints the report on
  // "out"; writes the game log to "log" when it is not null (and only then asks the behaviour's
  // name).  Neither opens, closes nor owns anything.
  void RunGame(IBehavior* behavior, FILE* log, FILE* out = stdout);

  // Recomputes the cone mask and the visible-tiles list for the robot's position and direction.
  void UpdateVisibleArea();
  // The seen map.  Each of these four REQUIRES: the game keeps it (the contract "seenKept").
  // Marks every cell of the cone mask that is seen: 2 when "now", else 1.
  void MarkVisibleTiles(bool now);
  // The seen status of (x, y): 0 never, 1 earlier, 2 now; 0 outside the margin of vis cells.
  int GetSeen(int x, int y) const;
  // REQUIRES: -vis <= x < w + vis and -vis <= y < h + vis.
  void SetSeen(int x, int y, int value);
  // The cone mask at (d, l), 1 <= d <= vis, -vis <= l <= vis; '?' when not seen.
  char VisAreaAt(int d, int l) const;

  // Diagnostic printouts; a null f means standard output.
  void PrintVisibleArea(FILE* f) const;
  void PrintBoardAndVisibility(FILE* f) const;  // with the seen map
  bool SeenKept() const { return seenKept; }

  int X() const { return x; }
  int Y() const { return y; }
  int Dir() const { return dir; }
  bool Burden() const { return burden; }
  int Vis() const { return vis; }
  int W() const { return w; }
  int H() const { return h; }
  const TGameStats& Stats() const { return stats; }
  const TBoard& Board() const { return *board; }
  const std::vector<TVisibleTile>& VisibleTiles() const { return visibleTiles; }

 private:
  // The mechanism of the view and of the checks at a reset, the game's own (game/view.h).
  friend struct TGameMechanism;

  int x, y;             // robot position on the board
  int dir;              // robot direction (TDir_)
  bool burden = false;  // the robot carries a block
  int vis;              // visibility range, >= 1
  int w, h;             // board size
  int wPad, hPad;       // w + 2 * vis and h + 2 * vis
  TGameStats stats;     // the counters of this game
  bool seenKept;        // the game keeps seenMap; without it, seenMap stays empty
  TBoard* board;        // not owned
  std::vector<TVisibleTile> visibleTiles;  // the tiles the robot sees now
  // The seen map and the view's machinery: the sweep's tables and work areas, the board's code
  // map, the views of the other facings (game/view.h, the game's own).
  std::unique_ptr<TGameView> view;
};

// Checks that a game can be played on "board" from its start, as TGame's reset requires (border,
// exits, start tile).  A failure names "fileName", when it is not empty, as the place of the
// fault, so that it points at the labyrinth file.  The board itself is not changed.
// The failure says in words what is wrong, with the game's condition in parentheses, for
// example "lab.txt: no exit on the border outside the corners (hasExits)".
void CheckPlayable(const TBoard& board, const std::string& fileName);
// The same for a start given apart from the board's, at (x, y) facing dir: one that lies off the
// board or faces no direction fails too, in words, before a board is given it.
void CheckPlayableFrom(const TBoard& board, int x, int y, int dir, const std::string& fileName);
// ChooseRandomStart for a board read from "fileName": a board without a clear tile fails the
// contract "! pos.empty()" naming the file and saying so in words.
void ChooseStartOf(TBoard& board, const std::string& fileName);

// ---------------------------------------------------------------------------------------------
// Local game

// The built-in labyrinth: 10 x 10, vis 10, border walls, one exit at (9, 8), an inner wall at
// (4, 1) and a block at (2, 2); no start.
TBoard BuiltInLabyrinth();

// Plays one local game of "robot": on the labyrinth file "fileName", or on the built-in labyrinth
// when it is null; a labyrinth without a start gets ChooseRandomStart.  Writes the game to
// "logName" in the current directory (the game runs without a log when it cannot be opened) and
// the trace and report to "out".
void PlayLocalGame(const char* fileName, IBehavior& robot, const char* logName = "gameLog.txt",
                   FILE* out = stdout);

#endif  // TAVRIK_GAME_TAVRIK_H
