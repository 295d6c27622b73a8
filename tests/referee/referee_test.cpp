// The referee of an external robot's games, over a socket pair with the robot's answers written
// ahead: the conversation and its verdicts, every way a robot can leave a game, the processor
// time of a program whose clock the test sets, and what the caller is told while it waits.
#include "referee/referee.h"

#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/file.h"

namespace {

// Start (1, 1) facing east, the exit three steps ahead.
constexpr char Corridor[] = "5 3 1\nZZZZZ\nZ>..x\nZZZZZ\n";

// The robot's end of a connection whose other end is the referee's wire.
class TRobotEnd {
 public:
  TRobotEnd() {
    int sv[2];
    EXPECT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM, 0, sv));
    referee = sv[0];
    robot.Reset(sv[1]);
  }
  // The referee's end, for its wire.
  int RefereeEnd() const { return referee; }
  void Say(const std::string& bytes) {
    ASSERT_EQ(ssize_t(bytes.size()), write(robot.Get(), bytes.data(), bytes.size()));
  }
  // The robot closes its side: the referee reads the end of the stream after what was said, and
  // may still send.
  void Close() { shutdown(robot.Get(), SHUT_WR); }
  // What the referee has sent so far.
  std::string Heard() {
    std::string all;
    char buf[4096];
    for (;;) {
      const ssize_t n = recv(robot.Get(), buf, sizeof buf, MSG_DONTWAIT);
      if (n <= 0) return all;
      all.append(buf, size_t(n));
    }
  }

 private:
  int referee = -1;  // owned by the wire
  platform::TFd robot;
};

// A program whose processor time and life the test sets.  Each reading of the time gives the
// next value of "cpu" (the last one from then on).
class TFakeProgram : public IRobotProgram {
 public:
  int Pid() const override { return 12345; }
  double CpuSeconds() const override {
    const double v = cpu[std::min(next, cpu.size() - 1)];
    ++next;
    return v;
  }
  bool Ended() const override { return ended; }

  std::vector<double> cpu = {0};
  bool ended = false;
  mutable size_t next = 0;
};

// A game log written into memory.
class TMemoryLog {
 public:
  TMemoryLog() : f(open_memstream(&buffer, &size)), log(f) {}
  ~TMemoryLog() {
    std::fclose(f);
    std::free(buffer);
  }
  TGameLog* Log() { return &log; }
  std::string Text() {
    std::fflush(f);
    return std::string(buffer, size);
  }

 private:
  char* buffer = nullptr;
  size_t size = 0;
  FILE* f;
  TGameLog log;
};

// One session: a referee over a wire to "robot", playing games on the corridor.
struct TSession {
  explicit TSession(const TRefereeRules& rules, const IRobotProgram* program = nullptr)
      : wire(robot.RefereeEnd()), referee(wire, rules, program) {}
  TVerdict Play(const std::string& name = "Bob") {
    TBoard board;
    board.LoadText(Corridor, "corridor");
    TGame game(&board, board.Vis(), board.XStart(), board.YStart(), board.DirStart());
    return referee.PlayGame(game, log.Log(), name);
  }
  TRobotEnd robot;
  TRobotSocket wire;
  TReferee referee;
  TMemoryLog log;
};

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST(Referee, AWholeSessionOnTheWire) {
  TRefereeRules rules;
  rules.timeMoves = true;
  TSession s(rules);
  s.robot.Say("AVE Bob\r\nBUDEN\nQVR naprej\nQVR NAPREJ \r\nQVR naprej\nBUDEN\nQVR levo\n");
  std::string name;
  ASSERT_TRUE(s.referee.Login(name));
  EXPECT_EQ("Bob", name);
  const TVerdict won = s.Play(name);
  EXPECT_EQ(TEnding::won, won.ending);
  EXPECT_EQ(3, s.referee.MoveNumber());
  EXPECT_EQ(3, s.referee.MoveTimes().Count());
  const std::string log = s.log.Text();
  EXPECT_TRUE(Has(log,
                  "PlayerName Bob\nMove Forward\nMove Forward\nMove Forward\n"
                  "Won Cestitamo, prisel si do izhoda.\nStats nStepsWoBurden 3\n"))
      << log;
  EXPECT_TRUE(Has(log, "\nStats TotalCost 3\nStats MoveMsMean ")) << log;
  // No program is known: no processor time is reported.
  EXPECT_FALSE(Has(log, "CpuTimeSec"));
  const std::string heard = s.robot.Heard();
  EXPECT_EQ(0u, heard.find("Kelvadrom 1.0\r\nPRIJAVA USPESNA\r\nZBUDI_SE 5 3 1\r\nQV N 3 "))
      << heard;
  EXPECT_TRUE(Has(heard, "\r\nKONEC_IGRE ZMAGA Cestitamo, prisel si do izhoda.\r\n"));

  // The second game on the same connection, with the lines that came ahead: a fresh count of
  // moves.  Facing north, a step forward hits the wall.
  EXPECT_EQ(TEnding::none, s.referee.Pending());
  s.robot.Say("QVR naprej\n");
  const TVerdict second = s.Play();
  EXPECT_EQ(TEnding::illegalMove, second.ending);
  EXPECT_EQ(2, s.referee.MoveNumber());
  s.referee.Farewell();
  EXPECT_TRUE(Has(s.robot.Heard(), "KONEC_IGRE NAPAKA Zadel si se v zid.\r\nADIJO\r\n"));
}

