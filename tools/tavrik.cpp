// tavrik [LABYRINTH]: the built-in robot plays one local game, on the labyrinth file named by
// the first argument or on the built-in labyrinth, with the game written to "gameLog.txt".
//
// Exit status 0 whether the robot wins or not, and after -h or --help; 3, with one line on
// standard error, when the game cannot go on: a contract fails (a missing or malformed labyrinth
// file, a board that no game can be played on) or the system refuses what the game needs
// (memory).
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>

#include "game/tavrik.h"
#include "robot/tavrikmy.h"

namespace {

bool IsHelp(const char* arg) {
  return std::strcmp(arg, "-h") == 0 || std::strcmp(arg, "--help") == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && IsHelp(argv[1])) {
    std::printf(
        "usage: tavrik [LABYRINTH]\n"
        "Plays the built-in robot on LABYRINTH (default: the built-in labyrinth), traces every "
        "move\non standard output and writes the game to gameLog.txt.\n");
    return 0;
  }
  const char* const fileName = argc > 1 ? argv[1] : nullptr;
  return RunReportingFailures("tavrik", [&] {
    const std::unique_ptr<IBehavior> robot = CreateMyBehavior();
    PlayLocalGame(fileName, *robot);
    return 0;
  });
}
