// The connecting side of a TCP stream: what a robot program needs to reach the test server.
#ifndef TAVRIK_PLATFORM_TCP_CONNECT_H
#define TAVRIK_PLATFORM_TCP_CONNECT_H

#include <string>

namespace platform {

// Connects an IPv4 stream socket to "host" (a dotted address or a name) at "port" and switches
// off Nagle's delay, since every message of a line protocol waits for its answer.  Gives the
// connected descriptor, which the caller owns, or -1 with errno set (EINVAL for a port outside
// 1..65535, EHOSTUNREACH for a host that does not resolve to an IPv4 address).
int TcpConnect(const std::string& host, int port);

// TcpConnect, retried every "retryMs" milliseconds while the connection is refused (nobody
// listens yet) until "timeoutMs" milliseconds have passed; other failures give -1 at once.
// Gives the connected descriptor or -1 with errno set by the last attempt.
int TcpConnectRetrying(const std::string& host, int port, int timeoutMs, int retryMs = 50);

}  // namespace platform

#endif  // TAVRIK_PLATFORM_TCP_CONNECT_H
