// External robot programs in the arena: the robot client plays as the built-in robot does, and
// robots that hang, crash, talk nonsense or leave children behind lose with the right cause and
// leave no process behind.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "arena/run.h"
#include "platform/console.h"
#include "tests/arena/support.h"

namespace {

using arenatest::Arena;
using arenatest::LabText;
using arenatest::ReadFile;
using arenatest::ReadResults;
using arenatest::TTempDir;
using arenatest::WriteFile;

std::string Robots() { return TAVRIK_ROBOTS_DIR; }

void WriteLabs(const std::string& dir) {
  mkdir(dir.c_str(), 0777);
  WriteFile(dir + "/a.lab", LabText({"ZZZZZZZZZZ", "Z>...#...Z", "Z.##...B.Z", "Z....#...x",
                                     "Z.B..#...Z", "ZZZZZZZZZZ"},
                                    3));
  WriteFile(dir + "/b.lab",
            LabText({"ZZZZZZZZ", "Z.....#Z", "Z.#B#..x", "Z.....#Z", "Zv#....Z", "ZZZZZZZZ"}, 2));
}

// The lines of a game log from "PlayerName" on, without the player's name and the measured
// Stats lines: what two robots playing the same moves write alike.
std::string GameLines(const std::string& log) {
  std::string out;
  size_t at = 0;
  while (at < log.size()) {
    const size_t end = std::min(log.find('\n', at), log.size());
    const std::string line = log.substr(at, end - at);
    at = end + 1;
    if (line.rfind("PlayerName ", 0) == 0 || line.rfind("Stats CpuTimeSec", 0) == 0 ||
        line.rfind("Stats MoveMs", 0) == 0)
      continue;
    out += line + "\n";
  }
  return out;
}

TEST(External, TheRobotClientPlaysAsTheBuiltinRobot) {
  TTempDir tmp;
  WriteLabs(tmp.File("labs"));
  const auto run = Arena(
      {"run", "--builtin", "--robot", std::string("client=") + TAVRIK_CLIENT_EXE + " {host} {port}",
       "labs", "--starts", "4", "-j", "4", "--out", "out"},
      tmp.Path());
  ASSERT_EQ(run.status, 0) << run.err;
  const auto results = ReadResults(tmp.File("out"));
  ASSERT_EQ(results.size(), 20u);
  int compared = 0;
  for (const auto& [key, builtin] : results) {
    if (builtin.robot != "builtin") continue;
    const auto client = std::find_if(results.begin(), results.end(), [&](const auto& kv) {
      return kv.second.robot == "client" && kv.second.labyrinth == builtin.labyrinth &&
             kv.second.startIndex == builtin.startIndex;
    });
    ASSERT_NE(client, results.end()) << key;
    const arena::TGameResult& c = client->second;
    EXPECT_EQ(c.cause, builtin.cause) << key << ": " << c.message;
    EXPECT_EQ(c.message, builtin.message);
    EXPECT_EQ(c.moves, builtin.moves);
    EXPECT_EQ(c.stats.TotalCost(), builtin.stats.TotalCost());
    EXPECT_EQ(GameLines(ReadFile(tmp.File("out/" + c.log))),
              GameLines(ReadFile(tmp.File("out/" + builtin.log))))
        << key;
    EXPECT_NE(ReadFile(tmp.File("out/" + c.log)).find("\nStats CpuTimeSec "), std::string::npos);
    ++compared;
  }
  EXPECT_EQ(compared, 10);
}

TEST(External, TheWallFollowerExamplePlaysUnchanged) {
  TTempDir tmp;
  WriteLabs(tmp.File("labs"));
  const auto run =
      Arena({"run", "--robot",
             "wall=/usr/bin/python3 " + std::string(TAVRIK_SOURCE_DIR) +
                 "/examples/wall_follower.py {host} {port}",
             "--robot", "env=/usr/bin/python3 " + Robots() + "/misbehave.py play env env", "labs",
             "--max-moves", "300", "--out", "out"},
            tmp.Path());
  ASSERT_EQ(run.status, 0) << run.err;
  for (const auto& [key, r] : ReadResults(tmp.File("out"))) {
    EXPECT_TRUE(r.cause == TEnding::won || r.cause == TEnding::illegalMove ||
                r.cause == TEnding::moveLimit)
        << key << ": " << EndingName(r.cause) << " " << r.message;
    EXPECT_GT(r.moves, 0) << key;
  }
}

TEST(External, MisbehavingRobotsLoseWithTheirCauseAndLeaveNothingBehind) {
  TTempDir tmp;
  WriteLabs(tmp.File("labs"));
  // Ended by a dash, so that the marker of a test process whose number only begins with this
  // one's (another suite run on the same machine) does not hold it.
  const std::string marker = "arena-test-marker-" + std::to_string(getpid()) + "-";
  auto robot = [&](const char* how) {
    return std::string(how) + "=/usr/bin/python3 " + Robots() + "/misbehave.py " + how +
           " {host} {port} " + marker;
  };
  std::vector<std::string> args = {
      "run", "labs", "-j", "8", "--move-ms", "300", "--first-move-ms", "5000", "--out", "out"};
  for (const char* how : {"hang", "exit", "garbage", "fork"})
    args.insert(args.end(), {"--robot", robot(how)});
  const auto run = Arena(args, tmp.Path());
  ASSERT_EQ(run.status, 0) << run.err;
  // The processor limit alone, so that no wall-clock limit can come first on a busy machine.
  const auto spin = Arena({"run", "labs", "--robot", robot("spin"), "--max-cpu", "0.3", "--move-ms",
                           "0", "--out", "spin"},
                          tmp.Path());
  ASSERT_EQ(spin.status, 0) << spin.err;
  const struct {
    const char* robot;
    TEnding cause;
    const char* message;
    int moves;
  } expected[] = {
      {"hang", TEnding::moveTime, "Prekoracil si cas za potezo.", 9},
      {"exit", TEnding::crash,
       "the robot program ended before it connected (it exited with status 1)", 0},
      {"garbage", TEnding::protocol,
       "Pri\xE8"
       "akoval bi AVE, ne pa \"hello, is this the game?\".",
       0},
      {"fork", TEnding::crash, "the robot program ended during the game", 0},
      {"spin", TEnding::cpuTime, "Porabil si prevec procesorjevega casa.", 2},
  };
  auto results = ReadResults(tmp.File("out"));
  EXPECT_EQ(results.size(), 8u);
  for (auto& kv : ReadResults(tmp.File("spin"))) results.insert(kv);
  for (const auto& e : expected) {
    int games = 0;
    for (const auto& [key, r] : results) {
      if (r.robot != e.robot) continue;
      ++games;
      EXPECT_EQ(r.cause, e.cause) << key << ": " << r.message;
      // The record holds the game's texts as UTF-8: the complaint's 'c' with a caron too.
      EXPECT_EQ(r.message, platform::Utf8Text(e.message)) << key;
      EXPECT_EQ(r.moves, e.moves) << key;
      const std::string log = ReadFile(tmp.File((r.robot == "spin" ? "spin/" : "out/") + r.log));
      // A robot at fault gets no verdict: its log ends after its last move, as the server's.
      const bool fault = e.cause == TEnding::crash || e.cause == TEnding::protocol;
      EXPECT_EQ(log.find(std::string("\nError ") + e.message + "\n") != std::string::npos, !fault)
          << log;
      EXPECT_EQ(log.find("\nStats ") != std::string::npos, !fault) << log;
      EXPECT_NE(log.find("\nPlayerName "), std::string::npos) << log;
      // What a robot printed is kept beside its log, and only when there is something.
      const std::string printed = ReadFile(tmp.File("out/" + arena::RobotOutputOf(r.log)));
      EXPECT_EQ(printed, r.robot == "exit" ? "misbehave: giving up\n" : "") << key;
    }
    EXPECT_EQ(games, 2) << e.robot;
  }
  EXPECT_TRUE(arenatest::ProcessesWith(marker).empty()) << "a robot's process outlived its game";
}

TEST(External, TheRobotsNotesKeepWithinItsOutputCap) {
  TTempDir tmp;
  WriteLabs(tmp.File("labs"));
  // Thirty lines of eight bytes on standard error; the program ends before it connects.
  WriteFile(tmp.File("notes.sh"),
            "i=10; while [ $i -lt 40 ]; do echo \"note $i\" >&2; i=$((i+1)); done\n");
  const auto run = Arena({"run", "labs/a.lab", "--box", "off", "--robot", "notes=/bin/sh notes.sh",
                          "--robot-output-cap", "100", "--out", "out"},
                         tmp.Path());
  ASSERT_EQ(run.status, 0) << run.err;
  const auto results = ReadResults(tmp.File("out"));
  ASSERT_EQ(1u, results.size());
  for (const auto& [key, r] : results) {
    // Twelve whole lines and the start of the next make the budget; the rest is counted.
    std::string kept;
    for (int i = 10; i < 22; ++i) kept += "0 note " + std::to_string(i) + "\n";
    EXPECT_EQ(kept + "0 note\n0 tavrik: notes cut after 100 bytes; 140 more bytes dropped\n",
              ReadFile(tmp.File("out/" + arena::RobotNotesOf(r.log))))
        << key;
    const std::string printed = ReadFile(tmp.File("out/" + arena::RobotOutputOf(r.log)));
    EXPECT_EQ("note 10\nnote 11\n", printed.substr(0, 16)) << key;
  }
}

TEST(External, AnInterruptedRunEndsTheRobotsItStarted) {
  TTempDir tmp;
  WriteLabs(tmp.File("labs"));
  const std::string marker = "arena-interrupt-marker-" + std::to_string(getpid()) + "-";
  for (const int sig : {SIGINT, SIGTERM}) {
    const int pid = arenatest::StartProgram(
        {TAVRIK_ARENA_EXE, "run", "labs", "--starts", "3", "-j", "4", "--move-ms", "0", "--out",
         "out" + std::to_string(sig), "--robot",
         "hang=/usr/bin/python3 " + Robots() + "/misbehave.py hang {host} {port} " + marker},
        tmp.Path());
    // Wait until every worker has a robot hanging on its tenth move.  The arena's own command
    // line holds the marker too, once it has started.
    const auto robots = [&] {
      const size_t n = arenatest::ProcessesWith(marker).size();
      return n > 0 ? n - 1 : 0;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (robots() < 4 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(robots(), 4u);
    kill(pid, sig);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
    EXPECT_TRUE(arenatest::ProcessesWith(marker).empty()) << "a robot outlived the arena";
  }
}

}  // namespace
