// tavrik-replay LOG... [-o OUT]: game logs replayed through the game engine, as an interactive
// page, a JSON record, a picture or a terminal animation (tavrik-replay --help).
//
// Exit status 3, with one line on standard error, also when a contract fails or the system
// refuses what the replay needs (memory).
#include <cstdio>
#include <exception>

#include "game/contract.h"
#include "replay/main.h"

int main(int argc, char** argv) {
  try {
    return replay::ReplayMain(argc, argv);
  } catch (const TContractError& e) {
    std::fflush(stdout);
    std::fprintf(stderr, "tavrik-replay: %s\n", DescribeContractError(e).c_str());
    return 3;
  } catch (const std::exception& e) {
    std::fflush(stdout);
    std::fprintf(stderr, "tavrik-replay: %s\n", e.what());
    return 3;
  }
}
