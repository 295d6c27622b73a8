// The local game loop: trace, report and log against hand-written golden texts, the ways a game
// ends, the processor-time stopwatch, and the local game's set-up.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include "game/tavrik.h"
#include "helpers.h"
#include "platform/cputime.h"

namespace {

using testing_game::FileText;
using testing_game::Lab;
using testing_game::MaskCpu;
using testing_game::TScripted;
using testing_game::TTempFile;
using testing_game::TTempPath;

const std::string kData = TAVRIK_TEST_DATA;

// The last line of a text that ends with a line feed.
std::string LastLine(const std::string& s) {
  const size_t end = s.size() - (s.empty() || s.back() != '\n' ? 0 : 1);
  const size_t begin = s.rfind('\n', end == 0 ? 0 : end - 1);
  return s.substr(begin == std::string::npos ? 0 : begin + 1, end - (begin + 1));
}

struct Played {
  std::string out, log;
};

// Plays "robot" on a copy of "board" from its start, with the trace and report captured and a
// log when "withLog".
Played Play(TBoard board, IBehavior& robot, bool withLog = true) {
  TGame g(&board, board.Vis(), board.XStart(), board.YStart(), board.DirStart());
  TTempFile out, log;
  g.RunGame(&robot, withLog ? log.get() : nullptr, out.get());
  return {out.Text(), log.Text()};
}

struct GoldenCase {
  const char* name;
  std::vector<TMove_> moves;
  const char* golden;  // tests/data/<golden>.out and .log
  bool won;
  const char* message;
};

TEST(Runner, TraceReportAndLogMatchTheGoldenTexts) {
  const GoldenCase cases[] = {
      {"a win that moves a block and tries a wall",
       {moveForward, movePickUp, moveTurnRight, movePickUp, moveForward, moveUTurn, moveUTurn,
        moveTurnLeft, moveDrop, moveTurnRight, moveForward, moveTurnLeft, moveForward, moveForward,
        moveTurnLeft, moveForward, moveTurnRight, moveForward},
       "scripted_win",
       true,
       "Cestitamo, prisel si do izhoda."},
      {"an illegal second move",
       {moveTurnLeft, moveDrop},
       "scripted_error",
       false,
       "Ne mores spustiti kocke, ce je ne nosis."},
  };
  const TBoard board(kData + "/scripted.lab");
  for (const GoldenCase& c : cases) {
    SCOPED_TRACE(c.name);
    TScripted robot(c.moves, moveDrop);
    const Played p = Play(board, robot);
    EXPECT_EQ(FileText(kData + "/" + c.golden + ".out"), MaskCpu(p.out));
    EXPECT_EQ(FileText(kData + "/" + c.golden + ".log"), p.log);
    EXPECT_EQ(1, robot.nGetName);
    EXPECT_EQ(1, robot.nNewGame);
    EXPECT_EQ((std::vector<int>{6, 5, 3}), robot.newGameArgs);
    EXPECT_EQ(c.moves.size(), robot.nGetMove);
    EXPECT_EQ(1, robot.nGameOver);
    EXPECT_EQ(c.won, robot.won);
    EXPECT_EQ(c.message, robot.message);
  }
}

TEST(Runner, TheBehaviourLearnsItsBurdenAndView) {
  const TBoard board(kData + "/scripted.lab");
  TScripted robot({moveForward, movePickUp, moveTurnRight, movePickUp, moveForward, moveUTurn},
                  movePickUp);
  Play(board, robot);
  // The flag given with each request: carrying from the fourth move's pick-up on.
  EXPECT_EQ((std::vector<bool>{false, false, false, false, true, true, true}), robot.burdens);
  // The last request saw what the game sees after the U-turn.
  TBoard replay = board;
  TGame g(&replay, replay.Vis(), replay.XStart(), replay.YStart(), replay.DirStart());
  std::string err;
  for (size_t k = 0; k < 6; ++k) g.Step(robot.moves[k], err);
  EXPECT_EQ(g.VisibleTiles(), robot.lastView);
}

TEST(Runner, TheLogLoadsBackAsTheLabyrinthWithItsStart) {
  const TBoard board(kData + "/scripted.lab");
  TScripted robot(
      {moveForward, movePickUp, moveTurnRight, movePickUp, moveForward, moveTurnLeft, moveDrop},
      moveDrop);
  const Played p = Play(board, robot);
  ASSERT_NE(std::string::npos, p.log.find("\nMove Drop\n"));
  TBoard back;
  back.LoadText(p.log, "gameLog.txt");
  EXPECT_TRUE(board == back);
}

struct EndingCase {
  const char* name;
  const char* lab;
  std::vector<TMove_> moves;  // then TurnLeft for ever
  size_t nGetMove;            // requests expected
  int nMoves;                 // the report's total number of moves
  bool won;
  const char* message;
};

TEST(Runner, EveryWayAGameEnds) {
  constexpr const char* corridor = "5 3 1\nZZZZZ\nZ>..x\nZZZZZ\n";
  std::vector<TMove_> turnsThenWin(LocalMoveLimit - 1, moveTurnLeft);
  turnsThenWin.push_back(moveForward);  // 99999 left turns face the exit south of the start
  const EndingCase cases[] = {
      {"the first move is illegal",
       corridor,
       {moveDrop},
       1,
       0,
       false,
       "Ne mores spustiti kocke, ce je ne nosis."},
      {"the first move wins",
       "5 3 1\nZZZZZ\nZ..>x\nZZZZZ\n",
       {moveForward},
       1,
       1,
       true,
       "Cestitamo, prisel si do izhoda."},
      {"a win on the third move",
       corridor,
       {moveForward, moveForward, moveForward},
       3,
       3,
       true,
       "Cestitamo, prisel si do izhoda."},
      {"a win after a pick-up aimed at a wall",
       "5 3 1\nZZZZZ\nZ>#.Z\nZxZZZ\n",
       {movePickUp, moveTurnRight, moveForward},
       3,
       3,
       true,
       "Cestitamo, prisel si do izhoda."},
      {"an illegal seventh move",
       corridor,
       {moveTurnLeft, moveTurnRight, moveUTurn, moveUTurn, moveForward, moveForward, movePickUp},
       7,
       6,
       false,
       "Ne mores pobrati kocke, ce je pred tabo prazno polje."},
      {"only turning hits the move limit",
       corridor,
       {},
       LocalMoveLimit,
       LocalMoveLimit,
       false,
       "Naredil si prevec korakov."},
      {"a win on the last allowed move", "5 3 1\nZZZZZ\nZ.>.Z\nZZxZZ\n", turnsThenWin,
       LocalMoveLimit, LocalMoveLimit, true, "Cestitamo, prisel si do izhoda."},
  };
  for (const EndingCase& c : cases) {
    SCOPED_TRACE(c.name);
    TScripted robot(c.moves);
    const Played p = Play(Lab(c.lab), robot);
    EXPECT_EQ(c.nGetMove, robot.nGetMove);
    EXPECT_EQ(c.won, robot.won);
    EXPECT_EQ(c.message, robot.message);
    EXPECT_EQ(std::string(c.won ? "Won " : "Error ") + c.message, LastLine(p.log));
    EXPECT_EQ(std::string("- ") + (c.won ? "SUCCESS!" : "FAILURE!") + " (" + c.message + ")",
              LastLine(p.out));
    const std::string total = "- Total number of moves: " + std::to_string(c.nMoves) + ";";
    EXPECT_NE(std::string::npos, p.out.find(total)) << total;
    // One console line pair and one log line per request, the last numbered one below the count.
    const std::string last = "\nMove " + std::to_string(c.nGetMove - 1) + ": ";
    const std::string beyond = "\nMove " + std::to_string(c.nGetMove) + ": ";
    EXPECT_NE(std::string::npos, ("\n" + p.out).find(last));
    EXPECT_EQ(std::string::npos, ("\n" + p.out).find(beyond));
    size_t nLogMoves = 0;
    for (size_t k = 0; (k = p.log.find("\nMove ", k)) != std::string::npos; ++k) ++nLogMoves;
    EXPECT_EQ(c.nGetMove, nLogMoves);
  }
}

TEST(Runner, AFirstIllegalMoveLeavesEveryCounterAtZero) {
  TScripted robot({moveForward});
  const Played p = Play(Lab("5 3 1\nZZZZZ\nZ>#.Z\nZZxZZ\n"), robot);
  EXPECT_EQ(
      "Move 0: Forward\n"
      "New state: (1, 1), dir 0; CPU time = * sec\n"
      "RunGame report: board size 5 * 3, visibility 1\n"
      "- 0 steps w/ burden, 0 steps w/o burden\n"
      "- 0 turns w/ burden, 0 turns w/o burden\n"
      "- 0 u-turns w/ burden, 0 u-turns w/o burden\n"
      "- 0 pickups, 0 pickup attempts, 0 drops\n"
      "- Total number of moves: 0; totalCost = 0; CPU time = * sec\n"
      "- FAILURE! (Zadel si se v zid.)\n",
      MaskCpu(p.out));
}

TEST(Runner, WithoutALogTheNameIsNeverAsked) {
  const TBoard board(kData + "/scripted.lab");
  const std::vector<TMove_> moves = {moveForward, movePickUp, moveTurnRight, moveDrop};
  TScripted withLog(moves), withoutLog(moves);
  const Played a = Play(board, withLog, true);
  const Played b = Play(board, withoutLog, false);
  EXPECT_EQ(1, withLog.nGetName);
  EXPECT_EQ(0, withoutLog.nGetName);
  EXPECT_EQ("", b.log);
  EXPECT_EQ(MaskCpu(a.out), MaskCpu(b.out));
  EXPECT_EQ(withLog.nGetMove, withoutLog.nGetMove);
  EXPECT_EQ(withLog.message, withoutLog.message);
}

// Burns processor time until "done" holds or a generous bound of wall time has passed.
template <typename F>
void BurnUntil(F done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  volatile unsigned sink = 0;
  while (!done() && std::chrono::steady_clock::now() < end)
    for (int k = 0; k < 100000; ++k) sink = sink + unsigned(k);
}

TEST(Runner, CpuTimerNestsAndMeasuresOnlyTheOutermostInterval) {
  TCpuTimer t;
  EXPECT_EQ(0, t.Elapsed());
  EXPECT_EQ(0.0, t.Seconds());
  t.Start();
  t.Start();
  t.Stop();  // depth 1: still running
  BurnUntil([&] { return t.Elapsed() > 0; });
  const int64_t running = t.Elapsed();
  EXPECT_GT(running, 0);
  t.Stop();
  const int64_t stopped = t.Elapsed();
  EXPECT_GE(stopped, running);
  const int64_t clock = platform::ProcessUserTime();
  BurnUntil([&] { return platform::ProcessUserTime() > clock; });
  ASSERT_GT(platform::ProcessUserTime(), clock);
  EXPECT_EQ(stopped, t.Elapsed());  // stopped: the clock moved on, the timer did not
  EXPECT_DOUBLE_EQ(double(stopped) / 1e7, t.Seconds());
  // A new outermost interval adds to the total.
  t.Start();
  BurnUntil([&] { return t.Elapsed() > stopped; });
  t.Stop();
  EXPECT_GT(t.Elapsed(), stopped);
}

// The measured interval lies between two clock readings taken inside and outside it: the inner
// Start must not restart the interval, nor the inner Stop count it.
TEST(Runner, CpuTimerCountsTheOutermostIntervalOnce) {
  using platform::ProcessUserTime;
  auto burn = [](int64_t units) {
    const int64_t until = ProcessUserTime() + units;
    BurnUntil([&] { return ProcessUserTime() >= until; });
  };
  constexpr int64_t kGap = 20000;  // 2 ms of processor time between the readings
  TCpuTimer t;
  const int64_t outerStart = ProcessUserTime();
  t.Start();
  const int64_t innerStart = ProcessUserTime();
  burn(kGap);
  t.Start();
  burn(kGap);
  t.Stop();
  burn(kGap);
  const int64_t innerEnd = ProcessUserTime();
  t.Stop();
  const int64_t outerEnd = ProcessUserTime();
  ASSERT_GE(innerEnd - innerStart, 3 * kGap) << "the clock did not advance";
  EXPECT_GE(t.Elapsed(), innerEnd - innerStart);
  EXPECT_LE(t.Elapsed(), outerEnd - outerStart);
}

// A behaviour that burns processor time in every call and adds up what it burnt, by the same
// clock that the runner's timer reads.
class TBurner : public TScripted {
 public:
  TBurner() : TScripted({moveTurnLeft, moveDrop}) {}
  void NewGame(int w, int h, int vis) override {
    Burn();
    TScripted::NewGame(w, h, vis);
  }
  TMove_ GetMove(bool burden, std::vector<TVisibleTile> view) override {
    Burn();
    if (nGetMove == 0) burntBeforeFirstMove = burnt;
    return TScripted::GetMove(burden, std::move(view));
  }
  void GameOver(bool won, std::string message) override {
    Burn();
    TScripted::GameOver(won, std::move(message));
  }

