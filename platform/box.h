// The robot's box: an external robot program run where it sees its own game and nothing else of
// the machine.
//
// A box is a set of namespaces of its own around the program:
// - network: only a loopback device.  The box makes the game's listening socket inside, bound to
//   127.0.0.1 and the port it is given, and hands it to the caller (TakeListener), so the
//   program connects to 127.0.0.1:port as it would outside, nothing else on the machine can
//   reach that port, and the program reaches no other address or socket of the machine;
// - mounts: a root of its own that holds only the system's program and library folders
//   (read-only), a minimal /dev, a /proc of the box's own processes, a private /tmp of bounded
//   size, and the folders of the view (TBoxView) read-only; the program starts in the caller's
//   working folder, which is there but empty unless a shown folder lies in it;
// - processes: the program's first process is the box's second; the first is the box's own
//   small init, which collects every orphan at once, tells when the program's first process has
//   ended (Ended), and whose end, at End at the latest, ends every process of the box (daemons
//   that called setsid included);
// - IPC and host name (the box is called "tavrik-box").
// The program runs as an unprivileged user of its own (a user id per live box as root, the
// caller's own through a user namespace otherwise) with no_new_privs, its standard input on
// /dev/null, no descriptor of the caller's but the standard output and error it is given, and a
// fresh environment (TBoxSettings::env, TBoxLaunch::env).  Where the referee may make control
// groups (version 1 or 2), memory, processes and processor time are charged to the whole box;
// elsewhere the same limits are resource limits of the box's user (memory as address space per
// process).
//
// Everything the child does between the clone and the program's exec is prepared before the
// clone and made of async-signal-safe calls only, since the caller may have other threads.  A box
// is recorded in the process-wide table of live groups (sandbox.h), so EndSandboxesOnSignals ends
// it with the other sandboxes.
//
// Usage:
//   std::string why;
//   const TBoxView view = PlanBoxView(args, {}, why);      // what the box will show
//   if (!why.empty() || !(why = CheckBoxHides(view, secrets)).empty()) ... refuse
//   TBox box;
//   if (!box.Open(view, settings, why)) ... report why     // settings.port: the game's port
//   platform::TFd listener(box.TakeListener());            // accept the robot on it
//   if (!box.Run(args, launch, why)) ... report why
//   ...
//   box.End(times);
#ifndef TAVRIK_PLATFORM_BOX_H
#define TAVRIK_PLATFORM_BOX_H

#include <string>
#include <vector>

#include "platform/box_cgroup.h"
#include "platform/file.h"
#include "platform/sandbox.h"

