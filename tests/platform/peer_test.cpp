// The process at the other end of a loopback connection.
#include "platform/peer.h"

#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/file.h"
#include "platform/sandbox.h"
#include "platform/socket.h"
#include "tests/platform/helpers.h"
#include "tests/server/support.h"

namespace {

using platform::TFd;
using platform::TPeerInfo;

// A listening socket on a free loopback port.
struct TListener {
  TListener() : fd(platform::OpenStreamSocket()) {
    // Port 0 lets the kernel choose a free port, so the number exists only after the bind and has
    // to be read back from the socket.
    platform::BindLoopback(fd.Get(), 0);
    platform::Listen(fd.Get(), 5);
    port = platform::LocalPort(fd.Get());
  }
  // Hands out a bare descriptor that the caller must own; the tests wrap it in a TFd. The address
  // and port are dropped, since the lookups start from the socket alone.
  int Accept() {
    std::string addr;
    int peerPort = 0;
    return platform::Accept(fd.Get(), addr, peerPort);
  }
  TFd fd;
  int port = -1;
};

TEST(Peer, TheProcessThatConnectedIsFound) {
  TListener l;
  ASSERT_GT(l.port, 0);
  // This process itself.
  {
    // Connecting before accepting does not deadlock in one thread: the kernel completes the
    // connection from the listen queue.
    const TFd client(platform::ConnectLoopback(l.port));
    const TFd conn(l.Accept());
    TPeerInfo peer;
    ASSERT_TRUE(platform::FindLoopbackPeer(conn.Get(), peer));
    EXPECT_EQ(int(getuid()), peer.uid);
    // This process holds both ends, yet its pid is expected just once.
    EXPECT_EQ(std::vector<int>{getpid()}, peer.pids);
  }
  // Another program, with an IPv4 socket and with an IPv6 socket on the IPv4-mapped address.
  for (const char* family : {"AF_INET", "AF_INET6"}) {
    const std::string address =
        std::string(family) == "AF_INET" ? "'127.0.0.1'" : "'::ffff:127.0.0.1'";
    platform::TSandboxedProcess program;
    int err = 0;
    // The sleep keeps the program's socket open while the lookups run; if the script ended after
    // connecting, no process would hold that end.
    ASSERT_TRUE(program.Start({"python3", "-c",
                               "import socket, time\n"
                               "s = socket.socket(socket." +
                                   std::string(family) +
                                   ")\n"
                                   "s.connect((" +
                                   address + ", " + std::to_string(l.port) +
                                   "))\n"
                                   "time.sleep(30)\n"},
                              platform::TSandboxLimits(), err))
        << family;
    const TFd conn(l.Accept());
    TPeerInfo peer;
    ASSERT_TRUE(platform::FindLoopbackPeer(conn.Get(), peer)) << family;
    EXPECT_EQ(std::vector<int>{program.Pid()}, peer.pids) << family;
    // The quick question about one expected process agrees.
    EXPECT_TRUE(platform::LoopbackPeerHeldBy(conn.Get(), program.Pid())) << family;
    // This process holds the accepted end, which must not count as holding the peer's.
    EXPECT_FALSE(platform::LoopbackPeerHeldBy(conn.Get(), getpid())) << family;
    program.End();
  }
}

TEST(Peer, APeerThatHasClosedIsNotFound) {
  TListener l;
  TFd client(platform::ConnectLoopback(l.port));
  const TFd conn(l.Accept());
  client.Reset();
  TPeerInfo peer;
  // Stale values show that a failed lookup clears the result: 12345 becomes -1 and {1} becomes
  // empty.
  peer.uid = 12345;
  peer.pids = {1};
  EXPECT_FALSE(platform::FindLoopbackPeer(conn.Get(), peer));
  EXPECT_EQ(-1, peer.uid);
  EXPECT_TRUE(peer.pids.empty());
  EXPECT_FALSE(platform::LoopbackPeerHeldBy(conn.Get(), getpid()));
  // Not a connected socket at all.
  EXPECT_FALSE(platform::FindLoopbackPeer(l.fd.Get(), peer));
}

}  // namespace
