// Moves per second through tavrik-server, beside a plain loopback ping-pong of the same sizes,
// with two robots; and what measuring the moves' times costs (BM_MoveTimingCost, below).
//
// The benchmark starts the real tavrik-server of this build and logs in as a minimal client, which
// plays one of two robots for as long as the benchmark runs (-maxPotez is huge).  The server's
// console (one line per move) goes to /dev/null.
//   turning  answers every view at once with "QVR levo", so the robot turns in place in a 21 x 21
//            room: every move after the first four takes the server's path for a view it has
//            seen, and the view itself is hardly measured;
//   walking  reads every view as a real robot does (ParseView) and walks: forward while the
//            tile ahead is clear, else a turn to the left or the right (drawn), on a 40 x 40
//            field of scattered walls whose exits are walled in.  Most moves go forward, so
//            nearly every move costs the server a new view.
//
// Each iteration makes three batches of round trips from the same client, each batch timed on
// its own; the kinds take turns, so that all three see the machine in the same state:
//   1. moves through the server: send the move, read the next view;
//   2. a plain ping-pong with a bare peer process on another loopback connection: requests of
//      the move lines' sizes, replies of exactly the sizes of the views of the server's batch;
//   3. the same ping-pong, but the peer first does the game's own work for the move: the move
//      and the view update of a game on the same labyrinth (TGame::Step) and the view line
//      (FormatView), which it then sends back.
// The walking client reads the views of the server's batch again in batches 2 and 3, one per
// round trip, so that the three batches differ only in what answers the client.
// Counters:
//   server_moves_per_s   moves through the server per second
//   pingpong_per_s       plain round trips per second
//   ratio                server_moves_per_s / pingpong_per_s (the target is at least 0.9)
//   game_pingpong_per_s  round trips with the game's work per second
//   ratio_to_game        server_moves_per_s / game_pingpong_per_s: the server's own overhead
//   view_bytes           average size of a view line
//   server_cpu_us        the server's processor time per move in microseconds
//   forward_pct          the share of forward moves, in per cent
//
// The arguments are the visibility range and the cores.  The view, and with it the game's work
// per move and the line the server sends, grows with the range.  On one core all three
// processes share the first core this program may use, where every round trip switches between
// them and the server's own work adds straight to it; on two cores the client stays on the first
// and the server and the peer run on the second, so each round trip crosses between cores.
// Choose the cores with taskset (a case that needs more cores than it allows is skipped):
//     taskset -c 2,3 build/bench/server_bench --benchmark_repetitions=5
//         --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true
// (one command line).  TAVRIK_SERVER names another tavrik-server to measure (an older build, say)
// instead of this build's.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "game/move_timings.h"
#include "game/tavrik.h"
#include "gen/generate.h"
#include "platform/file.h"
#include "platform/line_reader.h"
#include "platform/process.h"
#include "platform/socket.h"
#include "platform/tcp_connect.h"
#include "platform/text.h"
#include "protocol/protocol.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

const char TurnLine[] = "QVR levo";  // the turning client's answer to every view
// Round trips of one kind in a row: each kind runs warm, and the kinds take turns often enough
// to share the machine's moods.
constexpr int Batch = 256;

// A 21 x 21 room with the robot in the middle facing north, and the exit on the east border.
std::string RoomText(int vis) {
  std::string text = "21 21 " + std::to_string(vis) + "\n";
  for (int y = 0; y < 21; ++y) {
    std::string row(21, '.');
    if (y == 0 || y == 20) row.assign(21, 'Z');
    row[0] = 'Z';
    row[20] = y == 10 ? 'x' : 'Z';
    if (y == 10) row[10] = '^';
    text += row + "\n";
  }
  return text;
}

// A 40 x 40 field with 15 % scattered walls and its exit walled in, so that a walk never ends.
std::string FieldText(int vis) {
  TGenOptions o = DefaultOptions(kindField);
  o.w = o.h = 50;
  o.vis = vis;
  o.walls = TFraction{100000};
  o.sealed = true;
  const TBoard board = Generate(o);
  char* text = nullptr;
  size_t size = 0;
  FILE* f = open_memstream(&text, &size);
  if (!f) return "";
  board.Save(f);
  std::fclose(f);
  std::string s(text, size);
  std::free(text);
  return s;
}

