// The robot's box: what a program sees inside and what not, its network, its limits, and that
// nothing of it outlives the box, whatever it does, also when its referee is killed.
//
// Every test that makes a box skips where the kernel refuses one (the reason is given).
#include "platform/box.h"
#include "platform/box_cgroup.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/file.h"
#include "platform/process.h"
#include "platform/socket.h"
#include "tests/platform/helpers.h"
#include "tests/server/support.h"
#include "tests/support/box.h"

namespace {

using platform::TBox;
using platform::TBoxSettings;
using platform::TBoxView;
using platform::TEndTimes;
using platformtest::WaitUntil;
using testsupport::ReadFile;
using testsupport::TTempDir;
using testsupport::WriteFile;

// A folder for a robot's files that the box's user may enter, as a robot's folder must be.
class TRobotDir {
 public:
  TRobotDir() { chmod(dir.Path().c_str(), 0755); }
  std::string Write(const std::string& name, const std::string& text) const {
    WriteFile(dir.File(name), text);
    chmod(dir.File(name).c_str(), 0755);
    return dir.File(name);
  }
  const std::string& Path() const { return dir.Path(); }

 private:
  TTempDir dir;
};

// The processes of the machine that belong to process namespace "ns" (as /proc/PID/ns/pid
// names it), with their states.
std::map<int, char> ProcessesIn(const std::string& ns) {
  std::map<int, char> out;
  for (const platform::TProcInfo& p : platform::ListProcesses()) {
    char buf[128];
    const std::string link = "/proc/" + std::to_string(p.pid) + "/ns/pid";
    const ssize_t n = readlink(link.c_str(), buf, sizeof buf);
    if (n > 0 && std::string(buf, size_t(n)) == ns) out[p.pid] = p.state;
  }
  return out;
}

std::string PidNamespaceOf(int pid) {
  char buf[128];
  const std::string link = "/proc/" + std::to_string(pid) + "/ns/pid";
  const ssize_t n = readlink(link.c_str(), buf, sizeof buf);
  return n > 0 ? std::string(buf, size_t(n)) : "";
}

// The control-group folders of the boxes of referee "pid" on this machine (none where boxes are
// charged to resource limits).
std::vector<std::string> GroupsOf(int pid) {
  std::vector<std::string> found;
  std::string prefix = platform::boxcgroup::GroupName(pid, 0);
  prefix.pop_back();  // "tavrik-box-PID-"
  for (const std::string& parent : platform::boxcgroup::MachineLayout().parents) {
    DIR* const d = opendir(parent.c_str());
    if (!d) continue;
    while (const dirent* e = readdir(d))
      if (std::string(e->d_name).compare(0, prefix.size(), prefix) == 0)
        found.push_back(parent + "/" + e->d_name);
    closedir(d);
  }
  return found;
}

int ZombieChildren() {
  int n = 0;
  for (const platform::TProcInfo& p : platform::ListProcesses())
    if (p.ppid == getpid() && p.state == 'Z') ++n;
  return n;
}

// A box run of "args" with its standard output and error in a file.
struct TBoxRun {
  TTempDir outDir;
  platform::TFd out{
      open(outDir.File("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600)};
  TBox box;
  std::string ns;

  bool Start(const std::vector<std::string>& args, TBoxSettings settings = TBoxSettings(),
             platform::TBoxLaunch launch = platform::TBoxLaunch(),
             const std::vector<std::string>& readOnly = {}) {
    launch.outputFd = out.Get();
    if (settings.port == 0) settings.port = 1176;
    std::string why;
    const TBoxView view = platform::PlanBoxView(args, readOnly, why);
    EXPECT_EQ("", why);
    if (!why.empty()) return false;
    const bool ok = box.Start(args, view, settings, launch, why);
    EXPECT_TRUE(ok) << why;
    if (ok) ns = PidNamespaceOf(box.Pid());
    return ok;
  }
  std::string Output() const { return ReadFile(outDir.File("out")); }
  // Waits for the program to end by itself, then ends the box.
  void Finish(int lingerMs = 20000) {
    TEndTimes t;
    t.lingerMs = lingerMs;
    t.graceMs = 200;
    box.End(t);
  }
};

// The "name=value" lines of a text.
std::map<std::string, std::string> Facts(const std::string& text) {
  std::map<std::string, std::string> facts;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    const size_t eq = line.find('=');
    if (eq != std::string::npos) facts[line.substr(0, eq)] += line.substr(eq + 1);
  }
  return facts;
}

TEST(Box, TheProgramSeesItsOwnGameAndNothingElse) {
  SKIP_WITHOUT_BOX();
  TRobotDir robot;
  TTempDir secrets;  // the labyrinths, the run's output: never in the box
  WriteFile(secrets.File("lab.txt"), "3 3 1\nZZZ\nZ>x\nZZZ\n");
  chmod(secrets.Path().c_str(), 0755);
  const std::string facts = robot.Write(
      "facts.sh",
      "echo uid=$(id -u)\n"
      "echo host=$(hostname)\n"
      "for d in home root var run sys opt boot srv mnt; do [ -e /$d ] && echo shown=/$d; done\n"
      "echo processes=$(ls -d /proc/[0-9]* | wc -l)\n"
      "echo init=$(tr -d '\\0' < /proc/1/cmdline)\n"
      "echo devices=$(tail -n +3 /proc/net/dev | cut -d: -f1 | tr -d ' ')\n"
      "echo env=$(env | cut -d= -f1 | grep -v '^PWD$' | sort | tr '\\n' ' ')\n"
      "echo home=$HOME path=$PATH extra=$TAVRIK_EXTRA\n"
      "echo pwd=$(pwd) pwdholds=$(ls -A | tr '\\n' ' ')\n"
      "echo nnp=$(grep NoNewPrivs /proc/self/status | cut -f2)\n"
      "echo fds=$(ls /proc/self/fd | tr '\\n' ' ')\n"
      "[ -r \"$TAVRIK_SECRET\" ] && echo secret=visible\n"
      "[ -e \"$(dirname \"$TAVRIK_SECRET\")\" ] && echo secretdir=visible\n"
      "echo own=$(cat \"$0\" | wc -l)\n"
      "touch \"$(dirname \"$0\")/written\" 2>/dev/null && echo ownwritable=yes\n"
      "echo x > /tmp/tavrik-box-test-tmp && echo tmp=writable\n"
      "touch /usr/tavrik-box-test 2>/dev/null && echo usrwritable=yes\n");
  // A descriptor of the referee's without close-on-exec does not reach the program.
  const int inheritable = open("/dev/null", O_RDONLY);
  ASSERT_GT(inheritable, 2);
  unlink("/tmp/tavrik-box-test-tmp");
  TBoxRun run;
  TBoxSettings settings;
  // The labyrinth's path reaches the program, but not as a word of its command (which would
  // show its folder).
  settings.env = {"TAVRIK_EXTRA=given", "TAVRIK_SECRET=" + secrets.File("lab.txt")};
  ASSERT_TRUE(run.Start({"sh", facts}, settings));
  run.Finish();
  close(inheritable);
  const std::map<std::string, std::string> f = Facts(run.Output());
  EXPECT_NE("0", f.at("uid")) << run.Output();
  EXPECT_EQ("tavrik-box", f.at("host"));
  EXPECT_EQ(0u, f.count("shown")) << f.at("shown");
  // The init, the shell, the command substitution's shell and its pipeline's two commands.
  EXPECT_LE(std::stoi(f.at("processes")), 5);
  EXPECT_EQ("", f.at("init"));
  EXPECT_EQ("lo", f.at("devices"));
  EXPECT_EQ("HOME LANG PATH TAVRIK_EXTRA TAVRIK_SECRET", f.at("env"));
  EXPECT_EQ("/tmp path=/usr/local/bin:/usr/bin:/bin extra=given", f.at("home"));
  char cwd[4096];
  ASSERT_TRUE(getcwd(cwd, sizeof cwd));
  EXPECT_EQ(std::string(cwd) + " pwdholds=", f.at("pwd")) << "the working folder is shown empty";
  EXPECT_EQ("1", f.at("nnp"));
  EXPECT_EQ("0 1 2 3", f.at("fds")) << "3 is the listing's own";
  EXPECT_EQ(0u, f.count("secret"));
  EXPECT_EQ(0u, f.count("secretdir"));
  EXPECT_EQ("17", f.at("own"));
  EXPECT_EQ(0u, f.count("ownwritable"));
  EXPECT_EQ("writable", f.at("tmp"));
  EXPECT_EQ(0u, f.count("usrwritable"));
  // What it wrote is nowhere on the machine.
  EXPECT_FALSE(testsupport::FileExists("/tmp/tavrik-box-test-tmp"));
  EXPECT_FALSE(testsupport::FileExists(robot.Path() + "/written"));
}

TEST(Box, TheGamesPortIsInsideTheBoxAndNothingOutsideIsReachable) {
  SKIP_WITHOUT_BOX();
  if (access("/usr/bin/python3", X_OK) != 0) GTEST_SKIP() << "no /usr/bin/python3";
  // A service on the machine's loopback, and the game's port taken on the machine as well.
  const int port = testsupport::FreePort();
  platform::TFd service(platform::OpenStreamSocket());
  ASSERT_EQ(0, platform::BindLoopback(service.Get(), 0));
  ASSERT_EQ(0, platform::Listen(service.Get(), 4));
  platform::TFd samePort(platform::OpenStreamSocket());
  ASSERT_EQ(0, platform::BindLoopback(samePort.Get(), port));
  ASSERT_EQ(0, platform::Listen(samePort.Get(), 4));
  TRobotDir robot;
  const std::string script =
      robot.Write("net.py",
                  "import socket, sys\n"
                  "def attempt(port):\n"
                  "    try:\n"
                  "        socket.create_connection(('127.0.0.1', port), timeout=2).close()\n"
                  "        return 'reached'\n"
                  "    except OSError:\n"
                  "        return 'refused'\n"
                  "print('service=' + attempt(int(sys.argv[2])), flush=True)\n"
                  "try:\n"
                  "    socket.create_connection(('10.0.0.1', 80), timeout=1)\n"
                  "    print('outside=reached', flush=True)\n"
                  "except OSError:\n"
                  "    print('outside=unreachable', flush=True)\n"
                  "s = socket.create_connection(('127.0.0.1', int(sys.argv[1])), timeout=5)\n"
                  "s.sendall(b'hello from the box\\n')\n"
                  "s.recv(10)\n");
  // The box is made first, its listening socket is there before its program.
  const std::vector<std::string> args = {"/usr/bin/python3", script, std::to_string(port),
                                         std::to_string(platform::LocalPort(service.Get()))};
  std::string why;
  const TBoxView view = platform::PlanBoxView(args, {}, why);
  ASSERT_EQ("", why);
  TBoxRun run;
  TBoxSettings settings;
  settings.port = port;
  ASSERT_TRUE(run.box.Open(view, settings, why)) << why;
  platform::TFd listener(run.box.TakeListener());
  ASSERT_TRUE(listener.Valid());
  EXPECT_EQ(-1, run.box.TakeListener()) << "the listener is handed out once";
  EXPECT_EQ(port, platform::LocalPort(listener.Get()));
  EXPECT_EQ(1u, ProcessesIn(PidNamespaceOf(run.box.Pid())).size()) << "only the init so far";
  platform::TBoxLaunch launch;
  launch.outputFd = run.out.Get();
  ASSERT_TRUE(run.box.Run(args, launch, why)) << why;
  ASSERT_EQ(1, platform::WaitReadable(listener.Get(), 20000)) << run.Output();
  std::string addr;
  int peerPort = 0;
  testsupport::TPeer peer;
  peer.Adopt(platform::Accept(listener.Get(), addr, peerPort));
  EXPECT_EQ("hello from the box\n", peer.ReadLine(10000));
  EXPECT_EQ("127.0.0.1", addr);
  peer.Close();
  run.Finish();
  const auto f = Facts(run.Output());
  EXPECT_EQ("refused", f.at("service")) << run.Output();
  EXPECT_EQ("unreachable", f.at("outside"));
  // Nobody reached the machine's own listeners.
  EXPECT_EQ(0, platform::WaitReadable(service.Get(), 0));
  EXPECT_EQ(0, platform::WaitReadable(samePort.Get(), 0));
}

TEST(Box, NothingOfTheProgramOutlivesTheBox) {
  SKIP_WITHOUT_BOX();
  struct Case {
    const char* name;
    const char* script;  // says "ready" once its mischief is under way
  };
  const Case cases[] = {
      {"a plain sleep", "echo ready; exec sleep 60"},
      {"a setsid daemon that ignores SIGTERM",
       "setsid sh -c 'trap \"\" TERM; (trap \"\" TERM; sleep 60) & sleep 60' & sleep 0.2; "
       "echo ready; exit 0"},
      {"a process that keeps moving",
       "move() { sleep 0.01; setsid sh -c \"$0\" & exit 0; }; echo ready; "
       "trap '' TERM; while :; do sh -c 'trap \"\" TERM; sleep 0.01; setsid sh -c \"exec sleep "
       "60\" & exit 0' & sleep 0.005; done"},
      {"a fork bomb", "echo ready; b() { b | b & }; b; sleep 60"},
  };
  for (const Case& c : cases) {
    TBoxRun run;
    TBoxSettings settings;
    settings.maxProcesses = 64;
    ASSERT_TRUE(run.Start({"sh", "-c", c.script}, settings)) << c.name;
    ASSERT_TRUE(WaitUntil([&] { return run.Output().find("ready") != std::string::npos; }))
        << c.name;
    usleep(200 * 1000);
    const std::string ns = run.ns;
    EXPECT_LE(ProcessesIn(ns).size(), 64u) << c.name;
    const int pid = run.box.Pid();
    TEndTimes t;
    t.graceMs = 100;
    run.box.End(t);
    EXPECT_FALSE(run.box.Started());
    EXPECT_TRUE(ProcessesIn(ns).empty()) << c.name;
    platform::TProcInfo info;
    EXPECT_FALSE(platform::ReadProcInfo(pid, info)) << c.name << ": the init is collected";
    EXPECT_EQ(0, ZombieChildren()) << c.name;
  }
}

TEST(Box, OrphansAreCollected) {
  SKIP_WITHOUT_BOX();
  TBoxRun run;
  // Two hundred orphans that end at once.
  ASSERT_TRUE(run.Start({"sh", "-c",
                         "i=0; while [ $i -lt 200 ]; do (sh -c 'exit 0' &); i=$((i+1)); done; "
                         "echo ready; exec sleep 60"}));
  ASSERT_TRUE(WaitUntil([&] { return run.Output().find("ready") != std::string::npos; }));
  // Without a collector each would stay a zombie until the box ends.  How long a collection
  // takes depends on the machine's load, so the test waits for them to be gone, not for a count
  // seen at a given moment.
  const auto zombies = [&] {
    int n = 0;
    for (const auto& p : ProcessesIn(run.ns)) n += p.second == 'Z';
    return n;
  };
  EXPECT_TRUE(WaitUntil([&] { return zombies() == 0; }))
      << zombies() << " orphans are still zombies: nobody collects them";
  run.box.End();
}

// Both ways of charging a box: its control groups (where this machine allows them) and the
// resource limits of its user.
class BoxCharging : public ::testing::TestWithParam<bool> {};

INSTANTIATE_TEST_SUITE_P(Box, BoxCharging, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& i) {
                           return i.param ? "ControlGroups" : "ResourceLimits";
                         });

TEST_P(BoxCharging, ProcessesAndMemoryAreLimited) {
  SKIP_WITHOUT_BOX();
  // Memory: an allocation beyond the limit fails, or the box's memory is full and the program
  // is killed; either way it never completes.
  {
    TBoxRun run;
    TBoxSettings settings;
    settings.controlGroups = GetParam();
    platform::TBoxLaunch launch;
    launch.maxMemMb = 64;
    ASSERT_TRUE(run.Start({"sh", "-c",
                           "v=$(head -c 200000000 /dev/zero | tr '\\0' a) && "
                           "echo allocated=${#v}; echo done=yes"},
                          settings, launch));
    run.Finish();
    EXPECT_EQ(std::string::npos, run.Output().find("allocated=200000000")) << run.Output();
  }
  // Processes: of 100 started, the box holds at most its limit at once.
  {
    TBoxRun run;
    TBoxSettings settings;
    settings.controlGroups = GetParam();
    settings.maxProcesses = 20;
    // The shell that starts them ends at the first fork that fails; its sleeps stay.
    ASSERT_TRUE(run.Start({"sh", "-c",
                           "sh -c 'i=0; while [ $i -lt 100 ]; do sleep 30 & i=$((i+1)); done' "
                           "2>/dev/null; echo ready; exec sleep 60"},
                          settings));
    ASSERT_TRUE(WaitUntil([&] { return run.Output().find("ready") != std::string::npos; }));
    // A resource limit counts the processes of the box's user, which the init is not.
    EXPECT_LE(ProcessesIn(run.ns).size(), 21u);
    EXPECT_GE(ProcessesIn(run.ns).size(), 10u) << "the limit is not far below what was asked";
    run.box.End();
  }
}

TEST_P(BoxCharging, HowTheProgramEndedIsSaid) {
  SKIP_WITHOUT_BOX();
  const bool groups =
      GetParam() && platform::BoxAccounting() == platform::TBoxAccounting::controlGroups;
  // 200 MiB of bytes written, in a box of 64 MiB: the kernel kills the program where the box's
  // group is charged; elsewhere the allocation fails in the program, which ends with an error.
  const std::string hog = "x = b'a' * (200 << 20)";
  const struct {
    std::vector<std::string> args;
    int maxMemMb;
    std::string how;
  } cases[] = {
      {{"sh", "-c", "exit 3"}, 0, "it exited with status 3"},
      {{"sh", "-c", "kill -TERM $$"}, 0, "it was killed by signal 15 (SIGTERM)"},
      // A kill of its own is no memory limit's, though the box has one.
      {{"sh", "-c", "kill -KILL $$"}, 64, "it was killed by signal 9 (SIGKILL)"},
      {{"python3", "-c", hog},
       64,
       groups ? "it was killed by signal 9 (SIGKILL); the box's memory limit of 64 MiB was reached"
              : "it exited with status 1"},
  };
  {
    // Nothing is said while the program runs.  (The cases below may end before a first look.)
    TBoxRun run;
    TBoxSettings settings;
    settings.controlGroups = GetParam();
    ASSERT_TRUE(run.Start({"sleep", "60"}, settings));
    EXPECT_EQ("", run.box.HowEnded()) << "not before it has ended";
    run.box.End();
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.back());
    TBoxRun run;
    TBoxSettings settings;
    settings.controlGroups = GetParam();
    platform::TBoxLaunch launch;
    launch.maxMemMb = c.maxMemMb;
    ASSERT_TRUE(run.Start(c.args, settings, launch));
    ASSERT_TRUE(WaitUntil([&] { return run.box.Ended(); }));
    EXPECT_EQ(c.how, run.box.HowEnded());
    EXPECT_TRUE(run.box.Ended()) << "the word read, the box still says so";
    run.Finish();
  }
}

// The box of "args" and its limit of 20 processes at once, charged to its user: how many
// processes it holds once it says "ready".
size_t ProcessesOfAUserLimitedBox(const std::vector<std::string>& args) {
  TBoxRun run;
  TBoxSettings settings;
  settings.controlGroups = false;
  settings.maxProcesses = 20;
  if (!run.Start(args, settings)) return 0;
  EXPECT_TRUE(WaitUntil([&] { return run.Output().find("ready") != std::string::npos; }));
  const size_t n = ProcessesIn(run.ns).size();
  run.box.End();
  return n;
}

// Referees whose process ids share their low bits (machines hand out ids up to 2^22) still get
// users of their own, and every id stays a valid one.
TEST(Box, EveryRefereeAndSlotHasUsersOfItsOwn) {
  const int maxPid = (1 << 22) - 1;
  const int pairs[][2] = {{1, 1 + (1 << 20)}, {1, 1 + (1 << 21)}, {maxPid, maxPid - 1}, {0, 1}};
  for (const auto& p : pairs)
    for (int slot : {0, 1, platform::MaxBoxSlots - 1}) {
      EXPECT_NE(platform::BoxUid(p[0], slot), platform::BoxUid(p[1], slot))
          << p[0] << " and " << p[1] << " in slot " << slot;
      EXPECT_NE(platform::BoxUid(p[0], slot), platform::BoxUid(p[0], slot ^ 1));
    }
  EXPECT_LT(platform::BoxUid(maxPid, platform::MaxBoxSlots - 1), 0xFFFFFFFFu);
  EXPECT_GE(platform::BoxUid(0, 0), platform::BoxUidBase);
}

TEST(Box, BoxesOfTwoRefereesCountTheirProcessesApart) {
  SKIP_WITHOUT_BOX();
  if (geteuid() != 0) GTEST_SKIP() << "a referee that is not root has one user for its boxes";
  // A referee (a child of the test) holds a box of 16 processes in its first slot, as this
  // process's box will be, while this one's box starts as many as its limit lets it.
  int ready[2];
  ASSERT_EQ(0, pipe(ready));
  const pid_t other = fork();
  if (other == 0) {
    close(ready[0]);
    platform::EndSandboxesOnSignals();
    TBoxRun run;
    TBoxSettings settings;
    settings.controlGroups = false;
    settings.maxProcesses = 20;
    if (!run.Start({"sh", "-c",
                    "for i in 1 2 3 4 5 6 7 8 9 10 11 12 13 14; do sleep 60 & done; "
                    "echo ready; exec sleep 60"},
                   settings) ||
        !WaitUntil([&] { return run.Output().find("ready") != std::string::npos; }))
      _exit(1);
    (void)!write(ready[1], "r", 1);
    for (;;) pause();
  }
  close(ready[1]);
  char c = 0;
  ASSERT_EQ(1, read(ready[0], &c, 1)) << "the other referee's box did not start";
  close(ready[0]);
  // The box's init, the shell and 18 sleeps: its user's 20 processes at once, none of them
  // taken by the other referee's box.
  EXPECT_EQ(20u, ProcessesOfAUserLimitedBox(
                     {"sh", "-c",
                      "sh -c 'i=0; while [ $i -lt 100 ]; do sleep 30 & i=$((i+1)); done' "
                      "2>/dev/null; echo ready; exec sleep 60"}));
  kill(other, SIGTERM);
  int status = 0;
  ASSERT_EQ(other, waitpid(other, &status, 0));
}

TEST_P(BoxCharging, ProcessorTimeIsChargedToTheWholeBox) {
  SKIP_WITHOUT_BOX();
  TBoxRun run;
  TBoxSettings settings;
  settings.controlGroups = GetParam();
  // Two busy children, which say how many clock ticks each used; the program itself only waits
  // for them.
  ASSERT_TRUE(run.Start({"sh", "-c",
                         "spin='i=0; while [ $i -lt 300000 ]; do i=$((i+1)); done; "
                         "awk \"{print \\\"ticks=\\\" \\$14+\\$15}\" /proc/$$/stat'; "
                         "sh -c \"$spin\" & sh -c \"$spin\" & wait; echo ready; exec sleep 60"},
                        settings));
  ASSERT_TRUE(WaitUntil([&] { return run.Output().find("ready") != std::string::npos; }));
  long ticks = 0;
  std::istringstream in(run.Output());
  for (std::string line; std::getline(in, line);)
    if (line.compare(0, 6, "ticks=") == 0) ticks += std::stol(line.substr(6));
  ASSERT_GT(ticks, 0) << run.Output();
  const double children = double(ticks) / double(sysconf(_SC_CLK_TCK));
  EXPECT_GE(run.box.CpuSeconds(), children - 0.02) << run.Output();
  EXPECT_LT(run.box.CpuSeconds(), children + 5.0);
  // Every process of the box is its own, and no other.
  for (const auto& p : ProcessesIn(run.ns)) EXPECT_TRUE(run.box.IsProgramOrDescendant(p.first));
  EXPECT_FALSE(run.box.IsProgramOrDescendant(getpid()));
  run.box.End();
  EXPECT_EQ(0, run.box.CpuSeconds());
}

TEST(Box, AProgramThatCannotStartSaysWhy) {
  SKIP_WITHOUT_BOX();
  TRobotDir robot;
  const std::string notAProgram = robot.Write("robot", "this is not a program\n");
  std::string why;
  const std::vector<std::string> args = {notAProgram};
  const TBoxView view = platform::PlanBoxView(args, {}, why);
  ASSERT_EQ("", why);
  TBox box;
  EXPECT_FALSE(box.Start(args, view, TBoxSettings(), platform::TBoxLaunch(), why));
  EXPECT_EQ("starting the program: Exec format error", why);
  EXPECT_FALSE(box.Started());
  EXPECT_EQ(0, ZombieChildren());
}

// The children of this process, ended or not.
std::set<int> Children() {
  std::set<int> out;
  for (const platform::TProcInfo& p : platform::ListProcesses())
    if (p.ppid == getpid()) out.insert(p.pid);
  return out;
}

TEST(Box, ABoxThatHangsIsEndedWithinItsBound) {
  SKIP_WITHOUT_BOX();
  using THang = TBoxSettings::THang;
  const struct {
    THang hang;
    bool openFails;  // else Run fails
    const char* why;
  } cases[] = {
      {THang::beforeReady, true, "the box did not get ready within 0.5 s"},
      {THang::beforeExec, false, "the program did not start within 0.5 s"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    const std::vector<std::string> args = {"true"};
    std::string why;
    const TBoxView view = platform::PlanBoxView(args, {}, why);
    ASSERT_EQ("", why);
    TBoxSettings settings;
    settings.port = 1;
    settings.readyMs = 500;
    settings.hang = c.hang;
    const std::set<int> before = Children();
    TBox box;
    EXPECT_EQ(!c.openFails, box.Open(view, settings, why)) << why;
    if (!c.openFails) {
      EXPECT_FALSE(box.Run(args, platform::TBoxLaunch(), why));
    }
    EXPECT_EQ(c.why, why);
    box.End();
    // The hanging box has gone with every process of it, collected.
    EXPECT_FALSE(box.Started());
    EXPECT_EQ(before, Children());
  }
}

TEST(Box, AnUnprivilegedRefereeMakesItsBoxThroughAUserNamespace) {
  SKIP_WITHOUT_BOX();
  if (geteuid() != 0) GTEST_SKIP() << "the test drops from root to another user";
  TTempDir outDir;
  const platform::TFd out(
      open(outDir.File("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
  const pid_t referee = fork();
  if (referee == 0) {
    if (setgroups(0, nullptr) != 0 || setresgid(65534, 65534, 65534) != 0 ||
        setresuid(65534, 65534, 65534) != 0)
      _exit(2);
    std::string why;
    const std::vector<std::string> args = {
        "sh", "-c",
        "echo uid=$(id -u); echo host=$(hostname); echo processes=$(ls -d /proc/[0-9]* | wc -l)"};
    TBox box;
    TBoxSettings settings;
    settings.port = 1176;
    platform::TBoxLaunch launch;
    launch.outputFd = out.Get();
    if (!box.Start(args, platform::PlanBoxView(args, {}, why), settings, launch, why)) {
      (void)!write(out.Get(), why.data(), why.size());
      _exit(77);
    }
    TEndTimes t;
    t.lingerMs = 20000;
    box.End(t);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(referee, waitpid(referee, &status, 0));
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77)
    GTEST_SKIP() << "no box for another user here: " << ReadFile(outDir.File("out"));
  EXPECT_EQ(0, WEXITSTATUS(status));
  const auto f = Facts(ReadFile(outDir.File("out")));
  EXPECT_EQ("65534", f.at("uid"));
  EXPECT_EQ("tavrik-box", f.at("host"));
  // The init, the shell, the command substitution's shell and its pipeline.
  EXPECT_LE(std::stoi(f.at("processes")), 5);
}

// The referee ends, one way or another, with a box that holds a daemon: nothing of the box is
// left.  The referee is a child of the test.
void EndTheRefereeWith(int sig) {
  TRobotDir robot;
  const std::string daemon =
      robot.Write("daemon.sh", "setsid sh -c 'trap \"\" TERM; exec sleep 60' & sleep 60\n");
  int nsPipe[2];
  ASSERT_EQ(0, pipe(nsPipe));
  const pid_t referee = fork();
  if (referee == 0) {
    close(nsPipe[0]);
    platform::EndSandboxesOnSignals();
    std::string why;
    const std::vector<std::string> args = {"sh", daemon};
    TBox box;
    TBoxSettings settings;
    settings.port = 1176;
    if (!box.Start(args, platform::PlanBoxView(args, {}, why), settings, platform::TBoxLaunch(),
                   why))
      _exit(1);
    const std::string ns = PidNamespaceOf(box.Pid()) + "\n";
    (void)!write(nsPipe[1], ns.data(), ns.size());
    for (;;) pause();
  }
  close(nsPipe[1]);
  char buf[128] = {};
  ssize_t n = 0;
  ASSERT_TRUE(WaitUntil([&] { return (n = read(nsPipe[0], buf, sizeof buf - 1)) != 0; }));
  close(nsPipe[0]);
  ASSERT_GT(n, 1);
  const std::string ns(buf, size_t(n) - 1);
  ASSERT_TRUE(WaitUntil([&] { return ProcessesIn(ns).size() >= 3; }));
  const bool charged = platform::BoxAccounting() == platform::TBoxAccounting::controlGroups;
  if (charged) {
    EXPECT_FALSE(GroupsOf(referee).empty());
  }
  kill(referee, sig);
  int status = 0;
  ASSERT_EQ(referee, waitpid(referee, &status, 0));
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig);
  EXPECT_TRUE(WaitUntil([&] { return ProcessesIn(ns).empty(); }, 5000));
  // A referee that could end its boxes removed their control groups too; those of a killed one
  // are removed by the next referee, as it finds the machine's groups.
  if (sig == SIGKILL) {
    EXPECT_TRUE(WaitUntil([&] {
      for (const std::string& parent : platform::boxcgroup::MachineLayout().parents)
        platform::boxcgroup::RemoveStaleGroups(parent, getpid());
      return GroupsOf(referee).empty();
    }));
  }
  EXPECT_EQ(std::vector<std::string>(), GroupsOf(referee));
}

TEST(Box, ASignalToTheRefereeEndsItsBoxes) {
  SKIP_WITHOUT_BOX();
  EndTheRefereeWith(SIGTERM);
}

TEST(Box, TheBoxEndsWithAKilledReferee) {
  SKIP_WITHOUT_BOX();
  EndTheRefereeWith(SIGKILL);
}

// ---- The view, planned before a box is made: needs no namespaces ----

std::vector<std::string> OwnTargets(const TBoxView& view) {
  std::vector<std::string> out;
  for (const platform::TShownPath& s : view.shown)
    if (s.reason != "the system") out.push_back(s.target);
  return out;
}

TEST(BoxView, ShowsTheFoldersThatTheCommandNames) {
  TRobotDir robot;
  const std::string program = robot.Write("robot", "#!/bin/sh\n");
  robot.Write("data.txt", "x");
  mkdir((robot.Path() + "/models").c_str(), 0755);
  TRobotDir other;
  symlink(program.c_str(), (other.Path() + "/link").c_str());
  const std::string r = robot.Path();
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> readOnly;
    std::vector<std::string> shown;
  };
  const Case cases[] = {
      // The system's programs need nothing more.
      {{"sh", "-c", "true"}, {}, {}},
      // A program by its path: its folder; a file and a folder inside it add nothing.
      {{program, r + "/data.txt", r + "/models", "127.0.0.1", "1176"}, {}, {r}},
      // A folder named first, then a folder above it: one entry, the outer one.
      {{"sh", r + "/models", r}, {}, {r}},
      // A link: its own folder and the folder of what it leads to.
      {{other.Path() + "/link"}, {}, {other.Path(), r}},
      // Words that name nothing, and places the box makes of its own, show nothing.
      {{"sh", "/no/such/file", "/dev/null", "/proc/self/cmdline"}, {}, {}},
      // --box-ro adds a folder.
      {{"sh"}, {other.Path()}, {other.Path()}},
  };
  for (const Case& c : cases) {
    std::string why;
    const TBoxView view = platform::PlanBoxView(c.args, c.readOnly, why);
    EXPECT_EQ("", why) << c.args[0];
    std::vector<std::string> shown = OwnTargets(view), expected = c.shown;
    std::sort(shown.begin(), shown.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, shown) << c.args[0] << " " << (c.args.size() > 1 ? c.args[1] : "");
  }
  std::string why;
  EXPECT_EQ("/usr/bin/sh", platform::PlanBoxView({"sh"}, {}, why).program);
  EXPECT_EQ(program, platform::PlanBoxView({program}, {}, why).program);
}

TEST(BoxView, APlanThatCannotBeMadeSaysWhy) {
  TRobotDir robot;
  const std::string program = robot.Write("robot", "#!/bin/sh\n");
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> readOnly;
    std::string why;
  };
  std::vector<Case> cases = {
      {{"no-such-program-anywhere"}, {}, "the program \"no-such-program-anywhere\" is not found"},
      {{}, {}, "the command is empty"},
      {{"sh"}, {"/no/such/folder"}, "--box-ro /no/such/folder: no such folder"},
  };
  TTempDir closed;  // mkdtemp makes it for its owner only
  if (geteuid() == 0) {
    const std::string inside = closed.File("robot");
    WriteFile(inside, "#!/bin/sh\n");
    chmod(inside.c_str(), 0755);
    cases.push_back({{inside},
                     {},
                     "the box's user cannot enter " + closed.Path() +
                         " (mode 0700): the box runs the robot as a user of its "
                         "own; open it to every user (chmod o+rx)"});
  }
  for (const Case& c : cases) {
    std::string why;
    platform::PlanBoxView(c.args, c.readOnly, why);
    EXPECT_EQ(c.why, why);
  }
}

TEST(BoxView, WhatMustStayHiddenIsRefused) {
  TRobotDir robot;
  const std::string program = robot.Write("robot", "#!/bin/sh\n");
  mkdir((robot.Path() + "/out").c_str(), 0755);
  // A link elsewhere into the robot's folder: "link/.." is the robot's folder, not "elsewhere".
  mkdir((robot.Path() + "/deep").c_str(), 0755);
  TTempDir elsewhere;
  ASSERT_EQ(0, symlink((robot.Path() + "/deep").c_str(), elsewhere.File("link").c_str()));
  const std::string throughLink = elsewhere.File("link") + "/../lab.txt";
  std::string why;
  const TBoxView view = platform::PlanBoxView({program}, {}, why);
  ASSERT_EQ("", why);
  const std::string r = robot.Path();
  struct Case {
    platform::TSecret secret;
    std::string refusal;  // "" when the box may be made
  };
  const Case cases[] = {
      {{r + "/lab.txt", "the labyrinth", false},
       "the robot's box would show the labyrinth " + r + "/lab.txt: it shows " + r +
           " because of \"" + program + "\""},
      {{"/usr/share/lab.txt", "the labyrinth", false},
       "the robot's box would show the labyrinth /usr/share/lab.txt: it shows /usr as a system "
       "folder"},
      {{"/elsewhere/lab.txt", "the labyrinth", false}, ""},
      {{throughLink, "the labyrinth", false},
       "the robot's box would show the labyrinth " + throughLink + ": it shows " + r +
           " because of \"" + program + "\""},
      {{elsewhere.File("link/../../elsewhere.txt"), "the labyrinth", false}, ""},
      // An output folder shows nothing of what it will hold; one above the robot's would.
      {{r + "/out", "the run's output", true},
       "the robot's box would show the run's output " + r + "/out: it shows " + r +
           " because of \"" + program + "\""},
      {{"/tmp", "the run's output", true},
       "the robot's box would show the run's output /tmp: it shows " + r + " because of \"" +
           program + "\""},
      {{"/tmp", "the machine's /tmp", false}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(c.refusal, platform::CheckBoxHides(view, {c.secret}));
  // The robot started from its own folder would show the working folder.
  char cwd[4096];
  ASSERT_TRUE(getcwd(cwd, sizeof cwd));
  ASSERT_EQ(0, chdir(r.c_str()));
  const TBoxView fromInside = platform::PlanBoxView({"./robot"}, {}, why);
  EXPECT_NE("", platform::CheckBoxHides(fromInside, platform::StandardSecrets()));
  ASSERT_EQ(0, chdir(cwd));
  EXPECT_EQ("", platform::CheckBoxHides(view, platform::StandardSecrets()));
}

}  // namespace
