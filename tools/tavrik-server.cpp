// The process entry of the test server.  Exit status 3, with one line on standard error, when a
// contract fails (a faulty labyrinth file, one that no game can be played on) or the system
// refuses what the server needs (memory).
#include <cstdio>
#include <exception>

#include "game/contract.h"
#include "server/servermain.h"

int main(int argc, char** argv) {
  return RunReportingFailures("tavrik-server", [&] { return ServerMain(argc, argv); });
}