// Writes "text" to a new temporary file; its name, or "" on failure.
std::string WriteTempFile(const std::string& text) {
  char name[] = "/tmp/tavrik-server-bench-XXXXXX";
  const int fd = mkstemp(name);
  if (fd < 0) return "";
  const bool ok = write(fd, text.data(), text.size()) == ssize_t(text.size());
  close(fd);
  return ok ? name : "";
}

int FreePort() {
  const platform::TFd fd(platform::OpenStreamSocket());
  if (!fd.Valid() || platform::BindLoopback(fd.Get(), 0) != 0) return -1;
  return platform::LocalPort(fd.Get());
}

// The cores this program may run on, as it started (taskset's choice).
const std::vector<int>& AllowedCores() {
  static const std::vector<int> cores = [] {
    std::vector<int> v;
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0)
      for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &set)) v.push_back(c);
    return v;
  }();
  return cores;
}

bool PinTo(pid_t pid, int core) {
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(core, &set);
  return sched_setaffinity(pid, sizeof set, &set) == 0;
}

// Where the processes of one measurement run: this process (the client) on the first allowed
// core, the server and the peer on the same core or on the second.  Ends with this process's
// own cores as they were.
class TPinning {
 public:
  TPinning() { sched_getaffinity(0, sizeof before, &before); }
  ~TPinning() { sched_setaffinity(0, sizeof before, &before); }
  TPinning(const TPinning&) = delete;
  TPinning& operator=(const TPinning&) = delete;

  // False when fewer than "cores" (1 or 2) cores are allowed, or pinning fails.
  bool Pin(int cores) {
    const std::vector<int>& allowed = AllowedCores();
    if (int(allowed.size()) < cores) return false;
    client = allowed[0];
    server = allowed[size_t(cores - 1)];
    return PinTo(0, client);
  }
  // Moves a process of the server's side to the server's core.
  bool PinServerSide(pid_t pid) const { return PinTo(pid, server); }

 private:
  cpu_set_t before;
  int client = 0, server = 0;
};

