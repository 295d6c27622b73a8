// The replay against the game as it was played: a game is run by the real runner, which writes
// its log; the record made from that log must hold, move for move, what the game handed the
// robot and where the runner's trace put it.
#include "replay/record.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

#include "robot/tavrikmy.h"
#include "tests/replay/helpers.h"
#include "tests/replay/walker.h"

namespace {

using namespace testing_replay;
using replay::TGameRecord;
using replay::TOutcome;

// The live half of the comparison: PlayLive fills it from the running game, and ExpectSameGame
// holds it against the record replayed from that game's log. One entry of live belongs to one call
// of GetMove.
struct TPlayed {
  std::vector<TLiveState> live;
  TGameStats stats;  // the game's counters at its end
  TBoard end;        // the board at its end
};

// Plays "robot" on "board" with the real runner; the log goes to "logName".
TPlayed PlayLive(TBoard board, IBehavior& robot, const std::string& logName) {
  TRecordingBehavior rec(robot);
  FILE* log = std::fopen(logName.c_str(), "w");
  FILE* out = std::tmpfile();
  // The game works on this function's own copy of the board. The caller's board keeps its start
  // state, and the copy, changed by pick-ups and drops, is returned as the end board.
  TGame game(&board, board.Vis(), board.XStart(), board.YStart(), board.DirStart());
  game.RunGame(&rec, log, out);
  // Closing flushes the log, which the callers then read by its name.
  std::fclose(log);
  std::rewind(out);
  char line[256];
  size_t i = 0;
  while (std::fgets(line, sizeof line, out)) {
    // State lines and moves are paired by order: i goes up only when a line gives all three
    // numbers, so the third state line fills live[2]. Once every recorded move has its position, s
    // is null and further lines are passed over.
    TLiveState* s = i < rec.live.size() ? &rec.live[i] : nullptr;
    if (s && std::sscanf(line, "New state: (%d, %d), dir %d;", &s->x, &s->y, &s->dir) == 3) ++i;
  }
  std::fclose(out);
  EXPECT_EQ(i, rec.live.size());
  return TPlayed{rec.live, game.Stats(), board};
}

// Move i leads from state i to state i + 1, so view and burden are compared at n, position and
// direction at n + 1. An ASSERT that fails leaves only this function; the calling test goes on.
void ExpectSameGame(const TPlayed& p, const TGameRecord& r) {
  ASSERT_EQ(r.steps.size(), p.live.size());
  for (size_t i = 0; i < p.live.size(); ++i) {
    const int n = int(i);
    ASSERT_EQ(r.View(n), p.live[i].view) << "the view before move " << i + 1;
    ASSERT_EQ(r.Burden(n), p.live[i].burden) << "before move " << i + 1;
    ASSERT_EQ(r.X(n + 1), p.live[i].x) << "after move " << i + 1;
    ASSERT_EQ(r.Y(n + 1), p.live[i].y) << "after move " << i + 1;
    ASSERT_EQ(r.Dir(n + 1), p.live[i].dir) << "after move " << i + 1;
    ASSERT_EQ(r.steps[i].cost, r.steps[i].stats.TotalCost());
  }
  const TGameStats s = r.Stats(r.StateCount() - 1);
  // Compares the counters byte for byte, so one added to TGameStats is covered too. This relies on
  // a struct without padding, whose bytes would have no set value.
  EXPECT_EQ(std::memcmp(&s, &p.stats, sizeof s), 0);
  EXPECT_TRUE(replay::BoardAt(r, r.StateCount() - 1) == p.end);
}

// Board and robot are made by functions, so a case builds them when its test runs and not while
// the static table is set up. A game uses its robot up: the script robot, for one, keeps its place
// in the list of moves.
struct TLiveCase {
  const char* name;
  std::function<TBoard()> board;
  std::function<std::unique_ptr<IBehavior>()> robot;
  TOutcome outcome;
  const char* message;
  size_t moves;  // 0: any
};

TBoard Lab(const std::string& text) {
  TBoard b;
  b.LoadText(text, "test.lab");
  return b;
}

const TLiveCase LiveCases[] = {
    {"BuiltInRobotWins",
     [] {
       TBoard b = BuiltInLabyrinth();
       b.SetStart(2, 6, dirNorth);
       return b;
     },
     [] { return CreateMyBehavior(); }, TOutcome::won, "Cestitamo, prisel si do izhoda.", 0},
    {"ScriptEndsWithAnIllegalMove",
     [] { return Lab("6 5 3\nZZZZZZ\nZ>.#.Z\nZ.B..x\nZ....Z\nZZZZZZ\n"); },
     [] {
       // From (1, 1) facing east the robot goes to (2, 1), picks at the wall in (3, 1) without
       // getting a block, turns south and lifts the block from (2, 2). It steps there, puts the
       // block down in (2, 3) and walks into it: the seventh move is the refused one.
       return std::make_unique<TScriptBehavior>(std::vector<TMove_>{
           moveForward, movePickUp, moveTurnRight, movePickUp, moveForward, moveDrop, moveForward});
     },
     TOutcome::error, "Zadel si se v zid.", 7},
    {"WalkerOnALargeBoardToTheMoveLimit", [] { return RandomLabyrinth(100, 100, 10, 7); },
     [] { return std::make_unique<TWalker>(11); }, TOutcome::error, "Naredil si prevec korakov.",
     size_t(LocalMoveLimit)},
    {"BuiltInRobotWalledInToTheMoveLimit",
     [] { return Lab("7 5 4\nZZZZZZZ\nZ>.B#.Z\nZ...#.x\nZ...#.Z\nZZZZZZZ\n"); },
     [] { return CreateMyBehavior(); }, TOutcome::error, "Naredil si prevec korakov.",
     size_t(LocalMoveLimit)},
};

class LiveGame : public testing::TestWithParam<TLiveCase> {};

TEST_P(LiveGame, ReplayHoldsWhatTheGameReported) {
  const TLiveCase& c = GetParam();
  TTempDir dir;
  const std::unique_ptr<IBehavior> robot = c.robot();
  const TPlayed played = PlayLive(c.board(), *robot, dir.File("gameLog.txt"));
  const TGameRecord r = replay::ReplayFile(dir.File("gameLog.txt"));
  ExpectSameGame(played, r);
  EXPECT_EQ(r.outcome, c.outcome);
  EXPECT_EQ(r.message, c.message);
  if (c.moves) {
    EXPECT_EQ(r.steps.size(), c.moves);
  }
  EXPECT_EQ(r.playerName, robot->GetName());
}

// The case's name ends the test's name, so it must be unique in the table and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Games, LiveGame, testing::ValuesIn(LiveCases),
                         [](const testing::TestParamInfo<TLiveCase>& i) { return i.param.name; });

