// The robot's answers under time limits: in time, too late, never, and the late lines that must
// not be taken for later answers.
#include "protocol/answer_reader.h"

#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/file.h"

namespace {

using platform::TFd;

// The server's end of a connection and the robot's, with the reader on the server's end.
class TWire {
 public:
  explicit TWire(const TAnswerLimits& limits) {
    int sv[2];
    socketpair(AF_UNIX, SOCK_STREAM, 0, sv);
    server.Reset(sv[0]);
    robot.Reset(sv[1]);
    lines = std::make_unique<platform::TLineReader>(server.Get(), 1000, 128);
    answers = std::make_unique<TAnswerReader>(*lines, limits);
  }
  void Say(const std::string& bytes) {
    ASSERT_EQ(ssize_t(bytes.size()), write(robot.Get(), bytes.data(), bytes.size()));
  }
  // Says "bytes" after "ms" milliseconds, from another thread.
  void SayLater(const std::string& bytes, int ms) {
    later = std::thread([this, bytes, ms] {
      std::this_thread::sleep_for(std::chrono::milliseconds(ms));
      (void)!write(robot.Get(), bytes.data(), bytes.size());
    });
  }
  ~TWire() {
    if (later.joinable()) later.join();
  }
  // Reads the answer; the lines dropped on the way are collected.
  TAnswerStatus Read(std::string& line, const TAnswerReader::TCheck& check = nullptr) {
    return answers->Read(line, check, [this](const std::string& l) { dropped.push_back(l); });
  }
  TAnswerReader& Answers() { return *answers; }
  // A game starts, and its first move comes too late: that move is then owed.
  void LoseAMoveOnTime() {
    std::string line;
    Answers().WakeUpSent();
    Say("BUDEN\n");
    ASSERT_EQ(TAnswerStatus::line, Read(line));
    Answers().ViewSent();
    ASSERT_EQ(TAnswerStatus::timedOut, Read(line));
  }
  std::vector<std::string> dropped;
  TFd robot;

