// A robot in the sandbox's seat: only its program may connect, and the wait for it ends when it
// connects, when it has ended, or at the deadline.
#include "referee/seat.h"

#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "platform/file.h"
#include "platform/socket.h"

namespace {

using Clock = std::chrono::steady_clock;

// "/bin/bash -c SCRIPT" with the port in TAVRIK_PORT.
TRobotLaunch Bash(const std::string& script, int port) {
  TRobotLaunch launch;
  launch.args = {"/bin/bash", "-c", script};
  launch.env = {"TAVRIK_PORT=" + std::to_string(port)};
  return launch;
}

TEST(Seat, OnlyTheProgramMayConnectAndTheWaitEndsWithIt) {
  struct Case {
    const char* what;
    const char* script;
    int deadlineMs;
    TSeatStatus status;
  };
  const Case cases[] = {
      {"the program connects", "sleep 0.3; exec 3<>/dev/tcp/127.0.0.1/$TAVRIK_PORT; sleep 5", 10000,
       TSeatStatus::connected},
      {"a child of the program connects",
       "(sleep 0.3; exec 3<>/dev/tcp/127.0.0.1/$TAVRIK_PORT; sleep 5) & wait", 10000,
       TSeatStatus::connected},
      {"the program ends first", "sleep 0.3", 10000, TSeatStatus::ended},
      {"the deadline comes first", "sleep 5", 300, TSeatStatus::timedOut},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TSandboxSeat seat;
    const int port = seat.Listen(0);
    ASSERT_GT(port, 0);
    int err = 0;
    ASSERT_TRUE(seat.Start(Bash(c.script, port), err)) << err;
    // A stranger connects first, and is closed unread.
    platform::TFd stranger(platform::ConnectLoopback(port));
    ASSERT_TRUE(stranger.Valid());
    int fd = -1;
    const TSeatStatus status =
        AcceptRobot(seat, Clock::now() + std::chrono::milliseconds(c.deadlineMs), nullptr, fd);
    EXPECT_EQ(c.status, status);
    platform::TFd robot(fd);
    EXPECT_EQ(status == TSeatStatus::connected, robot.Valid());
    char byte;
    EXPECT_EQ(0, recv(stranger.Get(), &byte, 1, 0)) << "the stranger was not closed";
    seat.End(platform::TEndTimes());
    EXPECT_TRUE(seat.Ended());
  }
}

}  // namespace
