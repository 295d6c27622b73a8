// The regret of games played by the real runner: the full-knowledge cost after every move against
// a plain search from that state on the board as it then stands, zero throughout for a robot that
// walks a cheapest way, and falling only where a block is picked up.
#include "replay/regret.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "gen/cost.h"
#include "gen/generate.h"
#include "robot/tavrikmy.h"
#include "tests/gen/labyrinths.h"
#include "tests/gen/plain_cost.h"
#include "tests/replay/walker.h"

namespace {

using replay::TGameRecord;

const char* const Kinds[] = {"maze", "braid", "rooms", "field", "caves"};

TGameRecord Played(const TBoard& board, IBehavior& robot) {
  return replay::Replay(replay::ParseGameLog(testing_replay::GameLog(board, robot), "game.txt"));
}

// Plays a cheapest way from the start, found by the plain search on the whole board, with every
// block carried aside as the search says.
class TPathWalker : public IBehavior {
 public:
  explicit TPathWalker(const TBoard& b)
      : moves(gentest::PlainWay(b, b.XStart(), b.YStart(), b.DirStart(), false).moves) {}
  std::string GetName() override { return "PathWalker"; }
  void NewGame(int, int, int) override {}
  TMove_ GetMove(bool, std::vector<TVisibleTile>) override {
    return next < moves.size() ? moves[next++] : moveTurnLeft;
  }
  void GameOver(bool, std::string) override {}