 private:
  TFd server;
  std::unique_ptr<platform::TLineReader> lines;
  std::unique_ptr<TAnswerReader> answers;
  std::thread later;
};

TEST(AnswerReader, WithoutLimitsEveryAnswerIsTakenAsItComes) {
  TWire w({});
  std::string line;
  w.Say("BUDEN\nQVR naprej\r\n");
  w.Answers().WakeUpSent();
  ASSERT_EQ(TAnswerStatus::line, w.Read(line));
  EXPECT_EQ("BUDEN\n", line);
  w.Answers().ViewSent();
  ASSERT_EQ(TAnswerStatus::line, w.Read(line));
  EXPECT_EQ("QVR naprej\r\n", line);
  w.Answers().ViewSent();
  w.SayLater("QVR levo\n", 100);
  ASSERT_EQ(TAnswerStatus::line, w.Read(line));
  EXPECT_EQ("QVR levo\n", line);
  EXPECT_GE(w.Answers().LastMoveNs(), 100 * 1000000);
  EXPECT_TRUE(w.dropped.empty());
  w.Answers().ViewSent();
  w.robot.Reset();
  EXPECT_EQ(TAnswerStatus::closed, w.Read(line));
  EXPECT_EQ(0u, w.Answers().Owed());
}

TEST(AnswerReader, ALateAnswerIsDroppedBeforeTheNextOne) {
  struct Case {
    const char* what;
    TAnswerLimits limits;
    std::vector<TAnswerKind> timedOut;  // requests whose time runs out, in order
    std::string robotSends;             // after them
    std::string answer;                 // taken for the next ready line
    std::vector<std::string> dropped;
  };
  using K = TAnswerKind;
  const Case cases[] = {
      {"a late move before the next game's ready line",
       {30, -1},
       {K::move},
       "QVR naprej\nBUDEN\n",
       "BUDEN\n",
       {"QVR naprej\n"}},
      {"a late move that never comes", {30, -1}, {K::move}, "BUDEN\n", "BUDEN\n", {}},
      {"a late ready line before the next one",
       {-1, 30},
       {K::ready},
       "BUDEN 1\nBUDEN 2\n",
       "BUDEN 2\n",
       {"BUDEN 1\n"}},
      {"two games without an answer in time",
       {30, 30, 30},
       {K::move, K::ready},
       "QVR levo\nBUDEN 1\nBUDEN 2\n",
       "BUDEN 2\n",
       {"QVR levo\n", "BUDEN 1\n"}},
      {"a late bad move word is dropped too",
       {30, -1},
       {K::move},
       "QVR skoci\nBUDEN\n",
       "BUDEN\n",
       {"QVR skoci\n"}},
      {"a line of neither kind is no late answer",
       {30, -1},
       {K::move},
       "AVE x\nBUDEN\n",
       "AVE x\n",
       {}},
  };
  for (const Case& c : cases) {
    TWire w(c.limits);
    std::string line;
    for (const TAnswerKind k : c.timedOut) {
      if (k == K::ready) {
        w.Answers().WakeUpSent();
      } else {
        w.Answers().WakeUpSent();
        w.Say("BUDEN\n");
        ASSERT_EQ(TAnswerStatus::line, w.Read(line)) << c.what;
        w.Answers().ViewSent();
      }
      ASSERT_EQ(TAnswerStatus::timedOut, w.Read(line)) << c.what;
    }
    EXPECT_EQ(c.timedOut.size(), w.Answers().Owed()) << c.what;
    w.Say(c.robotSends);
    w.Answers().WakeUpSent();
    ASSERT_EQ(TAnswerStatus::line, w.Read(line)) << c.what;
    EXPECT_EQ(c.answer, line) << c.what;
    EXPECT_EQ(c.dropped, w.dropped) << c.what;
    EXPECT_EQ(0u, w.Answers().Owed()) << c.what;
  }
}

TEST(AnswerReader, ALateAnswerDoesNotUseUpTheNextRequestsTime) {
  // The move is late by far more than its limit; the next ready line follows it at once.
  // Generous margins: only which answers are late is looked at, never how long anything took.
  {
    TWire w({50, -1, 5000});
    ASSERT_NO_FATAL_FAILURE(w.LoseAMoveOnTime());
    std::string line;
    w.Answers().WakeUpSent();
    w.SayLater("QVR naprej\nBUDEN\n", 300);
    ASSERT_EQ(TAnswerStatus::line, w.Read(line));
    EXPECT_EQ("BUDEN\n", line);
    EXPECT_EQ(std::vector<std::string>{"QVR naprej\n"}, w.dropped);
  }
  {
    // An owed answer that never comes: the next request times out as well, and both are owed.
    TWire w({50, -1, 100});
    ASSERT_NO_FATAL_FAILURE(w.LoseAMoveOnTime());
    std::string line;
    w.Answers().WakeUpSent();
    EXPECT_EQ(TAnswerStatus::timedOut, w.Read(line));
    EXPECT_EQ(2u, w.Answers().Owed());
  }
}

TEST(AnswerReader, APartLineAtTheTimeoutIsTheLateAnswer) {
  TWire w({30, -1});
  std::string line;
  w.Answers().WakeUpSent();
  w.Say("BUDEN\nQVR nap");
  ASSERT_EQ(TAnswerStatus::line, w.Read(line));
  w.Answers().ViewSent();
  ASSERT_EQ(TAnswerStatus::timedOut, w.Read(line));
  w.Say("rej\nBUDEN\n");
  w.Answers().WakeUpSent();
  ASSERT_EQ(TAnswerStatus::line, w.Read(line));
  EXPECT_EQ("BUDEN\n", line);
  EXPECT_EQ(std::vector<std::string>{"QVR naprej\n"}, w.dropped);
}

TEST(AnswerReader, TheFirstMoveIsTimedFromTheWakeUp) {
  // Generous margins: only which answers are late is looked at, never how long anything took.
  {
    // The first move may take longer than moveMs; later moves may not.
    TWire w({50, 10000});
    std::string line;
    w.Answers().WakeUpSent();
    w.SayLater("BUDEN\n", 150);
    ASSERT_EQ(TAnswerStatus::line, w.Read(line));
    w.Answers().ViewSent();
    w.Say("QVR levo\n");
    ASSERT_EQ(TAnswerStatus::line, w.Read(line));
    w.Answers().ViewSent();
    EXPECT_EQ(TAnswerStatus::timedOut, w.Read(line));
  }
  {
    // The ready line uses up the first move's time.
    TWire w({10000, 1000});
    std::string line;
    w.Answers().WakeUpSent();
    w.SayLater("BUDEN\n", 50);
    ASSERT_EQ(TAnswerStatus::line, w.Read(line));
    w.Answers().ViewSent();
    EXPECT_EQ(TAnswerStatus::timedOut, w.Read(line));
  }
  {
    // Without firstMoveMs, the ready line and each move have moveMs of their own.
    TWire w({50, -1});
    std::string line;
    w.Answers().WakeUpSent();
    EXPECT_EQ(TAnswerStatus::timedOut, w.Read(line));
  }
}

TEST(AnswerReader, TheCallersCheckStopsTheWait) {
  TWire w({});
  std::string line;
  w.Answers().WakeUpSent();
  w.Say("BUDEN\n");
  ASSERT_EQ(TAnswerStatus::line, w.Read(line));
  w.Answers().ViewSent();
  int checks = 0;
  EXPECT_EQ(TAnswerStatus::stopped, w.Read(line, [&] { return ++checks == 3; }));
  EXPECT_EQ(3, checks);
  EXPECT_EQ(1u, w.Answers().Owed());
  // The stopped move's answer is dropped when it comes.
  w.Say("QVR naprej\nBUDEN\n");
  w.Answers().WakeUpSent();
  ASSERT_EQ(TAnswerStatus::line, w.Read(line, [] { return false; }));
  EXPECT_EQ("BUDEN\n", line);
  // An answer waiting already is taken without asking the check.
  w.Answers().ViewSent();
  w.Say("QVR levo\n");
  ASSERT_EQ(TAnswerStatus::line, w.Read(line, [] { return true; }));
  EXPECT_EQ("QVR levo\n", line);
}

}  // namespace
