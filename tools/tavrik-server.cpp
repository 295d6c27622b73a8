// The process entry of the test server.  Exit status 3, with one line on standard error, when a
// contract fails (a faulty labyrinth file, one that no game can be played on) or the system
// refuses what the server needs (memory).
#include <cstdio>
#include <exception>

#include "game/contract.h"
#include "server/servermain.h"

int main(int argc, char** argv) {
  try {
    return ServerMain(argc, argv);
  } catch (const TContractError& e) {
    std::fflush(stdout);
    std::fprintf(stderr, "tavrik-server: %s\n", DescribeContractError(e).c_str());
    return 3;
  } catch (const std::exception& e) {
    std::fflush(stdout);
    std::fprintf(stderr, "tavrik-server: %s\n", e.what());
    return 3;
  }
}
