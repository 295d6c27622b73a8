// The game as a reset/step environment for learning agents, in plain C++ so that a batch of
// games can be stepped on worker threads without the Python interpreter.
//
// An episode is one game on a fresh copy of the labyrinth.  Actions are the six moves in the
// game's order (0 Forward .. 5 Drop); the reward of a step is minus the move's cost.  An episode
// ends when the robot reaches an exit or makes an illegal move (terminated) or when the move
// limit is used up (truncated).
//
// The observation is the robot's own view as a grid of vis + 1 rows by 2 * vis + 1 columns, the
// farthest row first and the robot's left on the left: row r holds the cells at distance
// vis - r ahead, column c the cells at lateral offset c - vis.  The last row is the robot's own;
// only its middle cell, the robot, is used and says whether it carries a block.  Every cell of
// the game's visible-tiles list gets its code; everything else is ObsUnseen.
#ifndef TAVRIK_PYTHON_ENV_H
#define TAVRIK_PYTHON_ENV_H

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "game/match.h"
#include "game/tavrik.h"

// Observation codes.
enum TObsCode_ : uint8_t {
  ObsUnseen = 0,
  ObsClear = 1,       // '.': clear floor, also outside the board
  ObsExit = 2,        // 'x'
  ObsSolid = 3,       // '#': a block or an inner wall
  ObsBorder = 4,      // 'Z': a wall on the border
  ObsRobot = 5,       // the robot's cell, empty-handed
  ObsRobotBlock = 6,  // the robot's cell, carrying a block
};
constexpr int ObsCodeCount = 7;
constexpr int ActionCount = 6;

int ObsRows(int vis);
int ObsCols(int vis);

// Writes the view of a robot with range vis into "out" (ObsRows * ObsCols bytes, row-major).
// REQUIRES: every tile lies in the cone of range vis.
void EncodeView(int vis, bool burden, const std::vector<TVisibleTile>& tiles, uint8_t* out);
// The visible-tiles list and the burden of an observation, the list in the game's order.
// REQUIRES: an observation as EncodeView writes it (the contract names what is wrong).
void DecodeView(int vis, const uint8_t* obs, bool& burden, std::vector<TVisibleTile>& tiles);

// Where an episode starts.
struct TStartRule {
  enum TKind_ { FromBoard, Fixed, Random } kind = FromBoard;
  int x = -1, y = -1, dir = -1;  // for Fixed
};

// The outcome of one step.
struct TStepOutcome {
  int cost = 0;             // the move's cost; 0 for an illegal move
  bool terminated = false;  // an exit or an illegal move
  bool truncated = false;   // the move limit
  bool won = false;
};

// One environment: a labyrinth, a start rule and a move limit; one game at a time, refereed by a
// TMatch, whose verdict decides terminated and truncated.
// Aligned to a cache line, so that games stepped on different threads share none.
class alignas(64) TEnvGame {
 public:
  // The labyrinth is copied.  "name" names it in failures (a file name, or "" for none).
  // REQUIRES: a playable labyrinth and start (the condition and, with a name, the place),
  // maxMoves >= 1.  Throws std::invalid_argument when a random start has no clear tile.
  // "seen" says whether the game keeps the seen map, which only rendering reads.  "sameRange":
  // an environment of the same visibility range whose game's fixed tables this one's shares (see
  // TGame), or null.
  TEnvGame(const TBoard& board, const std::string& name, const TStartRule& start, int maxMoves,
           TSeenMap seen = TSeenMap::kept, const TEnvGame* sameRange = nullptr);
  TEnvGame(const TEnvGame&) = delete;
  TEnvGame& operator=(const TEnvGame&) = delete;

  // Seeds the drawing of random starts.
  void Seed(uint64_t seed) { rng.seed(seed); }
  // Starts a new episode on a fresh copy of the labyrinth.
  void Reset();
  // The same from (x, y) facing dir for this episode only, without a draw; later episodes start
  // by the rule again.  A start that no game can begin from fails the contract of the game's
  // check, in words, naming the labyrinth; the environment is then as it was.
  void ResetAt(int x, int y, int dir);
  // Applies one move.  REQUIRES: 0 <= action < ActionCount and ! Ended().
  TStepOutcome Step(int action);
  // The moves that are legal now, one bit per action (bit a for action a); 0 once the episode
  // has ended.  A pick-up of an inner wall is legal (an attempt that costs 1), as the rules say.
  unsigned LegalActions() const;
  // The actions of this episode so far, the last one the move that ended it if it has ended.
  const std::vector<uint8_t>& Actions() const { return actions; }

  // What goes on from one environment to the next that takes its place: the random generator
  // and the count of episodes.
  void ContinueFrom(const TEnvGame& other);
  // The random generator's state as text, and back; false when the text is none.
  std::string RngState() const;
  bool SetRngState(const std::string& state);
  void SetEpisode(int n) { episode = n; }

  bool Ended() const { return ended; }
  bool Won() const { return won; }
  // The illegal move's reason or the verdict; "" while the episode runs.
  const std::string& Message() const { return message; }
  // Moves applied in this episode (an illegal move is not one).
  int Moves() const { return nMoves; }
  // The cost of this episode's moves so far.
  int TotalCost() const { return totalCost; }
  int MaxMoves() const { return maxMoves; }
  int Episode() const { return episode; }

  int Vis() const { return start.Vis(); }
  const TBoard& Start() const { return start; }  // the labyrinth as every episode starts
  const TBoard& Board() const { return board; }  // as the current episode has left it
  const TGame& Game() const { return *game; }
  void WriteObservation(uint8_t* out) const;

 private:
  void DrawStart();
  // Reset, the first time with a new game that shares the tables of "sameRange" (or null); with
  // "startGiven" from the start that "start" holds, else from the rule's.
  void Begin(const TGame* sameRange, bool startGiven = false);

  // What every step reads and writes comes first, on a few cache lines of its own.
  TBoard board;                 // the current episode's copy; the game changes it
  std::unique_ptr<TGame> game;  // plays on "board"
  std::optional<TMatch> match;  // referees the current episode's game
  int nMoves = 0;
  int totalCost = 0;  // the game's total cost after the last step
  bool ended = false;
  bool won = false;
  std::string message;
  std::vector<uint8_t> actions;  // this episode's

  // What only a reset reads.
  TBoard start;  // the labyrinth, with the start of the current episode
  TStartRule rule;
  std::string name;                 // names the labyrinth in failures
  int ruleStart[3] = {-1, -1, -1};  // x, y, dir of the rule's start when it draws none
  std::vector<int> clearTiles;      // candidates of a random start, y * w + x ascending
  int maxMoves;
  TSeenMap seen;
  int episode = 0;      // episodes started so far
  std::mt19937_64 rng;  // 2.5 kB, last
};

#endif  // TAVRIK_PYTHON_ENV_H
