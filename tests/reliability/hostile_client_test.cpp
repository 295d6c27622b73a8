// Hostile and broken clients against the real tavrik-server.  Each run ends as the protocol
// says (a verdict and the farewell, or a protocol error with its message), the server's memory
// stays bounded, and the game log holds each move that the server applied.
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "tests/server/session.h"
#include "tests/server/support.h"

namespace {

using testsupport::CorridorLab;
using testsupport::CountOf;
using testsupport::PlayScript;
using testsupport::ReadFile;
using testsupport::TPeer;
using testsupport::TProcess;
using testsupport::TSession;
using testsupport::TTempDir;

const std::string Login = "AVE Hostile\r\n";
const std::string Ready = "BUDEN\r\n";
const std::string Closed = "(povezava je prekinjena)";
// The winning walk on the corridor labyrinth: four steps east onto the exit.
const std::string Win = "QVR naprej\r\nQVR naprej\r\nQVR naprej\r\nQVR naprej\r\n";

std::string ProtocolError(const char* expected, const std::string& quoted) {
  return std::string("Pricakoval bi ") + expected + ", ne pa \"" + quoted + "\".\n";
}

// A string literal with every byte, NULs included.
template <size_t N>
std::string Bytes(const char (&s)[N]) {
  return std::string(s, N - 1);
}

// The most memory that any child of this test process has used, in KiB.
long ChildrenMaxRssKiB() {
  rusage ru{};
  getrusage(RUSAGE_CHILDREN, &ru);
  return ru.ru_maxrss;
}

// The server's "Poteza" lines are the moves it applied; its log must hold a "Move" line each.
void ExpectLogHoldsAppliedMoves(const TSession& s, const std::string& log) {
  EXPECT_EQ(CountOf(s.out, "Poteza "), CountOf(ReadFile(log), "\nMove ")) << s.out;
}

TEST(HostileClients, ClosingInEveryStateIsAProtocolError) {
  struct Case {
    const char* state;
    std::string script;  // sent before the client closes
    std::string err;     // what the server reports
    int moves;           // moves applied before the close
  };
  const Case cases[] = {
      {"at once", "",
       "Pri\xE8"
       "akoval bi AVE, ne pa \"" +
           Closed + "\".\n",
       0},
      {"inside the login", "AVE Hos",
       "Pri\xE8"
       "akoval bi AVE, ne pa \"" +
           Closed + "\".\n",
       0},
      {"logged in", Login, ProtocolError("BUDEN", Closed), 0},
      {"ready", Login + Ready, ProtocolError("QVR", Closed), 0},
      {"inside a move", Login + Ready + "QVR levo\r\nQVR nap", ProtocolError("QVR", Closed), 1},
      {"between games", Login + Ready + Win, ProtocolError("BUDEN", Closed), 4},
  };
  for (const Case& c : cases) {
    TTempDir dir;
    const std::string log = dir.File("log%d.txt");
    const TSession s = PlayScript(dir, CorridorLab, {"-stIger", "2", "-log", log}, c.script);
    ASSERT_TRUE(s.exit.exited) << c.state;
    EXPECT_EQ(1, s.exit.code) << c.state;
    EXPECT_EQ(c.err + "Stevilka napake: 0\n", s.err) << c.state;
    EXPECT_EQ(c.moves, CountOf(s.out, "Poteza ")) << c.state;
    EXPECT_EQ(std::string::npos, s.received.find("ADIJO")) << c.state;
    if (c.script.size() > Login.size()) {
      ExpectLogHoldsAppliedMoves(s, dir.File("log0.txt"));
    }
  }
}

TEST(HostileClients, OneByteAtATimePlaysLikeWholeLines) {
  const std::string script = Login + Ready + "QVR levo\r\nQVR desno\n" + Win;
  TTempDir wholeDir;
  const TSession whole = PlayScript(wholeDir, CorridorLab, {}, script);
  ASSERT_TRUE(whole.exit.exited);
  ASSERT_EQ(0, whole.exit.code) << whole.err;

  TTempDir dir;
  testsupport::WriteFile(dir.File("lab.txt"), CorridorLab);
  const std::string log = dir.File("log.txt");
  TProcess server;
  const int port = testsupport::StartServer(server, dir, [&](int) {
    return std::vector<std::string>{"-lab", dir.File("lab.txt"), "-log", log};
  });
  ASSERT_GT(port, 0) << server.Err();
  TPeer peer;
  ASSERT_TRUE(peer.Connect(port));
  for (char c : script) {
    peer.Send(std::string(1, c));
    std::this_thread::sleep_for(std::chrono::microseconds(300));
  }
  const std::string received = peer.ReadAll();
  const auto end = server.Wait(20000);
  ASSERT_TRUE(end.exited);
  EXPECT_EQ(0, end.code) << server.Err();
  EXPECT_EQ(whole.received, received);
  EXPECT_EQ(6, CountOf(server.Out(), "Poteza "));
  EXPECT_EQ(6, CountOf(ReadFile(log), "\nMove "));
  EXPECT_NE(std::string::npos, ReadFile(log).find("\nWon Cestitamo, prisel si do izhoda.\n"));
}

TEST(HostileClients, LineOfMegabytesIsAbandoned) {
  TTempDir dir;
  testsupport::WriteFile(dir.File("lab.txt"), CorridorLab);
  TProcess server;
  const int port =
      testsupport::StartServer(server, dir,
                               [&](int) {
                                 return std::vector<std::string>{"-lab", dir.File("lab.txt")};
                               },
                               {"LC_ALL=C"});
  ASSERT_GT(port, 0) << server.Err();
  TPeer peer;
  ASSERT_TRUE(peer.Connect(port));
  peer.Send(Login);
  {
    // Made only after the server started, so that the server's memory figure holds none of it.
    const std::string flood(64 << 20, 'A');
    peer.Send(flood + "\r\n" + Ready);  // gives up when the server hangs up
  }
  peer.ShutdownWrite();
  const std::string received = peer.ReadAll();
  const auto end = server.Wait(20000);
  ASSERT_TRUE(end.exited);
  EXPECT_EQ(1, end.code);
  EXPECT_EQ(ProtocolError("BUDEN", "(vrstica je predolga)") + "Stevilka napake: 0\n", server.Err());
  EXPECT_EQ("Kelvadrom 1.0\r\nPRIJAVA USPESNA\r\nZBUDI_SE 6 5 3\r\n", received);
  const long maxRss = ChildrenMaxRssKiB();
  std::printf("most resident memory of the server: %ld KiB\n", maxRss);
  // The 64 MiB line is never held: the server stops reading at the line bound.
  EXPECT_LT(maxRss, 64 << 10);
}

TEST(HostileClients, NulAndHighBytesAreData) {
  struct Case {
    const char* what;
    std::string script;
    std::string err;  // "" when the run ends normally
    int moves;
  };
  const Case cases[] = {
      // The name and the ready line may hold any bytes after their keywords.
      {"in the name and the ready line", Bytes("AVE B\0b\xE8\r\n") + Bytes("BUDEN\0\xFF\r\n") + Win,
       "", 4},
      // A NUL inside a move word makes it no word; the message shows the text up to the NUL.
      {"inside a move word", Login + Ready + "QVR levo\r\n" + Bytes("QVR na\0prej\r\n"),
       "Neveljaven premik: \"na\".\n", 1},
      {"a byte above 127 as the word", Login + Ready + "QVR \xE8\r\n",
       "Neveljaven premik: \"\xE8\".\n", 0},
      // A NUL before the line feed does not hide the lines behind it.
      {"before a line feed", Login + Ready + Bytes("QVR levo\0\r\nQVR desno\r\n"),
       std::string("Neveljaven premik: \"levo\".\n"), 0},
  };
  for (const Case& c : cases) {
    TTempDir dir;
    const std::string log = dir.File("log.txt");
    const TSession s = PlayScript(dir, CorridorLab, {"-log", log}, c.script);
    ASSERT_TRUE(s.exit.exited) << c.what;
    if (c.err.empty()) {
      EXPECT_EQ(0, s.exit.code) << c.what << s.err;
      EXPECT_NE(std::string::npos, s.received.find("KONEC_IGRE ZMAGA")) << c.what;
    } else {
      EXPECT_EQ(1, s.exit.code) << c.what;
      EXPECT_EQ(c.err + "Stevilka napake: 0\n", s.err) << c.what;
    }
    EXPECT_EQ(c.moves, CountOf(s.out, "Poteza ")) << c.what;
    ExpectLogHoldsAppliedMoves(s, log);
  }
}

TEST(HostileClients, HundredMovesAheadOfTheViews) {
  TTempDir dir;
  const std::string log = dir.File("log.txt");
  std::string script = Login + Ready;
  for (int i = 0; i < 100; ++i) script += "QVR levo\r\n";
  const TSession s = PlayScript(dir, CorridorLab, {"-maxPotez", "100", "-log", log}, script);
  ASSERT_TRUE(s.exit.exited);
  EXPECT_EQ(0, s.exit.code) << s.err;
  EXPECT_EQ(100, CountOf(s.received, "QV "));
  EXPECT_NE(std::string::npos,
            s.received.find("KONEC_IGRE NAPAKA Naredil si prevec korakov.\r\nADIJO\r\n"));
  EXPECT_EQ(100, CountOf(s.out, "Poteza "));
  ExpectLogHoldsAppliedMoves(s, log);
  EXPECT_NE(std::string::npos, s.out.find("1-krat prevec potez"));
}

}  // namespace
