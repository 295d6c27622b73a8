// The server's side of a conversation: whatever bytes a client sends, the run ends in a verdict,
// a protocol error or the farewell.  The server must not crash, must not keep more than one
// bounded line of input, and must write no file but its game logs.
#include <dirent.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "game/tavrik.h"
#include "platform/file.h"
#include "server/server.h"

namespace {

constexpr int Games = 3;

[[noreturn]] void Finding(const char* what) {
  std::fprintf(stderr, "finding: %s\n", what);
  std::abort();
}

TBoard SmallLabyrinth() {
  TBoard b;
  b.LoadText("5 5 2\nZZxZZ\nZ...Z\nZ.^.Z\nZ.B.Z\nZZZZZ\n", "small");
  return b;
}

// The client's end: sends "data", closes its sending side, and reads until the server hangs up.
void PlayPeer(int fd, const uint8_t* data, size_t size) {
  std::thread reader([fd] {
    char buf[4096];
    while (read(fd, buf, sizeof buf) > 0) {
    }
  });
  for (size_t sent = 0; sent < size;) {
    const ssize_t n = send(fd, data + sent, size - sent, MSG_NOSIGNAL);
    if (n <= 0) break;  // the server has stopped reading and closed
    sent += size_t(n);
  }
  shutdown(fd, SHUT_WR);
  reader.join();
  close(fd);
}

// Every file in "dir" must be one of the game logs log0.txt .. log{Games-1}.txt.
void CheckOnlyLogs(const std::string& dir) {
  DIR* d = opendir(dir.c_str());
  if (!d) Finding("log directory vanished");
  while (dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    bool isLog = false;
    for (int g = 0; g < Games; ++g) isLog = isLog || name == "log" + std::to_string(g) + ".txt";
    if (!isLog) Finding("the server wrote a file that is not a game log");
    unlink((dir + "/" + name).c_str());
  }
  closedir(d);
}

struct TScratch {
  std::string dir;
  TScratch() {
    char tmpl[] = "/tmp/tavrik-server-fuzz-XXXXXX";
    if (!mkdtemp(tmpl)) Finding("mkdtemp");
    dir = tmpl;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const TBoard lab = SmallLabyrinth();
  static const TScratch scratch;
  int sv[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) Finding("socketpair");
  std::thread peer(PlayPeer, sv[1], data, size);
  int result = -1;
  {
    TServerSettings settings;
    settings.maxPotez = 40;
    settings.fnLog = scratch.dir + "/log%d.txt";
    const platform::TFile devNull(std::fopen("/dev/null", "w"));
    TServer server(settings, devNull.Get());
    server.UseConnectedSocket(sv[0]);
    try {
      result = server.Run(lab, Games);
    } catch (const TMyException&) {
      result = 1;
    }
    if (server.PendingInput().size() > MaxLineLength + 128)
      Finding("the receive buffer grew past its bound");
  }  // closes the server's end, so the peer's reader ends
  peer.join();
  if (result != 0 && result != 1) Finding("Run gave neither 0 nor 1");
  CheckOnlyLogs(scratch.dir);
  return 0;
}
