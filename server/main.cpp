// The process entry of the test server.
#include <cstdio>

#include "game/contract.h"
#include "server/servermain.h"

int main(int argc, char** argv) {
  try {
    return ServerMain(argc, argv);
  } catch (const TContractError& e) {
    std::fflush(stdout);
    std::fprintf(stderr, "tavrik-server: %s\n", DescribeContractError(e).c_str());
    return 3;
  }
}