namespace platform {

// The default number of processes a box may hold at once.
constexpr int DefaultBoxProcesses = 256;
// The default size of a box's /tmp, in MiB.
constexpr int DefaultBoxTmpMb = 64;
// How long a box may take by default to get ready, and its program to start, in milliseconds.
// A healthy box is ready in milliseconds, and well within a second on a machine at a load of 50
// in a sanitizer's build; a box that takes this long hangs (its init waits for something that
// never comes) and would hang its referee with it.
constexpr int DefaultBoxReadyMs = 30000;
// The user and group ids that boxes run as when the referee is root: BoxUid(referee, slot), from
// BoxUidBase on, one per referee process and slot (BoxUids in all), so that boxes of different
// referees on one machine never share a user (whose processes a resource limit counts
// together).  Every process id the kernel can hand out (below 2^22) has ids of its own; a referee
// holds at most MaxBoxSlots boxes at once.
constexpr int MaxBoxSlots = 512;
constexpr unsigned BoxPidBits = 22;
constexpr unsigned BoxSlotBits = 9;
static_assert((1u << BoxSlotBits) == unsigned(MaxBoxSlots), "one id per slot");
constexpr unsigned BoxUidBase = 2000000000u;
constexpr unsigned BoxUids = 1u << (BoxPidBits + BoxSlotBits);
static_assert(BoxUidBase + (BoxUids - 1) < 0xFFFFFFFFu, "the last id is no valid user id");
// REQUIRES: 0 <= refereePid < 2^22 and 0 <= slot < MaxBoxSlots.
constexpr unsigned BoxUid(int refereePid, int slot) {
  return BoxUidBase + ((unsigned(refereePid) & ((1u << BoxPidBits) - 1)) << BoxSlotBits) +
         (unsigned(slot) & (MaxBoxSlots - 1));
}

// One folder (or file) that a box shows read-only.
struct TShownPath {
  std::string target;  // where the box shows it: the absolute path as the command names it
  std::string source;  // what it is on the machine: the same path with its links resolved
  std::string reason;  // why it is shown: the command's word, "--box-ro DIR" or "the system"
  std::string link;    // when not "": a system folder that is a symbolic link on the machine
                       // (/bin -> usr/bin), made inside as the same link to this text
};

// What a box shows of the machine, planned before it is made.
struct TBoxView {
  std::string program;            // the file that the box runs, by its absolute path
  std::string workDir;            // where the program starts: the caller's working folder
  std::vector<TShownPath> shown;  // the system's folders first, then the robot's own
};

// Plans the view of a box for the command "args": the system's program and library folders;
// the file named by args[0] (searched on the box's PATH, /usr/local/bin:/usr/bin:/bin, then on
// the caller's when it holds no "/"), whose folder is shown when it lies outside those; the
// folder of every other word that names an existing file and every word that names an existing
// folder; and each of "readOnly".  A folder inside another shown one is not listed again.
// "why" is set, and the view is not to be used, when the program is not found or a folder of
// "readOnly" does not exist.
TBoxView PlanBoxView(const std::vector<std::string>& args, const std::vector<std::string>& readOnly,
                     std::string& why);

// Something that a box must never show.
struct TSecret {
  std::string path;         // a file or folder, which need not exist yet
  std::string what;         // what it is, for the message: "the labyrinth", "the run's output", ...
  bool alsoInside = false;  // a shown folder inside this one is refused too (an output folder)
};

// "" when no secret lies inside (or is) a folder that "view" shows, nor (with alsoInside) a
// shown folder inside a secret; otherwise one line that says which secret the box would show
// and why it would be shown.  Paths are compared with their links resolved as the kernel resolves
// them (a secret named "link/../x" is "x" beside where the link leads).
std::string CheckBoxHides(const TBoxView& view, const std::vector<TSecret>& secrets);

// The secrets of every box whatever the game: the caller's working folder (the program starts
// there, but it is shown empty), the home folders (/home, /root and $HOME).
std::vector<TSecret> StandardSecrets();

// How a process whose wait status (as waitpid gives it) is "status" ended, in words: "it exited
// with status N" or "it was killed by signal N (SIGNAME)"; "" for any other status.
std::string EndedInWords(int status);

// How a box is made and limited.
struct TBoxSettings {
  int port = 0;                  // the listening socket's port inside the box (its low 16 bits)
  std::vector<std::string> env;  // "NAME=value" entries beyond PATH, HOME=/tmp and LANG
  int maxProcesses = DefaultBoxProcesses;  // processes of the box at once; 0: no limit
  int tmpMb = DefaultBoxTmpMb;             // the size of its /tmp
  bool controlGroups = true;        // charge a control group of the box where the machine allows;
                                    // false: resource limits of the box's user in any case
  int readyMs = DefaultBoxReadyMs;  // the most that Open waits for the box to get ready, and
                                    // Run for its program to start
  // For tests of that bound only: where the box hangs, as a faulty one would.  Never set in use.
  enum class THang { none, beforeReady, beforeExec } hang = THang::none;
};

// What the program of a box is started with.
struct TBoxLaunch {
  std::vector<std::string> env;  // "NAME=value" entries beyond the settings', each in place of
                                 // an entry of its name
  int outputFd = -1;             // the program's standard output, and its error unless errorFd says
                                 // otherwise (not owned); -1: the caller's own
  int errorFd = -1;              // the program's standard error; -1: as outputFd
  int maxMemMb = 0;              // memory in MiB (the whole box's, or per process); 0: none
};

// How a box charges its limits, found once per process.
enum class TBoxAccounting {
  controlGroups,   // a control group per box: memory, processes and processor time of the box
  resourceLimits,  // resource limits of the box's user; processor time summed over its processes
};

// Whether this process can make boxes: "" when it can, otherwise why not in one phrase (the
// kernel refused a namespace, a mount, ...).  Tries a box around the system's "true" once and
// keeps the answer.
std::string BoxUnavailableReason();

// How boxes of this process charge their limits.
TBoxAccounting BoxAccounting();

class TBox {
 public:
  TBox() = default;
  // Ends the box with the default times (no linger) when it still runs.
  ~TBox();
  TBox(const TBox&) = delete;
  TBox& operator=(const TBox&) = delete;

