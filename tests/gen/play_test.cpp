// The built-in robot plays generated labyrinths to their end: it wins every solvable one and
// plays a sealed one to the move limit; the program tavrik does the same from the files.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "game/tavrik.h"
#include "gen/cost.h"
#include "gen/digest.h"
#include "gen/generate.h"
#include "robot/tavrikmy.h"
#include "tests/gen/labyrinths.h"
#include "tests/gen/run.h"

namespace {

// Plays the built-in robot on "b" as the local game does, without trace or log.
bool RobotWins(TBoard b, TGameStats& stats) {
  if (b.XStart() < 0) ChooseRandomStart(b);
  CheckPlayable(b, "");
  TGame game(&b, b.Vis(), b.XStart(), b.YStart(), b.DirStart());
  TMyBehavior robot;
  FILE* const devNull = std::fopen("/dev/null", "w");
  game.RunGame(&robot, nullptr, devNull);
  std::fclose(devNull);
  stats = game.Stats();
  return b.Get(game.X(), game.Y()) == tileExit;
}

TEST(PlayTest, TheRobotWinsEverySolvableKind) {
  for (const char* kind : {"maze", "maze:algo=wilson", "braid", "rooms", "field", "caves"})
    for (const char* extra : {"size=21x21", "size=37x23,blocks=0.2,hidden-walls=0.3,exits=2",
                              "size=9x4,start=none", "size=3x3", "size=100x100,vis=8"})
      for (const char* seed : {"1", "2"}) {
        const std::string recipe = std::string(kind) +
                                   (std::string(kind).find(':') != std::string::npos ? "," : ":") +
                                   extra + ",seed=" + seed;
        const TBoard b = Generate(gentest::Recipe(recipe));
        TGameStats stats;
        EXPECT_TRUE(RobotWins(b, stats)) << recipe;
        // A robot that learns the board as it goes never beats the full-knowledge cost.
        if (b.XStart() >= 0) {
          EXPECT_GE(stats.TotalCost(), FullKnowledgeCost(b).value()) << recipe;
        }
      }
}

TEST(PlayTest, ASealedLabyrinthLastsToTheMoveLimit) {
  for (const char* recipe : {"maze:size=7x5,sealed", "caves:size=9x9,sealed,exits=3,walls=0.2",
                             "rooms:size=8x8,sealed,blocks=0.3"}) {
    TGameStats stats;
    EXPECT_FALSE(RobotWins(Generate(gentest::Recipe(recipe)), stats)) << recipe;
    EXPECT_EQ(stats.TotalMoves(), LocalMoveLimit) << recipe;
  }
}

TEST(PlayTest, TavrikPlaysTheFiles) {
  gentest::TTempDir dir;
  const std::vector<std::pair<std::string, const char*>> cases = {
      {"braid:size=30x20,blocks=0.1,seed=5", "SUCCESS!"},
      {"field:size=15x10,start=none", "SUCCESS!"},  // tavrik draws the start
      {"maze:size=5x5,sealed", "FAILURE!"},
  };
  for (const auto& [recipe, verdict] : cases) {
    const gentest::TRun gen = gentest::Run({TAVRIK_GEN_EXE, recipe, "-o", "lab.txt"}, dir.Path());
    ASSERT_EQ(gen.status, 0) << gen.err;
    const gentest::TRun play = gentest::Run({TAVRIK_EXE, "lab.txt"}, dir.Path());
    EXPECT_EQ(play.status, 0) << recipe << ": " << play.err;
    EXPECT_NE(play.out.find(verdict), std::string::npos) << recipe;
  }
}

}  // namespace
