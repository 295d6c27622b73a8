// A whole server run for the end-to-end tests: the real tavrik-server on a free loopback port.
#ifndef TAVRIK_TESTS_SERVER_SESSION_H
#define TAVRIK_TESTS_SERVER_SESSION_H

#include <string>
#include <vector>

#include "tests/server/support.h"

namespace testsupport {

// The labyrinth most tests play: start at (1, 1) facing east, the exit four steps ahead, an
// inner wall at (2, 2) and a block at (3, 2).
const char* const CorridorLab =
    "6 5 3\n"
    "ZZZZZZ\n"
    "Z>...x\n"
    "Z.#B.Z\n"
    "Z....Z\n"
    "ZZZZZZ\n";

// What one run left behind.
struct TSession {
  TExit exit;            // the server's end
  int port = -1;         // the port it listened on
  std::string received;  // every byte the server sent to the client
  std::string out, err;  // the server's standard output and error
};

// Runs tavrik-server with "-lab" (the labyrinth text written to "lab.txt" in "dir") and "args",
// connects as its client, sends "script" at once and closes the sending side, then collects all
// until the server ends.  "env" is added to the server's environment (LC_ALL=C by default, so
// that its messages are in Windows-1250).
TSession PlayScript(const TTempDir& dir, const std::string& lab,
                    const std::vector<std::string>& args, const std::string& script,
                    const std::vector<std::string>& env = {"LC_ALL=C"});

// Runs tavrik-server with "-lab" and "args(port)"; no client is connected by the test (the
// server is expected to start its own with -client).  Waits for its end.
TSession RunWithOwnClient(const TTempDir& dir, const std::string& lab,
                          const std::function<std::vector<std::string>(int port)>& args);

}  // namespace testsupport

#endif  // TAVRIK_TESTS_SERVER_SESSION_H
