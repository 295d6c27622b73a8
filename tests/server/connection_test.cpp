// The server's connection: the line transport over a connected socket pair, with the
// placeholders and the echo, and the connection set-up on loopback.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "platform/socket.h"
#include "server/connection.h"
#include "tests/server/support.h"

namespace {

using testsupport::TCapture;
using testsupport::TPeer;

// A connected socket pair whose receive and send calls give up after a while, so that a fault
// that would make the server wait for bytes that never come fails the test instead of hanging it.
void BoundedSocketPair(int fds[2]) {
  ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds));
  const timeval limit{10, 0};
  for (int i = 0; i < 2; ++i) {
    setsockopt(fds[i], SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    setsockopt(fds[i], SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  }
}

// A connection whose client is one end of a socket pair; the test holds the other end.
class TransportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    int fds[2];
    BoundedSocketPair(fds);
    serverFd = fds[0];
    server.UseConnectedSocket(fds[0]);
    peer.Adopt(fds[1]);
  }
  // From now on a receive call that would wait fails instead, so a test can tell that a line
  // came from the buffer without one.
  void ForbidWaiting() { fcntl(serverFd, F_SETFL, fcntl(serverFd, F_GETFL) | O_NONBLOCK); }
  // Writes "bytes" from a second thread, so that a large write cannot fill the pair's buffer
  // while the server is not reading yet.
  std::thread WriteLater(std::string bytes, bool close = false) {
    return std::thread([this, bytes, close] {
      peer.Send(bytes);
      if (close) peer.ShutdownWrite();
    });
  }

  TConnection server;
  int serverFd = -1;  // the connection's end, owned by "server"
  TPeer peer;
};

TEST_F(TransportTest, TwoLinesInOneReceiveComeOneByOne) {
  peer.Send("BUDEN\r\nQVR naprej\n");
  EXPECT_EQ("BUDEN\r\n", server.ReadLine());
  EXPECT_EQ("QVR naprej\n", server.PendingInput());
  ForbidWaiting();
  EXPECT_EQ("QVR naprej\n", server.ReadLine());
  EXPECT_EQ("", server.PendingInput());
}

TEST_F(TransportTest, LinesAreAssembledOverReceives) {
  // A line longer than one receive, and a line whose halves arrive separately; the partial
  // line left in the buffer is continued by the next receive.
  const std::string longLine = "QVR " + std::string(300, 'n') + "\r\n";
  peer.Send(longLine + "QVR nap");
  EXPECT_EQ(longLine, server.ReadLine());
  std::thread t = WriteLater("rej\nAVE x\n");
  EXPECT_EQ("QVR naprej\n", server.ReadLine());
  t.join();
  EXPECT_EQ("AVE x\n", server.ReadLine());
}

TEST_F(TransportTest, NulBytesAreDataAndHideNoLineFeed) {
  const std::string first("AVE a\0b\n", 8);
  const std::string second("Q\0\nX\n", 5);
  peer.Send(first + second);
  EXPECT_EQ(first, server.ReadLine());
  ForbidWaiting();
  EXPECT_EQ(std::string("Q\0\n", 3), server.ReadLine());
  EXPECT_EQ("X\n", server.ReadLine());
}

TEST_F(TransportTest, CloseGivesThePlaceholderAndDropsThePartialLine) {
  peer.Send("QVR nap");
  peer.ShutdownWrite();
  const std::string closed = server.ReadLine();
  EXPECT_EQ(ClosedLineText, closed);
  EXPECT_EQ(std::string::npos, closed.find('\n'));
  for (const char* keyword : {"AVE ", "BUDEN", "QVR "})
    EXPECT_NE(0, closed.compare(0, std::strlen(keyword), keyword));
  EXPECT_EQ(ClosedLineText, server.ReadLine());
}

TEST_F(TransportTest, LineOfTheLargestLengthIsWhole) {
  const std::string line = std::string(MaxLineLength, 'A') + "\n";
  std::thread t = WriteLater(line + "BUDEN\n");
  EXPECT_EQ(line, server.ReadLine());
  EXPECT_EQ("BUDEN\n", server.ReadLine());
  t.join();
}

TEST_F(TransportTest, LongerLineIsAbandonedForGood) {
  // One byte too many, with and without its line feed yet; what follows is never read.
  for (const std::string& tail : {std::string(""), std::string("\nBUDEN\n")}) {
    TConnection s;
    int fds[2];
    BoundedSocketPair(fds);
    s.UseConnectedSocket(fds[0]);
    TPeer p;
    p.Adopt(fds[1]);
    std::thread t([&p, &tail] { p.Send(std::string(MaxLineLength + 1, 'A') + tail); });
    const std::string got = s.ReadLine();
    t.join();
    EXPECT_EQ(LongLineText, got);
    EXPECT_NE(std::string(ClosedLineText), got);
    EXPECT_EQ(std::string::npos, got.find('\n'));
    EXPECT_EQ("", s.PendingInput());
    EXPECT_EQ(LongLineText, s.ReadLine());
  }
}

