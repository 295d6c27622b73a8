// The process entry: the built-in robot plays one local game, on the labyrinth file named by the
// first argument or on the built-in labyrinth, with the game written to "gameLog.txt".
//
// Exit status 0 whether the robot wins or not; 3, with one line on standard error, when a
// contract fails (a missing or malformed labyrinth file, a board that no game can be played on).
#include <cstdio>
#include <memory>

#include "game/tavrik.h"
#include "robot/tavrikmy.h"

namespace {

void ReportContractError(const TContractError& e, const char* fileName) {
  std::fflush(stdout);
  if (e.HasPlace())
    std::fprintf(stderr, "tavrik: %s\n", DescribeContractError(e).c_str());
  else if (fileName)
    std::fprintf(stderr, "tavrik: %s: %s\n", fileName, e.Condition());
  else
    std::fprintf(stderr, "tavrik: %s\n", e.Condition());
}

}  // namespace

int main(int argc, char** argv) {
  const char* const fileName = argc > 1 ? argv[1] : nullptr;
  try {
    const std::unique_ptr<IBehavior> robot = CreateMyBehavior();
    PlayLocalGame(fileName, *robot);
  } catch (const TContractError& e) {
    ReportContractError(e, fileName);
    return 3;
  }
  return 0;
}
