// tavrik-gen: seeded labyrinths of every kind, and the full-knowledge cost of any labyrinth (see
// tavrik-gen --help).
//
// Exit status 0 on success and after --help; 1 when a file cannot be written; 2 for a bad
// command line (one line naming the option and what it needs); 3 for a faulty labyrinth file
// given to --cost, or a failed internal check.
#include "game/contract.h"
#include "gen/cli.h"

int main(int argc, char** argv) {
  return RunReportingFailures("tavrik-gen", [&] { return GenMain(argc, argv); });
}
