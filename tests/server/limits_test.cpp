// The server's limits on its client: the time per move and the processor time while a move is
// awaited, the late answers that must not count for later ones, the move times; and the program
// that the server starts with -client: it is the only peer the server plays with, and nothing of
// it outlives the run, however the run ends.
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "game/tavrik.h"
#include "platform/process.h"
#include "server/connection.h"
#include "tests/server/session.h"
#include "tests/server/support.h"

namespace {

using testsupport::CorridorLab;
using testsupport::CountOf;
using testsupport::ReadFile;
using testsupport::TExit;
using testsupport::TPeer;
using testsupport::TProcess;
using testsupport::TTempDir;

constexpr int RunTimeoutMs = 30000;

// "-client python3 limits_robot.py --port P" and the robot's own flags.
std::vector<std::string> Robot(int port, const std::vector<std::string>& flags) {
  std::vector<std::string> a = {"-client", "python3", TAVRIK_LIMITS_ROBOT, "--port",
                                std::to_string(port)};
  a.insert(a.end(), flags.begin(), flags.end());
  return a;
}

// Starts the server on the corridor labyrinth with "args" and the robot's "flags".
int StartWithRobot(TProcess& server, const TTempDir& dir, const std::vector<std::string>& args,
                   const std::vector<std::string>& flags) {
  const std::string lab = dir.File("lab.txt");
  testsupport::WriteFile(lab, CorridorLab);
  return testsupport::StartServer(server, dir,
                                  [&](int port) {
                                    std::vector<std::string> a = {"-lab", lab};
                                    a.insert(a.end(), args.begin(), args.end());
                                    const std::vector<std::string> r = Robot(port, flags);
                                    a.insert(a.end(), r.begin(), r.end());
                                    return a;
                                  },
                                  {"LC_ALL=C"});
}

// The numbers of a file, one a line.
std::vector<int> Numbers(const std::string& path) {
  std::vector<int> v;
  std::ifstream f(path);
  for (int n; f >> n;) v.push_back(n);
  return v;
}

// True while "pid" runs (an ended process that is not yet collected does not count).
bool Alive(int pid) {
  platform::TProcInfo info;
  return platform::ReadProcInfo(pid, info) && info.state != 'Z' && info.state != 'X';
}

bool WaitFor(const std::function<bool()>& done, int timeoutMs = 10000) {
  for (int waited = 0; !done(); waited += 5) {
    if (waited >= timeoutMs) return false;
    usleep(5000);
  }
  return true;
}

TEST(PeerRule, WhoPasses) {
  const int self = getpid(), parent = getppid();
  platform::TPeerInfo mine;
  mine.uid = 1000;
  mine.pids = {self};
  platform::TPeerInfo none;  // a peer whose holders cannot be seen
  none.uid = 1000;
  struct Case {
    TPeerRule rule;
    bool found;
    const platform::TPeerInfo& peer;
    bool passes;
  };
  const Case cases[] = {
      {{-1, -1}, true, mine, true},
      {{-1, -1}, false, none, true},  // no rule: anyone, as before
      {{self, -1}, true, mine, true},
      {{parent, -1}, true, mine, true},  // a descendant of the program
      {{1, -1}, true, mine, true},       // everything descends from init
      {{self + 1000000, -1}, true, mine, false},
      {{self, -1}, true, none, false},
      {{self, -1}, false, mine, false},  // a peer that is gone already
      {{-1, 1000}, true, none, true},
      {{-1, 1001}, true, mine, false},
      {{self, 1000}, true, mine, true},
      {{self, 1001}, true, mine, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.passes, PeerPasses(c.rule, c.found, c.peer))
        << c.rule.program << " " << c.rule.uid << " " << c.found;
}

TEST(OwnClientSandbox, AStrangerIsRefusedAndTheRobotPlays) {
  TTempDir dir;
  const std::string go = dir.File("go"), transcript = dir.File("transcript");
  TProcess server;
  const int port = StartWithRobot(server, dir, {"-stIger", "2", "-log", dir.File("g%d.txt")},
                                  {"--wait-for", go, "--transcript", transcript});
  ASSERT_GT(port, 0) << server.Err();
  // The stranger connects before the robot and talks at once.
  TPeer stranger;
  ASSERT_TRUE(stranger.Connect(port));
  stranger.Send("AVE Stranger\r\nBUDEN\r\nQVR naprej\r\n");
  EXPECT_EQ("", stranger.ReadAll());  // closed without a greeting
  const std::string refused = "Zavracam povezavo z 127.0.0.1:";
  ASSERT_TRUE(WaitFor([&] { return server.Out().find(refused) != std::string::npos; }));
  testsupport::WriteFile(go, "");
  const TExit e = server.Wait(RunTimeoutMs);
  ASSERT_TRUE(e.exited);
  EXPECT_EQ(0, e.code) << server.Err();
  const std::string out = server.Out();
  EXPECT_EQ(1, CountOf(out, refused));
  EXPECT_NE(std::string::npos, out.find("(proces " + std::to_string(getpid()) + ", uporabnik " +
                                        std::to_string(getuid()) + ").\n"))
      << out;
  EXPECT_EQ(1, CountOf(out, "Povezan sem z "));
  EXPECT_LT(out.find(refused), out.find("Povezan sem z "));
  EXPECT_NE(std::string::npos,
            out.find("Statistika po 2 igrah: 2-krat uspesno prisel ven, 0-krat prevec potez"));
  for (const char* log : {"g0.txt", "g1.txt"}) {
    EXPECT_NE(std::string::npos, ReadFile(dir.File(log)).find("PlayerName LimitsRobot\n"));
    EXPECT_EQ(std::string::npos, ReadFile(dir.File(log)).find("Stranger"));
  }
  EXPECT_EQ(2, CountOf(ReadFile(transcript), "KONEC_IGRE ZMAGA"));
}

TEST(OwnClientSandbox, PeerUidAdmitsOnlyThatUser) {
  TTempDir dir;
  const std::string lab = dir.File("lab.txt");
  testsupport::WriteFile(lab, CorridorLab);
  const std::string uid = std::to_string(getuid());
  // Another user's id: this process is refused, and the server goes on waiting.
  {
    TProcess server;
    const int port = testsupport::StartServer(server, dir, [&](int) {
      return std::vector<std::string>{"-lab", lab, "-peerUid", std::to_string(getuid() + 1)};
    });
    ASSERT_GT(port, 0) << server.Err();
    TPeer peer;
    ASSERT_TRUE(peer.Connect(port));
    peer.Send("AVE x\r\n");
    EXPECT_EQ("", peer.ReadAll());
    EXPECT_TRUE(WaitFor([&] {
      return server.Out().find("(proces " + std::to_string(getpid()) + ", uporabnik " + uid +
                               ").\n") != std::string::npos;
    }));
    EXPECT_TRUE(server.Running());
  }
  // This user's id.
  const testsupport::TSession s =
      testsupport::PlayScript(dir, CorridorLab, {"-peerUid", uid, "-stIger", "0"}, "AVE x\r\n");
  EXPECT_EQ("Kelvadrom 1.0\r\nPRIJAVA USPESNA\r\nADIJO\r\n", s.received);
  EXPECT_EQ(0, CountOf(s.out, "Zavracam"));
}

TEST(OwnClientSandbox, NothingOfTheRobotOutlivesTheRun) {
  struct Case {
    const char* what;
    std::vector<std::string> args;   // for the server
    std::vector<std::string> flags;  // for the robot
    int code;                        // the server's exit status
    const char* out;                 // in the server's console
    const char* err;                 // on its standard error
    const char* mark;                // what the robot wrote to its mark file
  };
  const Case cases[] = {
      {"a child that sleeps for ever, after a normal end",
       {},
       {"--fork-sleeper"},
       0,
       "1-krat uspesno prisel ven",
       "",
       ""},
      {"a child that sleeps for ever, after a protocol error",
       {},
       {"--fork-sleeper", "--moves", "skoci"},
       1,
       "Povezan sem z ",
       "Neveljaven premik: \"skoci\".\n",
       ""},
      {"a robot that ignores SIGTERM and stays after the farewell",
       {},
       {"--ignore-term", "--fork-sleeper"},
       0,
       "1-krat uspesno prisel ven",
       "",
       ""},
      {"a robot that takes memory without bound",
       {"-maxMem", "256"},
       {"--allocate-at", "0:1"},
       1,
       "Povezan sem z ",
       "Pricakoval bi QVR, ne pa \"(povezava je prekinjena)\".\n",
       "MemoryError\n"},
  };
  for (const Case& c : cases) {
    TTempDir dir;
    const std::string pids = dir.File("pids"), mark = dir.File("mark");
    std::vector<std::string> flags = {"--pids", pids, "--mark", mark};
    flags.insert(flags.end(), c.flags.begin(), c.flags.end());
    TProcess server;
    ASSERT_GT(StartWithRobot(server, dir, c.args, flags), 0) << c.what << server.Err();
    const TExit e = server.Wait(RunTimeoutMs);
    ASSERT_TRUE(e.exited) << c.what;
    EXPECT_EQ(c.code, e.code) << c.what << server.Err();
    EXPECT_NE(std::string::npos, server.Out().find(c.out)) << c.what << server.Out();
    EXPECT_EQ(0u, server.Err().find(c.err)) << c.what << server.Err();
    EXPECT_EQ(c.mark, ReadFile(mark)) << c.what;
    const std::vector<int> watched = Numbers(pids);
    EXPECT_FALSE(watched.empty()) << c.what;
    for (const int pid : watched) EXPECT_FALSE(Alive(pid)) << c.what << ": " << pid;
  }
}

// With -client only the program (or what it started) may connect: once it has ended without a
// connection, nobody can, and the run ends instead of waiting for ever.
TEST(OwnClientSandbox, AProgramThatEndsBeforeItConnectsEndsTheRun) {
  TTempDir dir;
  const std::string lab = dir.File("lab.txt");
  testsupport::WriteFile(lab, CorridorLab);
  TProcess server;
  ASSERT_GT(testsupport::StartServer(server, dir,
                                     [&](int) {
                                       return std::vector<std::string>{"-lab", lab,  "-client",
                                                                       "sh",   "-c", "exit 3"};
                                     }),
            0)
      << server.Err();
  const TExit e = server.Wait(RunTimeoutMs);
  ASSERT_TRUE(e.exited) << server.Out();
  EXPECT_EQ(1, e.code);
  EXPECT_EQ("Program klienta se je koncal, preden se je povezal.\nStevilka napake: 0\n",
            server.Err());
}

// The server's console is complete before the connection closes and the robot is given time
// to end: what the robot prints once the connection is closed comes after all of it, as when
// the server ended at once.
TEST(OwnClientSandbox, TheServersConsoleComesBeforeTheRobotsLastWords) {
  TTempDir dir;
  TProcess server;
  ASSERT_GT(StartWithRobot(server, dir, {}, {"--say-at-end", "robot: done"}), 0) << server.Err();
  const TExit e = server.Wait(RunTimeoutMs);
  ASSERT_TRUE(e.exited);
  EXPECT_EQ(0, e.code) << server.Err();
  const std::string out = server.Out(), last = "\nrobot: done\n";
  ASSERT_GE(out.size(), last.size()) << out;
  EXPECT_EQ(last, out.substr(out.size() - last.size())) << out;
  EXPECT_NE(std::string::npos, out.find("1-krat uspesno prisel ven")) << out;
}

TEST(OwnClientSandbox, ASignalToTheServerEndsTheRobotToo) {
  for (const int sig : {SIGINT, SIGTERM}) {
    TTempDir dir;
    const std::string pids = dir.File("pids");
    TProcess server;
    ASSERT_GT(
        StartWithRobot(server, dir, {},
                       {"--pids", pids, "--fork-sleeper", "--ignore-term", "--silent-at", "0:2"}),
        0)
        << server.Err();
    ASSERT_TRUE(WaitFor([&] { return server.Out().find("Povezan sem z") != std::string::npos; }));
    ASSERT_TRUE(WaitFor([&] { return Numbers(pids).size() == 2; }));
    kill(server.Pid(), sig);
    const TExit e = server.Wait(RunTimeoutMs);
    EXPECT_FALSE(e.exited) << sig;  // it ended by the signal
    EXPECT_FALSE(e.timedOut) << sig;
    const std::vector<int> watched = Numbers(pids);
    for (const int pid : watched) EXPECT_TRUE(WaitFor([&] { return !Alive(pid); })) << pid;
  }
}

// The value of the log line "Stats <name> <value>"; -1 when there is none.
double LoggedStat(const std::string& log, const std::string& name) {
  const std::string key = "\nStats " + name + " ";
  const size_t p = log.find(key);
  return p == std::string::npos ? -1 : std::atof(log.c_str() + p + key.size());
}

// Four turns and four steps win; the fifth move of the first game comes 2 s late: that game is
// lost on time, the late move is dropped, and the second game is won.
void LateMoveLosesOnlyItsGame(std::vector<std::string> args) {
  TTempDir dir;
  const std::string transcript = dir.File("transcript");
  TProcess server;
  for (const char* a : {"-stIger", "2", "-echo", "-timing", "-log"}) args.push_back(a);
  args.push_back(dir.File("g%d.txt"));
  ASSERT_GT(StartWithRobot(
                server, dir, args,
                {"--moves", "levo,levo,levo,levo", "--sleep", "0:5:2", "--transcript", transcript}),
            0)
      << server.Err();
  const TExit e = server.Wait(RunTimeoutMs);
  ASSERT_TRUE(e.exited);
  EXPECT_EQ(0, e.code) << server.Err();
  const std::string out = server.Out();
  EXPECT_NE(std::string::npos,
            out.find("Statistika po 2 igrah: 1-krat uspesno prisel ven, 0-krat prevec potez, "
                     "1 napak.\n"))
      << out;
  // On the wire: the verdict goes out at once; the late move arrives after it and is dropped
  // before the next game's ready line is taken.
  const size_t verdict = out.find(">> KONEC_IGRE NAPAKA Prekoracil si cas za potezo.\n");
  ASSERT_NE(std::string::npos, verdict) << out;
  const size_t wakeUp = out.find(">> ZBUDI_SE", verdict);
  const size_t late = out.find("<< QVR naprej\n", verdict);
  const size_t ready = out.find("<< BUDEN\n", verdict);
  EXPECT_LT(wakeUp, late);
  EXPECT_LT(late, ready);
  EXPECT_NE(std::string::npos, ready);
  const std::string t = ReadFile(transcript);
  EXPECT_EQ(1, CountOf(t, "KONEC_IGRE NAPAKA Prekoracil si cas za potezo.\r\n"));
  EXPECT_EQ(1, CountOf(t, "KONEC_IGRE ZMAGA Cestitamo, prisel si do izhoda.\r\n"));
  // The logs: four moves and the new verdict, then a whole game; both load as the labyrinth.
  const std::string g0 = ReadFile(dir.File("g0.txt")), g1 = ReadFile(dir.File("g1.txt"));
  EXPECT_EQ(4, CountOf(g0, "Move TurnLeft\n"));
  EXPECT_EQ(0, CountOf(g0, "Move Forward\n"));
  EXPECT_NE(std::string::npos, g0.find("\nError Prekoracil si cas za potezo.\n"));
  EXPECT_EQ(4, CountOf(g1, "Move TurnLeft\n"));
  EXPECT_EQ(4, CountOf(g1, "Move Forward\n"));
  EXPECT_NE(std::string::npos, g1.find("\nWon Cestitamo, prisel si do izhoda.\n"));
  for (const std::string& name : {dir.File("g0.txt"), dir.File("g1.txt")}) {
    EXPECT_EQ(TBoard(dir.File("lab.txt")), TBoard(name)) << name;
    const std::string log = ReadFile(name);
    // The move times follow the counters and hang together as a mean, a median, a 95th
    // percentile and a maximum of the same times.  How long the moves take is no test's
    // business: bench/server_bench measures it.
    EXPECT_LT(log.find("\nStats CpuTimeSec "), log.find("\nStats MoveMsMean "));
    const double mean = LoggedStat(log, "MoveMsMean"), median = LoggedStat(log, "MoveMsMedian"),
                 p95 = LoggedStat(log, "MoveMsP95"), max = LoggedStat(log, "MoveMsMax");
    EXPECT_GT(mean, 0) << name;
    EXPECT_LE(median, p95) << name;
    EXPECT_LE(p95, max) << name;
    EXPECT_LE(mean, max) << name;
  }
  EXPECT_EQ(2, CountOf(out, "\n - Cas potez (ms): povprecje "));
  EXPECT_EQ(2, CountOf(out, "\n - Cas potez skupaj (ms): povprecje "));
}

TEST(MoveTime, ALateMoveLosesTheGameAndIsNotTakenForALaterAnswer) {
  // Without -firstMs the next game's ready line has only -maxMs, counted from when the late move
  // arrives; with it, the first move may take 5 s from the wake-up on.
  for (const bool firstMs : {false, true}) {
    SCOPED_TRACE(firstMs ? "-maxMs 300 -firstMs 5000" : "-maxMs 300");
    LateMoveLosesOnlyItsGame(firstMs ? std::vector<std::string>{"-maxMs", "300", "-firstMs", "5000"}
                                     : std::vector<std::string>{"-maxMs", "300"});
  }
}

TEST(MoveTime, ARobotThatNeverAnswersIsStopped) {
  struct Case {
    std::vector<std::string> args;
    int movesInFirstGame;
  };
  // Silent from its third move on; with -firstMs the second game's ready line has that long.
  const Case cases[] = {{{"-maxMs", "300"}, 2}, {{"-maxMs", "300", "-firstMs", "600"}, 2}};
  for (const Case& c : cases) {
    TTempDir dir;
    const std::string pids = dir.File("pids");
    std::vector<std::string> args = {"-stIger", "2", "-log", dir.File("g%d.txt")};
    args.insert(args.end(), c.args.begin(), c.args.end());
    TProcess server;
    ASSERT_GT(StartWithRobot(server, dir, args,
                             {"--moves", "levo,levo", "--silent-at", "0:3", "--pids", pids}),
              0);
    const TExit e = server.Wait(RunTimeoutMs);
    ASSERT_TRUE(e.exited) << c.args.size();
    EXPECT_EQ(0, e.code) << server.Err();
    EXPECT_NE(std::string::npos,
              server.Out().find("Statistika po 2 igrah: 0-krat uspesno prisel ven, 0-krat "
                                "prevec potez, 2 napak.\n"));
    const std::string g0 = ReadFile(dir.File("g0.txt")), g1 = ReadFile(dir.File("g1.txt"));
    EXPECT_EQ(c.movesInFirstGame, CountOf(g0, "Move "));
    EXPECT_EQ(0, CountOf(g1, "Move "));
    for (const std::string& log : {g0, g1})
      EXPECT_NE(std::string::npos, log.find("\nError Prekoracil si cas za potezo.\n"));
    for (const int pid : Numbers(pids)) EXPECT_FALSE(Alive(pid)) << pid;
  }
}

TEST(MoveTime, AClientOfItsOwnThatNeverAnswers) {
  TTempDir dir;
  const std::string lab = dir.File("lab.txt");
  testsupport::WriteFile(lab, CorridorLab);
  TProcess server;
  const int port = testsupport::StartServer(server, dir, [&](int) {
    return std::vector<std::string>{"-lab", lab, "-maxMs", "200", "-stIger", "2"};
  });
  ASSERT_GT(port, 0) << server.Err();
  TPeer peer;
  ASSERT_TRUE(peer.Connect(port));
  // It answers the first wake-up and nothing after, but keeps the connection open.
  peer.Send("AVE Mute\r\nBUDEN\r\n");
  std::vector<std::string> got;
  for (std::string line; (line = peer.ReadLine()) != "";) {
    got.push_back(line);
    if (line == "ADIJO\r\n") break;
  }
  const std::string lost = "KONEC_IGRE NAPAKA Prekoracil si cas za potezo.\r\n";
  const std::vector<std::string> expected = {"Kelvadrom 1.0\r\n",
                                             "PRIJAVA USPESNA\r\n",
                                             "ZBUDI_SE 6 5 3\r\n",
                                             "QV ",
                                             lost,
                                             "ZBUDI_SE 6 5 3\r\n",
                                             lost,
                                             "ADIJO\r\n"};
  ASSERT_EQ(expected.size(), got.size());
  for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(0u, got[i].find(expected[i])) << got[i];
  const TExit e = server.Wait(RunTimeoutMs);
  EXPECT_TRUE(e.exited && e.code == 0) << server.Err();
}

TEST(ProcessorTime, ARobotThatComputesWithoutAnsweringIsStopped) {
  struct Case {
    const char* games;
    const char* stats;  // the statistics after the last game
  };
  // With a second game the robot is still computing when its wake-up comes: it is judged while
  // its ready line is awaited as well, and the run goes on to its end.
  const Case cases[] = {
      {"1", "Statistika po 1 igrah: 0-krat uspesno prisel ven, 0-krat prevec potez, 1 napak.\n"},
      {"2", "Statistika po 2 igrah: 0-krat uspesno prisel ven, 0-krat prevec potez, 2 napak.\n"},
  };
  for (const Case& c : cases) {
    TTempDir dir;
    const std::string pids = dir.File("pids");
    TProcess server;
    ASSERT_GT(StartWithRobot(server, dir,
                             {"-maxCpu", "1", "-stIger", c.games, "-log", dir.File("g%d.txt")},
                             {"--spin-at", "0:1", "--pids", pids}),
              0);
    const TExit e = server.Wait(RunTimeoutMs);
    ASSERT_TRUE(e.exited) << c.games;
    EXPECT_EQ(0, e.code) << server.Err();
    EXPECT_NE(std::string::npos, server.Out().find(c.stats)) << server.Out();
    for (int g = 0; g < std::atoi(c.games); ++g) {
      const std::string log = ReadFile(dir.File("g" + std::to_string(g) + ".txt"));
      EXPECT_NE(std::string::npos, log.find("\nError Porabil si prevec procesorjevega casa.\n"))
          << c.games << " " << g;
      // Judged while the answer is awaited: soon after the limit, long before any answer.
      // Logged with three decimals, so a time just past the limit may read as exactly 1.000.
      const double cpu = LoggedStat(log, "CpuTimeSec");
      EXPECT_GE(cpu, 1.0) << c.games << " " << g;
      EXPECT_LT(cpu, 3.0) << c.games << " " << g;
    }
    for (const int pid : Numbers(pids)) EXPECT_FALSE(Alive(pid)) << pid;
  }
}

}  // namespace
