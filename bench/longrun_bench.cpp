// A long run: tavrik-server plays 20000 games against a fast client of this benchmark's own.
// Prints the server's resident memory at game 1000 and at game 20000 (they should be within a few
// percent of each other), and checks that the statistics add up: wins + too many moves + errors
// = games.  The client wins one game in three, makes an illegal move in the next and runs out of
// moves in the third.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/file.h"
#include "platform/socket.h"
#include "platform/tcp_connect.h"

extern char** environ;

namespace {

constexpr int Games = 20000;
constexpr int EarlyGame = 1000;

// Start facing the exit next door: "naprej" wins, "poberi" is illegal, two turns use up
// -maxPotez 2.
const char* const Lab = "3 3 1\nZZZ\nZ>x\nZZZ\n";

struct TRunDir {
  std::string path;
  TRunDir() {
    char tmpl[] = "/tmp/tavrik-longrun-XXXXXX";
    // A fresh folder of the bench's own, which it removes afterwards: never a shared one.
    if (!mkdtemp(tmpl)) {
      std::perror("longrun_bench: no temporary folder");
      std::exit(1);
    }
    path = tmpl;
  }
  ~TRunDir() {
    for (const char* f : {"/lab.txt", "/server.out"}) unlink((path + f).c_str());
    rmdir(path.c_str());
  }
};

int FreePort() {
  platform::TFd fd(platform::OpenStreamSocket());
  if (!fd.Valid() || platform::BindLoopback(fd.Get(), 0) != 0) return -1;
  return platform::LocalPort(fd.Get());
}

pid_t StartServer(const TRunDir& dir, int port) {
  std::ofstream(dir.path + "/lab.txt") << Lab;
  std::vector<std::string> args = {TAVRIK_SERVER_EXE,
                                   "-port",
                                   std::to_string(port),
                                   "-lab",
                                   dir.path + "/lab.txt",
                                   "-stIger",
                                   std::to_string(Games),
                                   "-maxPotez",
                                   "2"};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, (dir.path + "/server.out").c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&fa);
  return pid;
}

// The resident memory of "pid" in KiB, from /proc; -1 when unknown.
long ResidentKiB(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);)
    if (line.compare(0, 6, "VmRSS:") == 0) return std::atol(line.c_str() + 6);
  return -1;
}

// Reads lines from a socket, every wait bounded.
class TLines {
 public:
  explicit TLines(int fd) : fd(fd) {}
  // The next line without its terminator; false when the connection ended or went quiet.
  bool Next(std::string& line) {
    for (;;) {
      const size_t lf = buf.find('\n', pos);
      if (lf != std::string::npos) {
        line.assign(buf, pos, lf - pos);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        pos = lf + 1;
        return true;
      }
      buf.erase(0, pos);
      pos = 0;
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, 30000) <= 0) return false;
      char chunk[4096];
      const long n = platform::ReceiveSome(fd, chunk, sizeof chunk);
      if (n <= 0) return false;
      buf.append(chunk, size_t(n));
    }
  }

 private:
  int fd;
  std::string buf;
  size_t pos = 0;
};

void Send(int fd, const std::string& s) {
  for (size_t sent = 0; sent < s.size();) {
    const long n = platform::SendSome(fd, s.data() + sent, s.size() - sent);
    if (n <= 0) return;
    sent += size_t(n);
  }
}

struct TOutcome {
  long rssEarly = -1, rssLate = -1;
  int games = 0;
  bool farewell = false;
};

// Plays as the server's client until the farewell.
TOutcome PlayClient(int fd, pid_t server) {
  TOutcome r;
  TLines lines(fd);
  Send(fd, "AVE LongRun\r\n");
  std::string line;
  while (lines.Next(line)) {
    if (line.compare(0, 9, "ZBUDI_SE ") == 0) {
      ++r.games;
      if (r.games == EarlyGame) r.rssEarly = ResidentKiB(server);
      if (r.games == Games) r.rssLate = ResidentKiB(server);
      Send(fd, "BUDEN\r\n");
    } else if (line.compare(0, 3, "QV ") == 0) {
      const int kind = (r.games - 1) % 3;
      Send(fd, kind == 0 ? "QVR naprej\r\n" : kind == 1 ? "QVR poberi\r\n" : "QVR levo\r\n");
    } else if (line == "ADIJO") {
      r.farewell = true;
      break;
    }
  }
  return r;
}

// The last statistics line of the server's output: games, wins, too many moves, errors.
bool LastStatistics(const std::string& path, int (&v)[4]) {
  std::ifstream in(path);
  bool found = false;
  for (std::string line; std::getline(in, line);)
    if (std::sscanf(line.c_str(),
                    "Statistika po %d igrah: %d-krat uspesno prisel ven, %d-krat prevec potez, "
                    "%d napak.",
                    &v[0], &v[1], &v[2], &v[3]) == 4)
      found = true;
  return found;
}

void BM_LongRun(benchmark::State& state) {
  for (auto _ : state) {
    TRunDir dir;
    const int port = FreePort();
    const pid_t server = StartServer(dir, port);
    if (server < 0) {
      state.SkipWithError("tavrik-server did not start");
      return;
    }
    platform::TFd fd(platform::TcpConnectRetrying("127.0.0.1", port, 10000));
    TOutcome r;
    if (fd.Valid()) r = PlayClient(fd.Get(), server);
    fd.Reset();
    int status = 0;
    if (!r.farewell) kill(server, SIGKILL);
    waitpid(server, &status, 0);
    int st[4] = {0, 0, 0, 0};
    const bool stats = LastStatistics(dir.path + "/server.out", st);
    if (!r.farewell || !stats || st[0] != Games || st[1] + st[2] + st[3] != st[0]) {
      state.SkipWithError("the run did not end as it should or its statistics do not add up");
      return;
    }
    state.counters["games"] = st[0];
    state.counters["won"] = st[1];
    state.counters["tooManyMoves"] = st[2];
    state.counters["errors"] = st[3];
    state.counters["rssKiB@1000"] = double(r.rssEarly);
    state.counters["rssKiB@20000"] = double(r.rssLate);
    state.counters["rssGrowth%"] = 100.0 * double(r.rssLate - r.rssEarly) / double(r.rssEarly);
    std::printf(
        "server resident memory: %ld KiB at game %d, %ld KiB at game %d (%+.1f %%); "
        "%d games = %d won + %d too many moves + %d errors\n",
        r.rssEarly, EarlyGame, r.rssLate, Games,
        100.0 * double(r.rssLate - r.rssEarly) / double(r.rssEarly), st[0], st[1], st[2], st[3]);
  }
}
BENCHMARK(BM_LongRun)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
