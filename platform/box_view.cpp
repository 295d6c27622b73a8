// What a box shows of the machine: planned from the robot's command before the box is made, and
// checked against what it must never show.
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/box.h"

namespace platform {
namespace {

// The system's program and library folders, shown read-only in every box (those that exist).
constexpr const char* SystemFolders[] = {"/usr",   "/bin",   "/sbin",   "/lib",
                                         "/lib32", "/lib64", "/libx32", "/etc"};
// The box's own PATH, searched first for a program named without a "/".
constexpr const char* BoxPath[] = {"/usr/local/bin", "/usr/bin", "/bin"};
// Folders that the box makes of its own: a word inside them shows nothing of the machine's.
constexpr const char* BoxOwnFolders[] = {"/proc", "/dev", "/sys"};

std::string WorkingFolder() {
  char buf[PATH_MAX];
  return getcwd(buf, sizeof buf) ? std::string(buf) : std::string("/");
}

// "path" made absolute against the working folder, with ".", ".." and repeated slashes taken
// out as the text says (links are not followed).
std::string Absolute(const std::string& path) {
  const std::string full = !path.empty() && path[0] == '/' ? path : WorkingFolder() + "/" + path;
  std::vector<std::string> parts;
  size_t b = 0;
  while (b <= full.size()) {
    const size_t e = std::min(full.find('/', b), full.size());
    const std::string part = full.substr(b, e - b);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    b = e + 1;
  }
  std::string out;
  for (const std::string& p : parts) out += "/" + p;
  return out.empty() ? "/" : out;
}

std::string ParentOf(const std::string& absolute) {
  const size_t slash = absolute.find_last_of('/');
  return slash == 0 || slash == std::string::npos ? "/" : absolute.substr(0, slash);
}

// "absolute" with its links resolved, as far as it exists; the rest as written.
std::string Resolved(const std::string& absolute) {
  std::string head = absolute, tail;
  for (;;) {
    char buf[PATH_MAX];
    if (realpath(head.c_str(), buf)) {
      const std::string r(buf);
      return tail.empty() ? r : (r == "/" ? "" : r) + tail;
    }
    if (head == "/") return absolute;
    const size_t slash = head.find_last_of('/');
    tail = head.substr(slash) + tail;
    head = slash == 0 ? "/" : head.substr(0, slash);
  }
}

// "path" as the kernel finds it: made absolute against the working folder, and resolved as far
// as it exists, where ".." after a link is the folder above the one the link leads to (not the
// folder that holds the link, as the text would say); the part that does not exist is
// normalised as written.
std::string FoundPath(const std::string& path) {
  std::string head = !path.empty() && path[0] == '/' ? path : WorkingFolder() + "/" + path, tail;
  for (;;) {
    char buf[PATH_MAX];
    if (realpath(head.c_str(), buf)) return Absolute(std::string(buf) + tail);
    const size_t slash = head.find_last_of('/');
    if (slash == std::string::npos || head == "/") return Absolute(head + tail);
    tail = head.substr(slash) + tail;
    head = slash == 0 ? "/" : head.substr(0, slash);
  }
}

// Whether "path" is "folder" or lies inside it (both absolute and normalised).
bool IsInside(const std::string& path, const std::string& folder) {
  if (folder == "/") return true;
  return path.compare(0, folder.size(), folder) == 0 &&
         (path.size() == folder.size() || path[folder.size()] == '/');
}

bool IsInBoxOwnFolder(const std::string& absolute) {
  return std::any_of(std::begin(BoxOwnFolders), std::end(BoxOwnFolders),
                     [&](const char* f) { return IsInside(absolute, f); });
}

bool IsExecutableFile(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// The program "word" names: itself when it holds a "/", else the first executable file of that
// name on the box's PATH, then on the caller's; "" when there is none.
std::string FindBoxProgram(const std::string& word) {
  if (word.find('/') != std::string::npos) return Absolute(word);
  for (const char* dir : BoxPath)
    if (IsExecutableFile(std::string(dir) + "/" + word)) return std::string(dir) + "/" + word;
  const char* env = std::getenv("PATH");
  const std::string path = env ? env : "";
  for (size_t b = 0; b <= path.size();) {
    const size_t e = std::min(path.find(':', b), path.size());
    const std::string dir = e == b ? WorkingFolder() : path.substr(b, e - b);
    const std::string candidate = Absolute(dir + "/" + word);
    if (IsExecutableFile(candidate)) return candidate;
    b = e + 1;
  }
  return "";
}

// Adds the system's folders that exist here.
void AddSystemFolders(TBoxView& view) {
  for (const char* f : SystemFolders) {
    struct stat st {};
    if (lstat(f, &st) != 0) continue;
    TShownPath s{f, Resolved(f), "the system", ""};
    if (S_ISLNK(st.st_mode)) {
      char buf[PATH_MAX];
      const ssize_t n = readlink(f, buf, sizeof buf - 1);
      if (n <= 0) continue;
      s.link.assign(buf, size_t(n));
    } else if (!S_ISDIR(st.st_mode)) {
      continue;
    }
    view.shown.push_back(s);
  }
}

// Whether "target" is shown already: inside a shown folder of the same source (a folder shown
// through a link of the system is shown where its link points).
bool AlreadyShown(const TBoxView& view, const std::string& target, const std::string& source) {
  return std::any_of(view.shown.begin(), view.shown.end(), [&](const TShownPath& s) {
    return s.link.empty() && IsInside(target, s.target) && IsInside(source, s.source);
  });
}

// Shows "folder" (absolute), for "reason"; a folder that is shown already, or that lies where the
// box makes its own, is left out.
void AddFolder(TBoxView& view, const std::string& folder, const std::string& reason) {
  if (IsInBoxOwnFolder(folder)) return;
  const std::string source = Resolved(folder);
  if (AlreadyShown(view, folder, source)) return;
  // A folder shown now may hold one that was shown before: that one goes.
  view.shown.erase(std::remove_if(view.shown.begin(), view.shown.end(),
                                  [&](const TShownPath& s) {
                                    return s.reason != "the system" && IsInside(s.target, folder) &&
                                           IsInside(s.source, source);
                                  }),
                   view.shown.end());
  view.shown.push_back({folder, source, reason, ""});
}

// Shows what the command's word "word" names: an existing folder, or the folder of an existing
// file (and, for a link, the folder of the file it leads to).
void AddWord(TBoxView& view, const std::string& word) {
  if (word.empty()) return;
  const std::string absolute = Absolute(word);
  struct stat st {};
  if (stat(absolute.c_str(), &st) != 0) return;
  if (S_ISDIR(st.st_mode)) return AddFolder(view, absolute, word);
  AddFolder(view, ParentOf(absolute), word);
  const std::string real = Resolved(absolute);
  if (ParentOf(real) != Resolved(ParentOf(absolute))) AddFolder(view, ParentOf(real), word);
}

// Run by root, the box runs the program as a user of its own, which may use only what every
// user may: "" when it can enter each shown folder and run the program, else why not.
std::string CheckOpenToAll(const TBoxView& view) {
  if (geteuid() != 0) return "";
  const auto closed = [](const std::string& path, mode_t need) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && (st.st_mode & need) != need;
  };
  const auto mode = [](const std::string& path) {
    struct stat st {};
    stat(path.c_str(), &st);
    char buf[8];
    std::snprintf(buf, sizeof buf, "%04o", unsigned(st.st_mode & 07777));
    return std::string(buf);
  };
  for (const TShownPath& s : view.shown)
    if (s.reason != "the system" && closed(s.source, S_IXOTH))
      return "the box's user cannot enter " + s.source + " (mode " + mode(s.source) +
             "): the box runs the robot as a user of its own; open it to every user (chmod o+rx)";
  if (closed(view.program, S_IXOTH))
    return "the box's user cannot run " + view.program + " (mode " + mode(view.program) +
           "): the box runs the robot as a user of its own; open it to every user (chmod o+rx)";
  return "";
}

}  // namespace

TBoxView PlanBoxView(const std::vector<std::string>& args, const std::vector<std::string>& readOnly,
                     std::string& why) {
  why.clear();
  TBoxView view;
  view.workDir = WorkingFolder();
  AddSystemFolders(view);
  if (args.empty() || args[0].empty()) {
    why = "the command is empty";
    return view;
  }
  view.program = FindBoxProgram(args[0]);
  if (view.program.empty()) {
    why = "the program \"" + args[0] + "\" is not found";
    return view;
  }
  AddWord(view, view.program);
  for (size_t i = 1; i < args.size(); ++i) AddWord(view, args[i]);
  for (const std::string& dir : readOnly) {
    struct stat st {};
    if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      why = "--box-ro " + dir + ": no such folder";
      return view;
    }
    AddFolder(view, Absolute(dir), "--box-ro " + dir);
  }
  why = CheckOpenToAll(view);
  return view;
}

std::string CheckBoxHides(const TBoxView& view, const std::vector<TSecret>& secrets) {
  for (const TSecret& secret : secrets) {
    if (secret.path.empty()) continue;
    // Where the secret is, not where its name would lead if read as plain text.
    const std::string hidden = FoundPath(secret.path);
    for (const TShownPath& s : view.shown) {
      const bool shows =
          IsInside(hidden, s.source) || (secret.alsoInside && IsInside(s.source, hidden));
      if (!shows) continue;
      const std::string by =
          s.reason == "the system" ? "as a system folder" : "because of \"" + s.reason + "\"";
      return "the robot's box would show " + secret.what + " " + secret.path + ": it shows " +
             s.source + " " + by;
    }
  }
  return "";
}

std::vector<TSecret> StandardSecrets() {
  std::vector<TSecret> s = {{WorkingFolder(), "the working folder", false},
                            {"/home", "the home folders", false},
                            {"/root", "the home folder", false},
                            {"/tmp", "the machine's /tmp", false}};
  if (const char* home = std::getenv("HOME"))
    if (home[0] == '/') s.push_back({home, "the home folder", false});
  return s;
}

}  // namespace platform