TEST_F(TransportTest, EchoShowsTrimmedTrafficWhileTheWireKeepsEveryByte) {
  TCapture cap;
  server.SetEcho(true);
  peer.Send("  AVE Bob \r\n");
  server.Send("Kelvadrom 1.0\r\n");
  const std::string got = server.Receive();
  server.Send(std::string("PRIJAVA USPESNA\r\n"));
  std::fflush(stdout);
  EXPECT_EQ(">> Kelvadrom 1.0\n<< AVE Bob\n>> PRIJAVA USPESNA\n", cap.Out());
  EXPECT_EQ("  AVE Bob \r\n", got);
  EXPECT_EQ("Kelvadrom 1.0\r\n", peer.ReadLine());
  EXPECT_EQ("PRIJAVA USPESNA\r\n", peer.ReadLine());
}

TEST_F(TransportTest, WithoutEchoNothingIsPrinted) {
  TCapture cap;
  peer.Send("AVE Bob\n");
  server.Send("Kelvadrom 1.0\r\n");
  EXPECT_EQ("AVE Bob\n", server.Receive());
  EXPECT_EQ("", cap.Out());
}

TEST_F(TransportTest, SendToAGoneClientReportsInsteadOfKillingTheServer) {
  peer.Close();
  TCapture cap;
  EXPECT_THROW(server.Send("ADIJO\r\n"), TMyException);
  EXPECT_EQ("Napaka pri posiljanju.\n", cap.Err());
  EXPECT_EQ(EPIPE, server.LastSocketError());
}

// Connects "peer"; when that fails, wakes the server's accept so that the test cannot hang.
void ConnectOrStopAccept(TPeer& peer, int port, const TConnection& server) {
  if (!peer.Connect(port)) shutdown(server.ListeningSocket(), SHUT_RDWR);
}

TEST(Transport, FailedReceiveReportsAndThrows) {
  TConnection server;
  server.UseConnectedSocket(-1);
  TCapture cap;
  EXPECT_THROW(server.ReadLine(), TMyException);
  EXPECT_EQ("Napaka pri branju.\n", cap.Err());
  EXPECT_EQ(EBADF, server.LastSocketError());
}

TEST(Transport, AcceptUsesTheLow16BitsOfThePortAndReportsThePeer) {
  const int p = testsupport::FreePort();
  ASSERT_GT(p, 0);
  TConnection server;
  TPeer peer;
  std::thread client([&] { ConnectOrStopAccept(peer, p, server); });
  TCapture cap;
  const int r = server.AcceptClient(65536 + p);
  client.join();
  const std::string out = cap.Out();
  ASSERT_EQ(0, r) << cap.Err();
  const int peerPort = platform::LocalPort(peer.Fd());
  EXPECT_EQ("Poslusam na portu " + std::to_string(65536 + p) +
                ".\nPovezan sem z 127.0.0.1:" + std::to_string(peerPort) + ".\n",
            out);
  // The connection works both ways.
  peer.Send("AVE x\n");
  EXPECT_EQ("AVE x\n", server.ReadLine());
  server.Send("ADIJO\r\n");
  EXPECT_EQ("ADIJO\r\n", peer.ReadLine());
}

TEST(Transport, BindFailureOnAPortInUse) {
  platform::TFd holder(platform::OpenStreamSocket());
  ASSERT_EQ(0, platform::BindLoopback(holder.Get(), 0));
  ASSERT_EQ(0, platform::Listen(holder.Get(), 1));
  TConnection server;
  TCapture cap;
  EXPECT_EQ(1, server.AcceptClient(platform::LocalPort(holder.Get())));
  EXPECT_EQ("Napaka pri klicu bind().\n", cap.Err());
  EXPECT_EQ("", cap.Out());
  EXPECT_EQ(EADDRINUSE, server.LastSocketError());
}

TEST(Transport, ARunRightAfterARunBindsTheSamePort) {
  // The first connection is closed by the server first, which leaves its side in TIME_WAIT.
  const int p = testsupport::FreePort();
  for (int run = 0; run < 2; ++run) {
    TPeer peer;
    {
      TConnection server;
      std::thread client([&] { ConnectOrStopAccept(peer, p, server); });
      TCapture cap;
      const int r = server.AcceptClient(p);
      client.join();
      ASSERT_EQ(0, r) << "run " << run << ": " << cap.Err();
    }  // the server's side closes first
    EXPECT_EQ("", peer.ReadAll(2000));
  }
}

}  // namespace
