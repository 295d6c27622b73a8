// The robot client's conversation, played against scripted server bytes over a socket pair.
#include "client/session.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <deque>
#include <string>
#include <vector>

#include "platform/file.h"
#include "protocol/protocol.h"

namespace {

// Both ends of a connected local stream socket.
struct TSocketPair {
  platform::TFd server, client;
  TSocketPair() {
    int fds[2];
    // socketpair fills fds on success alone, so the two owners take the numbers only then; after a
    // failure the array is still uninitialised and must not be read.
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) == 0) {
      server.Reset(fds[0]);
      client.Reset(fds[1]);
    }
  }
  // Sends everything the scripted server says, then closes its sending side, so that the
  // client meets the end of the connection after the script instead of waiting for more.
  void Script(const std::string& bytes) {
    // The whole script is written before the session starts, in the same thread, so it has to fit
    // into the socket's buffer; nobody reads while this write runs. A failed ASSERT returns from
    // Script but not from the calling test.
    ASSERT_EQ(write(server.Get(), bytes.data(), bytes.size()), long(bytes.size()));
    // Closing just the sending direction keeps the other one open: the client can still send its
    // answers, and they wait in the buffer until ClientSent collects them.
    shutdown(server.Get(), SHUT_WR);
  }
  // Everything the client has sent, once it has closed its side.
  std::string ClientSent() {
    // The read loop below ends when read returns 0, which needs the client's end closed; with it
    // open, the loop would block once the buffer is empty. The session holds the bare descriptor
    // number, so call this after Run has returned and don't run the session again.
    client.Reset();
    std::string all;
    char buf[4096];
    long n;
    while ((n = read(server.Get(), buf, sizeof buf)) > 0) all.append(buf, size_t(n));
    return all;
  }
};

// A behaviour that writes down every call and answers with moves from a list.
class TRecorder : public IBehavior {
 public:
  explicit TRecorder(std::deque<TMove_> moves = {}) : moves(std::move(moves)) {}
  std::string GetName() override { return "Recorder"; }
  void NewGame(int w, int h, int vis) override {
    calls.push_back("NewGame " + std::to_string(w) + " " + std::to_string(h) + " " +
                    std::to_string(vis));
  }
  TMove_ GetMove(bool burden, std::vector<TVisibleTile> tiles) override {
    // The record gives the burden flag, then for each tile y, x and its code. The script line "QV
    // B 3 1 -1 . 1 0 # 1 1 x" has a count of 3 and becomes "GetMove B 1,-1. 1,0# 1,1x", so a swap
    // of the coordinates in parsing shows up in the comparison.
    std::string c = std::string("GetMove ") + (burden ? "B" : "N");
    for (const TVisibleTile& vt : tiles)
      c += " " + std::to_string(vt.y) + "," + std::to_string(vt.x) + vt.c;
    calls.push_back(c);
    // An empty list answers with a left turn, so a test that doesn't care about the moves can
    // build the robot without any. The move is copied before pop_front removes the element it came
    // from.
    const TMove_ m = moves.empty() ? moveTurnLeft : moves.front();
    if (!moves.empty()) moves.pop_front();
    return m;
  }
  void GameOver(bool won, std::string message) override {
    calls.push_back(std::string("GameOver ") + (won ? "won " : "lost ") + message);
  }

  // One list for all kinds of call, in order of arrival, so comparing it checks the sequence of
  // calls as well as their arguments.
  std::vector<std::string> calls;

 private:
  std::deque<TMove_> moves;
};

// The two lines a successful login consists of: the greeting and the reply to the client's "AVE"
// line. Scripts that test what comes later start with it.
const std::string Login = "Kelvadrom 1.0\r\nPRIJAVA USPESNA\r\n";

