// tavrik-client against the real tavrik-server, against the local game tavrik, and against
// misbehaving servers; the Python example robot through the server.  Every case runs in its own
// temporary directory on its own port, and every wait is bounded.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "platform/file.h"
#include "platform/socket.h"
#include "tests/server/support.h"

namespace {

using testsupport::CountOf;
using testsupport::ReadFile;
using testsupport::StartServer;
using testsupport::TExit;
using testsupport::TPeer;
using testsupport::TProcess;
using testsupport::TTempDir;
using testsupport::WriteFile;

const std::string ClientExe = TAVRIK_CLIENT_EXE;
const std::string LocalExe = TAVRIK_LOCAL_EXE;
const std::string ExamplesDir = TAVRIK_EXAMPLES_DIR;

// Bounds of the waits: generous, since the sanitizer build is several times slower.
constexpr int GameTimeoutMs = 120000;
constexpr int ShortTimeoutMs = 20000;

// The server's console once it holds "text" "times" times or after timeoutMs.  A client that the
// server started shares its console and may write its last line a moment after the server has
// ended.
std::string OutputOnceItHolds(const TProcess& server, const std::string& text, int timeoutMs,
                              int times = 1) {
  std::string out = server.Out();
  for (int waited = 0; CountOf(out, text) < times && waited < timeoutMs; waited += 10) {
    usleep(10000);
    out = server.Out();
  }
  return out;
}

std::string Rows(int w, int h, int vis, const std::vector<std::string>& rows) {
  std::string text = std::to_string(w) + " " + std::to_string(h) + " " + std::to_string(vis) + "\n";
  for (const std::string& r : rows) text += r + "\n";
  return text;
}

// A 100 x 100 hall: the robot starts at (40, 50) facing east; a wall across rows 30 .. 70 at
// column 70 stands between it and the only exit at (99, 50), and a block at (80, 50) between
// two wall tiles stands straight in front of the exit.
std::string Hall100(int vis) {
  std::vector<std::string> g(100, std::string(100, '.'));
  for (int i = 0; i < 100; ++i) g[0][i] = g[99][i] = g[i][0] = g[i][99] = 'Z';
  for (int y = 30; y <= 70; ++y) g[y][70] = '#';
  g[49][80] = '#';
  g[50][80] = 'B';
  g[51][80] = '#';
  g[50][99] = 'x';
  g[50][40] = '>';
  return Rows(100, 100, vis, g);
}

// The labyrinths on which the client must play exactly the local game.
struct TLab {
  const char* name;
  std::string text;
};

void PrintTo(const TLab& lab, std::ostream* os) { *os << lab.name; }

std::vector<TLab> AgreementLabs() {
  return {
      {"BuiltInWithStart",
       Rows(10, 10, 10,
            {"ZZZZZZZZZZ", "Z...#....Z", "Z.B......Z", "Z....^...Z", "Z........Z", "Z........Z",
             "Z........Z", "Z........Z", "Z........x", "ZZZZZZZZZZ"})},
      {"InnerWalls",
       Rows(8, 6, 3, {"ZZZZZZZZ", "Z..#...Z", "Z.##.#.Z", "Z>...#.Z", "Z..#...x", "ZZZZZZZZ"})},
      {"BlocksInACorridor",
       Rows(10, 5, 3, {"ZZZZZZZZZZ", "Z########Z", "Z>.B..B..x", "Z########Z", "ZZZZZZZZZZ"})},
      {"BlocksAndWalls", Rows(9, 7, 4,
                              {"ZZZZZZZZZ", "Z...#...Z", "Z.B.#.B.Z", "Z>..B...x", "Z...#.B.Z",
                               "Z...#...Z", "ZZZZZZZZZ"})},
      {"NarrowVisionOnAColumn",
       Rows(3, 9, 1, {"ZxZ", "Z.Z", "Z.Z", "Z.Z", "Z.Z", "Z.Z", "Z.Z", "Z^Z", "ZZZ"})},
      {"Hall100Vis10", Hall100(10)},
      {"Hall100Vis100", Hall100(100)},
      // The exit lies behind an inner wall: the game ends at the move limit.
      {"Hopeless", Rows(6, 5, 3, {"ZZZZZZ", "Z.>..Z", "Z...#Z", "Z...#x", "ZZZZZZ"})},
  };
}

// A game log without the server's "Stats" lines, which the local game does not write.
std::string WithoutStats(const std::string& log) {
  std::istringstream in(log);
  std::string out, line;
  while (std::getline(in, line))
    if (line.compare(0, 6, "Stats ") != 0) out += line + "\n";
  return out;
}

// Runs the local game on "lab" in "dir" and gives its gameLog.txt.
std::string LocalGameLog(const TTempDir& dir, const std::string& lab) {
  TProcess local;
  // The local game writes gameLog.txt into its working directory.
  EXPECT_TRUE(local.Start(
      {"/bin/sh", "-c", "cd \"$0\" && exec \"$1\" \"$2\"", dir.Path(), LocalExe, lab}, dir));
  const TExit e = local.Wait(GameTimeoutMs);
  EXPECT_TRUE(e.exited && e.code == 0) << "timed out " << e.timedOut << "\n" << local.Err();
  return ReadFile(dir.File("gameLog.txt"));
}

class ClientAgreesWithLocalGame : public ::testing::TestWithParam<TLab> {};

TEST_P(ClientAgreesWithLocalGame, MoveForMove) {
  TTempDir dir;
  const std::string lab = dir.File("lab.txt");
  WriteFile(lab, GetParam().text);

  TProcess server;
  const int port = StartServer(server, dir, [&](int p) {
    return std::vector<std::string>{
        "-lab",    lab,       "-maxPotez", "100000",         "-log", dir.File("server.log"),
        "-client", ClientExe, "127.0.0.1", std::to_string(p)};
  });
  ASSERT_GT(port, 0) << server.Err();
  const TExit e = server.Wait(GameTimeoutMs);
  ASSERT_TRUE(e.exited) << "timed out " << e.timedOut;
  EXPECT_EQ(e.code, 0) << server.Err();

  const std::string local = LocalGameLog(dir, lab);
  const std::string remote = ReadFile(dir.File("server.log"));
  ASSERT_NE(local, "");
  ASSERT_NE(remote.find("\nStats TotalCost "), std::string::npos) << remote.substr(0, 2000);
  // The labyrinth, the player's name, every move and the verdict: byte for byte.
  EXPECT_TRUE(WithoutStats(remote) == local)
      << "the server's game log and the local one differ; moves " << CountOf(remote, "\nMove ")
      << " over the server, " << CountOf(local, "\nMove ") << " locally";
}

INSTANTIATE_TEST_SUITE_P(Labyrinths, ClientAgreesWithLocalGame,
                         ::testing::ValuesIn(AgreementLabs()),
                         [](const ::testing::TestParamInfo<TLab>& info) {
                           return std::string(info.param.name);
                         });

TEST(ClientWithServer, PlaysSeveralGamesToTheEnd) {
  TTempDir dir;
  const std::string lab = dir.File("lab.txt");
  WriteFile(lab, AgreementLabs()[3].text);  // blocks that the robot moves aside
  TProcess server;
  const int port = StartServer(server, dir, [&](int p) {
    return std::vector<std::string>{
        "-lab",    lab,         "-stIger",        "3", "-log", dir.File("game%d.log"), "-client",
        ClientExe, "127.0.0.1", std::to_string(p)};
  });
  ASSERT_GT(port, 0) << server.Err();
  const TExit e = server.Wait(GameTimeoutMs);
  ASSERT_TRUE(e.exited) << "timed out " << e.timedOut;
  EXPECT_EQ(e.code, 0) << server.Err();
  const std::string out =
      OutputOnceItHolds(server, "tavrik-client: 3 games, 3 won\n", ShortTimeoutMs);
  EXPECT_NE(out.find("Statistika po 3 igrah: 3-krat uspesno prisel ven, 0-krat prevec potez, "
                     "0 napak."),
            std::string::npos)
      << out;
  // The client shares the server's console.
  EXPECT_NE(out.find("tavrik-client: 3 games, 3 won\n"), std::string::npos) << out;
  // Each game starts on a fresh copy of the labyrinth and the robot forgets the last game, so
  // the three games are the same game (only the processor time may differ).
  const std::string g0 = WithoutStats(ReadFile(dir.File("game0.log")));
  ASSERT_NE(g0.find("\nWon "), std::string::npos) << g0;
  EXPECT_EQ(WithoutStats(ReadFile(dir.File("game1.log"))), g0);
  EXPECT_EQ(WithoutStats(ReadFile(dir.File("game2.log"))), g0);
}

const std::string SmallLab = Rows(5, 4, 2, {"ZZZZZ", "Z^..x", "Z.#.Z", "ZZZZZ"});

TEST(ClientWithServer, WaitsForAServerThatStartsLater) {
  TTempDir dir;
  const std::string lab = dir.File("lab.txt");
  WriteFile(lab, SmallLab);
  // Nothing listens on the port for a second: it must be one that no test beside this one
  // can be given for its own server meanwhile.
  const int port = testsupport::QuietPort();
  ASSERT_GT(port, 0);
  TProcess client, server;
  ASSERT_TRUE(client.Start({ClientExe, "127.0.0.1", std::to_string(port)}, dir));
  usleep(1000 * 1000);  // the client meets a refused connection first
  ASSERT_TRUE(client.Running()) << client.Err();
  ASSERT_TRUE(
      server.Start({testsupport::ServerExe(), "-lab", lab, "-port", std::to_string(port)}, dir));
  const TExit c = client.Wait(ShortTimeoutMs);
  const TExit s = server.Wait(ShortTimeoutMs);
  EXPECT_TRUE(c.exited && c.code == 0) << client.Err();
  EXPECT_TRUE(s.exited && s.code == 0) << server.Err();
  EXPECT_EQ(client.Out(), "tavrik-client: 1 games, 1 won\n");
}

TEST(ClientWithServer, RefusesABadCommandLine) {
  TTempDir dir;
  struct Case {
    std::vector<std::string> args;
    std::string fault;  // the first line of standard error
  };
  const std::string port = "tavrik-client: PORT must be a number from 1 to 65535, not ";
  const Case cases[] = {
      {{"127.0.0.1", "0"}, port + "\"0\""},
      {{"127.0.0.1", "65536"}, port + "\"65536\""},
      {{"127.0.0.1", "12ab"}, port + "\"12ab\""},
      {{"127.0.0.1", ""}, port + "\"\""},
      {{"127.0.0.1", "1176", "extra"}, "tavrik-client: too many arguments, from \"extra\" on"},
      // An option is not taken for a host to be tried for ten seconds.
      {{"--port", "5000"}, "tavrik-client: unknown option \"--port\""},
      {{"-x"}, "tavrik-client: unknown option \"-x\""},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {ClientExe};
    args.insert(args.end(), c.args.begin(), c.args.end());
    TProcess client;
    ASSERT_TRUE(client.Start(args, dir));
    const TExit e = client.Wait(ShortTimeoutMs);
    EXPECT_TRUE(e.exited && e.code == 2) << c.fault;
    EXPECT_EQ(c.fault + "\nusage: tavrik-client [HOST [PORT]]   (PORT 1..65535)\n", client.Err());
    EXPECT_EQ("", client.Out()) << c.fault;
  }
}

TEST(ClientWithServer, HelpShowsTheUsage) {
  TTempDir dir;
  for (const char* help : {"-h", "--help"}) {
    TProcess client;
    ASSERT_TRUE(client.Start({ClientExe, help}, dir));
    const TExit e = client.Wait(ShortTimeoutMs);
    EXPECT_TRUE(e.exited && e.code == 0) << help;
    EXPECT_EQ(0u, client.Out().find("usage: tavrik-client [HOST [PORT]]")) << help;
    EXPECT_EQ("", client.Err()) << help;
  }
}

// A server of the test's own on a listening socket: it accepts the client program and then
// says what the test tells it to.
class TFakeServer {
 public:
  TFakeServer() {
    listener.Reset(platform::OpenStreamSocket());
    if (listener.Valid() && platform::BindLoopback(listener.Get(), 0) == 0 &&
        platform::Listen(listener.Get(), 1) == 0)
      port = platform::LocalPort(listener.Get());
  }
  int Port() const { return port; }
  // Accepts one connection within the bound.
  bool Accept(TPeer& peer) {
    pollfd p{listener.Get(), POLLIN, 0};
    if (poll(&p, 1, ShortTimeoutMs) != 1) return false;
    std::string addr;
    int peerPort = 0;
    const int fd = platform::Accept(listener.Get(), addr, peerPort);
    if (fd < 0) return false;
    peer.Adopt(fd);
    return true;
  }

