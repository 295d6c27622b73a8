// The control groups of the boxes (box.h): one group per box, in every hierarchy that charges
// memory, processes and processor time, where this process may make them.  For platform/ only.
//
// Version 2 is used where its hierarchy offers the memory and process controllers: the boxes'
// groups are made under a group "tavrik-boxes" at its root, which holds no process, so that the
// controllers can be handed down to them.  Otherwise version 1, where the memory and the process
// hierarchies are mounted: each box's group is made beside this process's own group's children,
// inside this process's own group.  A group is named after the referee's process id and the
// box's slot, so that the groups that a referee killed without a chance to clean up are found and
// removed the next time.
#ifndef TAVRIK_PLATFORM_BOX_CGROUP_H
#define TAVRIK_PLATFORM_BOX_CGROUP_H

#include <cstdint>
#include <string>
#include <vector>

namespace platform {
namespace boxcgroup {

// The groups of one box.
struct TGroups {
  std::vector<std::string> dirs;   // its folder in each hierarchy
  std::string cpuFile;             // the file that holds its processor time; "" when none
  bool cpuInMicroseconds = false;  // version 2's "usage_usec" line; version 1: nanoseconds
};

// Whether this process can make the groups; found once.
bool Available();

// Makes the groups of the box in "slot" (its first process moves itself into them, by writing
// "0" to each folder's "cgroup.procs") with "memBytes" of memory (0: no limit) and "processes"
// at once (0: no limit).  False, with nothing left behind, when they cannot be made.
bool Make(int slot, long long memBytes, int processes, TGroups& groups);

// Limits the memory of the groups to "bytes" (swap included where it is counted).  False when
// the limit could not be set.
bool LimitMemory(const TGroups& groups, int64_t bytes);

// The processor time charged to the groups, in seconds; -1 when it cannot be read.
double CpuSeconds(const TGroups& groups);

// Removes the groups (which must hold no process any more, though the kernel may take a moment
// to see that the last one has gone).
void Remove(TGroups& groups);

}  // namespace boxcgroup
}  // namespace platform

#endif  // TAVRIK_PLATFORM_BOX_CGROUP_H
