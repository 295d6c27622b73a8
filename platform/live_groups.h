// The process-wide table of live process groups that the sandboxes and the boxes share, so that
// the signal handler of EndSandboxesOnSignals (sandbox.h) can end them all.  For platform/ only.
#ifndef TAVRIK_PLATFORM_LIVE_GROUPS_H
#define TAVRIK_PLATFORM_LIVE_GROUPS_H

namespace platform {
namespace livegroups {

// The number of slots: at most this many sandboxes and boxes are alive at once.
constexpr int MaxGroups = 1024;

// Reserves a free slot for a program being started: its index, or -1 when all are taken.
int Reserve();
// Records group "pgid" in "slot" (reserved), from which the handler ends it.
void Set(int slot, int pgid);
// Frees "slot"; does nothing for -1.
void Release(int slot);

}  // namespace livegroups
}  // namespace platform

#endif  // TAVRIK_PLATFORM_LIVE_GROUPS_H
