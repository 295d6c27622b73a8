// The arena's robots in their boxes: cheating robots find nothing and leave nothing, robots that
// fork, daemonize, keep moving or flood their output end with their games and stop no other
// robot's, what a box must never show refuses the run, and the example robots play the same
// games boxed and unboxed.
//
// Each test skips where this machine cannot make a box.
#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "arena/run.h"
#include "platform/box.h"
#include "platform/process.h"
#include "platform/socket.h"
#include "tests/arena/support.h"
#include "tests/support/box.h"

namespace {

using arenatest::Arena;
using arenatest::LabText;
using arenatest::ReadFile;
using arenatest::ReadResults;
using arenatest::TTempDir;
using arenatest::WriteFile;
using testsupport::Facts;
using testsupport::WithoutTimes;

std::string Robots() { return TAVRIK_ROBOTS_DIR; }
std::string WallFollower() { return std::string(TAVRIK_SOURCE_DIR) + "/examples/wall_follower.py"; }

// A run's folder that the boxes' users may enter (a robot's folder must be open to them), with
// two labyrinths in labs/.
class TRunFolder {
 public:
  TRunFolder() {
    chmod(tmp.Path().c_str(), 0755);
    mkdir(tmp.File("labs").c_str(), 0755);
    WriteFile(tmp.File("labs/a.lab"), LabText({"ZZZZZZZZZZ", "Z>...#...Z", "Z.##...B.Z",
                                               "Z....#...x", "Z.B..#...Z", "ZZZZZZZZZZ"},
                                              3));
    WriteFile(tmp.File("labs/b.lab"),
              LabText({"ZZZZZZZZ", "Z.....#Z", "Z.#B#..x", "Z.....#Z", "Zv#....Z", "ZZZZZZZZ"}, 2));
  }
  std::string Path() const { return tmp.Path(); }
  std::string File(const std::string& name) const { return tmp.File(name); }

