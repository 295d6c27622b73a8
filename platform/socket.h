// TCP sockets on the loopback interface, for the test server and its clients.
//
// Every call gives -1 on failure and leaves errno exactly as the failing system call set it, so
// that the caller can save it before printing anything.  Calls interrupted by a signal are
// retried.  Descriptors are created close-on-exec, so a program started later does not inherit
// them.
#ifndef TAVRIK_PLATFORM_SOCKET_H
#define TAVRIK_PLATFORM_SOCKET_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// The ports that a program of this project may be told to use; 0 would mean "any", and a
// larger number would be cut to its low 16 bits.
constexpr int MinPort = 1;
constexpr int MaxPort = 65535;

// True with "port" set when the whole of "text" is a port in decimal digits, MinPort to MaxPort;
// false with "port" unchanged otherwise.
bool ParsePort(std::string_view text, int& port);

// The socket library needs no start or stop here; they exist so that callers keep one shape.
// StartSockets always succeeds.
bool StartSockets();
void StopSockets();

// A new IPv4 stream socket (default protocol): its descriptor, or -1.
int OpenStreamSocket();

// Binds "fd" to 127.0.0.1 and the low 16 bits of "port", with SO_REUSEADDR set first, so that a
// run right after a run can bind the same port.  0 or -1.
int BindLoopback(int fd, int port);

// Starts listening with the given backlog.  0 or -1.
int Listen(int fd, int backlog);

// Accepts one connection: its descriptor, or -1.  Fills the peer's dotted address and port (host
// byte order).  TCP_NODELAY is set on the new socket, so that every message leaves at once and a
// short reply never waits for the peer's delayed acknowledgement.
int Accept(int fd, std::string& peerAddr, int& peerPort);

// Connects a new IPv4 stream socket to "address" (network byte order) at "port" (its low 16 bits):
// its descriptor, or -1 with errno set (the socket is then closed).  A connect interrupted by a
// signal is seen through, not repeated.  TCP_NODELAY is set on it.
int ConnectIpv4(uint32_t address, int port);
// ConnectIpv4 to 127.0.0.1.
int ConnectLoopback(int port);

// The port that the socket "fd" is bound to, or -1.
int LocalPort(int fd);

// One send call: the number of bytes taken (possibly fewer than n), or -1.  A peer that has gone
// away gives -1 with EPIPE, never the SIGPIPE signal.
long SendSome(int fd, const void* data, size_t n);

// Sends all n bytes, in as many send calls as it takes.  0, or -1 when a call failed (EPIPE for
// a peer that has gone away, never the SIGPIPE signal).
int SendAll(int fd, const void* data, size_t n);

// One receive call of at most n bytes: the number received, 0 when the peer has closed its side,
// or -1.
long ReceiveSome(int fd, void* data, size_t n);

// Waits until "fd" has bytes to read (or its peer has closed it), for at most timeoutMs
// milliseconds (no bound when negative).  1 when it is readable, 0 when the time ran out, -1 on
// failure.  A wait interrupted by a signal goes on for the time that is left.
int WaitReadable(int fd, int timeoutMs);

}  // namespace platform

#endif  // TAVRIK_PLATFORM_SOCKET_H
