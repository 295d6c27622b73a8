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
  return RunReportingFailures("tavrik-replay", [&] { return replay::ReplayMain(argc, argv); });
}
