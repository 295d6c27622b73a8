// tavrik-client [HOST [PORT]]: the built-in robot TMyBehavior playing against the test server.
//
// Connects to HOST (default 127.0.0.1) at PORT (default 1176), retrying for up to ten seconds
// because the server may start this program before it listens, plays every game the server
// offers and prints one summary line at the end.  Exit status: 0 after the server's farewell;
// 1 when the connection fails or the server sends something unexpected; 2 for a bad command
// line; 3 when a consistency check of the robot fails (a contract failure).  -h or --help prints
// the usage and exits with 0.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "client/session.h"
#include "game/contract.h"
#include "platform/file.h"
#include "platform/socket.h"
#include "platform/tcp_connect.h"
#include "robot/tavrikmy.h"

namespace {

constexpr char DefaultHost[] = "127.0.0.1";
constexpr int DefaultPort = 1176;
constexpr int ConnectTimeoutMs = 10000;

constexpr char UsageLine[] = "usage: tavrik-client [HOST [PORT]]   (PORT 1..65535)\n";
constexpr char UsageMore[] =
    "Plays the built-in robot against the test server at HOST (default 127.0.0.1) and PORT\n"
    "(default 1176), retrying the connection for ten seconds; plays every game the server\n"
    "offers and prints one summary line.  Exit status: 0 after the farewell, 1 when the\n"
    "connection fails or the server sends something unexpected, 2 for a bad command line,\n"
    "3 when the robot's consistency check fails.\n";

bool IsHelp(const char* arg) {
  return std::strcmp(arg, "-h") == 0 || std::strcmp(arg, "--help") == 0;
}

// What is wrong with the command line, in one line; "" when nothing is.
std::string CommandLineFault(int argc, char** argv, int& port) {
  if (argc > 3) return "too many arguments, from \"" + std::string(argv[3]) + "\" on";
  if (argc > 1 && argv[1][0] == '-') return "unknown option \"" + std::string(argv[1]) + "\"";
  if (argc == 3 && !platform::ParsePort(argv[2], port))
    return "PORT must be a number from 1 to 65535, not \"" + std::string(argv[2]) + "\"";
  return "";
}

int Play(const std::string& host, int port) {
  const platform::TFd sock(platform::TcpConnectRetrying(host, port, ConnectTimeoutMs));
  if (!sock.Valid()) {
    std::fprintf(stderr, "tavrik-client: cannot connect to %s:%d: %s\n", host.c_str(), port,
                 std::strerror(errno));
    return 1;
  }
  const std::unique_ptr<IBehavior> robot = CreateMyBehavior();
  TClientSession session(sock.Get(), *robot);
  if (session.Run() != 0) {
    std::fprintf(stderr, "tavrik-client: %s\n", session.Error().c_str());
    return 1;
  }
  std::printf("tavrik-client: %d games, %d won\n", session.GamesPlayed(), session.GamesWon());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && IsHelp(argv[1])) {
    std::fputs(UsageLine, stdout);
    std::fputs(UsageMore, stdout);
    return 0;
  }
  int port = DefaultPort;
  const std::string fault = CommandLineFault(argc, argv, port);
  if (!fault.empty()) {
    std::fprintf(stderr, "tavrik-client: %s\n", fault.c_str());
    std::fputs(UsageLine, stderr);
    return 2;
  }
  try {
    return Play(argc > 1 ? argv[1] : DefaultHost, port);
  } catch (const TContractError& e) {
    // The robot checks that what it sees agrees with what it saw: a server whose views
    // contradict each other ends up here as well as a fault of the robot itself.
    std::fprintf(stderr,
                 "tavrik-client: the robot's consistency check failed: %s (a view from the "
                 "server contradicts an earlier one, or the robot has a fault)\n",
                 DescribeContractError(e).c_str());
    return 3;
  }
}