 private:
  platform::TFd listener;
  int port = -1;
};

// Greets the client, takes its login and starts a game, up to the first move.
void PlayUpToTheFirstMove(TPeer& peer) {
  peer.Send("Kelvadrom 1.0\r\n");
  EXPECT_EQ(peer.ReadLine(), "AVE TMyBehavior\n");
  peer.Send("PRIJAVA USPESNA\r\nZBUDI_SE 5 4 2\r\n");
  EXPECT_EQ(peer.ReadLine(), "BUDEN\n");
  peer.Send("QV N 1 1 0 Z\r\n");
  EXPECT_EQ(peer.ReadLine().compare(0, 4, "QVR "), 0);
}

struct TMisbehaviour {
  const char* name;
  std::string after;  // what the server sends after the first move, before it closes
  std::string error;  // what the client must say on standard error
};

// Test listings show the case by its name.
void PrintTo(const TMisbehaviour& c, std::ostream* os) { *os << c.name; }

class ClientAgainstAFakeServer : public ::testing::TestWithParam<TMisbehaviour> {};

TEST_P(ClientAgainstAFakeServer, EndsWithStatus1AndAReason) {
  TTempDir dir;
  TFakeServer fake;
  ASSERT_GT(fake.Port(), 0);
  TProcess client;
  ASSERT_TRUE(client.Start({ClientExe, "127.0.0.1", std::to_string(fake.Port())}, dir));
  TPeer peer;
  ASSERT_TRUE(fake.Accept(peer));
  PlayUpToTheFirstMove(peer);
  peer.Send(GetParam().after);
  if (GetParam().after.empty()) peer.Close();  // closed in the middle of a game
  const TExit e = client.Wait(ShortTimeoutMs);
  ASSERT_TRUE(e.exited) << "timed out " << e.timedOut;
  EXPECT_EQ(e.code, 1);
  EXPECT_EQ(client.Err(), "tavrik-client: " + GetParam().error + "\n");
  EXPECT_EQ(client.Out(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Servers, ClientAgainstAFakeServer,
    ::testing::Values(TMisbehaviour{"ClosesInTheMiddleOfAGame", "",
                                    "the server closed the connection during a game"},
                      TMisbehaviour{
                          "SendsAnUnknownMessage", "HOPLA 1 2 3\r\n",
                          "unexpected line from the server during a game: \"HOPLA 1 2 3\""},
                      TMisbehaviour{"SendsABrokenView", "QV N 3 1 0 .\r\n",
                                    "malformed view from the server: \"QV N 3 1 0 .\""}),
    [](const ::testing::TestParamInfo<TMisbehaviour>& info) {
      return std::string(info.param.name);
    });

TEST(ClientWithServer, ViewsThatContradictEachOtherStopTheRobot) {
  // A border wall straight ahead, then, whatever the robot did, a single clear cell where a
  // range of 2 would show more: no labyrinth looks like this, and the robot's own consistency
  // checks notice it (a contract failure, exit status 3) instead of playing on with a broken map.
  TTempDir dir;
  TFakeServer fake;
  ASSERT_GT(fake.Port(), 0);
  TProcess client;
  ASSERT_TRUE(client.Start({ClientExe, "127.0.0.1", std::to_string(fake.Port())}, dir));
  TPeer peer;
  ASSERT_TRUE(fake.Accept(peer));
  PlayUpToTheFirstMove(peer);
  for (int i = 0; i < 50; ++i) {
    peer.Send(i % 2 == 0 ? "QV N 1 1 0 .\r\n" : "QV N 1 1 0 Z\r\n");
    if (peer.ReadLine(ShortTimeoutMs).empty()) break;
  }
  peer.Close();
  const TExit e = client.Wait(ShortTimeoutMs);
  ASSERT_TRUE(e.exited) << "timed out " << e.timedOut;
  EXPECT_EQ(e.code, 3) << client.Err();
  EXPECT_EQ(client.Err().rfind("tavrik-client: the robot's consistency check failed: ", 0), 0u)
      << client.Err();
}

// The directory on the executable search path that holds "name", or "".
std::string FindOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path ? path : "");
  std::string d;
  while (std::getline(dirs, d, ':'))
    if (!d.empty() && access((d + "/" + name).c_str(), X_OK) == 0) return d;
  return "";
}

TEST(PythonExample, WinsThroughTheServer) {
  if (FindOnPath("python3").empty()) GTEST_SKIP() << "python3 is not installed";
  TTempDir dir;
  const std::string lab = dir.File("lab.txt");
  WriteFile(lab, AgreementLabs()[1].text);  // inner walls hanging from the border
  TProcess server;
  const int port = StartServer(server, dir, [&](int p) {
    return std::vector<std::string>{"-lab",
                                    lab,
                                    "-stIger",
                                    "2",
                                    "-log",
                                    dir.File("py%d.log"),
                                    "-client",
                                    "python3",
                                    ExamplesDir + "/wall_follower.py",
                                    "127.0.0.1",
                                    std::to_string(p)};
  });
  ASSERT_GT(port, 0) << server.Err();
  const TExit e = server.Wait(GameTimeoutMs);
  ASSERT_TRUE(e.exited) << "timed out " << e.timedOut;
  EXPECT_EQ(e.code, 0) << server.Err();
  for (const char* log : {"py0.log", "py1.log"}) {
    const std::string text = ReadFile(dir.File(log));
    EXPECT_NE(text.find("PlayerName WallFollower\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nWon Cestitamo, prisel si do izhoda.\n"), std::string::npos) << text;
  }
  const std::string won = "ZMAGA Cestitamo, prisel si do izhoda.";
  const std::string out = OutputOnceItHolds(server, won, ShortTimeoutMs, 2);
  EXPECT_EQ(CountOf(out, won), 2) << out;
}

}  // namespace
