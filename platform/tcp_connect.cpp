/*
 * Turns a host and a port into a connected descriptor. TcpConnect checks the port, resolves the
 * host to one IPv4 address and leaves the rest to ConnectIpv4. TcpConnectRetrying repeats that
 * whole path, so a name is resolved afresh at every attempt.
 */
#include "platform/tcp_connect.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "platform/socket.h"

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
  // Only the first address found is used; it is copied out before the list is freed.
  addr = reinterpret_cast<const sockaddr_in*>(res->ai_addr)->sin_addr;
  freeaddrinfo(res);
  return true;
}

}  // namespace

int TcpConnect(const std::string& host, int port) {
  // ConnectIpv4 would mask the port, and 65537 would quietly reach port 1.
  if (port < 1 || port > 65535) {
    errno = EINVAL;
    return -1;
  }
  in_addr addr{};
  if (!ResolveIpv4(host, addr)) {
    errno = EHOSTUNREACH;
    return -1;
  }
  return ConnectIpv4(addr.s_addr, port);
}

int TcpConnectRetrying(const std::string& host, int port, int timeoutMs, int retryMs) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    const int fd = TcpConnect(host, port);
    if (fd >= 0 || errno != ECONNREFUSED) return fd;
    // Gives up when the next attempt would start too late: with 120 and 50 ms and instant
    // refusals, attempts start at about 0, 50 and 100 ms.
    if (Clock::now() + std::chrono::milliseconds(retryMs) > deadline) {
      errno = ECONNREFUSED;
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(retryMs));
  }
}

}  // namespace platform
