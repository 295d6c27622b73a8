/*
 * Swaps descriptors to capture the console, finds ports, runs child processes with their output in
 * files, and reads lines from a raw socket through a buffer. StartServer ties much of this
 * together: it takes a port from FreePort, spawns the server through TProcess and rereads the
 * child's output file until the listening line appears. Timed loops run to a deadline on the
 * monotonic clock, so setting the system time does not move it.
 */
#include "tests/server/support.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/socket.h"

extern char** environ;

namespace testsupport {
namespace {

long NowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return long(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void SleepMs(int ms) { usleep(useconds_t(ms) * 1000); }

int RedirectTo(int fd, const std::string& path) {
  // Text buffered before the capture must reach the old target; flushed after dup2 it would land
  // in the file.
  std::fflush(fd == 1 ? stdout : stderr);
  const int saved = dup(fd);
  const int f = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  dup2(f, fd);
  close(f);
  return saved;
}

void Restore(int fd, int saved) {
  std::fflush(fd == 1 ? stdout : stderr);
  dup2(saved, fd);
  close(saved);
}

}  // namespace

void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream f(path, std::ios::binary);
  f << text;
}

std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

bool FileExists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

int CountOf(const std::string& text, const std::string& what) {
  int n = 0;
  // Resumes past the whole match, so "aa" in "aaaa" counts 2. "what" must not be empty: it would
  // match without advancing and the loop would never end.
  for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + what.size()))
    ++n;
  return n;
}

TCapture::TCapture() {
  savedOut = RedirectTo(1, dir.File("out"));
  savedErr = RedirectTo(2, dir.File("err"));
}

TCapture::~TCapture() { Stop(); }

void TCapture::Stop() {
  // Restore has closed the saved descriptors by then, and their numbers may belong to other files.
  if (stopped) return;
  stopped = true;
  Restore(1, savedOut);
  Restore(2, savedErr);
}

std::string TCapture::Out() {
  Stop();
  return ReadFile(dir.File("out"));
}

std::string TCapture::Err() {
  Stop();
  return ReadFile(dir.File("err"));
}

// Binding to port 0 lets the kernel choose. The number is not reserved for the caller and can be
// taken before it is used, which is why StartServer retries.
int FreePort() {
  platform::TFd fd(platform::OpenStreamSocket());
  if (!fd.Valid() || platform::BindLoopback(fd.Get(), 0) != 0) return -1;
  return platform::LocalPort(fd.Get());
}

int QuietPort() {
  int low = 32768;
  std::FILE* f = std::fopen("/proc/sys/net/ipv4/ip_local_port_range", "r");
  if (f) {
    if (std::fscanf(f, "%d", &low) != 1) low = 32768;
    std::fclose(f);
  }
  // A network namespace of its own (a robot's box) starts with the kernel's default range.
  low = std::min(low, 32768);
  // With low at 32768 the candidates are 22768 to 32767; with low at 10000 they are 2000 to 9999.
  // A low of 2000 or less leaves no candidates and gives -1.
  const int first = low > 12000 ? low - 10000 : 2000;
  const int span = low - first;
  // Start where this process's number points, so that tests in parallel try different ports.
  for (int i = 0; i < span; ++i) {
    // With a span of 10000, process 1234 starts at offset 8638 and process 1235 at 8645. The
    // remainder wraps round, so each candidate is tried at most once.
    const int port = first + (int(getpid()) * 7 + i) % span;
    platform::TFd fd(platform::OpenStreamSocket());
    if (fd.Valid() && platform::BindLoopback(fd.Get(), port) == 0) return port;
  }
  return -1;
}

TProcess::~TProcess() {
  // The guard matters: kill with -1 would signal every process this user may signal.
  if (pid > 0) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
}

bool TProcess::Start(const std::vector<std::string>& args, const TTempDir& dir,
                     const std::vector<std::string>& env) {
  // Counts across all objects, so two processes sharing one dir get separate files, and a TProcess
  // started again reads only its latest run.
  static int serial = 0;
  ++serial;
  outPath = dir.File("proc" + std::to_string(serial) + ".out");
  errPath = dir.File("proc" + std::to_string(serial) + ".err");
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&fa, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<std::string> a(args);
  std::vector<char*> argv;
  for (std::string& s : a) argv.push_back(&s[0]);
  argv.push_back(nullptr);
  // The extra variables replace those of the same name.
  std::vector<std::string> e(env);
  for (char** p = environ; *p; ++p) {
    const std::string var = *p;
    const std::string name = var.substr(0, var.find('='));
    bool replaced = false;
    for (const std::string& x : env) replaced = replaced || x.substr(0, x.find('=')) == name;
    if (!replaced) e.push_back(var);
  }
  std::vector<char*> envp;
  for (std::string& s : e) envp.push_back(&s[0]);
  envp.push_back(nullptr);
  const int r = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  // A failed spawn leaves pid unspecified; -1 keeps the destructor, Running and Wait away from it.
  if (r != 0) pid = -1;
  result = TExit();
  return r == 0;
}

