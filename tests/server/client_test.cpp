// The server starting its own client program (-client) with the suite's test client: several
// games, the processor-time limit, clients that leave or send endless lines.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include "tests/server/session.h"

namespace {

using testsupport::ClientExe;
using testsupport::CorridorLab;
using testsupport::CountOf;
using testsupport::ReadFile;
using testsupport::RunWithOwnClient;
using testsupport::TSession;
using testsupport::TTempDir;

// "-client test_client --port P" followed by the client's own flags.
std::vector<std::string> ClientArgs(int port, const std::vector<std::string>& flags) {
  std::vector<std::string> a = {"-client", ClientExe(), "--port", std::to_string(port)};
  a.insert(a.end(), flags.begin(), flags.end());
  return a;
}

// The value of a "Stats CpuTimeSec" line of a log; -1 when there is none.
double LoggedCpu(const std::string& log) {
  const std::string key = "Stats CpuTimeSec ";
  const size_t p = log.find(key);
  return p == std::string::npos ? -1 : std::atof(log.c_str() + p + key.size());
}

TEST(OwnClient, PlaysSeveralGamesAndItsTimeIsReported) {
  TTempDir dir;
  const std::string transcript = dir.File("transcript.txt");
  const TSession s = RunWithOwnClient(dir, CorridorLab, [&](int port) {
    std::vector<std::string> a = {"-stIger", "3", "-log", dir.File("g%d.txt")};
    // The server's options after -client belong to the client: "-echo" is its player name.
    const std::vector<std::string> c = ClientArgs(
        port,
        {"--moves", "naprej,naprej,naprej,naprej", "--transcript", transcript, "--name", "-echo"});
    a.insert(a.end(), c.begin(), c.end());
    return a;
  });
  ASSERT_TRUE(s.exit.exited);
  EXPECT_EQ(0, s.exit.code) << s.err;
  EXPECT_EQ("", s.err);
  EXPECT_NE(std::string::npos, s.out.find("Poganjam \"" + ClientExe() + "\"...\n"));
  EXPECT_EQ(0, CountOf(s.out, ">> "));
  EXPECT_NE(std::string::npos,
            s.out.find("Statistika po 3 igrah: 3-krat uspesno prisel ven, 0-krat prevec potez, "
                       "0 napak.\n"));
  EXPECT_EQ(3, CountOf(s.out, " - Porabljeni CPU cas: "));
  const std::string t = ReadFile(transcript);
  EXPECT_EQ(3, CountOf(t, "KONEC_IGRE ZMAGA Cestitamo, prisel si do izhoda.\r\n"));
  EXPECT_EQ(1, CountOf(t, "ADIJO\r\n"));
  for (const char* name : {"g0.txt", "g1.txt", "g2.txt"}) {
    const std::string log = ReadFile(dir.File(name));
    EXPECT_NE(std::string::npos, log.find("PlayerName -echo\n")) << name;
    EXPECT_GE(LoggedCpu(log), 0.0) << name;
    EXPECT_EQ(std::string::npos, log.find("CpuTimeSec", log.find("CpuTimeSec") + 1)) << name;
  }
}

TEST(OwnClient, AClientOverItsProcessorTimeLoses) {
  // The client computes for 3.5 s before the first move of every game; the limit is 2 s.  So it
  // is still computing for the first game for less than the limit after the second game's
  // wake-up, and when that game is lost for longer than the server gives it to end.
  TTempDir dir;
  const std::string transcript = dir.File("transcript.txt");
  const TSession s = RunWithOwnClient(dir, CorridorLab, [&](int port) {
    std::vector<std::string> a = {"-maxCpu", "2", "-stIger", "2", "-log", dir.File("g%d.txt")};
    const std::vector<std::string> c =
        ClientArgs(port, {"--burn-cpu-ms", "3500", "--moves", "naprej,naprej,naprej,naprej",
                          "--transcript", transcript});
    a.insert(a.end(), c.begin(), c.end());
    return a;
  });
  ASSERT_TRUE(s.exit.exited);
  EXPECT_EQ(0, s.exit.code) << s.err;
  EXPECT_NE(std::string::npos,
            s.out.find("Statistika po 2 igrah: 0-krat uspesno prisel ven, 0-krat prevec potez, "
                       "2 napak.\n"));
  // The limit is judged while the move is awaited: each game ends before its move comes, and
  // the late move of the first game is not taken for the second game's ready line.
  EXPECT_EQ(0, CountOf(s.out, "Poteza "));
  for (const char* name : {"g0.txt", "g1.txt"}) {
    const std::string log = ReadFile(dir.File(name));
    EXPECT_NE(std::string::npos, log.find("Error Porabil si prevec procesorjevega casa.\n"))
        << name;
    EXPECT_EQ(std::string::npos, log.find("\nMove ")) << name;
    // Logged with three decimals: a time just past the limit may read as exactly 2.000.
    EXPECT_GE(LoggedCpu(log), 2.0) << name;
  }
  // The client read the first verdict after its move; it was still computing when the run
  // ended.  It writes its transcript as it reads, possibly after the server has ended.
  const std::string verdict = "KONEC_IGRE NAPAKA Porabil si prevec procesorjevega casa.\r\n";
  std::string seen = ReadFile(transcript);
  for (int waited = 0; CountOf(seen, verdict) < 1 && waited < 20000; waited += 10) {
    usleep(10000);
    seen = ReadFile(transcript);
  }
  EXPECT_EQ(1, CountOf(seen, verdict));
}

TEST(OwnClient, ClientsThatLeaveOrFloodEndTheRun) {
  struct Case {
    std::vector<std::string> flags;
    const char* err;
  };
  const Case cases[] = {
      // Greeting, login accepted, wake-up: then gone.
      {{"--disconnect-after", "3"},
       "Pricakoval bi BUDEN, ne pa \"(povezava je prekinjena)\".\nStevilka napake: 0\n"},
      // Gone in the middle of a game, after two views.
      {{"--disconnect-after", "5", "--moves", "levo,levo,levo"},
       "Pricakoval bi QVR, ne pa \"(povezava je prekinjena)\".\nStevilka napake: 0\n"},
      // A line that never ends.
      {{"--flood", "70000"},
       "Pricakoval bi BUDEN, ne pa \"(vrstica je predolga)\".\nStevilka napake: 0\n"},
      // Lines ended by a bare line feed are lines as well; a wrong move prefix is not.
      {{"--eol", "lf", "--move-prefix", "QVR:"},
       "Pricakoval bi QVR, ne pa \"QVR:levo\".\nStevilka napake: 0\n"},
  };
  for (const Case& c : cases) {
    TTempDir dir;
    const TSession s = RunWithOwnClient(dir, CorridorLab, [&](int port) {
      std::vector<std::string> a = {"-stIger", "2"};
      const std::vector<std::string> cl = ClientArgs(port, c.flags);
      a.insert(a.end(), cl.begin(), cl.end());
      return a;
    });
    ASSERT_TRUE(s.exit.exited) << c.flags[0];
    EXPECT_EQ(1, s.exit.code) << c.flags[0];
    EXPECT_EQ(c.err, s.err) << c.flags[0];
    EXPECT_EQ(0, CountOf(s.out, "Statistika")) << c.flags[0];
  }
}

TEST(OwnClient, AClientThatCannotStartLeavesTheServerWaitingForAnother) {
  TTempDir dir;
  const std::string labPath = dir.File("lab.txt");
  testsupport::WriteFile(labPath, CorridorLab);
  testsupport::TProcess server;
  const int port = testsupport::StartServer(server, dir, [&](int) {
    return std::vector<std::string>{
        "-lab", labPath, "-stIger", "0", "-client", dir.File("no-such-robot"), "x"};
  });
  ASSERT_GT(port, 0) << server.Err();
  testsupport::TPeer peer;
  ASSERT_TRUE(peer.Connect(port));
  peer.Send("AVE x\n");
  EXPECT_EQ("Kelvadrom 1.0\r\nPRIJAVA USPESNA\r\nADIJO\r\n", peer.ReadAll());
  const testsupport::TExit e = server.Wait(30000);
  EXPECT_EQ(0, e.code);
  EXPECT_NE(std::string::npos,
            server.Out().find("Poganjam \"" + dir.File("no-such-robot") +
                              "\"...\nNapaka pri poganjanju klienta: 2 (No such file or "
                              "directory)\n"));
}

}  // namespace
