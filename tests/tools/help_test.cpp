// Every program's --help lists its exit statuses (all seven programs), and each status a program
// is seen to end with on a table of runs is among them.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/run.h"
#include "tests/support/temp_dir.h"

namespace {

using testsupport::RunIn;
using testsupport::TRun;
using testsupport::TTempDir;

std::string Bin(const std::string& program) { return std::string(TAVRIK_BIN) + "/" + program; }

// A loopback port that was free a moment ago.
int FreePort() {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t n = sizeof a;
  // The zeroed sockaddr_in asks for port 0, so bind lets the system pick a free port and
  // getsockname then reads the choice back into a. Both must succeed before sin_port means
  // anything.
  const bool ok = bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
                  getsockname(s, reinterpret_cast<sockaddr*>(&a), &n) == 0;
  close(s);
  // The port is in network byte order until ntohs turns it round; 1176 is the fallback when bind
  // or getsockname fails.
  return ok ? ntohs(a.sin_port) : 1176;
}

// Whether "text" holds the number n as a word of its own (no digit on either side).
bool HasNumber(const std::string& text, int n) {
  const std::string digits = std::to_string(n);
  // Stepping on by one after a rejected hit lets a later one still count: for n = 1 in "10, 1" the
  // hit at 0 is refused for the 0 after it, and the hit at 4 is accepted.
  for (size_t p = text.find(digits); p != std::string::npos; p = text.find(digits, p + 1)) {
    // isdigit is undefined for negative values other than EOF, which a plain char may hold, hence
    // the cast.
    const bool before = p > 0 && std::isdigit(static_cast<unsigned char>(text[p - 1]));
    const size_t end = p + digits.size();
    const bool after = end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]));
    if (!before && !after) return true;
  }
  return false;
}

struct TStatusRun {
  std::vector<std::string> args;  // after the program
  int status;
};

struct TProgram {
  std::string name;
  int helpStatus;
  std::string heading;  // where the help's list of exit statuses begins
  std::vector<TStatusRun> runs;
};

TEST(Help, ListsEveryExitStatusTheProgramEndsWith) {
  TTempDir dir;
  // The temporary stream is destroyed at the end of this statement, so the file is flushed and
  // closed before any program reads it.
  std::ofstream(dir.File("good.lab")) << "5 3 1\nZZZZZ\nZ>..x\nZZZZZ\n";
  std::filesystem::copy_file(std::string(TAVRIK_TEST_DATA) + "/scripted_win.log",
                             dir.File("win.log"));
  // The server's row uses this one port twice, to listen on and as the client's argument, so that
  // the two meet.
  const std::string port = std::to_string(FreePort());
  const std::vector<TProgram> programs = {
      {"tavrik",
       0,
       "Exit status:",
       {{{"good.lab"}, 0}, {{"--bogus"}, 2}, {{"-x", "good.lab"}, 2}, {{"missing.lab"}, 3}}},
      {"tavrik-server",
       2,
       "Izhodna koda:",
       {{{"-lab", "good.lab", "-stIger", "0", "-port", port, "-client", Bin("tavrik-client"),
          "127.0.0.1", port},
         0},
        {{}, 1},
        {{"-lab", "missing.lab"}, 3}}},
      {"tavrik-client", 0, "Exit status:", {{{"--bogus"}, 2}, {{"127.0.0.1", "0"}, 2}}},
      {"tavrik-gen",
       0,
       "Exit status:",
       {{{"maze", "-o", "m.lab"}, 0},
        {{"maze", "-o", "no/such/folder/m.lab"}, 1},
        {{"nosuch"}, 2},
        {{"--cost", "missing.lab"}, 3}}},
      {"tavrik-replay",
       0,
       "Exit status:",
       {{{"win.log", "-o", "win.html"}, 0},
        {{"win.log", "-o", "no/such/folder/win.html"}, 1},
        {{"--bogus"}, 2},
        {{"missing.log"}, 3}}},
      {"tavrik-arena",
       0,
       "Exit status:",
       {{{"run", "--builtin", "good.lab", "--out", "a", "-j", "1"}, 0},
        {{"report", "nowhere"}, 1},
        {{"run", "--nosuch"}, 2}}},
      {"tavrik-league",
       0,
       "Exit status:",
       {{{"standings", "nowhere"}, 1}, {{"--bogus"}, 2}, {{"init", "l", "--count", "1"}, 2}}},
  };
  for (const TProgram& p : programs) {
    SCOPED_TRACE(p.name);
    const TRun help = RunIn({Bin(p.name), "--help"}, dir.Path());
    EXPECT_EQ(p.helpStatus, help.status);
    const size_t at = help.out.find(p.heading);
    // Stops the whole test when the heading is missing, since substr would throw on npos.
    ASSERT_NE(std::string::npos, at) << help.out;
    const std::string statuses = help.out.substr(at);
    // Starting with the help's own status means that it must be listed too, such as the 2 of
    // tavrik-server.
    std::vector<int> seen = {p.helpStatus};
    for (const TStatusRun& r : p.runs) {
      std::vector<std::string> args = {Bin(p.name)};
      args.insert(args.end(), r.args.begin(), r.args.end());
      const TRun run = RunIn(args, dir.Path());
      EXPECT_EQ(r.status, run.status) << r.args.size() << " arguments; " << run.err;
      // Records the status that really came back, not the expected one, so a surprising status is
      // also looked up in the help.
      seen.push_back(run.status);
    }
    for (const int s : seen)
      EXPECT_TRUE(HasNumber(statuses, s)) << "status " << s << " is not in: " << statuses;
  }
}

}  // namespace