bool TProcess::Running() {
  if (pid <= 0) return false;
  int status = 0;
  const pid_t r = waitpid(pid, &status, WNOHANG);
  if (r == 0) return true;
  if (r == pid) {
    result.exited = WIFEXITED(status);
    result.code = result.exited ? WEXITSTATUS(status) : -1;
  }
  // Once the child is collected its number may go to a new process, so it is forgotten here. Later
  // calls return false at once and result keeps the status.
  pid = -1;
  return false;
}

TExit TProcess::Wait(int timeoutMs) {
  const long end = NowMs() + timeoutMs;
  while (Running()) {
    if (NowMs() >= end) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
      pid = -1;
      // A child that ended just before the kill still counts as timed out, as its status is not
      // read.
      result = TExit();
      result.timedOut = true;
      break;
    }
    SleepMs(5);
  }
  return result;
}

std::string ServerExe() { return TAVRIK_SERVER_EXE; }
std::string ClientExe() { return TAVRIK_TEST_CLIENT_EXE; }

int StartServer(TProcess& server, const TTempDir& dir,
                const std::function<std::vector<std::string>(int port)>& args,
                const std::vector<std::string>& env) {
  for (int attempt = 0; attempt < 5; ++attempt) {
    const int port = FreePort();
    std::vector<std::string> a = {ServerExe(), "-port", std::to_string(port)};
    const std::vector<std::string> rest = args(port);
    a.insert(a.end(), rest.begin(), rest.end());
    if (!server.Start(a, dir, env)) return -1;
    const std::string listening = "Poslusam na portu " + std::to_string(port) + ".";
    const long end = NowMs() + 10000;
    while (NowMs() < end) {
      if (server.Out().find(listening) != std::string::npos) return port;
      if (!server.Running()) break;
      SleepMs(2);
    }
    server.Wait(1000);
    // Only error output that mentions bind() leads to another port, with five attempts at most;
    // other failures end the search at once.
    if (server.Err().find("bind()") == std::string::npos) return -1;
  }
  return -1;
}

bool TPeer::Connect(int port, int timeoutMs) {
  const long end = NowMs() + timeoutMs;
  for (;;) {
    const int fd = platform::ConnectLoopback(port);
    if (fd >= 0) {
      sock.Reset(fd);
      return true;
    }
    if (NowMs() >= end) return false;
    SleepMs(5);
  }
}

void TPeer::Send(const std::string& bytes) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    const long k = platform::SendSome(sock.Get(), bytes.data() + sent, bytes.size() - sent);
    if (k < 0) return;
    sent += size_t(k);
  }
}

void TPeer::ShutdownWrite() { shutdown(sock.Get(), SHUT_WR); }

bool TPeer::Fill(int timeoutMs) {
  pollfd p{sock.Get(), POLLIN, 0};
  int r;
  do {
    r = poll(&p, 1, timeoutMs);
  } while (r < 0 && errno == EINTR);
  if (r <= 0) return false;
  char chunk[4096];
  const long n = platform::ReceiveSome(sock.Get(), chunk, sizeof chunk);
  if (n <= 0) return false;
  buf.append(chunk, size_t(n));
  return true;
}

// One receive may bring several lines or part of one: from "ab\ncd" this returns "ab\n" and keeps
// "cd" for the next call. A partial line stays in buf when the time runs out.
std::string TPeer::ReadLine(int timeoutMs) {
  const long end = NowMs() + timeoutMs;
  for (;;) {
    const size_t lf = buf.find('\n');
    if (lf != std::string::npos) {
      const std::string line = buf.substr(0, lf + 1);
      buf.erase(0, lf + 1);
      return line;
    }
    // Recomputed each round, so many small chunks share one timeoutMs.
    const long left = end - NowMs();
    if (left <= 0 || !Fill(int(left))) return "";
  }
}

std::string TPeer::ReadAll(int timeoutMs) {
  const long end = NowMs() + timeoutMs;
  for (;;) {
    const long left = end - NowMs();
    if (left <= 0 || !Fill(int(left))) break;
  }
  std::string all;
  all.swap(buf);
  return all;
}

// The width comes from the first row: vis 1 with rows "###" and "# #" gives "3 2 1", then the two
// rows. No rows gives "0 0 1".
std::string Labyrinth(int vis, const std::vector<std::string>& rows) {
  std::string s = std::to_string(rows.empty() ? 0 : rows[0].size()) + " " +
                  std::to_string(rows.size()) + " " + std::to_string(vis) + "\n";
  for (const std::string& r : rows) s += r + "\n";
  return s;
}

}  // namespace testsupport
