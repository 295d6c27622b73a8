// A program run in a sandbox of its own: the robot program that a referee starts and must be
// able to end completely, whatever the program does.
//
// The program runs in a new process group of which it is the leader, with core dumps off, its
// standard input on /dev/null, no other descriptor of the caller's than standard output and
// error, default signal dispositions and an empty signal mask, and optionally an address-space
// limit.  Its children stay in that group unless they leave it on
// purpose.  Ending the sandbox ends the whole group (a polite SIGTERM, SIGKILL after a grace
// period) and every descendant still found under the program, and collects them, so that nothing
// of the program outlives the one who started it.
//
// Many sandboxes may be alive at once, each owned by one thread.  Every live group is recorded in
// one process-wide table, the only state here that is not an object's own: a signal handler can
// reach nothing else.  EndSandboxesOnSignals makes SIGINT, SIGTERM and SIGHUP end every recorded
// group, and every descendant that left it, before the process dies of the signal.  The robots'
// boxes (box.h) are recorded in the same table and ended the same way.
#ifndef TAVRIK_PLATFORM_SANDBOX_H
#define TAVRIK_PLATFORM_SANDBOX_H

#include <string>
#include <vector>

namespace platform {

// The limits of a sandboxed program.
struct TSandboxLimits {
  int maxMemMb = 0;  // address-space limit in MiB; 0 or less: none beyond the caller's own
  std::vector<std::string> env;  // "NAME=value" entries added to the program's environment,
                                 // each in place of an inherited one of its name
  int outputFd = -1;             // when not -1, the program's standard output and error go to it
  int errorFd = -1;              // when not -1, the program's standard error goes here instead
};

// How long ending a sandbox gives the program, in milliseconds.
struct TEndTimes {
  int lingerMs = 0;   // time to end on its own before the polite signal (after a normal finish)
  int graceMs = 500;  // time between SIGTERM and SIGKILL
};

class TSandboxedProcess {
 public:
  TSandboxedProcess() = default;
  // Ends the sandbox with the default times (no linger) when it still runs.
  ~TSandboxedProcess();
  TSandboxedProcess(const TSandboxedProcess&) = delete;
  TSandboxedProcess& operator=(const TSandboxedProcess&) = delete;

  // Starts the program args[0], searched on the executable search path as a shell would (a name
  // with a "/" is taken as it is), with "args" as its whole argument list.  Returns once the
  // program runs (its exec has succeeded) or has failed to start: true, or false with "err" set
  // to the system error number (ENOENT for a program that is not found, EINVAL for an empty
  // list, EAGAIN when too many sandboxes are alive).  Makes this process a child subreaper, so
  // that descendants orphaned by the program's end come back to it and are collected.
  // REQUIRES: this sandbox holds no program (never started, or ended).
  bool Start(const std::vector<std::string>& args, const TSandboxLimits& limits, int& err);

  // The program's process id (also its process group id); -1 when none runs.
  int Pid() const { return pid; }
  bool Started() const { return pid > 0; }

  // The processor time (user plus system) that the program's own process has used so far, in
  // seconds; 0 when none runs; -1 when the system cannot tell.
  double CpuSeconds() const;

  // True when process "other" is the program itself or one of its descendants, as the process
  // table shows them now (a descendant whose parent has ended no longer counts).
  bool IsProgramOrDescendant(int other) const;

  // Ends the program and everything of it: waits up to times.lingerMs for the program to end by
  // itself, then sends SIGTERM to its group and to every descendant that left the group, waits up
  // to times.graceMs for them to end, then sends SIGKILL to whatever remains, and collects what
  // it can.  Afterwards no process of the group is left (bar one stuck in the kernel beyond a
  // bounded wait).  Does nothing when none runs.
  void End(const TEndTimes& times = TEndTimes());

 private:
  void Forget();

  int pid = -1;                  // the program, leader of its own process group; -1 when none
  bool leaderCollected = false;  // its exit status has been collected (waitpid)
  int slot = -1;                 // its entry in the process-wide table of live groups
};

// Kills every child that this process still has and collects them, round after round, until
// none is left (or a bounded wait has passed).  A descendant of a sandboxed program that left its
// group comes back to this process, its subreaper, when its parent ends, and is found here even
// after its program has ended, when no sandbox can find it any more.  For a process whose only
// children are its sandboxes, once none of them runs (the test server after its run).
// Async-signal-safe.
void EndEveryChild();

// Installs handlers for SIGINT, SIGTERM and SIGHUP that end every live sandbox (SIGTERM, a grace
// of about half a second, SIGKILL), then kill every child this process still has (descendants
// of the programs that left their groups, which come back to this process as their parents
// end), and then let the signal end this process as it would have without the handler.  So a
// process that calls this should have no children but its sandboxes.  A signal that was ignored
// when this is called stays ignored.  Call it once, before starting sandboxes; calling it again
// does no harm.
void EndSandboxesOnSignals();

}  // namespace platform

#endif  // TAVRIK_PLATFORM_SANDBOX_H
