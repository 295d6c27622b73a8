#include "platform/peer.h"

#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace platform {
namespace {

// An IPv4 address as it lies in memory (network order) and a port in host order.
struct TEndpoint {
  uint32_t addr = 0;
  int port = -1;
  bool operator==(const TEndpoint& o) const { return addr == o.addr && port == o.port; }
};

bool GetEndpoints(int fd, TEndpoint& self, TEndpoint& other) {
  sockaddr_in a{}, b{};
  socklen_t la = sizeof a, lb = sizeof b;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&a), &la) != 0 || a.sin_family != AF_INET)
    return false;
  if (getpeername(fd, reinterpret_cast<sockaddr*>(&b), &lb) != 0 || b.sin_family != AF_INET)
    return false;
  self = {a.sin_addr.s_addr, ntohs(a.sin_port)};
  other = {b.sin_addr.s_addr, ntohs(b.sin_port)};
  return true;
}

// The kernel prints each 32-bit word of an address as the hexadecimal of its value in memory.
uint32_t HexWord(const char* s) {
  char word[9] = {};
  std::memcpy(word, s, 8);
  return uint32_t(std::strtoul(word, nullptr, 16));
}

// An address column of /proc/net/tcp (8 hex digits) or tcp6 (32, of which only an IPv4-mapped
// address ::ffff:a.b.c.d is of use here).
bool ParseAddress(const char* hex, uint32_t& addr) {
  const size_t n = std::strlen(hex);
  if (n == 8) {
    addr = HexWord(hex);
    return true;
  }
  if (n != 32) return false;
  if (HexWord(hex) != 0 || HexWord(hex + 8) != 0 || HexWord(hex + 16) != htonl(0xFFFF))
    return false;
  addr = HexWord(hex + 24);
  return true;
}

// Looks for the socket whose own end is "self" and whose remote end is "other" in one table.
bool FindSocket(const char* table, const TEndpoint& self, const TEndpoint& other, int& uid,
                unsigned long& inode) {
  std::FILE* const f = std::fopen(table, "re");
  if (!f) return false;
  char line[512];
  bool found = false;
  while (!found && std::fgets(line, sizeof line, f)) {
    char localHex[65], remoteHex[65];
    unsigned localPort = 0, remotePort = 0, state = 0, owner = 0;
    unsigned long ino = 0;
    if (std::sscanf(line,
                    " %*d: %64[0-9A-Fa-f]:%x %64[0-9A-Fa-f]:%x %x %*x:%*x %*x:%*x %*x %u %*d %lu",
                    localHex, &localPort, remoteHex, &remotePort, &state, &owner, &ino) != 7)
      continue;
    TEndpoint local, remote;
    if (!ParseAddress(localHex, local.addr) || !ParseAddress(remoteHex, remote.addr)) continue;
    local.port = int(localPort);
    remote.port = int(remotePort);
    if (ino != 0 && local == self && remote == other) {
      uid = int(owner);
      inode = ino;
      found = true;
    }
  }
  std::fclose(f);
  return found;
}

bool HoldsInode(int pid, const std::string& link) {
  const std::string dir = "/proc/" + std::to_string(pid) + "/fd";
  DIR* const d = opendir(dir.c_str());
  if (!d) return false;
  bool holds = false;
  char target[64];
  while (!holds) {
    const dirent* const e = readdir(d);
    if (!e) break;
    if (e->d_name[0] == '.') continue;
    const std::string path = dir + "/" + e->d_name;
    const ssize_t n = readlink(path.c_str(), target, sizeof target - 1);
    holds = n == ssize_t(link.size()) && std::memcmp(target, link.data(), link.size()) == 0;
  }
  closedir(d);
  return holds;
}

std::vector<int> HoldersOf(unsigned long inode) {
  const std::string link = "socket:[" + std::to_string(inode) + "]";
  std::vector<int> pids;
  DIR* const d = opendir("/proc");
  if (!d) return pids;
  while (const dirent* e = readdir(d)) {
    char* end = nullptr;
    const long pid = std::strtol(e->d_name, &end, 10);
    if (pid > 0 && *end == 0 && HoldsInode(int(pid), link)) pids.push_back(int(pid));
  }
  closedir(d);
  std::sort(pids.begin(), pids.end());
  return pids;
}

// The inode and owner of the peer's socket of "fd"; false when it is not found.
bool FindPeerSocket(int fd, int& uid, unsigned long& inode) {
  TEndpoint self, other;
  if (!GetEndpoints(fd, self, other)) return false;
  // The peer's socket: its own end is our remote end and the other way round.
  return FindSocket("/proc/net/tcp", other, self, uid, inode) ||
         FindSocket("/proc/net/tcp6", other, self, uid, inode);
}

}  // namespace

bool FindLoopbackPeer(int fd, TPeerInfo& peer) {
  peer = TPeerInfo();
  unsigned long inode = 0;
  if (!FindPeerSocket(fd, peer.uid, inode)) return false;
  peer.pids = HoldersOf(inode);
  return true;
}

bool LoopbackPeerHeldBy(int fd, int pid) {
  int uid = -1;
  unsigned long inode = 0;
  return FindPeerSocket(fd, uid, inode) &&
         HoldsInode(pid, "socket:[" + std::to_string(inode) + "]");
}

}  // namespace platform