 private:
  std::vector<TMove_> moves;
  size_t next = 0;
};

// The robots of these tests, by name, each made afresh for a game.
std::unique_ptr<IBehavior> Robot(const std::string& name, const TBoard& b) {
  if (name == "builtin") return CreateMyBehavior();
  if (name == "walker") return std::make_unique<testing_replay::TWalker>(5, 600);
  if (name == "shifter") return std::make_unique<testing_replay::TShifter>(5, 600);
  if (name == "toggler") return std::make_unique<testing_replay::TToggler>(5, 600);
  return std::make_unique<TPathWalker>(b);
}

TEST(Regret, FullCostAgreesWithAPlainSearchAfterEveryMove) {
  for (const char* kind : Kinds)
    for (const char* robot : {"builtin", "walker", "shifter", "toggler"}) {
      const std::string recipe =
          std::string(kind) + ":size=19x13,seed=3,blocks=0.3,hidden-walls=0.3";
      const TBoard start = Generate(gentest::Recipe(recipe));
      const TGameRecord r = Played(start, *Robot(robot, start));
      const std::vector<int> full = replay::FullKnowledgeCosts(r);
      ASSERT_EQ(full.size(), size_t(r.StateCount()));
      TBoard b = start;
      int changes = 0;
      for (int n = 0; n < r.StateCount(); ++n) {
        if (n > 0)
          for (const replay::TChangedTile& c : r.steps[size_t(n - 1)].changed) {
            b.Set(c.x, c.y, c.tile);
            ++changes;
          }
        const bool won = n > 0 && b.Get(r.X(n), r.Y(n)) == tileExit;
        const int want =
            won ? 0 : gentest::PlainCost(b, r.X(n), r.Y(n), r.Dir(n), r.Burden(n)).value_or(-1);
        ASSERT_EQ(full[size_t(n)], want) << robot << " on " << recipe << " after move " << n;
      }
      EXPECT_EQ(full[0], FullKnowledgeCost(start).value_or(-1)) << recipe;
      if (std::string(robot) == "shifter" || std::string(robot) == "toggler") {
        EXPECT_GT(changes, 20) << recipe;
      }
    }
}

TBoard Lab(const std::string& text) {
  TBoard b;
  b.LoadText(text, "test.lab");
  return b;
}

std::vector<int> RegretsOf(const TGameRecord& r) {
  const std::vector<int> full = replay::FullKnowledgeCosts(r);
  std::vector<int> out;
  for (int n = 0; n < r.StateCount(); ++n)
    out.push_back(replay::RegretAt(r, full, n).value_or(-999));
  return out;
}

// A robot that plays the cheapest way of the whole board pays at every move exactly what the way
// said: on boards of every kind, and with blocks carried aside as the way plans them.
TEST(Regret, ZeroThroughoutOnACheapestWay) {
  std::vector<std::pair<std::string, TBoard>> boards;
  for (const char* kind : Kinds) {
    const std::string recipe = std::string(kind) + ":size=23x15,seed=6,exits=2";
    boards.emplace_back(recipe, Generate(gentest::Recipe(recipe)));
  }
  boards.emplace_back("a block put down beside",
                      Lab("9 4 1\nZZZZZZZZZ\nZ>B.....x\nZ.#######\nZZZZZZZZZ\n"));
  boards.emplace_back("a block put down behind", Lab("9 3 1\nZZZZZZZZZ\nZ.>B....x\nZZZZZZZZZ\n"));
  boards.emplace_back("a block with no room: carried a step, put down behind",
                      Lab("9 3 1\nZZZZZZZZZ\nZ#>B....x\nZZZZZZZZZ\n"));
  for (const auto& [what, start] : boards) {
    TPathWalker robot(start);
    const TGameRecord r = Played(start, robot);
    ASSERT_EQ(r.outcome, replay::TOutcome::won) << what;
    EXPECT_EQ(r.steps.back().cost, FullKnowledgeCost(start)) << what;
    const std::vector<int> regrets = RegretsOf(r);
    EXPECT_EQ(regrets, std::vector<int>(regrets.size(), 0)) << what;
  }
}

// The full-knowledge cost plans every block carried aside; where carrying it on to the exit is
// cheaper, the regret falls at the pick-up, and rises again when the robot carries it aside after
// all.
TEST(Regret, FallsWhereCarryingOnIsCheaper) {
  const TBoard start = Lab("6 3 1\nZZZZZZ\nZ#>B.x\nZZZZZZ\n");
  TPathWalker robot(start);
  const TGameRecord r = Played(start, robot);
  // PickUp, Forward, UTurn, Drop, UTurn, Forward, Forward: 10 in all, carrying on from the
  // pick-up 2 + 2 + 2.
  EXPECT_EQ(RegretsOf(r), (std::vector<int>{0, -2, -2, 0, 0, 0, 0, 0}));
}

// The regret falls only at a move that picks a block up: every other move, with a block or
// without, costs at least what it takes off the full-knowledge cost.  So on boards without blocks
// it never falls; on boards with them it does fall at some pick-ups (carrying on beats the
// carrying aside that the cost plans for a robot without a block).
TEST(Regret, FallsOnlyWhereABlockIsPickedUp) {
  int fallsAtPickUps = 0;
  for (const char* kind : Kinds)
    for (const char* blocks : {"", ",blocks=0.2,hidden-walls=0.3"})
      for (const char* robot : {"builtin", "walker", "shifter"}) {
        const std::string recipe = std::string(kind) + ":size=31x21,seed=2" + blocks;
        const TBoard start = Generate(gentest::Recipe(recipe));
        const TGameRecord r = Played(start, *Robot(robot, start));
        const std::vector<int> full = replay::FullKnowledgeCosts(r);
        int rises = 0;
        for (int n = 1; n < r.StateCount(); ++n) {
          const std::optional<int> before = replay::RegretAt(r, full, n - 1),
                                   now = replay::RegretAt(r, full, n);
          ASSERT_TRUE(before && now) << robot << " on " << recipe;
          rises += *now > *before;
          if (*now >= *before) continue;
          const replay::TReplayStep& s = r.steps[size_t(n - 1)];
          ASSERT_TRUE(s.move == movePickUp && !s.changed.empty())
              << robot << " on " << recipe << ": the regret fell at move " << n << ", "
              << LogMoveName(s.move);
          ++fallsAtPickUps;
        }
        EXPECT_GT(rises, 0) << robot << " on " << recipe << ": a game that shows nothing";
      }
  EXPECT_GT(fallsAtPickUps, 0);
}

// Where no exit can be reached there is no regret to tell, and the record says so.
TEST(Regret, NoneOnASealedLabyrinth) {
  const TBoard start = Generate(gentest::Recipe("maze:size=15x11,seed=1,sealed"));
  testing_replay::TWalker walker(3, 50);
  const TGameRecord r = Played(start, walker);
  const std::vector<int> full = replay::FullKnowledgeCosts(r);
  for (int n = 0; n < r.StateCount(); ++n) {
    EXPECT_EQ(full[size_t(n)], -1);
    EXPECT_FALSE(replay::RegretAt(r, full, n).has_value());
  }
}

}  // namespace