  int64_t burnt = 0;                 // 100-ns units burnt inside the calls
  int64_t burntBeforeFirstMove = 0;  // of which before the first move was returned

 private:
  void Burn() {
    const int64_t from = platform::ProcessUserTime();
    BurnUntil([&] { return platform::ProcessUserTime() >= from + 200000; });  // 20 ms
    burnt += platform::ProcessUserTime() - from;
  }
};

// The seconds of every "CPU time = N.NN sec" in the text, in order.
std::vector<double> CpuFigures(const std::string& s) {
  std::vector<double> out;
  const std::string key = "CPU time = ";
  for (size_t k = 0; (k = s.find(key, k)) != std::string::npos; k += key.size())
    out.push_back(std::atof(s.c_str() + k + key.size()));
  return out;
}

TEST(Runner, TheTimerMeasuresEveryCallIntoTheBehaviour) {
  TBurner robot;
  const Played p = Play(TBoard(kData + "/scripted.lab"), robot);
  const std::vector<double> cpu = CpuFigures(p.out);
  ASSERT_EQ(3u, cpu.size());  // two moves, then the report
  // Each figure is rounded to hundredths, so it may lie up to 0.005 s below the time measured.
  EXPECT_GE(cpu[0], double(robot.burntBeforeFirstMove) / 1e7 - 0.005);
  EXPECT_GE(cpu[2], double(robot.burnt) / 1e7 - 0.005);
  EXPECT_GE(cpu[2], cpu[1]);
}

TEST(LocalGame, PlaysAMarkedLabyrinthWithoutDrawingAStart) {
  TTempPath logName;
  TTempFile out;
  TScripted robot({moveTurnLeft, moveDrop});
  std::srand(77);
  const int next = std::rand();
  std::srand(77);
  PlayLocalGame((kData + "/scripted.lab").c_str(), robot, logName.Name().c_str(), out.get());
  EXPECT_EQ(next, std::rand()) << "rand was called";
  EXPECT_EQ(FileText(kData + "/scripted_error.log"), FileText(logName.Name()));
  EXPECT_EQ(FileText(kData + "/scripted_error.out"), MaskCpu(out.Text()));
}

TEST(LocalGame, TheBuiltInLabyrinthGetsTheSameRandomStartOnAClearTile) {
  for (unsigned seed : {1u, 9u, 4242u}) {
    TBoard expected = BuiltInLabyrinth();
    std::srand(seed);
    ChooseRandomStart(expected);
    std::string logs[2];
    for (std::string& text : logs) {
      TTempPath logName;
      TTempFile out;
      TScripted robot({moveUTurn, moveUTurn}, moveDrop);
      std::srand(seed);
      PlayLocalGame(nullptr, robot, logName.Name().c_str(), out.get());
      text = FileText(logName.Name());
      EXPECT_EQ("Error Ne mores spustiti kocke, ce je ne nosis.", LastLine(text));
    }
    EXPECT_EQ(logs[0], logs[1]);
    TBoard back;
    back.LoadText(logs[0], "gameLog.txt");
    EXPECT_TRUE(expected == back) << logs[0];
    EXPECT_EQ(tileClear, BuiltInLabyrinth().Get(back.XStart(), back.YStart()));
  }
}

TEST(LocalGame, RunsWithoutALogWhenItCannotBeOpened) {
  TTempFile out;
  TScripted robot({moveForward, moveForward}, moveDrop);
  PlayLocalGame((kData + "/scripted.lab").c_str(), robot, "/nonexistent-dir/gameLog.txt",
                out.get());
  EXPECT_EQ(0, robot.nGetName);
  EXPECT_EQ(2u, robot.nGetMove);
  EXPECT_EQ("- FAILURE! (Zadel si se v zid.)", LastLine(out.Text()));
}

TEST(LocalGame, ABadLabyrinthStopsBeforeTheGame) {
  const TTempPath lab("5 3 1\nZZZZZ\nZ>..Z\nZZZZZ\n");  // no exit
  TTempPath logName;
  TTempFile out;
  TScripted robot({});
  try {
    PlayLocalGame(lab.Name().c_str(), robot, logName.Name().c_str(), out.get());
    ADD_FAILURE() << "played";
  } catch (const TContractError& e) {
    EXPECT_STREQ("hasExits", e.Condition());
  }
  EXPECT_EQ(0, robot.nNewGame);
  const TTempPath far("10 10 101\n");
  try {
    PlayLocalGame(far.Name().c_str(), robot, logName.Name().c_str(), out.get());
    ADD_FAILURE() << "played";
  } catch (const TContractError& e) {
    EXPECT_EQ(far.Name() + ":1:7: visibility 101 out of range; it is at most 100 (vis <= MaxVis)",
              DescribeContractError(e));
  }
}

}  // namespace
