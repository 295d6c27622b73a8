// Helpers of the server tests: temporary files, capturing this process's console, running the
// real executables with bounded waits, and a raw client connection.
#ifndef TAVRIK_TESTS_SERVER_SUPPORT_H
#define TAVRIK_TESTS_SERVER_SUPPORT_H

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/file.h"
#include "tests/support/temp_dir.h"

namespace testsupport {

void WriteFile(const std::string& path, const std::string& text);
// The whole file, or "" when it does not exist.
std::string ReadFile(const std::string& path);
bool FileExists(const std::string& path);
// The number of non-overlapping occurrences of "what" in "text".
int CountOf(const std::string& text, const std::string& what);

// Captures what this process writes to standard output and standard error (both the stdio
// streams and the descriptors) from construction until Stop.
class TCapture {
 public:
  TCapture();
  ~TCapture();
  TCapture(const TCapture&) = delete;
  TCapture& operator=(const TCapture&) = delete;
  // Restores the console; idempotent.
  void Stop();
  std::string Out();  // stops first
  std::string Err();  // stops first

 private:
  TTempDir dir;
  int savedOut = -1, savedErr = -1;  // the console descriptors while captured
  bool stopped = false;
};

// A port on 127.0.0.1 that was free a moment ago.
int FreePort();
// A port on 127.0.0.1 that is free and lies below the system's range for ports picked on
// demand (and below the range a fresh network namespace starts with), so that neither FreePort
// in a test running beside this one nor a box's own listening socket can ever have its number.
// For a test that must name a port long before anything listens on it.
int QuietPort();

// The end of a child process.
struct TExit {
  bool exited = false;    // ended by exit (not by a signal, not still running)
  int code = -1;          // its exit status when "exited"
  bool timedOut = false;  // it was still running when the wait ran out, and was killed
};

// A program run with its standard output and error in files, never waited for without a bound.
class TProcess {
 public:
  TProcess() = default;
  ~TProcess();  // kills and collects the process when still running
  TProcess(const TProcess&) = delete;
  TProcess& operator=(const TProcess&) = delete;

  // Starts args[0] (a path) with "args", the extra environment "env" ("NAME=value") and its
  // output in files of "dir".  False when it could not be started.
  bool Start(const std::vector<std::string>& args, const TTempDir& dir,
             const std::vector<std::string>& env = {});
  // Waits at most timeoutMs for the end; kills it on a timeout.
  TExit Wait(int timeoutMs);
  // True while it runs (and collects it when it has ended).
  bool Running();
  std::string Out() const { return ReadFile(outPath); }
  std::string Err() const { return ReadFile(errPath); }
  pid_t Pid() const { return pid; }

 private:
  pid_t pid = -1;  // the running process, -1 when none
  TExit result;    // set once it was collected
  std::string outPath, errPath;
};

// The path of the server and of the suite's client program.
std::string ServerExe();
std::string ClientExe();

// Starts tavrik-server with "-port P" in front of args(P), on a free port P, and waits (bounded)
// until it reports that it listens; tries other ports when the one chosen was taken meanwhile.
// Gives P, or -1 when the server ended before listening (its output then tells why).
int StartServer(TProcess& server, const TTempDir& dir,
                const std::function<std::vector<std::string>(int port)>& args,
                const std::vector<std::string>& env = {});

// A raw client connection for the tests, every wait bounded.
class TPeer {
 public:
  // Connects to 127.0.0.1:port, retrying while refused, for at most timeoutMs.
  bool Connect(int port, int timeoutMs = 10000);
  // Takes an already connected descriptor.
  void Adopt(int fd) { sock.Reset(fd); }
  void Send(const std::string& bytes);
  // Closes the sending side only.
  void ShutdownWrite();
  void Close() { sock.Reset(); }
  // The next line with its line feed; "" when the connection ended or nothing came in time.
  std::string ReadLine(int timeoutMs = 10000);
  // Everything until the peer closes (or the time is up), after what was buffered.
  std::string ReadAll(int timeoutMs = 10000);
  int Fd() const { return sock.Get(); }

 private:
  // Appends what arrives within timeoutMs; false when nothing more will come.
  bool Fill(int timeoutMs);
  platform::TFd sock;  // the connection
  std::string buf;     // bytes received and not yet handed out
};

// A small labyrinth text: w h vis, then its rows.
std::string Labyrinth(int vis, const std::vector<std::string>& rows);

}  // namespace testsupport

#endif  // TAVRIK_TESTS_SERVER_SUPPORT_H