TEST(ClientSession, PlaysEveryGameAndStopsAtTheFarewell) {
  TSocketPair sp;
  // Three games: one lost by a rule, one ended before the first view (no moves allowed), and
  // one won; lines end with "\r\n" except one that ends with a bare "\n".
  sp.Script(Login +
            "ZBUDI_SE 5 4 2\r\n"
            "QV N 1 1 0 Z\r\n"
            "QV B 3 1 -1 . 1 0 # 1 1 x\r\n"
            "KONEC_IGRE NAPAKA Zadel si se v zid.\r\n"
            "ZBUDI_SE 7 3 1\r\n"
            "KONEC_IGRE NAPAKA Naredil si prevec korakov.\r\n"
            "ZBUDI_SE 100 100 100\n"
            "QV N 2 1 0 . 2 0 x\r\n"
            "KONEC_IGRE ZMAGA Cestitamo, prisel si do izhoda.\r\n"
            "ADIJO\r\n");
  // The moves are shared by all games of the session: the two views of the first game take the
  // right turn and the step forward, the second game has no view and takes none, and the third
  // takes the U-turn.
  TRecorder robot({moveTurnRight, moveForward, moveUTurn});
  TClientSession session(sp.client.Get(), robot);

  EXPECT_EQ(session.Run(), 0) << session.Error();
  EXPECT_EQ(session.Error(), "");
  // The second game counts as played although it ended before a move was asked for.
  EXPECT_EQ(session.GamesPlayed(), 3);
  EXPECT_EQ(session.GamesWon(), 1);
  // ClientSent closes the client's end, so it comes after Run. Each wake-up is answered by one
  // "BUDEN", also in the game without views, and the client ends its own lines with a bare "\n".
  EXPECT_EQ(sp.ClientSent(),
            "AVE Recorder\n"
            "BUDEN\nQVR desno\nQVR naprej\n"
            "BUDEN\n"
            "BUDEN\nQVR uturn\n");
  EXPECT_EQ(robot.calls, (std::vector<std::string>{
                             "NewGame 5 4 2",
                             "GetMove N 1,0Z",
                             "GetMove B 1,-1. 1,0# 1,1x",
                             "GameOver lost Zadel si se v zid.",
                             "NewGame 7 3 1",
                             "GameOver lost Naredil si prevec korakov.",
                             "NewGame 100 100 100",
                             "GetMove N 1,0. 2,0x",
                             "GameOver won Cestitamo, prisel si do izhoda.",
                         }));
}

TEST(ClientSession, EveryMoveGoesOutAsItsWord) {
  const std::vector<TMove_> all = {moveForward, moveTurnLeft, moveTurnRight,
                                   moveUTurn,   movePickUp,   moveDrop};
  std::string script = Login + "ZBUDI_SE 5 4 2\r\n";
  // One view per move: six views use up the six moves exactly, so the robot's fallback left turn
  // never appears in the output.
  for (size_t i = 0; i < all.size(); ++i) script += "QV N 1 1 0 .\r\n";
  script += "KONEC_IGRE NAPAKA x\r\nADIJO\r\n";
  TSocketPair sp;
  sp.Script(script);
  TRecorder robot(std::deque<TMove_>(all.begin(), all.end()));
  TClientSession session(sp.client.Get(), robot);
  ASSERT_EQ(session.Run(), 0) << session.Error();
  EXPECT_EQ(sp.ClientSent(),
            "AVE Recorder\nBUDEN\nQVR naprej\nQVR levo\nQVR desno\nQVR uturn\nQVR poberi\n"
            "QVR spusti\n");
}

struct TBadServer {
  const char* name;
  std::string script;  // everything the server says before it closes the connection
  std::string error;   // the session's reason, in full or its beginning
};

// Test listings show the case by its name.
void PrintTo(const TBadServer& c, std::ostream* os) { *os << c.name; }

// The fixture has no state of its own; it ties the scripts below to the test body, which builds a
// new socket pair, robot and session for each case.
class ClientSessionFailure : public ::testing::TestWithParam<TBadServer> {};

TEST_P(ClientSessionFailure, EndsWithAReasonInsteadOfWaiting) {
  const TBadServer& c = GetParam();
  TSocketPair sp;
  sp.Script(c.script);
  TRecorder robot;
  TClientSession session(sp.client.Get(), robot);
  EXPECT_EQ(session.Run(), 1);
  // Comparing as many characters as the case gives lets it state just the beginning, for example
  // "unexpected line from the server between games" without the quoted line. A reason shorter than
  // expected still fails, because substr then returns the shorter text.
  EXPECT_EQ(session.Error().substr(0, c.error.size()), c.error) << session.Error();
  // The reason has to stay on a single line, even when it quotes what the server sent.
  EXPECT_EQ(session.Error().find('\n'), std::string::npos);
}

// Globals of one source file are initialised in the order of their definitions, so this must stay
// below Login, from which it is built.
const std::string InGame = Login + "ZBUDI_SE 5 4 2\r\n";

