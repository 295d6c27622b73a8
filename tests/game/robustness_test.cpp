// Well-formed games never fail a contract: random walkers that move blocks about on random valid
// boards, through the game directly and through the runner.
#include <gtest/gtest.h>

#include <random>

#include "game/tavrik.h"
#include "helpers.h"
#include "reference_view.h"

namespace {

using testing_game::Lab;
using testing_game::ReferenceView;
using testing_game::TTempFile;

// A valid labyrinth file: border walls with exits away from the corners, inner walls and blocks,
// and a start marker on a clear tile.
std::string RandomLabyrinth(std::mt19937& rng) {
  const int w = 3 + int(rng() % 14), h = 3 + int(rng() % 14), vis = 1 + int(rng() % 12);
  std::vector<std::string> rows(size_t(h), std::string(size_t(w), '.'));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const bool border = x == 0 || y == 0 || x == w - 1 || y == h - 1;
      const unsigned r = rng() % 100;
      if (border)
        rows[y][x] = "Z#Ww"[rng() % 4];
      else if (r < 12)
        rows[y][x] = "#Ww"[rng() % 3];
      else if (r < 24)
        rows[y][x] = "BbO"[rng() % 3];
    }
  for (int k = 0, n = 1 + int(rng() % 4); k < n; ++k) {
    const char e = "xX:"[rng() % 3];
    if (rng() % 2)
      rows[rng() % 2 ? 0 : h - 1][1 + rng() % unsigned(w - 2)] = e;
    else
      rows[1 + rng() % unsigned(h - 2)][rng() % 2 ? 0 : w - 1] = e;
  }
  rows[1 + rng() % unsigned(h - 2)][1 + rng() % unsigned(w - 2)] = ">^<v"[rng() % 4];
  std::string text = std::to_string(w) + " " + std::to_string(h) + " " + std::to_string(vis) + "\n";
  for (const std::string& row : rows) text += row + "\n";
  return text;
}

// A robot that only makes legal moves, judged from its view and burden alone: it walks where the
// front is free, tries to pick up whatever looks solid, drops its block now and then, and turns.
// After its budget it makes one illegal move to end the game.
class TWalker : public IBehavior {
 public:
  TWalker(unsigned seed, int budget) : rng(seed), budget(budget) {}
  std::string GetName() override { return "Walker"; }
  void NewGame(int, int, int) override {}
  TMove_ GetMove(bool burden, std::vector<TVisibleTile> view) override {
    if (budget-- <= 0) return burden ? movePickUp : moveDrop;
    char front = '?';
    for (const TVisibleTile& vt : view)
      if (vt.x == 0 && vt.y == 1) front = vt.c;
    const bool free = front == '.' || front == 'x';
    const unsigned r = rng() % 10;
    if (free && burden && r < 2) return moveDrop;
    if (free && r < 7) return moveForward;
    if (!free && !burden && r < 5) return movePickUp;
    return TMove_(moveTurnLeft + int(rng() % 3));
  }
  void GameOver(bool won, std::string message) override {
    this->won = won;
    this->message = std::move(message);
  }

  std::mt19937 rng;
  int budget;  // legal moves left
  bool won = false;
  std::string message;
};

TEST(Robustness, RandomWalkersOnRandomBoardsNeverFailAContract) {
  std::mt19937 rng(1234);
  for (int round = 0; round < 150; ++round) {
    const std::string lab = RandomLabyrinth(rng);
    SCOPED_TRACE(lab);
    TBoard b = Lab(lab);
    TGame g(&b, b.Vis(), b.XStart(), b.YStart(), b.DirStart());
    TWalker walker(unsigned(round), 1 << 30);
    for (int k = 0; k < 300; ++k) {
      const TMove_ m = walker.GetMove(g.Burden(), g.VisibleTiles());
      std::string err;
      ASSERT_TRUE(g.Step(m, err)) << MoveName(m) << ": " << err;
      ASSERT_EQ(ReferenceView(b, g.X(), g.Y(), g.Dir(), g.Vis()), g.VisibleTiles());
      ASSERT_EQ(g.Stats().TotalMoves(), k + 1);
      if (b.Get(g.X(), g.Y()) == tileExit) break;  // the runners stop here
    }
  }
}

TEST(Robustness, RandomGamesThroughTheRunnerEndCleanly) {
  std::mt19937 rng(77);
  TGameStats all;  // over every game, to show that the walkers did move blocks and win
  int nWon = 0;
  for (int round = 0; round < 60; ++round) {
    const std::string lab = RandomLabyrinth(rng);
    SCOPED_TRACE(lab);
    TBoard b = Lab(lab);
    const TBoard start = b;
    TGame g(&b, b.Vis(), b.XStart(), b.YStart(), b.DirStart());
    TWalker walker(unsigned(round), 500);
    TTempFile out, log;
    ASSERT_NO_THROW(g.RunGame(&walker, log.get(), out.get()));
    const bool onExit = b.Get(g.X(), g.Y()) == tileExit;
    EXPECT_EQ(onExit, walker.won);
    nWon += walker.won;
    all.Add(g.Stats());
    if (!walker.won) {
      EXPECT_TRUE(walker.message == "Ne mores spustiti kocke, ce je ne nosis." ||
                  walker.message == "Ne mores pobrati kocke, ce eno ze nosis.")
          << walker.message;
    }
    TBoard back;
    back.LoadText(log.Text(), "gameLog.txt");
    EXPECT_TRUE(start == back);
  }
  EXPECT_GT(nWon, 0);
  EXPECT_GT(all.nPickups, 0);
  EXPECT_GT(all.nDrops, 0);
  EXPECT_GT(all.nPickupAttempts, 0);
  EXPECT_GT(all.nStepsWithBurden, 0);
}

TEST(Robustness, TheWidestRangePlays) {
  // 100 is the largest range a file may ask for; it sees the whole board from anywhere.
  std::string lab = "12 9 100\n";
  lab += "ZZZZZZZZZZZZ\n";
  for (int y = 1; y < 8; ++y) lab += y == 4 ? "Z...B>.W...x\n" : "Z.B..#.....Z\n";
  lab += "ZZZZZZZZZZZZ\n";
  TBoard b = Lab(lab);
  TGame g(&b, b.Vis(), b.XStart(), b.YStart(), b.DirStart());
  TWalker walker(3, 400);
  TTempFile out;
  ASSERT_NO_THROW(g.RunGame(&walker, nullptr, out.get()));
  EXPECT_EQ(ReferenceView(b, g.X(), g.Y(), g.Dir(), g.Vis()), g.VisibleTiles());
}

}  // namespace