  // Makes a box with "view" and "settings": its namespaces, its root, its control groups and
  // its listening socket.  True once it is ready for its program; false with "why" set to the
  // step that failed and the system's words for it, or, when the box is not ready within
  // settings.readyMs, to "the box did not get ready within N s" (the box is ended then).
  // REQUIRES: this box is not open (never opened, or ended).
  bool Open(const TBoxView& view, const TBoxSettings& settings, std::string& why);

  // Starts the view's program in the open box with "args" as its whole argument list, with
  // "launch".  Returns once the program runs (its exec has succeeded) or has failed to start:
  // true, or false with "why" set.  A program that has not started within the settings' readyMs
  // has failed, with "the program did not start within N s", and its box is killed.  The
  // box stays open after a failure until End.
  // REQUIRES: the box is open and holds no program yet.
  bool Run(const std::vector<std::string>& args, const TBoxLaunch& launch, std::string& why);

  // Open, then Run; after a failure the box is ended.
  bool Start(const std::vector<std::string>& args, const TBoxView& view,
             const TBoxSettings& settings, const TBoxLaunch& launch, std::string& why);

  // The box's first process as the caller sees it (the box's init, leader of its own process
  // group); -1 when the box is not open.  It ends when the box holds no other process.
  int Pid() const { return pid; }
  bool Started() const { return pid > 0; }
  // Whether a program was started in the box (successfully or not).
  bool Ran() const { return ran; }
  // True once the program's first process has ended (and when the box is not open).  What it
  // left behind in the box lives on until End.
  bool Ended() const;

  // How the program's first process ended, in words, once Ended: "it exited with status N" or
  // "it was killed by signal N (NAME)", the latter followed by "; the box's memory limit of M
  // MiB was reached" where the box's control groups saw the kernel kill for it.  "" while the
  // program runs, and when none was started.
  std::string HowEnded();

  // The listening socket made inside the box, once; -1 when none is held.  The caller owns it.
  int TakeListener();

  // The processor time (user plus system) that the whole box has used so far, in seconds; 0
  // when none runs.
  double CpuSeconds() const;

  // True when process "other" is one of the box's (its init included).
  bool IsProgramOrDescendant(int other) const;

  // Ends the box: waits up to times.lingerMs for its program's first process to end by itself
  // (when a program was started), then sends SIGTERM to every process of the box, waits up to
  // times.graceMs for them all to end, then kills the box's init, whose end kills whatever
  // remains; collects it and removes the box's control groups.  Does nothing when the box is
  // not open.
  void End(const TEndTimes& times = TEndTimes());

 private:
  void Forget();

  int pid = -1;                      // the box's init, leader of its own group; -1 when none
  int slot = -1;                     // its entry in the process-wide table of live groups
  int listener = -1;                 // the listening socket made inside, until taken
  bool ran = false;                  // a program was started (Run)
  bool charged = false;              // the box has control groups
  int maxMemMb = 0;                  // the program's memory limit (Run's)
  int endStatus = -1;                // the program's wait status once the init told it; -1 before
  TFd reports;                       // the referee's end of the socket pair with the init
  std::string program;               // the view's program
  std::vector<std::string> baseEnv;  // the settings' environment
  int readyMs = DefaultBoxReadyMs;   // the settings' bound on the box's answers
  std::string pidNs;                 // the box's process namespace, as /proc/PID/ns/pid names it
  boxcgroup::TGroups groups;         // the box's control groups; none where they cannot be made
};

}  // namespace platform

#endif  // TAVRIK_PLATFORM_BOX_H
