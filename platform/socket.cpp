/*
 * Wraps the system's IPv4 TCP calls so that a caller gets a plain result, or -1 with errno telling
 * why. A server calls OpenStreamSocket, BindLoopback, Listen and Accept in that order, while a
 * client gets a connected descriptor from ConnectIpv4 in one step. Both sides then send, wait and
 * receive on that descriptor. Nothing is remembered between calls, and a descriptor handed out is
 * the caller's to close.
 */
#include "platform/socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>

#include "platform/text.h"

namespace platform {
namespace {

sockaddr_in LoopbackAddress(int port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  // The mask wraps a larger port instead of refusing it: 65537 becomes 1.
  a.sin_port = htons(static_cast<uint16_t>(port & 0xffff));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

// A failing setsockopt here only costs latency; errno is kept for the caller's own report.
void SetNoDelay(int fd) {
  const int saved = errno;
  const int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  errno = saved;
}

// A connect interrupted by a signal goes on in the background and must not be repeated: wait
// until the socket is writable, then read the outcome.
int FinishInterruptedConnect(int fd) {
  pollfd p{fd, POLLOUT, 0};
  int r;
  do {
    r = poll(&p, 1, -1);
  } while (r < 0 && errno == EINTR);
  if (r < 0) return -1;
  int err = 0;
  socklen_t len = sizeof err;
  if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) return -1;
  // SO_ERROR delivers the outcome as a value, so it is copied to errno, where ConnectIpv4 looks
  // for it as after a plain connect.
  errno = err;
  return err == 0 ? 0 : -1;
}

}  // namespace

bool ParsePort(std::string_view text, int& port) {
  int64_t v = 0;
  // Leading zeros pass, so "080" gives 80, while "+80", "80 " and "0" fail.
  if (!ParseIntIn(text, TIntSyntax::digits, MinPort, MaxPort, v)) return false;
  port = int(v);
  return true;
}

bool StartSockets() { return true; }

void StopSockets() {}

int OpenStreamSocket() { return socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0); }

int BindLoopback(int fd, int port) {
  const int one = 1;
  if (setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0) return -1;
  const sockaddr_in a = LoopbackAddress(port);
  return bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0 ? 0 : -1;
}

int Listen(int fd, int backlog) { return listen(fd, backlog) == 0 ? 0 : -1; }

int Accept(int fd, std::string& peerAddr, int& peerPort) {
  sockaddr_in clientAddr{};
  socklen_t addrLen = sizeof clientAddr;
  int c;
  do {
    // accept4 overwrites the length with the size it filled in, so each retry must offer the full
    // size again.
    addrLen = sizeof clientAddr;
    c = accept4(fd, reinterpret_cast<sockaddr*>(&clientAddr), &addrLen, SOCK_CLOEXEC);
  } while (c < 0 && errno == EINTR);
  if (c < 0) return -1;
  char text[INET_ADDRSTRLEN] = "?";
  inet_ntop(AF_INET, &clientAddr.sin_addr, text, sizeof text);
  peerAddr = text;
  peerPort = ntohs(clientAddr.sin_port);
  SetNoDelay(c);
  return c;
}

int ConnectLoopback(int port) { return ConnectIpv4(htonl(INADDR_LOOPBACK), port); }

int ConnectIpv4(uint32_t address, int port) {
  const int fd = OpenStreamSocket();
  if (fd < 0) return -1;
  sockaddr_in a = LoopbackAddress(port);
  // The address is already in network byte order and must not go through htonl again.
  a.sin_addr.s_addr = address;
  int r = connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a);
  if (r != 0 && errno == EINTR) r = FinishInterruptedConnect(fd);
  if (r != 0) {
    // close may change errno, and the caller needs the reason why the connect failed.
    const int saved = errno;
    close(fd);
    errno = saved;
    return -1;
  }
  SetNoDelay(fd);
  return fd;
}

// After a bind to port 0 this tells which port the system picked.
int LocalPort(int fd) {
  sockaddr_in a{};
  socklen_t len = sizeof a;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) return -1;
  return ntohs(a.sin_port);
}

long SendSome(int fd, const void* data, size_t n) {
  ssize_t r;
  do {
    r = send(fd, data, n, MSG_NOSIGNAL);
  } while (r < 0 && errno == EINTR);
  return static_cast<long>(r);
}

int SendAll(int fd, const void* data, size_t n) {
  const char* const bytes = static_cast<const char*>(data);
  size_t sent = 0;
  while (sent < n) {
    const long k = SendSome(fd, bytes + sent, n - sent);
    // Earlier rounds may have sent part of the data, and the result does not say how much, so the
    // message cannot be resumed.
    if (k < 0) return -1;
    sent += size_t(k);
  }
  return 0;
}

long ReceiveSome(int fd, void* data, size_t n) {
  ssize_t r;
  do {
    r = recv(fd, data, n, 0);
  } while (r < 0 && errno == EINTR);
  return static_cast<long>(r);
}

int WaitReadable(int fd, int timeoutMs) {
  // poll() would pass over a negative descriptor and wait out the time for nothing.
  if (fd < 0) {
    errno = EBADF;
    return -1;
  }
  using Clock = std::chrono::steady_clock;
  // Fixed once before the loop, so that repeated signals cannot stretch the wait.
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  pollfd p{fd, POLLIN, 0};
  for (;;) {
    int waitMs = -1;
    if (timeoutMs >= 0) {
      // Adding 999 microseconds rounds up: 0.4 ms left becomes 1 ms, where plain truncation would
      // give 0 and end the wait early.
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - Clock::now() + std::chrono::microseconds(999));
      waitMs = left.count() > 0 ? int(left.count()) : 0;
    }
    const int r = poll(&p, 1, waitMs);
    // poll also counts a hang-up or a socket error as an event, so the receive that follows may
    // give 0 or -1.
    if (r > 0) return 1;
    if (r == 0) return 0;
    if (errno != EINTR) return -1;
  }
}

}  // namespace platform
