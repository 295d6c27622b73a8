// A robot that wanders at random without ever stepping onto an exit, and random labyrinths for
// it: long games of every kind of move (blocks picked up and dropped, on exits too, pick-ups on
// walls) for the replay's tests and measurements.
#ifndef TAVRIK_TESTS_REPLAY_WALKER_H
#define TAVRIK_TESTS_REPLAY_WALKER_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "game/tavrik.h"
#include "tests/game/helpers.h"

namespace testing_replay {

// A small generator of its own, so that a seed gives the same game everywhere.
class TRandom {
 public:
  explicit TRandom(uint64_t seed) : s(seed * 6364136223846793005ULL + 1442695040888963407ULL) {}
  unsigned Below(unsigned n) {
    s = s * 6364136223846793005ULL + 1442695040888963407ULL;
    return unsigned(s >> 33) % n;
  }

 private:
  uint64_t s;
};

// With "moves" at 0 or more, it ends the game after that many moves with one that the game
// refuses (a drop with nothing carried, or a pick-up with a block carried), for games of a
// chosen length.
class TWalker : public IBehavior {
 public:
  explicit TWalker(uint64_t seed, long moves = -1) : random(seed), left(moves) {}
  std::string GetName() override { return "Walker"; }
  void NewGame(int, int, int) override {}
  TMove_ GetMove(bool burden, std::vector<TVisibleTile> view) override {
    if (left >= 0 && left-- == 0) return burden ? movePickUp : moveDrop;
    char front = '?';
    for (const TVisibleTile& vt : view)
      if (vt.x == 0 && vt.y == 1) front = vt.c;
    const unsigned r = random.Below(100);
    if (front == '.' && r < 70) return moveForward;
    if (!burden && front == '#' && r < 30) return movePickUp;
    if (burden && (front == '.' || front == 'x') && r < 40) return moveDrop;
    const unsigned t = random.Below(10);
    return t < 4 ? moveTurnLeft : t < 8 ? moveTurnRight : moveUTurn;
  }
  void GameOver(bool, std::string) override {}

 private:
  TRandom random;
  long left;  // moves before the refused one; -1 for none
};

// A robot that wanders as the walker does but moves blocks about all the time: it picks up a
// block or a wall in front half of the time, and puts a carried block down on the first free tile
// ahead half of the time, so that the board changes every few moves.  "moves" as for the walker.
class TShifter : public IBehavior {
 public:
  explicit TShifter(uint64_t seed, long moves = -1) : random(seed), left(moves) {}
  std::string GetName() override { return "Shifter"; }
  void NewGame(int, int, int) override {}
  TMove_ GetMove(bool burden, std::vector<TVisibleTile> view) override {
    if (left >= 0 && left-- == 0) return burden ? movePickUp : moveDrop;
    char front = '?';
    for (const TVisibleTile& vt : view)
      if (vt.x == 0 && vt.y == 1) front = vt.c;
    const unsigned r = random.Below(100);
    if (!burden && front == '#' && r < 50) return movePickUp;
    if (burden && front == '.' && r < 50) return moveDrop;
    if (front == '.' && r < 80) return moveForward;
    const unsigned t = random.Below(10);
    return t < 4 ? moveTurnLeft : t < 8 ? moveTurnRight : moveUTurn;
  }
  void GameOver(bool, std::string) override {}

 private:
  TRandom random;
  long left;  // moves before the refused one; -1 for none
};

// A robot stuck on one block: it wanders as the walker does until it faces a block, then picks it
// up and puts it back, again and again, for the rest of the game (a pick-up that brings no block
// was a wall: it turns away).  The board goes back and forth between two boards all game.
// "moves" as for the walker.
class TToggler : public IBehavior {
 public:
  explicit TToggler(uint64_t seed, long moves = -1) : random(seed), left(moves) {}
  std::string GetName() override { return "Toggler"; }
  void NewGame(int, int, int) override {}
  TMove_ GetMove(bool burden, std::vector<TVisibleTile> view) override {
    if (left >= 0 && left-- == 0) return burden ? movePickUp : moveDrop;
    const bool wall = last == movePickUp && !burden;
    last = burden ? moveDrop : moveForward;
    if (burden) return moveDrop;
    char front = '?';
    for (const TVisibleTile& vt : view)
      if (vt.x == 0 && vt.y == 1) front = vt.c;
    if (front == '#' && !wall) return last = movePickUp;
    if (front == '.' && random.Below(100) < 70) return moveForward;
    return random.Below(2) ? moveTurnLeft : moveTurnRight;
  }
  void GameOver(bool, std::string) override {}

 private:
  TRandom random;
  long left;  // moves before the refused one; -1 for none
  TMove_ last = moveForward;
};

// A w x h labyrinth with border walls, exits on the border, about "walls" percent of the inside
// walls and "blocks" percent blocks, and a start on a clear tile.  Few walls make open floor,
// where the robot sees far.  REQUIRES: w, h >= 4; walls + blocks <= 100.
inline TBoard RandomLabyrinth(int w, int h, int vis, uint64_t seed, unsigned walls = 20,
                              unsigned blocks = 5) {
  TRandom random(seed);
  TBoard b(w, h, vis);
  b.SetBorderWalls();
  b.Set(w - 1, 1 + int(random.Below(unsigned(h - 2))), tileExit);
  b.Set(1 + int(random.Below(unsigned(w - 2))), 0, tileExit);
  for (int y = 1; y < h - 1; ++y)
    for (int x = 1; x < w - 1; ++x) {
      const unsigned r = random.Below(100);
      b.Set(x, y, r < walls ? tileWall : r < walls + blocks ? tileBlock : tileClear);
    }
  b.Set(w / 2, h / 2, tileClear);
  b.SetStart(w / 2, h / 2, int(random.Below(4)));
  return b;
}

// The log of "robot" on "board", played by the real runner.
inline std::string GameLog(TBoard board, IBehavior& robot) {
  testing_game::TTempFile log;
  FILE* trace = std::fopen("/dev/null", "w");
  TGame game(&board, board.Vis(), board.XStart(), board.YStart(), board.DirStart());
  game.RunGame(&robot, log.get(), trace);
  std::fclose(trace);
  return log.Text();
}

// The log of the walker (seeded "seed", ending after "moves" as TWalker does) on "board", played
// by the real runner.
inline std::string WalkerLog(TBoard board, uint64_t seed, long moves = -1) {
  TWalker walker(seed, moves);
  return GameLog(board, walker);
}

}  // namespace testing_replay

#endif  // TAVRIK_TESTS_REPLAY_WALKER_H
