#include "platform/tcp_connect.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <chrono>
#include <thread>

namespace platform {

namespace {

// The IPv4 address of "host": a dotted address as it is, a name through the resolver.
bool ResolveIpv4(const std::string& host, in_addr& addr) {
  if (inet_pton(AF_INET, host.c_str(), &addr) == 1) return true;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* res = nullptr;
  if (getaddrinfo(host.c_str(), nullptr, &hints, &res) != 0 || res == nullptr) return false;
  addr = reinterpret_cast<const sockaddr_in*>(res->ai_addr)->sin_addr;
  freeaddrinfo(res);
  return true;
}

// connect() that resumes after a signal: an interrupted connect goes on in the background, and
// its outcome is fetched by waiting for the socket to become writable.
int ConnectResuming(int fd, const sockaddr_in& sa) {
  if (connect(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) == 0) return 0;
  if (errno != EINTR) return -1;
  for (;;) {
    fd_set w;
    FD_ZERO(&w);
    FD_SET(fd, &w);
    if (select(fd + 1, nullptr, &w, nullptr, nullptr) >= 0) break;
    if (errno != EINTR) return -1;
  }
  int soErr = 0;
  socklen_t len = sizeof soErr;
  if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &soErr, &len) != 0) return -1;
  if (soErr == 0) return 0;
  errno = soErr;
  return -1;
}

}  // namespace

int TcpConnect(const std::string& host, int port) {
  if (port < 1 || port > 65535) {
    errno = EINVAL;
    return -1;
  }
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(static_cast<uint16_t>(port));
  if (!ResolveIpv4(host, sa.sin_addr)) {
    errno = EHOSTUNREACH;
    return -1;
  }
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (ConnectResuming(fd, sa) != 0) {
    const int saved = errno;
    close(fd);
    errno = saved;
    return -1;
  }
  const int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);  // a failure only costs speed
  return fd;
}

int TcpConnectRetrying(const std::string& host, int port, int timeoutMs, int retryMs) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    const int fd = TcpConnect(host, port);
    if (fd >= 0 || errno != ECONNREFUSED) return fd;
    if (Clock::now() + std::chrono::milliseconds(retryMs) > deadline) {
      errno = ECONNREFUSED;
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(retryMs));
  }
}

}  // namespace platform