TEST(Replay, WalkerGamesChangeTilesAndShareViews) {
  TTempDir dir;
  TWalker walker(3);
  PlayLive(RandomLabyrinth(30, 20, 6, 5), walker, dir.File("log.txt"));
  const TGameRecord r = replay::ReplayFile(dir.File("log.txt"));
  // Every pick-up of a block and every drop changes the tile in front, and nothing else does.
  size_t pickups = 0, drops = 0;
  for (const replay::TReplayStep& s : r.steps) {
    // A pick-up at a wall changes no tile, hence the look at changed; a drop that the game refuses
    // is left out by legal.
    const bool moved =
        s.legal && (s.move == moveDrop || (s.move == movePickUp && !s.changed.empty()));
    EXPECT_EQ(s.changed.size(), moved ? 1u : 0u);
    pickups += s.move == movePickUp && !s.changed.empty();
    drops += s.move == moveDrop && !s.changed.empty();
  }
  const TGameStats last = r.Stats(r.StateCount() - 1);
  EXPECT_EQ(pickups, size_t(last.nPickups));
  EXPECT_EQ(drops, size_t(last.nDrops));
  EXPECT_GT(pickups, 0u);
  EXPECT_GT(drops, 0u);
  // Fewer views than moves shows that states share stored views.
  EXPECT_LT(r.views.size(), r.steps.size());
}

