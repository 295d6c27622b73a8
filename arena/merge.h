// Joining the directories of a run's shards into one.
#ifndef TAVRIK_ARENA_MERGE_H
#define TAVRIK_ARENA_MERGE_H

#include <cstdio>
#include <string>
#include <vector>

namespace arena {

// Writes into "outDir" (created; it must hold no run yet) the records of every directory of
// "dirs" in one fixed order (labyrinth, digest, start, robot), their logs, and settings of one
// unsharded run.  Refuses, with "err" set to one line, directories of different settings or of
// different shard counts, the same shard twice, and a game recorded twice.  On "note" (may be
// null): the progress of the copy, as a run shows it, and a warning line that names missing
// shards.  True when merged.
bool MergeRuns(const std::vector<std::string>& dirs, const std::string& outDir, FILE* note,
               std::string& err);

}  // namespace arena

#endif  // TAVRIK_ARENA_MERGE_H
