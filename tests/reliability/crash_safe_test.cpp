// Killing the local game or the server with SIGKILL in the middle of a game leaves a game log
// that holds every move asked for before the kill and loads back as a labyrinth.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "game/tavrik.h"
#include "robot/tavrikmy.h"
#include "tests/server/support.h"

namespace {

using testsupport::ReadFile;
using testsupport::TExit;
using testsupport::TPeer;
using testsupport::TProcess;
using testsupport::TTempDir;

// A labyrinth whose only exit is walled in: the robot explores, tests the walls that look like
// blocks, and then turns until the move limit, so the game is long.
std::string HopelessLabyrinth() {
  const int w = 30, h = 30;
  TBoard b(w, h, 3);
  b.SetBorderWalls();
  b.Set(w / 2, 0, tileExit);
  b.Set(w / 2, 1, tileWall);
  for (int y = 3; y < h - 2; y += 4)
    for (int x = 2; x < w - 2; ++x)
      if ((x + y) % 7 != 0) b.Set(x, y, tileWall);
  b.SetStart(1, 1, dirEast);
  std::string text;
  char* buf = nullptr;
  size_t size = 0;
  FILE* f = open_memstream(&buf, &size);
  b.Save(f);
  std::fclose(f);
  text.assign(buf, size);
  std::free(buf);
  return text;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The "Move ..." lines of a game log.
std::vector<std::string> LoggedMoves(const std::string& log) {
  std::vector<std::string> moves;
  for (const std::string& line : Lines(log))
    if (line.compare(0, 5, "Move ") == 0) moves.push_back(line.substr(5));
  return moves;
}

// Waits (bounded) until "path" holds at least n move lines; false when the time ran out.
bool WaitForMoves(const std::string& path, size_t n, int timeoutMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < end) {
    if (LoggedMoves(ReadFile(path)).size() >= n) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

// The log must end with a whole line and load as the labyrinth it was played on.
void ExpectLoadsAs(const std::string& log, const std::string& lab, const std::string& name) {
  ASSERT_FALSE(log.empty());
  EXPECT_EQ('\n', log.back()) << name << " ends inside a line";
  TBoard played, logged;
  played.LoadText(lab, "lab");
  ASSERT_NO_THROW(logged.LoadText(log, name));
  EXPECT_TRUE(logged == played) << name << " does not load as the labyrinth played";
}

TEST(CrashSafety, KilledLocalGameKeepsEveryMoveAskedFor) {
  TTempDir dir;
  const std::string lab = HopelessLabyrinth();
  testsupport::WriteFile(dir.File("lab.txt"), lab);
  TProcess game;
  ASSERT_TRUE(game.Start(
      {"/bin/sh", "-c", "cd '" + dir.Path() + "' && exec '" TAVRIK_EXE "' lab.txt"}, dir));
  const std::string logPath = dir.File("gameLog.txt");
  ASSERT_TRUE(WaitForMoves(logPath, 300, 60000)) << "the game did not get going";
  ASSERT_EQ(0, kill(game.Pid(), SIGKILL));
  const TExit end = game.Wait(10000);
  ASSERT_FALSE(end.exited) << "the game had ended before the kill";

  const std::string log = ReadFile(logPath);
  ExpectLoadsAs(log, lab, "gameLog.txt");
  const std::vector<std::string> moves = LoggedMoves(log);
  std::printf("local game killed after %zu logged moves\n", moves.size());

  // The same game played here asks for exactly the logged moves, in order.
  TBoard board;
  board.LoadText(lab, "lab");
  TGame reference(&board, board.Vis(), board.XStart(), board.YStart(), board.DirStart());
  const std::unique_ptr<IBehavior> robot = CreateMyBehavior();
  robot->NewGame(reference.W(), reference.H(), reference.Vis());
  for (size_t i = 0; i < moves.size(); ++i) {
    const TMove_ move = robot->GetMove(reference.Burden(), reference.VisibleTiles());
    ASSERT_EQ(LogMoveName(move), moves[i]) << "move " << i;
    std::string err;
    ASSERT_TRUE(reference.Step(move, err)) << err;
  }
}

TEST(CrashSafety, KilledServerKeepsEveryMoveApplied) {
  TTempDir dir;
  const std::string lab = HopelessLabyrinth();
  testsupport::WriteFile(dir.File("lab.txt"), lab);
  const std::string logPath = dir.File("game.txt");
  TProcess server;
  const int port = testsupport::StartServer(server, dir, [&](int) {
    return std::vector<std::string>{"-lab", dir.File("lab.txt"), "-maxPotez", "1000000", "-log",
                                    logPath};
  });
  ASSERT_GT(port, 0) << server.Err();

  // The client turns left for ever; every view it gets follows a move that the server applied.
  TPeer peer;
  ASSERT_TRUE(peer.Connect(port));
  peer.Send("AVE Killer\r\nBUDEN\r\n");
  size_t views = 0;
  while (views < 2000) {
    const std::string line = peer.ReadLine();
    ASSERT_FALSE(line.empty()) << "the server stopped talking";
    if (line.compare(0, 3, "QV ") != 0) continue;
    ++views;
    peer.Send("QVR levo\r\n");
  }
  ASSERT_EQ(0, kill(server.Pid(), SIGKILL));
  ASSERT_FALSE(server.Wait(10000).exited) << "the server had ended before the kill";

  const std::string log = ReadFile(logPath);
  ExpectLoadsAs(log, lab, "game.txt");
  const std::vector<std::string> moves = LoggedMoves(log);
  std::printf("server killed after %zu views sent and %zu logged moves\n", views, moves.size());
  // Each view after the first follows an applied move; the last move sent may be logged too.
  EXPECT_GE(moves.size() + 1, views);
  EXPECT_LE(moves.size(), views);
  for (const std::string& m : moves) ASSERT_EQ("TurnLeft", m);
}

}  // namespace
