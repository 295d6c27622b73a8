// Who is at the other end of a loopback TCP connection.
//
// The kernel does not record the connecting process of a TCP socket (SO_PEERCRED answers only
// for local-domain sockets), so the peer is found in the kernel's tables under /proc: the peer's
// socket is the one whose own address is this connection's remote address and whose remote
// address is this connection's own, in /proc/net/tcp (or tcp6, for an IPv6 socket connected to
// the IPv4 address); its owner is its user id there, and the processes that hold it are those with
// a descriptor that links to its inode.  Only processes whose descriptors this process may read
// are seen: all of the same user, every one for root.
#ifndef TAVRIK_PLATFORM_PEER_H
#define TAVRIK_PLATFORM_PEER_H

#include <vector>

namespace platform {

struct TPeerInfo {
  int uid = -1;           // the user id that owns the peer's socket; -1 when it was not found
  std::vector<int> pids;  // the processes that hold the peer's socket, lowest pid first
};

// Finds the peer of the connected IPv4 TCP socket "fd" whose other end is on this machine.  True
// when the peer's socket was found ("uid" set; "pids" may still be empty when its holders cannot
// be read, or have closed it); false when it was not (the peer is gone already, or is not local).
bool FindLoopbackPeer(int fd, TPeerInfo& peer);

// Whether process "pid" holds the peer's socket of the connected IPv4 TCP socket "fd", whose
// other end is on this machine.  Looks at that one process only, so it is much cheaper than
// FindLoopbackPeer when the caller knows whom to expect.
bool LoopbackPeerHeldBy(int fd, int pid);

}  // namespace platform

#endif  // TAVRIK_PLATFORM_PEER_H
