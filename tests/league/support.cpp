/*
 * Builds tar archives in memory and drives the real league program, either as a run to completion
 * or as a forked server spoken to over HTTP. An archive goes entry by entry through a 512-byte
 * header and padded data, then through gzip. The server's output goes to a file in its directory;
 * the constructor polls that file until a port appears, and later requests take that port. Kill
 * must come before a last read of the output, so that nothing is still writing it.
 */
#include "tests/league/support.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>
#include <httplib.h>

namespace leaguetest {

namespace {

// Fills an n-byte field with n - 1 zero-padded octal digits and a closing NUL: 0755 in 8 bytes
// becomes "0000755".
void Octal(char* p, size_t n, uint64_t v) {
  std::snprintf(p, n, "%0*llo", int(n - 1), (unsigned long long)v);
}

std::string Header(const TTarEntry& e) {
  char h[512] = {};
  std::strncpy(h, e.name.c_str(), 100);
  Octal(h + 100, 8, uint64_t(e.mode));
  Octal(h + 108, 8, 0);
  Octal(h + 116, 8, 0);
  // Must agree with TarGz, which appends data for type '0' alone; a size on any other type would
  // make a reader take the next header for data.
  Octal(h + 124, 12, e.type == '0' ? e.data.size() : 0);
  Octal(h + 136, 12, 0);
  h[156] = e.type;
  std::strncpy(h + 157, e.link.c_str(), 100);
  // The literal is in two pieces because "\000" would be read as a single octal escape, not as a
  // NUL followed by two zeros.
  std::memcpy(h + 257,
              "ustar\0"
              "00",
              8);
  // The checksum is taken with its own field counted as eight spaces, so this comes after every
  // other field is set. Six digits and a NUL then overwrite seven of them, leaving the last space.
  std::memset(h + 148, ' ', 8);
  unsigned sum = 0;
  for (const unsigned char c : h) sum += c;
  std::snprintf(h + 148, 8, "%06o", sum);
  return std::string(h, sizeof h);
}

}  // namespace

std::string Gzip(const std::string& bytes) {
  z_stream zs{};
  // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own.
  deflateInit2(&zs, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
  // Room for the worst case lets a single deflate call with Z_FINISH complete; total_out then
  // gives the real length.
  std::string out(deflateBound(&zs, uLong(bytes.size())) + 64, '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  zs.avail_in = uInt(bytes.size());
  zs.next_out = reinterpret_cast<Bytef*>(&out[0]);
  zs.avail_out = uInt(out.size());
  deflate(&zs, Z_FINISH);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

std::string TarGz(const std::vector<TTarEntry>& entries) {
  std::string tar;
  for (const TTarEntry& e : entries) {
    tar += Header(e);
    if (e.type == '0') {
      tar += e.data;
      // Pads to a whole block: 6 bytes get 506 zeros, while 0 or 512 bytes get none thanks to the
      // outer remainder.
      tar.append((512 - e.data.size() % 512) % 512, '\0');
    }
  }
  // Two zero blocks mark the end of a tar archive.
  tar.append(1024, '\0');
  return Gzip(tar);
}

arenatest::TRunOutput League(const std::vector<std::string>& args, int timeoutSeconds) {
  std::vector<std::string> all = {TAVRIK_LEAGUE_EXE};
  all.insert(all.end(), args.begin(), args.end());
  return arenatest::RunProgram(all, ".", timeoutSeconds);
}

std::string ClientProgram() { return TAVRIK_CLIENT_EXE; }

std::string ClientBytes() { return arenatest::ReadFile(TAVRIK_CLIENT_EXE); }

std::string PythonRobot(const std::string& script, const std::string& args) {
  // Without a slash, npos + 1 wraps to 0 and the whole string is the name.
  const std::string name = script.substr(script.find_last_of('/') + 1);
  // The script is found through the folder of "run", so the working directory doesn't matter.
  // "args" stands unquoted, so the shell splits it into words, ahead of the caller's own
  // arguments.
  const std::string run = "#!/bin/sh\nexec /usr/bin/python3 \"$(dirname \"$0\")/" + name + "\" " +
                          args + (args.empty() ? "" : " ") + "\"$@\"\n";
  return TarGz({{"run", run, '0', 0755}, {name, arenatest::ReadFile(script), '0', 0644}});
}

nlohmann::json JsonOf(const THttp& h) { return nlohmann::json::parse(h.body); }

std::string TokenOf(const arenatest::TRunOutput& added) {
  std::string out = added.out;
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out.substr(out.rfind('\n') + 1);
}

TServe::TServe(const std::string& dir, int workers, bool unboxed) {
  unboxed = unboxed || !testsupport::NoBoxReason().empty();
  outPath = dir + "/serve.out";
  // Close-on-exec drops this descriptor in the server, while the copies dup2 makes on 1 and 2 stay
  // open.
  const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const std::string w = std::to_string(workers);
  pid = ::fork();
  if (pid == 0) {
    ::dup2(out, 1);
    ::dup2(out, 2);
    ::execl(TAVRIK_LEAGUE_EXE, TAVRIK_LEAGUE_EXE, "serve", dir.c_str(), "--listen", "127.0.0.1:0",
            "--workers", w.c_str(), unboxed ? "--unboxed" : (char*)nullptr, (char*)nullptr);
    ::_exit(127);
  }
  ::close(out);
  // The first line names the port: "... on http://127.0.0.1:PORT/ ...".
  WaitFor(
      [&] {
        const std::string text = arenatest::ReadFile(outPath);
        const size_t at = text.find("127.0.0.1:");
        if (at == std::string::npos) return false;
        port = std::atoi(text.c_str() + at + 10);
        return port > 0;
      },
      30);
  if (port == 0)
    throw std::runtime_error("tavrik-league serve did not start: " + arenatest::ReadFile(outPath));
}

TServe::~TServe() {
  Kill();
  // What the service said, for a test that failed.
  if (::testing::Test::HasFailure())
    std::fprintf(stderr, "serve said:\n%s\n", arenatest::ReadFile(outPath).c_str());
}

void TServe::Kill() {
  if (pid <= 0) return;
  ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // Makes a second Kill, such as the destructor's, return early instead of signalling a number
  // that is no longer this child's.
  pid = -1;
}

THttp Get(int port, const std::string& path) {
  httplib::Client c("127.0.0.1", port);
  c.set_read_timeout(30, 0);
  const auto r = c.Get(path.c_str());
  // Status 0 stands for no HTTP answer at all, with the client's error as the body.
  return r ? THttp{r->status, r->body} : THttp{0, "no answer: " + httplib::to_string(r.error())};
}

THttp Post(int port, const std::string& path, const std::string& body, const std::string& token) {
  httplib::Client c("127.0.0.1", port);
  c.set_read_timeout(60, 0);
  c.set_write_timeout(60, 0);
  httplib::Headers h;
  if (!token.empty()) h.emplace("Authorization", "Bearer " + token);
  const auto r = c.Post(path.c_str(), h, body, "application/octet-stream");
  return r ? THttp{r->status, r->body} : THttp{0, "no answer: " + httplib::to_string(r.error())};
}

bool WaitFor(const std::function<bool()>& done, int seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // One last look, so a condition that came true during the final sleep still counts; with 0
  // seconds this is the sole check.
  return done();
}

}  // namespace leaguetest
