// The control groups of the boxes (box.h): one group per box, in every hierarchy that charges
// memory, processes and processor time, where this process may make them.  For platform/ only
// (and its tests, which look at the hierarchies of a made-up machine in a temporary folder).
//
// Version 2 is used where its hierarchy offers the memory and process controllers: the boxes'
// groups are made under a group "tavrik-boxes" at its root, which holds no process, so that the
// controllers can be handed down to them.  Otherwise version 1, where the memory and the process
// hierarchies are mounted: each box's group is made beside this process's own group's children,
// inside this process's own group.  A group is named after the referee's process id and the
// box's slot, so that the groups that a referee killed without a chance to clean up are found and
// removed the next time.
//
// No share of processor time is set: a box's group only counts the time its processes use
// (version 2 hands the "cpu" controller down where it can, whose groups then weigh alike).
#ifndef TAVRIK_PLATFORM_BOX_CGROUP_H
#define TAVRIK_PLATFORM_BOX_CGROUP_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace platform {
namespace boxcgroup {

// Where the boxes' groups are made.
struct TLayout {
  bool v2 = false;
  std::vector<std::string> parents;  // the folder in which each hierarchy's groups are made;
                                     // none where no group can be made
  int cpuParent = -1;                // which of them charges processor time; -1: none
};

// The layout of a machine whose mounts are "mountinfo" (as /proc/self/mountinfo reads) and on
// which this process's groups are "ownGroups" (as /proc/self/cgroup reads), found by looking at
// the hierarchies' folders that the mounts name: version 2 where its root offers the memory and
// process controllers and they are handed down to "tavrik-boxes" (made there, and the controllers
// handed down, when they are not yet), else version 1 where the memory and process hierarchies are
// mounted and this process's group in each may be written, else none.
TLayout FindLayout(const std::string& mountinfo, const std::string& ownGroups);

// The name of the group of the box in "slot" of referee "pid" of this process's process-id space
// (ids are unique only within one; referees in containers may share the machine's groups).
std::string GroupName(int pid, int slot);

// Removes the empty groups under "parent" of referees of this process-id space that have ended,
// and those under the name of "self" (left by an earlier process of that id); those of live
// referees stay.  Another space's referees cannot be asked: their groups (and groups of names
// without a space) are removed once empty for ten minutes.
void RemoveStaleGroups(const std::string& parent, int self);

// The groups of one box.
struct TGroups {
  std::vector<std::string> dirs;   // its folder in each hierarchy
  std::string cpuFile;             // the file that holds its processor time; "" when none
  bool cpuInMicroseconds = false;  // version 2's "usage_usec" line; version 1: nanoseconds
};

// What limits a group's folder "dir" to "memBytes" of memory (0: no limit; swap too where it is
// counted) and "processes" at once (0: no limit): each file with the text to write there, in
// order, as far as the hierarchy has the files.
std::vector<std::pair<std::string, std::string>> LimitWrites(const TLayout& layout,
                                                             const std::string& dir,
                                                             long long memBytes, int processes);

// The layout of this machine, found once (the stale groups under it removed then).
const TLayout& MachineLayout();

// Whether this process can make the groups; found once.
bool Available();

// Makes the groups of the box in "slot" (its first process moves itself into them, by writing
// "0" to each folder's "cgroup.procs") with "memBytes" of memory (0: no limit) and "processes"
// at once (0: no limit).  False, with nothing left behind, when they cannot be made.
bool Make(int slot, long long memBytes, int processes, TGroups& groups);

// Limits the memory of the groups to "bytes" (swap included where it is counted).  False when
// the limit could not be set.
bool LimitMemory(const TGroups& groups, int64_t bytes);

// Whether the kernel has killed a process of the groups because their memory limit was
// reached (version 2's "oom_kill" of memory.events, version 1's of memory.oom_control).
bool MemoryLimitKilled(const TGroups& groups);

// The processor time charged to the groups, in seconds; -1 when it cannot be read.
double CpuSeconds(const TGroups& groups);

// Removes the groups (which must hold no process any more, though the kernel may take a moment
// to see that the last one has gone).
void Remove(TGroups& groups);

// Removes the groups of the box in "slot" of this process, once they hold no process, waiting a
// moment for the kernel to see that; nothing when no group was ever made.  Async-signal-safe, for
// a process that ends on a signal after it has ended its boxes (sandbox.h).
void RemoveGroupsNow(int slot);

}  // namespace boxcgroup
}  // namespace platform

#endif  // TAVRIK_PLATFORM_BOX_CGROUP_H
