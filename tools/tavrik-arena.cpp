// tavrik-arena: many robots on many labyrinths in parallel, results that survive a crash, and a
// summary to read (see tavrik-arena --help and the README).
//
// Exit status: 0 done; 1 the run could not be done; 2 a bad command line or labyrinth; 3, with
// one line on standard error, when a contract fails.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "arena/cli.h"
#include "game/contract.h"
#include "platform/sandbox.h"

int main(int argc, char** argv) {
  // Interrupted or terminated, the arena ends every robot it has started before it goes.
  platform::EndSandboxesOnSignals();
  return RunReportingFailures("tavrik-arena", [&] {
    return arena::ArenaMain(std::vector<std::string>(argv + 1, argv + argc), stdout, stderr);
  });
}
