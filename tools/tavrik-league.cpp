// tavrik-league: a season that strangers' robots can enter, with standings, history and replays
// on a web page (docs/league.md).
#include <string>
#include <vector>

#include "game/contract.h"
#include "league/cli.h"

int main(int argc, char** argv) {
  return RunReportingFailures("tavrik-league", [&] {
    return league::LeagueMain(std::vector<std::string>(argv + 1, argv + argc), stdout, stderr);
  });
}
