// A robot client of the test suite's own, for driving tavrik-server from the tests.  It follows
// a scripted list of moves and then a simple rule, and can misbehave on purpose: a raw login or
// ready line, other line ends, a burst of processor time, a disconnect after a number of lines,
// an endless line.  Every view it receives must parse.
//
//   test_client [--port N] [--name NAME | --login TEXT] [--ready TEXT] [--eol crlf|lf]
//               [--moves w1,w2,...] [--rule left|forward] [--move-prefix TEXT]
//               [--burn-cpu-ms N] [--disconnect-after N] [--flood N] [--send-first TEXT]
//               [--transcript FILE] [--connect-timeout-ms N] [--read-timeout-ms N]
//
// TEXT may hold \r, \n, \t, \\ and \xHH escapes.  --moves is replayed from its start in every
// game; when it runs out, the rule decides (left: always "levo"; forward: "naprej" when the tile
// ahead is clear or an exit, else "desno").  --burn-cpu-ms spends that much processor time
// before the first move of every game.  --flood sends N bytes without a line feed instead of the
// ready line.
//
// Exit status: 0 after the farewell, 1 no connection, 2 the connection ended before the farewell
// (also after --disconnect-after), 3 a read timed out, 4 a line it did not expect or a view that
// does not parse, 5 bad arguments.
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "platform/file.h"
#include "platform/socket.h"
#include "platform/text.h"
#include "protocol/protocol.h"

namespace {

struct TOptions {
  int port = 1176;
  std::string login = "AVE TestClient";
  std::string ready = ReadyPrefix;
  std::string eol = "\r\n";
  std::vector<std::string> moves;
  std::string rule = "left";
  std::string movePrefix = MovePrefix;
  long burnCpuMs = 0;
  long disconnectAfter = -1;
  long flood = -1;
  std::string sendFirst;
  std::string transcript;
  int connectTimeoutMs = 10000;
  int readTimeoutMs = 30000;
};

std::string Unescape(const char* s) {
  std::string r;
  for (; *s; ++s) {
    if (*s != '\\' || !s[1]) {
      r += *s;
      continue;
    }
    ++s;
    switch (*s) {
      case 'r': r += '\r'; break;
      case 'n': r += '\n'; break;
      case 't': r += '\t'; break;
      case 'x':
        if (s[1] && s[2]) {
          const char hex[3] = {s[1], s[2], 0};
          r += char(std::strtol(hex, nullptr, 16));
          s += 2;
        }
        break;
      default: r += *s;
    }
  }
  return r;
}

std::vector<std::string> SplitCommas(const std::string& s) {
  std::vector<std::string> parts;
  size_t b = 0;
  while (b <= s.size()) {
    const size_t e = s.find(',', b);
    const std::string part = s.substr(b, e == std::string::npos ? std::string::npos : e - b);
    if (!part.empty()) parts.push_back(part);
    if (e == std::string::npos) break;
    b = e + 1;
  }
  return parts;
}

// A number as "%d" reads it; 0 when there is none.
int Number(const char* v) {
  size_t pos = 0;
  int n = 0;
  platform::ReadInt(v, pos, platform::TIntSyntax::scanf, n);
  return n;
}

bool ParseOptions(int argc, char** argv, TOptions& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (i + 1 >= argc) return false;
    const char* v = argv[++i];
    if (a == "--port")
      o.port = Number(v);
    else if (a == "--name")
      o.login = std::string(LoginPrefix) + v;
    else if (a == "--login")
      o.login = Unescape(v);
    else if (a == "--ready")
      o.ready = Unescape(v);
    else if (a == "--eol")
      o.eol = std::strcmp(v, "lf") == 0 ? "\n" : "\r\n";
    else if (a == "--moves")
      o.moves = SplitCommas(v);
    else if (a == "--rule")
      o.rule = v;
    else if (a == "--move-prefix")
      o.movePrefix = Unescape(v);
    else if (a == "--burn-cpu-ms")
      o.burnCpuMs = Number(v);
    else if (a == "--disconnect-after")
      o.disconnectAfter = Number(v);
    else if (a == "--flood")
      o.flood = Number(v);
    else if (a == "--send-first")
      o.sendFirst = Unescape(v);
    else if (a == "--transcript")
      o.transcript = v;
    else if (a == "--connect-timeout-ms")
      o.connectTimeoutMs = Number(v);
    else if (a == "--read-timeout-ms")
      o.readTimeoutMs = Number(v);
    else
      return false;
  }
  return true;
}

long MonotonicMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return long(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void BurnCpu(long ms) {
  const clock_t end = std::clock() + clock_t(ms * (CLOCKS_PER_SEC / 1000));
  volatile unsigned long sink = 0;
  while (std::clock() < end)
    for (int i = 0; i < 10000; ++i) sink = sink + unsigned(i);
}

// The server may start this program before it listens: keep trying until the time is up.
int ConnectWithRetry(int port, int timeoutMs) {
  const long end = MonotonicMs() + timeoutMs;
  for (;;) {
    const int fd = platform::ConnectLoopback(port);
    if (fd >= 0 || MonotonicMs() >= end) return fd;
    usleep(20000);
  }
}

class TClient {
 public:
  TClient(const TOptions& o, int fd) : o(o), fd(fd) {
    if (!o.transcript.empty()) transcript.Reset(std::fopen(o.transcript.c_str(), "w"));
  }

  int Play() {
    if (!o.sendFirst.empty() && !SendText(o.sendFirst)) return 2;
    std::string line;
    for (;;) {
      const int r = ReadLine(line);
      if (r != 0) return r;
      if (transcript) {
        std::fputs(line.c_str(), transcript.Get());
        std::fflush(transcript.Get());
      }
      if (o.disconnectAfter >= 0 && ++nLines >= o.disconnectAfter) return 2;
      const int h = Handle(line);
      if (h >= 0) return h;
    }
  }

 private:
  // -1 to go on, otherwise the exit status.
  int Handle(const std::string& line) {
    if (line == std::string(GreetingLine)) return Say(o.login);
    if (line == std::string(LoginAcceptedLine)) return -1;
    if (line == std::string(FarewellLine)) return 0;
    if (line.compare(0, std::strlen(WakeUpPrefix), WakeUpPrefix) == 0) {
      nMove = 0;
      if (o.flood >= 0) return SendText(std::string(size_t(o.flood), 'A')) ? -1 : 2;
      return Say(o.ready);
    }
    if (line.compare(0, std::strlen(GameOverPrefix), GameOverPrefix) == 0) return -1;
    bool burden = false;
    std::vector<TVisibleTile> tiles;
    if (!ParseView(line, burden, tiles)) {
      std::fprintf(stderr, "test_client: unexpected line: %s", line.c_str());
      return 4;
    }
    if (nMove == 0 && o.burnCpuMs > 0) BurnCpu(o.burnCpuMs);
    return Say(o.movePrefix + ChooseMove(tiles));
  }

  std::string ChooseMove(const std::vector<TVisibleTile>& tiles) {
    const size_t k = nMove++;
    if (k < o.moves.size()) return o.moves[k];
    if (o.rule == "forward") {
      for (const TVisibleTile& t : tiles)
        if (t.y == 1 && t.x == 0) return (t.c == visClear || t.c == visExit) ? "naprej" : "desno";
      return "desno";
    }
    return "levo";
  }

  int Say(const std::string& text) { return SendText(text + o.eol) ? -1 : 2; }

  bool SendText(const std::string& text) {
    size_t sent = 0;
    while (sent < text.size()) {
      const long k = platform::SendSome(fd, text.data() + sent, text.size() - sent);
      if (k < 0) return false;
      sent += size_t(k);
    }
    return true;
  }

  // 0 with a line (line feed included), 2 when the connection ended, 3 on a timeout.
  int ReadLine(std::string& line) {
    for (;;) {
      const size_t lf = buf.find('\n');
      if (lf != std::string::npos) {
        line = buf.substr(0, lf + 1);
        buf.erase(0, lf + 1);
        return 0;
      }
      pollfd p{fd, POLLIN, 0};
      const int r = poll(&p, 1, o.readTimeoutMs);
      if (r == 0) return 3;
      if (r < 0) {
        if (errno == EINTR) continue;
        return 2;
      }
      char chunk[4096];
      const long n = platform::ReceiveSome(fd, chunk, sizeof chunk);
      if (n <= 0) return 2;
      buf.append(chunk, size_t(n));
    }
  }

  const TOptions& o;
  int fd;                      // the connection, owned by the caller
  platform::TFile transcript;  // every line received, when asked for
  std::string buf;             // bytes received after the last line
  size_t nMove = 0;            // moves sent in this game
  long nLines = 0;             // lines received
};

}  // namespace

int main(int argc, char** argv) {
  TOptions o;
  if (!ParseOptions(argc, argv, o)) {
    std::fprintf(stderr, "test_client: bad arguments\n");
    return 5;
  }
  platform::TFd fd(ConnectWithRetry(o.port, o.connectTimeoutMs));
  if (!fd.Valid()) {
    std::perror("test_client: connect");
    return 1;
  }
  TClient client(o, fd.Get());
  return client.Play();
}