TEST(Referee, ARobotThatLeavesTheGameIsOutWithoutAVerdict) {
  struct Case {
    const char* what;
    std::string says;  // after its greeting
    bool close;        // the robot closes its side after saying it
    TEnding ending;
    std::string message;
    int moves;  // moves asked for
  };
  const Case cases[] = {
      {"no login", "hello\n", false, TEnding::protocol,
       "Pri\xE8"
       "akoval bi AVE, ne pa \"hello\".",
       0},
      {"no ready line", "AVE x\nREADY\n", false, TEnding::protocol,
       "Pricakoval bi BUDEN, ne pa \"READY\".", 0},
      {"no move line", "AVE x\nBUDEN\nqvr naprej\n", false, TEnding::protocol,
       "Pricakoval bi QVR, ne pa \"qvr naprej\".", 1},
      {"no move word", "AVE x\nBUDEN\nQVR naprej\nQVR skok\n", false, TEnding::protocol,
       "Neveljaven premik: \"skok\".", 2},
      {"a line too long", "AVE x\nBUDEN\nQVR " + std::string(70000, 'a') + "\n", false,
       TEnding::protocol, "the robot sent a line longer than 65536 bytes", 1},
      {"closed before the login", "", true, TEnding::crash, "the robot closed the connection", 0},
      {"closed during the game", "AVE x\nBUDEN\nQVR naprej\n", true, TEnding::crash,
       "the robot closed the connection", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TSession s(TRefereeRules{});
    s.robot.Say(c.says);
    if (c.close) s.robot.Close();
    std::string name;
    s.referee.Login(name);
    const TVerdict v = s.Play();
    EXPECT_EQ(c.ending, v.ending);
    EXPECT_EQ(c.message, v.message);
    EXPECT_EQ(c.ending, s.referee.Fault());
    EXPECT_EQ(c.moves, s.referee.MoveNumber());
    const std::string log = s.log.Text();
    EXPECT_FALSE(Has(log, "\nError ") || Has(log, "\nStats ")) << log;
    // Nothing more reaches the robot: no verdict, no farewell, and the next game ends at once.
    s.referee.Farewell();
    EXPECT_EQ(c.ending, s.Play().ending);
    const std::string heard = s.robot.Heard();
    EXPECT_FALSE(Has(heard, "KONEC_IGRE") || Has(heard, "ADIJO")) << heard;
  }
}

// The test server's wire: what came instead of a line is judged as the robot's line.
class TPlaceholderWire : public TRobotSocket {
 public:
  using TRobotSocket::TRobotSocket;
  std::optional<std::string> InPlaceOf(platform::TLineStatus) override { return "(gone)"; }
  void Received(const std::string& line) override { received.push_back(line); }
  std::vector<std::string> received;
};

TEST(Referee, AWireMayGiveALineInPlaceOfAClosedConnection) {
  TRobotEnd robot;
  TPlaceholderWire wire(robot.RefereeEnd());
  TReferee referee(wire, TRefereeRules{});
  robot.Say("AVE x\nBUDEN\n");
  robot.Close();
  std::string name;
  ASSERT_TRUE(referee.Login(name));
  TBoard board;
  board.LoadText(Corridor, "corridor");
  TGame game(&board, board.Vis(), board.XStart(), board.YStart(), board.DirStart());
  EXPECT_EQ(TEnding::protocol, referee.PlayGame(game, nullptr, name).ending);
  EXPECT_EQ(TComplaint::move, referee.BreachWhat());
  EXPECT_EQ("(gone)", referee.BreachText());
  EXPECT_EQ((std::vector<std::string>{"AVE x\n", "BUDEN\n", "(gone)"}), wire.received);
}

TEST(Referee, TheTimeLimits) {
  // A login too late leaves the robot a game that ends at once by the time limit, with its
  // verdict sent.
  TRefereeRules login;
  login.loginMs = 50;
  TSession late(login);
  std::string name;
  EXPECT_FALSE(late.referee.Login(name));
  EXPECT_EQ(TEnding::moveTime, late.referee.Pending());
  EXPECT_EQ(TEnding::none, late.referee.Fault());
  EXPECT_EQ(TEnding::moveTime, late.Play("robot").ending);
  EXPECT_TRUE(Has(late.log.Text(), "PlayerName robot\nError Prekoracil si cas za potezo.\n"));
  EXPECT_TRUE(Has(late.robot.Heard(), "KONEC_IGRE NAPAKA Prekoracil si cas za potezo.\r\n"));

  // A move too late ends the game; the moves before it stand.
  TRefereeRules moves;
  moves.answers.moveMs = 100;
  TSession slow(moves);
  slow.robot.Say("AVE x\nBUDEN\nQVR naprej\n");
  ASSERT_TRUE(slow.referee.Login(name));
  const TVerdict v = slow.Play();
  EXPECT_EQ(TEnding::moveTime, v.ending);
  EXPECT_TRUE(Has(slow.log.Text(), "Move Forward\nError Prekoracil si cas za potezo.\n"));
}

TEST(Referee, TheProcessorTimeOfAKnownProgram) {
  struct Case {
    const char* what;
    std::vector<double> cpu;  // the program's clock, reading after reading
    bool cpuBeforeReady;
    std::string says;  // after the login
    TEnding ending;
    double seconds;  // the game's processor time
  };
  const Case cases[] = {
      // Readings: the wake-up, the ready line, after each legal move, the end.
      {"counted from the ready line",
       {5, 10, 10.5, 11, 11.25, 11.5},
       false,
       "BUDEN\nQVR naprej\nQVR naprej\nQVR naprej\n",
       TEnding::won,
       1.5},
      {"over the limit on the move that reaches the exit",
       {0, 0, 0.5, 1, 3},
       false,
       "BUDEN\nQVR naprej\nQVR naprej\nQVR naprej\n",
       TEnding::cpuTime,
       3},
      {"over the limit while a move is awaited",
       {0, 0, 0.5, 1, 1.5, 2, 2.5},
       false,
       "BUDEN\nQVR naprej\n",
       TEnding::cpuTime,
       2.5},
      {"the ready line, judged", {0, 1, 2, 3}, true, "", TEnding::cpuTime, 3},
      {"the ready line, not judged", {0, 1, 2, 3}, false, "", TEnding::moveTime, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TFakeProgram program;
    program.cpu = c.cpu;
    TRefereeRules rules;
    rules.maxCpuSeconds = 2;
    rules.cpuBeforeReady = c.cpuBeforeReady;
    rules.answers.firstMoveMs = 400;  // bounds the waits of the last case
    TSession s(rules, &program);
    s.robot.Say("AVE x\n" + c.says);
    std::string name;
    ASSERT_TRUE(s.referee.Login(name));
    EXPECT_EQ(c.ending, s.Play().ending);
    EXPECT_TRUE(s.referee.CpuKnown());
    EXPECT_DOUBLE_EQ(c.seconds, s.referee.CpuSeconds());
    char line[64];
    std::snprintf(line, sizeof line, "\nStats CpuTimeSec %.3f\n", c.seconds);
    EXPECT_TRUE(Has(s.log.Text(), line)) << s.log.Text();
  }
}

TEST(Referee, TheCallerIsToldWhileItWaitsAndOfAProgramThatEnds) {
  TFakeProgram program;
  TRefereeRules rules;
  rules.endWithProgram = true;
  TSession s(rules, &program);
  std::vector<int> moveNumbers;
  s.referee.WhileWaiting([&] {
    moveNumbers.push_back(s.referee.MoveNumber());
    // The program ends while its second move is awaited.
    if (s.referee.MoveNumber() == 2) program.ended = true;
  });
  s.robot.Say("AVE x\nBUDEN\nQVR naprej\n");
  std::string name;
  ASSERT_TRUE(s.referee.Login(name));
  const TVerdict v = s.Play();
  EXPECT_EQ(TEnding::crash, v.ending);
  EXPECT_EQ("the robot program ended during the game", v.message);
  ASSERT_FALSE(moveNumbers.empty());
  EXPECT_EQ(2, moveNumbers.back());
}

}  // namespace