// A child process, killed and collected at the end.
class TChild {
 public:
  TChild() = default;
  TChild(const TChild&) = delete;
  TChild& operator=(const TChild&) = delete;
  // Ended politely first, so that a wrapper such as a profiler writes what it gathered.
  ~TChild() {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    for (int i = 0; i < 1000; ++i) {
      if (waitpid(pid, nullptr, WNOHANG) == pid) return;
      usleep(10000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }

  // Runs the program args[0] (searched on PATH) with its console on /dev/null.
  bool Spawn(const std::vector<std::string>& args) {
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> a(args);
    std::vector<char*> argv;
    for (std::string& s : a) argv.push_back(&s[0]);
    argv.push_back(nullptr);
    const int r = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (r != 0) pid = -1;
    return r == 0;
  }

  // Runs "body" in a forked copy of this process, which then ends.
  template <class F>
  bool Fork(F body) {
    pid = fork();
    if (pid == 0) {
      body();
      _exit(0);
    }
    return pid > 0;
  }

  pid_t Pid() const { return pid; }
  // The processor time (user plus system) that the child has used so far, in seconds, from
  // its processor-time clock (nanoseconds, not scheduler ticks); 0 when it cannot be read.
  double CpuSeconds() const { return std::max(0.0, platform::GetProcessCpuTime(pid)); }

 private:
  pid_t pid = -1;  // the child, -1 when none
};

// Lines both ways over one connection, as a robot client reads and writes them: read without
// their line ends, written with "\n".
class TChannel {
 public:
  explicit TChannel(int fd) : fd(fd), reader(fd, size_t(1) << 20, 4096) {}
  bool ReadLine(std::string& line) {
    if (reader.Read(line) != platform::TLineStatus::line) return false;
    platform::StripLineEnd(line);
    return true;
  }
  bool WriteLine(const std::string& text) {
    out = text + '\n';
    return platform::SendAll(fd, out.data(), out.size()) == 0;
  }

 private:
  int fd;
  platform::TLineReader reader;
  std::string out;
};

// The peer of the ping-pongs.  "P <size>": a reply of exactly <size> bytes, "\n" included.
// "G <letter>": one move of its own game on the labyrinth (f forward, l left, r right) and the
// view line that the server would send.
void PingPeer(int listenFd, const std::string& lab) {
  std::string addr;
  int port = 0;
  const platform::TFd conn(platform::Accept(listenFd, addr, port));
  if (!conn.Valid()) return;
  TBoard board;
  board.LoadText(lab, "lab");
  TGame game(&board, board.Vis(), board.XStart(), board.YStart(), board.DirStart());
  TChannel ch(conn.Get());
  std::string req, reply, err;
  while (ch.ReadLine(req)) {
    if (req[0] == 'G') {
      const char m = req.size() > 2 ? req[2] : 'l';
      game.Step(m == 'f' ? moveForward : m == 'r' ? moveTurnRight : moveTurnLeft, err);
      reply = FormatView(game.Burden(), game.VisibleTiles());
      reply.resize(reply.size() - 2);  // WriteLine ends it with "\n"
    } else {
      const size_t size = size_t(std::strtoul(req.c_str() + 2, nullptr, 10));
      reply.assign(size > 1 ? size - 1 : 0, 'v');
    }
    if (!ch.WriteLine(reply)) return;
  }
}

// A request of the size of the move line "move".
std::string PaddedRequest(const std::string& text, const std::string& move) {
  std::string s = text;
  s.resize(std::max(move.size(), s.size()), ' ');
  return s;
}

bool RoundTrip(TChannel& ch, const std::string& request, std::string& reply) {
  return ch.WriteLine(request) && ch.ReadLine(reply);
}

// Logs in and starts the game: the next line is the first view.
bool LogIn(TChannel& ch) {
  std::string line;
  if (!ch.ReadLine(line)) return false;
  if (!RoundTrip(ch, "AVE Bench", line) || line != "PRIJAVA USPESNA") return false;
  if (!ch.ReadLine(line)) return false;
  return ch.WriteLine("BUDEN");
}

// The words of TAVRIK_SERVER_WRAPPER, split at spaces: a program that runs the server, such as
// "valgrind --tool=callgrind", so that a profile shows the server's work on the benchmark's moves
// (its times then mean nothing).  Nothing when it is not set.
std::vector<std::string> ServerWrapper() {
  std::vector<std::string> words;
  const char* w = std::getenv("TAVRIK_SERVER_WRAPPER");
  std::string word;
  for (const char* p = w ? w : "";; ++p) {
    if (*p && *p != ' ') {
      word += *p;
      continue;
    }
    if (!word.empty()) words.push_back(word);
    word.clear();
    if (!*p) break;
  }
  return words;
}

// A tavrik-server of this build on "lab" with "extra" options, and a client logged in to it
// whose next line is the first view.
struct TServerGame {
  bool Start(const std::string& server, const std::string& lab,
             const std::vector<std::string>& extra, const TPinning* pinning = nullptr) {
    const std::string file = WriteTempFile(lab);
    const int port = FreePort();
    std::vector<std::string> args = ServerWrapper();
    args.insert(args.end(), {server, "-lab", file, "-port", std::to_string(port), "-maxPotez",
                             std::to_string(INT_MAX)});
    args.insert(args.end(), extra.begin(), extra.end());
    if (file.empty() || port < 0 || !proc.Spawn(args)) return false;
    if (pinning && !pinning->PinServerSide(proc.Pid())) return false;
    sock.Reset(platform::TcpConnectRetrying("127.0.0.1", port, 10000));
    unlink(file.c_str());
    channel = std::make_unique<TChannel>(sock.Get());
    return sock.Valid() && LogIn(*channel);
  }

  TChild proc;                        // the server
  platform::TFd sock;                 // the client's connection
  std::unique_ptr<TChannel> channel;  // its lines
};

// The turning robot: "QVR levo" whatever it sees, without reading the view.
class TTurner {
 public:
  const std::string& Answer(const std::string& /*view*/) { return line; }
  void Look(const std::string& /*view*/) {}
  static std::string Lab(int vis) { return RoomText(vis); }

 private:
  const std::string line = TurnLine;
};

// The walking robot: reads the view, goes forward while the tile ahead is clear, else turns to
// a side drawn from a fixed sequence.
class TWalker {
 public:
  const std::string& Answer(const std::string& view) {
    if (Look(view) == visClear) return forward;
    random = random * 6364136223846793005ull + 1442695040888963407ull;
    return random >> 63 ? left : right;
  }
  // What a robot does with every view before it decides: reads it whole, and finds the tile
  // ahead; its code, or '?' when the line is no view or the tile is hidden.
  char Look(const std::string& view) {
    if (!ParseView(view, burden, tiles)) return visUnknown;
    for (const TVisibleTile& t : tiles)
      if (t.y == 1 && t.x == 0) return t.c;
    return visUnknown;
  }
  static std::string Lab(int vis) { return FieldText(vis); }

 private:
  const std::string forward = "QVR naprej", left = "QVR levo", right = "QVR desno";
  uint64_t random = 1;
  bool burden = false;
  std::vector<TVisibleTile> tiles;
};

// The peer's request for the move line "move": the same move of its own game.
std::string GameRequest(const std::string& move) {
  const char letter = move == "QVR naprej" ? 'f' : move == "QVR desno" ? 'r' : 'l';
  return PaddedRequest(std::string("G ") + letter, move);
}

// The server program to measure: TAVRIK_SERVER, else this build's.
std::string ServerProgram() {
  const char* other = std::getenv("TAVRIK_SERVER");
  return other && *other ? other : TAVRIK_SERVER_EXE;
}

template <class TRobot>
void ServerVsPingPong(benchmark::State& state) {
  const int vis = int(state.range(0));
  const int cores = int(state.range(1));
  const std::string server = ServerProgram();
  if (access(server.c_str(), X_OK) != 0) {
    state.SkipWithError(("no server program at " + server).c_str());
    return;
  }
  TPinning pinning;
  if (!pinning.Pin(cores)) {
    state.SkipWithError("too few cores allowed (see taskset)");
    return;
  }
  const std::string lab = TRobot::Lab(vis);
  TServerGame serverGame;
  if (lab.empty() || !serverGame.Start(server, lab, {}, &pinning)) {
    state.SkipWithError("the server did not start a game");
    return;
  }
  TChild& proc = serverGame.proc;
  TChannel& game = *serverGame.channel;

  // The ping-pong peer: a process of its own, like the server, on a connection of its own.
  const platform::TFd listener(platform::OpenStreamSocket());
  TChild peer;
  if (!listener.Valid() || platform::BindLoopback(listener.Get(), 0) != 0 ||
      platform::Listen(listener.Get(), 1) != 0 ||
      !peer.Fork([&] { PingPeer(listener.Get(), lab); }) || !pinning.PinServerSide(peer.Pid())) {
    state.SkipWithError("cannot start the ping-pong peer");
    return;
  }
  const platform::TFd pingSock(
      platform::TcpConnect("127.0.0.1", platform::LocalPort(listener.Get())));
  TChannel ping(pingSock.Get());

  TRobot robot;
  Clock::duration serverTime{}, pingTime{}, gameTime{};
  size_t viewBytes = 0, forwardMoves = 0;
  std::string view, pong;
  std::vector<std::string> views(Batch);         // the views of the server's batch
  std::vector<std::string> pingRequests(Batch);  // asking for replies of their sizes
  std::vector<std::string> gameRequests(Batch);  // asking for the same moves
  std::vector<const std::string*> moves(Batch);
  bool failed = !pingSock.Valid() || !game.ReadLine(view);
  const double cpu0 = proc.CpuSeconds();
  for (auto _ : state) {
    if (failed) break;
    const Clock::time_point t0 = Clock::now();
    for (int i = 0; i < Batch && !failed; ++i) {
      moves[i] = &robot.Answer(i == 0 ? view : views[size_t(i - 1)]);
      failed = !RoundTrip(game, *moves[i], views[size_t(i)]);
    }
    const Clock::time_point t1 = Clock::now();
    if (failed) break;
    for (int i = 0; i < Batch; ++i) {
      const size_t size = views[size_t(i)].size() + 2;  // with the server's "\r\n"
      pingRequests[size_t(i)] = PaddedRequest("P " + std::to_string(size), *moves[i]);
      gameRequests[size_t(i)] = GameRequest(*moves[i]);
      viewBytes += size;
      forwardMoves += *moves[i] == "QVR naprej";
    }
    view = views[Batch - 1];
    const Clock::time_point t1b = Clock::now();
    for (int i = 0; i < Batch && !failed; ++i) {
      robot.Look(views[size_t(i)]);
      failed = !RoundTrip(ping, pingRequests[size_t(i)], pong);
    }
    const Clock::time_point t2 = Clock::now();
    for (int i = 0; i < Batch && !failed; ++i) {
      robot.Look(views[size_t(i)]);
      failed = !RoundTrip(ping, gameRequests[size_t(i)], pong);
    }
    const Clock::time_point t3 = Clock::now();
    // The peer's game went the same way as the server's.
    if (pong != view) {
      state.SkipWithError("the peer's game and the server's differ");
      return;
    }
    serverTime += t1 - t0;
    pingTime += t2 - t1b;
    gameTime += t3 - t2;
    benchmark::DoNotOptimize(pong.data());
  }
  const double serverCpu = proc.CpuSeconds() - cpu0;
  if (failed) {
    state.SkipWithError("the conversation broke off");
    return;
  }

  const double n = double(state.iterations()) * Batch;
  const auto rate = [&](Clock::duration d) { return n / std::chrono::duration<double>(d).count(); };
  state.counters["server_moves_per_s"] = rate(serverTime);
  state.counters["pingpong_per_s"] = rate(pingTime);
  state.counters["ratio"] = rate(serverTime) / rate(pingTime);
  state.counters["game_pingpong_per_s"] = rate(gameTime);
  state.counters["ratio_to_game"] = rate(serverTime) / rate(gameTime);
  state.counters["view_bytes"] = double(viewBytes) / n;
  state.counters["server_cpu_us"] = serverCpu * 1e6 / n;
  state.counters["forward_pct"] = 100.0 * double(forwardMoves) / n;
}

void BM_TurningServerVsPingPong(benchmark::State& state) { ServerVsPingPong<TTurner>(state); }
void BM_WalkingServerVsPingPong(benchmark::State& state) { ServerVsPingPong<TWalker>(state); }

BENCHMARK(BM_TurningServerVsPingPong)
    ->ArgsProduct({{1, 3, 5, 10, 30}, {1, 2}})
    ->ArgNames({"vis", "cores"})
    ->UseRealTime()
    ->MinTime(2.0);
BENCHMARK(BM_WalkingServerVsPingPong)
    ->ArgsProduct({{1, 3, 5, 10, 30}, {1, 2}})
    ->ArgNames({"vis", "cores"})
    ->UseRealTime()
    ->MinTime(2.0);

// What the move times cost.  Three servers on the same room, the kinds taking turns batch by
// batch as above, each of them first in turn: a plain one, one with -timing, and one with -timing
// and a time limit per move
// (-maxMs, so long that no move reaches it: each answer is then awaited with a deadline).
// Counters:
//   plain_move_us, timing_move_us, limits_move_us   wall-clock time per move through each
//   timing_overhead_pct   how much longer a move takes with -timing, in per cent: the median
//                         over the iterations of its batch's time to the plain batch's
//   limits_overhead_pct   the same with -timing and -maxMs
//   plain_cpu_us, timing_cpu_us, limits_cpu_us      each server's processor time per move
//   bookkeeping_ns        what the server does per move for -timing (two clock readings and
//                         counting the time), measured in this process
//   bookkeeping_pct       bookkeeping_ns as a share of a plain move's time, in per cent: the
//                         cost of the measurement itself (the target is below 1)
// The overheads measured through the servers are differences of noisy times and may come out a
// little below zero; bookkeeping_pct is the steady figure.
double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::nth_element(v.begin(), v.begin() + long(v.size() / 2), v.end());
  return v[v.size() / 2];
}

void BM_MoveTimingCost(benchmark::State& state) {
  const std::string server = ServerProgram();
  const std::string room = RoomText(int(state.range(0)));
  TServerGame kinds[3];
  const std::vector<std::string> options[3] = {
      {}, {"-timing"}, {"-timing", "-maxMs", "3600000", "-firstMs", "3600000"}};
  std::string view;
  for (int k = 0; k < 3; ++k) {
    if (!kinds[k].Start(server, room, options[k]) || !kinds[k].channel->ReadLine(view)) {
      state.SkipWithError("a server did not start a game");
      return;
    }
  }
  Clock::duration time[3] = {};
  std::vector<double> timingRatio, limitsRatio;  // of each iteration's batches to the plain one
  double cpu0[3];
  for (int k = 0; k < 3; ++k) cpu0[k] = kinds[k].proc.CpuSeconds();
  bool failed = false;
  int first = 0;  // the kind that goes first, in turn, so that none is always first
  for (auto _ : state) {
    first = (first + 1) % 3;
    Clock::duration batch[3];
    for (int j = 0; j < 3 && !failed; ++j) {
      const int k = (first + j) % 3;
      const Clock::time_point t0 = Clock::now();
      for (int i = 0; i < Batch && !failed; ++i)
        failed = !RoundTrip(*kinds[k].channel, TurnLine, view);
      batch[k] = Clock::now() - t0;
      time[k] += batch[k];
    }
    timingRatio.push_back(double(batch[1].count()) / double(batch[0].count()));
    limitsRatio.push_back(double(batch[2].count()) / double(batch[0].count()));
  }
  if (failed) {
    state.SkipWithError("the conversation broke off");
    return;
  }
  const double moves = double(state.iterations()) * Batch;
  double us[3];
  for (int k = 0; k < 3; ++k)
    us[k] = std::chrono::duration<double, std::micro>(time[k]).count() / moves;

  // The bookkeeping of -timing for one move, as the server does it: the clock when the view has
  // gone out and when the move has come in, and the time counted.
  TMoveTimings times;
  constexpr int Reps = 1 << 20;
  const Clock::time_point b0 = Clock::now();
  for (int i = 0; i < Reps; ++i) {
    const Clock::time_point sent = Clock::now();
    const Clock::time_point came = Clock::now();
    times.Add(std::chrono::duration_cast<std::chrono::nanoseconds>(came - sent).count());
  }
  const double bookkeepingNs =
      std::chrono::duration<double, std::nano>(Clock::now() - b0).count() / Reps;
  benchmark::DoNotOptimize(times.Count());

  const char* names[3] = {"plain", "timing", "limits"};
  for (int k = 0; k < 3; ++k) {
    state.counters[std::string(names[k]) + "_move_us"] = us[k];
    state.counters[std::string(names[k]) + "_cpu_us"] =
        (kinds[k].proc.CpuSeconds() - cpu0[k]) * 1e6 / moves;
  }
  state.counters["timing_overhead_pct"] = (Median(timingRatio) - 1) * 100;
  state.counters["limits_overhead_pct"] = (Median(limitsRatio) - 1) * 100;
  state.counters["bookkeeping_ns"] = bookkeepingNs;
  state.counters["bookkeeping_pct"] = bookkeepingNs / (us[0] * 1000) * 100;
}

BENCHMARK(BM_MoveTimingCost)->Arg(3)->Arg(10)->UseRealTime()->MinTime(3.0);

}  // namespace
