#include "platform/box_cgroup.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sstream>

#include "platform/file.h"

namespace platform {
namespace boxcgroup {
namespace {

constexpr char GroupPrefix[] = "tavrik-box-";
constexpr char V2Parent[] = "tavrik-boxes";

// Set once the machine's layout is found, and never changed after: the signal handler's view of
// it (RemoveGroupsNow).
std::atomic<const TLayout*> foundLayout{nullptr};

// A group of another process-id space (a referee in a container that shares the machine's
// groups, or one of an earlier release's names) whose owner cannot be asked whether it lives: it
// is stale once it has been empty this long.  A live box's group is empty only while it is made
// and after its end, for well under a second.
constexpr time_t ForeignStaleSeconds = 600;

// The process-id space of this process (the inode of its namespace), which group names carry:
// process ids are unique only within one.  0 where it cannot be read.
unsigned long long OwnPidSpace() {
  static const unsigned long long space = [] {
    struct stat st {};
    return stat("/proc/self/ns/pid", &st) == 0 ? (unsigned long long)st.st_ino : 0ull;
  }();
  return space;
}
// Read once before any signal handler may need it (MachineLayout), then read only.
std::atomic<unsigned long long> ownPidSpace{0};

bool WriteText(const std::string& path, const std::string& text) {
  const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  ssize_t n;
  do {
    n = write(fd, text.data(), text.size());
  } while (n < 0 && errno == EINTR);
  close(fd);
  return n == ssize_t(text.size());
}

bool Exists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

// Whether "word" is one of the words of "list" (separated by "sep"; a line end ends a word).
bool HasWord(const std::string& list, const std::string& word, char sep) {
  std::stringstream in(list);
  std::string w;
  while (std::getline(in, w, sep)) {
    while (!w.empty() && (w.back() == '\n' || w.back() == '\r')) w.pop_back();
    if (w == word) return true;
  }
  return false;
}

// The mount points of the hierarchies: "cgroup2" for version 2, else each version 1
// hierarchy's mount by its super options (such as "rw,memory").
struct TMount {
  std::string point, type, options;
};

std::vector<TMount> CgroupMounts(const std::string& mountinfo) {
  std::vector<TMount> out;
  std::stringstream lines(mountinfo);
  std::string line;
  while (std::getline(lines, line)) {
    std::stringstream f(line);
    std::string id, parent, dev, root, point;
    f >> id >> parent >> dev >> root >> point;
    const size_t dash = line.find(" - ");
    if (dash == std::string::npos || root != "/") continue;
    std::stringstream rest(line.substr(dash + 3));
    TMount m;
    std::string source;
    rest >> m.type >> source >> m.options;
    m.point = point;
    if (m.type == "cgroup" || m.type == "cgroup2") out.push_back(m);
  }
  return out;
}

// This process's group in "hierarchy" ("0" for version 2, else a controller's name), as
// "ownGroups" (the text of /proc/self/cgroup) gives it.
std::string OwnGroup(const std::string& ownGroups, const std::string& hierarchy) {
  std::stringstream lines(ownGroups);
  std::string line;
  while (std::getline(lines, line)) {
    const size_t a = line.find(':'), b = line.find(':', a + 1);
    if (a == std::string::npos || b == std::string::npos) continue;
    const std::string id = line.substr(0, a), names = line.substr(a + 1, b - a - 1);
    if ((hierarchy == "0" && id == "0" && names.empty()) ||
        (hierarchy != "0" && HasWord(names, hierarchy, ',')))
      return line.substr(b + 1);
  }
  return "";
}

bool FindV2(const std::vector<TMount>& mounts, TLayout& layout) {
  for (const TMount& m : mounts) {
    if (m.type != "cgroup2") continue;
    std::string controllers;
    if (!ReadSmallFile(m.point + "/cgroup.controllers", controllers)) continue;
    if (!HasWord(controllers, "memory", ' ') || !HasWord(controllers, "pids", ' ')) continue;
    const std::string parent = m.point + "/" + V2Parent;
    const bool made = mkdir(parent.c_str(), 0755) == 0;
    if (!made && errno != EEXIST) continue;
    const auto handsDown = [&] {
      std::string handed;
      return ReadSmallFile(parent + "/cgroup.subtree_control", handed) &&
             HasWord(handed, "memory", ' ') && HasWord(handed, "pids", ' ');
    };
    // The root holds processes but may hand controllers down; the parent holds none.  An
    // earlier referee may have handed them down already.
    if (!handsDown())
      for (const char* c : {"+memory", "+pids", "+cpu"}) {
        WriteText(m.point + "/cgroup.subtree_control", c);
        WriteText(parent + "/cgroup.subtree_control", c);
      }
    if (!handsDown()) {
      if (made) rmdir(parent.c_str());  // nothing is left of a hierarchy that cannot serve
      continue;
    }
    layout.v2 = true;
    layout.parents = {parent};
    layout.cpuParent = 0;
    return true;
  }
  return false;
}

bool FindV1(const std::vector<TMount>& mounts, const std::string& ownGroups, TLayout& layout) {
  std::string memory, pids, cpu;
  for (const TMount& m : mounts) {
    if (m.type != "cgroup") continue;
    for (const char* c : {"memory", "pids", "cpuacct"}) {
      if (!HasWord(m.options, c, ',')) continue;
      const std::string own = OwnGroup(ownGroups, c);
      if (own.empty() || own[0] != '/') continue;
      const std::string parent = m.point + (own == "/" ? "" : own);
      if (access(parent.c_str(), W_OK) != 0) continue;
      std::string& slot = std::strcmp(c, "memory") == 0 ? memory
                          : std::strcmp(c, "pids") == 0 ? pids
                                                        : cpu;
      slot = parent;
    }
  }
  if (memory.empty() || pids.empty()) return false;
  layout.parents = {memory};
  if (pids != memory) layout.parents.push_back(pids);
  if (!cpu.empty()) {
    for (size_t i = 0; i < layout.parents.size(); ++i)
      if (layout.parents[i] == cpu) layout.cpuParent = int(i);
    if (layout.cpuParent < 0) {
      layout.parents.push_back(cpu);
      layout.cpuParent = int(layout.parents.size()) - 1;
    }
  }
  return true;
}

void SleepMs(int ms) {
  timespec ts{0, long(ms) * 1000000};
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

// Sets the limits of the group folder "dir".
bool SetLimits(const TLayout& layout, const std::string& dir, long long memBytes, int processes) {
  for (const auto& [file, text] : LimitWrites(layout, dir, memBytes, processes))
    if (!WriteText(file, text)) return false;
  return true;
}

}  // namespace

TLayout FindLayout(const std::string& mountinfo, const std::string& ownGroups) {
  const std::vector<TMount> mounts = CgroupMounts(mountinfo);
  TLayout layout;
  if (!FindV2(mounts, layout) && !FindV1(mounts, ownGroups, layout)) layout = TLayout();
  return layout;
}

std::string GroupName(int pid, int slot) {
  return std::string(GroupPrefix) + std::to_string(OwnPidSpace()) + "-" + std::to_string(pid) +
         "-" + std::to_string(slot);
}

void RemoveStaleGroups(const std::string& parent, int self) {
  DIR* const d = opendir(parent.c_str());
  if (!d) return;
  const time_t now = time(nullptr);
  std::vector<std::string> stale;
  while (const dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name.compare(0, sizeof GroupPrefix - 1, GroupPrefix) != 0) continue;
    // "SPACE-PID-SLOT"
    unsigned long long space = 0;
    long owner = 0, slot = 0;
    char end = 0;
    const bool ours =
        std::sscanf(name.c_str() + sizeof GroupPrefix - 1, "%llu-%ld-%ld%c", &space, &owner,
                    &slot, &end) == 3 &&
        space == OwnPidSpace() && space != 0 && owner > 0;
    const std::string path = parent + "/" + name;
    if (ours) {
      // A referee's that has ended, or an earlier life's of this process's id.
      if (owner == long(self) || (kill(pid_t(owner), 0) != 0 && errno == ESRCH))
        stale.push_back(path);
      continue;
    }
    // Another space's referee may live although no process here bears its id.
    struct stat st {};
    if (stat(path.c_str(), &st) == 0 && now - st.st_mtime >= ForeignStaleSeconds)
      stale.push_back(path);
  }
  closedir(d);
  // A group that still holds a process is not removed.
  for (const std::string& s : stale) rmdir(s.c_str());
}

std::vector<std::pair<std::string, std::string>> LimitWrites(const TLayout& layout,
                                                             const std::string& dir,
                                                             long long memBytes, int processes) {
  const std::string mem = std::to_string(memBytes), procs = std::to_string(processes);
  std::vector<std::pair<std::string, std::string>> writes;
  if (layout.v2) {
    if (memBytes > 0) {
      writes.push_back({dir + "/memory.max", mem});
      // Swap would let the box hold more than its memory.
      if (Exists(dir + "/memory.swap.max")) writes.push_back({dir + "/memory.swap.max", "0"});
    }
    if (processes > 0) writes.push_back({dir + "/pids.max", procs});
    return writes;
  }
  if (memBytes > 0 && Exists(dir + "/memory.limit_in_bytes")) {
    writes.push_back({dir + "/memory.limit_in_bytes", mem});
    if (Exists(dir + "/memory.memsw.limit_in_bytes"))
      writes.push_back({dir + "/memory.memsw.limit_in_bytes", mem});
  }
  if (processes > 0 && Exists(dir + "/pids.max")) writes.push_back({dir + "/pids.max", procs});
  return writes;
}

const TLayout& MachineLayout() {
  static std::once_flag once;
  static TLayout layout;
  std::call_once(once, [] {
    std::string mountinfo, ownGroups;
    if (ReadSmallFile("/proc/self/mountinfo", mountinfo)) {
      if (!ReadSmallFile("/proc/self/cgroup", ownGroups)) ownGroups.clear();
      layout = FindLayout(mountinfo, ownGroups);
    }
    ownPidSpace.store(OwnPidSpace());
    for (const std::string& p : layout.parents) RemoveStaleGroups(p, int(getpid()));
    foundLayout.store(&layout);
  });
  return layout;
}

bool Available() { return !MachineLayout().parents.empty(); }

bool Make(int slot, long long memBytes, int processes, TGroups& groups) {
  const TLayout& layout = MachineLayout();
  groups = TGroups();
  if (layout.parents.empty()) return false;
  const std::string name = GroupName(int(getpid()), slot);
  for (size_t i = 0; i < layout.parents.size(); ++i) {
    const std::string dir = layout.parents[i] + "/" + name;
    // A group of this name left by an earlier box of the slot that the kernel had not let go.
    rmdir(dir.c_str());
    if (mkdir(dir.c_str(), 0755) != 0) {
      Remove(groups);
      return false;
    }
    groups.dirs.push_back(dir);
    if (!SetLimits(layout, dir, memBytes, processes)) {
      Remove(groups);
      return false;
    }
    if (int(i) == layout.cpuParent) {
      groups.cpuFile = dir + (layout.v2 ? "/cpu.stat" : "/cpuacct.usage");
      groups.cpuInMicroseconds = layout.v2;
    }
  }
  return true;
}

bool LimitMemory(const TGroups& groups, int64_t bytes) {
  const TLayout& layout = MachineLayout();
  for (const std::string& dir : groups.dirs)
    if (!SetLimits(layout, dir, bytes, 0)) return false;
  return true;
}

bool MemoryLimitKilled(const TGroups& groups) {
  for (const std::string& dir : groups.dirs)
    for (const char* file : {"/memory.events", "/memory.oom_control"}) {
      std::string text;
      if (!ReadSmallFile(dir + file, text)) continue;
      const size_t at = text.find("oom_kill ");
      if (at != std::string::npos && (at == 0 || text[at - 1] == '\n') &&
          std::strtoull(text.c_str() + at + 9, nullptr, 10) > 0)
        return true;
    }
  return false;
}

double CpuSeconds(const TGroups& groups) {
  std::string text;
  if (groups.cpuFile.empty() || !ReadSmallFile(groups.cpuFile, text)) return -1;
  if (!groups.cpuInMicroseconds) return double(std::strtoull(text.c_str(), nullptr, 10)) / 1e9;
  const size_t at = text.find("usage_usec ");
  if (at == std::string::npos) return -1;
  return double(std::strtoull(text.c_str() + at + 11, nullptr, 10)) / 1e6;
}

void RemoveGroupsNow(int slot) {
  const TLayout* const layout = foundLayout.load();
  if (!layout || slot < 0) return;
  // The group's name, as GroupName makes it, with no allocation.
  char name[64];
  size_t n = 0;
  const auto append = [&](const char* text) {
    for (; *text && n + 1 < sizeof name; ++text) name[n++] = *text;
  };
  const auto appendNumber = [&](unsigned long long v) {
    char digits[24];
    int k = 0;
    do digits[k++] = char('0' + v % 10);
    while ((v /= 10) > 0 && k < 23);
    while (k > 0 && n + 1 < sizeof name) name[n++] = digits[--k];
  };
  append(GroupPrefix);
  appendNumber(ownPidSpace.load());
  append("-");
  appendNumber(long(getpid()));
  append("-");
  appendNumber(slot);
  name[n] = 0;
  for (const std::string& parent : layout->parents) {
    char path[4096];
    if (parent.size() + 1 + n + 1 > sizeof path) continue;
    std::memcpy(path, parent.data(), parent.size());
    path[parent.size()] = '/';
    std::memcpy(path + parent.size() + 1, name, n + 1);
    for (int i = 0; i < 200 && rmdir(path) != 0 && errno == EBUSY; ++i) SleepMs(1);
  }
}

void Remove(TGroups& groups) {
  for (const std::string& dir : groups.dirs) {
    // The last process may still be leaving the group for a moment after it was collected.
    for (int i = 0; i < 200 && rmdir(dir.c_str()) != 0 && errno == EBUSY; ++i) SleepMs(1);
  }
  groups = TGroups();
}

}  // namespace boxcgroup
}  // namespace platform