TEST(Replay, ServerLogKeepsItsCheckedStats) {
  const replay::TParsedLog log = replay::ParseGameLog(Data("server_win.log"), "server_win.log");
  const TGameRecord r = replay::Replay(log);
  EXPECT_EQ(r.outcome, TOutcome::won);
  EXPECT_EQ(r.playerName, "TMyBehavior");
  ASSERT_EQ(r.stats.size(), 12u);
  EXPECT_EQ(r.stats[9].name, "TotalMoves");
  EXPECT_EQ(r.stats[9].value, std::to_string(r.steps.size()));
  EXPECT_EQ(r.stats[11].name, "CpuTimeSec");
}

// The server's log of the built-in robot (tavrik-server with tavrik-client) and the local game's
// log of the same labyrinth replay to the same states.
TEST(Replay, ServerAndLocalLogsOfOneGameAgree) {
  TTempDir dir;
  TBoard board;
  board.Load(std::string(TAVRIK_TEST_DATA) + "/scripted.lab");
  const std::unique_ptr<IBehavior> robot = CreateMyBehavior();
  PlayLive(board, *robot, dir.File("gameLog.txt"));
  const TGameRecord local = replay::ReplayFile(dir.File("gameLog.txt"));
  const TGameRecord server = replay::Replay(replay::ParseGameLog(Data("server_win.log"), "s"));
  // Has to stop the test on a difference, because the loop reads the server's record with the
  // local game's state numbers.
  ASSERT_EQ(local.steps.size(), server.steps.size());
  for (int n = 0; n < local.StateCount(); ++n) {
    EXPECT_EQ(local.X(n), server.X(n));
    EXPECT_EQ(local.Y(n), server.Y(n));
    EXPECT_EQ(local.Dir(n), server.Dir(n));
    EXPECT_EQ(local.View(n), server.View(n));
  }
  EXPECT_EQ(local.outcome, server.outcome);
}

TEST(Replay, FirstSeenAndVisitsFollowTheStates) {
  const TGameRecord r = replay::Replay(
      replay::ParseGameLog(ReadFile(std::string(TAVRIK_TEST_DATA) + "/scripted_win.log"), "w"));
  const std::vector<int> seen = replay::FirstSeen(r);
  const std::vector<int> visits = replay::VisitCounts(r);
  const int w = r.board.W();
  // The start cell is visited first; the robot never sees its own cell at the start.
  EXPECT_GE(visits[r.board.XStart() + r.board.YStart() * w], 1);
  for (int n = 0; n < r.StateCount(); ++n)
    for (const TVisibleTile& vt : r.View(n)) {
      const TViewFrame frame(r.Dir(n));
      const int cx = frame.CellX(r.X(n), vt), cy = frame.CellY(r.Y(n), vt);
      if (cx < 0 || cy < 0 || cx >= w || cy >= r.board.H()) continue;  // beyond an exit
      // seen holds the number of the first state that showed the cell, so it cannot be later than
      // a state n that shows it.
      ASSERT_GE(seen[cx + cy * w], 0);
      ASSERT_LE(seen[cx + cy * w], n);
    }
  int total = 0;
  for (const int v : visits) total += v;
  // Starts at 1 for the start state, and only a change of cell adds to it: (1, 1), (2, 1), (2, 1),
  // (2, 2) gives 3, as the turn in the middle is no new visit.
  int arrivals = 1;
  for (int n = 1; n < r.StateCount(); ++n) arrivals += r.X(n) != r.X(n - 1) || r.Y(n) != r.Y(n - 1);
  EXPECT_EQ(total, arrivals);
}

}  // namespace
