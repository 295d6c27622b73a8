// The boxes' control groups on a made-up machine: its hierarchies are folders in a temporary
// folder, described by the texts that /proc/self/mountinfo and /proc/self/cgroup would give.
// What this shows is which hierarchy is chosen, where the groups go, what is written to limit
// them, how their processor time is read and which groups are found stale.  What the kernel
// makes of it (the files a controller adds to a group, the limits it keeps) only a machine with
// those controllers shows: the ControlGroups cases of box_test.cpp, where this machine has them.
#include "platform/box_cgroup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/server/support.h"

namespace {

namespace cg = platform::boxcgroup;
using testsupport::FileExists;
using testsupport::TTempDir;
using testsupport::WriteFile;

// A made-up machine: hierarchies mounted in a temporary folder.
class TFakeMachine {
 public:
  // A version 2 hierarchy at "name" whose root offers "controllers"; with "handedDown", an
  // earlier referee has made the boxes' parent and handed memory and processes down to it.
  std::string AddV2(const std::string& name, const std::string& controllers, bool handedDown) {
    const std::string point = Mount(name, "cgroup2", "rw");
    WriteFile(point + "/cgroup.controllers", controllers + "\n");
    WriteFile(point + "/cgroup.subtree_control", "");
    if (handedDown) {
      mkdir((point + "/tavrik-boxes").c_str(), 0755);
      WriteFile(point + "/tavrik-boxes/cgroup.subtree_control", "cpu memory pids\n");
    }
    return point;
  }
  // A version 1 hierarchy at "name" with the super options "options" ("rw,memory"), in which
  // this process's group "own" is made.
  std::string AddV1(const std::string& name, const std::string& options, const std::string& own,
                    const std::string& root = "/") {
    const std::string point = Mount(name, "cgroup", options, root);
    std::string at = point;
    for (size_t b = 1; b < own.size();) {
      const size_t e = std::min(own.find('/', b), own.size());
      at += "/" + own.substr(b, e - b);
      mkdir(at.c_str(), 0755);
      b = e + 1;
    }
    return point;
  }
  const std::string& Mountinfo() const { return mountinfo; }
  std::string Path(const std::string& name) const { return dir.File(name); }

