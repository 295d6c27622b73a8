// Helpers of the league's tests: archives made in memory, leagues made with the real program,
// and a running "tavrik-league serve" to talk to over HTTP.
#ifndef TAVRIK_TESTS_LEAGUE_SUPPORT_H
#define TAVRIK_TESTS_LEAGUE_SUPPORT_H

#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/arena/support.h"
#include "tests/support/box.h"

namespace leaguetest {

// One entry of a tar archive.
struct TTarEntry {
  TTarEntry(std::string name, std::string data, char type = '0', int mode = 0644,
            std::string link = "")
      : name(std::move(name)),
        data(std::move(data)),
        type(type),
        mode(mode),
        link(std::move(link)) {}
  std::string name;
  std::string data;
  char type = '0';  // '0' file, '5' folder, '1' hard link, '2' symbolic link
  int mode = 0644;
  std::string link;  // for links
};

// The entries as a ustar archive, gzip-compressed.
std::string TarGz(const std::vector<TTarEntry>& entries);
// "bytes" gzip-compressed.
std::string Gzip(const std::string& bytes);

// tavrik-league with "args".
arenatest::TRunOutput League(const std::vector<std::string>& args, int timeoutSeconds = 240);

// The built-in robot's client as a program to submit (it plays as "PROGRAM HOST PORT"), and its
// bytes.  It needs nothing but the system's libraries, so it plays in a box as it does outside.
std::string ClientProgram();
std::string ClientBytes();

// A submission of a Python robot: a .tar.gz with "script" (a path) beside a "run" that starts it
// with /usr/bin/python3, "args" and the game's address.
std::string PythonRobot(const std::string& script, const std::string& args = "");

// "tavrik-league serve DIR --listen 127.0.0.1:0 --workers N" running until the object goes
// (SIGKILL, then collected) or Kill: boxed where this machine can make the box
// (testsupport::NoBoxReason), else, or with "unboxed", with --unboxed.
class TServe {
 public:
  TServe(const std::string& dir, int workers, bool unboxed = false);
  ~TServe();
  TServe(const TServe&) = delete;
  TServe& operator=(const TServe&) = delete;
  int Port() const { return port; }
  // SIGKILL now, and collected.
  void Kill();

 private:
  int pid = -1;
  int port = 0;
  std::string outPath;
};

// An HTTP answer.
struct THttp {
  int status = 0;
  std::string body;
};
THttp Get(int port, const std::string& path);
THttp Post(int port, const std::string& path, const std::string& body, const std::string& token);
// The answer's body as JSON.
nlohmann::json JsonOf(const THttp& h);

// The token that "entrant add" printed: its last line.
std::string TokenOf(const arenatest::TRunOutput& added);

// Waits until "done" holds, looking every 20 ms, at most "seconds"; whether it held.
bool WaitFor(const std::function<bool()>& done, int seconds);

}  // namespace leaguetest

#endif  // TAVRIK_TESTS_LEAGUE_SUPPORT_H
