// Joining the directories of a run's shards into one.
#ifndef TAVRIK_ARENA_MERGE_H
#define TAVRIK_ARENA_MERGE_H

#include <cstdio>
#include <string>
#include <vector>

namespace arena {

// Makes "outDir" (which must not exist, or be an empty folder) hold the records of every
// directory of "dirs" in one fixed order (labyrinth, digest, start, robot), their logs, and the
// settings of one unsharded run with the plan of the whole run and the shards it joins.  The
// merged run is built in a temporary folder beside "outDir" and renamed onto it when whole, so
// that a merge stopped midway leaves nothing under "outDir".  Copies only the regular files
// under a shard's own logs/ folder.  Refuses, with "err" set to one line, directories of
// different settings, shard counts or games, the same shard twice, a game recorded twice, and a
// game's file in a shard that is a link or not a regular file.  On "note" (may be null): the
// progress of the copy, as a run shows it, and warning lines that name missing shards and
// unfinished ones.  True when merged.
bool MergeRuns(const std::vector<std::string>& dirs, const std::string& outDir, FILE* note,
               std::string& err);

}  // namespace arena

#endif  // TAVRIK_ARENA_MERGE_H