 private:
  std::string Mount(const std::string& name, const std::string& type, const std::string& options,
                    const std::string& root = "/") {
    const std::string point = dir.File(name);
    mkdir(point.c_str(), 0755);
    ++mounts;
    mountinfo += std::to_string(30 + mounts) + " 25 0:" + std::to_string(40 + mounts) + " " + root +
                 " " + point + " rw,nosuid,nodev,noexec,relatime shared:9 - " + type + " " + type +
                 " " + options + "\n";
    return point;
  }
  TTempDir dir;
  std::string mountinfo =
      "25 1 0:22 / /sys rw,nosuid,nodev,noexec,relatime shared:7 - sysfs sysfs rw\n";
  int mounts = 0;
};

TEST(BoxGroups, TheHierarchyThatServesIsFound) {
  struct Case {
    const char* what;
    bool v2;
    std::vector<std::string> parents;  // relative to the machine's folder
    int cpuParent;
  };
  // Each case builds its machine, then says what is to be found on it.
  const auto check = [](const TFakeMachine& m, const std::string& ownGroups, const Case& c) {
    const cg::TLayout layout = cg::FindLayout(m.Mountinfo(), ownGroups);
    std::vector<std::string> expected;
    for (const std::string& p : c.parents) expected.push_back(m.Path(p));
    EXPECT_EQ(expected, layout.parents) << c.what;
    EXPECT_EQ(c.cpuParent, layout.cpuParent) << c.what;
    EXPECT_EQ(c.v2, layout.v2) << c.what;
  };
  const std::string ownV1 = "9:name=systemd:/\n8:pids:/\n4:memory:/session/abc\n2:cpu,cpuacct:/\n";
  {
    TFakeMachine m;
    m.AddV2("unified", "cpuset cpu io memory pids", true);
    check(m, "0::/\n", {"version 2", true, {"unified/tavrik-boxes"}, 0});
  }
  {
    // This machine's: a version 2 hierarchy without controllers beside version 1 ones.
    TFakeMachine m;
    m.AddV2("unified", "", false);
    m.AddV1("memory", "rw,memory", "/session/abc");
    m.AddV1("pids", "rw,pids", "/");
    m.AddV1("cpu,cpuacct", "rw,cpu,cpuacct", "/");
    check(m, ownV1,
          {"version 1, each in this process's own group",
           false,
           {"memory/session/abc", "pids", "cpu,cpuacct"},
           2});
  }
  {
    // The controllers are offered, but no referee could hand them down (the kernel would have
    // made the parent's cgroup.subtree_control): version 1 serves instead, and no parent is
    // left behind in version 2.
    TFakeMachine m;
    const std::string unified = m.AddV2("unified", "memory pids", false);
    m.AddV1("memory", "rw,memory", "/session/abc");
    m.AddV1("pids", "rw,pids", "/");
    check(
        m, ownV1,
        {"version 1 where version 2 cannot hand down", false, {"memory/session/abc", "pids"}, -1});
    EXPECT_FALSE(FileExists(unified + "/tavrik-boxes"));
  }
  {
    TFakeMachine m;
    m.AddV1("memory,pids", "rw,memory,pids", "/");
    check(m, "3:memory,pids:/\n",
          {"version 1, one hierarchy for both", false, {"memory,pids"}, -1});
  }
  {
    TFakeMachine m;
    m.AddV1("memory", "rw,memory", "/");
    m.AddV1("cpuacct", "rw,cpuacct", "/");
    check(m, "4:memory:/\n2:cpuacct:/\n",
          {"version 1 without the process hierarchy", false, {}, -1});
  }
  {
    // A container's view: the hierarchies are bound from inside another group.
    TFakeMachine m;
    m.AddV1("memory", "rw,memory", "/", "/docker/abc");
    m.AddV1("pids", "rw,pids", "/", "/docker/abc");
    check(m, "4:memory:/\n8:pids:/\n", {"version 1 bound from inside a group", false, {}, -1});
  }
  {
    TFakeMachine m;
    m.AddV1("memory", "rw,memory", "/");
    m.AddV1("pids", "rw,pids", "/");
    check(m, "0::/\n", {"version 1 without this process's own groups", false, {}, -1});
  }
}

TEST(BoxGroups, TheLimitsGoWhereEachVersionKeepsThem) {
  TTempDir dir;
  const std::string g = dir.Path();
  using TWrites = std::vector<std::pair<std::string, std::string>>;
  cg::TLayout v2;
  v2.v2 = true;
  const cg::TLayout v1;
  EXPECT_EQ(TWrites({{g + "/memory.max", "67108864"}, {g + "/pids.max", "20"}}),
            cg::LimitWrites(v2, g, 64 << 20, 20));
  EXPECT_EQ(TWrites(), cg::LimitWrites(v2, g, 0, 0)) << "no limit asked, none written";
  // A version 1 folder gets only what its hierarchy has: here processes alone.
  WriteFile(g + "/pids.max", "max\n");
  EXPECT_EQ(TWrites({{g + "/pids.max", "20"}}), cg::LimitWrites(v1, g, 64 << 20, 20));
  // Where swap is counted, it is limited too: to none in version 2, to the same total in 1.
  WriteFile(g + "/memory.swap.max", "max\n");
  WriteFile(g + "/memory.limit_in_bytes", "\n");
  WriteFile(g + "/memory.memsw.limit_in_bytes", "\n");
  EXPECT_EQ(TWrites({{g + "/memory.max", "67108864"},
                     {g + "/memory.swap.max", "0"},
                     {g + "/pids.max", "20"}}),
            cg::LimitWrites(v2, g, 64 << 20, 20));
  EXPECT_EQ(TWrites({{g + "/memory.limit_in_bytes", "67108864"},
                     {g + "/memory.memsw.limit_in_bytes", "67108864"},
                     {g + "/pids.max", "20"}}),
            cg::LimitWrites(v1, g, 64 << 20, 20));
}

TEST(BoxGroups, ProcessorTimeIsReadFromEitherVersionsFile) {
  TTempDir dir;
  WriteFile(dir.File("cpu.stat"), "usage_usec 1500000\nuser_usec 1000000\nsystem_usec 500000\n");
  WriteFile(dir.File("cpuacct.usage"), "2500000000\n");
  WriteFile(dir.File("other.stat"), "user_usec 1000000\n");
  struct Case {
    std::string file;
    bool microseconds;
    double seconds;
  };
  const Case cases[] = {{dir.File("cpu.stat"), true, 1.5},
                        {dir.File("cpuacct.usage"), false, 2.5},
                        {dir.File("other.stat"), true, -1},
                        {dir.File("missing"), false, -1},
                        {"", false, -1}};
  for (const Case& c : cases) {
    cg::TGroups groups;
    groups.cpuFile = c.file;
    groups.cpuInMicroseconds = c.microseconds;
    EXPECT_EQ(c.seconds, cg::CpuSeconds(groups)) << c.file;
  }
}

TEST(BoxGroups, TheGroupsOfEndedRefereesAreStale) {
  TTempDir parent;
  // Above the largest process id any kernel gives: a referee that has surely ended.
  const int ended = 4194305, live = int(getppid()), self = int(getpid());
  const auto group = [&](int pid, int slot) { return parent.File(cg::GroupName(pid, slot)); };
  for (const std::string& g : {group(ended, 0), group(ended, 1), group(live, 0), group(self, 2),
                               parent.File("other-group")})
    mkdir(g.c_str(), 0755);
  // A group that still holds a process cannot be removed (here: a folder that is not empty).
  WriteFile(group(ended, 1) + "/cgroup.procs", "123\n");
  cg::RemoveStaleGroups(parent.Path(), self);
  EXPECT_FALSE(FileExists(group(ended, 0)));
  EXPECT_TRUE(FileExists(group(ended, 1)));
  EXPECT_TRUE(FileExists(group(live, 0)));
  EXPECT_FALSE(FileExists(group(self, 2))) << "an earlier process of this id";
  EXPECT_TRUE(FileExists(parent.File("other-group")));
}

// A referee in another process-id space (a container sharing the machine's groups) cannot be
// asked whether it lives: no id here is its.  Its empty groups (one being made, say) stay until
// they have been empty for ten minutes; so do groups of names without a space.
TEST(BoxGroups, TheGroupsOfAnotherProcessSpaceStayUntilLongEmpty) {
  TTempDir parent;
  const std::string own = cg::GroupName(1, 0);
  const std::string space = own.substr(std::string("tavrik-box-").size(),
                                       own.find('-', std::string("tavrik-box-").size()) -
                                           std::string("tavrik-box-").size());
  const std::string other = std::to_string(std::stoull(space) + 1);
  const struct {
    std::string name;
    bool old;
    bool stays;
  } cases[] = {
      {"tavrik-box-" + other + "-4194305-0", false, true},
      {"tavrik-box-" + other + "-" + std::to_string(getpid()) + "-1", false, true},
      {"tavrik-box-" + other + "-4194305-2", true, false},
      {"tavrik-box-4194305-3", false, true},
      {"tavrik-box-4194305-4", true, false},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(0, mkdir(parent.File(c.name).c_str(), 0755));
    if (c.old) {
      const timespec times[2] = {{time(nullptr) - 601, 0}, {time(nullptr) - 601, 0}};
      ASSERT_EQ(0, utimensat(AT_FDCWD, parent.File(c.name).c_str(), times, 0));
    }
  }
  cg::RemoveStaleGroups(parent.Path(), int(getpid()));
  for (const auto& c : cases) EXPECT_EQ(c.stays, FileExists(parent.File(c.name))) << c.name;
}

}  // namespace