// The cases follow the conversation: greeting, login reply, between games, during a game, end of
// the connection. The same line can be right in one phase and wrong in another, as with "ZBUDI_SE
// 5 4 2" inside a game. InGame announces a visibility of 2, so a tile at distance 3 is well formed
// but out of range and has its own reason. A last line cut off before its line end is reported as
// a closed connection, not as a malformed view. The closing lambda makes test names, which must be
// unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Scripts, ClientSessionFailure,
    ::testing::Values(
        TBadServer{"NoGreeting", "", "the server closed the connection before its greeting"},
        TBadServer{"WrongGreeting", "Kelvadrom 2.0\r\n",
                   "unexpected line from the server before its greeting: \"Kelvadrom 2.0\""},
        TBadServer{"LoginRefused", "Kelvadrom 1.0\r\nNE\r\n",
                   "unexpected line from the server while awaiting the login reply: \"NE\""},
        TBadServer{"UnknownMessage", Login + "POZDRAV\r\n",
                   "unexpected line from the server between games: \"POZDRAV\""},
        TBadServer{"ViewBeforeWakeUp", Login + "QV N 1 1 0 .\r\n",
                   "unexpected line from the server between games"},
        TBadServer{"VerdictBeforeWakeUp", Login + "KONEC_IGRE ZMAGA ok\r\n",
                   "unexpected line from the server between games"},
        TBadServer{"WakeUpZeroWidth", Login + "ZBUDI_SE 0 4 2\r\n",
                   "unexpected line from the server between games"},
        TBadServer{"WakeUpTooHigh", Login + "ZBUDI_SE 5 101 2\r\n",
                   "unexpected line from the server between games"},
        TBadServer{"WakeUpNoVisibility", Login + "ZBUDI_SE 5 4 0\r\n",
                   "unexpected line from the server between games"},
        TBadServer{"WakeUpFourNumbers", Login + "ZBUDI_SE 5 4 2 7\r\n",
                   "unexpected line from the server between games"},
        TBadServer{"WakeUpNotANumber", Login + "ZBUDI_SE 5 four 2\r\n",
                   "unexpected line from the server between games"},
        TBadServer{"WakeUpInAGame", InGame + "ZBUDI_SE 5 4 2\r\n",
                   "unexpected line from the server during a game: \"ZBUDI_SE 5 4 2\""},
        TBadServer{"FarewellInAGame", InGame + "ADIJO\r\n",
                   "unexpected line from the server during a game: \"ADIJO\""},
        TBadServer{"UnknownVerdict", InGame + "KONEC_IGRE REMI ok\r\n",
                   "unexpected line from the server during a game"},
        TBadServer{"ViewCountTooHigh", InGame + "QV N 2 1 0 .\r\n",
                   "malformed view from the server: \"QV N 2 1 0 .\""},
        TBadServer{"ViewUnknownCode", InGame + "QV N 1 1 0 ?\r\n",
                   "malformed view from the server"},
        TBadServer{"ViewOutsideTheCone", InGame + "QV N 1 1 2 .\r\n",
                   "malformed view from the server"},
        TBadServer{"ViewBadBurdenFlag", InGame + "QV X 1 1 0 .\r\n",
                   "malformed view from the server"},
        TBadServer{"ViewBeyondTheRange", InGame + "QV N 1 3 0 .\r\n",
                   "the view from the server lies beyond the visibility range 2"},
        TBadServer{"ClosedInAGame", InGame + "QV N 1 1 0 Z\r\n",
                   "the server closed the connection during a game"},
        TBadServer{"ClosedInTheMiddleOfALine", InGame + "QV N 1 1 0",
                   "the server closed the connection during a game"},
        TBadServer{"ClosedWithoutFarewell",
                   InGame + "KONEC_IGRE ZMAGA Cestitamo, prisel si do izhoda.\r\n",
                   "the server closed the connection between games"}),
    [](const ::testing::TestParamInfo<TBadServer>& info) { return std::string(info.param.name); });

TEST(ClientSession, QuotesAnOverlongLineShortAndPrintable) {
  TSocketPair sp;
  // The line is 201 characters long before its line end; the expected reason quotes the first 80
  // and marks the cut with three dots.
  sp.Script(Login + std::string(200, 'A') + "\x01\r\n");
  TRecorder robot;
  TClientSession session(sp.client.Get(), robot);
  EXPECT_EQ(session.Run(), 1);
  EXPECT_EQ(session.Error(),
            "unexpected line from the server between games: \"" + std::string(80, 'A') + "...\"");
}

}  // namespace
