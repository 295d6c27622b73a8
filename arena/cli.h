// The command line of tavrik-arena: run, merge and report.
//
// Exit status: 0 when the work is done (whatever the robots' results), 1 when it could not be
// done (a directory that cannot be used or written, a record that cannot be written), 2 for a
// bad command line or a bad input file (one line on standard error naming what and where).
#ifndef TAVRIK_ARENA_CLI_H
#define TAVRIK_ARENA_CLI_H

#include <cstdio>
#include <string>
#include <vector>

#include "arena/store.h"

namespace arena {

// Runs the command of "args" (the arguments after the program's name); normal output to "out",
// messages and progress to "err".
int ArenaMain(const std::vector<std::string>& args, FILE* out, FILE* err);

// Prints the summary of the run in "dir" to "out" and writes its summary files; 0, or 1 with
// one line on "err".  A warning line on "err" first when the directory holds fewer games than
// its run planned (a run stopped before its end, a merge without some shards).
int WriteSummaryOf(const std::string& dir, FILE* out, FILE* err);
// The same for a store already at hand (the run's own, after its games).
int WriteSummaryOf(const TResultStore& store, FILE* out, FILE* err);

// The text of --help.
const char* ArenaUsage();

}  // namespace arena

#endif  // TAVRIK_ARENA_CLI_H
