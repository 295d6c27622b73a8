// The robot of bench/box_bench: connects to $TAVRIK_HOST:$TAVRIK_PORT, says one line and ends
// when the referee closes the connection, so that a game costs only its start and its end.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

int main() {
  const char* host = std::getenv("TAVRIK_HOST");
  const char* port = std::getenv("TAVRIK_PORT");
  if (!host || !port) return 2;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(uint16_t(std::atoi(port)));
  if (inet_pton(AF_INET, host, &a.sin_addr) != 1) return 2;
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  // The referee may not listen yet when the robot runs outside a box.
  for (int i = 0; connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0; ++i) {
    if (i > 2000) return 1;
    usleep(500);
  }
  const char hello[] = "hello\n";
  if (write(s, hello, sizeof hello - 1) != ssize_t(sizeof hello - 1)) return 1;
  char buf[64];
  while (read(s, buf, sizeof buf) > 0) {
  }
  return 0;
}
