// tavrik [LABYRINTH]: the built-in robot plays one local game, on the labyrinth file named by
// the first argument or on the built-in labyrinth, with the game written to "gameLog.txt".
// Further arguments are ignored.  A first argument that begins with '-' (but "-" alone) is an
// option: -h and --help print the usage, any other is refused; a labyrinth file whose name
// begins with '-' is named with its folder, ./-name.
//
// Exit status 0 whether the robot wins or not, and after -h or --help; 2, with one line on
// standard error, for an unknown option; 3, with one line on standard error, when the game
// cannot go on: a contract fails (a missing or malformed labyrinth file, a board that no game can
// be played on) or the system refuses what the game needs (memory).
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>

#include "game/tavrik.h"
#include "robot/tavrikmy.h"

namespace {

constexpr char Usage[] =
    "usage: tavrik [LABYRINTH]\n"
    "Plays the built-in robot on LABYRINTH (default: the built-in labyrinth), traces every move\n"
    "on standard output and writes the game to gameLog.txt.  A file whose name begins with -\n"
    "is named ./-name.\n"
    "Exit status: 0 the game was played, won or not (and after --help); 2 an unknown option;\n"
    "3 a labyrinth file missing, malformed or holding no game, or an internal error.\n";

bool IsHelp(const char* arg) {
  return std::strcmp(arg, "-h") == 0 || std::strcmp(arg, "--help") == 0;
}

bool IsOption(const char* arg) { return arg[0] == '-' && arg[1] != '\0'; }

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && IsHelp(argv[1])) {
    std::fputs(Usage, stdout);
    return 0;
  }
  if (argc > 1 && IsOption(argv[1])) {
    std::fprintf(stderr,
                 "tavrik: unknown option \"%s\" (usage: tavrik [LABYRINTH]; a labyrinth file "
                 "whose name begins with - is named ./%s)\n",
                 argv[1], argv[1]);
    return 2;
  }
  const char* const fileName = argc > 1 ? argv[1] : nullptr;
  return RunReportingFailures("tavrik", [&] {
    const std::unique_ptr<IBehavior> robot = CreateMyBehavior();
    PlayLocalGame(fileName, *robot);
    return 0;
  });
}