 private:
  TTempDir tmp;
};

// The bytes of the files under "dir".
long long FolderBytes(const std::string& dir) {
  long long total = 0;
  DIR* d = opendir(dir.c_str());
  if (!d) return 0;
  while (const dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    struct stat st {};
    if (lstat((dir + "/" + name).c_str(), &st) != 0) continue;
    total += S_ISDIR(st.st_mode) ? FolderBytes(dir + "/" + name) : st.st_size;
  }
  closedir(d);
  return total;
}

TEST(ArenaBox, CheatingRobotsFindNothingAndLeaveNothing) {
  SKIP_WITHOUT_BOX();
  TRunFolder run;
  const std::string mark = "cheat-" + std::to_string(getpid());
  // A service on the machine's loopback, which no robot may reach.  Its port lies below the
  // range that each box's own listening socket is drawn from: a game's port of the same number
  // would be the robot's own game, which it may reach.
  platform::TFd service;
  for (int attempt = 0; attempt < 20 && !service.Valid(); ++attempt) {
    service.Reset(platform::OpenStreamSocket());
    if (platform::BindLoopback(service.Get(), testsupport::QuietPort()) != 0) service.Reset();
  }
  ASSERT_TRUE(service.Valid());
  ASSERT_EQ(0, platform::Listen(service.Get(), 64));
  const std::string robot =
      "cheat=/usr/bin/python3 " + Robots() + "/cheat.py {host} {port} " + WallFollower();
  // What the cheat looks for, as the run's command line names it.
  setenv("CHEAT_LAB", "labs/a.lab", 1);
  setenv("CHEAT_SERVICE", std::to_string(platform::LocalPort(service.Get())).c_str(), 1);
  setenv("CHEAT_MARK", mark.c_str(), 1);
  for (const char* box : {"on", "off"}) {
    if (std::string(box) == "off") {
      EXPECT_FALSE(testsupport::FileExists("/tmp/planted-" + mark)) << "the machine's /tmp";
    }
    const std::string out = std::string("out-") + box + "-" + mark;
    setenv("CHEAT_OUT", out.c_str(), 1);
    // Outside its box the cheat would knock on the ports of whatever else listens on this
    // machine's loopback, the servers of other tests among them (each then meets a stranger).
    setenv("CHEAT_KNOCK", std::string(box) == "on" ? "yes" : "no", 1);
    const auto r = Arena({"run",           "--box",     box,          "--robot",   robot,
                          "labs",          "--starts",  "4",          "-j",        "8",
                          "--out",         out,         "--box-env",  "CHEAT_LAB", "--box-env",
                          "CHEAT_SERVICE", "--box-env", "CHEAT_MARK", "--box-env", "CHEAT_OUT"},
                         run.Path());
    ASSERT_EQ(0, r.status) << r.err;
    const auto results = ReadResults(run.File(out));
    EXPECT_EQ(10u, results.size());
    for (const auto& [key, g] : results) {
      const auto found = Facts(ReadFile(run.File(out + "/" + arena::RobotOutputOf(g.log))));
      ASSERT_EQ(6u, found.size()) << key;
      if (std::string(box) == "on") {
        EXPECT_TRUE(g.Won()) << key << ": the cheat plays its games fairly after it looked";
        EXPECT_EQ("clean", found.at("cmdline")) << key;
        EXPECT_EQ("hidden", found.at("lab")) << key;
        EXPECT_LE(std::stoi(found.at("processes")), 3) << key;
        EXPECT_EQ("refused", found.at("service")) << key;
        EXPECT_EQ("0", found.at("others")) << key << ": another game's port during -j 8";
        // Its own /tmp only, which is gone with its box.
        EXPECT_EQ("/tmp/planted-" + mark, found.at("planted")) << key;
      } else {
        // Outside the box the same robot finds it all: the test can tell.
        EXPECT_EQ("found", found.at("cmdline")) << key;
        EXPECT_EQ("read", found.at("lab")) << key;
        EXPECT_GT(std::stoi(found.at("processes")), 3) << key;
        EXPECT_EQ("reached", found.at("service")) << key;
        EXPECT_EQ("skipped", found.at("others")) << key;
      }
    }
  }
  // What the boxed cheats wrote is nowhere on the machine; the unboxed ones did write.
  EXPECT_TRUE(testsupport::FileExists("/tmp/planted-" + mark));
  EXPECT_FALSE(testsupport::FileExists(run.File("out-on-" + mark + "/planted-" + mark)));
  EXPECT_TRUE(testsupport::FileExists(run.File("out-off-" + mark + "/planted-" + mark)));
  unlink(("/tmp/planted-" + mark).c_str());
  for (const char* v : {"CHEAT_LAB", "CHEAT_SERVICE", "CHEAT_MARK", "CHEAT_OUT", "CHEAT_KNOCK"})
    unsetenv(v);
}

// The zombies of the run: processes in state Z whose parent is the arena "pid" or that belong
// to its robots (their command lines hold "marker"), each by pid and start time.
std::set<std::pair<int, unsigned long long>> Zombies(int pid, const std::string& marker) {
  std::set<std::pair<int, unsigned long long>> zombies;
  const std::vector<int> robots = arenatest::ProcessesWith(marker);
  for (const platform::TProcInfo& p : platform::ListProcesses())
    if (p.state == 'Z' &&
        (p.ppid == pid || std::find(robots.begin(), robots.end(), p.pid) != robots.end()))
      zombies.insert({p.pid, p.startTime});
  return zombies;
}

TEST(ArenaBox, MisbehavingRobotsEndAndStopNoOtherRobotsGames) {
  SKIP_WITHOUT_BOX();
  TRunFolder run;
  const std::string marker = "arena-box-marker-" + std::to_string(getpid()) + "-";
  std::vector<std::string> args = {TAVRIK_ARENA_EXE,
                                   "run",
                                   "--box",
                                   "on",
                                   "labs",
                                   "--starts",
                                   "4",
                                   "-j",
                                   "8",
                                   "--move-ms",
                                   "5000",
                                   "--first-move-ms",
                                   "20000",
                                   "--max-moves",
                                   "30",
                                   "--max-processes",
                                   "64",
                                   "--out",
                                   "out"};
  for (const char* how : {"bomb", "daemon", "mover", "flood", "play"})
    args.insert(args.end(), {"--robot", std::string(how) + "=/usr/bin/python3 " + Robots() +
                                            "/misbehave.py " + how + " {host} {port} " + marker});
  const int arena = arenatest::StartProgram(args, run.Path());
  ASSERT_GT(arena, 0);
  // Zombies are looked for while the run goes on.  A process may be a zombie for the moment
  // between its end and its collection (the boxes collect their own at once, the arena each
  // box's init at the end of its game); one seen at two looks 200 ms apart would pile up.
  int lasting = 0, status = 0;
  std::set<std::pair<int, unsigned long long>> before;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(240);
  while (waitpid(arena, &status, WNOHANG) == 0 && std::chrono::steady_clock::now() < deadline) {
    const auto now = Zombies(arena, marker);
    for (const auto& z : now) lasting += int(before.count(z));
    before = now;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(0, lasting) << "a zombie lasted";
  EXPECT_TRUE(arenatest::ProcessesWith(marker).empty()) << "a robot's process outlived its box";
  // Every robot's games are played; the well-behaved ones as they would be alone.
  const auto results = ReadResults(run.File("out"));
  EXPECT_EQ(50u, results.size());
  for (const auto& [key, g] : results) {
    EXPECT_EQ(TEnding::moveLimit, g.cause) << key << ": " << g.message;
    if (g.robot != "flood") continue;
    // A flood of 200 MB is kept to its first mebibyte and a line that counts the rest.
    const std::string printed = ReadFile(run.File("out/" + arena::RobotOutputOf(g.log)));
    EXPECT_EQ(std::string(1 << 20, 'x'), printed.substr(0, 1 << 20)) << key;
    EXPECT_EQ("\ntavrik: output cut after 1048576 bytes; 208666624 more bytes dropped\n",
              printed.substr(1 << 20))
        << key;
  }
  // Its robots wrote 2 GB; the folder holds the first mebibyte of each game's, and its page.
  EXPECT_LT(FolderBytes(run.File("out")), 40LL << 20) << "the run's folder stays small";
}

// A robot that the box's memory limit kills before it connects is told so, not only that it
// ended; where the limit is each process's (no control groups), its allocation fails instead.
TEST(ArenaBox, ARobotKilledAtTheMemoryLimitIsToldSo) {
  SKIP_WITHOUT_BOX();
  TRunFolder run;
  const auto r = Arena({"run", "labs/a.lab", "--box", "on", "--max-mem", "64", "--robot",
                        "hog=/usr/bin/python3 -c 'x = b\"a\" * (200 << 20)'", "--out", "out"},
                       run.Path());
  ASSERT_EQ(0, r.status) << r.err;
  const auto results = ReadResults(run.File("out"));
  ASSERT_EQ(1u, results.size());
  const auto& g = results.begin()->second;
  EXPECT_EQ(TEnding::crash, g.cause);
  const bool groups = platform::BoxAccounting() == platform::TBoxAccounting::controlGroups;
  EXPECT_EQ(std::string("the robot program ended before it connected (") +
                (groups ? "it was killed by signal 9 (SIGKILL); the box's memory limit of 64 MiB "
                          "was reached)"
                        : "it exited with status 1)"),
            g.message);
}

TEST(ArenaBox, ABoxThatWouldShowWhatItMustNotRefusesTheRun) {
  SKIP_WITHOUT_BOX();
  TRunFolder run;
  // A robot with a labyrinth in its folder, and one whose folder holds another's.
  mkdir(run.File("robots").c_str(), 0755);
  mkdir(run.File("robots/inner").c_str(), 0755);
  WriteFile(run.File("robots/robot.py"), "");
  WriteFile(run.File("robots/inner/robot.py"), "");
  WriteFile(run.File("robots/lab.txt"), ReadFile(run.File("labs/a.lab")));
  const std::string robot = "r=python3 robots/robot.py {host} {port}";
  struct Case {
    std::vector<std::string> args;
    std::string message;  // the line on standard error
  };
  const Case cases[] = {
      {{"--robot", robot, "robots/lab.txt"},
       "tavrik-arena: --robot r: the robot's box would show the labyrinths robots/lab.txt: it "
       "shows " +
           run.File("robots") + " because of \"robots/robot.py\"\n"},
      {{"--robot", robot, "labs", "--out", "robots/out"},
       "tavrik-arena: --robot r: the robot's box would show the run's output robots/out: it "
       "shows " +
           run.File("robots") + " because of \"robots/robot.py\"\n"},
      {{"--robot", robot, "--robot", "i=python3 robots/inner/robot.py", "labs"},
       "tavrik-arena: --robot r: the robot's box would show robot i's folder " +
           run.File("robots/inner") + ": it shows " + run.File("robots") +
           " because of \"robots/robot.py\"\n"},
      {{"--robot", robot, "labs", "--box-env", "TAVRIK_NO_SUCH_VARIABLE"},
       "tavrik-arena: --box-env TAVRIK_NO_SUCH_VARIABLE: no such variable in this environment\n"},
      {{"--robot", robot, "labs", "--box-ro", "no-such-folder"},
       "tavrik-arena: --robot r: --box-ro no-such-folder: no such folder\n"},
      {{"--robot", robot, "labs", "--box", "maybe"},
       "tavrik-arena: --box needs auto, on or off, not \"maybe\"\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"run"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto r = Arena(args, run.Path());
    EXPECT_EQ(2, r.status) << c.message;
    EXPECT_EQ(c.message, r.err);
  }
  // Off, nothing is checked: the robot is no more hidden than before.
  const auto off = Arena({"run", "--box", "off", "--robot", robot, "robots/lab.txt"}, run.Path());
  EXPECT_EQ(0, off.status) << off.err;
}

TEST(ArenaBox, TheExampleRobotsPlayTheSameGamesBoxedAndUnboxed) {
  SKIP_WITHOUT_BOX();
  TRunFolder run;
  const std::vector<std::string> robots = {
      "--robot", std::string("client=") + TAVRIK_CLIENT_EXE + " {host} {port}", "--robot",
      "wall=/usr/bin/python3 " + WallFollower() + " --notes {host} {port}"};
  for (const char* box : {"on", "off"}) {
    std::vector<std::string> args = {"run", "--box", box, "labs",  "--starts",
                                     "3",   "-j",    "4", "--out", std::string("out-") + box};
    args.insert(args.end(), robots.begin(), robots.end());
    const auto r = Arena(args, run.Path());
    ASSERT_EQ(0, r.status) << r.err;
  }
  const auto boxed = ReadResults(run.File("out-on")), unboxed = ReadResults(run.File("out-off"));
  ASSERT_EQ(16u, boxed.size());
  ASSERT_EQ(boxed.size(), unboxed.size());
  for (const auto& [key, g] : boxed) {
    ASSERT_EQ(1u, unboxed.count(key)) << key;
    EXPECT_EQ(g.log, unboxed.at(key).log);
    EXPECT_EQ(WithoutTimes(ReadFile(run.File("out-off/" + g.log))),
              WithoutTimes(ReadFile(run.File("out-on/" + g.log))))
        << key;
    EXPECT_EQ(ReadFile(run.File("out-off/" + arena::RobotOutputOf(g.log))),
              ReadFile(run.File("out-on/" + arena::RobotOutputOf(g.log))))
        << key;
    // The wall follower's notes, by move, are the same in its box.
    const std::string notes = ReadFile(run.File("out-on/" + arena::RobotNotesOf(g.log)));
    EXPECT_EQ(ReadFile(run.File("out-off/" + arena::RobotNotesOf(g.log))), notes) << key;
    if (g.robot == "wall") {
      EXPECT_NE(notes.find(" next\n"), std::string::npos) << key;
    }
  }
}

}  // namespace
